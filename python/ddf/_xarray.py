"""The xarray backend: xarray.open_dataset("LB_2025.ddf", engine="ddf") and
xarray.open_mfdataset("LB_*.ddf", engine="ddf").

Every channel is a lazy array that names its samples by (header path, channel number, slots,
and the times of those slots: the start and sampling the header gave); it pickles as just
that, so dask's worker processes reopen the data set themselves. Reads go through a read-only
handle of the data set that each thread keeps (readers take no lock, so none is held between
reads); a header replaced on disk since is opened again before the next read, and a forked
process starts with handles of its own. A data set made anew meanwhile is read by time: the
slots that hold the array's instants in the new one (NaN where it has none), or DdfError with
status ddf.status.REMADE naming the change where its slots are other ones (another sampling,
a start between the old slots, a channel gone).
"""
# mypy: allow-untyped-calls
import os
import threading
from typing import Any, Dict, Iterable, List, Optional, Tuple, Union, cast

import numpy as np
import numpy.typing as npt
import xarray
from xarray.backends import BackendArray, BackendEntrypoint
from xarray.core import indexing

from . import _cf, _ddf, _frames, status
from ._create import path_text
from ._dataset import read_dtype
from ._errors import DdfError
from ._types import ChannelKey, Offset, ReadType

_MAX_HANDLES = 64  # per thread: data sets kept open for reading
_local = threading.local()


def _handle(path: str) -> _ddf.Dataset:
    """This thread's read-only handle of the data set path, opened anew when its header file
    is another one than at the last open."""
    st = os.stat(path + ".ddf")
    key = (st.st_dev, st.st_ino, st.st_mtime_ns, st.st_size)
    held = getattr(_local, "held", None)
    if held is None or _local.pid != os.getpid():
        held = _local.held = {}
        _local.pid = os.getpid()
    found = held.get(path)
    if found is not None and found[0] == key:
        kept: _ddf.Dataset = found[1]
        return kept
    if len(held) >= _MAX_HANDLES:
        for _, old in held.values():
            old.close()
        held.clear()
    h: _ddf.Dataset = _ddf.Dataset.open(os.fsencode(path), False)
    held[path] = (key, h)
    return h


def _forget(path: str) -> None:
    """Drops this thread's handle of path: the next read opens the data set again."""
    held = getattr(_local, "held", None)
    if held is not None:
        held.pop(path, None)


def _remade(path: str, what: str) -> DdfError:
    return DdfError(f"data set {path!r} was made anew since it was opened: {what}; open it again",
                    status.REMADE, _ddf.status_text(status.REMADE))


def _by_time(h: _ddf.Dataset, path: str, number: int, lo: int, hi: int, read: Any,
             empty: Any, start_us: int, sampling_us: int) -> npt.NDArray[Any]:
    """Slots lo .. hi - 1 of the layout (start_us, sampling_us) from the data set of handle h:
    read(h, number, a, b) gives its slots a .. b - 1, empty(n) n slots it does not have."""
    if h.sampling_us != sampling_us:
        raise _remade(path, f"its sampling {_ddf.span_text(sampling_us)} is now "
                            f"{_ddf.span_text(h.sampling_us)}")
    shift, off = divmod(start_us - h.start_us, sampling_us)
    if off:
        raise _remade(path, "its start moved by a part of a sampling interval")
    a, b, n = lo + shift, hi + shift, h.length
    try:
        if 0 <= a and b <= n:
            got: npt.NDArray[Any] = read(h, number, a, b)
            return got
        out: npt.NDArray[Any] = empty(hi - lo)
        if max(a, 0) < min(b, n):
            out[max(a, 0) - a:min(b, n) - a] = read(h, number, max(a, 0), min(b, n))
        return out
    except DdfError as e:
        if e.status == status.NO_CHANNEL:
            raise _remade(path, f"channel {number} is gone") from None
        raise


def _mapped(path: str, number: int, lo: int, hi: int, read: Any, empty: Any, start_us: int,
            sampling_us: int) -> npt.NDArray[Any]:
    """_by_time on this thread's handle of path, opened again where the data set was made
    anew between the handle's open and the read."""
    for attempt in range(3):
        h = _handle(path)
        try:
            return _by_time(h, path, number, lo, hi, read, empty, start_us, sampling_us)
        except DdfError as e:
            if e.status != status.REMADE or attempt == 2:
                raise
            _forget(path)
    raise AssertionError("not reached")


