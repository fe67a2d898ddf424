"""DDF data sets in numpy and pandas.

A data set is a text header NAME.ddf and one data file of fixed-width samples per channel,
one sample per slot: slot i lies i sampling intervals after the start. This package reads
and writes them through the C++ DDF library (ddf._ddf)::

    import ddf
    with ddf.open("LB_2025") as ds:
        day = ds.to_pandas(start="2025-03-05", stop="2025-03-06")
        panel = ds.read(2, "2025-03-05T08:00", "2025-03-05T12:00")   # float64, NaN undefined

Slots are chosen by number, by numpy.datetime64 (or datetime, pandas.Timestamp) or by date
text ("2025-03-05T14:07:09.250", "05.03.2025 14:07:09.250", "5 mar 2025 14:07:09"); a date
selects the first slot at or after it. start and stop select the slots [start, stop).
"""
import dataclasses
import datetime
import numbers

import numpy as np

from . import _ddf
from . import status

__all__ = ["open", "create", "Dataset", "Channel", "DdfError", "status"]

CODES = tuple(_ddf.sample_codes())  # ("u2", "u3", "u4", "f4")
HEADER_KEYS = ("version", "site", "latitude", "longitude", "height", "comment")
CHANNEL_KEYS = ("number", "name", "unit", "code", "scale", "sensitivity", "base")


class DdfError(Exception):
    """A failure of the DDF library or of a data set.

    status is the library's status code (ddf.status.HEADER_MISSING, ddf.status.CREATE_FAILED, ...),
    text what that code means; str(error) says which data set and what was done.
    """

    def __init__(self, message, status, text):
        super().__init__(message)
        self.status = status
        self.text = text


_ddf._set_error_class(DdfError)


@dataclasses.dataclass(frozen=True)
class Channel:
    """One channel as the header describes it. A stored word w stands for
    (w - zero word) * scale * sensitivity + base ("f4": the number f * scale * sensitivity
    + base); offset and length are the slots its data file holds."""

    number: int
    name: str
    unit: str
    code: str
    offset: int
    length: int
    scale: float
    sensitivity: float
    base: float
    delay: np.timedelta64
    file: str


def _us(value):
    """Microseconds since 1970-01-01 of a date given as numpy.datetime64, datetime or text."""
    if isinstance(value, str):
        try:
            t = np.datetime64(value.strip(), "us")
        except ValueError:
            us = _ddf.parse_date(value)
            if us is None:
                raise ValueError(
                    f"not a date: {value!r} (expected 2025-03-05T14:07:09.250, "
                    "05.03.2025 14:07:09.250 or 5 mar 2025 14:07:09)") from None
            return us
    elif isinstance(value, (np.datetime64, datetime.datetime, datetime.date)):
        if isinstance(value, datetime.datetime) and value.tzinfo is not None:
            raise ValueError("a date with a time zone: give the data set's own wall-clock time")
        t = np.datetime64(value, "us")
    else:
        raise TypeError(f"expected a date, got {type(value).__name__}")
    if np.isnat(t):
        raise ValueError("NaT names no date")
    return int(t.astype(np.int64))


def _span_us(value):
    """Microseconds of a sampling interval: numpy.timedelta64, timedelta, seconds or span text."""
    if isinstance(value, str):
        us = _ddf.parse_span(value)
        if us is None:
            raise ValueError(f"not a span: {value!r} (expected span text such as 1s, 10s, 1m 30s)")
        return us
    if isinstance(value, (np.timedelta64, datetime.timedelta)):
        t = np.timedelta64(value, "us")
        if np.isnat(t):
            raise ValueError("NaT is no span")
        return int(t.astype(np.int64))
    if isinstance(value, numbers.Real) and not isinstance(value, bool):
        seconds = float(value)
        if not abs(seconds) < 2**62 / 1e6:  # NaN and infinity too
            raise ValueError(f"not a span: {value!r} seconds")
        return round(seconds * 1e6)
    raise TypeError(f"expected a span, got {type(value).__name__}")


def _datetimes(us):
    return np.asarray(us, dtype=np.int64).view("datetime64[us]")


