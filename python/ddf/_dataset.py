"""An open data set: what its header says, its channels, slots by number or date, reads,
writes by slot or by time, and the way to pandas and xarray."""
import numbers
from typing import TYPE_CHECKING, Any, Dict, Iterable, Iterator, List, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _ddf, _errors, _frames, _times, _writes
from ._channels import Channel, ChannelMap, ChannelView, describe, listing
from ._errors import no_channel
from ._types import Bound, ChannelKey, Instant, Offset, ReadType

if TYPE_CHECKING:
    import pandas  # type: ignore[import]
    import xarray

_SHARED = _ddf.PICK_SHARED


def read_dtype(dtype: ReadType) -> "np.dtype[Any]":
    """numpy.float64 or numpy.float32, the types a read gives; TypeError for others."""
    try:
        dt = np.dtype(dtype)
    except TypeError:
        dt = None
    if dt is None or dt not in (np.float64, np.float32):
        raise TypeError(f"dtype: reads give numpy.float64 or numpy.float32, not {dtype!r}")
    return dt


def _shown(bound: object) -> str:
    return "..." if bound is None else str(bound)


class Dataset:
    """An open data set; ddf.open and ddf.create make one. Use it in a with block, or close it:
    in update mode close writes the header back.

    ds["Panel"] and ds[2] give a ChannelView; "Panel" in ds asks whether the data set has such
    a channel (name or number); for ch in ds goes through the channels in header order;
    len(ds) is the number of slots.
    """

    def __init__(self, handle: _ddf.Dataset) -> None:
        self._h = handle

    # ---- what the header says ----

    @property
    def name(self) -> str:
        """The data set name: the header file's path without ".ddf"."""
        return self._h.name

    @property
    def mode(self) -> str:
        """"r" (read-only) or "r+" (also writes, the data set's lock held)."""
        return "r+" if self._h.update else "r"

    @property
    def closed(self) -> bool:
        return self._h.closed

    @property
    def start(self) -> np.datetime64:
        """numpy.datetime64[us] of slot 0."""
        return np.datetime64(self._h.start_us, "us")

    @property
    def sampling(self) -> np.timedelta64:
        """numpy.timedelta64[us] between two slots."""
        return np.timedelta64(self._h.sampling_us, "us")

    @property
    def end(self) -> np.datetime64:
        """numpy.datetime64[us] of the last slot."""
        return np.datetime64(self._h.end_us, "us")

    def __len__(self) -> int:
        return self._h.length  # 0 for a header whose channels all end before slot 0

    @property
    def header(self) -> Dict[str, Any]:
        """dict of the descriptive values: version, site, latitude, longitude, height, comment."""
        return self._h.header()

    @property
    def channels(self) -> ChannelMap:
        """Read-only mapping of the channels keyed by number (m[2], m.keys(), m.items());
        iterating it yields the Channel records in header order."""
        return ChannelMap(self._described(), self.name)

    def _described(self) -> List[Channel]:
        return [describe(c) for c in self._h.channels()]

    # ---- channels by name or number ----

    def _find(self, channel: object) -> Optional[Channel]:
        """The Channel that channel (number, name, Channel or ChannelView) names, or None;
        ValueError for a name that several channels share."""
        if isinstance(channel, ChannelView):
            channel = channel.number
        elif isinstance(channel, Channel):
            channel = channel.number
        described = self._described()
        if isinstance(channel, str):
            # The library's reading of a word, as ddf dump --channel takes it: a number when
            # the data set has that channel, else a name.
            number = self._h.pick(channel)
            if number == _SHARED:
                sharing = ", ".join(str(c.number) for c in described if c.name == channel)
                raise ValueError(f"channels {sharing} of {self.name!r} are all named "
                                 f"{channel!r}: give the number")
            return next((c for c in described if c.number == number), None)
        if isinstance(channel, (bool, np.bool_)) or not isinstance(channel, numbers.Integral):
            raise TypeError("channel: expected a channel number or name, "
                            f"got {type(channel).__name__}")
        return next((c for c in described if c.number == int(channel)), None)

    def _number(self, channel: object) -> int:
        """The number of the channel that channel names; DdfError with status ddf.status.NO_CHANNEL when there is none."""
        found = self._find(channel)
        if found is None:
            raise no_channel(self.name, f"named {channel!r}" if isinstance(channel, str)
                             else str(getattr(channel, "number", channel)))
        return found.number

    def _missing(self, channel: object) -> KeyError:
        return KeyError(f"data set {self.name!r} has no channel {channel!r} "
                        f"(channels: {listing(self._described())})")

    def __getitem__(self, channel: ChannelKey) -> ChannelView:
        """The ChannelView of a channel by name or number; KeyError naming the channels there
        are when the data set has no such channel."""
        try:
            found = self._find(channel)
        except TypeError:
            raise self._missing(channel) from None
        if found is None:
            raise self._missing(channel)
        return ChannelView(self, found)

    def __contains__(self, channel: object) -> bool:
        try:
            return self._find(channel) is not None
        except (TypeError, ValueError):
            return isinstance(channel, str) and self._h.pick(channel) == _SHARED

    def __iter__(self) -> Iterator[ChannelView]:
        return iter([ChannelView(self, c) for c in self._described()])

    # ---- slots ----

    def _slot_number(self, value: object, what: str) -> Optional[int]:
        if isinstance(value, (bool, np.bool_)):
            raise TypeError(f"{what}: expected a slot number or a date, got bool")
        if isinstance(value, numbers.Integral):
            slot = int(value)
            if slot < 0:
                raise ValueError(f"{what}: slot {slot} is negative")
            return slot
        if isinstance(value, numbers.Real):
            raise TypeError(f"{what}: slot numbers are integers, got {value!r}")
        return None

    def _date_us(self, value: Any, what: str) -> int:
        try:
            return _times.us(value)
        except TypeError:
            raise TypeError(f"{what}: expected a slot number or a date, "
                            f"got {type(value).__name__}") from None
        except ValueError as e:
            raise ValueError(f"{what}: {e}") from None

    def _bound(self, value: object, default: int, what: str) -> int:
        """A bound of a range: a slot number, or the first slot at or after a date."""
        if value is None:
            return default
        slot = self._slot_number(value, what)
        if slot is not None:
            return slot
        us = self._date_us(value, what)
        try:
            return self._h.slot_at_or_after(us)
        except ValueError as e:
            raise ValueError(f"{what}: {e}") from None

    def slot(self, when: Union[int, Instant]) -> int:
        """The slot that holds the instant when: floor((when - start) / sampling), where the
        converter puts a sample of that time. A slot number is returned as it is. The result
        may lie outside 0 .. len(ds) - 1 for a date outside the data set."""
        slot = self._slot_number(when, "when")
        if slot is not None:
            return slot
        us = self._date_us(when, "when")
        try:
            return int(self._h.slots_holding(np.array([us], dtype=np.int64))[0])
        except ValueError as e:
            raise ValueError(f"when: {e}") from None

    def _slots(self, start: Bound, stop: Bound, strict: bool = False) -> Tuple[int, int]:
        """The slots [lo, hi) that start and stop select. A range that reaches outside the
        data set is cut to it with a RangeClipped warning, or refused with strict=True; one
        wholly outside it is refused (ValueError)."""
        n = len(self)
        lo = self._bound(start, 0, "start")
        hi = self._bound(stop, n, "stop")
        if lo > n:
            raise ValueError(f"start: slot {lo} lies past the end of {self.name!r} "
                             f"({n} slots, the last at {self.end})")
        if hi < 0:  # a date
            raise ValueError(f"stop: {stop} lies before the start of {self.name!r} ({self.start})")
        if lo < 0 or hi > n:
            where = " and ".join(w for w, out in (("before the start", lo < 0),
                                                   ("past the end", hi > n)) if out)
            what = (f"the range {_shown(start)} .. {_shown(stop)} reaches {where} of "
                    f"{self.name!r} ({n} slots, {self.start} .. {self.end})")
            if strict:
                raise ValueError(what)
            lo, hi = max(0, lo), min(n, hi)
            _errors.warn_clipped(f"{what}: slots {lo} .. {hi - 1} read")
        if hi < lo:
            raise ValueError(f"stop (slot {hi}) lies before start (slot {lo})")
        return lo, hi

    # ---- samples ----

    def read(self, channel: ChannelKey, start: Bound = None, stop: Bound = None,
             dtype: ReadType = np.float64, *, strict: bool = False) -> npt.NDArray[np.floating[Any]]:
        """Array of the channel's decoded samples in the slots [start, stop), NaN where
        undefined: float64, or float32 with dtype=numpy.float32 (half the memory; each value
        is the float64 one rounded). channel is a number, a name, a Channel or a ChannelView.
        Only the bytes of those slots are read. A range that reaches outside the data set is
        cut to it with a ddf.RangeClipped warning; strict=True raises ValueError instead."""
        single = read_dtype(dtype) == np.float32
        number = self._number(channel)
        lo, hi = self._slots(start, stop, strict)
        return self._h.read(number, lo, hi, single)

    def times(self, start: Bound = None, stop: Bound = None, *,
              strict: bool = False) -> npt.NDArray[np.datetime64]:
        """datetime64[us] array of the slots [start, stop), the range taken as read takes it."""
        lo, hi = self._slots(start, stop, strict)
        return _times.datetimes(self._h.times(lo, hi))

    def write(self, channel: ChannelKey, values: Any, start: Union[int, Instant, None] = None) -> None:
        """Stores values in the channel; the data set must be open for update (mode "r+", or
        made by create).

        A pandas Series indexed by datetimes goes value by value into the slot that holds its
        time (ds.slot), the last of several values for one slot winning; start is left out.
        Other values (array-like of numbers) go into the slots from start on (a slot number,
        or the slot that holds that date). NaN stores the undefined word, and so does a value
        that the channel's code cannot hold. Values that would fall outside the data set raise
        ValueError and nothing is written.
        """
        number = self._number(channel)
        if _writes.is_time_frame(values):
            raise TypeError("write takes the values of one channel; write_frame takes a "
                            "DataFrame")
        if _writes.is_time_series(values):
            if start is not None:
                raise TypeError("a Series indexed by time goes into the slots of its times: "
                                "leave start out (or pass series.to_numpy())")
            _writes.write_by_time(self, [(number, values.index, values)])
            return
        if start is None:
            raise TypeError("start is required for values without a time index "
                            "(a slot number or a date)")
        arr = _writes.as_values(values)
        lo = self.slot(start)
        n = len(self)
        if lo < 0:  # a date
            raise ValueError(f"start: {start} lies before the start of {self.name!r} "
                             f"({self.start})")
        if lo + arr.size > n:
            raise ValueError(f"{arr.size} values from slot {lo} reach past the end of "
                             f"{self.name!r} ({n} slots)")
        self._h.write(number, lo, arr)

    def write_frame(self, frame: "pandas.DataFrame") -> None:
        """Stores every column of a pandas DataFrame indexed by datetimes in the channel it is
        named after (a name or a number), each value in the slot that holds its time, as write
        does with a Series. A column that names no channel raises KeyError, times outside the
        data set ValueError; either way nothing is written."""
        if not _writes.is_time_frame(frame):
            raise TypeError("write_frame takes a pandas DataFrame indexed by datetimes")
        columns: List[Tuple[int, Any, Any]] = []
        taken: Dict[int, Any] = {}
        for label in frame.columns:
            try:
                found = self._find(label)
            except TypeError:
                found = None
            if found is None:
                raise self._missing(label)
            if found.number in taken:
                raise ValueError(f"columns {taken[found.number]!r} and {label!r} both name "
                                 f"channel {found.number}")
            taken[found.number] = label
            columns.append((found.number, frame.index, frame[label]))
        _writes.write_by_time(self, columns)

    # ---- frames ----

    def to_pandas(self, channels: Union[ChannelKey, Iterable[ChannelKey], None] = None,
                  start: Bound = None, stop: Bound = None, dtype: ReadType = np.float64, *,
                  strict: bool = False) -> "pandas.DataFrame":
        """pandas.DataFrame of the slots [start, stop): a DatetimeIndex named "time" whose freq
        is the sampling, and one column per channel (all by default, else the numbers or names
        given), named after the channel, or its number when it has no name or shares it with
        another. df.attrs holds the header values, the data set's name ("data_set"), and per
        column its unit ("units") and channel number ("channels")."""
        return _frames.to_pandas(self, self._chosen(channels), *self._slots(start, stop, strict),
                                 read_dtype(dtype))

    def to_xarray(self, channels: Union[ChannelKey, Iterable[ChannelKey], None] = None,
                  start: Bound = None, stop: Bound = None, dtype: ReadType = np.float64, *,
                  strict: bool = False, tz: Offset = None) -> "xarray.Dataset":
        """xarray.Dataset of the slots [start, stop), read now: dimension "time", one variable
        per channel (named after it, made unique) with attributes units, long_name,
        ddf_channel and ddf_code; the header as global attributes with CF conventions for a
        station time series (latitude and longitude scalar coordinates when the header gives
        them as numbers). xarray.open_dataset(name + ".ddf", engine="ddf") gives the same
        lazily."""
        return _frames.to_xarray(self, self._chosen(channels), *self._slots(start, stop, strict),
                                 read_dtype(dtype), tz)

    def _chosen(self, channels: Any) -> List[Channel]:
        described = self._described()
        if channels is None:
            return described
        if isinstance(channels, (str, numbers.Integral, Channel, ChannelView)):
            channels = [channels]
        by_number = {c.number: c for c in described}
        return [by_number[self._number(ch)] for ch in channels]

    # ---- end ----

    def close(self) -> None:
        """Closes the data set; in update mode syncs the data files and replaces the header
        atomically. Closing twice does nothing."""
        self._h.close()

    def __enter__(self) -> "Dataset":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        if self.closed:
            return f"<ddf.Dataset {self.name!r}, closed>"
        step = _ddf.span_text(self._h.sampling_us)
        return (f"<ddf.Dataset {self.name!r}, {len(self._h.channels())} channels, {len(self)} "
                f"slots of {step} from {self.start}, mode {self.mode!r}>")


Dataset.__module__ = "ddf"