def read_slots(path: str, number: int, lo: int, hi: int, single: bool, start_us: int,
               sampling_us: int) -> npt.NDArray[Any]:
    """Slots lo .. hi - 1 of a channel of the data set path (its name, without ".ddf"), slot i
    being the one at start_us + i * sampling_us: mapped by time onto the data set as it is
    now, which a --force or overwrite=True may have made anew since (NaN where it has no such
    slot)."""
    dtype = np.float32 if single else np.float64
    return _mapped(path, number, lo, hi, lambda h, n, a, b: h.read(n, a, b, single),
                   lambda n: np.full(n, np.nan, dtype), start_us, sampling_us)


def read_words(path: str, number: int, lo: int, hi: int, dtype: "np.dtype[Any]", start_us: int,
               sampling_us: int) -> npt.NDArray[Any]:
    """The stored words of slots lo .. hi - 1 of a channel of the data set path, as dtype
    (uint16, uint32, or float32 for the bit patterns of "f4" numbers), mapped by time as
    read_slots maps them (the undefined word where the data set has no such slot)."""
    def words(h: _ddf.Dataset, n: int, a: int, b: int) -> npt.NDArray[Any]:
        got = h.read_words(n, a, b)
        if dtype == np.float32:
            return got.view(np.float32)
        return got if dtype == np.uint32 else got.astype(dtype)

    fill = np.float32(_ddf.UNDEFINED_F4) if dtype == np.float32 else np.iinfo(dtype).max
    return _mapped(path, number, lo, hi, words, lambda n: np.full(n, fill, dtype), start_us,
                   sampling_us)


class ChannelArray(BackendArray):
    """The slots lo .. hi - 1 of one channel, read when indexed: decoded values (float64 or
    float32), or with words=True the stored words (dtype their stored type). start_us and
    sampling_us are the times of its slots, as its data set's header gave them at the open."""

    def __init__(self, path: str, number: int, lo: int, hi: int, dtype: Any, start_us: int,
                 sampling_us: int, words: bool = False) -> None:
        self.path, self.number, self.lo, self.hi = path, number, lo, hi
        self.start_us, self.sampling_us = start_us, sampling_us  # the times of the slots
        self.dtype = np.dtype(dtype)
        self.shape = (hi - lo,)
        self.words = bool(words)
        self._single = self.dtype == np.float32

    def _args(self) -> Tuple[Any, ...]:
        return (self.path, self.number, self.lo, self.hi, self.dtype.str, self.start_us,
                self.sampling_us, self.words)

    def __dask_tokenize__(self) -> Tuple[Any, ...]:
        return self._args()

    def __reduce__(self) -> Tuple[Any, ...]:
        return ChannelArray, self._args()

    def __getitem__(self, key: Any) -> npt.NDArray[Any]:
        # The one-dimensional key is taken as it comes (a slice with any step, an int, an
        # array of ints): the slots from the first to the last one picked are read, then
        # picked from. Not xarray's own slice decomposition, which misses slots of some
        # reversed slices with a step (x[::-30] of 100 slots).
        (k,) = key.tuple if isinstance(key, indexing.ExplicitIndexer) else key  # dask's: numpy's
        n = self.shape[0]
        if isinstance(k, slice):
            if k.step is None or k.step == 1:  # what sel and isel of a range give
                first, last = k.indices(n)[:2]
                return self._read(first, max(first, last))
            picked = range(*k.indices(n))
            if not picked:
                return np.empty(0, self.dtype)
            first = picked[0] if picked.step > 0 else picked[-1]
            last = picked[-1] if picked.step > 0 else picked[0]
            got = self._read(first, last + 1)
            if picked.step == 1:
                return got
            out: npt.NDArray[Any] = got[np.arange(len(picked)) * picked.step + (picked.start - first)]
            return out
        index = np.asarray(k)
        if index.dtype.kind not in "iu":
            raise IndexError(f"slots are picked by int, slice or int array, not {index.dtype}")
        index = np.where(index < 0, index + n, index)
        if index.size and (index.min() < 0 or index.max() >= n):
            raise IndexError(f"a slot outside 0 .. {n - 1}")
        if index.size == 0:
            return np.empty(index.shape, self.dtype)
        first = int(index.min())
        picked_slots: npt.NDArray[Any] = self._read(first, int(index.max()) + 1)[index - first]
        return picked_slots

    def _read(self, a: int, b: int) -> npt.NDArray[Any]:
        if self.words:
            return read_words(self.path, self.number, self.lo + a, self.lo + b, self.dtype,
                              self.start_us, self.sampling_us)
        return read_slots(self.path, self.number, self.lo + a, self.lo + b, self._single,
                          self.start_us, self.sampling_us)


