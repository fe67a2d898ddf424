"""Dates and spans from Python's, numpy's and pandas' forms and from text, as microseconds
since 1970-01-01 00:00:00 (the clock of numpy's datetime64[us])."""
import datetime
import numbers
from typing import Any, Tuple

import numpy as np
import numpy.typing as npt

from . import _ddf


def us(value: Any) -> int:
    """Microseconds since 1970-01-01 of a date given as numpy.datetime64, datetime or text."""
    if isinstance(value, str):
        # The library's one reader of a date a person gives, as the ddf program takes it.
        parsed = _ddf.parse_date(value.strip())
        if parsed is None:
            raise ValueError(
                f"not a date: {value!r} (expected 2025-06-10, 2025-06-10T06:00, "
                "2025-03-05T14:07:09.250, 10.06.2025 06:00 or 5 mar 2025 14:07:09)")
        return parsed
    elif isinstance(value, (np.datetime64, datetime.datetime, datetime.date)):
        if isinstance(value, datetime.datetime) and value.tzinfo is not None:
            raise ValueError("a date with a time zone: give the data set's own wall-clock time")
        t = np.datetime64(value, "us")
    else:
        raise TypeError(f"expected a date, got {type(value).__name__}")
    if np.isnat(t):
        raise ValueError("NaT names no date")
    return int(t.astype(np.int64))


def span_us(value: Any) -> int:
    """Microseconds of a sampling interval: numpy.timedelta64, timedelta, seconds or span text."""
    if isinstance(value, str):
        parsed = _ddf.parse_span(value)
        if parsed is None:
            raise ValueError(f"not a span: {value!r} (expected span text such as 1s, 10s, 1m 30s)")
        return parsed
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


def datetimes(values: Any) -> npt.NDArray[np.datetime64]:
    """datetime64[us] of microseconds since 1970-01-01."""
    return np.asarray(values, dtype=np.int64).view("datetime64[us]")


def index_us(index: Any) -> npt.NDArray[np.int64]:
    """Microseconds since 1970-01-01 of every time of a pandas DatetimeIndex (rounded down to
    the microsecond); ValueError for NaT or a time zone."""
    if getattr(index, "tz", None) is not None:
        raise ValueError("times with a time zone: give the data set's own wall-clock time")
    t = np.asarray(index.values).astype("datetime64[us]")
    if np.isnat(t).any():
        raise ValueError(f"the index holds NaT at position {int(np.flatnonzero(np.isnat(t))[0])}")
    return t.view(np.int64)


def year_range(year: Any) -> Tuple[int, int]:
    """Microseconds since 1970-01-01 of 1 January year and of 1 January year + 1."""
    if isinstance(year, bool) or not isinstance(year, numbers.Integral):
        raise TypeError(f"year: expected an int, got {type(year).__name__}")
    year = int(year)
    if not _ddf.FIRST_YEAR <= year <= _ddf.LAST_YEAR:
        raise ValueError(f"year: {year} is not in {_ddf.FIRST_YEAR} .. {_ddf.LAST_YEAR}")
    first = np.datetime64(f"{year:04d}-01-01", "us").astype(np.int64)
    following = np.datetime64(f"{year + 1:04d}-01-01", "us").astype(np.int64)
    return int(first), int(following)
