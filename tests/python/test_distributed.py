"""Lazy channel arrays under dask's distributed scheduler: they pickle as (path, channel,
slots), worker processes reopen the data sets read-only, and daily means of two stations over
two years come out exactly as numpy computes them from ds.read."""
import os
import pickle
import sys

import numpy as np
import pytest

import ddf

xr = pytest.importorskip("xarray")
distributed = pytest.importorskip("distributed")
import ddf._xarray  # noqa: E402 - the backend module

PER_DAY = 24 * 6  # 10 min slots


@pytest.fixture(scope="module")
def stations(tmp_path_factory):
    d = tmp_path_factory.mktemp("stations")
    out = []
    for s, station in enumerate(("LB", "KR")):
        base = str(d / station)
        for year in (2024, 2025):  # a leap year, then New Year
            with ddf.create(f"{base}_{year}", year=year, sampling="10m",
                            channels=[{"name": "Temp", "unit": "degC"},
                                      {"name": "Wind", "code": "u2", "scale": 0.25}]) as ds:
                k = np.arange(len(ds))
                # quarters and small integers: every daily sum is exact in float64, whatever the
                # order of its terms
                ds.write("Temp", np.where(k % 97 == 0, np.nan, (k % 41) * 0.25 - 3 + s), 0)
                ds.write("Wind", np.where(k % 31 < 3, np.nan, (k % 13) * 0.25), 0)
        out.append(base)
    return out


def eager_daily(base, channel):
    values = []
    for year in (2024, 2025):
        with ddf.open(f"{base}_{year}") as ds:
            values.append(ds.read(channel))
    days = np.concatenate(values).reshape(-1, PER_DAY)
    return np.nanmean(days, axis=1)


def test_a_lazy_array_pickles_as_its_slots(stations):
    x = xr.open_dataset(stations[0] + "_2025.ddf", engine=ddf.DdfBackend)
    arr = x.Temp.variable._data
    while not isinstance(arr, ddf._xarray.ChannelArray):  # xarray's lazy wrappers around it
        arr = arr.array
    kind, args = arr.__reduce__()
    assert kind is ddf._xarray.ChannelArray
    with ddf.open(stations[0] + "_2025") as ds:
        layout = (ds.start.astype(np.int64).item(), ds.sampling.astype(np.int64).item())  # us
    assert args == (os.path.abspath(stations[0] + "_2025"), 1, 0, 52560, "<f8") + layout + (False,)
    back = pickle.loads(pickle.dumps(x.Temp.isel(time=slice(100, 300))))
    assert np.array_equal(back.values, x.Temp.values[100:300], equal_nan=True)


def test_daily_means_on_worker_processes(stations, monkeypatch):
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join(sys.path))  # the workers import ddf too
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=50) as cluster, \
            distributed.Client(cluster) as client:
        pids = set(client.run(os.getpid).values())
        assert len(pids) == 2 and os.getpid() not in pids
        daily = [ddf.open_station(base, chunks={"time": PER_DAY * 30}).coarsen(
                     time=PER_DAY, boundary="exact").mean() for base in stations]
        # a writer elsewhere meanwhile: the workers read without the lock
        with ddf.open(stations[0] + "_2025", "r+"):
            computed = client.compute(daily, sync=True)
    for base, got in zip(stations, computed):
        assert got.sizes == {"time": 366 + 365}
        for name, number in (("Temp", 1), ("Wind", 2)):
            assert np.array_equal(got[name].values, eager_daily(base, number))
