"""The types of the package's arguments, for its annotations."""
import datetime
import os
from typing import TYPE_CHECKING, Any, Union

import numpy as np

if TYPE_CHECKING:
    from ._channels import Channel, ChannelView

# A data set's name: a path with or without ".ddf".
Name = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
# An instant: numpy.datetime64, datetime (pandas.Timestamp is one), date, or date text.
Instant = Union[str, datetime.datetime, datetime.date, np.datetime64]
# A bound of a range of slots: a slot number or an instant.
Bound = Union[int, "np.integer[Any]", Instant, None]
# A span of time: span text ("10s"), seconds, timedelta or numpy.timedelta64.
Span = Union[str, float, int, datetime.timedelta, np.timedelta64]
# A channel: its number, a word as ddf dump --channel reads it, a Channel or a ChannelView.
ChannelKey = Union[int, "np.integer[Any]", str, "Channel", "ChannelView"]
# numpy.float64 or numpy.float32, or what numpy.dtype makes of them ("float32").
ReadType = Any
# A UTC offset ("+01:00", "UTC", a timedelta, a datetime.timezone), or None.
Offset = Union[str, datetime.timedelta, datetime.tzinfo, np.timedelta64, None]
