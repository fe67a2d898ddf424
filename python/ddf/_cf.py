"""A data set as the CF conventions for a station time series see it: each channel's stored
form (its data file's words as NetCDF holds them), the encodings that keep that form on
to_netcdf, the time's units and zone, and the coordinates and attributes of the station."""
import dataclasses
import datetime
import os
import re
from typing import Any, Dict, List, Mapping, Optional, Tuple

import numpy as np

from . import _ddf
from ._channels import Channel

CONVENTIONS = "CF-1.8"
CALENDAR = "proleptic_gregorian"  # the library's calendar: Gregorian back to year 1
COORDINATES = ("latitude", "longitude", "alt", "station")  # the scalar coordinates, by name
# The stored words' NetCDF types: the smallest unsigned type that holds each code's words.
STORED_TYPES: Dict[str, "np.dtype[Any]"] = {"u2": np.dtype(np.uint16), "u3": np.dtype(np.uint32), "u4": np.dtype(np.uint32),
                "f4": np.dtype(np.float32)}
# Units of time offsets, coarsest first, in microseconds.
TIME_UNITS = (("days", 86400 * 10**6), ("hours", 3600 * 10**6), ("minutes", 60 * 10**6),
              ("seconds", 10**6), ("milliseconds", 10**3), ("microseconds", 1))


@dataclasses.dataclass(frozen=True)
class StoredForm:
    """How a channel's data file holds its samples, in CF's terms: words of dtype, the
    undefined word fill, value = word * scale_factor + add_offset (each left out when it
    changes nothing), and the range of words that stand for defined samples."""

    dtype: "np.dtype[Any]"
    fill: Any
    scale_factor: Optional[float]
    add_offset: Optional[float]
    valid: Dict[str, Any]  # "valid_range" (unsigned codes) or "valid_max" ("f4"), in dtype

    def attrs(self) -> Dict[str, Any]:
        """_FillValue, scale_factor, add_offset and the valid range, as attributes."""
        out: Dict[str, Any] = {"_FillValue": self.fill}
        if self.scale_factor is not None:
            out["scale_factor"] = self.scale_factor
        if self.add_offset is not None:
            out["add_offset"] = self.add_offset
        out.update(self.valid)
        return out


def _largest_defined_f4() -> np.float32:
    """The largest "f4" number that reads as a defined sample (below the undefined bound)."""
    largest = np.float32(_ddf.UNDEFINED_BOUND)
    while float(largest) >= _ddf.UNDEFINED_BOUND:
        largest = np.nextafter(largest, np.float32(0))
    return largest


LARGEST_F4 = _largest_defined_f4()


def stored_form(c: Channel) -> StoredForm:
    """The stored form of channel c: the library decodes a word w of an unsigned code as
    (w - zero word) * scale * sensitivity + base, an "f4" number f as f * scale * sensitivity
    + base."""
    width, zero, undefined = _ddf.CODE_FORMS[c.code]
    dtype = STORED_TYPES[c.code]
    k = c.scale * c.sensitivity
    if c.code == "f4":
        scale_factor = None if k == 1 else k
        add_offset = None if c.base == 0 else c.base
        return StoredForm(dtype, np.float32(_ddf.UNDEFINED_F4), scale_factor, add_offset,
                          {"valid_max": LARGEST_F4})
    assert undefined is not None  # an unsigned code
    offset = c.base - zero * k
    return StoredForm(dtype, dtype.type(undefined), None if k == 1 else k,
                      None if offset == 0 else offset,
                      {"valid_range": np.array([0, undefined - 1], dtype=dtype)})


def _packs_exactly(c: Channel, form: StoredForm, dtype: "np.dtype[Any]") -> bool:
    """Whether xarray's packing of the decoded values (dtype) gives back every stored word:
    always for "f4" (the number comes back to float32's rounding, and with it the value);
    for an unsigned code when the rounding of the decode, of dtype and of the packing stays
    well below half a word, and no sample can decode to the undefined bound (which then
    reads as NaN)."""
    if c.code == "f4":
        return True
    k = abs(c.scale * c.sensitivity)
    if not (np.isfinite(k) and k > 0 and np.isfinite(c.base)):
        return False
    width, zero, _ = _ddf.CODE_FORMS[c.code]
    span = 2.0 ** (8 * width)
    if not span * k + abs(c.base) < 1e37:
        return False
    words = span + zero + 2 * abs(c.base) / k  # the largest word counts the errors scale with
    return bool(words * (np.finfo(dtype).eps + 4 * np.finfo(np.float64).eps) < 0.25)


