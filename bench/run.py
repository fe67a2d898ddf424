#!/usr/bin/python3
"""End-to-end benchmark: tarvimox against the pandas peer and the I/O floor.

For every case (a duration of 1 Hz samples and a channel count) it generates
a logger CSV, prepares a pristine yearly data set with `ddf create`, then:

  1. check run: runs tarvimox and the peer once each on fresh copies of the
     data set under /usr/bin/time (peak RSS), and compares the data files
     and the DT log byte for byte (the header and long CSV too, for
     information);
  2. timing: repeated runs of tarvimox, the peer and the floor, each on a
     fresh copy of the data set (hyperfine --prepare, or own repetition),
     reporting the median.

The floor is the work no converter can avoid: append the CSV to the long
CSV, read it once more, write the sample bytes sequentially:
    cat CSV >> LONG; cat CSV > /dev/null; head -c BYTES /dev/zero > OUT

Everything runs with a warm page cache: the CSV was just written and the
data set just copied (and synced, so the copy's writeback is not timed).
Run through run.sh, which installs what is missing.
"""

import argparse
import atexit
import json
import os
import re
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEER_PY = "/usr/bin/python3"
YEAR = 2025
SPANS = {"1h": 3600, "1d": 86400, "30d": 30 * 86400, "365d": 365 * 86400}
RUNS = {"1h": 10, "1d": 10, "30d": 5, "365d": 3}


def log(msg):
    print(msg, file=sys.stderr, flush=True)


def find_program(build, name, subdir, env):
    if os.environ.get(env):
        return os.environ[env]
    for p in (os.path.join(build, "src", subdir, name), os.path.join(build, name),
              os.path.join(build, "bin", name)):
        if os.path.isfile(p) and os.access(p, os.X_OK):
            return p
    for root, _, files in os.walk(build):
        if name in files and os.access(os.path.join(root, name), os.X_OK):
            return os.path.join(root, name)
    return None


def sh(cmd, **kw):
    return subprocess.run(cmd, shell=isinstance(cmd, str), check=True, **kw)


class Case:
    def __init__(self, span, channels, work):
        self.span, self.k = span, channels
        self.name = "%s x%d" % (span, channels)
        self.seconds = SPANS[span]
        self.samples = self.seconds  # 1 Hz
        # A year's run starts on 1 January so that it stays in one data set.
        self.start = "%d-01-01T00:00:00" % YEAR if self.seconds > 300 * 86400 else "%d-03-05T00:00:00" % YEAR
        self.csv = os.path.join(work, "csv", "%s_%d.csv" % (span, channels))
        self.pristine = os.path.join(work, "pristine", "k%d" % channels)
        self.sample_bytes = self.samples * channels * 4  # f4

    def args(self, rundir):
        j = lambda f: os.path.join(rundir, f)
        return [self.csv, j("LB"), j("long.csv"), j("dt.log"), str(self.k)]


def fresh_copy_cmd(src, dst):
    q = shlex.quote
    return "rm -rf %s && cp -a %s %s && sync %s/*" % (q(dst), q(src), q(dst), q(dst))


def floor_cmd(case, rundir):
    q = shlex.quote
    return "cat %s >> %s; cat %s > /dev/null; head -c %d /dev/zero > %s" % (
        q(case.csv), q(os.path.join(rundir, "long.csv")), q(case.csv), case.sample_bytes,
        q(os.path.join(rundir, "floor.out")))


def timed_once(argv, outdir, label):
    """Run once under /usr/bin/time; returns (exit status, peak RSS in KiB)."""
    rss = os.path.join(outdir, label + ".rss")
    with open(os.path.join(outdir, label + ".out"), "wb") as out:
        r = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss] + argv, stdout=out, stderr=out)
    try:
        with open(rss) as f:
            kib = int(f.read().strip().splitlines()[-1])
    except (OSError, ValueError, IndexError):
        kib = None
    return r.returncode, kib


