"""Channels as the header describes them, a channel of an open data set, and the read-only
mapping of a data set's channels."""
import collections.abc
import dataclasses
import numbers

import numpy as np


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


Channel.__module__ = "ddf"
FIELDS = tuple(f.name for f in dataclasses.fields(Channel))


def describe(raw):
    """A Channel from the extension module's dict of one channel."""
    raw = dict(raw)
    delay = np.timedelta64(raw.pop("delay_us"), "us")
    return Channel(delay=delay, **raw)


def listing(channels):
    """"1 Battery, 2 Panel, 3 (no name)", for messages."""
    return ", ".join(f"{c.number} {c.name}" if c.name else f"{c.number} (no name)"
                     for c in channels)


class ChannelView:
    """One channel of an open data set: ds["Panel"], ds[2], or each of "for ch in ds".

    It has the header's fields of the channel (number, name, unit, code, offset, length,
    scale, sensitivity, base, delay, file) and reads and writes through its data set, which
    must stay open.
    """

    __slots__ = ("_ds", "_c")

    def __init__(self, dataset, description):
        self._ds = dataset
        self._c = description

    @property
    def description(self):
        """The channel's Channel (its header fields as a frozen record)."""
        return self._c

    @property
    def dataset(self):
        """The Dataset the channel belongs to."""
        return self._ds

    def read(self, start=None, stop=None, dtype=np.float64, *, strict=False):
        """The channel's samples in the slots [start, stop), as ds.read."""
        return self._ds.read(self._c.number, start, stop, dtype=dtype, strict=strict)

    # ---- as a one-dimensional array of the data set's slots ----

    @property
    def dtype(self):
        """numpy.float64, the type of the values that indexing and numpy.asarray give."""
        return np.dtype(np.float64)

    @property
    def shape(self):
        """(len(ds),): one value per slot of the data set."""
        return (len(self._ds),)

    @property
    def ndim(self):
        return 1

    @property
    def size(self):
        return len(self._ds)

    def __len__(self):
        """The number of slots of the data set (every channel has a value, maybe NaN, in each)."""
        return len(self._ds)

    def __getitem__(self, key):
        """view[i] is the value of slot i (a numpy.float64, NaN where undefined; negative i
        counts from the end); view[a:b:k] an array of those slots, as numpy slices an array.
        Only the slots from the first to the last one picked are read."""
        n = len(self._ds)
        if isinstance(key, slice):
            picked = range(*key.indices(n))
            if not picked:
                return np.empty(0, np.float64)
            first, last = min(picked[0], picked[-1]), max(picked[0], picked[-1])
            got = self._ds.read(self._c.number, first, last + 1)
            return got if picked.step == 1 else got[picked.start - first::picked.step]
        if isinstance(key, (bool, np.bool_)) or not isinstance(key, numbers.Integral):
            raise TypeError(f"channel values are indexed by int or slice, not "
                            f"{type(key).__name__}")
        i = int(key)
        if not -n <= i < n:
            raise IndexError(f"slot {i} outside the {n} slots of {self._ds.name!r}")
        i %= n
        return self._ds.read(self._c.number, i, i + 1)[0]

    def __iter__(self):
        return iter(self._ds.read(self._c.number))

    def __array__(self, dtype=None):
        """Every slot's value, as ds.read(channel) gives them (numpy.asarray(view))."""
        values = self._ds.read(self._c.number)
        return values if dtype is None else values.astype(dtype, copy=False)

    def times(self, start=None, stop=None):
        """datetime64[us] of the slots [start, stop), as ds.times."""
        return self._ds.times(start, stop)

    def write(self, values, start=None):
        """Stores values as ds.write does: a Series indexed by time into the slots of its
        times, other values from the slot start on."""
        self._ds.write(self._c.number, values, start)

    def to_pandas(self, start=None, stop=None, dtype=np.float64):
        """pandas.Series of the slots [start, stop), its index as ds.to_pandas gives it."""
        frame = self._ds.to_pandas([self._c.number], start, stop, dtype=dtype)
        series = frame.iloc[:, 0]
        series.attrs = {"units": self._c.unit, "channel": self._c.number,
                        **{k: v for k, v in frame.attrs.items() if k not in ("units", "channels")}}
        return series

    def __repr__(self):
        c = self._c
        return (f"<ddf.ChannelView {c.number} {c.name!r} of {self._ds.name!r}, code {c.code}, "
                f"unit {c.unit!r}>")


def _forward(field):
    return property(lambda self: getattr(self._c, field),
                    doc=f"The header's {field} of the channel.")


for _field in FIELDS:
    setattr(ChannelView, _field, _forward(_field))
ChannelView.__module__ = "ddf"


class ChannelMap(collections.abc.Mapping):
    """The channels of a data set, read-only, keyed by number: m[2] is the Channel with
    number 2, m.keys() the numbers in header order. Iterating yields the Channel records
    themselves, in header order (as a list of them did)."""

    __slots__ = ("_by_number", "_set")

    def __init__(self, channels, set_name):
        self._by_number = {c.number: c for c in channels}
        self._set = set_name

    def __getitem__(self, number):
        try:
            return self._by_number[number]
        except (KeyError, TypeError):
            raise KeyError(f"data set {self._set!r} has no channel number {number!r} "
                           f"(channels: {listing(self._by_number.values())})") from None

    def __iter__(self):
        return iter(self._by_number.values())

    def __len__(self):
        return len(self._by_number)

    def __contains__(self, key):
        if isinstance(key, Channel):
            return self._by_number.get(key.number) == key
        try:
            return key in self._by_number
        except TypeError:
            return False

    def keys(self):
        return self._by_number.keys()

    def values(self):
        return self._by_number.values()

    def items(self):
        return self._by_number.items()

    def __eq__(self, other):
        if isinstance(other, ChannelMap):
            return self._by_number == other._by_number
        return NotImplemented

    __hash__ = None

    def __repr__(self):
        return f"<channels of {self._set!r}: {listing(self._by_number.values())}>"
