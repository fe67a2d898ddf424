#!/usr/bin/env python3
"""Generate logger CSV files for the benchmarks.

One line per sample, written the way the logger writes them:

    2025-03-05T14:07:09.250,G,12.345V,-0.071V

Values are volts with three decimals (printf "%.3f" style, so a small negative
value can come out as -0.000). Every channel is a slowly varying signal
(daily cycle, random-walk drift) with measurement noise. A few event lines
with the marker E are mixed in; the converter skips them. Output is
deterministic for a given seed and set of options.

Uses numpy for vectorised formatting when it is importable (about a second
for 30 days at 1 Hz); otherwise it falls back to plain Python, chunked.
"""

import argparse
import datetime as _dt
import math
import random
import re
import sys

try:
    import numpy as np
except ImportError:  # plain Python fallback below
    np = None

CHUNK = 1 << 20  # samples per chunk; part of the deterministic output
EVENT_TEXTS = ["POWER ON", "LOW BATTERY", "CARD SYNC", "CLOCK SET", "DOOR OPEN"]

# Per channel: mean level, daily amplitude, drift step, noise (all volts).
# Battery, temperature sensor, bipolar bridge, small offset, solar, wind.
PROFILES = [
    (12.60, 0.45, 0.0004, 0.004),
    (0.750, 0.120, 0.0002, 0.002),
    (0.000, 2.100, 0.0010, 0.015),
    (0.000, 0.030, 0.0001, 0.003),
    (2.400, 2.300, 0.0008, 0.010),
    (-1.200, 0.600, 0.0020, 0.050),
]


def parse_span(text):
    """Span like 1h, 30d, 90m, 45s, 1.5 (seconds) -> seconds (float)."""
    m = re.fullmatch(r"\s*([0-9]*\.?[0-9]+)\s*([smhd]?)\s*", text)
    if not m:
        raise argparse.ArgumentTypeError(f"bad span: {text!r}")
    unit = {"": 1, "s": 1, "m": 60, "h": 3600, "d": 86400}[m.group(2)]
    return float(m.group(1)) * unit