class Dataset:
    """An open data set; ddf.open and ddf.create make one. Use it in a with block, or close it:
    in update mode close writes the header back."""

    def __init__(self, handle):
        self._h = handle

    # ---- what the header says ----

    @property
    def name(self):
        """The data set name: the header file's path without ".ddf"."""
        return self._h.name

    @property
    def mode(self):
        return "r+" if self._h.update else "r"

    @property
    def closed(self):
        return self._h.closed

    @property
    def start(self):
        """numpy.datetime64[us] of slot 0."""
        return _datetimes(self._h.start_us)[()]

    @property
    def sampling(self):
        """numpy.timedelta64[us] between two slots."""
        return np.timedelta64(self._h.sampling_us, "us")

    @property
    def end(self):
        """numpy.datetime64[us] of the last slot."""
        return _datetimes(self._h.end_us)[()]

    def __len__(self):
        return self._h.length

    @property
    def header(self):
        """dict of the descriptive values: version, site, latitude, longitude, height, comment."""
        return self._h.header()

    @property
    def channels(self):
        """list of Channel, in header order."""
        out = []
        for c in self._h.channels():
            delay = np.timedelta64(c.pop("delay_us"), "us")
            out.append(Channel(delay=delay, **c))
        return out

    # ---- slots ----

    def _slot(self, value, default, what):
        if value is None:
            return default
        if isinstance(value, (bool, np.bool_)):
            raise TypeError(f"{what}: expected a slot number or a date, got bool")
        if isinstance(value, numbers.Integral):
            slot = int(value)
            if slot < 0:
                raise ValueError(f"{what}: slot {slot} is negative")
            return slot
        if isinstance(value, numbers.Real):
            raise TypeError(f"{what}: slot numbers are integers, got {value!r}")
        try:
            return self._h.slot_at_or_after(_us(value))
        except TypeError:
            raise TypeError(f"{what}: expected a slot number or a date, "
                            f"got {type(value).__name__}") from None
        except ValueError as e:
            raise ValueError(f"{what}: {e}") from None

    def _slots(self, start, stop):
        """The slots [lo, hi) that start and stop select, stop held to the data set's end."""
        n = len(self)
        lo = self._slot(start, 0, "start")
        hi = self._slot(stop, n, "stop")
        if lo > n:
            raise ValueError(f"start: slot {lo} lies past the end of {self.name!r} "
                             f"({n} slots, the last at {self.end})")
        if hi < 0:  # a date
            raise ValueError(f"stop: {stop} lies before the start of {self.name!r} ({self.start})")
        lo, hi = max(0, lo), min(n, hi)
        if hi < lo:
            raise ValueError(f"stop (slot {hi}) lies before start (slot {lo})")
        return lo, hi

    def _no_channel(self, which):
        return DdfError(f"data set {self.name!r} has no channel {which}", status.NO_CHANNEL,
                        _ddf.status_text(status.NO_CHANNEL))

    def _number(self, channel):
        if isinstance(channel, Channel):
            return channel.number
        if isinstance(channel, str):
            found = [c["number"] for c in self._h.channels() if c["name"] == channel]
            if len(found) > 1:
                raise ValueError(f"channels {', '.join(map(str, found))} of {self.name!r} are "
                                 f"all named {channel!r}: give the number")
            if not found:
                raise self._no_channel(f"named {channel!r}")
            return found[0]
        if isinstance(channel, (bool, np.bool_)) or not isinstance(channel, numbers.Integral):
            raise TypeError("channel: expected a channel number or name, "
                            f"got {type(channel).__name__}")
        number = int(channel)
        if not -2**31 <= number < 2**31:
            raise self._no_channel(number)
        return number

    # ---- samples ----

    def read(self, channel, start=None, stop=None):
        """float64 array of the channel's decoded samples in the slots [start, stop), NaN where
        undefined. channel is a number, a name or a Channel."""
        number = self._number(channel)
        lo, hi = self._slots(start, stop)
        return self._h.read(number, lo, hi)

    def times(self, start=None, stop=None):
        """datetime64[us] array of the slots [start, stop)."""
        lo, hi = self._slots(start, stop)
        return _datetimes(self._h.times(lo, hi))

    def to_pandas(self, channels=None, start=None, stop=None):
        """pandas.DataFrame of the slots [start, stop): a DatetimeIndex named "time" and one
        float64 column per channel (all by default, else the numbers or names given), named
        after the channel, or its number when it has no name or shares it with another."""
        import pandas as pd

        if channels is None:
            chosen = self.channels
        else:
            if isinstance(channels, (str, numbers.Integral, Channel)):
                channels = [channels]
            by_number = {c.number: c for c in self.channels}
            chosen = []
            for ch in channels:
                number = self._number(ch)
                if number not in by_number:
                    raise self._no_channel(number)
                chosen.append(by_number[number])
        lo, hi = self._slots(start, stop)
        index = pd.DatetimeIndex(_datetimes(self._h.times(lo, hi)), name="time")
        names = [c.name for c in self.channels]
        data = {}
        for c in chosen:
            # a name that two channels share would make two columns of one label
            label = c.name if c.name and names.count(c.name) == 1 else c.number
            data[label] = self._h.read(c.number, lo, hi)
        return pd.DataFrame(data, index=index, columns=list(data))

    def write(self, channel, values, start):
        """Stores values (array-like of numbers) in the slots from start on; NaN stores the
        undefined word, and so does a value that the channel's code cannot hold. The data set
        must be open for update (mode "r+", or made by create)."""
        number = self._number(channel)
        arr = _values(values)
        lo = self._slot(start, 0, "start")
        n = len(self)
        if lo < 0:  # a date
            raise ValueError(f"start: {start} lies before the start of {self.name!r} "
                             f"({self.start})")
        if lo + arr.size > n:
            raise ValueError(f"{arr.size} values from slot {lo} reach past the end of "
                             f"{self.name!r} ({n} slots)")
        self._h.write(number, lo, arr)

    # ---- end ----

    def close(self):
        """Closes the data set; in update mode syncs the data files and replaces the header
        atomically. Closing twice does nothing."""
        self._h.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __repr__(self):
        if self.closed:
            return f"<ddf.Dataset {self.name!r}, closed>"
        step = _ddf.span_text(self._h.sampling_us)
        return (f"<ddf.Dataset {self.name!r}, {len(self._h.channels())} channels, {len(self)} "
                f"slots of {step} from {self.start}, mode {self.mode!r}>")


