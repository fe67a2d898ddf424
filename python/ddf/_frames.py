"""A data set's slots as a pandas DataFrame and as an xarray Dataset, with its units, names,
header and the CF conventions for a station time series (_cf)."""
# mypy: allow-untyped-calls
import os
from typing import TYPE_CHECKING, Any, Dict, Iterable, List, Mapping, Optional, Sequence, Union

import numpy as np

from . import _cf, _ddf
from ._channels import Channel

if TYPE_CHECKING:
    import pandas  # type: ignore[import]
    import xarray

    from ._dataset import Dataset

CONVENTIONS = _cf.CONVENTIONS
NS_RANGE = (-2**63 + 1, 2**63 - 1)  # what datetime64[ns] holds (NaT is -2**63)


def labels(channels: Sequence[Channel], described: Sequence[Channel]) -> List[Union[str, int]]:
    """pandas column labels: the channel's name, or its number when it has none or shares it
    with another channel of the data set."""
    names = [c.name for c in described]
    return [c.name if c.name and names.count(c.name) == 1 else c.number for c in channels]


def variable_names(channels: Sequence[Channel]) -> List[str]:
    """xarray variable names, unique: the channel's name ("/" and leading "_" replaced),
    NAME_N for a name that N channels share, channel_N for a channel without a name; never
    one of the coordinates' names."""
    taken = {"time", *_cf.COORDINATES}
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


def time_axis(start_us: int, sampling_us: int, lo: int, hi: int, offset_us: int = 0) -> "np.ndarray[Any, Any]":
    """datetime64[ns] of the slots lo .. hi - 1 (pandas and xarray hold times in ns), less
    offset_us (the logger clock's offset from UTC, for UTC times)."""
    first = (start_us - offset_us + lo * sampling_us) * 1000
    last = first + max(hi - lo - 1, 0) * sampling_us * 1000
    if not (NS_RANGE[0] <= first and last <= NS_RANGE[1]):
        raise ValueError("pandas and xarray hold times from 1677 to 2262 only: select slots "
                         "within them (or open_dataset(use_cftime=True))")
    return _ddf.time_axis_ns(first, sampling_us * 1000, hi - lo)


def time_index(pieces: Iterable["np.ndarray[Any, Any]"]) -> "pandas.DatetimeIndex":
    """pandas.DatetimeIndex "time" of the concatenated regular time axes pieces.

    pandas finds the resolution of an index (which its first lookup by a date text needs)
    by looking at every time: 0.7 s for a year of 1 s slots. The times of a regular axis all
    have the resolution of its first two, so the index is handed that of a few of them.
    """
    import pandas as pd

    pieces = list(pieces)
    values = pieces[0] if len(pieces) == 1 else np.concatenate(pieces)
    index = pd.DatetimeIndex(values, copy=False, name="time")
    probe = pd.DatetimeIndex(np.concatenate([p[:2] for p in pieces]))
    cache = getattr(index, "_cache", None)
    if isinstance(cache, dict) and len(index) > len(probe):
        try:
            cache["_resolution_obj"] = probe._resolution_obj
        except AttributeError:  # another pandas: it finds the resolution itself
            pass
    return index


def to_pandas(ds: "Dataset", channels: Sequence[Channel], lo: int, hi: int,
              dtype: "np.dtype[Any]") -> "pandas.DataFrame":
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


def time_variable(index: Any, start_us: int, sampling_us: int,
                  offset_us: Optional[int]) -> "xarray.Variable":
    """The time coordinate over index (a pandas index), with its CF encoding."""
    import xarray as xr

    return xr.IndexVariable("time", index, _cf.time_attrs(offset_us),
                            _cf.time_encoding(start_us - (offset_us or 0), sampling_us))


def channel_variable(c: Channel, data: Any, dtype: "np.dtype[Any]", source: str) -> "xarray.Variable":
    """The variable of channel c's decoded values data (dtype), with the encoding that writes
    its stored form back."""
    import xarray as xr

    encoding, ranges = _cf.decoded_encoding(c, dtype)
    encoding["source"] = source
    return xr.Variable("time", data, {**_cf.channel_attrs(c), **ranges}, encoding)


def dataset(set_name: str, header: Mapping[str, Any], channels: Sequence[Channel],
            variables: Sequence["xarray.Variable"], time: "xarray.Variable", sampling_us: int,
            written: Optional[float], *, as_coordinates: bool = True) -> "xarray.Dataset":
    """The xarray.Dataset of the channels' variables on the time coordinate, with the
    station's coordinates and attributes. as_coordinates=False makes the station's scalar
    coordinates data variables named in each channel's "coordinates" attribute, as a NetCDF
    file read without decode_coords gives them."""
    import xarray as xr

    coords = _cf.coordinates(set_name, header)
    attrs = _cf.global_attrs(set_name, header, sampling_us, coords, written)
    scalars = {name: xr.Variable((), value, a) for name, (value, a) in coords.items()}
    data_vars: Dict[str, Any] = dict(zip(variable_names(channels), variables))
    if as_coordinates:
        return xr.Dataset(data_vars, {"time": time, **scalars}, attrs)
    text = _cf.coordinates_text(scalars)
    for v in data_vars.values():
        v.attrs["coordinates"] = text
    return xr.Dataset({**data_vars, **scalars}, {"time": time}, attrs)


def to_xarray(ds: "Dataset", channels: Sequence[Channel], lo: int, hi: int, dtype: "np.dtype[Any]",
              tz: Any) -> "xarray.Dataset":
    single = dtype == np.float32
    offset = _cf.utc_offset_us(tz)
    start_us, sampling_us = ds._h.start_us, ds._h.sampling_us
    index = time_index([time_axis(start_us, sampling_us, lo, hi, offset or 0)])
    time = time_variable(index, start_us + lo * sampling_us, sampling_us, offset)
    variables = [channel_variable(c, ds._h.read(c.number, lo, hi, single), dtype, c.file)
                 for c in channels]
    out = dataset(ds.name, ds.header, channels, variables, time, sampling_us,
                  _cf.header_written(ds.name))
    out.encoding["source"] = os.path.abspath(ds.name + ".ddf")
    return out
