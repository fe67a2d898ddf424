#!/usr/bin/python3
"""Every ratio of the converter's speed goals, side by side, from one interleaved run.

Per case (1 Hz samples for a span, a channel count) each round runs, in an order shuffled
anew every round and each on a fresh synced copy of a yearly data set made by `ddf create`:

  tarvimox   the converter, durable (its syncs as always)
  nosync     the converter with bench/floor/nosync.cpp preloaded: no call waits for the disk
  floor      bench/floor/durable_floor: the archive appended and synced, the sample bytes
             written into each data file and synced, the header replaced atomically
  parse      bench/floor/parse_limit: every line parsed once, one thread, nothing written
  peer       bench/peer.py, the pandas + numpy peer (leave out with --no-peer)
  baseline   another tarvimox binary, when --baseline names one

Then, unless --no-ddf, the goals of ddf and the Python package in rounds of their own
(ddf_ratios.py): ddf check of a year, ddf next-year and ddf create against
bench/floor/fill_floor, Python's ds.read against an aligned raw read.

Ratios are taken within each round (so that both sides of a ratio see the same load on a
shared machine), and their median over the rounds is printed with the median times and the
peak RSS of the converters. Before timing, each case is run once by tarvimox and the peer (and
the baseline) on fresh copies under /usr/bin/time (their peak RSS), and their data files, DT
logs and archives are compared byte for byte: the command exits 1 when they differ or a
program fails.
"""

import argparse
import atexit
import os
import random
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import ddf_ratios

HERE = os.path.dirname(os.path.abspath(__file__))
PY = "/usr/bin/python3"
YEAR = 2025
SPANS = {"1h": 3600, "1d": 86400, "30d": 30 * 86400, "365d": 365 * 86400}
# The goals, as (ratio, spans it is judged at, bound, "<=" or ">=").
GOALS = [
    ("tarvimox / floor", ("1d", "30d"), 1.2, "<="),
    ("nosync / parse", ("30d",), 1.3, "<="),
    ("peer / tarvimox", ("1d",), 25.0, ">="),
    ("peer / tarvimox", ("30d",), 20.0, ">="),
]
RSS_GOAL_MIB = 64


def log(msg):
    print(msg, file=sys.stderr, flush=True)


def find(build, *paths):
    for p in paths:
        full = os.path.join(build, p)
        if os.path.isfile(full) and os.access(full, os.X_OK):
            return full
    return None


