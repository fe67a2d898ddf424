#!/usr/bin/python3
"""The pandas + numpy peer of tarvimox, for the benchmarks.

    peer.py LATEST_CSV DDF_BASE LONG_CSV DT_LOG CHANNELS

Does the converter's job the way a data engineer would script it: append the
latest logger CSV to the long CSV, parse it with pandas, place every sample by
index into the yearly DDF data set(s) BASE_YYYY, encode with numpy, write the
channel data files in place (one positioned write per channel block), write
the DT log and write the header back. The data files it leaves are meant to be
byte-identical to the converter's for the same inputs.

Scope: well-formed input. Where the converter reports a bad line or a missing
data set, this script stops with a message and exit status 1 before any data
set is touched (the long CSV has already been appended to, as in the converter).
"""

import io
import os
import re
import sys
import datetime as _dt

import numpy as np
import pandas as pd

BLOCK = 64 << 20  # bytes of CSV parsed per pandas call

# Sample codes: name -> (width, wBase, tValid / undefined word), "f4" apart.
UNSIGNED = {"u2": (2, 32767.5, 65535), "u3": (3, 8388607.5, 16777215), "u4": (4, 2147483647.5, 4294967295)}
MAX_VALID = np.float32(1e38)          # largest f4 value stored as defined
T_UNDEF = float(np.float32(1.5e38))   # values at or above count as undefined (compared in double)
UNDEF = np.float32(2e38)              # f4 undefined sample, bytes 99 76 16 7F
F32_MAX = float(np.finfo(np.float32).max)

EPOCH = _dt.datetime(1970, 1, 1)
US = 1_000_000


class PeerError(Exception):
    pass


# ---------------------------------------------------------------- dates, spans

MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]


def frac_us(digits):
    """Decimals of a second -> microseconds, rounded half up on the 7th decimal."""
    d = (digits[:7] + "0000000")[:7]
    return (int(d) + 5) // 10


def date_us(day, month, year, h, mi, s, us):
    """Microseconds since 1970 of a broken-down date; days beyond the month run on."""
    base = _dt.datetime(year, month, 1) - EPOCH
    days = base.days + day - 1
    return ((days * 24 + h) * 60 + mi) * 60 * US + s * US + us


def parse_header_date(text):
    m = re.fullmatch(r"\s*(\d+)\.(\d+)\.(\d+)\s+(\d+):(\d+):(\d+)(?:\.(\d*))?\s*", text)
    if m:
        d, mo, y, h, mi, s = (int(x) for x in m.groups()[:6])
    else:
        m = re.fullmatch(r"\s*(\d+) +([A-Za-z]{3})\s*(\d+)\s+(\d+):(\d+):(\d+)(?:\.(\d*))?\s*", text)
        if not m or m.group(2).upper() not in MONTHS:
            raise PeerError(f"bad date in header: {text!r}")
        d, y, h, mi, s = int(m.group(1)), int(m.group(3)), int(m.group(4)), int(m.group(5)), int(m.group(6))
        mo = MONTHS.index(m.group(2).upper()) + 1
    if not (1 <= d <= 31 and 1 <= mo <= 12):
        raise PeerError(f"bad date in header: {text!r}")
    return date_us(d, mo, y, h, mi, s, frac_us(m.group(7) or ""))


def date_text(t_us, decimals):
    """Date text: DD.MM.YYYY hh:mm:ss and the first `decimals` digits of the second."""
    days, rest = divmod(t_us, 86400 * US)
    d = EPOCH + _dt.timedelta(days=days)
    sec, us = divmod(rest, US)
    h, sec = divmod(sec, 3600)
    mi, sec = divmod(sec, 60)
    s = "%02d.%02d.%04d %02d:%02d:%02d" % (d.day, d.month, d.year, h, mi, sec)
    return s + "." + ("%06d" % us)[:decimals] if decimals > 0 else s


