#!/usr/bin/env python3
"""The xarray face of the Python package against ds.read, on years of 1 s "f4" channels:

1. xarray.open_dataset(engine="ddf") and a load of one channel of a year, against ds.read of it
   (goal: at most 1.3 times);
2. a lazy one-day slice of a year of 6 channels (sel with two date strings), the data set
   opened once, against ds.read of that day (goal: at most 2 times, and far below a whole
   read); then the same slice with numpy.datetime64 bounds, which pandas need not parse;
3. xarray.open_mfdataset and ddf.open_station of two years of one channel, opened and loaded;
4. the first label lookup on a freshly opened year (sel with a date text: goal at most 50 ms),
   and open + that one-day slice + load, against the lookup on an index pandas has seen once;
5. daily means of the two years through dask: coarsen, resample without flox, resample with
   flox where it is installed, and numpy on ds.read of both years.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_xarray.py [--runs N] [--dir DIR]

The data sets are made in DIR (default: a temporary folder under /tmp; about 1.1 GB), filled
with a sine wave with every 97th sample undefined; the timings are medians of interleaved
runs, the files in the page cache.
"""
import argparse
import statistics
import tempfile
import time

import numpy as np
import xarray as xr

import ddf

YEAR = 365 * 86400


def fill(name, year, channels):
    with ddf.create(name, year=year, sampling="1s", channels=channels) as ds:
        v = np.sin(np.arange(len(ds)) * (2 * np.pi / 86400)) * 12.5
        v[::97] = np.nan
        for c in range(1, channels + 1):
            ds.write(c, v + c, 0)


def timed(calls, runs):
    times = {k: [] for k in calls}
    for _ in range(runs):
        for key, call in calls.items():
            t = time.perf_counter()
            call()
            times[key].append(time.perf_counter() - t)
    return {k: statistics.median(v) for k, v in times.items()}


