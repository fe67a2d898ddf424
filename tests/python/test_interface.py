"""What a data set tells about itself, how slots are chosen, pandas frames, the with block and
reads from several threads at once."""
import datetime
import os
import subprocess
import sys
import threading

import numpy as np
import pandas as pd
import pytest

import ddf

LENGTH = 8640  # a day of 10 s slots


@pytest.fixture
def day(tmp_path):
    name = str(tmp_path / "DAY_2025")
    with ddf.create(name, "2025-03-05", "10s", LENGTH,
                    [{"name": "Battery", "unit": "V"}, {"code": "u3", "scale": 1e-3}, {"name": "Battery"}],
                    site="North slope hut", latitude="50.25", longitude="19.5", height="350 m",
                    comment="test day", version=101) as ds:
        for c in ds.channels:
            ds.write(c.number, np.arange(LENGTH) * 0.001 * c.number, 0)
    return name


def test_what_the_header_says(day):
    with ddf.open(day + ".DDF") as ds:
        assert ds.name == day and isinstance(ds.name, str) and ds.mode == "r"
        assert ds.start == np.datetime64("2025-03-05T00:00:00") and ds.start.dtype == "datetime64[us]"
        assert ds.sampling == np.timedelta64(10, "s") and ds.sampling.dtype == "timedelta64[us]"
        assert ds.end == np.datetime64("2025-03-05T23:59:50") and len(ds) == LENGTH
        assert ds.header == {"version": 101, "site": "North slope hut", "latitude": "50.25",
                             "longitude": "19.5", "height": "350 m", "comment": "test day"}
        c = ds.channels
        assert [x.number for x in c] == [1, 2, 3] and [x.code for x in c] == ["f4", "u3", "f4"]
        assert c[1] == ddf.Channel(1, "Battery", "V", "f4", 0, LENGTH, 1.0, 1.0, 0.0,
                                   np.timedelta64(0, "us"), day + ".1")
        assert c[2].scale == 1e-3 and c[2].name == "" and c[2].delay.dtype == "timedelta64[us]"
        assert repr(ds).startswith(f"<ddf.Dataset {day!r}, 3 channels, {LENGTH} slots of 10s")


def test_slots_by_number_date_and_text(day):
    with ddf.open(day) as ds:
        t = ds.times()
        assert t.dtype == "datetime64[us]" and len(t) == LENGTH
        assert np.array_equal(np.diff(t), np.full(LENGTH - 1, np.timedelta64(10, "s")))
        same = [  # all name slot 1506 (04:11:00), the first at or after the time given
            1506,
            np.int32(1506),
            "2025-03-05T04:11:00",
            "2025-03-05T04:10:50.001",
            "05.03.2025 04:10:59.999999",
            "5 mar 2025 04:11:00",
            np.datetime64("2025-03-05T04:10:55"),
            datetime.datetime(2025, 3, 5, 4, 10, 51),
            pd.Timestamp("2025-03-05 04:11"),
        ]
        for start in same:
            assert ds.times(start, 1507)[0] == np.datetime64("2025-03-05T04:11:00"), start
            assert ds.read(1, start, 1507)[0] == pytest.approx(1.506), start
        assert len(ds.read(1, "2025-03-05T04:11", "2025-03-05T04:12")) == 6
        with pytest.warns(ddf.RangeClipped):
            assert len(ds.read(1, "2025-03-04", "2025-03-05T00:00:30")) == 3  # held to the start
        with pytest.warns(ddf.RangeClipped):
            assert len(ds.read(1, 8000, 10**6)) == LENGTH - 8000  # and to the end
        assert len(ds.read(1, LENGTH)) == 0 and len(ds.times(5, 5)) == 0
        with pytest.raises(ValueError):
            ds.read("Battery")  # two channels of that name
        assert np.array_equal(ds.read(ds.channels[2], 10, 12), ds.read(2, 10, 12))


def test_to_pandas(day):
    with ddf.open(day) as ds:
        frame = ds.to_pandas(start="2025-03-05T12:00", stop="2025-03-05T13:00")
        assert list(frame.columns) == [1, 2, 3]  # unnamed, or a name twice: the number
        assert isinstance(frame.index, pd.DatetimeIndex) and frame.index.name == "time"
        assert len(frame) == 360 and frame.index[0] == pd.Timestamp("2025-03-05 12:00")
        assert (frame.dtypes == np.float64).all()
        assert np.array_equal(frame[2].to_numpy(), ds.read(2, 4320, 4680))
        picked = ds.to_pandas([3, 1], stop=5)
        assert list(picked.columns) == [3, 1] and len(picked) == 5
        assert list(ds.to_pandas(2, 0, 1).columns) == [2]