def compare(case, tdir, pdir):
    """Byte comparison of what the two programs left. Returns (ok, lines)."""
    lines, ok = [], True
    data = sorted(f for f in os.listdir(pdir) if re.fullmatch(r"LB_\d+\.\d+", f))
    tdata = sorted(f for f in os.listdir(tdir) if re.fullmatch(r"LB_\d+\.\d+", f))
    if data != tdata:
        ok = False
        lines.append("data files differ in name: tarvimox %s, peer %s" % (tdata, data))
    for f in data:
        if f in tdata and not same(os.path.join(tdir, f), os.path.join(pdir, f)):
            ok = False
            lines.append("data file %s DIFFERS" % f)
    if not same(os.path.join(tdir, "dt.log"), os.path.join(pdir, "dt.log")):
        ok = False
        lines.append("DT log DIFFERS")
    for f in sorted(f for f in os.listdir(pdir) if f.endswith(".ddf")):
        if not same(os.path.join(tdir, f), os.path.join(pdir, f)):
            lines.append("header %s differs (information only)" % f)
    if not same(os.path.join(tdir, "long.csv"), case.csv):
        ok = False
        lines.append("tarvimox's long CSV is not a copy of the CSV")
    if ok:
        lines.append("%d data files and the DT log byte-identical" % len(data))
    return ok, lines


def same(a, b):
    if not (os.path.exists(a) and os.path.exists(b)):
        return False
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