class Part:
    """One data set as lazy channel arrays: what the header says, and the channels chosen."""

    def __init__(self, name: Any, channels: Any) -> None:
        from ._dataset import Dataset

        h = _ddf.Dataset.open(os.fsencode(path_text(name)), False)
        try:
            ds = Dataset(h)
            self.described = ds._chosen(channels)
            self.header, self.name = ds.header, ds.name
            self.start_us, self.sampling_us, self.length = h.start_us, h.sampling_us, h.length
        finally:
            h.close()
        self.path = os.path.abspath(self.name)
        self.written = _cf.header_written(self.name)

    def arrays(self, dtype: "np.dtype[Any]", words: bool = False) -> List[ChannelArray]:
        """A ChannelArray per channel: decoded values of dtype, or the stored words."""
        return [ChannelArray(self.path, c.number, 0, self.length,
                             _cf.STORED_TYPES[c.code] if words else dtype, self.start_us,
                             self.sampling_us, words)
                for c in self.described]

    def times(self, offset_us: int = 0) -> npt.NDArray[np.datetime64]:
        return _frames.time_axis(self.start_us, self.sampling_us, 0, self.length, offset_us)

    def fits_ns(self, offset_us: int = 0) -> bool:
        """Whether every slot's time fits datetime64[ns]."""
        try:
            first = (self.start_us - offset_us) * 1000
            last = first + max(self.length - 1, 0) * self.sampling_us * 1000
        except OverflowError:
            return False
        return _frames.NS_RANGE[0] <= first and last <= _frames.NS_RANGE[1]


def _time(part: Part, decode_times: bool, use_cftime: Optional[bool],
          offset_us: Optional[int]) -> xarray.Variable:
    """The time coordinate as the decoders ask: a pandas index of datetime64[ns] (written by
    the extension, nothing decoded), the decoded times of CF's integer offsets (cftime
    objects with use_cftime=True, or where datetime64[ns] cannot hold them), or the offsets
    themselves with their units (decode_times=False)."""
    import pandas as pd  # type: ignore[import]
    import xarray as xr

    start = part.start_us - (offset_us or 0)
    encoding = _cf.time_encoding(start, part.sampling_us)
    attrs = _cf.time_attrs(offset_us)
    if decode_times and not use_cftime and (use_cftime is False or part.fits_ns(offset_us or 0)):
        index = _frames.time_index([part.times(offset_us or 0)])
        return _frames.time_variable(index, part.start_us, part.sampling_us, offset_us)
    _, us = _cf.time_units(part.sampling_us)
    k = part.sampling_us // us
    offsets = pd.RangeIndex(0, part.length * k, k, name="time")
    raw = {**attrs, "units": encoding["units"], "calendar": encoding["calendar"]}
    if not decode_times:
        return xr.IndexVariable("time", offsets, raw, {"dtype": encoding["dtype"]})
    stored = xr.Variable("time", np.asarray(offsets), raw)
    return xr.conventions.decode_cf_variable("time", stored, decode_times=True,
                                             use_cftime=use_cftime)


