"""The goals of ddf and the Python package, from interleaved rounds (used by ratios.py).

Each round runs, in an order shuffled anew every round:

  check      ddf check --days 365 of a year of 6 "f4" channels at 1 s, every slot defined
  next-year  ddf next-year --year Y+1 of that station: a year of 6 channels at 1 s made anew
  create     ddf create --year Y+1 --channels 6 of another name: the same shape
  fill       bench/floor/fill_floor of that shape: the floor of both
  baseline   the same check, next-year and create by another ddf (--baseline-ddf)

Whatever a run made is removed and the folder synced before the next one. Then
bench/python_read.py (when the build holds the Python module) times ds.read of a year of one
channel against a raw read into a page-aligned array plus the NaN masking, interleaved too.
"""

import os
import random
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PY = "/usr/bin/python3"
YEAR = 2025
SLOTS = 365 * 86400  # 2025 and 2026 alike
CHANNELS = 6
CHECK_GOAL_MS = 150.0
FILL_GOAL = 1.05
READ_GOAL = 1.2


def log(msg):
    print(msg, file=sys.stderr, flush=True)


def timed(argv, env=None):
    t0 = time.perf_counter()
    r = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    return time.perf_counter() - t0, r.returncode


def remove(folder, prefix):
    for f in os.listdir(folder):
        if f.startswith(prefix) or f.startswith("." + prefix):
            p = os.path.join(folder, f)
            if os.path.isdir(p):
                for g in os.listdir(p):
                    os.remove(os.path.join(p, g))
                os.rmdir(p)
            else:
                os.remove(p)
    subprocess.run(["sync"], check=True)


def make_station(ddf, folder):
    """ST_2025: 6 "f4" channels at 1 s, every slot a value (numpy)."""
    import numpy as np
    name = os.path.join(folder, "ST_%d" % YEAR)
    subprocess.run([ddf, "create", name, "--year", str(YEAR), "--channels", str(CHANNELS)],
                   check=True, stdout=subprocess.DEVNULL)
    rng = np.random.default_rng(30)
    for c in range(1, CHANNELS + 1):
        (rng.standard_normal(SLOTS).astype("<f4") + np.float32(12)).tofile("%s.%d" % (name, c))
    subprocess.run(["sync"], check=True)
    return os.path.join(folder, "ST")


def run(build, rounds, work, baseline_ddf=None):
    """(report lines, all runs exited as they should)."""
    ddf = os.path.join(build, "src", "ddftool", "ddf")
    fill = os.path.join(build, "bench", "fill_floor")
    if not (os.access(ddf, os.X_OK) and os.access(fill, os.X_OK)):
        return ["ddf goals: no ddf or bench/fill_floor under %s (build it)" % build], False
    folder = os.path.join(work, "ddf")
    os.makedirs(folder, exist_ok=True)
    log("== ddf: a year of %d channels at 1 s ..." % CHANNELS)
    base = make_station(ddf, folder)
    nxt = YEAR + 1
    # The header the floor puts in place: next-year's own, made once.
    subprocess.run([ddf, "next-year", base, "--year", str(nxt)], check=True, stdout=subprocess.DEVNULL)
    header = os.path.join(folder, "header.ddf")
    with open("%s_%d.ddf" % (base, nxt), "rb") as f, open(header, "wb") as g:
        g.write(f.read())
    remove(folder, "ST_%d" % nxt)

    def programs(tool, tag):
        check = [tool, "check", base, "--days", "365", "--now", "%d-12-31T23:59:59" % YEAR]
        return {
            "check" + tag: (check, None),
            "next-year" + tag: ([tool, "next-year", base, "--year", str(nxt)], "ST_%d" % nxt),
            "create" + tag: ([tool, "create", os.path.join(folder, "CR_%d" % nxt), "--year", str(nxt),
                              "--channels", str(CHANNELS)], "CR_%d" % nxt),
        }

    progs = programs(ddf, "")
    progs["fill"] = ([fill, os.path.join(folder, "FL_%d" % nxt), str(CHANNELS), str(SLOTS), "f4", header],
                     "FL_%d" % nxt)
    if baseline_ddf:
        progs.update(programs(baseline_ddf, " (baseline)"))
    times = {n: [] for n in progs}
    ok = True
    log("   %d rounds of %s ..." % (rounds, ", ".join(progs)))
    for r in range(rounds):
        order = list(progs)
        random.shuffle(order)
        for n in order:
            argv, made = progs[n]
            t, rc = timed(argv)
            # check: 1 (WARNING, next year's data set missing within 31 days of New Year)
            if rc not in ((0, 1) if n.startswith("check") else (0,)):
                log("   %s: exit status %d in round %d" % (n, rc, r + 1))
                ok = False
            times[n].append(t)
            if made:
                remove(folder, made)

    def med(n):
        return statistics.median(times[n]) * 1e3

    def ratio(a, b):
        return statistics.median(x / y for x, y in zip(times[a], times[b]))

    lines = ["", "ddf: medians of %d interleaved rounds (ms)" % rounds, ""]
    for n in progs:
        lines.append("  %-24s %8.1f" % (n, med(n)))
    lines += ["", "Goals (ddf)"]
    c = med("check")
    lines.append("  %-24s %8.1f ms  goal <= %g ms   %s" % ("check --days 365", c, CHECK_GOAL_MS,
                                                          "met" if c <= CHECK_GOAL_MS else "NOT met"))
    for n in ("next-year", "create"):
        v = ratio(n, "fill")
        lines.append("  %-24s %8.2f     goal <= %g      %s" % (n + " / fill floor", v, FILL_GOAL,
                                                             "met" if v <= FILL_GOAL else "NOT met"))
    if baseline_ddf:
        for n in ("check", "next-year", "create"):
            lines.append("  %-24s %8.2f" % (n + " / baseline", ratio(n, n + " (baseline)")))
    remove(folder, "ST_")
    lines += python_read(build, rounds)
    return lines, ok


def python_read(build, rounds):
    """bench/python_read.py's lines, with the goal judged."""
    path = os.path.join(build, "python")
    if not os.path.isdir(os.path.join(path, "ddf")):
        return ["", "Python ds.read: no Python module under %s; left out" % build]
    log("== Python: ds.read of a year of one channel ...")
    env = dict(os.environ, PYTHONPATH=path)
    r = subprocess.run([PY, os.path.join(HERE, "python_read.py"), "--runs", str(rounds)],
                       env=env, capture_output=True, text=True)
    if r.returncode != 0:
        return ["", "Python ds.read: python_read.py failed:", r.stderr]
    out = r.stdout.rstrip("\n").splitlines()
    lines = ["", "Python: " + out[0]] + out[1:]
    for line in out:
        if line.strip().startswith("read / (aligned read"):
            v = float(line.split()[-4])
            lines.append("  %-24s %8.2f     goal <= %g      %s" % ("ds.read / aligned read", v, READ_GOAL,
                                                                 "met" if v <= READ_GOAL else "NOT met"))
    return lines