def strace_count(argv, outdir):
    """write/pwrite/lseek calls of one run, or None without strace."""
    if not shutil.which("strace"):
        return None
    out = os.path.join(outdir, "strace.txt")
    subprocess.run(["strace", "-f", "-c", "-o", out] + argv, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    counts = {}
    with open(out) as f:
        for line in f:
            p = line.split()
            if len(p) >= 5 and p[-1] in ("write", "pwrite64", "lseek", "writev", "pwritev", "pwritev2"):
                counts[p[-1]] = int(p[3])
    return counts


def bench_hyperfine(cmds, runs, json_path):
    """cmds: list of (name, command text, prepare text). Returns {name: [seconds]}."""
    argv = ["hyperfine", "-N", "--runs", str(runs), "--export-json", json_path, "--style", "basic"]
    for name, cmd, prep in cmds:
        argv += ["--prepare", "sh -c %s" % shlex.quote(prep)]
    for name, cmd, prep in cmds:
        argv += ["--command-name", name]
    for name, cmd, prep in cmds:
        argv.append(cmd)
    sh(argv, stdout=sys.stderr)
    with open(json_path) as f:
        res = json.load(f)["results"]
    return {r["command"]: r["times"] for r in res}


def bench_own(cmds, runs):
    out = {}
    for name, cmd, prep in cmds:
        times = []
        for i in range(runs):
            sh(prep)
            t0 = time.perf_counter()
            subprocess.run(shlex.split(cmd), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times.append(time.perf_counter() - t0)
        log("  %-9s median %.4f s over %d runs" % (name, statistics.median(times), runs))
        out[name] = times
    return out


def fmt_rate(x):
    for unit, div in (("G", 1e9), ("M", 1e6), ("k", 1e3)):
        if x >= div:
            return "%.1f%s" % (x / div, unit)
    return "%.0f" % x


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="/work/main/build", help="build directory holding tarvimox and ddf")
    ap.add_argument("--quick", action="store_true", help="smoke test: 1h and 1d, 4 channels, 3 runs")
    ap.add_argument("--sizes", help="comma list of 1h,1d,30d,365d (default 1h,1d,30d)")
    ap.add_argument("--channels", help="comma list of channel counts (default 4,6)")
    ap.add_argument("--runs", type=int, help="timed runs per command, at least 3 (default 10, 5 for 30d, 3 for 365d)")
    ap.add_argument("--work", help="scratch directory (default: a new one under $TMPDIR, removed at the end)")
    ap.add_argument("--keep", action="store_true", help="keep the scratch directory")
    ap.add_argument("--no-peer", action="store_true", help="leave out the pandas peer")
    ap.add_argument("--no-hyperfine", action="store_true", help="time by own repetition even if hyperfine is there")
    ap.add_argument("--baseline", help="another tarvimox binary (say, main's) timed in the same runs, as 'baseline'")
    a = ap.parse_args()

    sizes = (a.sizes or ("1h,1d" if a.quick else "1h,1d,30d")).split(",")
    chans = [int(c) for c in (a.channels or ("4" if a.quick else "4,6")).split(",")]
    for s in sizes:
        if s not in SPANS:
            ap.error("unknown size %r" % s)
    if a.runs is not None and a.runs < 3:
        ap.error("--runs must be at least 3: one or two runs give no median worth the name")

    tarvimox = find_program(a.build, "tarvimox", "driver", "TARVIMOX")
    ddf = find_program(a.build, "ddf", "ddftool", "DDF")
    if not tarvimox:
        sys.exit("run.py: no tarvimox under %s (build it, or set TARVIMOX=/path)" % a.build)
    if not ddf:
        sys.exit("run.py: no ddf under %s (build it, or set DDF=/path)" % a.build)
    have_hyperfine = shutil.which("hyperfine") is not None and not a.no_hyperfine

    work = a.work or tempfile.mkdtemp(prefix="tarvimox-bench-")
    os.makedirs(work, exist_ok=True)
    if not a.keep:
        atexit.register(shutil.rmtree, work, True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    for d in ("csv", "pristine", "check", "run"):
        os.makedirs(os.path.join(work, d), exist_ok=True)
    log("tarvimox: %s\nddf:      %s\nwork:     %s\ntiming:   %s" % (
        tarvimox, ddf, work, "hyperfine" if have_hyperfine else "own repetition (no hyperfine)"))

    cases = [Case(s, k, work) for k in chans for s in sizes]
    env = dict(os.environ, DDF=ddf)
    for k in chans:
        log("preparing the %d-channel data set for %d with ddf create ..." % (k, YEAR))
        sh([os.path.join(HERE, "prepare.sh"), os.path.join(work, "pristine", "k%d" % k), "LB", str(k), str(YEAR)],
           env=env)

    rows, all_ok, notes = [], True, []
    for c in cases:
        log("\n== %s: generating %s of 1 Hz samples ..." % (c.name, c.span))
        sh([PEER_PY, os.path.join(HERE, "gen_csv.py"), "-o", c.csv, "--start", c.start,
            "--duration", c.span, "--channels", str(c.k), "--seed", str(c.k)])
        csv_bytes = os.path.getsize(c.csv)
        progs = [("tarvimox", [tarvimox])] + ([("baseline", [a.baseline])] if a.baseline else []) + (
            [] if a.no_peer else [("peer", [PEER_PY, os.path.join(HERE, "peer.py")])])

        # Check run: one run each on fresh copies, RSS and byte comparison.
        chk = os.path.join(work, "check")
        rss, status = {}, {}
        for name, argv in progs:
            d = os.path.join(chk, name)
            sh(fresh_copy_cmd(c.pristine, d))
            status[name], rss[name] = timed_once(argv + c.args(d), chk, name)
            if status[name] != 0:
                all_ok = False
                notes.append("%s: %s exited with status %d in the check run; not timed" % (c.name, name, status[name]))
                log("  %s exited with status %d; its output:" % (name, status[name]))
                with open(os.path.join(chk, name + ".out"), "rb") as f:
                    log(f.read()[-2000:].decode(errors="replace"))
        d = os.path.join(chk, "floor")
        os.makedirs(d, exist_ok=True)
        _, rss["floor"] = timed_once(["sh", "-c", floor_cmd(c, d)], chk, "floor")
        if not a.no_peer and status.get("tarvimox") == 0 and status.get("peer") == 0:
            ok, lines = compare(c, os.path.join(chk, "tarvimox"), os.path.join(chk, "peer"))
            all_ok &= ok
            for line in lines:
                log("  check: " + line)
            notes.append("%s: %s" % (c.name, "identical" if ok else "DIFFERENT (" + "; ".join(lines) + ")"))
            if a.baseline and status.get("baseline") == 0:
                ok, lines = compare(c, os.path.join(chk, "baseline"), os.path.join(chk, "peer"))
                all_ok &= ok
                notes.append("%s: baseline %s" % (c.name, "identical" if ok else "DIFFERENT (" + "; ".join(lines) + ")"))
        if c.span == "1d" and status.get("tarvimox") == 0:
            dt = os.path.join(chk, "tarvimox")
            sh(fresh_copy_cmd(c.pristine, dt))
            counts = strace_count([tarvimox] + c.args(dt), chk)
            if counts is not None:
                n = sum(counts.values())
                notes.append("%s: strace -c of tarvimox: %s = %d calls for %d KiB of samples (%.2f per 4 KiB)" % (
                    c.name, "+".join("%s %d" % kv for kv in sorted(counts.items())), n,
                    c.sample_bytes // 1024, n / (c.sample_bytes / 4096)))
        for name in ("tarvimox", "baseline", "peer", "floor"):
            if os.path.isdir(os.path.join(chk, name)):
                shutil.rmtree(os.path.join(chk, name))

        # Timing: repeated runs, each on a fresh copy.
        runs = a.runs or RUNS[c.span]
        rd = os.path.join(work, "run", "d")
        cmds = []
        for name, argv in progs:
            if status[name] == 0:
                cmd = " ".join(shlex.quote(x) for x in argv + c.args(rd))
                cmds.append((name, cmd, fresh_copy_cmd(c.pristine, rd)))
        q = shlex.quote
        # The floor gets the same preparation as the programs: the copy of the data set
        # before every run changes how much freshly freed memory the run finds.
        cmds.append(("floor", "sh -c " + q(floor_cmd(c, rd)), fresh_copy_cmd(c.pristine, rd)))
        log("  timing %d runs of %s ..." % (runs, ", ".join(n for n, _, _ in cmds)))
        if have_hyperfine:
            times = bench_hyperfine(cmds, runs, os.path.join(work, "hyperfine.json"))
        else:
            times = bench_own(cmds, runs)
        shutil.rmtree(rd, ignore_errors=True)
        med = {n: statistics.median(t) for n, t in times.items()}
        for n in med:
            rows.append((c, n, med[n], len(times[n]), csv_bytes, rss.get(n), med))

    print_table(rows, notes, cases)
    return 0 if all_ok else 1


def print_table(rows, notes, cases):
    print()
    print("%-9s %-9s %10s %5s %9s %10s %9s %9s %9s %9s" % (
        "case", "program", "median s", "runs", "CSV MB/s", "samples/s", "RSS MiB", "t/peer", "t/floor",
        "t/base"))
    print("-" * 98)
    last = None
    for c, n, t, runs, csv_bytes, rss, med in rows:
        if last is not None and last is not c:
            print()
        last = c
        ratio_p = "%.4f" % (med["tarvimox"] / med["peer"]) if n == "tarvimox" and "peer" in med else ""
        ratio_f = "%.2f" % (med["tarvimox"] / med["floor"]) if n == "tarvimox" and "floor" in med else ""
        ratio_b = "%.2f" % (med["tarvimox"] / med["baseline"]) if n == "tarvimox" and "baseline" in med else ""
        print("%-9s %-9s %10.4f %5d %9.1f %10s %9s %9s %9s %9s" % (
            c.name, n, t, runs, csv_bytes / 1e6 / t, fmt_rate(c.samples / t),
            "%.1f" % (rss / 1024) if rss else "?", ratio_p, ratio_f, ratio_b))
    print()
    print("t/peer, t/floor, t/base: tarvimox's median time divided by the peer's, the floor's and the baseline's.")
    print("\nTargets (figures, not tests):")
    by = {(c.span, c.k, n): (t, rss) for c, n, t, _, _, rss, _ in rows}
    for c in cases:
        t = by.get((c.span, c.k, "tarvimox"))
        p = by.get((c.span, c.k, "peer"))
        f = by.get((c.span, c.k, "floor"))
        b = by.get((c.span, c.k, "baseline"))
        if not t:
            continue
        parts = []
        if p and c.span in ("1d", "30d"):
            parts.append("%.1fx faster than the peer (target >= 20)" % (p[0] / t[0]))
        if f and c.span in ("1d", "30d"):
            parts.append("%.2fx the floor (target <= 3)" % (t[0] / f[0]))
        if b and c.span in ("1d", "30d"):
            parts.append("%.2fx the baseline's time (target <= 1)" % (t[0] / b[0]))
        if t[1]:
            parts.append("RSS %.1f MiB (target <= 64)" % (t[1] / 1024))
        print("  %-8s %s" % (c.name + ":", "; ".join(parts)))
    for k in sorted({c.k for c in cases}):
        d1, d30 = by.get(("1d", k, "tarvimox")), by.get(("30d", k, "tarvimox"))
        if d1 and d30:
            line = "  x%d: 30d / 1d time = %.1f (target 20..35)" % (k, d30[0] / d1[0])
            # The same growth without what every run pays once (start-up, the syncs), taken
            # away as the hour's time: 30 days hold 719 hours more than one hour, a day 23,
            # so time that grows linearly gives 719 / 23 = 31.3.
            h1 = by.get(("1h", k, "tarvimox"))
            if h1 and d1[0] > h1[0]:
                line += "; without the hour's run, (30d - 1h) / (1d - 1h) = %.1f (31.3 if linear)" % (
                    (d30[0] - h1[0]) / (d1[0] - h1[0]))
            print(line)
    if notes:
        print("\nChecks:")
        for n in notes:
            print("  " + n)


if __name__ == "__main__":
    sys.exit(main())
