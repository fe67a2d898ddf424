"""A station's yearly data sets (NAME_YYYY.ddf) as one series."""
import glob
import os
import re

import numpy as np


def years_of(station):
    """The header files NAME_YYYY.ddf of the station NAME, by year."""
    found = []
    for path in glob.glob(glob.escape(station) + "_[0-9][0-9][0-9][0-9].[dD][dD][fF]"):
        m = re.search(r"_(\d{4})\.ddf$", path, re.IGNORECASE)
        found.append((int(m.group(1)), path))
    return [p for _, p in sorted(found)]


def open_station(station, *, chunks=None, dtype=np.float64, channels=None):
    """The years of the station NAME (its data sets NAME_YYYY.ddf, e.g. "data/LB" for
    data/LB_2025.ddf and data/LB_2026.ddf) joined along time as one lazy xarray.Dataset, a
    dask array per channel: chunks as xarray.open_mfdataset takes them, by default one chunk
    per year. The channels are the first year's; every year must have them."""
    import xarray as xr

    from ._xarray import DdfBackend

    station = os.fspath(station)
    paths = years_of(station)
    if not paths:
        raise FileNotFoundError(f"no data sets {station}_YYYY.ddf")
    return xr.open_mfdataset(
        paths, engine=DdfBackend, chunks={} if chunks is None else chunks, combine="nested",
        concat_dim="time", data_vars="minimal", coords="minimal", compat="override",
        combine_attrs="drop_conflicts", backend_kwargs={"dtype": dtype, "channels": channels})