def decoded_encoding(c: Channel, dtype: "np.dtype[Any]") -> Tuple[Dict[str, Any], Dict[str, Any]]:
    """The encoding and the range attributes of channel c's decoded values (dtype float64 or
    float32), so that to_netcdf writes the stored form: the words with their _FillValue,
    scale_factor and add_offset where packing gives the words back, else the values as they
    are (a "u3" or "u4" channel read as float32). The range attributes are in the units of
    the form written, as CF wants them."""
    form = stored_form(c)
    if _packs_exactly(c, form, dtype):
        encoding = {"dtype": form.dtype, "_FillValue": form.fill}
        for key in ("scale_factor", "add_offset"):
            if getattr(form, key) is not None:
                encoding[key] = getattr(form, key)
        return encoding, dict(form.valid)
    written = np.dtype(dtype)
    return {"dtype": written, "_FillValue": written.type(np.nan)}, _decoded_range(c, written)


def _decoded_range(c: Channel, dtype: "np.dtype[Any]") -> Dict[str, Any]:
    """The range of the decoded values of the defined words of c (an unsigned code), in
    dtype."""
    k = c.scale * c.sensitivity
    _, zero, undefined = _ddf.CODE_FORMS[c.code]
    assert undefined is not None  # an unsigned code
    ends = sorted(((0 - zero) * k + c.base, (undefined - 1 - zero) * k + c.base))
    if not all(np.isfinite(ends)):
        return {}
    return {"valid_range": np.array(ends, dtype=dtype)}


# ---- time ----

def time_units(sampling_us: int) -> Tuple[str, int]:
    """The coarsest unit of TIME_UNITS that the sampling is a whole number of, with its
    microseconds."""
    for name, us in TIME_UNITS:
        if sampling_us % us == 0:
            return name, us
    return TIME_UNITS[-1]


def _date_text(us: int) -> str:
    t = np.datetime64(us, "us").astype(datetime.datetime)
    text = t.strftime("%Y-%m-%d %H:%M:%S") if isinstance(t, datetime.datetime) else str(t)
    return text + (f".{us % 10**6:06d}" if us % 10**6 else "")


def time_encoding(start_us: int, sampling_us: int) -> Dict[str, Any]:
    """The CF encoding of the slots' times: whole numbers of the coarsest unit of the sampling
    since the first slot (start_us: as the coordinate holds it, in UTC where tz= was given)."""
    name, _ = time_units(sampling_us)
    return {"units": f"{name} since {_date_text(start_us)}", "calendar": CALENDAR,
            "dtype": np.dtype(np.int64)}


_OFFSET = re.compile(r"([+-])(\d{2}):?(\d{2})?")


def utc_offset_us(tz: Any) -> Optional[int]:
    """The logger clock's offset from UTC in microseconds (local = UTC + offset), from
    "+01:00", "-0530", "+01", "UTC" or "Z", a datetime.timezone, a timedelta or a
    numpy.timedelta64; None for None. A zone whose offset changes over the year (a name such
    as Europe/Warsaw) is refused: a logger's clock keeps one offset, give it."""
    if tz is None:
        return None
    if isinstance(tz, str):
        text = tz.strip()
        if text.upper() in ("UTC", "Z", "GMT"):
            return 0
        m = _OFFSET.fullmatch(text)
        if m is None:
            raise ValueError(f"tz: {tz!r} is no UTC offset (give the logger clock's offset, "
                             "such as +01:00, -05:30 or UTC)")
        minutes = int(m.group(2)) * 60 + int(m.group(3) or 0)
        if minutes >= 24 * 60:
            raise ValueError(f"tz: {tz!r} is not less than a day")
        return (-1 if m.group(1) == "-" else 1) * minutes * 60 * 10**6
    if isinstance(tz, datetime.tzinfo):
        offset = tz.utcoffset(None)
        if offset is None:
            raise ValueError(f"tz: {tz} has no fixed offset (give the logger clock's offset, "
                             "such as +01:00)")
        tz = offset
    if isinstance(tz, (datetime.timedelta, np.timedelta64)):
        us = int(np.timedelta64(tz, "us").astype(np.int64))
        if abs(us) >= 86400 * 10**6:
            raise ValueError(f"tz: {tz} is not less than a day")
        return us
    raise TypeError(f"tz: expected a UTC offset such as '+01:00', got {type(tz).__name__}")


