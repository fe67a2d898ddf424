"""Opening a data set, and making one: by start and length, for a whole year, or like another."""
import numbers
import os
from typing import Any, Dict, Iterable, List, Literal, Optional, Tuple, Union

import numpy as np

from . import _ddf, _times
from ._dataset import Dataset
from ._types import Instant, Name, Span

CODES = tuple(_ddf.sample_codes())  # ("u2", "u3", "u4", "f4")
HEADER_KEYS = _ddf.HEADER_KEYS  # ("version", "site", "latitude", "longitude", "height", "comment")
CHANNEL_KEYS = ("number", "name", "unit", "code", "scale", "sensitivity", "base")


def path_text(name: object) -> str:
    """A data set name from str or os.PathLike."""
    if isinstance(name, str):
        return name
    try:
        name = os.fspath(name)  # type: ignore[call-overload]
    except TypeError:
        raise TypeError(f"expected a data set name, got {type(name).__name__}") from None
    if not isinstance(name, str):
        name = os.fsdecode(name)  # type: ignore[arg-type]
    return name


def open(name: Name, mode: Literal["r", "r+"] = "r") -> Dataset:  # noqa: A001 - ddf.open
    """Opens the data set name (with or without ".ddf"): mode "r" reads only, "r+" also
    writes and holds the data set's lock until close. Raises DdfError when the header cannot
    be read, or with status ddf.status.LOCKED when another writer holds the lock."""
    name = path_text(name)
    if mode not in ("r", "r+"):
        raise ValueError(f'mode must be "r" or "r+", got {mode!r}')
    return Dataset(_ddf.Dataset.open(os.fsencode(name), mode == "r+"))


def create(name: Name, start: Optional[Instant] = None, sampling: Optional[Span] = None,
           length: Optional[int] = None,
           channels: Union[int, Iterable[Dict[str, Any]], None] = None, *,
           year: Optional[int] = None, like: Union[Name, Dataset, None] = None,
           overwrite: bool = False, any_range: bool = False,
           **header: Union[str, bytes, int]) -> Dataset:
    """Makes the data set name and returns it open for update; every channel holds undefined
    samples until written.

    The slots: length of them from start, one every sampling; or year=Y for every slot that
    starts within the calendar year Y (1 January Y 00:00 up to 1 January Y+1; 3 153 600 at
    10 s in 2025, leap years counted).

    channels: an int k (k unnamed "f4" channels numbered 1 .. k) or a list of dicts with any
    of name, unit, code ("f4", "u2", "u3", "u4"), scale, sensitivity, base, number (default
    the position, from 1). header: version, site, latitude, longitude, height, comment.

    like="LB_2025" (a name or an open Dataset) takes the channels, the header values and the
    sampling from that data set; what is given here besides wins; a name of a year (BASE_Y)
    with no range given makes the year Y. An existing data set is replaced only with
    overwrite=True.

    A name of a year, BASE_Y, whose slots all lie outside the calendar year Y raises
    ValueError (a converter run of that year would store nothing in it); any_range=True makes
    it all the same.

        ddf.create("LB_2025", year=2025, sampling="10s", channels=[{"name": "Battery"}])
        ddf.create("LB_2026", like="LB_2025", year=2026)
    """
    name = path_text(name)
    values = _ddf._HeaderValues()
    if like is not None:
        start_like, sampling_like, channels_like, header_like = _template(like)
        sampling = sampling_like if sampling is None else sampling
        channels = channels_like if channels is None else channels
        header = {**header_like, **header}
        named = _ddf.yearly_split(name)
        if year is None and start is None and length is None and named is not None:
            year = named[1]
    for key, value in header.items():
        if key not in HEADER_KEYS:
            raise TypeError(f"create() got an unexpected keyword argument {key!r}")
        if key == "version":
            if isinstance(value, bool) or not isinstance(value, numbers.Integral):
                raise TypeError("version: expected an int")
            value = int(value)
        else:
            value = value if isinstance(value, bytes) else str(value)
        setattr(values, key, value)
    if sampling is None:
        raise TypeError("create() needs sampling (or like=)")
    if channels is None:
        raise TypeError("create() needs channels (or like=)")
    step = _times.span_us(sampling)
    if year is not None:
        if start is not None or length is not None:
            raise TypeError("give year=, or start and length, not both")
        if step <= 0:
            raise ValueError("sampling must be longer than zero")
        first, following = _times.year_range(year)
        start_us, length = first, -(-(following - first) // step)
    else:
        if start is None or length is None:
            raise TypeError("create() needs start and length, or year=")
        if isinstance(length, bool) or not isinstance(length, numbers.Integral):
            raise TypeError(f"length: expected an int, got {type(length).__name__}")
        start_us = _times.us(start)
    return Dataset(_ddf.Dataset.create(os.fsencode(name), start_us, step, int(length),
                                       channel_specs(channels), values, bool(overwrite),
                                       bool(any_range)))


def _template(like: Union[Name, Dataset]) -> Tuple[Any, Any, List[Dict[str, Any]], Dict[str, Any]]:
    """start, sampling, channel dicts and header values of the data set like."""
    if isinstance(like, Dataset):
        return _described(like)
    with open(like) as ds:
        described = _described(ds)
    return described


def _described(ds: Dataset) -> Tuple[Any, Any, List[Dict[str, Any]], Dict[str, Any]]:
    chans = [{"number": c.number, "name": c.name, "unit": c.unit, "code": c.code,
              "scale": c.scale, "sensitivity": c.sensitivity, "base": c.base}
             for c in ds.channels]
    return ds.start, ds.sampling, chans, ds.header


def channel_specs(channels: Any) -> List[_ddf._ChannelSpec]:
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
        for key in ("name", "unit"):
            text = c.get(key, "")
            setattr(s, key, text if isinstance(text, bytes) else str(text))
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
