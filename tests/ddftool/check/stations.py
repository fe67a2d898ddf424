"""Stations made by the real programs for the tests of ddf check: data sets from ddf create, samples
from the converter, header texts changed afterwards where a test wants bytes that no command line
gives."""
import datetime as dt
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[3]


def binary(var, default):
    path = pathlib.Path(os.environ.get(var, ROOT / "build" / default))
    if not path.is_file():
        pytest.skip(f"{path} not built")
    return str(path.resolve())


def stamp(t):
    return t.strftime("%Y-%m-%dT%H:%M:%S.000")


class Programs:
    def __init__(self):
        self.ddf = binary("DDF_BINARY", "src/ddftool/ddf")
        self.tarvimox = binary("TARVIMOX_BINARY", "src/driver/tarvimox")
        self.env = {**os.environ, "TZ": "UTC", "NO_COLOR": "1"}

    def run(self, *args, cwd=None):
        """ddf with args (str or bytes): (status, stdout bytes, stderr bytes)."""
        r = subprocess.run([self.ddf, *[a if isinstance(a, bytes) else str(a) for a in args]],
                           capture_output=True, env=self.env, cwd=cwd)
        return r.returncode, r.stdout, r.stderr

    def station(self, base, years, names=("Batt", "Solar", "T"), first=None, last=None, step=60,
                sampling="1m", site="hut", comment="test station"):
        """Data sets BASE_YEAR (bytes or str base) with channels names, then samples every step
        seconds from first to last (datetimes) through the converter."""
        base = os.fsencode(base)
        for y in years:
            st, _, err = self.run("create", base + b"_%d" % y, "--year", y, "--channels", len(names),
                                  "--sampling", sampling, "--names", ",".join(names), "--site", site,
                                  "--comment", comment)
            assert st == 0, err
        if first is not None:
            # Channel k reads 12.5 + k; the first one falls to 12.1 on the last line.
            lines = []
            t = first
            while t <= last:
                values = [12.5 + k for k in range(len(names))]
                if t + dt.timedelta(seconds=step) > last:
                    values[0] = 12.1
                lines.append(f"{stamp(t)},G," + ",".join(f"{v:.1f}V" for v in values) + "\r\n")
                t += dt.timedelta(seconds=step)
            csv = base + b".csv"
            pathlib.Path(os.fsdecode(csv)).write_text("".join(lines))
            r = subprocess.run([self.tarvimox, csv, base, base + b"_long.csv", base + b"_dt.log", str(len(names))],
                               capture_output=True, env=self.env)
            assert r.returncode == 0, r.stdout + r.stderr
        return base


def set_header_text(set_name, replacements):
    """Puts bytes into a header's values: each (key, old, new) turns the value key{old} into
    key{new} ('}' doubled, as the header text writes it)."""
    path = os.fsencode(set_name) + b".ddf"
    with open(path, "rb") as f:
        text = f.read()
    for key, old, new in replacements:
        was = key + b"{" + old.replace(b"}", b"}}") + b"}"
        assert was in text, (was, text)
        text = text.replace(was, key + b"{" + new.replace(b"}", b"}}") + b"}", 1)
    with open(path, "wb") as f:
        f.write(text)