def flox_installed():
    try:
        import flox  # noqa: F401
    except ImportError:
        return False
    return True


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--dir")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(dir=args.dir) as d:
        one, six, later = d + "/ONE_2025", d + "/SIX_2025", d + "/ONE_2026"
        fill(one, 2025, 1)
        fill(later, 2026, 1)
        fill(six, 2025, 6)

        # 1. a whole channel
        def whole_xarray():
            with xr.open_dataset(one + ".ddf", engine="ddf") as x:
                return x.channel_1.values

        def whole_read():
            with ddf.open(one) as ds:
                return ds.read(1)

        def whole_read_times():
            with ddf.open(one) as ds:
                return ds.read(1), ds.times()

        assert np.array_equal(whole_xarray(), whole_read(), equal_nan=True)
        t1 = timed({"xarray": whole_xarray, "read": whole_read, "times": whole_read_times},
                   args.runs)

        # 2. one day of six channels, opened once
        day = slice("2025-06-01", "2025-06-01T23:59:59")
        lazy = xr.open_dataset(six + ".ddf", engine="ddf")
        ds6 = ddf.open(six)
        first = ds6.slot("2025-06-01")

        def day_xarray():
            return lazy.sel(time=day).load()

        bounds = slice(np.datetime64("2025-06-01"), np.datetime64("2025-06-01T23:59:59"))

        def day_bounds():
            return lazy.sel(time=bounds).load()

        def day_read():
            return [ds6.read(c, first, first + 86400) for c in range(1, 7)]

        got, want = day_xarray(), day_read()
        assert all(np.array_equal(v.values, w, equal_nan=True)
                   for v, w in zip(got.data_vars.values(), want))
        assert day_bounds().identical(got)
        t2 = timed({"xarray": day_xarray, "bounds": day_bounds, "read": day_read}, args.runs)
        t2_whole = timed({"whole": lambda: [ds6.read(c) for c in range(1, 7)]}, 3)["whole"]
        ds6.close()

        # 3. two years
        def both_years():
            with xr.open_mfdataset([one + ".ddf", later + ".ddf"], engine="ddf") as x:
                return x[list(x.data_vars)[0]].values

        def station():
            return ddf.open_station(d + "/ONE").channel_1.values

        assert len(both_years()) == 2 * YEAR and len(station()) == 2 * YEAR
        t3 = timed({"mf": both_years, "station": station,
                    "read": lambda: (whole_read(), ddf.open(later).read(1))}, max(3, args.runs // 3))

        # 4. the first lookup by date text on a year just opened
        def first_lookup():
            x = xr.open_dataset(one + ".ddf", engine="ddf")
            t = time.perf_counter()
            x.channel_1.sel(time="2025-06-01")
            return time.perf_counter() - t

        def open_day():
            return xr.open_dataset(one + ".ddf", engine="ddf").channel_1.sel(time="2025-06-01").load()

        kept = xr.open_dataset(one + ".ddf", engine="ddf")
        kept.channel_1.sel(time="2025-06-01")
        lookups = []
        t4 = timed({"open_day": open_day, "first": lambda: lookups.append(first_lookup()),
                    "again": lambda: kept.channel_1.sel(time="2025-06-02")}, args.runs)
        t4["first"] = statistics.median(lookups)

        # 5. daily means of two years (one chunk a day)
        two = ddf.open_station(d + "/ONE", chunks={"time": 86400})
        means = {"coarsen": lambda: two.channel_1.coarsen(time=86400).mean().compute(),
                 "numpy": lambda: np.nanmean(np.concatenate(
                     [ddf.open(one).read(1), ddf.open(later).read(1)]).reshape(-1, 86400), axis=1)}

        def resample(flox):
            with xr.set_options(use_flox=flox):
                return two.channel_1.resample(time="1D").mean().compute()

        means["resample"] = lambda: resample(False)
        if flox_installed():
            means["flox"] = lambda: resample(True)
        want = means["numpy"]()
        for key in ("coarsen", "resample") + (("flox",) if "flox" in means else ()):
            assert np.allclose(np.asarray(means[key]()), want, equal_nan=True), key
        t5 = timed(means, max(3, args.runs // 3))

    print(f"medians of interleaved runs ({args.runs}), one 1 s f4 channel a year = {YEAR} slots:")
    print(f"  1. open_dataset(engine='ddf') + load, a year       {t1['xarray'] * 1e3:8.1f} ms")
    print(f"     ddf.open + ds.read, a year                      {t1['read'] * 1e3:8.1f} ms")
    print(f"     ratio (goal <= 1.3)                             {t1['xarray'] / t1['read']:8.2f}")
    print(f"     ddf.open + ds.read + ds.times (the time axis)   {t1['times'] * 1e3:8.1f} ms")
    print(f"  2. lazy one-day slice of 6 channels, load          {t2['xarray'] * 1e3:8.2f} ms")
    print(f"     ds.read of that day, 6 channels                 {t2['read'] * 1e3:8.2f} ms")
    print(f"     ratio (goal <= 2)                               {t2['xarray'] / t2['read']:8.2f}")
    print(f"     a whole read of the 6 channels                  {t2_whole * 1e3:8.1f} ms")
    print(f" 2b. the same slice with numpy.datetime64 bounds     {t2['bounds'] * 1e3:8.2f} ms")
    print(f"     ratio to ds.read (no date strings to parse)     {t2['bounds'] / t2['read']:8.2f}")
    print(f"  3. open_mfdataset of 2 years + load (dask)         {t3['mf'] * 1e3:8.1f} ms")
    print(f"     ddf.open_station of the 2 years + load (dask)   {t3['station'] * 1e3:8.1f} ms")
    print(f"     ds.read of the 2 years                          {t3['read'] * 1e3:8.1f} ms")
    print(f"  4. first sel(time='2025-06-01') after an open       {t4['first'] * 1e3:8.1f} ms (goal <= 50)")
    print(f"     the same lookup again                           {t4['again'] * 1e3:8.2f} ms")
    print(f"     open_dataset + that day + load (1 channel)      {t4['open_day'] * 1e3:8.1f} ms")
    print(f"  5. daily means of 2 years, coarsen (dask)          {t5['coarsen'] * 1e3:8.1f} ms")
    print(f"     resample('1D') without flox (dask)              {t5['resample'] * 1e3:8.1f} ms")
    if "flox" in t5:
        print(f"     resample('1D') with flox (dask)                 {t5['flox'] * 1e3:8.1f} ms")
    else:
        print("     resample('1D') with flox: flox not installed")
    print(f"     numpy on ds.read of both years                  {t5['numpy'] * 1e3:8.1f} ms")


if __name__ == "__main__":
    main()
