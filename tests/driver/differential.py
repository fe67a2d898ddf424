#!/usr/bin/python3
"""Differential test of the converter: a new tarvimox against a reference build on random inputs.

    differential.py NEW REFERENCE DDF [--cases N] [--seed S] [--keep DIR]

Each case makes a folder with small data sets (made once with DDF, then copied), a random
logger CSV file, an archive and a DT log, and runs both binaries on identical copies of it in
the same place, under the same environment: the read budget small (the check and the second
reading in blocks, on worker threads) or the default (held whole), bad lines stopping the
run or skipped, now and then an append that fails (the file is then read itself), a data set
missing, years that span New Year, a CHANNELS the data set lacks. Exit status, standard
output, standard error and every file left in the folder (names and bytes) must be equal.
Prints one line per differing case and the tally; exit status 1 when any case differs.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

CODES = ["f4", "f4", "u2", "u3", "u4"]


def stamp(t_ms, rng, odd=0.0):
    """The logger's stamp of t_ms (ms since 2000-01-01); with the chance odd, one without its
    fraction (a bad line) or with four decimals."""
    import datetime as dt
    d = dt.datetime(2000, 1, 1) + dt.timedelta(milliseconds=t_ms)
    text = d.strftime("%Y-%m-%dT%H:%M:%S") + ".%03d" % (d.microsecond // 1000)
    r = rng.random()
    if r < odd:
        text = text[:-4]
    elif r < 2 * odd:
        text += "7"
    return text


def value(rng):
    r = rng.random()
    if r < 0.6:
        return "%.3f" % rng.uniform(-30, 30)
    if r < 0.65:
        return "-0.000"
    if r < 0.72:
        return str(rng.randint(-70000, 70000))
    if r < 0.78:
        return "%.*f" % (rng.randint(0, 9), rng.uniform(-1e6, 1e6))
    if r < 0.82:
        return "%.3e" % rng.uniform(-1e40, 1e40)
    if r < 0.86:
        return rng.choice(["1.7e38", "3e39", "-3e39", "1.5e38", "65535", "16777215", "0.0005",
                           "123456789012345678", "12.3456789012345678", "+5.5", ".5", "5."])
    return "%.2f" % rng.uniform(0, 5000)


def bad_line(rng, t_ms, channels):
    s = stamp(t_ms, rng)
    kinds = [
        lambda: s.replace("-", "/", 1) + ",G," + ",".join(value(rng) + "V" for _ in range(channels)),
        lambda: s + ",G," + ",".join(value(rng) + "V" for _ in range(channels - 1)),
        lambda: s + ",G," + "x1.0V" + ",1.0V" * (channels - 1),
        lambda: s[:13] + ":99" + s[16:] + ",G," + ",".join("1.0V" for _ in range(channels)),
        lambda: "garbage line \x01\x7f",
        lambda: s + ",G," + ",".join("1.0" for _ in range(channels)),
        lambda: "",
    ]
    return rng.choice(kinds)()


def make_csv(rng, start_ms, channels, n, with_bad):
    lines = []
    t = start_ms
    step = rng.choice([1000, 1000, 1000, 500, 2000, 10000])
    for i in range(n):
        r = rng.random()
        if r < 0.01:
            t += step * rng.randint(2, 50)  # a gap
        elif r < 0.015:
            t -= step * rng.randint(1, 5)  # back in time
        elif r < 0.02:
            pass  # the same stamp twice
        else:
            t += step
        if rng.random() < 0.01:
            lines.append(stamp(t, rng) + ",E," + rng.choice(["POWER ON", "CARD SYNC", "LOW BATTERY"]))
            continue
        if with_bad and rng.random() < 0.002:
            lines.append(bad_line(rng, t, channels))
            continue
        fields = [value(rng) + "V" for _ in range(rng.choice([channels] * 8 + [channels + 1, 6]))]
        if rng.random() < 0.005:
            fields.append("extra")
        line = stamp(t, rng, 0.002 if with_bad else 0.0) + ",G," + ",".join(fields)
        if rng.random() < 0.003:
            line = " " + line.replace(",", " , ", 1)
        lines.append(line)
    eol = "\r\n" if rng.random() < 0.1 else "\n"
    text = eol.join(lines)
    if rng.random() < 0.9:
        text += eol
    return text.encode()


def ms_of(year, month, day, hour=0):
    import datetime as dt
    return int((dt.datetime(year, month, day, hour) - dt.datetime(2000, 1, 1)).total_seconds() * 1000)


class Sets:
    """Pristine data sets, made once per shape with the ddf program."""

    def __init__(self, ddf, root):
        self.ddf, self.root, self.made = ddf, root, {}

    def get(self, name, channels, code, start, length, factors):
        key = (name, channels, code, start, length, factors)
        if key not in self.made:
            d = os.path.join(self.root, "set%d" % len(self.made))
            os.makedirs(d)
            scale, sens, base = factors
            subprocess.run([self.ddf, "create", os.path.join(d, name), "--start", start, "--length", str(length),
                            "--channels", str(channels), "--code", code, "--sampling", "1s",
                            "--scale", scale, "--sensitivity", sens, "--base", base],
                           check=True, stdout=subprocess.DEVNULL)
            self.made[key] = d
        return self.made[key]


def make_case(rng, sets, where):
    channels = rng.randint(1, 6)
    new_year = rng.random() < 0.15
    n = rng.choice([5, 9, 40, 300, 2000, 6000, 6000, 20000, 50000])
    if new_year:
        start_ms = ms_of(2025, 12, 31, 23) + 3600 * 1000 - rng.randint(1, n) * 1000
    else:
        start_ms = ms_of(2025, 3, 5) + rng.randint(0, 86400) * 1000
    csv = make_csv(rng, start_ms, channels, n, rng.random() < 0.25)
    code = rng.choice(CODES)
    factors = rng.choice([("1", "1", "0"), ("1", "1", "0"), ("0.001", "1", "0"), ("0.01", "2", "-5"),
                          ("0.5", "1", "100")])
    set_channels = channels if rng.random() < 0.9 else rng.randint(1, 6)
    os.makedirs(where)
    if new_year:
        starts = [("LB_2025", "2025-12-30", 2 * 86400), ("LB_2026", "2026-01-01", 86400)]
    else:
        starts = [("LB_2025", "2025-03-04T12:00", 3 * 86400)]
    if rng.random() < 0.05:
        starts = starts[:1] if new_year else []  # a data set missing
    for name, start, length in starts:
        src = sets.get(name, set_channels, code, start, length, factors)
        for f in os.listdir(src):
            shutil.copy(os.path.join(src, f), os.path.join(where, f))
    with open(os.path.join(where, "part.csv"), "wb") as f:
        f.write(csv)
    archive = os.path.join(where, "long.csv")
    r = rng.random()
    if r < 0.05:
        os.mkdir(archive)  # the append fails: the latest file is read itself
    elif r < 0.5:
        with open(archive, "wb") as f:
            f.write(b"2025-01-01T00:00:00.000,G,1.0V\n" + (b"cut line" if rng.random() < 0.3 else b""))
    if rng.random() < 0.5:
        with open(os.path.join(where, "dt.log"), "w") as f:
            f.write("old\n")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "NO_COLOR": "1"}
    if rng.random() < 0.6:
        env["TARVIMOX_READ_BUDGET"] = rng.choice(["64", "200", "1K", "4K", "64K"])
    if rng.random() < 0.4:
        env["TARVIMOX_BAD_LINES"] = "skip"
    arg_channels = str(channels) if rng.random() < 0.97 else rng.choice(["0", "7", "x"])
    return env, arg_channels


def snapshot(where):
    files = {}
    for root, dirs, names in os.walk(where):
        for n in names + [d for d in dirs if not os.listdir(os.path.join(root, d))]:
            p = os.path.join(root, n)
            rel = os.path.relpath(p, where)
            files[rel] = open(p, "rb").read() if os.path.isfile(p) else b"<folder>"
    return files


def run(binary, where, env, channels):
    argv = [binary, os.path.join(where, "part.csv"), os.path.join(where, "LB"), os.path.join(where, "long.csv"),
            os.path.join(where, "dt.log"), channels]
    r = subprocess.run(argv, env=env, capture_output=True, timeout=120)
    return r.returncode, r.stdout, r.stderr, snapshot(where)


def differences(a, b):
    out = []
    for i, what in enumerate(["exit status", "standard output", "standard error"]):
        if a[i] != b[i]:
            out.append(what)
    fa, fb = a[3], b[3]
    for n in sorted(set(fa) | set(fb)):
        if fa.get(n) != fb.get(n):
            out.append("file " + n)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("new")
    ap.add_argument("reference")
    ap.add_argument("ddf")
    ap.add_argument("--cases", type=int, default=120)
    ap.add_argument("--seed", type=int, default=30)
    ap.add_argument("--keep", help="keep the folders of differing cases here")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    tmp = tempfile.mkdtemp(prefix="tarvimox-differential-")
    try:
        sets = Sets(a.ddf, os.path.join(tmp, "sets"))
        failed = 0
        for i in range(a.cases):
            case = os.path.join(tmp, "case")
            pristine = os.path.join(tmp, "pristine")
            env, channels = make_case(rng, sets, pristine)
            results = []
            for binary in (a.reference, a.new):
                shutil.rmtree(case, ignore_errors=True)
                shutil.copytree(pristine, case, symlinks=True)
                results.append(run(binary, case, env, channels))
            diff = differences(results[0], results[1])
            if diff:
                failed += 1
                print("case %d (%s, CHANNELS %s): %s differ" % (
                    i, " ".join("%s=%s" % kv for kv in sorted(env.items()) if kv[0].startswith("TARVIMOX")),
                    channels, ", ".join(diff)))
                if a.keep:
                    shutil.copytree(pristine, os.path.join(a.keep, "case%d" % i), symlinks=True)
            shutil.rmtree(pristine)
        print("%d passed, %d failed" % (a.cases - failed, failed))
        return 1 if failed else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