def _offset_text(us: int) -> str:
    sign = "-" if us < 0 else "+"
    minutes = abs(us) // (60 * 10**6)
    return f"UTC{sign}{minutes // 60:02d}:{minutes % 60:02d}"


def time_attrs(offset_us: Optional[int]) -> Dict[str, Any]:
    """The time coordinate's attributes, its comment saying which clock the times are on."""
    if offset_us is None:
        comment = ("the logger's clock, as the data set holds it; the data set states no time "
                   "zone (CF reads such times as UTC): where the clock's offset from UTC is "
                   "known, tz= gives UTC times")
    else:
        comment = (f"UTC: the logger's clock, which keeps {_offset_text(offset_us)}, less "
                   "that offset")
    return {"standard_name": "time", "long_name": "time", "axis": "T", "comment": comment}


# ---- the station ----

def station_id(set_name: str) -> str:
    """The station's base name: LB for LB_2025 (the same every year), else the data set's own
    name."""
    base = os.path.basename(set_name)
    split = _ddf.yearly_split(os.fsencode(base))
    return base if split is None else os.path.basename(split[0])


def number(text: Any) -> Optional[float]:
    """A header value as a finite number, or None."""
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return value if np.isfinite(value) else None


_METRES = re.compile(r"\s*(.*?)\s*m?\s*")


def height_m(text: Any) -> Optional[float]:
    """The header's height in metres where it is a number, alone or followed by m
    ("1480", "1480 m", "1480m"); None otherwise ("about 1500 m", "4850 ft")."""
    if not isinstance(text, str):
        return None
    m = _METRES.fullmatch(text)
    return number(m.group(1)) if m else None


def coordinates(set_name: str, header: Mapping[str, Any]) -> Dict[str, Tuple[Any, Dict[str, Any]]]:
    """The station's scalar coordinates, name: (value, attributes): latitude and longitude
    where the header gives them as numbers, alt where its height is a number of metres, and
    the station's id."""
    out: Dict[str, Tuple[Any, Dict[str, Any]]] = {}
    for key, unit in (("latitude", "degrees_north"), ("longitude", "degrees_east")):
        value = number(header.get(key))
        if value is not None:
            out[key] = (np.float64(value), {"standard_name": key, "long_name": key, "units": unit})
    alt = height_m(header.get("height"))
    if alt is not None:
        out["alt"] = (np.float64(alt), {"standard_name": "height", "long_name": "height",
                                        "units": "m", "positive": "up"})
    out["station"] = (station_id(set_name), {"cf_role": "timeseries_id", "long_name": "station"})
    return out


def global_attrs(set_name: str, header: Mapping[str, Any], sampling_us: int,
                 coords: Mapping[str, Any], written: Optional[float]) -> Dict[str, Any]:
    """The data set's global attributes: the conventions (featureType only where latitude
    and longitude are given), title, source, history, the header values, and the header's
    latitude and longitude as text where they are not numbers."""
    base = os.path.basename(set_name)
    attrs: Dict[str, Any] = {"Conventions": CONVENTIONS}
    if "latitude" in coords and "longitude" in coords:
        attrs["featureType"] = "timeSeries"
    attrs["title"] = header.get("site") or station_id(set_name)
    attrs["source"] = f"DDF data set {base}"
    when = ("" if written is None else datetime.datetime.fromtimestamp(
        written, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ: header written; "))
    attrs["history"] = f"{when}{base}.ddf read by the Python package ddf"
    attrs["ddf_data_set"] = base
    attrs["ddf_sampling"] = _ddf.span_text(int(sampling_us))
    for key, value in header.items():
        if key in ("latitude", "longitude"):
            if value and key not in coords:
                attrs[key] = value  # text that is not a number stays as it was written
            continue
        attrs[key] = np.int32(value) if key == "version" else value  # NetCDF-3 has no int64
    return attrs


def channel_attrs(c: Channel) -> Dict[str, Any]:
    return {"units": c.unit, "long_name": c.name or f"channel {c.number}",
            "ddf_channel": np.int32(c.number), "ddf_code": c.code}


def coordinates_text(coords: Mapping[str, Any]) -> str:
    """The "coordinates" attribute of a channel variable: the scalar coordinates present."""
    return " ".join(name for name in sorted(coords) if name in COORDINATES)


def header_written(set_name: str) -> Optional[float]:
    """When the header file was last written (its mtime), for the history; None if unknown."""
    try:
        return os.stat(os.fsencode(set_name) + b".ddf").st_mtime
    except OSError:
        return None


__all__: List[str] = []
