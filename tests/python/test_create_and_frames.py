"""Whole years and next year's data set like this one; float32 reads; the units, names, header
and sampling that come with a DataFrame."""
import datetime

import numpy as np
import pandas as pd
import pytest

import ddf

CHANS = [{"name": "Battery", "unit": "V"},
         {"name": "Panel", "unit": "V", "code": "u3", "scale": 1e-3, "base": -2},
         {"name": "Wind", "unit": "m/s", "code": "u2", "scale": 0.01, "sensitivity": 0.5}]


@pytest.mark.parametrize("year,sampling", [(2025, "10s"), (2024, "10s"), (2100, "1m"), (2026, "7s")])
def test_a_year_holds_every_slot_that_starts_in_it(tmp_path, ddf_tool, year, sampling):
    seconds = (datetime.datetime(year + 1, 1, 1) - datetime.datetime(year, 1, 1)).total_seconds()
    step = {"10s": 10, "1m": 60, "7s": 7}[sampling]
    with ddf.create(tmp_path / f"Y_{year}", year=year, sampling=sampling, channels=1) as ds:
        assert ds.start == np.datetime64(f"{year}-01-01")
        assert len(ds) == -(-int(seconds) // step)  # 3153600 slots in 2025, 3162240 in 2024
        assert ds.end < np.datetime64(f"{year + 1}-01-01") <= ds.end + ds.sampling
        length = len(ds)
    ddf_tool("create", tmp_path / f"T_{year}", "--year", year, "--channels", 1, "--sampling", sampling)
    with ddf.open(tmp_path / f"T_{year}") as made:
        assert len(made) == length and made.start == np.datetime64(f"{year}-01-01")


def test_next_year_like_this_one(tmp_path):
    old = str(tmp_path / "LB_2025")
    ddf.create(old, year=2025, sampling="10s", channels=CHANS, site="Lake hut", latitude="50.25",
               longitude="19.5", height="350 m", comment="second logger", version=101).close()
    with ddf.create(tmp_path / "LB_2026", like=old, year=2026) as new:
        assert new.start == np.datetime64("2026-01-01") and len(new) == 3153600
        assert new.sampling == np.timedelta64(10, "s")
        assert new.header == {"version": 101, "site": "Lake hut", "latitude": "50.25",
                              "longitude": "19.5", "height": "350 m", "comment": "second logger"}
        with ddf.open(old) as ds:
            fields = ("number", "name", "unit", "code", "scale", "sensitivity", "base")
            assert [[getattr(c, f) for f in fields] for c in new.channels] == \
                   [[getattr(c, f) for f in fields] for c in ds.channels]
        assert np.isnan(new.read("Panel")).all()
    with ddf.create(tmp_path / "LB_2027", like=old, year=2027, sampling="1m", site="Moved") as other:
        assert len(other) == 525600 and other.header["site"] == "Moved"
    with pytest.raises(TypeError, match="year=, or start and length"):
        ddf.create(tmp_path / "X", year=2025, start="2025-01-01", sampling="1s", channels=1)
    with pytest.raises(TypeError, match="needs sampling"):
        ddf.create(tmp_path / "X", year=2025, channels=1)


@pytest.fixture
def filled(tmp_path):
    name = str(tmp_path / "F_2025")
    with ddf.create(name, "2025-03-05", "10s", 8640, CHANS, site="Lake hut", latitude="50.25") as ds:
        rng = np.random.default_rng(5)
        for c in ds.channels:
            v = rng.uniform(0, 20, 8640)
            v[::17] = np.nan
            ds.write(c.number, v, 0)
    return name


@pytest.mark.parametrize("name,kwargs,made", [
    ("M_2028", {"year": 2027}, None),  # the copy-paste slip: refused
    ("M_2028", {}, "2028-01-01"),  # no range: the name's year
    ("M_2028", {"year": 2027, "any_range": True}, "2027-01-01"),
    ("M_2030", {"start": "2029-12-31T23:00:00", "length": 1}, None),
    ("M_2030", {"start": "2029-12-31T23:00:00", "length": 2}, "2029-12-31T23:00"),
    ("M_x", {"year": 2027}, "2027-01-01"),  # no yearly name
])
def test_a_yearly_name_must_match_its_range(tmp_path, name, kwargs, made):
    old = str(tmp_path / "M_2027")
    ddf.create(old, year=2027, sampling="1h", channels=[{"unit": "A"}, {"unit": "degC"}]).close()
    if made is None:
        with pytest.raises(ValueError, match=f"the name '.*{name}' is of the year {name[2:]}, but "
                                             r"its range .* lies outside"):
            ddf.create(tmp_path / name, like=old, **kwargs)
        assert not (tmp_path / f"{name}.ddf").exists()
        return
    with ddf.create(tmp_path / name, like=old, **kwargs) as ds:
        assert ds.start == np.datetime64(made)
        assert [c.unit for c in ds.channels] == ["A", "degC"]


def test_a_name_with_a_drive_like_prefix_creates_and_reopens(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    ddf.create("C:h", start="2025-01-01", length=3, sampling="1s", channels=1).close()
    with ddf.open("C:h") as ds:
        assert len(ds) == 3
    assert sorted(p.name for p in tmp_path.iterdir()) == ["C:h.1", "C:h.ddf", "C:h.lock"]


def test_float32_reads(filled):
    with ddf.open(filled) as ds:
        for c in ds.channels:
            wide = ds.read(c.number, 100, 8000)
            narrow = ds.read(c.number, 100, 8000, dtype=np.float32)
            assert narrow.dtype == np.float32 and narrow.nbytes == wide.nbytes // 2
            assert np.array_equal(narrow, wide.astype(np.float32), equal_nan=True)
        frame = ds.to_pandas(dtype="float32")
        assert (frame.dtypes == np.float32).all()
        with pytest.raises(TypeError, match="float64 or numpy.float32"):
            ds.read(1, dtype=np.int16)


def test_a_frame_carries_units_header_and_sampling(filled):
    with ddf.open(filled) as ds:
        frame = ds.to_pandas(start=10, stop=370)
        assert frame.index.freq == pd.Timedelta("10s") and frame.index.name == "time"
        assert frame.index[0] == pd.Timestamp("2025-03-05 00:01:40") and len(frame) == 360
        assert frame.attrs["units"] == {"Battery": "V", "Panel": "V", "Wind": "m/s"}
        assert frame.attrs["channels"] == {"Battery": 1, "Panel": 2, "Wind": 3}
        assert frame.attrs["site"] == "Lake hut" and frame.attrs["latitude"] == "50.25"
        assert frame.attrs["data_set"] == filled
        assert np.array_equal(frame.index.values, ds.times(10, 370).astype("datetime64[ns]"))
