#!/usr/bin/env python3
"""Two converter builds timed in alternating runs on the same input, each run on a fresh,
synced copy of the data set, so that a busy machine slows both alike. Prints per build the
median wall time and the median CPU time (user + system) of its runs, and their ratios.

    bench/interleave.py A/src/driver/tarvimox B/src/driver/tarvimox [--ddf DDF] [--span 1d]
                        [--channels 4] [--runs 30]

The input is bench/gen_csv.py's logger CSV of --span at 1 Hz, into a data set of 2025 made by
ddf create (f4 channels).
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SPANS = ("1h", "1d", "7d", "30d")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("a")
    ap.add_argument("b")
    ap.add_argument("--ddf", default=os.path.join(os.path.dirname(sys.argv[1]), "..", "ddftool", "ddf"))
    ap.add_argument("--span", default="1d", choices=SPANS)
    ap.add_argument("--channels", type=int, default=4)
    ap.add_argument("--runs", type=int, default=30)
    o = ap.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    work = tempfile.mkdtemp(prefix="tarvimox-interleave-")
    try:
        csv = os.path.join(work, "latest.csv")
        subprocess.run([sys.executable, os.path.join(here, "gen_csv.py"), "-o", csv, "--start",
                        "2025-03-05T00:00:00", "--duration", o.span, "--channels", str(o.channels)],
                       check=True)
        pristine = os.path.join(work, "pristine")
        os.mkdir(pristine)
        subprocess.run([o.ddf, "create", os.path.join(pristine, "LB_2025"), "--year", "2025",
                        "--channels", str(o.channels)], check=True, stdout=subprocess.DEVNULL)
        times = {o.a: [], o.b: []}
        cpu = {o.a: [], o.b: []}
        for i in range(o.runs):
            for prog in ((o.a, o.b) if i % 2 == 0 else (o.b, o.a)):
                run = os.path.join(work, "run")
                shutil.rmtree(run, ignore_errors=True)
                shutil.copytree(pristine, run)
                subprocess.run(["sync"], check=True)
                before = resource.getrusage(resource.RUSAGE_CHILDREN)
                t0 = time.perf_counter()
                subprocess.run([prog, csv, os.path.join(run, "LB"), os.path.join(run, "long.csv"),
                                os.path.join(run, "dt.log"), str(o.channels)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
                times[prog].append(time.perf_counter() - t0)
                after = resource.getrusage(resource.RUSAGE_CHILDREN)
                cpu[prog].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
        wa, wb = statistics.median(times[o.a]), statistics.median(times[o.b])
        ca, cb = statistics.median(cpu[o.a]), statistics.median(cpu[o.b])
        print("%s x%d, %d runs each, alternating:" % (o.span, o.channels, o.runs))
        print("  A %-50s wall %7.1f ms  cpu %7.1f ms" % (o.a, wa * 1000, ca * 1000))
        print("  B %-50s wall %7.1f ms  cpu %7.1f ms" % (o.b, wb * 1000, cb * 1000))
        print("  A/B: wall %.3f, cpu %.3f" % (wa / wb, ca / cb))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
