"""A station's yearly data sets (NAME_Y.ddf) as one series."""
import os

import numpy as np

from . import _ddf


def years_of(station):
    """The header files NAME_Y.ddf of the station NAME, by year (Y as the converter writes
    it: the library's one rule for yearly names)."""
    return [name + ".ddf" for _, name in _ddf.yearly_sets(station)]


def open_station(station, *, chunks=None, dtype=np.float64, channels=None):
    """The years of the station NAME (its data sets NAME_YYYY.ddf, e.g. "data/LB" for
    data/LB_2025.ddf and data/LB_2026.ddf) joined along time as one lazy xarray.Dataset with
    a dask array per channel: chunks of chunks={"time": N} (or N) slots, by default one chunk
    per year. Every year must have the same sampling and the first year's channels (by
    variable name); header values on which the years differ are left out."""
    import dask.array

    from . import _frames
    from ._xarray import Part

    station = os.fspath(station)
    paths = years_of(station)
    if not paths:
        raise FileNotFoundError(f"no data sets {station}_YYYY.ddf")
    parts = [Part(p, channels, dtype) for p in paths]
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
    data = [dask.array.concatenate([
        dask.array.from_array(part.arrays[j], chunks=(part.length if step is None else step,),
                              name=f"ddf-{dask.base.tokenize(part.arrays[j])}", asarray=False)
        for part in parts]) for j in range(len(names))]
    header = {k: v for k, v in first.header.items() if all(p.header.get(k) == v for p in parts)}
    times = np.concatenate([part.times() for part in parts])
    out = _frames.dataset(station, header, first.described, data, times, first.sampling_us)
    out.attrs["ddf_data_set"] = " ".join(os.path.basename(p.name) for p in parts)
    return out
