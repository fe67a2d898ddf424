#!/usr/bin/env python3
"""Reading a whole year of one 1 s "f4" channel (31 536 000 samples) with ddf.Dataset.read,
against a raw read of the same data file into a page-aligned array plus the NaN masking that
the read does (and numpy.fromfile, whose array starts just past a page boundary).

    PYTHONPATH=build/python /usr/bin/python3 bench/python_read.py [--runs N] [--dir DIR]

Makes the data set in DIR (default: a temporary folder under /tmp), fills it with a sine
wave with every 97th sample undefined, then times the reads interleaved, the file in the
page cache, and prints the medians and their ratio.
"""
import argparse
import random
import statistics
import tempfile
import time

import numpy as np

import ddf

UNDEF_THRESHOLD = np.float32(1.5e38)  # a stored "f4" number at or above it is undefined


def aligned(n, dtype):
    """An array of n items that starts on a page boundary."""
    size = n * np.dtype(dtype).itemsize
    raw = np.empty(size + 4096, np.uint8)
    skip = -raw.ctypes.data % 4096
    return raw[skip:skip + size].view(dtype)


def aligned_baseline(path, n):
    """The data file read whole into a page-aligned array, then masked."""
    a = aligned(n, "<f4")
    with open(path, "rb", buffering=0) as f:
        f.readinto(memoryview(a).cast("B"))
    a[~(a < UNDEF_THRESHOLD)] = np.nan
    return a


def baseline(path):
    a = np.fromfile(path, dtype="<f4")
    a[~(a < UNDEF_THRESHOLD)] = np.nan  # NaN stored as is is undefined too
    return a


def baseline64(path):
    """The same with the float64 result that read gives."""
    a = np.fromfile(path, dtype="<f4").astype(np.float64)
    a[~(a < UNDEF_THRESHOLD)] = np.nan
    return a


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--dir")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(dir=args.dir) as d:
        name = d + "/BENCH_2025"
        with ddf.create(name, "2025-01-01", "1s", 31536000, 1) as ds:
            n = len(ds)
            v = np.sin(np.arange(n) * (2 * np.pi / 86400)) * 12.5
            v[::97] = np.nan
            ds.write(1, v, 0)
            path = ds[1].file
        with ddf.open(name) as ds:
            got = ds.read(1)
            want = baseline(path)
            assert got.dtype == np.float64
            assert np.array_equal(got, want.astype(np.float64), equal_nan=True)
            assert np.array_equal(aligned_baseline(path, n), want, equal_nan=True)
            calls = {"read": lambda: ds.read(1), "aligned": lambda: aligned_baseline(path, n),
                     "fromfile": lambda: baseline(path), "fromfile64": lambda: baseline64(path)}
            times = {k: [] for k in calls}
            ratios = []
            for _ in range(args.runs):
                order = list(calls)
                random.shuffle(order)
                for key in order:
                    t = time.perf_counter()
                    calls[key]()
                    times[key].append(time.perf_counter() - t)
                ratios.append(times["read"][-1] / times["aligned"][-1])
    a, b, c, d = (statistics.median(times[k]) for k in ("read", "aligned", "fromfile", "fromfile64"))
    print(f"{n} samples, medians of {args.runs} interleaved runs:")
    print(f"  ddf.Dataset.read (float64, NaN undefined)              {a * 1000:8.1f} ms")
    print(f"  raw read into a page-aligned array + NaN masking (f4)   {b * 1000:8.1f} ms")
    print(f"  numpy.fromfile + NaN masking (float32)                  {c * 1000:8.1f} ms")
    print(f"  numpy.fromfile + astype(float64) + NaN masking          {d * 1000:8.1f} ms")
    print(f"  read / (aligned read + masking), median of the rounds   {statistics.median(ratios):8.2f}"
          "  (goal <= 1.2)")


if __name__ == "__main__":
    main()
