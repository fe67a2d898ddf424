"""DDF data sets in numpy, pandas, xarray and dask.

A data set is a text header NAME.ddf and one data file of fixed-width samples per channel,
one sample per slot: slot i lies i sampling intervals after the start and holds the times
[start + i * sampling, start + (i + 1) * sampling). The package reads and writes them through
the C++ DDF library, the format's only reader and writer::

    import ddf
    with ddf.open("LB_2025") as ds:
        panel = ds["Panel"]                                  # a channel by name or number
        day = ds.to_pandas(start="2025-03-05", stop="2025-03-06")
        morning = panel.read("2025-03-05T08:00", "2025-03-05T12:00", dtype="float32")
        year = ds.to_xarray()

    import xarray
    lazy = xarray.open_dataset("LB_2025.ddf", engine="ddf", chunks={"time": 86400})
    years = ddf.open_station("LB")                           # LB_2025.ddf, LB_2026.ddf, ...

Slots are chosen by number, by numpy.datetime64 (or datetime, pandas.Timestamp) or by date
text ("2025-03-05T14:07:09.250", "05.03.2025 14:07:09.250", "5 mar 2025 14:07:09"). Two rules:

- One instant means the slot that holds it, floor((t - start) / sampling), where the converter
  puts a sample of that time: on a 10 s data set, ds.write(ch, [1.5], "2025-03-05T07:01:03")
  and ds.slot("2025-03-05T07:01:03") both mean the slot of 07:01:00. A Series written by
  time puts every value into the slot that holds its time.
- A range start, stop means the slots whose times lie in [start, stop): ds.read(ch,
  "2025-03-05T07:01:03", "2025-03-05T07:02") reads the slots of 07:01:10 .. 07:01:50.

Every failure of the library raises DdfError (status: the library's code, named in
ddf.status); bad arguments raise
TypeError, ValueError or, for a channel a data set does not have, KeyError.

A channel is named by its number (2), by a text as ddf dump --channel reads it (a number
when the data set has that channel, "2", else a name, "Panel"), a Channel or a ChannelView.
"""
from typing import Any as _Any, List as _List, TYPE_CHECKING as _TYPE_CHECKING

from ._ddf import VERSION as __version__
from ._channels import Channel, ChannelView
from ._create import create, open
from ._dataset import Dataset
from ._errors import DdfError, RangeClipped
from ._station import open_station
from . import status

if _TYPE_CHECKING:
    from ._xarray import DdfBackend

__all__ = ["open", "create", "open_station", "Dataset", "Channel", "ChannelView", "DdfError",
           "RangeClipped", "DdfBackend", "status"]


def __getattr__(name: str) -> _Any:
    # The xarray backend imports xarray, which ddf itself does not need.
    if name == "DdfBackend":
        from ._xarray import DdfBackend

        return DdfBackend
    raise AttributeError(f"module 'ddf' has no attribute {name!r}")


def __dir__() -> _List[str]:
    return sorted(__all__)
