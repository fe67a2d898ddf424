"""One slot rule: an instant means the slot that holds it, as the converter places a sample
of that time; Series and DataFrames indexed by time are written slot by slot by their times."""
import subprocess

import numpy as np
import pandas as pd
import pytest

import ddf


@pytest.fixture
def tenth(tmp_path):
    """A day of 10 s slots from 2025-03-05, four channels named as the converter test names them."""
    name = str(tmp_path / "LB_2025")
    chans = [{"name": n, "unit": "V"} for n in ("Battery", "Panel", "Temp", "Wind")]
    ddf.create(name, "2025-03-05", "10s", 8640, chans).close()
    return name


def test_an_instant_goes_where_the_converter_puts_it(tmp_path, tenth, tarvimox):
    """07:01:03 and 07:02:09.999 lie in the slots of 07:01:00 and 07:02:00; the converter and
    ds.write agree."""
    seconds = [63, 129.999, 180, 245.5, 301, 369, 420.001, 487]  # after 07:00
    stamps = [str(np.datetime64("2025-03-05T07:00") + np.timedelta64(int(s * 1000), "ms"))
              for s in seconds]
    csv = tmp_path / "latest.csv"
    csv.write_bytes("".join(f"{t},G,1.000V,2.000V,3.000V,4.000V\r\n" for t in stamps).encode())
    r = subprocess.run([str(tarvimox), str(csv), str(tmp_path / "LB"), str(tmp_path / "long.csv"),
                        str(tmp_path / "dt.log"), "4"], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr
    with ddf.open(tenth, "r+") as ds:
        for t in stamps:
            ds.write("Wind", [9.0], t)  # the converter wrote 4.0 there
        by_converter = np.flatnonzero(~np.isnan(ds.read("Battery")))
        assert list(by_converter) == [7 * 360 + int(s // 10) for s in seconds]
        assert [ds.slot(t) for t in stamps] == list(by_converter)
        assert list(np.flatnonzero(ds.read("Wind") == 9.0)) == list(by_converter)
        assert ds.times(ds.slot("2025-03-05T07:01:03"))[0] == np.datetime64("2025-03-05T07:01:00")
        # a range still selects the slots whose times lie in [start, stop)
        assert len(ds.read(1, "2025-03-05T07:01:03", "2025-03-05T07:02")) == 5
        assert ds.slot(-0) == 0 and ds.slot("2025-03-04T23:59:59") == -1


def test_a_series_goes_into_the_slots_of_its_times(tenth):
    times = pd.to_datetime(["2025-03-05T12:00:05", "2025-03-05T12:00:15", "2025-03-05T12:00:19",
                            "2025-03-05T00:00:00", "2025-03-05T12:00:12.5"])
    series = pd.Series([1.0, 2.0, 3.0, 4.0, np.nan], index=times)  # slot 4321 three times
    with ddf.open(tenth, "r+") as ds:
        ds["Panel"].write(series)
        got = ds.read("Panel")
    want = np.full(8640, np.nan)
    want[[4320, 0]] = [1.0, 4.0]  # 4321: the last value given (NaN, undefined) wins
    assert np.array_equal(got, want, equal_nan=True)
    with ddf.open(tenth, "r+") as ds:
        ds.write("Panel", pd.Series([7.0, 8.0], index=times[:2]))
        assert ds.read("Panel", 4320, 4322).tolist() == [7.0, 8.0]


def test_times_outside_refuse_the_whole_write(tenth):
    times = pd.to_datetime(["2025-03-05T01:00", "2025-03-06T00:00", "2025-03-04T23:59:59",
                            "2025-03-07"])
    with ddf.open(tenth, "r+") as ds:
        with pytest.raises(ValueError, match=r"3 of 4 times lie outside .*the first 2025-03-06 00:00:00"):
            ds.write(1, pd.Series([1.0, 2, 3, 4], index=times))
        frame = pd.DataFrame({"Battery": [1.0, 2.0], "Panel": [3.0, 4.0]},
                             index=pd.to_datetime(["2025-03-05T01:00", "2025-03-05T01:00:10"]))
        late = frame.copy()
        late.index = pd.to_datetime(["2025-03-05T01:00", "2025-03-08"])
        with pytest.raises(ValueError, match="1 of 2 times"):
            ds.write_frame(late)
        with pytest.raises(KeyError, match="'Pnael'.*1 Battery, 2 Panel, 3 Temp, 4 Wind"):
            ds.write_frame(frame.rename(columns={"Panel": "Pnael"}))
        assert np.isnan(ds.read(1)).all() and np.isnan(ds.read(2)).all()  # nothing written
        with pytest.raises(TypeError, match="start is required"):
            ds.write(1, [1.0, 2.0])
        with pytest.raises(TypeError, match="leave start out"):
            ds.write(1, frame["Battery"], 0)
        ds.write_frame(frame.rename(columns={"Panel": 4}))  # by name and by number
        assert ds.read(1, 360, 362).tolist() == [1.0, 2.0]
        assert ds.read(4, 360, 362).tolist() == [3.0, 4.0]


def test_a_frame_read_writes_back_to_the_same_slots(tenth):
    with ddf.open(tenth, "r+") as ds:
        ds.write(3, np.linspace(-5, 5, 8640), 0)
        frame = ds.to_pandas(start="2025-03-05T06:00", stop="2025-03-05T07:00")
    with ddf.create(tenth + "_copy", like=tenth, start="2025-03-05", length=8640) as copy:
        copy.write_frame(frame)
        assert np.array_equal(copy.read(3, 2160, 2520), frame["Temp"].to_numpy())
        assert np.isnan(copy.read(3, 0, 2160)).all()

