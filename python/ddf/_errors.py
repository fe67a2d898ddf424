"""The package's exception for failures of the library or of a data set."""
from . import _ddf, status


class DdfError(Exception):
    """A failure of the DDF library or of a data set.

    status is the library's status code (ddf.status.HEADER_MISSING, ddf.status.CREATE_FAILED, ...),
    text what that code means; str(error) says which data set and what was done.
    """

    def __init__(self, message, status, text):
        super().__init__(message)
        self.status = status
        self.text = text


DdfError.__module__ = "ddf"
_ddf._set_error_class(DdfError)


def no_channel(name, which):
    """The DdfError of a channel that the data set name does not have."""
    return DdfError(f"data set {name!r} has no channel {which}", status.NO_CHANNEL,
                    _ddf.status_text(status.NO_CHANNEL))
