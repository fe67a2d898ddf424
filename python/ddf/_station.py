"""A station's yearly data sets (NAME_Y.ddf) as one series."""
# mypy: allow-untyped-calls
import os
from typing import TYPE_CHECKING, Any, Dict, Iterable, List, Optional, Union

import numpy as np

from ._types import ChannelKey, Name, Offset, ReadType

if TYPE_CHECKING:
    import xarray

from . import _ddf


def years_of(station: Name) -> List[str]:
    """The header files NAME_Y.ddf of the station NAME, by year (Y as the converter writes
    it: the library's one rule for yearly names)."""
    return [name + ".ddf" for _, name in _ddf.yearly_sets(os.fsencode(station))]


def open_station(station: Name, *, chunks: Union[int, Dict[str, int], None] = None,
                 dtype: ReadType = np.float64,
                 channels: Union[ChannelKey, Iterable[ChannelKey], None] = None,
                 tz: Offset = None) -> "xarray.Dataset":
    """The years of the station NAME (its data sets NAME_YYYY.ddf, e.g. "data/LB" for
    data/LB_2025.ddf and data/LB_2026.ddf) joined along time as one lazy xarray.Dataset with
    a dask array per channel: chunks of chunks={"time": N} (or N) slots, by default one chunk
    per year. Every year must have the same sampling and the first year's channels (by
    variable name); header values on which the years differ are left out. tz as for
    open_dataset: the logger clock's UTC offset, for times in UTC."""
    import dask.base
    from dask.array import concatenate, from_array  # type: ignore[attr-defined]

    from . import _cf, _frames
    from ._dataset import read_dtype
    from ._xarray import Part

    station = os.fsdecode(station)
    paths = years_of(station)
    if not paths:
        raise FileNotFoundError(f"no data sets {station}_YYYY.ddf")
    dt = read_dtype(dtype)
    offset = _cf.utc_offset_us(tz)
    parts = [Part(p, channels) for p in paths]
    first = parts[0]
    names = _frames.variable_names(first.described)
    for before, part in zip(parts, parts[1:]):
        if part.sampling_us != first.sampling_us:
            raise ValueError(f"{part.name!r} samples every {part.sampling_us} us, "
                             f"{first.name!r} every {first.sampling_us} us")
        if _frames.variable_names(part.described) != names:
            raise ValueError(f"{part.name!r} has other channels than {first.name!r}: "
                             f"{_frames.variable_names(part.described)} against {names}")
        if part.start_us < before.start_us + before.length * before.sampling_us:
            raise ValueError(f"{part.name!r} begins before {before.name!r} ends")
    step = chunks.get("time") if isinstance(chunks, dict) else chunks
    arrays = [part.arrays(dt) for part in parts]
    tokens = [[dask.base.tokenize(a) for a in per] for per in arrays]
    data = [concatenate([
        from_array(arrays[i][j], chunks=(part.length if step is None else step,),
                              name=f"ddf-{tokens[i][j]}", asarray=False)
        for i, part in enumerate(parts)]) for j in range(len(names))]
    header = {k: v for k, v in first.header.items() if all(p.header.get(k) == v for p in parts)}
    index = _frames.time_index(part.times(offset or 0) for part in parts)
    time = _frames.time_variable(index, first.start_us, first.sampling_us, offset)
    variables = [_frames.channel_variable(c, d, dt, c.file) for c, d in zip(first.described, data)]
    out = _frames.dataset(station, header, first.described, variables, time, first.sampling_us,
                          max((p.written for p in parts if p.written is not None), default=None))
    out.attrs["ddf_data_set"] = " ".join(os.path.basename(p.name) for p in parts)
    out.attrs["source"] = "DDF data sets " + out.attrs["ddf_data_set"]
    return out
