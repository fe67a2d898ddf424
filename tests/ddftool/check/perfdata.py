"""A strict reader of a monitoring plugin's output line with performance data:

    TEXT | 'label'=value[UOM];[warn];[crit];[min];[max] ...

TEXT holds no "|"; items are separated by one blank; a label is quoted ('...', no quote or
"=" inside, at least one character) or bare (no blank, quote or "="); a value is a decimal
number without exponent, or U; UOM is one of s, ms, us, %, B, KB, MB, TB, c or nothing;
warn and crit are ranges ([@][start:][end], start a number or ~, end a number, start <= end);
min and max numbers. Raises AssertionError on a fault."""
import re

NUMBER = r"-?(?:\d+(?:\.\d*)?|\.\d+)"
UOM = ("", "s", "ms", "us", "%", "B", "KB", "MB", "TB", "c")
RANGE = re.compile(rf"@?(?:(~|{NUMBER}):)?({NUMBER})?")
ITEM = re.compile(rf"('[^'=]+'|[^' =]+)=({NUMBER}|U)([a-zA-Z%]*)((?:;[^; ]*){{0,4}})")


def range_ok(text):
    if text == "":
        return True
    m = RANGE.fullmatch(text)
    if not m or text in ("@", "~:"):
        return False
    start, end = m.group(1), m.group(2)
    if ":" not in text and start is None and end is None:
        return False
    if start not in (None, "~") and end is not None and float(start) > float(end):
        return False
    return True


def parse(line):
    """(text, {label: (value, uom, warn, crit, min, max)}) of one output line (str)."""
    assert "\n" not in line and "\r" not in line, repr(line)
    text, bar, perf = line.partition(" | ")
    assert bar, f"no performance data: {line!r}"
    assert "|" not in text and "|" not in perf, f"a second |: {line!r}"
    items = {}
    p = 0
    while p < len(perf):
        m = ITEM.match(perf, p)
        assert m and (m.end() == len(perf) or perf[m.end()] == " "), f"bad item at {perf[p:p + 40]!r} in {line!r}"
        assert m.end() + 1 != len(perf), f"a blank at the end: {line!r}"
        item = m.group()
        p = m.end() + 1
        label, value, uom, rest = m.groups()
        assert uom in UOM, f"unit {uom!r} in {item!r}"
        fields = rest.split(";")[1:] + [""] * 4
        warn, crit, low, high = fields[:4]
        assert range_ok(warn) and range_ok(crit), f"bad range in {item!r}"
        for n in (low, high):
            assert n == "" or re.fullmatch(NUMBER, n), f"bad min/max in {item!r}"
        name = label[1:-1] if label.startswith("'") else label
        assert name not in items, f"label {name!r} twice in {line!r}"
        items[name] = (value, uom, warn, crit, low, high)
    return text, items
