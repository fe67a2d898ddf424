"""What the package reads back, checked against the data files' bytes: the decoding that
docs/FORMAT.md states, written out independently in numpy, and the headers other programs
write (other code pages, channels that end before slot 0, data files that cannot be read)."""
import os
import subprocess

import numpy as np
import pytest

import ddf
import ddf.status as S

# The undefined bound as the library compares it: 1.5e38 rounded to single precision.
BOUND = float(np.float32(1.5e38))  # 1.5000000027488779e38
WIDTH = {"u2": 2, "u3": 3, "u4": 4, "f4": 4}
ZERO = {"u2": 32767.0, "u3": 8388607.0, "u4": 2147483647.0}


def decode(code, raw, scale, sensitivity, base):
    """FORMAT.md's decoding of the bytes raw of a data file, in numpy; NaN where undefined."""
    width = WIDTH[code]
    b = np.frombuffer(raw, np.uint8).reshape(-1, width).astype(np.uint64)
    if code == "f4":
        f = np.frombuffer(raw, "<f4").astype(np.float64)
        defined = f < BOUND  # NaN compares false
        v = ((f * scale) * sensitivity) + base
    else:
        w = sum(b[:, i] << np.uint64(8 * i) for i in range(width))
        defined = w != np.uint64((1 << (8 * width)) - 1)
        v = ((w.astype(np.float64) - ZERO[code]) * scale) * sensitivity + base
    v[~defined] = np.nan
    v[~(v < BOUND)] = np.nan  # a decoded value at or above the bound is undefined too
    return v


def test_random_channels_decode_bit_for_bit_as_the_format_says(tmp_path):
    rng = np.random.default_rng(2025)
    n = 40000  # reads go in blocks of 16384 slots: the undefined ones at both ends of a block too
    specs = []
    for number, code in enumerate(["u2", "u3", "u4", "f4"] * 3, start=1):
        scale = float(10.0 ** rng.uniform(-4, 4)) * rng.choice([1, -1])
        sensitivity = float(10.0 ** rng.uniform(-3, 3))
        base = float(rng.uniform(-500, 500))
        if number <= 4:  # one of each code with plain factors
            scale, sensitivity, base = 1.0, 1.0, 0.0
        specs.append({"number": number, "code": code, "scale": scale,
                      "sensitivity": sensitivity, "base": base})
    name = str(tmp_path / "R_2025")
    ddf.create(name, "2025-01-01", "1s", n, specs).close()
    with ddf.open(name) as ds:
        for spec in specs:
            code, width = spec["code"], WIDTH[spec["code"]]
            if code == "f4":
                f = rng.standard_normal(n).astype(np.float32) * np.float32(1e3)
                f[rng.integers(0, n, 50)] = np.float32(2e38)  # the undefined value
                f[rng.integers(0, n, 50)] = np.float32(np.nan)
                f[rng.integers(0, n, 50)] = np.float32(1.4e38)  # defined, and above once scaled
                f[:3] = [np.float32(1.5e38), np.nextafter(np.float32(1.5e38), np.float32(0)),
                         -np.float32(3e38)]
                raw = f.tobytes()
            else:
                raw = rng.integers(0, 256, n * width, dtype=np.uint8)
                raw[: width * 40] = 0xFF  # undefined words
                raw = raw.tobytes()
            channel = ds.channels[spec["number"]]
            with open(channel.file, "wb") as out:
                out.write(raw)
            got = ds.read(spec["number"])
            # The factors as the header holds them (the writer keeps 6 significant digits).
            want = decode(code, raw, channel.scale, channel.sensitivity, channel.base)
            assert np.array_equal(np.isnan(got), np.isnan(want)), spec
            ok = ~np.isnan(want)
            assert np.array_equal(got[ok].view(np.uint64), want[ok].view(np.uint64)), spec
            part = ds.read(spec["number"], 16383, 32769)
            assert np.array_equal(part, got[16383:32769], equal_nan=True), spec
            single = ds.read(spec["number"], 1, n - 1, dtype=np.float32)
            assert np.array_equal(single, got[1:-1].astype(np.float32), equal_nan=True), spec


def test_a_long_read_decodes_in_shares_bit_for_bit_as_the_format_says(tmp_path):
    """A read past a few million slots is decoded in shares on several threads into an array
    that starts on a page boundary: each share's first and last slots, a data file that ends
    inside a share, factors whose decoded values may pass the bound, and float32."""
    rng = np.random.default_rng(30)
    n = 9_000_000
    specs = [{"code": "f4", "scale": 2.5, "base": 1.0}, {"code": "u3"}]
    name = str(tmp_path / "L_2025")
    ddf.create(name, "2025-01-01", "1s", n, specs).close()
    with ddf.open(name) as ds:
        f = rng.standard_normal(n).astype(np.float32) * np.float32(1e3)
        f[rng.integers(0, n, 5000)] = np.float32(2e38)
        f[rng.integers(0, n, 5000)] = np.float32(1.4e38)  # defined, and above once scaled
        words = rng.integers(0, 256, 3 * (n - 1_234_567), dtype=np.uint8)  # ends in a share
        words[3 * 4_000_000:3 * 4_000_100] = 0xFF
        for number, raw in ((1, f.tobytes()), (2, words.tobytes())):
            channel = ds.channels[number]
            with open(channel.file, "wb") as out:
                out.write(raw)
            want = decode(channel.code, raw, channel.scale, channel.sensitivity, channel.base)
            want = np.concatenate([want, np.full(n - len(want), np.nan)])
            for lo, hi in ((0, n), (5, n - 3), (16383, 8_400_001)):
                got = ds.read(number, lo, hi)
                assert got.ctypes.data % 4096 == 0 and got.flags.writeable
                ok = ~np.isnan(want[lo:hi])
                assert np.array_equal(np.isnan(got), ~ok), (number, lo, hi)
                assert np.array_equal(got[ok].view(np.uint64), want[lo:hi][ok].view(np.uint64))
            single = ds.read(number, 3, n - 1, dtype=np.float32)
            assert np.array_equal(single, want[3:-1].astype(np.float32), equal_nan=True), number


