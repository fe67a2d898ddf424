"""A station's data sets filled by the real converter across New Year, seen through xarray:
ds.to_xarray, the "ddf" engine of open_dataset (eager, lazy slices, chunked), open_mfdataset
and ddf.open_station across the year boundary, and a NetCDF file written from them."""
import subprocess

import numpy as np
import pytest

import ddf

xr = pytest.importorskip("xarray")
import ddf._xarray  # noqa: E402 - the backend module, for the read hook

CHANNELS = "Battery,Panel,Temp,Battery"  # two of one name: made unique as variables
FIRST = np.datetime64("2025-12-31T22:00", "s")
LINES = 240  # 22:00 on 31 December to 02:00 on 1 January, one a minute, some missing


@pytest.fixture(scope="module")
def station(tmp_path_factory, tarvimox, ddf_tool):
    d = tmp_path_factory.mktemp("station")
    base = d / "LB"
    for year in (2025, 2026):
        ddf_tool("create", f"{base}_{year}", "--year", year, "--sampling", "1m", "--channels", 4,
                 "--names", CHANNELS, "--site", "Lake hut",
                 "--latitude", "50.25", "--longitude", "19.5", "--code", "u3", "--scale", "0.001")
    rows = []
    for k in range(LINES):
        if 50 <= k < 70:  # twenty minutes lost at 22:50
            continue
        t = FIRST + np.timedelta64(60 * k + 7, "s")  # 7 s after the minute: the slot of the minute
        rows.append(f"{t.astype('datetime64[ms]')},G,{12 + k / 1000:.3f}V,{k / 100:.3f}V,"
                    f"{-3 + k / 50:.3f}V,{k % 7:.3f}V")
    csv = d / "latest.csv"
    csv.write_bytes(("\r\n".join(rows) + "\r\n").encode())
    r = subprocess.run([str(tarvimox), str(csv), str(base), str(d / "long.csv"), str(d / "dt.log"),
                        "4"], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr
    return str(base)


def eager(name, number, start=None, stop=None):
    with ddf.open(name) as ds:
        return ds.read(number, start, stop)


def test_to_xarray(station):
    with ddf.open(station + "_2025") as ds:
        x = ds.to_xarray(start="2025-12-31T20:00")
        times = ds.times("2025-12-31T20:00")
    assert list(x.data_vars) == ["Battery_1", "Panel", "Temp", "Battery_4"]
    assert x.sizes == {"time": 240} and np.array_equal(x.time.values, times.astype("datetime64[ns]"))
    for number, var in enumerate(x.data_vars.values(), 1):
        assert np.array_equal(var.values, eager(station + "_2025", number, "2025-12-31T20:00"), equal_nan=True)
        assert var.attrs["ddf_channel"] == number and var.attrs["ddf_code"] == "u3"
    assert x.Temp.attrs["units"] == "V" and x.Battery_4.attrs["long_name"] == "Battery"
    assert x.attrs["Conventions"].startswith("CF-") and x.attrs["featureType"] == "timeSeries"
    assert x.attrs["site"] == "Lake hut" and x.attrs["ddf_sampling"] == "1m"
    assert float(x.latitude) == 50.25 and x.latitude.attrs["standard_name"] == "latitude"
    assert float(x.longitude) == 19.5 and x.longitude.attrs["units"] == "degrees_east"
    assert x.Panel.sel(time="2025-12-31T23:59").item() == pytest.approx(1.19)


def test_open_dataset_eager_lazy_and_chunked(station, monkeypatch):
    name = station + "_2026"
    reads = []
    real = ddf._xarray.read_slots
    monkeypatch.setattr(ddf._xarray, "read_slots",
                        lambda *a: reads.append(a[1:4]) or real(*a))
    x = xr.open_dataset(name + ".ddf", engine="ddf")
    assert reads == [] and x.sizes == {"time": 525600}  # nothing read at open
    morning = x.Temp.isel(time=slice(60, 125)).values
    assert reads == [(3, 60, 125)]  # only the slots asked for
    assert np.array_equal(morning, eager(name, 3, 60, 125), equal_nan=True)
    assert x.Panel.sel(time="2026-01-01T01:00").item() == eager(name, 2, 60, 61)[0]
    assert np.array_equal(x.Panel[::-30][-5:].values, eager(name, 2)[::-30][-5:], equal_nan=True)
    reads.clear()
    full = x.load()
    assert sorted(reads) == [(n, 0, 525600) for n in (1, 2, 3, 4)]
    for number, var in enumerate(full.data_vars.values(), 1):
        assert np.array_equal(var.values, eager(name, number), equal_nan=True)
    single = xr.open_dataset(name + ".ddf", engine=ddf.DdfBackend, dtype="float32")
    assert single.Temp.dtype == np.float32
    chunked = xr.open_dataset(name + ".ddf", engine="ddf", chunks={"time": 1440})
    assert chunked.Temp.chunks == ((1440,) * 365,)
    assert np.array_equal(chunked.Temp[:2880].values, eager(name, 3, 0, 2880), equal_nan=True)
    assert float(chunked.Temp.mean()) == pytest.approx(np.nanmean(eager(name, 3)))


def test_years_joined_along_time(station):
    want = np.concatenate([eager(station + "_2025", 2), eager(station + "_2026", 2)])
    by_glob = xr.open_mfdataset(station + "_*.ddf", engine="ddf")
    by_name = ddf.open_station(station, chunks={"time": 86400})
    for x in (by_glob, by_name):
        assert x.sizes == {"time": 2 * 525600}
        assert x.indexes["time"].is_monotonic_increasing and x.indexes["time"].is_unique
        assert np.array_equal(x.Panel.values, want, equal_nan=True)
    assert by_name.attrs["title"] == "Lake hut" and by_name.attrs["ddf_data_set"] == "LB_2025 LB_2026"
    assert float(by_name.latitude) == 50.25
    night = by_name.Panel.sel(time=slice("2025-12-31T23:58", "2026-01-01T00:01")).values
    assert night.tolist() == pytest.approx([1.18, 1.19, 1.20, 1.21])
    by_glob.close()  # nothing stays open between reads, and closing says so
    by_name.close()
    with pytest.raises(FileNotFoundError):
        ddf.open_station(station + "X")


def test_netcdf_round_trip(station, tmp_path):
    x = ddf.open_station(station).sel(time=slice("2025-12-31T20:00", "2026-01-01T03:00"))
    path = tmp_path / "lb.nc"
    x.to_netcdf(path)
    head = subprocess.run(["ncdump", "-h", str(path)], capture_output=True, text=True, check=True).stdout
    for text in ('Conventions = "CF-1.8"', 'featureType = "timeSeries"', 'Panel:units = "V"',
                 'latitude:standard_name = "latitude"', "uint Panel(time)",
                 "Panel:_FillValue = 16777215U", "Panel:scale_factor = 0.001 ;",
                 'Temp:ddf_code = "u3"', "Temp:ddf_channel = 3 ;", 'station:cf_role = "timeseries_id"'):
        assert text in head, text
    with xr.open_dataset(path) as back:
        # The stored words go into the file as they are (uint32 for "u3"); decoded there by
        # word * scale_factor + add_offset, they give the library's values to rounding.
        channels = list(x.data_vars)
        xr.testing.assert_identical(back.drop_vars(channels).load(), x.drop_vars(channels).load())
        xr.testing.assert_allclose(back.load(), x.load(), atol=1e-9)
    stored = xr.concat([xr.open_dataset(f"{station}_{y}.ddf", engine="ddf", mask_and_scale=False)
                        for y in (2025, 2026)], "time").sel(time=x.time)
    with xr.open_dataset(path, mask_and_scale=False) as words:
        for name in channels:
            assert words[name].dtype == np.uint32
            assert np.array_equal(words[name].values, stored[name].values)
    classic = tmp_path / "lb3.nc"  # NetCDF-3 holds every attribute too
    x.drop_vars("station").to_netcdf(classic, format="NETCDF3_64BIT")
    with xr.open_dataset(classic) as back:
        np.testing.assert_allclose(back.Panel.values, x.Panel.values, atol=1e-9)  # words in int32
        assert np.isnan(back.Panel.sel(time="2025-12-31T22:55").item())  # the lost minutes


def test_a_data_set_made_anew_is_read_anew(tmp_path):
    """A lazy array keeps a read-only handle between reads; a header replaced since (ddf.create
    with overwrite, ddf create --force) is opened again, never read through the old files."""
    name = str(tmp_path / "N_2025")
    with ddf.create(name, "2025-01-01", "1s", 50, 1) as ds:
        ds.write(1, np.arange(50.0), 0)
    x = xr.open_dataset(name + ".ddf", engine="ddf")
    assert x.channel_1[:3].values.tolist() == [0.0, 1.0, 2.0]
    with ddf.create(name, "2025-01-01", "1s", 50, 1, overwrite=True) as ds:
        ds.write(1, np.arange(50.0) + 100, 0)
    assert x.channel_1[:3].values.tolist() == [100.0, 101.0, 102.0]


@pytest.mark.parametrize("second,message", [
    ({"start": "2026-01-01", "sampling": "2m", "channels": [{"name": "A"}]}, "samples every"),
    ({"start": "2026-01-01", "sampling": "1m", "channels": [{"name": "B"}]}, "other channels"),
    ({"start": "2025-12-31T23:00", "sampling": "1m", "channels": [{"name": "A"}]}, "begins before"),
])
def test_a_station_whose_years_do_not_join(tmp_path, second, message):
    ddf.create(tmp_path / "S_2025", year=2025, sampling="1m", channels=[{"name": "A"}]).close()
    ddf.create(tmp_path / "S_2026", length=1000, **second).close()
    with pytest.raises(ValueError, match=message):
        ddf.open_station(tmp_path / "S")


def test_a_long_time_axis_is_every_slot_time(tmp_path):
    """The time coordinate of a long data set is written in shares by several threads: every
    slot's time, the shares' joins and the uneven last one included."""
    n = 2**22 + 5  # two threads' shares, the second one slot shorter
    name = str(tmp_path / "L_2025")
    ddf.create(name, "2025-03-05T07:01:03.250", 0.25, n, [{"code": "u2"}]).close()
    want = np.datetime64("2025-03-05T07:01:03.250", "ns") + np.arange(n) * np.timedelta64(250, "ms")
    with xr.open_dataset(name + ".ddf", engine="ddf") as x:
        got = x.time.values
        assert got.dtype == np.dtype("datetime64[ns]") and np.array_equal(got, want)
    with ddf.open(name) as ds:
        assert np.array_equal(ds.times(), want.astype("datetime64[us]"))


@pytest.mark.parametrize("start,sampling", [("2025-01-01", "1s"), ("2025-03-05T07:01:03.250", 0.25),
                                            ("2025-01-01T00:00:30", "90s"), ("2025-01-01", "1h"),
                                            ("2025-01-01", "1d")])
def test_a_label_lookup_does_not_look_at_every_time(tmp_path, monkeypatch, start, sampling):
    """pandas finds an index's resolution by looking at every time: 0.7 s for a year of 1 s
    slots before the first lookup by date text. The time index is handed the resolution of
    its regular axis, and looks up every label as a plain pandas index of the same times."""
    import pandas as pd
    import pandas.core.arrays.datetimes as pdt

    name = str(tmp_path / "T_2025")
    ddf.create(name, start, sampling, 20000, 1).close()
    seen = []
    real = pdt.get_resolution
    monkeypatch.setattr(pdt, "get_resolution", lambda v, *a, **k: seen.append(len(v)) or real(v, *a, **k))
    x = xr.open_dataset(name + ".ddf", engine="ddf")
    t = x.time.values
    labels = [str(t[7])[:n] for n in (4, 7, 10, 13, 16, 19, 23, 26)] + [t[7], str(t[-1])[:10]]
    got = [x.channel_1.sel(time=label).size for label in labels]
    assert max(seen, default=0) < 100  # no look at every time
    monkeypatch.setattr(pdt, "get_resolution", real)
    plain = xr.DataArray(np.arange(len(t)), coords={"time": pd.DatetimeIndex(t)}, dims="time")
    assert got == [plain.sel(time=label).size for label in labels]
