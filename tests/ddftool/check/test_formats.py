"""ddf check's three forms, and ddf report's pages, read back strictly on stations made by the
real converter: the plugin line by the performance-data grammar, the metrics by the exposition
format, JSON by a parser that refuses NaN and invalid UTF-8, the pages by a strict HTML reader.
The hostile stations carry names, units, sites, comments and folder names with quotes, markup,
"]]>", "|", control bytes, invalid UTF-8 and 10 kB texts."""
import datetime as dt
import json
import math
import os
import pathlib
import random
import re
import struct
import sys

import pytest

import exposition
import perfdata
import stations

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "report"))
import html_tree  # noqa: E402

NOW = dt.datetime(2025, 11, 10, 12, 0, 0)


@pytest.fixture(scope="module")
def programs():
    return stations.Programs()


def strict_json(data):
    """The object of bytes data: UTF-8, no NaN or Infinity, no lone surrogate."""
    def refuse(name):
        raise AssertionError(f"{name} in JSON")

    obj = json.loads(data.decode("utf-8"), parse_constant=refuse)

    def walk(x):
        if isinstance(x, str):
            x.encode("utf-8")  # a lone surrogate from a \ud800 escape fails here
        elif isinstance(x, dict):
            for k, v in x.items():
                walk(k)
                walk(v)
        elif isinstance(x, list):
            for v in x:
                walk(v)
    walk(obj)
    return obj


def plugin_line(out):
    """The first line of the text form, read by the plugin grammar; UTF-8."""
    assert out.endswith(b"\n")
    return perfdata.parse(out.decode("utf-8").split("\n")[0])


def fresh(programs, root, name="LB", names=("Batt", "Solar", "T")):
    return programs.station(os.path.join(os.fsencode(root), os.fsencode(name)), [2025], names=names,
                            first=NOW - dt.timedelta(hours=6), last=NOW - dt.timedelta(minutes=4))


