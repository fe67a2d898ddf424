"""A data set written from Python reads back through the ddf program's dump and through a
decode of its data files with numpy.fromfile that follows the file format alone: fixed-width
little-endian words, one per slot, the all-ones word (f4: 2e38) for an undefined sample, and
(w - zero word) * scale * sensitivity + base for the others."""
import numpy as np
import pytest

import ddf

# code, numpy word type and width, zero word, undefined word; scale and base chosen per code
CHANNELS = [
    {"name": "volts", "unit": "V", "code": "f4"},
    {"name": "u2", "unit": "V", "code": "u2", "scale": 0.002, "sensitivity": 0.5, "base": 10},
    {"name": "u3", "code": "u3", "scale": 1e-4, "base": -3},
    {"name": "", "code": "u4", "scale": 1e-6, "sensitivity": 2},
    {"name": "scaled", "code": "f4", "scale": 0.5, "base": 1},
]
ZERO = {"u2": 32767, "u3": 8388607, "u4": 2147483647}
UNDEF_WORD = {"u2": 0xFFFF, "u3": 0xFFFFFF, "u4": 0xFFFFFFFF}
LENGTH = 500


def fromfile_decode(channel):
    """Decoded samples of a data file, NaN for undefined, by the format alone."""
    raw = np.fromfile(channel.file, dtype=np.uint8)
    if channel.code == "f4":
        f = raw.view("<f4").astype(np.float64)
        return np.where(f < 1.5e38, f * channel.scale * channel.sensitivity + channel.base, np.nan)
    width = {"u2": 2, "u3": 3, "u4": 4}[channel.code]
    b = raw.reshape(-1, width).astype(np.uint64)
    w = sum(b[:, i] << np.uint64(8 * i) for i in range(width))
    v = (w.astype(np.float64) - ZERO[channel.code]) * channel.scale * channel.sensitivity + channel.base
    return np.where(w == UNDEF_WORD[channel.code], np.nan, v)


def written_values(rng):
    """Per channel: slot -> value, NaN included, in runs at the edges and across the middle."""
    out = []
    for c in CHANNELS:
        step = c.get("scale", 1) * c.get("sensitivity", 1)
        # nine tenths of what the code holds around base
        reach = 0.9 * ZERO.get(c["code"], 3000) * (step if c["code"] in ZERO else 1)
        lo, hi = c.get("base", 0) - reach, c.get("base", 0) + reach
        runs = [(0, rng.uniform(lo, hi, 7)), (100, rng.uniform(lo, hi, 150)),
                (LENGTH - 5, rng.uniform(lo, hi, 5))]
        runs[1][1][::13] = np.nan
        values = np.full(LENGTH, np.nan)
        for start, v in runs:
            values[start:start + len(v)] = v
        out.append((runs, step))
    return out


@pytest.fixture
def written(tmp_path):
    rng = np.random.default_rng(13)
    name = tmp_path / "PY_2026"
    plan = written_values(rng)
    with ddf.create(str(name), "2026-01-01T00:00:00", np.timedelta64(250, "ms"), LENGTH, CHANNELS,
                    site="Lab bench", comment="two\nlines") as ds:
        for c, (runs, _) in zip(ds.channels, plan):
            for start, v in runs:
                ds.write(c.number, v, start)
    expected = []
    for runs, step in plan:
        values = np.full(LENGTH, np.nan)
        for start, v in runs:
            values[start:start + len(v)] = v
        expected.append((values, step))
    return name, expected


def test_written_values_read_back_through_fromfile_and_the_library(written):
    name, expected = written
    with ddf.open(name) as ds:
        assert len(ds) == LENGTH
        assert ds.header["site"] == "Lab bench" and ds.header["comment"] == "two\nlines"
        for c, (values, step) in zip(ds.channels, expected):
            assert c.length == LENGTH and c.offset == 0
            decoded = fromfile_decode(c)
            assert len(decoded) == LENGTH
            got = ds.read(c.number)
            assert np.array_equal(got, decoded, equal_nan=True), c.name
            assert np.array_equal(np.isnan(got), np.isnan(values)), c.name
            ok = ~np.isnan(values)
            if c.code == "f4":
                stored = ((values[ok] - c.base) / (c.scale * c.sensitivity)).astype(np.float32)
                assert np.array_equal(got[ok], stored * c.scale * c.sensitivity + c.base)
            else:
                assert np.all(np.abs(got[ok] - values[ok]) <= step / 2 * (1 + 1e-9)), c.name


def test_written_values_read_back_through_ddf_dump(written, ddf_tool):
    name, expected = written
    lines = ddf_tool("dump", name).splitlines()
    assert len(lines) == LENGTH
    fields = [line.split(",") for line in lines]
    with ddf.open(name) as ds:
        stamps = np.array([f[0] for f in fields], dtype="datetime64[us]")
        assert np.array_equal(stamps, ds.times())
        assert stamps[1] - stamps[0] == np.timedelta64(250, "ms")
        for j, (c, (values, step)) in enumerate(zip(ds.channels, expected)):
            dumped = np.array([float(f[1 + j]) if f[1 + j] else np.nan for f in fields])
            got = ds.read(c.number)
            assert np.array_equal(np.isnan(dumped), np.isnan(values)), c.name
            ok = ~np.isnan(values)
            if c.code == "f4":  # the dump's text reads back to the stored single-precision number
                assert np.array_equal(dumped[ok].astype(np.float32), got[ok].astype(np.float32))
            else:
                assert np.all(np.abs(dumped[ok] - values[ok]) <= step / 2 * (1 + 1e-9)), c.name


def test_update_rewrites_in_place_and_keeps_the_rest(written):
    name, expected = written
    with ddf.open(str(name) + ".ddf", mode="r+") as ds:
        ds.write("volts", [1.25, np.nan, -7], "2026-01-01T00:00:00.700")  # the slot of .5 s on
        ds.write(5, 42.0, 499)
    values = expected[0][0].copy()
    values[2:5] = [1.25, np.nan, -7]
    with ddf.open(name) as ds:
        assert np.array_equal(ds.read(1), values.astype(np.float32), equal_nan=True)
        assert ds.read("scaled", 499)[0] == 42.0
        assert np.array_equal(ds.read(2), fromfile_decode(ds.channels[2]), equal_nan=True)
