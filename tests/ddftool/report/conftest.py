"""Three stations made by the real converter, and ddf report run over them.

The window ends at NOW (given with --now) and starts seven days before it, so it crosses New
Year: every station has the data sets ST_2025 and ST_2026 and one logger file that runs over
midnight. FRESH sends a sample a minute up to two minutes before NOW; GAPPY the same with 90
minutes missing and three battery samples below 11.8 V; STOPPED stopped four days before NOW.
"""
import datetime as dt
import math
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[3]
NOW = dt.datetime(2026, 1, 2, 12, 0, 0)
START = NOW - dt.timedelta(days=7)
STEP = dt.timedelta(minutes=1)
GAP = (dt.datetime(2025, 12, 31, 10, 0), dt.datetime(2025, 12, 31, 11, 30))
LOW = [dt.datetime(2026, 1, 1, 3, m) for m in range(3)]


def binary(var, default):
    path = pathlib.Path(os.environ.get(var, ROOT / "build" / default))
    if not path.is_file():
        pytest.skip(f"{path} not built")
    return str(path)


def stamp(t):
    return t.strftime("%Y-%m-%dT%H:%M:%S.000")


def values(t):
    """Battery, panel and temperature of a sample at t: smooth, never at a limit."""
    x = (t - START).total_seconds() / 3600
    return [12.4 + 0.3 * math.sin(x / 3), 14 + 4 * math.sin(x / 5), -3 + 0.1 * (x % 24)]


def samples(first, last, skip=None, low=()):
    t = first
    while t <= last:
        if not (skip and skip[0] <= t < skip[1]):
            v = values(t)
            if t in low:
                v[0] = 11.5
            yield t, v
        t += STEP


class Report:
    """The stations' folder and the programs."""

    def __init__(self, root):
        self.root = root
        self.ddf = binary("DDF_BINARY", "src/ddftool/ddf")
        self.tarvimox = binary("TARVIMOX_BINARY", "src/driver/tarvimox")

    def run(self, *args, check=True):
        r = subprocess.run([self.ddf, *map(str, args)], capture_output=True, text=True)
        if check:
            assert r.returncode == 0, f"ddf {' '.join(map(str, args))}: {r.stderr}"
        return r

    def station(self, name, rows, channels=3, years=(2025, 2026), names="Battery,Panel,Temp"):
        base = self.root / name
        for y in years:
            self.run("create", f"{base}_{y}", "--year", y, "--channels", channels, "--sampling", "1m",
                     "--names", names, "--site", f"{name} hut", "--latitude", "50.25",
                     "--longitude", "19.5", "--height", "350 m", "--comment", "test station")
        if rows:
            csv = self.root / f"{name}.csv"
            csv.write_text("".join(f"{stamp(t)},G," + ",".join(f"{x:.4f}V" for x in v[:channels]) + "\n"
                                   for t, v in rows))
            r = subprocess.run([self.tarvimox, str(csv), str(base), str(self.root / f"{name}_long.csv"),
                                str(self.root / f"{name}_dt.log"), str(channels)],
                               capture_output=True, text=True, env={**os.environ, "NO_COLOR": "1"})
            assert r.returncode == 0, r.stdout + r.stderr
        return base

    def report(self, out, *bases, extra=()):
        return self.run("report", *bases, "-o", out, "--now", stamp(NOW), *extra, check=False)

    def dump(self, base):
        """Every slot of the window from ddf dump: (time, [field texts])."""
        rows = []
        for y, opt in ((2025, "--from"), (2026, "--to")):
            edge = START if y == 2025 else NOW
            for line in self.run("dump", f"{base}_{y}", opt, stamp(edge)).stdout.splitlines():
                f = line.split(",")
                rows.append((f[0], f[1:]))
        return rows


@pytest.fixture(scope="session")
def fleet(tmp_path_factory):
    """The three stations and the report over them: (Report, folder, the run)."""
    root = tmp_path_factory.mktemp("fleet")
    rep = Report(root)
    first = dt.datetime(2025, 12, 29)
    rep.station("FRESH", samples(first, NOW - 2 * STEP))
    rep.station("GAPPY", samples(first, NOW - STEP, skip=GAP, low=LOW))
    rep.station("STOPPED", samples(dt.datetime(2025, 12, 27), NOW - dt.timedelta(days=4)))
    out = root / "pages"
    run = rep.report(out, root / "FRESH", root / "GAPPY", root / "STOPPED", extra=("--min", "Battery=11.8"))
    return rep, out, run