def parse_span(text):
    """Span text ("1s", "1m 30s", ".25s", "2") -> microseconds."""
    total, pos, ok, n = 0, 0, False, len(text)
    while True:
        while pos < n and text[pos] == " ":
            pos += 1
        if pos == n:
            break
        m = re.compile(r"(\d*)(\.(\d*))?").match(text, pos)
        if not (m.group(1) or m.group(3)):
            ok = False
            break
        pos = m.end()
        while pos < n and text[pos] == " ":
            pos += 1
        unit = "s"
        if pos < n and not text[pos].isdigit():
            unit, pos = text[pos], pos + 1
        if unit not in "smhd":
            ok = False
            break
        total += int(m.group(1) or 0) * {"s": 1, "m": 60, "h": 3600, "d": 86400}[unit] * US
        if m.group(2) is not None:
            if unit != "s":
                ok = False
                break
            total += frac_us(m.group(3))
        ok = True
    if not ok:
        raise PeerError(f"bad span in header: {text!r}")
    return total


def span_text(us):
    if us == 0:
        return "0s"
    out, sep = [], None
    if us < 0:
        out.append("-")
        sep, us = " ", -us
    us, micro = divmod(us, US)
    us, s = divmod(us, 60)
    us, m = divmod(us, 60)
    d, h = divmod(us, 24)
    for value, letter in ((d, "d"), (h, "h"), (m, "m"), (s, "s")):
        if value:
            if sep:
                out.append(sep + " ")
            out.append(str(value))
            sep = letter
    if micro > 0:
        if sep and sep != "s":
            out.append(sep + " ")
        out.append("." + ("%06d" % micro).rstrip("0"))
        sep = "s"
    out.append(sep)
    return "".join(out)


# ---------------------------------------------------------------- header file

INFO_KEYS = {"length": int, "channels": int, "version": int, "file": str, "date": "date",
             "comment*": str, "sampling": "span", "latitude": str, "longitude": str,
             "height": str, "site": str}
CHAN_KEYS = {"offset": int, "length": int, "channel": int, "file": str, "name": str, "unit": str,
             "comment*": str, "code": str, "scale": float, "sensitivity": float, "base": float,
             "rotation": float, "delay": "span"}
CODES = ["u2", "u3", "u4", "f4", "txt"]


def fold(s):
    return " ".join(s.split())


def read_sections(text):
    """Yield (kind, [(key, raw value)]) for the sections up to the end marker."""
    pos, n = 0, len(text)
    ws = " \t\n\r\v\f"
    while True:
        while pos < n and text[pos] in ws:
            pos += 1
        if pos == n or text[pos] != "[":
            raise PeerError("header: section expected")
        close = text.find("]", pos)
        if close < 0:
            raise PeerError("header: unterminated section header")
        name = text[pos + 1:close].strip(ws)
        pos = close + 1
        if not name:
            return
        pairs = []
        while True:
            while pos < n and text[pos] in ws:
                pos += 1
            if pos == n:
                raise PeerError("header: no end marker")
            if text[pos] == "[":
                break
            m = re.compile(r"([A-Za-z0-9]+\*?)[ \t\n\r\v\f]*\{").match(text, pos)
            if not m:
                raise PeerError("header: bad key")
            pos, value = m.end(), []
            while True:
                brace = text.find("}", pos)
                if brace < 0:
                    raise PeerError("header: unterminated value")
                value.append(text[pos:brace])
                if text.startswith("}}", brace):
                    value.append("}")
                    pos = brace + 2
                else:
                    pos = brace + 1
                    break
            pairs.append((m.group(1), "".join(value)))
        yield name[0].lower(), pairs


def typed(table, key, raw):
    kind = table.get(key)
    if kind is None:
        raise PeerError(f"header: unknown key {key!r}")
    if kind is str:
        return raw if key.endswith("*") else fold(raw)
    if kind == "date":
        return parse_header_date(raw)
    if kind == "span":
        return parse_span(raw)
    return kind(raw.strip())


