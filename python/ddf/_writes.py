"""Values to store: plain numbers, and Series or DataFrames indexed by time, each value into
the slot that holds its time."""
from typing import TYPE_CHECKING, Any, Iterable, List, Tuple

import numpy as np
import numpy.typing as npt

from . import _times

if TYPE_CHECKING:
    from ._dataset import Dataset


def _pandas() -> Any:
    import sys

    return sys.modules.get("pandas")  # a Series can only come from a pandas already imported


def is_time_series(values: object) -> bool:
    pd = _pandas()
    return (pd is not None and isinstance(values, pd.Series)
            and isinstance(values.index, pd.DatetimeIndex))


def is_time_frame(values: object) -> bool:
    pd = _pandas()
    return (pd is not None and isinstance(values, pd.DataFrame)
            and isinstance(values.index, pd.DatetimeIndex))


def as_values(values: Any) -> npt.NDArray[np.float64]:
    """values as a one-dimensional C-contiguous float64 array; TypeError when not numbers."""
    pd = _pandas()
    if pd is not None and isinstance(values, (pd.Series, pd.Index)):
        try:
            values = values.to_numpy(dtype=np.float64, na_value=np.nan)
        except (TypeError, ValueError):
            raise TypeError("values must be numbers") from None
    arr = np.asarray(values)
    if arr.dtype.kind == "O":
        try:
            arr = arr.astype(np.float64)
        except (TypeError, ValueError):
            raise TypeError("values must be numbers") from None
    if arr.dtype.kind not in "iuf":
        raise TypeError(f"values must be numbers, got an array of {arr.dtype}")
    if arr.ndim == 0:
        arr = arr.reshape(1)
    if arr.ndim != 1:
        raise ValueError(f"values must be one-dimensional, got shape {arr.shape}")
    return np.ascontiguousarray(arr, dtype=np.float64)


def _runs(slots: npt.NDArray[np.int64], values: npt.NDArray[np.float64]) -> List[Tuple[int, npt.NDArray[np.float64]]]:
    """(first slot, values) of each run of consecutive slots, one value per slot: where times
    repeat a slot, the last value given wins, as in the converter."""
    order = np.argsort(slots, kind="stable")
    slots, values = slots[order], values[order]
    last = np.ones(len(slots), dtype=bool)
    last[:-1] = slots[1:] != slots[:-1]
    slots, values = slots[last], values[last]
    cuts = np.flatnonzero(np.diff(slots) != 1) + 1
    starts = np.concatenate((np.zeros(1, np.int64), cuts))
    ends = np.concatenate((cuts, np.full(1, len(slots), np.int64)))
    return [(int(slots[a]), values[a:b]) for a, b in zip(starts, ends)]


def write_by_time(ds: "Dataset", columns: Iterable[Tuple[int, Any, Any]]) -> None:
    """Writes columns, (channel number, DatetimeIndex, values) each, value by value into the
    slots that hold their times. Every column is checked before the first write: times outside
    the data set (or before a channel's first slot) raise ValueError with their count and the
    first of them, and nothing is written."""
    n = len(ds)
    offsets = {c.number: c.offset for c in ds.channels.values()}
    plans = []
    for number, index, values in columns:
        arr = as_values(values)
        if len(arr) == 0:
            continue
        slots = np.asarray(ds._h.slots_holding(_times.index_us(index)), dtype=np.int64)
        first_slot = max(0, offsets[number])
        outside = (slots < first_slot) | (slots >= n)
        if outside.any():
            k = int(np.count_nonzero(outside))
            first = index[int(np.flatnonzero(outside)[0])]
            reach = (f"{ds.start} .. {ds.end}" if first_slot == 0 else
                     f"channel {number} holds the slots from {first_slot} on")
            raise ValueError(f"{k} of {len(arr)} times lie outside {ds.name!r} ({reach}), the "
                             f"first {first}: nothing written")
        plans.append((number, _runs(slots, arr)))
    for number, runs in plans:
        for lo, run in runs:
            ds._h.write(number, lo, np.ascontiguousarray(run))