def as_read(raw):
    """Header text (or a file name) as the outputs give it: UTF-8 where it is that, else Latin-1."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


def test_performance_data(programs, tmp_path):
    base = fresh(programs, tmp_path, names=("Bat|t", "it's", "a=b"))
    st, out, err = programs.run("check", base, "--now", stations.stamp(NOW), "--days", "1",
                                "--min", "1=12.2", "--max", "1=13", "--max", "2=20", "--min", "3=1")
    assert st == 1, err
    text, items = plugin_line(out)
    assert text == "DDF WARNING - LB_2025: last sample 4 min ago, 0 gaps in 1 d; Bat/t 12.1 V below 12.2"
    assert items == {
        "age": ("240", "s", "", "7200", "0", ""),
        "gaps": ("0", "", "0", "", "0", ""),
        "Bat_t": ("12.1", "", "12.2:13", "", "", ""),
        "it_s": ("13.5", "", "~:20", "", "", ""),
        "a_b": ("14.5", "", "1:", "", "", ""),
    }
    # The other lines name the channels without a '|' either.
    assert b"|" not in out.split(b"\n", 1)[1]


def test_performance_data_without_samples_and_of_shared_names(programs, tmp_path):
    base = programs.station(tmp_path / "EMPTY", [2025], names=("V", "V", ""))
    st, out, _ = programs.run("check", base, "--now", stations.stamp(NOW), "--max-age", "90m", "--max-gaps", "3")
    assert st == 2
    text, items = plugin_line(out)
    assert text == "DDF CRITICAL - EMPTY_2025: no sample in 7 d, 0 gaps in 7 d"
    assert items == {
        "age": ("U", "", "", "5400", "0", ""),
        "gaps": ("0", "", "3", "", "0", ""),
        "channel 1": ("U", "", "", "", "", ""),
        "channel 2": ("U", "", "", "", "", ""),
        "channel 3": ("U", "", "", "", "", ""),
    }


def test_a_last_value_of_minus_infinity(programs, tmp_path):
    """-inf is a defined f4 sample: JSON null with its state, the exposition's -Inf, plugin U."""
    base = fresh(programs, tmp_path)
    last = NOW - dt.timedelta(minutes=4)
    slot = int((last - dt.datetime(2025, 1, 1)).total_seconds() // 60)
    with open(base + b"_2025.1", "r+b") as f:
        f.seek(4 * slot)
        f.write(struct.pack("<f", -math.inf))
    now = ["--now", stations.stamp(NOW), "--days", "1", "--min", "1=12"]
    st, out, _ = programs.run("check", base, *now, "--format", "json")
    assert st == 1
    c = strict_json(out)["channels"][0]
    assert (c["last_value"], c["last_value_state"]) == (None, "-inf")
    assert strict_json(out)["channels"][1]["last_value_state"] == "finite"
    _, out, _ = programs.run("check", base, *now, "--format", "prometheus")
    fams = exposition.parse(out)
    assert exposition.value(fams, "ddf_last_value", channel="1") == -math.inf
    assert exposition.value(fams, "ddf_limit_breached", channel="1", limit="min") == 1
    _, out, _ = programs.run("check", base, *now)
    text, items = plugin_line(out)
    assert items["Batt"][0] == "U" and text.endswith("; Batt -inf V below 12")


@pytest.mark.parametrize("args, message", [
    (["--bogus"], "unknown option '--bogus'"),
    (["--days", "0"], "--days: "),
    (["--format", "xml"], "--format: expected text, prometheus or json, got 'xml'"),
])
def test_bad_command_line_in_every_form(programs, tmp_path, args, message):
    base = fresh(programs, tmp_path)
    for form in ("text", "prometheus", "json"):
        st, out, err = programs.run("check", base, *args, *([] if "--format" in args else ["--format", form]))
        assert st == 3
        assert err.decode().startswith("ddf check: " + message)
        if "--format" in args:  # the form asked for cannot be told
            assert out.decode().startswith("DDF UNKNOWN - " + message) and out.count(b"\n") == 1
        elif form == "text":
            assert out.decode().startswith("DDF UNKNOWN - " + message) and out.count(b"\n") == 1
        elif form == "prometheus":
            fams = exposition.parse(out)
            assert fams["ddf_check_status"]["type"] == "gauge"
            assert exposition.value(fams, "ddf_check_status", station="LB") == 3
        else:
            obj = strict_json(out)
            assert (obj["station"], obj["state"], obj["status"]) == ("LB", "UNKNOWN", 3)
            assert obj["summary"].startswith("DDF UNKNOWN - " + message)


def test_output_file_is_replaced_whole(programs, tmp_path):
    base = fresh(programs, tmp_path)
    folder = tmp_path / "textfile"
    folder.mkdir()
    target = folder / "lb.prom"
    target.write_text("old\n")
    old_inode = target.stat().st_ino
    st, out, err = programs.run("check", base, "--now", stations.stamp(NOW), "--format", "prometheus",
                                "--output", target)
    assert st == 0, err
    # Standard output has the plugin line alone; the file the metrics, put there by a rename.
    text, _ = plugin_line(out)
    assert text.startswith("DDF OK - LB_2025") and out.count(b"\n") == 1
    assert exposition.value(exposition.parse(target.read_bytes()), "ddf_check_status", station="LB") == 0
    assert target.stat().st_ino != old_inode
    assert sorted(os.listdir(folder)) == ["lb.prom"]
    # On UNKNOWN the file still says so.
    st, out, _ = programs.run("check", base, "--bogus", "--format", "prometheus", "--output", target)
    assert st == 3 and out == b"DDF UNKNOWN - unknown option '--bogus'\n"
    assert exposition.value(exposition.parse(target.read_bytes()), "ddf_check_status", station="LB") == 3
    # A file that cannot be written: UNKNOWN with the cause, nothing left behind.
    st, out, err = programs.run("check", base, "--format", "prometheus", "--output", folder / "no" / "x.prom")
    assert st == 3
    assert out.decode().startswith(f"DDF UNKNOWN - cannot write '{folder}/no/x.prom': No such file or directory")
    assert sorted(os.listdir(folder)) == ["lb.prom"]


# Pieces of hostile text; a text is a few of them, now and then 10 kB long.
PIECES = [b'"', b"'", b"\\", b"\\n", b"<script>alert(1)</script>", b"]]>", b"|", b"&amp;", b"}", b"{",
          b"\x01", b"\x1b[31m", b"\x7f", b"\xff", b"\xc3", b"\xed\xa0\x80", b"\xe2\x80\xa8", b"\xc3\xa9",
          b" = ", b";", b"%s", b"\t", b"\n", b"\r"]


def hostile(rng, folded=True):
    parts = [rng.choice(PIECES) for _ in range(rng.randint(1, 6))]
    if rng.random() < 0.1:
        parts.append(bytes(rng.choice(b"ab\xff<'\"") for _ in range(10_000)))
    text = b"x" + b"".join(parts)
    return text.replace(b"\n", b" ").replace(b"\r", b" ") if folded else text


def folder_name(rng):
    return b"st" + b"".join(rng.choice([b'"', b"'", b"\\", b"<b>", b"|", b"\xff", b"\x01", b"\n", b"x"])
                            for _ in range(rng.randint(1, 5)))


def test_hostile_texts_give_valid_output_in_every_form(programs, tmp_path):
    rng = random.Random(28)
    for case in range(12):
        root = tmp_path / f"c{case}"
        root.mkdir()
        folder = os.path.join(os.fsencode(root), folder_name(rng))
        os.mkdir(folder)
        leaf = b"S%d" % case + rng.choice([b"", b'"', b"\\", b"<i>", b"\xff", b"|", b"\n", b"\xc3\xa9"])
        base = fresh(programs, folder, name=leaf)
        set_name = base + b"_2025"
        names = [hostile(rng) for _ in range(3)]
        stations.set_header_text(set_name, [(b"name", b"Batt", names[0]), (b"name", b"Solar", names[1]),
                                            (b"name", b"T", names[2]), (b"unit", b"V", hostile(rng)),
                                            (b"site", b"hut", hostile(rng)),
                                            (b"comment*", b"test station", hostile(rng, folded=False))])
        limits = ["--min", "1=12.2", "--max", "2=20"]
        now = ["--now", stations.stamp(NOW), "--days", "1"]
        where = f"case {case}: {set_name!r}"

        st, out, err = programs.run("check", base, *now, *limits)
        assert st == 1, (where, err)
        text, items = plugin_line(out)
        assert len(items) == 5, where

        st, out, err = programs.run("check", base, *now, *limits, "--format", "prometheus")
        fams = exposition.parse(out)
        assert exposition.value(fams, "ddf_check_status", station=as_read(leaf)) == 1, where
        assert len(fams["ddf_last_value"]["samples"]) == 3, where
        path = dict(next(iter(fams["ddf_dataset_info"]["samples"])))["path"]
        assert path == as_read(os.path.realpath(folder) + b"/" + leaf + b"_2025"), where

        st, out, err = programs.run("check", base, *now, *limits, "--format", "json")
        obj = strict_json(out)
        assert [c["last_value"] for c in obj["channels"]] == [12.1, 13.5, 14.5], where
        # Names read as every form of ddf reads header text: UTF-8 where they are that, else Latin-1.
        assert obj["station"] == as_read(leaf), where
        for c, raw in zip(obj["channels"], names):
            want = as_read(raw)
            # Folded, as the header reader folds a name: runs of white space one blank.
            assert c["name"] == re.sub(r"[ \t\n\v\f\r]+", " ", want).strip(" "), where

        pages = pathlib.Path(os.fsdecode(root)) / "pages"
        st, out, err = programs.run("report", base, "-o", pages, *now, *limits)
        assert st == 1, (where, err)
        for page in pages.iterdir():
            tree = html_tree.parse(page.read_bytes().decode("utf-8"))
            assert tree.find("script") is None, (where, page)