def read_header(name):
    with open(name + ".ddf", "rb") as f:
        data = f.read()
    if data[:8] != b"#ddfTXT0":
        raise PeerError(f"{name}.ddf: not a DDF text header")
    text = data[8:].decode("latin-1")
    info = {"version": 100, "date": date_us(1, 1, 2000, 0, 0, 0, 0), "sampling": US, "site": "",
            "latitude": "", "longitude": "", "height": "", "comment*": "", "file": ""}
    chans = []
    for kind, pairs in read_sections(text):
        if kind == "i":
            info.update((k, typed(INFO_KEYS, k, v)) for k, v in pairs)
        elif kind == "c":
            ch = {"offset": 0, "length": 0, "channel": -1, "name": "", "unit": "", "sensitivity": 1.0,
                  "scale": 1.0, "base": 0.0, "rotation": 0.0, "delay": 0, "comment*": "", "file": ""}
            ch.update((k, typed(CHAN_KEYS, k, v)) for k, v in pairs)
            if ch.get("code") not in CODES:
                raise PeerError(f"{name}.ddf: channel without a known code")
            chans.append(ch)
        elif pairs:
            raise PeerError(f"{name}.ddf: text in an unknown section")
    if info["file"] != os.path.basename(name):
        raise PeerError(f"{name}.ddf: header belongs to another data set")
    if info["sampling"] == 0:
        raise PeerError(f"{name}.ddf: zero sampling interval")
    info["length"] = max((c["offset"] + c["length"] for c in chans), default=0)
    return info, chans


def header_text(name, info, chans):
    esc = lambda s: s.replace("}", "}}")
    out = ["#ddfTXT0\n[info]\n",
           " version{%d}\n" % info["version"],
           " date{%s}\n" % date_text(info["date"], 6),
           " sampling{%s}\n" % span_text(info["sampling"]),
           " length{%d}\n" % info["length"],
           " channels{%d}\n" % len(chans)]
    for key in ("site", "latitude", "longitude", "height"):
        out.append(" %s{%s}\n" % (key, esc(info[key])))
    out.append(" comment*{%s}\n" % esc(info["comment*"]))
    out.append(" file{%s}\n" % esc(os.path.basename(name)))
    for c in chans:
        out.append("[channel]\n offset{%d}\n length{%d}\n channel{%d}\n" % (c["offset"], c["length"], c["channel"]))
        out.append(" name{%s}\n unit{%s}\n" % (esc(c["name"]), esc(c["unit"])))
        for key in ("sensitivity", "scale", "base", "rotation"):
            out.append(" %s{%g}\n" % (key, c[key]))
        out.append(" delay{%s}\n code{%s}\n" % (span_text(c["delay"]), c["code"]))
        out.append(" comment*{%s}\n file{%s}\n" % (esc(c["comment*"]), esc(c["file"])))
    out.append("[]\n")
    return "".join(out).encode("latin-1")


