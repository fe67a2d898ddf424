"""A data set's slots as a pandas DataFrame and as an xarray Dataset, with its units, names
and header; xarray's conventions for a station time series (CF) on the global attributes."""
import os

import numpy as np

from . import _ddf

CONVENTIONS = "CF-1.8"


def labels(channels, described):
    """pandas column labels: the channel's name, or its number when it has none or shares it
    with another channel of the data set."""
    names = [c.name for c in described]
    return [c.name if c.name and names.count(c.name) == 1 else c.number for c in channels]


def variable_names(channels):
    """xarray variable names, unique: the channel's name ("/" and leading "_" replaced),
    NAME_N for a name that N channels share, channel_N for a channel without a name; never
    one of the coordinates' names."""
    taken = {"time", "latitude", "longitude", "station"}
    clean = [c.name.replace("/", "_").strip().lstrip("_") for c in channels]
    out = []
    for c, name in zip(channels, clean):
        candidate = name if name and clean.count(name) == 1 else (
            f"{name}_{c.number}" if name else f"channel_{c.number}")
        while candidate in taken:
            candidate += "_"
        taken.add(candidate)
        out.append(candidate)
    return out


def time_axis(start_us, sampling_us, lo, hi):
    """datetime64[ns] of the slots lo .. hi - 1 (pandas and xarray hold times in ns)."""
    first = (start_us + lo * sampling_us) * 1000
    last = first + max(hi - lo - 1, 0) * sampling_us * 1000
    if not (-2**63 < first and last < 2**63):
        raise ValueError("pandas and xarray hold times from 1677 to 2262 only: select slots "
                         "within them")
    return _ddf.time_axis_ns(first, sampling_us * 1000, hi - lo)


def to_pandas(ds, channels, lo, hi, dtype):
    import pandas as pd

    single = dtype == np.float32
    times = time_axis(ds._h.start_us, ds._h.sampling_us, lo, hi)
    step = pd.Timedelta(ds._h.sampling_us, "us")
    index = pd.date_range(times[0] if len(times) else ds.start, periods=len(times), freq=step,
                          name="time")
    data = {}
    cols = labels(channels, ds._described())
    for c, label in zip(channels, cols):
        data[label] = ds._h.read(c.number, lo, hi, single)
    frame = pd.DataFrame(data, index=index, columns=cols, copy=False)
    frame.attrs = {"data_set": ds.name, **ds.header,
                   "units": {label: c.unit for c, label in zip(channels, cols)},
                   "channels": {label: c.number for c, label in zip(channels, cols)}}
    return frame


def _number(text):
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return value if np.isfinite(value) else None


def dataset(set_name, header, channels, arrays, times, sampling_us):
    """The xarray.Dataset of channels (Channel records) whose samples are arrays (numpy, or
    xarray's lazy arrays) at times."""
    import xarray as xr

    attrs = {"Conventions": CONVENTIONS, "featureType": "timeSeries",
             "title": header.get("site") or os.path.basename(set_name),
             "ddf_data_set": os.path.basename(set_name),
             "ddf_sampling": _ddf.span_text(int(sampling_us))}
    for key, value in header.items():
        if key not in ("latitude", "longitude"):
            attrs[key] = np.int32(value) if key == "version" else value  # NetCDF-3 has no int64
    coords = {"time": xr.Variable("time", times,
                                  {"standard_name": "time", "long_name": "time", "axis": "T"})}
    for key, unit in (("latitude", "degrees_north"), ("longitude", "degrees_east")):
        value = _number(header.get(key))
        if value is None:
            if header.get(key):
                attrs[key] = header[key]  # text that is not a number stays as it was written
            continue
        coords[key] = xr.Variable((), np.float64(value),
                                  {"standard_name": key, "long_name": key, "units": unit})
    coords["station"] = xr.Variable((), attrs["title"], {"cf_role": "timeseries_id",
                                                         "long_name": "station"})
    data_vars = {}
    for name, c, arr in zip(variable_names(channels), channels, arrays):
        data_vars[name] = xr.Variable("time", arr, {
            "units": c.unit, "long_name": c.name or f"channel {c.number}",
            "ddf_channel": np.int32(c.number), "ddf_code": c.code})
    return xr.Dataset(data_vars, coords, attrs)


def to_xarray(ds, channels, lo, hi, dtype):
    single = dtype == np.float32
    arrays = [ds._h.read(c.number, lo, hi, single) for c in channels]
    times = time_axis(ds._h.start_us, ds._h.sampling_us, lo, hi)
    return dataset(ds.name, ds.header, channels, arrays, times, ds._h.sampling_us)
