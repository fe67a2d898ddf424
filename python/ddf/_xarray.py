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
import os
import threading

import numpy as np
from xarray.backends import BackendArray, BackendEntrypoint
from xarray.core import indexing

from . import _ddf, _frames, status
from ._create import path_text
from ._dataset import read_dtype
from ._errors import DdfError

_MAX_HANDLES = 64  # per thread: data sets kept open for reading
_local = threading.local()


def _handle(path):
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
        return found[1]
    if len(held) >= _MAX_HANDLES:
        for h in held.values():
            h[1].close()
        held.clear()
    h = _ddf.Dataset.open(path, False)
    held[path] = (key, h)
    return h


def _forget(path):
    """Drops this thread's handle of path: the next read opens the data set again."""
    held = getattr(_local, "held", None)
    if held is not None:
        held.pop(path, None)


def _remade(path, what):
    return DdfError(f"data set {path!r} was made anew since it was opened: {what}; open it again",
                    status.REMADE, _ddf.status_text(status.REMADE))


def _by_time(h, path, number, lo, hi, single, start_us, sampling_us):
    """Slots lo .. hi - 1 of the layout (start_us, sampling_us) from the data set of handle h."""
    if h.sampling_us != sampling_us:
        raise _remade(path, f"its sampling {_ddf.span_text(sampling_us)} is now "
                            f"{_ddf.span_text(h.sampling_us)}")
    shift, off = divmod(start_us - h.start_us, sampling_us)
    if off:
        raise _remade(path, "its start moved by a part of a sampling interval")
    a, b, n = lo + shift, hi + shift, h.length
    try:
        if 0 <= a and b <= n:
            return h.read(number, a, b, single)
        out = np.full(hi - lo, np.nan, np.float32 if single else np.float64)
        if max(a, 0) < min(b, n):
            out[max(a, 0) - a:min(b, n) - a] = h.read(number, max(a, 0), min(b, n), single)
        return out
    except DdfError as e:
        if e.status == status.NO_CHANNEL:
            raise _remade(path, f"channel {number} is gone") from None
        raise


def read_slots(path, number, lo, hi, single, start_us, sampling_us):
    """Slots lo .. hi - 1 of a channel of the data set path (its name, without ".ddf"), slot i
    being the one at start_us + i * sampling_us: mapped by time onto the data set as it is
    now, which a --force or overwrite=True may have made anew since."""
    for attempt in range(3):
        h = _handle(path)
        try:
            return _by_time(h, path, number, lo, hi, single, start_us, sampling_us)
        except DdfError as e:
            # Made anew between this handle's open and the read: open it again.
            if e.status != status.REMADE or attempt == 2:
                raise
            _forget(path)


class ChannelArray(BackendArray):
    """The slots lo .. hi - 1 of one channel, read when indexed."""

    def __init__(self, path, number, lo, hi, dtype, start_us, sampling_us):
        self.path, self.number, self.lo, self.hi = path, number, lo, hi
        self.start_us, self.sampling_us = start_us, sampling_us  # the times of the slots
        self.dtype = np.dtype(dtype)
        self.shape = (hi - lo,)
        self._single = self.dtype == np.float32

    def _args(self):
        return (self.path, self.number, self.lo, self.hi, self.dtype.str, self.start_us,
                self.sampling_us)

    def __dask_tokenize__(self):
        return self._args()

    def __reduce__(self):
        return ChannelArray, self._args()

    def __getitem__(self, key):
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
            return got[np.arange(len(picked)) * picked.step + (picked.start - first)]
        index = np.asarray(k)
        if index.dtype.kind not in "iu":
            raise IndexError(f"slots are picked by int, slice or int array, not {index.dtype}")
        index = np.where(index < 0, index + n, index)
        if index.size and (index.min() < 0 or index.max() >= n):
            raise IndexError(f"a slot outside 0 .. {n - 1}")
        if index.size == 0:
            return np.empty(index.shape, self.dtype)
        first = int(index.min())
        return self._read(first, int(index.max()) + 1)[index - first]

    def _read(self, a, b):
        return read_slots(self.path, self.number, self.lo + a, self.lo + b, self._single,
                          self.start_us, self.sampling_us)


class Part:
    """One data set as lazy channel arrays: what the header says and a ChannelArray per
    channel chosen."""

    def __init__(self, name, channels, dtype):
        from ._dataset import Dataset

        h = _ddf.Dataset.open(path_text(name), False)
        try:
            ds = Dataset(h)
            self.described = ds._chosen(channels)
            self.header, self.name = ds.header, ds.name
            self.start_us, self.sampling_us, self.length = h.start_us, h.sampling_us, h.length
        finally:
            h.close()
        path = os.path.abspath(self.name)
        dt = read_dtype(dtype)
        self.arrays = [ChannelArray(path, c.number, 0, self.length, dt, self.start_us, self.sampling_us)
                       for c in self.described]

    def times(self):
        return _frames.time_axis(self.start_us, self.sampling_us, 0, self.length)


def open_lazily(name, channels=None, dtype=np.float64, drop_variables=None):
    """The xarray.Dataset of a data set with a ChannelArray per channel."""
    part = Part(name, channels, dtype)
    arrays = [indexing.LazilyIndexedArray(a) for a in part.arrays]
    out = _frames.dataset(part.name, part.header, part.described, arrays, part.times(),
                          part.sampling_us)
    if drop_variables:
        out = out.drop_vars(drop_variables, errors="ignore")
    out.set_close(_nothing_open)  # open_mfdataset's close calls every year's
    return out


def _nothing_open():
    """Closes nothing: every read opens and closes the data set itself."""


class DdfBackend(BackendEntrypoint):
    """xarray's backend for DDF data sets: xarray.open_dataset("LB_2025.ddf", engine="ddf",
    dtype=numpy.float32, chunks={"time": 86400}). The pip install registers it as "ddf";
    otherwise pass the class itself: engine=ddf.DdfBackend. Reads are lazy: indexing reads
    only the slots asked for; with chunks every channel is a dask array."""

    description = "DDF data sets (NAME.ddf and a data file per channel) through the ddf package"
    open_dataset_parameters = ("filename_or_obj", "drop_variables", "dtype", "channels")

    def open_dataset(self, filename_or_obj, *, drop_variables=None, dtype=np.float64,
                     channels=None):
        return open_lazily(filename_or_obj, channels, dtype, drop_variables)

    def guess_can_open(self, filename_or_obj):
        try:
            return path_text(filename_or_obj).lower().endswith(".ddf")
        except TypeError:
            return False


DdfBackend.__module__ = "ddf"