def open_lazily(name: Any, channels: Union[ChannelKey, Iterable[ChannelKey], None] = None,
                dtype: ReadType = None, drop_variables: Union[str, Iterable[str], None] = None, *,
                mask_and_scale: bool = True, decode_times: bool = True,
                concat_characters: bool = True, decode_coords: Union[bool, str] = True,
                use_cftime: Optional[bool] = None, decode_timedelta: Optional[bool] = None,
                tz: Offset = None) -> xarray.Dataset:
    """The xarray.Dataset of a data set with a ChannelArray per channel, decoded as the
    decoders ask, the way xarray decodes a NetCDF file of the same content."""
    import xarray as xr

    if not mask_and_scale and dtype is not None:
        raise TypeError("dtype: the stored words keep their own types; dtype applies to decoded "
                        "values (mask_and_scale=True)")
    dt = read_dtype(np.float64 if dtype is None else dtype)
    offset = _cf.utc_offset_us(tz)
    part = Part(name, channels)
    time = _time(part, decode_times, use_cftime, offset)
    variables = []
    for c, array in zip(part.described, part.arrays(dt, words=not mask_and_scale)):
        lazy = indexing.LazilyIndexedArray(array)
        if mask_and_scale:
            variables.append(_frames.channel_variable(c, lazy, dt, c.file))
        else:
            variables.append(xr.Variable("time", lazy, {**_cf.channel_attrs(c),
                                                        **_cf.stored_form(c).attrs()},
                                         {"source": c.file}))
    # Every decoder but the time's (done above) and the masking (done by the library or left
    # out) as xarray's own decode_cf gives it: the station's coordinates named by each
    # channel's "coordinates" attribute, a channel whose unit is a time unit as timedelta.
    stored = _frames.dataset(part.name, part.header, part.described, variables, time,
                             part.sampling_us, part.written, as_coordinates=False)
    plain = {k: v for k, v in stored.variables.items() if k != "time"}
    decoded, attrs, coord_names = xr.conventions.decode_cf_variables(
        plain, stored.attrs, concat_characters=concat_characters, mask_and_scale=mask_and_scale,
        decode_times=False, decode_coords=cast(Any, decode_coords), drop_variables=drop_variables,
        use_cftime=use_cftime,
        decode_timedelta=decode_times if decode_timedelta is None else decode_timedelta)
    out = xr.Dataset(decoded, {"time": stored.variables["time"]}, attrs)
    out = out.set_coords([n for n in coord_names if n in out.variables])
    if drop_variables:
        out = out.drop_vars(drop_variables, errors="ignore")
    out.set_close(_nothing_open)  # open_mfdataset's close calls every year's
    return out


def _nothing_open() -> None:
    """Closes nothing: every read opens and closes the data set itself."""


class DdfBackend(BackendEntrypoint):
    """xarray's backend for DDF data sets: xarray.open_dataset("LB_2025.ddf", engine="ddf",
    dtype=numpy.float32, chunks={"time": 86400}). The pip install registers it as "ddf";
    otherwise pass the class itself: engine=ddf.DdfBackend. Reads are lazy: indexing reads
    only the slots asked for; with chunks every channel is a dask array.

    The decoders of open_dataset act as on a NetCDF file of the same content, whose channels
    hold the stored words (uint16 for "u2", uint32 for "u3" and "u4", float32 for "f4") with
    _FillValue, scale_factor and add_offset, and whose time holds whole numbers of the
    sampling's unit since the first slot: mask_and_scale=False gives the stored words,
    decode_times=False those numbers, use_cftime=True cftime dates, decode_coords=False the
    station's coordinates as data variables, decode_timedelta a channel in a time unit as
    timedelta64; decode_cf=False all of them. Besides: dtype (numpy.float64, the default, or
    numpy.float32) for the decoded values, channels (numbers or names) to take only those, and
    tz (the logger clock's UTC offset, "+01:00") for times in UTC.
    """

    description = "DDF data sets (NAME.ddf and a data file per channel) through the ddf package"
    open_dataset_parameters = ("filename_or_obj", "drop_variables", "mask_and_scale",
                               "decode_times", "concat_characters", "decode_coords",
                               "use_cftime", "decode_timedelta", "dtype", "channels", "tz")

    def open_dataset(  # type: ignore[override]
            self, filename_or_obj: Any, *, drop_variables: Union[str, Iterable[str], None] = None,
            mask_and_scale: bool = True, decode_times: bool = True,
            concat_characters: bool = True, decode_coords: Union[bool, str] = True,
            use_cftime: Optional[bool] = None, decode_timedelta: Optional[bool] = None,
            dtype: ReadType = None, channels: Union[ChannelKey, Iterable[ChannelKey], None] = None,
            tz: Offset = None) -> xarray.Dataset:
        return open_lazily(filename_or_obj, channels, dtype, drop_variables,
                           mask_and_scale=mask_and_scale, decode_times=decode_times,
                           concat_characters=concat_characters, decode_coords=decode_coords,
                           use_cftime=use_cftime, decode_timedelta=decode_timedelta, tz=tz)

    def guess_can_open(self, filename_or_obj: Any) -> bool:
        try:
            return path_text(filename_or_obj).lower().endswith(".ddf")
        except TypeError:
            return False


DdfBackend.__module__ = "ddf"