def _values(values):
    """values as a one-dimensional C-contiguous float64 array; TypeError when not numbers."""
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


def open(name, mode="r"):
    """Opens the data set name (with or without ".ddf"): mode "r" reads only, "r+" also
    writes and holds the data set's lock until close. Raises DdfError when the header cannot
    be read, or with status ddf.status.LOCKED when another writer holds the lock."""
    if not isinstance(name, str):
        name = _path(name)
    if mode not in ("r", "r+"):
        raise ValueError(f'mode must be "r" or "r+", got {mode!r}')
    return Dataset(_ddf.Dataset.open(name, mode == "r+"))


def _path(name):
    import os

    try:
        name = os.fspath(name)
    except TypeError:
        raise TypeError(f"expected a data set name, got {type(name).__name__}") from None
    if not isinstance(name, str):
        name = os.fsdecode(name)
    return name


def create(name, start, sampling, length, channels, *, overwrite=False, **header):
    """Makes the data set name with length slots from start, one every sampling, and returns
    it open for update. Every channel holds undefined samples until written.

    channels: an int k (k unnamed "f4" channels numbered 1 .. k) or a list of dicts with any
    of name, unit, code ("f4", "u2", "u3", "u4"), scale, sensitivity, base, number (default
    the position, from 1). header: version, site, latitude, longitude, height, comment.
    An existing data set is replaced only with overwrite=True.
    """
    if not isinstance(name, str):
        name = _path(name)
    if isinstance(length, bool) or not isinstance(length, numbers.Integral):
        raise TypeError(f"length: expected an int, got {type(length).__name__}")
    values = _ddf._HeaderValues()
    for key, value in header.items():
        if key not in HEADER_KEYS:
            raise TypeError(f"create() got an unexpected keyword argument {key!r}")
        if key == "version":
            if isinstance(value, bool) or not isinstance(value, numbers.Integral):
                raise TypeError("version: expected an int")
            value = int(value)
        else:
            value = str(value)
        setattr(values, key, value)
    return Dataset(_ddf.Dataset.create(name, _us(start), _span_us(sampling), int(length),
                                       _channel_specs(channels), values, bool(overwrite)))


def _channel_specs(channels):
    if isinstance(channels, numbers.Integral) and not isinstance(channels, bool):
        if channels < 1:
            raise ValueError("a data set needs at least one channel")
        channels = [{} for _ in range(int(channels))]
    if isinstance(channels, (str, bytes, dict)) or not hasattr(channels, "__iter__"):
        raise TypeError("channels: expected an int count or a list of dicts")
    specs = []
    for i, c in enumerate(channels):
        if not isinstance(c, dict):
            raise TypeError(f"channels[{i}]: expected a dict, got {type(c).__name__}")
        for key in c:
            if key not in CHANNEL_KEYS:
                raise ValueError(f"channels[{i}]: unknown key {key!r} "
                                 f"(known: {', '.join(CHANNEL_KEYS)})")
        s = _ddf._ChannelSpec()
        s.number = int(c.get("number", i + 1))
        s.name = str(c.get("name", ""))
        s.unit = str(c.get("unit", ""))
        code = c.get("code", "f4")
        if code not in CODES:
            raise ValueError(f"channels[{i}]: code must be one of {', '.join(CODES)}, got {code!r}")
        s.code = _ddf.code_of(code)
        for key, default in (("scale", 1.0), ("sensitivity", 1.0), ("base", 0.0)):
            value = float(c.get(key, default))
            if not np.isfinite(value) or (key != "base" and value == 0):
                raise ValueError(f"channels[{i}]: {key} must be a finite number"
                                 + (" other than 0" if key != "base" else ""))
            setattr(s, key, value)
        specs.append(s)
    return specs