def parse_start(text):
    for fmt in ("%Y-%m-%dT%H:%M:%S.%f", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d"):
        try:
            return _dt.datetime.strptime(text, fmt)
        except ValueError:
            pass
    raise argparse.ArgumentTypeError(f"bad start: {text!r} (want YYYY-MM-DD[THH:MM:SS[.fff]])")


def profile(ch):
    base, amp, drift, noise = PROFILES[ch % len(PROFILES)]
    if ch >= len(PROFILES):  # more channels than profiles: shift the level
        base += 0.5 * (ch // len(PROFILES))
    return base, amp, drift, noise


def signal_np(rng, tsec, ch, state):
    """Values of channel ch at times tsec (seconds from midnight of day 0)."""
    base, amp, drift, noise = profile(ch)
    phase = 0.7 * ch
    day = 2 * np.pi * tsec / 86400.0
    walk = state[ch] + np.cumsum(rng.normal(0.0, drift, tsec.size))
    state[ch] = walk[-1]
    return base + amp * np.sin(day - phase) + walk + rng.normal(0.0, noise, tsec.size)


def format_values_np(v):
    """Fields ',sDDD.FFFV' as a (n, 10) byte array and a keep mask."""
    n = v.size
    neg = v < 0  # the sign of the unrounded value, as printf writes it
    m = np.rint(np.abs(v) * 1000.0).astype(np.int64)
    if m.size and m.max() >= 1000000:
        raise SystemExit("gen_csv: value beyond 999.999 V")
    ip, fp = m // 1000, m % 1000
    out = np.empty((n, 10), np.uint8)
    keep = np.ones((n, 10), bool)
    out[:, 0] = ord(",")
    out[:, 1] = ord("-")
    keep[:, 1] = neg
    out[:, 2] = 48 + ip // 100
    keep[:, 2] = ip >= 100
    out[:, 3] = 48 + ip // 10 % 10
    keep[:, 3] = ip >= 10
    out[:, 4] = 48 + ip % 10
    out[:, 5] = ord(".")
    out[:, 6] = 48 + fp // 100
    out[:, 7] = 48 + fp // 10 % 10
    out[:, 8] = 48 + fp % 10
    out[:, 9] = ord("V")
    return out, keep


def format_stamps_np(abs_ms):
    """'YYYY-MM-DDThh:mm:ss.fff' for ms since 1970 as a (n, 23) byte array."""
    day = abs_ms // 86400000
    tod = abs_ms % 86400000
    days = np.arange(day.min(), day.max() + 1)
    dtext = np.datetime_as_string(days.astype("datetime64[D]"), unit="D").astype("S10")
    dbytes = dtext.view(np.uint8).reshape(-1, 10)
    out = np.empty((abs_ms.size, 23), np.uint8)
    out[:, 0:10] = dbytes[day - days[0]]
    h, rest = tod // 3600000, tod % 3600000
    mi, rest = rest // 60000, rest % 60000
    s, ms = rest // 1000, rest % 1000
    out[:, 10] = ord("T")
    out[:, 11], out[:, 12] = 48 + h // 10, 48 + h % 10
    out[:, 13] = ord(":")
    out[:, 14], out[:, 15] = 48 + mi // 10, 48 + mi % 10
    out[:, 16] = ord(":")
    out[:, 17], out[:, 18] = 48 + s // 10, 48 + s % 10
    out[:, 19] = ord(".")
    out[:, 20], out[:, 21], out[:, 22] = 48 + ms // 100, 48 + ms // 10 % 10, 48 + ms % 10
    return out


def write_numpy(out, start_ms, period_ms, count, channels, events, seed, eol):
    rng = np.random.default_rng(seed)
    state = [0.0] * channels
    ev_rng = np.random.default_rng(seed + 1)
    ev_at = np.unique(ev_rng.integers(0, max(count, 1), events)) if events else np.empty(0, np.int64)
    midnight = (start_ms // 86400000) * 86400000
    for lo in range(0, count, CHUNK):
        n = min(CHUNK, count - lo)
        i = np.arange(lo, lo + n, dtype=np.int64)
        abs_ms = start_ms + i * period_ms
        tsec = (abs_ms - midnight) / 1000.0
        parts = [format_stamps_np(abs_ms)]
        keeps = [np.ones((n, 23), bool)]
        marker = np.frombuffer(b",G", np.uint8)
        parts.append(np.broadcast_to(marker, (n, 2)))
        keeps.append(np.ones((n, 2), bool))
        for ch in range(channels):
            f, k = format_values_np(signal_np(rng, tsec, ch, state))
            parts.append(f)
            keeps.append(k)
        parts.append(np.broadcast_to(np.frombuffer(eol, np.uint8), (n, len(eol))))
        keeps.append(np.ones((n, len(eol)), bool))
        rows = np.concatenate(parts, axis=1)
        keep = np.concatenate(keeps, axis=1)
        data = rows[keep].tobytes()
        ends = np.cumsum(keep.sum(axis=1))  # byte offset just after each line
        mine = ev_at[(ev_at >= lo) & (ev_at < lo + n)]
        pos = 0
        for e in mine:  # an event line right after sample e, same time stamp
            cut = int(ends[e - lo])
            out.write(data[pos:cut])
            stamp = rows[e - lo, :23].tobytes()
            text = EVENT_TEXTS[int(e) % len(EVENT_TEXTS)]
            out.write(stamp + b",E," + text.encode() + eol)
            pos = cut
        out.write(data[pos:])


def write_plain(out, start_ms, period_ms, count, channels, events, seed, eol):
    rng = random.Random(seed)
    ev_at = set(random.Random(seed + 1).randrange(max(count, 1)) for _ in range(events))
    state = [0.0] * channels
    epoch = _dt.datetime(1970, 1, 1)
    midnight = (start_ms // 86400000) * 86400000
    lines = []
    for i in range(count):
        ms = start_ms + i * period_ms
        t = epoch + _dt.timedelta(milliseconds=ms)
        stamp = t.strftime("%Y-%m-%dT%H:%M:%S.") + "%03d" % (ms % 1000)
        tsec = (ms - midnight) / 1000.0
        vals = []
        for ch in range(channels):
            base, amp, drift, noise = profile(ch)
            state[ch] += rng.gauss(0.0, drift)
            v = base + amp * math.sin(2 * math.pi * tsec / 86400.0 - 0.7 * ch) + state[ch] + rng.gauss(0.0, noise)
            vals.append(("-" if v < 0 else "") + "%.3fV" % abs(v))
        lines.append(stamp + ",G," + ",".join(vals) + eol.decode())
        if i in ev_at:
            lines.append(stamp + ",E," + EVENT_TEXTS[i % len(EVENT_TEXTS)] + eol.decode())
        if len(lines) >= 65536:
            out.write("".join(lines).encode())
            lines.clear()
    out.write("".join(lines).encode())


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("-o", "--output", required=True, help="CSV file to write ('-' for stdout)")
    ap.add_argument("--start", type=parse_start, default=parse_start("2025-03-05"),
                    help="time stamp of the first sample, YYYY-MM-DD[THH:MM:SS[.fff]] (default 2025-03-05)")
    ap.add_argument("--duration", type=parse_span, default=parse_span("1h"),
                    help="span covered: 45s, 90m, 1h, 30d, ... (default 1h)")
    rate = ap.add_mutually_exclusive_group()
    rate.add_argument("--rate", type=float, help="samples per second (default 1)")
    rate.add_argument("--period", type=parse_span, help="time between samples, e.g. 0.25s, 10s, 1m")
    ap.add_argument("--channels", type=int, default=4, help="values per line, 1..99 (default 4)")
    ap.add_argument("--events", type=int, default=None,
                    help="number of E event lines (default: one per 20000 samples, at least 3)")
    ap.add_argument("--crlf", action="store_true", help="end lines with CR LF")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--plain", action="store_true", help="force the plain Python writer")
    a = ap.parse_args(argv)

    period = a.period if a.period is not None else 1.0 / (a.rate if a.rate else 1.0)
    period_ms = round(period * 1000)
    if period_ms <= 0 or abs(period_ms - period * 1000) > 1e-6:
        ap.error("the sampling period must be a whole number of milliseconds")
    if not 1 <= a.channels <= 99:
        ap.error("--channels must be 1..99")
    count = int(round(a.duration * 1000)) // period_ms
    events = a.events if a.events is not None else max(3, count // 20000)
    start_ms = round((a.start - _dt.datetime(1970, 1, 1)).total_seconds() * 1000)
    eol = b"\r\n" if a.crlf else b"\n"

    out = sys.stdout.buffer if a.output == "-" else open(a.output, "wb")
    try:
        writer = write_plain if (np is None or a.plain) else write_numpy
        writer(out, start_ms, period_ms, count, a.channels, events, a.seed, eol)
    finally:
        if out is not sys.stdout.buffer:
            out.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