def test_values_at_or_above_the_bound_once_scaled_are_nan_as_ddf_dump_leaves_them(
        tmp_path, ddf_tool):
    name = str(tmp_path / "B_2025")
    ddf.create(name, "2025-01-01", "1s", 3, [{"scale": 2.0}]).close()
    with open(name + ".1", "wb") as out:
        out.write(np.array([1e38, 7.0e37, 8.0e37], "<f4").tobytes())
    with ddf.open(name) as ds:
        got = ds.read(1)
    assert np.isnan(got[0]) and np.isnan(got[2]) and got[1] == 2 * float(np.float32(7.0e37))
    dumped = [line.split(",")[1] for line in ddf_tool("dump", name).splitlines()]
    assert dumped[0] == "" and dumped[2] == "" and dumped[1] != ""


HEADER = (b"#ddfTXT0\n[info] date{1.1.2025 0:0:0} sampling{1s} file{%s}"
          b" site{H\xf6he S\xfcd} comment*{caf\xc3\xa9}\n"
          b"[channel] channel{1} code{f4} offset{%d} length{%d} name{\xb0C} unit{\xb0} file{%s.1}\n[]\n")


def test_header_bytes_that_are_not_utf8_read_and_go_back_as_they_were(tmp_path):
    """Text that is not UTF-8 (another code page, or UTF-8 cut short) reads with each such
    byte as a lone surrogate (surrogateescape, as os.fsdecode does); written back into a
    header, by create(like=) or by create with the text itself, it gives the same bytes."""
    (tmp_path / "L_2025.ddf").write_bytes(HEADER % (b"L_2025", 0, 2, b"L_2025"))
    (tmp_path / "L_2025.1").write_bytes(np.zeros(2, "<f4").tobytes())
    with ddf.open(tmp_path / "L_2025") as ds:
        assert ds.header["site"] == "H\udcf6he S\udcfcd"  # Latin-1 bytes f6 and fc
        assert ds.header["site"].encode("utf-8", "surrogateescape") == b"H\xf6he S\xfcd"
        assert ds.header["comment"] == "café"  # UTF-8 stays UTF-8
        assert ds.channels[1].name == "\udcb0C" and ds.channels[1].unit == "\udcb0"
        assert "\udcb0C" in ds and ds["\udcb0C"].number == 1
    ddf.create(tmp_path / "C_2025", like=tmp_path / "L_2025", start="2025-01-01", length=2).close()
    copied = (tmp_path / "C_2025.ddf").read_bytes()
    for text in (b"site{H\xf6he S\xfcd}", b"name{\xb0C}", b"unit{\xb0}", b"caf\xc3\xa9"):
        assert text in copied, text
    # "ł" and then a lone byte: the UTF-8 part stays a character, the rest each byte
    broken = "\u0142\udca0"
    assert bytes([0xc5, 0x82, 0xa0]).decode("utf-8", "surrogateescape") == broken
    with ddf.create(tmp_path / "B_2025", "2025-01-01", "1s", 2, [{"name": broken}], site=broken) as ds:
        assert ds.header["site"] == broken and ds.channels[1].name == broken
    assert b"site{\xc5\x82\xa0}" in (tmp_path / "B_2025.ddf").read_bytes()
    assert b"name{\xc5\x82\xa0}" in (tmp_path / "B_2025.ddf").read_bytes()


def test_channels_that_all_end_before_slot_0_leave_no_slots(tmp_path):
    (tmp_path / "N_2025.ddf").write_bytes(HEADER % (b"N_2025", -10, 4, b"N_2025"))
    with ddf.open(tmp_path / "N_2025") as ds:
        assert len(ds) == 0
        assert ds.read(1).size == 0 and ds.times().size == 0 and len(ds.to_pandas()) == 0


def test_a_data_file_that_cannot_be_read_opens_and_fails_its_read_as_ddf_info_says(tmp_path):
    name = str(tmp_path / "M_2025")
    ddf.create(name, "2025-01-01", "1s", 4, 2).close()
    exe = os.environ.get("DDF_BINARY")
    for make, status in ((lambda p: os.remove(p), S.DATA_OPEN_FAILED),
                         (lambda p: (os.remove(p), os.mkfifo(p)), S.NOT_REGULAR)):
        make(name + ".1")
        with ddf.open(name) as ds:  # the header reads: the data set opens
            assert len(ds) == 4 and ds.channels[1].number == 1
            assert np.isnan(ds.read(2)).all()
            with pytest.raises(ddf.DdfError) as e:
                ds.read(1)
            assert e.value.status == status
        if exe:
            info = subprocess.run([exe, "info", name], capture_output=True, text=True).stdout
            assert f"defined    unknown: {S.text(status)}\n" in info
        if os.path.lexists(name + ".1"):
            os.remove(name + ".1")
        open(name + ".1", "wb").close()
