"""Channels as the header describes them, a channel of an open data set, and the read-only
mapping of a data set's channels."""
import collections.abc
import dataclasses
import numbers
from typing import TYPE_CHECKING, Any, Dict, ItemsView, Iterable, Iterator, KeysView, Optional, \
    Tuple, Union, ValuesView

import numpy as np
import numpy.typing as npt

if TYPE_CHECKING:
    import pandas  # type: ignore[import]

    from ._dataset import Dataset
    from ._types import Bound, Instant, ReadType


@dataclasses.dataclass(frozen=True)
class _HeaderFields:
    """The header's fields of one channel, the record Channel is and ChannelView forwards."""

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


@dataclasses.dataclass(frozen=True)
class Channel(_HeaderFields):
    """One channel as the header describes it. A stored word w stands for
    (w - zero word) * scale * sensitivity + base ("f4": the number f * scale * sensitivity
    + base); offset and length are the slots its data file holds."""


Channel.__module__ = "ddf"
FIELDS = tuple(f.name for f in dataclasses.fields(Channel))


def describe(raw: Dict[str, Any]) -> Channel:
    """A Channel from the extension module's dict of one channel."""
    raw = dict(raw)
    delay = np.timedelta64(raw.pop("delay_us"), "us")
    return Channel(delay=delay, **raw)


def listing(channels: Iterable[Channel]) -> str:
    """"1 Battery, 2 Panel, 3 (no name)", for messages."""
    return ", ".join(f"{c.number} {c.name}" if c.name else f"{c.number} (no name)"
                     for c in channels)


# For the type checker a view has the header's fields of its Channel (forwarded below).
if TYPE_CHECKING:
    _Forwarded = _HeaderFields
else:
    _Forwarded = object


class ChannelView(_Forwarded):
    """One channel of an open data set: ds["Panel"], ds[2], or each of "for ch in ds".

    It has the header's fields of the channel (number, name, unit, code, offset, length,
    scale, sensitivity, base, delay, file) and reads and writes through its data set, which
    must stay open.
    """

    __slots__ = ("_ds", "_c")

    def __init__(self, dataset: "Dataset", description: Channel) -> None:
        self._ds = dataset
        self._c = description

    @property
    def description(self) -> Channel:
        """The channel's Channel (its header fields as a frozen record)."""
        return self._c

    @property
    def dataset(self) -> "Dataset":
        """The Dataset the channel belongs to."""
        return self._ds

    def read(self, start: "Bound" = None, stop: "Bound" = None, dtype: "ReadType" = np.float64,
             *, strict: bool = False) -> npt.NDArray[np.floating[Any]]:
        """The channel's samples in the slots [start, stop), as ds.read."""
        return self._ds.read(self._c.number, start, stop, dtype=dtype, strict=strict)

    # ---- as a one-dimensional array of the data set's slots ----

    @property
    def dtype(self) -> "np.dtype[np.float64]":
        """numpy.float64, the type of the values that indexing and numpy.asarray give."""
        return np.dtype(np.float64)

    @property
    def shape(self) -> Tuple[int]:
        """(len(ds),): one value per slot of the data set."""
        return (len(self._ds),)

    @property
    def ndim(self) -> int:
        return 1

    @property
    def size(self) -> int:
        return len(self._ds)

    def __len__(self) -> int:
        """The number of slots of the data set (every channel has a value, maybe NaN, in each)."""
        return len(self._ds)

    def __getitem__(self, key: Union[int, "np.integer[Any]", slice]) -> Any:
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

    def __iter__(self) -> Iterator[np.float64]:
        return iter(self._ds.read(self._c.number))

    def __array__(self, dtype: Any = None) -> npt.NDArray[Any]:
        """Every slot's value, as ds.read(channel) gives them (numpy.asarray(view))."""
        values = self._ds.read(self._c.number)
        return values if dtype is None else values.astype(dtype, copy=False)

    def times(self, start: "Bound" = None, stop: "Bound" = None) -> npt.NDArray[np.datetime64]:
        """datetime64[us] of the slots [start, stop), as ds.times."""
        return self._ds.times(start, stop)

    def write(self, values: Any, start: "Union[int, Instant, None]" = None) -> None:
        """Stores values as ds.write does: a Series indexed by time into the slots of its
        times, other values from the slot start on."""
        self._ds.write(self._c.number, values, start)

    def to_pandas(self, start: "Bound" = None, stop: "Bound" = None,
                  dtype: "ReadType" = np.float64) -> "pandas.Series":
        """pandas.Series of the slots [start, stop), its index as ds.to_pandas gives it."""
        frame = self._ds.to_pandas([self._c.number], start, stop, dtype=dtype)
        series = frame.iloc[:, 0]
        series.attrs = {"units": self._c.unit, "channel": self._c.number,
                        **{k: v for k, v in frame.attrs.items() if k not in ("units", "channels")}}
        return series

    def __repr__(self) -> str:
        c = self._c
        return (f"<ddf.ChannelView {c.number} {c.name!r} of {self._ds.name!r}, code {c.code}, "
                f"unit {c.unit!r}>")


def _forward(field: str) -> property:
    def get(self: ChannelView) -> Any:
        return getattr(self._c, field)

    return property(get, doc=f"The header's {field} of the channel.")


for _field in FIELDS:
    setattr(ChannelView, _field, _forward(_field))
ChannelView.__module__ = "ddf"


class ChannelMap(collections.abc.Mapping):  # type: ignore[type-arg]
    """The channels of a data set, read-only, keyed by number: m[2] is the Channel with
    number 2, m.keys() the numbers in header order. Iterating yields the Channel records
    themselves, in header order (as a list of them did)."""

    __slots__ = ("_by_number", "_set")

    def __init__(self, channels: Iterable[Channel], set_name: str) -> None:
        self._by_number = {c.number: c for c in channels}
        self._set = set_name

    def __getitem__(self, number: int) -> Channel:
        try:
            return self._by_number[number]
        except (KeyError, TypeError):
            raise KeyError(f"data set {self._set!r} has no channel number {number!r} "
                           f"(channels: {listing(self._by_number.values())})") from None

    def __iter__(self) -> Iterator[Channel]:
        return iter(self._by_number.values())

    def __len__(self) -> int:
        return len(self._by_number)

    def __contains__(self, key: object) -> bool:
        if isinstance(key, Channel):
            return self._by_number.get(key.number) == key
        try:
            return key in self._by_number
        except TypeError:
            return False

    def keys(self) -> KeysView[int]:
        return self._by_number.keys()

    def values(self) -> ValuesView[Channel]:
        return self._by_number.values()

    def items(self) -> ItemsView[int, Channel]:
        return self._by_number.items()

    def __eq__(self, other: object) -> bool:
        if isinstance(other, ChannelMap):
            return self._by_number == other._by_number
        return NotImplemented

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        return f"<channels of {self._set!r}: {listing(self._by_number.values())}>"