def replace_file(path, data):
    """Write data to path through a synced temporary file and a rename."""
    directory = os.path.dirname(path) or "."
    tmp = path + ".tmp%d" % os.getpid()
    try:
        with open(tmp, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise
    fd = os.open(directory, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


# ---------------------------------------------------------------- CSV

def sample_lines(block):
    """The block without its non-sample lines (marker other than G)."""
    lines = block.count(b"\n") + (not block.endswith(b"\n"))
    if block.count(b",G,") == lines:
        return block  # the usual case: nothing to drop
    arr = np.frombuffer(block, np.uint8)
    nl = np.flatnonzero(arr == 10)
    starts = np.concatenate(([0], nl + 1))
    ends = np.concatenate((nl + 1, [arr.size]))
    # The logger's time stamp has 23 characters, so the marker sits at +24.
    at = np.minimum(starts + 24, arr.size - 1)
    fixed = (starts + 25 < ends) & (arr[at - 1] == 44) & (arr[np.minimum(at + 1, arr.size - 1)] == 44)
    keep = fixed & (arr[at] == ord("G"))
    for line in np.flatnonzero(~fixed):  # other layouts: the marker follows the first comma
        comma = block.find(b",", starts[line], ends[line])
        keep[line] = comma >= 0 and block[comma + 1:ends[line]].lstrip(b" \t")[:1] == b"G"
    pieces, prev = [], 0
    for line in np.flatnonzero(~keep):  # few: cut them out
        pieces.append(block[prev:starts[line]])
        prev = ends[line]
    pieces.append(block[prev:])
    return b"".join(pieces)


def parse_block(block, k):
    """Time stamps (us since 1970) and values (n, k) of the sample lines of a block."""
    block = sample_lines(block)
    ends = block.count(b"V,") + block.count(b"V\n") + block.count(b"V\r")
    block = block.replace(b"V,", b",").replace(b"V\r", b"\r").replace(b"V\n", b"\n")
    names = ["t", "m"] + ["v%d" % i for i in range(k)]
    try:
        df = pd.read_csv(io.BytesIO(block), header=None, names=names, usecols=range(k + 2),
                         dtype={"t": str, "m": str, **{n: np.float64 for n in names[2:]}},
                         engine="c", skipinitialspace=True)
    except pd.errors.EmptyDataError:  # blank lines only
        return np.empty(0, np.int64), np.empty((0, k))
    stamps = pd.to_datetime(df["t"], format="%Y-%m-%dT%H:%M:%S.%f")
    g = (df["m"] == "G").to_numpy()
    values = df.iloc[:, 2:].to_numpy(np.float64)[g]
    if np.isnan(values).any() or ends < k * values.shape[0]:
        raise PeerError("a sample line with a missing or malformed value")
    ns = stamps.to_numpy("datetime64[ns]").view(np.int64)[g]
    return (ns + 500) // 1000, values  # nearest microsecond, halves up


def read_and_append(latest, long_csv, k):
    """Append the latest CSV to the long CSV and parse it, in one pass."""
    times, values = [], []
    with open(long_csv, "ab") as out:
        try:
            src = open(latest, "rb")
        except OSError as e:
            print("Something wrong -> cannot append %s to %s: %s" % (latest, long_csv, e.strerror))
            src = io.BytesIO(b"")
        with src:
            rest = b""
            while True:
                chunk = src.read(BLOCK)
                out.write(chunk)
                data = rest + chunk
                if not chunk:
                    rest = b""
                elif b"\n" in chunk:
                    cut = data.rfind(b"\n") + 1
                    data, rest = data[:cut], data[cut:]
                else:
                    rest = data
                    continue
                if data:
                    t, v = parse_block(data, k)
                    times.append(t)
                    values.append(v)
                if not chunk:
                    break
    if not times:
        return np.empty(0, np.int64), np.empty((0, k))
    return np.concatenate(times), np.concatenate(values)


# ---------------------------------------------------------------- encoding

def encode(values, ch):
    """Stored bytes of the values of one channel, as an (n, width) uint8 array."""
    k = ch["scale"] * ch["sensitivity"]
    code = ch["code"]
    undefined = ~(values < T_UNDEF)  # NaN included
    with np.errstate(over="ignore", invalid="ignore"):
        if code == "f4":
            y = (values - ch["base"]) / k + 0.0
            f = y.astype(np.float32)
            f[y > F32_MAX] = np.inf       # beyond float: the infinity of its sign
            f[y < -F32_MAX] = -np.inf
            f = np.where((f <= MAX_VALID) & ~undefined, f, UNDEF).astype("<f4")
            return f.view(np.uint8).reshape(-1, 4)
        if code not in UNSIGNED:
            raise PeerError("channel %d: code %s has no sample form" % (ch["channel"], code))
        width, wbase, tvalid = UNSIGNED[code]
        y = (values - ch["base"]) / k + wbase
        ok = (y >= 0) & (y < tvalid) & ~undefined
        w = np.where(ok, np.trunc(np.where(ok, y, 0)), tvalid).astype("<u4")
        return w.view(np.uint8).reshape(-1, 4)[:, :width]


def undef_bytes(code):
    if code == "f4":
        return UNDEF.astype("<f4").tobytes()
    width, _, tvalid = UNSIGNED[code]
    return np.uint32(tvalid).astype("<u4").tobytes()[:width]


def undef_fill(code, first_byte, nbytes):
    """Undefined words for bytes [first_byte, first_byte + nbytes), word-aligned."""
    word = undef_bytes(code)
    width = len(word)
    reps = (first_byte % width + nbytes) // width + 2
    skip = first_byte % width
    return (word * reps)[skip:skip + nbytes]


def write_channel(ch, index, values, directory):
    """Place samples (absolute indexes, file order) into one channel's data file."""
    inwin = index >= ch["offset"]
    index, values = index[inwin] - ch["offset"], values[inwin]
    if index.size == 0:
        return  # the data file is never opened
    if index.size > 1 and not np.all(np.diff(index) > 0):
        # Later samples in file order win a shared slot.
        rev_unique, rev_pos = np.unique(index[::-1], return_index=True)
        keep = index.size - 1 - rev_pos
        index, values = rev_unique, values[keep]
    words = encode(values, ch)
    width = words.shape[1]
    path = os.path.join(directory, ch["file"])
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)
    try:
        size = os.fstat(fd).st_size
        old_len = ch["length"]
        if size < old_len * width:  # a short or new file: the window reads undefined
            os.pwrite(fd, undef_fill(ch["code"], size, old_len * width - size), size)
        lo, hi = int(index[0]), int(index[-1]) + 1
        start = lo if hi <= old_len else min(lo, old_len)  # from old_len on, gaps are undefined
        count = hi - start
        if index.size == count:
            block = words.reshape(-1)
        else:
            buf = bytearray(undef_fill(ch["code"], start * width, count * width))
            keep_old = min(hi, old_len) - start
            if keep_old > 0:
                buf[:keep_old * width] = os.pread(fd, keep_old * width, start * width)
            block = np.frombuffer(buf, np.uint8).reshape(-1, width).copy()
            block[index - start] = words
            block = block.reshape(-1)
        mv = memoryview(block)
        done = 0
        while done < mv.nbytes:
            done += os.pwrite(fd, mv[done:], start * width + done)
        ch["length"] = max(old_len, hi)
        os.fsync(fd)
    finally:
        os.close(fd)


# ---------------------------------------------------------------- the run

def year_of(t_us):
    return int(np.datetime64(int(t_us), "us").astype("datetime64[Y]").astype(np.int64)) + 1970


def update_data_set(name, times, values, k):
    info, chans = read_header(name)
    print("DDF for update -> " + name)
    diff = times - info["date"]
    inside = diff >= 0
    index = np.where(inside, diff, 0) // info["sampling"]
    inside &= index < info["length"]
    if inside.all():
        vals = values
    else:
        index, vals = index[inside], values[inside]
    for j in range(1, k + 1):
        pos = [i for i, c in enumerate(chans) if c["channel"] == j]
        if not pos:
            raise PeerError("%s has no channel %d" % (name, j))
    directory = os.path.dirname(name)
    for j in range(1, k + 1):
        ch = chans[max(i for i, c in enumerate(chans) if c["channel"] == j)]
        write_channel(ch, index, vals[:, j - 1], directory)
    return info, chans


def run(latest, base, long_csv, dtlog, k):
    print("Append long csv file -> " + long_csv)
    print("Reading CSV -> %s\nPlease wait..." % latest)
    times, values = read_and_append(latest, long_csv, k)
    if times.size <= 7:
        raise PeerError("Error. Not enought data!")
    print("DT range of CSV file -> %s --- %s" % (date_text(int(times[0]), 3), date_text(int(times[-1]), 3)))
    print("The number of samples: %d" % times.size, file=sys.stderr)
    first, last = year_of(times[0]), year_of(times[-1])
    if last - first > 1 or last < first:
        raise PeerError("DT range of CSV file is more than 1 year" if last > first else "Not correct CSV file")
    # Check both headers before writing anything.
    names = ["%s_%d" % (base, y) for y in range(first, last + 1)]
    for n in names:
        read_header(n)
    done = [(n, *update_data_set(n, times, values, k)) for n in names]
    print("Update log DT file -> " + dtlog)
    with open(dtlog, "w") as f:
        f.write(date_text(int(times[-1]), 3) + "\n")
    for n, info, chans in reversed(done):  # later year first
        replace_file(n + ".ddf", header_text(n, info, chans))


def main(argv):
    if len(argv) != 6:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    latest, base, long_csv, dtlog, k = argv[1:]
    if not k.isdigit() or not 1 <= int(k) <= 6:
        print("peer: channel count must be 1..6", file=sys.stderr)
        return 2
    try:
        run(latest, base, long_csv, dtlog, int(k))
    except (PeerError, OSError, ValueError) as e:
        print("peer: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
