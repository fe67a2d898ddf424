"""A strict reader of the Prometheus text exposition format, as a scraper reads a text file:
UTF-8 throughout; "# HELP name text" and "# TYPE name type" once per family, before its
samples; samples name{label="value",...} value, a family's samples together; label names
[a-zA-Z_][a-zA-Z0-9_]*, each once; label values with only \\\\, \\" and \\n escaped; values
as Go reads floats (NaN, +Inf, -Inf too); no series twice. Raises AssertionError on a fault."""
import math
import re

NAME = re.compile(r"[a-zA-Z_:][a-zA-Z0-9_:]*")
LABEL = re.compile(r"[a-zA-Z_][a-zA-Z0-9_]*")
VALUE = re.compile(r"[+-]?(?:Inf|NaN|(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)")


def _labels(line, p):
    """The labels from line[p] (just past "{") up to "}": (dict, position after "}")."""
    labels = {}
    while True:
        if line[p] == "}":
            return labels, p + 1
        m = LABEL.match(line, p)
        assert m, f"bad label name at {p}: {line!r}"
        name = m.group()
        p = m.end()
        assert line.startswith('="', p), f"no =\" after {name}: {line!r}"
        p += 2
        value = []
        while line[p] != '"':
            if line[p] == "\\":
                esc = line[p + 1]
                assert esc in '\\"n', f"bad escape \\{esc}: {line!r}"
                value.append("\n" if esc == "n" else esc)
                p += 2
            else:
                assert line[p] != "\n"
                value.append(line[p])
                p += 1
        p += 1
        assert name not in labels, f"label {name} twice: {line!r}"
        labels[name] = "".join(value)
        if line[p] == ",":
            p += 1
        else:
            assert line[p] == "}", f"expected , or }} at {p}: {line!r}"


def parse(data):
    """{family: {"type", "help", "samples": {frozenset(labels.items()): value}}} of bytes data."""
    text = data.decode("utf-8")  # strict: invalid UTF-8 fails here
    assert text.endswith("\n"), "the last line has no line end"
    families = {}
    current = None
    done = set()
    for line in text[:-1].split("\n"):
        if line.startswith("# HELP ") or line.startswith("# TYPE "):
            kind, rest = line[2:6], line[7:]
            name, _, what = rest.partition(" ")
            assert NAME.fullmatch(name), line
            fam = families.setdefault(name, {"type": None, "help": None, "samples": {}})
            key = "type" if kind == "TYPE" else "help"
            assert fam[key] is None, f"{kind} of {name} twice"
            assert not fam["samples"], f"{kind} of {name} after its samples"
            if kind == "TYPE":
                assert what in ("counter", "gauge", "histogram", "summary", "untyped"), line
            else:
                assert re.fullmatch(r"(?:[^\\]|\\[\\n])*", what), f"bad escape in HELP: {line!r}"
            fam[key] = what
            if current != name:
                if current is not None:
                    done.add(current)
                current = name
            continue
        if line.startswith("#"):
            continue
        assert line, "an empty line"
        m = NAME.match(line)
        assert m, f"bad sample: {line!r}"
        name, p = m.group(), m.end()
        labels = {}
        if p < len(line) and line[p] == "{":
            labels, p = _labels(line, p + 1)
        assert line[p] == " ", f"no blank before the value: {line!r}"
        value, *stamp = line[p + 1:].split(" ")
        assert VALUE.fullmatch(value), f"bad value {value!r}: {line!r}"
        assert len(stamp) <= 1 and all(s.lstrip("-").isdigit() for s in stamp), line
        assert name not in done, f"{name}'s samples are not together"
        if current != name:
            if current is not None:
                done.add(current)
            current = name
        fam = families.setdefault(name, {"type": None, "help": None, "samples": {}})
        key = frozenset(labels.items())
        assert key not in fam["samples"], f"series twice: {line!r}"
        fam["samples"][key] = float(value)
    return families


def series(families, skip=()):
    """Every series as a (name, sorted labels) pair, families in skip left out."""
    return {(name, tuple(sorted(labels))) for name, fam in families.items() if name not in skip
            for labels in fam["samples"]}


def value(families, family, **labels):
    """The value of the one series of family whose labels include labels."""
    for key, v in families[family]["samples"].items():
        if all(dict(key).get(k) == w for k, w in labels.items()):
            return v
    raise KeyError((family, labels))


def same(a, b):
    return a == b or (math.isnan(a) and math.isnan(b))
