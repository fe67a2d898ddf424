"""The package's exception for failures of the library or of a data set."""
import errno as _errno
import os
import sys
import warnings
from types import FrameType
from typing import Any, Dict, Optional, Tuple, Type

from . import _ddf, status


class DdfError(OSError):
    """A failure of the DDF library or of a data set: an OSError.

    status is the library's status code (ddf.status.HEADER_MISSING, ddf.status.CREATE_FAILED,
    ...), status_name its name ("HEADER_MISSING") and text what it means; errno, strerror and
    filename are those of the system call behind it where there was one (None otherwise), so
    that a missing data set is also a FileNotFoundError, an unreadable one a PermissionError.
    str(error) says which data set and what was done.
    """

    status: int
    status_name: str
    text: str
    errno: Optional[int]  # type: ignore[assignment]
    strerror: Optional[str]  # type: ignore[assignment]

    def __new__(cls, message: str, status: int, text: Optional[str] = None,
                errno: Optional[int] = None, filename: Optional[str] = None) -> "DdfError":
        if cls is DdfError and errno is not None:
            cls = _KINDS.get(errno, DdfError)
        return super().__new__(cls, message)  # type: ignore[call-arg]

    def __init__(self, message: str, status: int, text: Optional[str] = None,
                 errno: Optional[int] = None, filename: Optional[str] = None) -> None:
        super().__init__(message)
        self.status = status
        self.status_name = _status_name(status)
        self.text = _ddf.status_text(status) if text is None else text
        self.errno = errno
        self.strerror = os.strerror(errno) if errno is not None else None
        self.filename = filename

    def __str__(self) -> str:
        return str(self.args[0])

    def __reduce__(self) -> Tuple[Any, ...]:
        # Rebuilt from all its fields (dask sends a worker's failures back by pickle).
        return DdfError, (self.args[0], self.status, self.text, self.errno, self.filename)


def _status_name(code: int) -> str:
    return status.NAMES.get(code, str(code))


def _kind(builtin: Type[OSError]) -> Type[DdfError]:
    # A DdfError that is also the OSError subclass Python gives that errno, named as the
    # DdfError it is.
    kind = type("DdfError", (DdfError, builtin), {"__module__": "ddf", "__doc__": DdfError.__doc__})
    kind.__qualname__ = "DdfError"
    return kind


_KINDS: Dict[int, Type[DdfError]] = {}
for _builtin, _codes in ((FileNotFoundError, (_errno.ENOENT,)),
                         (PermissionError, (_errno.EACCES, _errno.EPERM)),
                         (FileExistsError, (_errno.EEXIST,)),
                         (IsADirectoryError, (_errno.EISDIR,)),
                         (NotADirectoryError, (_errno.ENOTDIR,))):
    _k = _kind(_builtin)
    for _code in _codes:
        _KINDS[_code] = _k
del _builtin, _codes, _k, _code

DdfError.__module__ = "ddf"
_ddf._set_error_class(DdfError)


def no_channel(name: str, which: object) -> DdfError:
    """The DdfError of a channel that the data set name does not have."""
    return DdfError(f"data set {name!r} has no channel {which}", status.NO_CHANNEL)


class RangeClipped(UserWarning):
    """A range of slots that reaches outside the data set was cut to it: start before its
    first slot, or stop after its last. strict=True makes such a range a ValueError."""


RangeClipped.__module__ = "ddf"


def warn_clipped(message: str) -> None:
    """Warns RangeClipped, pointing at the first caller outside the package."""
    level = 1
    frame: Optional[FrameType] = sys._getframe(0)
    while frame is not None and frame.f_globals.get("__name__", "").split(".")[0] == "ddf":
        frame, level = frame.f_back, level + 1
    warnings.warn(message, RangeClipped, stacklevel=level)