def run_timed(argv, env=None, prepare=None):
    """(seconds, exit status) of one run; output thrown away."""
    if prepare:
        prepare()
    t0 = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env if env is not None else os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                                       (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
    _, status = os.waitpid(pid, 0)
    t = time.perf_counter() - t0
    return t, os.waitstatus_to_exitcode(status)


def peak_rss(argv, env, work):
    """(exit status, peak RSS in KiB) of one run under /usr/bin/time."""
    out = os.path.join(work, "rss.txt")
    _, rc = run_timed(["/usr/bin/time", "-f", "%M", "-o", out] + argv, env)
    try:
        with open(out) as f:
            return rc, int(f.read().split()[-1])
    except (OSError, ValueError, IndexError):
        return rc, 0


class Case:
    def __init__(self, span, channels, work):
        self.span, self.k = span, channels
        self.name = "%s x %d" % (span, channels)
        self.samples = SPANS[span]
        start_day = 0 if self.samples > 300 * 86400 else 31 + 28 + 4  # 1 January or 5 March
        self.start = "%d-01-01T00:00:00" % YEAR if start_day == 0 else "%d-03-05T00:00:00" % YEAR
        self.slot = start_day * 86400
        self.csv = os.path.join(work, "csv", "%s_%d.csv" % (span, channels))
        self.pristine = os.path.join(work, "pristine", "k%d" % channels)


def fresh_copy(src, dst):
    shutil.rmtree(dst, ignore_errors=True)
    subprocess.run(["cp", "-a", src, dst], check=True)
    subprocess.run(["sync"] + [os.path.join(dst, f) for f in os.listdir(dst)], check=True)


def same(a, b):
    return os.path.exists(a) and os.path.exists(b) and \
        subprocess.run(["cmp", "-s", a, b]).returncode == 0


def check_case(case, progs, work):
    """One run of each converter on fresh copies, their files compared with tarvimox's.
    Returns (all the same, {name: peak RSS KiB})."""
    ok = True
    dirs, rss = {}, {}
    for name, argv, env in progs:
        d = os.path.join(work, "check", name)
        fresh_copy(case.pristine, d)
        rc, rss[name] = peak_rss(argv + args_for(case, d), env, work)
        if rc != 0:
            log("  %s: exit status %d in the check run" % (name, rc))
            ok = False
        dirs[name] = d
    ref = dirs["tarvimox"]
    for name, d in dirs.items():
        if name == "tarvimox":
            continue
        for f in sorted(os.listdir(ref)):
            if f.startswith("LB_") and not f.endswith((".ddf", ".lock")) or f in ("dt.log", "long.csv"):
                if not same(os.path.join(ref, f), os.path.join(d, f)):
                    log("  %s: %s differs from tarvimox's" % (name, f))
                    ok = False
        shutil.rmtree(d)
    shutil.rmtree(ref)
    return ok, rss


def args_for(case, d):
    return [case.csv, os.path.join(d, "LB"), os.path.join(d, "long.csv"), os.path.join(d, "dt.log"),
            str(case.k)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="/work/main/build",
                    help="build directory with tarvimox, ddf and bench/ (a Release build)")
    ap.add_argument("--sizes", default="1d,30d", help="comma list of 1h,1d,30d,365d (default 1d,30d)")
    ap.add_argument("--channels", default="4,6", help="comma list of channel counts (default 4,6)")
    ap.add_argument("--rounds", type=int, default=15, help="interleaved rounds (default 15)")
    ap.add_argument("--baseline", help="another tarvimox binary timed in the same rounds")
    ap.add_argument("--no-peer", action="store_true", help="leave out the pandas peer")
    ap.add_argument("--work", help="scratch folder (default: a new one under $TMPDIR, removed)")
    ap.add_argument("--no-ddf", action="store_true",
                    help="leave out the goals of ddf and Python (ddf_ratios.py; about 2 GB of scratch)")
    ap.add_argument("--baseline-ddf", help="another ddf binary timed in the same rounds as ddf")
    a = ap.parse_args()
    if a.rounds < 3:
        ap.error("--rounds must be at least 3")

    tarvimox = find(a.build, "src/driver/tarvimox")
    ddf = find(a.build, "src/ddftool/ddf")
    floor = find(a.build, "bench/durable_floor")
    parse = find(a.build, "bench/parse_limit")
    nosync = os.path.join(a.build, "bench", "libnosync.so")
    for what, p in (("tarvimox", tarvimox), ("ddf", ddf), ("bench/durable_floor", floor),
                    ("bench/parse_limit", parse), ("bench/libnosync.so", nosync)):
        if not p or not os.path.exists(p):
            sys.exit("ratios.py: no %s under %s (build it)" % (what, a.build))

    work = a.work or tempfile.mkdtemp(prefix="tarvimox-ratios-")
    if not a.work:
        atexit.register(shutil.rmtree, work, True)
    for d in ("csv", "pristine", "check", "run"):
        os.makedirs(os.path.join(work, d), exist_ok=True)
    chans = [int(c) for c in a.channels.split(",")]
    cases = [Case(s, k, work) for k in chans for s in a.sizes.split(",")]
    env = dict(os.environ, DDF=ddf)
    for k in chans:
        subprocess.run([os.path.join(HERE, "prepare.sh"), os.path.join(work, "pristine", "k%d" % k),
                        "LB", str(k), str(YEAR)], env=env, check=True)
    nosync_env = dict(os.environ, LD_PRELOAD=nosync)

    all_ok = True
    results = []
    for c in cases:
        log("== %s: generating the CSV ..." % c.name)
        subprocess.run([PY, os.path.join(HERE, "gen_csv.py"), "-o", c.csv, "--start", c.start,
                        "--duration", c.span, "--channels", str(c.k), "--seed", str(c.k)], check=True)
        converters = [("tarvimox", [tarvimox], None)]
        if a.baseline:
            converters.append(("baseline", [a.baseline], None))
        if not a.no_peer:
            converters.append(("peer", [PY, os.path.join(HERE, "peer.py")], None))
        same_files, rss = check_case(c, converters, work)
        all_ok &= same_files
        rd = os.path.join(work, "run", "d")
        progs = {
            "tarvimox": lambda: ([tarvimox] + args_for(c, rd), None),
            "nosync": lambda: ([tarvimox] + args_for(c, rd), nosync_env),
            "floor": lambda: ([floor, c.csv, os.path.join(rd, "long.csv"), os.path.join(rd, "LB_%d" % YEAR),
                               str(c.k), str(c.samples), str(c.slot)], None),
            "parse": lambda: ([parse, c.csv, str(c.k)], None),
        }
        if a.baseline:
            progs["baseline"] = lambda: ([a.baseline] + args_for(c, rd), None)
        if not a.no_peer:
            progs["peer"] = lambda: ([PY, os.path.join(HERE, "peer.py")] + args_for(c, rd), None)
        times = {n: [] for n in progs}
        log("   %d rounds of %s ..." % (a.rounds, ", ".join(progs)))
        for r in range(a.rounds):
            order = list(progs)
            random.shuffle(order)
            for n in order:
                argv, e = progs[n]()
                t, rc = run_timed(argv, e, lambda: fresh_copy(c.pristine, rd))
                if rc != 0:
                    log("   %s: exit status %d in round %d" % (n, rc, r + 1))
                    all_ok = False
                times[n].append(t)
        shutil.rmtree(rd, ignore_errors=True)
        os.remove(c.csv)
        results.append((c, times, rss))

    report(results, a.rounds)
    if not a.no_ddf:
        lines, ok = ddf_ratios.run(a.build, a.rounds, work, a.baseline_ddf)
        print("\n".join(lines))
        all_ok &= ok
    return 0 if all_ok else 1


def ratio(times, a, b):
    """Median over the rounds of times[a] / times[b], or None."""
    if a not in times or b not in times:
        return None
    return statistics.median(x / y for x, y in zip(times[a], times[b]))


def report(results, rounds):
    names = ["tarvimox", "nosync", "floor", "parse", "peer", "baseline"]
    print("\nMedian of %d interleaved rounds (ms; the converters' peak RSS MiB in brackets)\n" % rounds)
    head = "%-9s" % "case" + "".join("%17s" % n for n in names if any(n in t for _, t, _ in results))
    print(head)
    for c, times, rss in results:
        cells = ""
        for n in names:
            if any(n in t for _, t, _ in results):
                t = statistics.median(times[n]) * 1e3 if n in times else None
                cells += "%17s" % ("" if t is None else "%.1f (%.1f)" % (t, rss[n] / 1024) if n in rss
                                   else "%.1f" % t)
        print("%-9s%s" % (c.name, cells))
    print("\nRatios (median over the rounds of the ratio within each round)\n")
    cols = [("peer / tarvimox", "peer", "tarvimox"), ("tarvimox / floor", "tarvimox", "floor"),
            ("nosync / parse", "nosync", "parse"), ("tarvimox / baseline", "tarvimox", "baseline")]
    print("%-9s" % "case" + "".join("%21s" % h for h, _, _ in cols))
    table = {}
    for c, times, rss in results:
        cells = ""
        for h, x, y in cols:
            v = ratio(times, x, y)
            table[(c.span, c.k, h)] = v
            cells += "%21s" % ("%.2f" % v if v is not None else "")
        print("%-9s%s" % (c.name, cells))
    print("\nGoals")
    for h, spans, bound, sense in GOALS:
        for c, _, _ in results:
            v = table.get((c.span, c.k, h))
            if c.span not in spans or v is None:
                continue
            met = v <= bound if sense == "<=" else v >= bound
            print("  %-9s %-17s %6.2f  goal %s %-5g %s" % (c.name, h, v, sense, bound, "met" if met else "NOT met"))
    for c, _, rss in results:
        kib = rss.get("tarvimox", 0)
        print("  %-9s %-17s %6.1f  goal <= %-5d %s" % (c.name, "peak RSS MiB", kib / 1024, RSS_GOAL_MIB,
                                                      "met" if kib / 1024 <= RSS_GOAL_MIB else "NOT met"))


if __name__ == "__main__":
    sys.exit(main())