def test_with_block_and_update_mode(day):
    with ddf.open(day, mode="r+") as ds:
        assert ds.mode == "r+" and not ds.closed
        ds.write(2, 0.5, "2025-03-05T00:00:20")
    assert ds.closed
    ds = ddf.open(day)
    assert ds.read(2, 2, 3)[0] == 0.5
    ds.close()
    with pytest.raises(ZeroDivisionError):
        with ddf.open(day, "r+") as ds:
            ds.write(1, [7.0], 0)
            1 / 0
    assert ds.closed  # closed on the way out, the header written back
    with ddf.open(day) as ds:
        assert ds.read(1, 0, 1)[0] == 7.0


def test_create_takes_a_count_and_refuses_or_replaces_an_existing_data_set(day):
    with pytest.raises(ddf.DdfError):
        ddf.create(day, "2025-03-05", 1, 10, 2)
    with ddf.create(day + ".ddf", "2025-03-05", 1.5, 10, 2, overwrite=True) as ds:
        assert [(c.number, c.name, c.code) for c in ds.channels] == [(1, "", "f4"), (2, "", "f4")]
        assert ds.sampling == np.timedelta64(1500, "ms") and ds.name == day
        assert np.isnan(ds.read(2)).all() and len(ds.read(2)) == 10


def test_reads_from_several_threads_at_once(day):
    with ddf.open(day) as ds:
        want = {c: ds.read(c) for c in (1, 2, 3)}
        got, errors = [], []

        def reader(c):
            try:
                for _ in range(20):
                    got.append((c, ds.read(c)))
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(e)

        threads = [threading.Thread(target=reader, args=(1 + i % 3,)) for i in range(6)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert not errors and len(got) == 120
        assert all(np.array_equal(v, want[c]) for c, v in got)



def test_a_read_lets_other_threads_run(tmp_path):
    """With a switch interval of 100 s the interpreter never takes the lock from a thread; a
    thread hands it over only when it waits. The reader thread reads again and again and then
    sets done; the main thread counts how often it runs while done is not set. A read that
    holds the interpreter lock keeps the main thread out until the reads are over (count 0);
    one that lets go of it lets the main thread run meanwhile."""
    script = """
import sys, threading, time
import ddf
name = sys.argv[1]
ddf.create(name, "2025-01-01", "1s", 4_000_000, 1).close()
ds = ddf.open(name)
started, done = threading.Event(), threading.Event()
def reader():
    started.set()
    for _ in range(20):
        ds.read(1)
    done.set()
sys.setswitchinterval(100)
thread = threading.Thread(target=reader)
thread.start()
started.wait()
ticks = 0
while not done.is_set():
    ticks += 1
    time.sleep(0.0005)
thread.join()
print(ticks)
"""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    r = subprocess.run([sys.executable, "-c", script, str(tmp_path / "BIG")], env=env,
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert int(r.stdout) > 0


def test_a_station_s_years_follow_the_library_s_one_rule(tmp_path):
    """NAME_Y.ddf with Y as the converter writes a year: no leading zero, no case folding of
    the extension (the library opens NAME_Y.ddf), nothing past the last year."""
    from ddf._station import years_of

    for name in ("S_2025.ddf", "S_999.ddf", "S_0999.ddf", "S_2026.DDF", "S_20251.ddf",
                 "S_4083.ddf", "SX_2024.ddf", "S_2024.ddf.tmp"):
        (tmp_path / name).write_text("")
    assert years_of(str(tmp_path / "S")) == [str(tmp_path / "S_999.ddf"), str(tmp_path / "S_2025.ddf")]
    with pytest.raises(ValueError, match=r"year: 4083 is not in 1 \.\. 4082"):
        ddf.create(tmp_path / "S_4083", year=4083, sampling="1d", channels=1)



def test_the_version_is_the_programs(ddf_tool):
    """One version, project()'s: ddf.__version__ is what ddf --version gives (pip's metadata
    is checked against it where pip installs the package, in .ci/run)."""
    assert ddf_tool("--version") == f"ddf {ddf.__version__}\n"
