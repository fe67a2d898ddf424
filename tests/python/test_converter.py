"""A data set filled by the real converter from a logger CSV file reads back in Python as the
CSV says: "f4" samples exactly as the single-precision number of the value, the unsigned codes
within half a step, each at the time of its line; every slot without a line is undefined."""
import subprocess

import numpy as np
import pytest

import ddf

START = np.datetime64("2025-03-05T08:00:00", "us")


def logger_lines():
    """Eleven minutes of four channels every 10 s, 08:03 to 08:05 missing but for an event line."""
    rows = []
    for k in range(66):
        t = START + np.timedelta64(10 * k, "s")
        if np.datetime64("2025-03-05T08:03") <= t < np.datetime64("2025-03-05T08:05"):
            continue
        values = (12.5 + 0.013 * k, -3.25 + 0.271 * k, 0.001 * k - 0.033, 19.999 - 0.5 * k)
        rows.append((t, values))
    lines = [str(t.astype("datetime64[ms]")) + ",G," + ",".join("%.3fV" % v for v in values)
             for t, values in rows]
    lines.insert(18, "2025-03-05T08:04:00.000,E,0.000V,0.000V,0.000V,0.000V")  # not a sample
    return lines


# code, scale: the unsigned codes hold -20 .. 20 with room to spare.
CODES = [("f4", 1), ("u2", 0.001), ("u3", 1e-5), ("u4", 1e-8)]


@pytest.mark.parametrize("code,scale", CODES)
def test_converter_samples_read_back(tmp_path, tarvimox, ddf_tool, code, scale):
    base = tmp_path / "LB"
    name = f"{base}_2025"
    ddf_tool("create", name, "--start", "2025-03-05T07:59:00", "--length", 200, "--sampling", "10s",
             "--channels", 4, "--code", code, "--scale", scale, "--names", "Battery,Panel,Temp,Wind")
    lines = logger_lines()
    csv = tmp_path / "latest.csv"
    csv.write_bytes(("\r\n".join(lines) + "\r\n").encode())
    r = subprocess.run([str(tarvimox), str(csv), str(base), str(tmp_path / "long.csv"),
                        str(tmp_path / "dt.log"), "4"], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr

    samples = [line.split(",") for line in lines if ",G," in line]
    stamps = np.array([s[0] for s in samples], dtype="datetime64[us]")
    values = np.array([[float(v.rstrip("V")) for v in s[2:]] for s in samples])

    with ddf.open(name) as ds:
        assert len(ds) == 200 and ds.start == np.datetime64("2025-03-05T07:59:00")
        times = ds.times()
        slots = ((stamps - ds.start) // ds.sampling).astype(int)
        assert np.array_equal(times[slots], stamps)
        frame = ds.to_pandas()
        assert list(frame.columns) == ["Battery", "Panel", "Temp", "Wind"]
        assert np.array_equal(frame.index.values, times)
        for j, c in enumerate(ds.channels):
            got = ds.read(c.number)
            assert np.array_equal(got, frame.iloc[:, j].to_numpy(), equal_nan=True)
            if code == "f4":
                assert np.array_equal(got[slots], values[:, j].astype(np.float32).astype(np.float64))
            else:
                assert np.all(np.abs(got[slots] - values[:, j]) <= scale / 2 * (1 + 1e-9))
            rest = np.ones(len(ds), bool)
            rest[slots] = False
            assert np.isnan(got[rest]).all()
