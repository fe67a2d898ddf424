"""ddf report on stations made by the real converter: the pages are well formed, each
station's state, the gap list and the numbers of every channel's table agree with ddf dump."""
import datetime as dt
import math

import pytest

from conftest import GAP, NOW, STEP, Report, samples, stamp
from html_tree import parse


def page(folder, name):
    return parse((folder / f"{name}.html").read_text(encoding="utf-8"))


def table_rows(table):
    """{header text: the cell element} of a two-column table."""
    return {tr.find("th").text(): tr.find("td") for tr in table.iter("tr")}


def test_the_checker_refuses_broken_pages():
    good = "<!DOCTYPE html><html><body><p>a<br>b</p></body></html>"
    parse(good)
    for bad in ("<!DOCTYPE html><html><body><p>a</body></html>", "<!DOCTYPE html><html><b><i></b></i></html>",
                "<html></html>", "<!DOCTYPE html><html></html><p></p>", "<!DOCTYPE html><html a=1 a=2></html>"):
        with pytest.raises(AssertionError):
            parse(bad)


def test_states_and_exit_status(fleet):
    rep, out, run = fleet
    assert run.returncode == 2, run.stderr  # the worst: STOPPED is CRITICAL
    assert run.stderr == ""
    lines = run.stdout.splitlines()
    assert lines == [
        "DDF OK - FRESH_2026: last sample 2 min ago, 0 gaps in 7 d",
        "DDF WARNING - GAPPY_2026: last sample 60 s ago, 1 gap in 7 d",
        "DDF CRITICAL - STOPPED_2026: last sample 4 d ago, 0 gaps in 7 d",
    ]
    assert sorted(p.name for p in out.iterdir()) == ["FRESH.html", "GAPPY.html", "STOPPED.html", "index.html"]

    index = parse((out / "index.html").read_text(encoding="utf-8"))
    rows = list(index.iter("tr", "station"))
    assert [(r.find("a").text(), r.find("a").attrs["href"], r.find("span", "state").text()) for r in rows] == [
        ("FRESH", "FRESH.html", "OK"), ("GAPPY", "GAPPY.html", "WARNING"), ("STOPPED", "STOPPED.html", "CRITICAL")]
    for r in rows:  # the colour's class goes with the text
        badge = r.find("span", "state")
        assert badge.attrs["class"].split() == ["state", badge.text()]
        assert r.find("svg", "spark") is not None
    ages = [r.find("td", "n").text() for r in rows]
    assert ages == ["2 min", "60 s", "4 d"]
    assert [r.find("time").attrs["datetime"] for r in rows] == [
        stamp(NOW - dt.timedelta(minutes=2)), stamp(NOW - dt.timedelta(minutes=1)), "2025-12-29T12:00:00.000"]
    assert index.find("title").text() == "Stations"
    assert index.find("h1").text() == "Stations"

    for name, state in (("FRESH", "OK"), ("GAPPY", "WARNING"), ("STOPPED", "CRITICAL")):
        doc = page(out, name)
        assert doc.attrs.get("lang") == "en"
        assert doc.find("title").text().startswith(f"{name} \u2013 {state}")
        assert doc.find("h1").text() == f"{name} \u2013 {name} hut"
        assert doc.find("span", "state").text() == state
        info = {dt_.text(): dd.text() for dt_, dd in zip(doc.iter("dt"), doc.iter("dd"))}
        assert info["Site"] == f"{name} hut"
        assert info["Position"] == "50.25, 19.5"
        assert info["Height"] == "350 m"
        assert info["Comment"] == "test station"
        assert info["Data sets"] == f"{name}_2025, {name}_2026"
        assert info["Window"] == "2025-12-26 12:00:00 \u2013 2026-01-02 12:00:00"
        assert [h.text() for h in doc.iter("h2")] == [
            "Channel 1 Battery [V]", "Channel 2 Panel [V]", "Channel 3 Temp [V]", "Gaps"]
        # Every plot is a picture with a name, and its numbers are in the table after it.
        for fig in doc.iter("figure"):
            svg = fig.find("svg")
            assert svg.attrs["role"] == "img" and "table below" in svg.attrs["aria-label"]


def test_gap_list(fleet):
    rep, out, _ = fleet
    gappy = page(out, "GAPPY").find("section", None)
    sections = {s.find("h2").text(): s for s in page(out, "GAPPY").iter("section")}
    rows = list(sections["Gaps"].find("tbody").iter("tr"))
    assert len(rows) == 1
    cells = list(rows[0].iter("td"))
    assert [c.find("time").attrs["datetime"] for c in cells[:2]] == [stamp(GAP[0]), stamp(GAP[1])]
    assert cells[2].text() == "1 h 30 min"
    assert gappy is not None
    # The gap is shaded in every plot.
    for name in ("Channel 1 Battery [V]", "Channel 2 Panel [V]"):
        assert sections[name].find("g", "shade") is not None
    for name in ("FRESH", "STOPPED"):
        s = {s.find("h2").text(): s for s in page(out, name).iter("section")}
        assert s["Gaps"].find("table") is None and "No gaps" in s["Gaps"].text()
        assert s["Channel 1 Battery [V]"].find("g", "shade") is None


@pytest.mark.parametrize("name", ["FRESH", "GAPPY", "STOPPED"])
def test_tables_agree_with_dump(fleet, name):
    rep, out, _ = fleet
    slots = rep.dump(rep.root / name)
    assert len(slots) == 7 * 24 * 60 + 1
    sections = {s.find("h2").text(): s for s in page(out, name).iter("section")}
    for k, title in enumerate(["Channel 1 Battery [V]", "Channel 2 Panel [V]", "Channel 3 Temp [V]"]):
        rows = table_rows(sections[title].find("table"))
        defined = [(t, f[k]) for t, f in slots if f[k] != ""]
        numbers = [float(v) for _, v in defined]
        assert rows["Last value"].text() == defined[-1][1]
        assert rows["Last sample"].find("time").attrs["datetime"] == defined[-1][0]
        # The texts of ddf dump for the extremes: the same value, written the same way.
        assert rows["Minimum"].text() == min(defined, key=lambda d: float(d[1]))[1]
        assert rows["Maximum"].text() == max(defined, key=lambda d: float(d[1]))[1]
        assert math.isclose(float(rows["Mean"].text()), sum(numbers) / len(numbers), rel_tol=1e-5)
        undefined = 1 - len(defined) / len(slots)
        assert rows["Undefined"].text() == f"{undefined * 100:.1f} %"
    battery = table_rows(sections["Channel 1 Battery [V]"].find("table"))
    if name == "GAPPY":
        assert battery["Below 11.8"].text() == "3 samples"
        assert sum(float(f[0]) < 11.8 for _, f in slots if f[0]) == 3
    else:
        assert battery["Below 11.8"].text() == "0 samples"


def test_bad_input(tmp_path):
    """A base without data sets, an unreadable data file, a text channel, a window without a
    defined sample: each is said on the page, and the state and exit status follow."""
    rep = Report(tmp_path)
    first = dt.datetime(2025, 12, 29)
    broken = rep.station("BROKEN", samples(first, NOW - 2 * STEP))
    (tmp_path / "BROKEN_2026.2").unlink()
    (tmp_path / "BROKEN_2026.3").unlink()
    (tmp_path / "BROKEN_2026.3").mkdir()
    texty = rep.station("TEXTY", samples(first, NOW - 2 * STEP))
    header = (tmp_path / "TEXTY_2026.ddf").read_text()
    at = header.index("code{f4}", header.index("channel{3}"))
    (tmp_path / "TEXTY_2026.ddf").write_text(header[:at] + "code{txt}" + header[at + 8:])
    quiet = rep.station("QUIET", None)
    out = tmp_path / "pages"

    r = rep.report(out, tmp_path / "NOSUCH")
    assert r.returncode == 3
    assert r.stdout == ("DDF UNKNOWN - NOSUCH_2026: no sample in 7 d, 0 gaps in 7 d; NOSUCH_2026 missing "
                        "(no data set of NOSUCH before 2026: ddf create makes one)\n")
    row = parse((out / "index.html").read_text()).find("tr", "station")
    assert row.find("span", "state").text() == "UNKNOWN"
    assert "NOSUCH_2026 missing" in row.text()

    r = rep.report(out, broken, texty, quiet, extra=("--title", "North & <slope>", "--spark", "Temp"))
    assert r.returncode == 2, r.stdout + r.stderr
    lines = r.stdout.splitlines()
    assert lines[0].startswith("DDF CRITICAL - BROKEN_2026: last sample 2 min ago, 0 gaps in 7 d; ")
    assert "BROKEN_2026.2 missing" in lines[0] and "BROKEN_2026 cannot be read" in lines[0]
    assert lines[1] == "DDF OK - TEXTY_2026: last sample 2 min ago, 0 gaps in 7 d"
    assert lines[2] == "DDF CRITICAL - QUIET_2026: no sample in 7 d, 0 gaps in 7 d"

    index = parse((out / "index.html").read_text())
    assert index.find("title").text() == index.find("h1").text() == "North & <slope>"
    trends = [r.find("td", "trend") for r in index.iter("tr", "station")]
    assert trends[0].find("svg").attrs["aria-label"] == "Temp of BROKEN over the window"
    assert trends[2].find("svg") is None  # QUIET: nothing to draw
    rep.report(out, texty, extra=("--spark", "Nope"))
    assert parse((out / "index.html").read_text()).find("td", "trend").text() == "no channel Nope"
    rep.report(out, broken, texty, quiet)
    doc = page(out, "BROKEN")
    assert doc.find("title").text() == "BROKEN \u2013 CRITICAL \u2013 Stations"
    assert doc.find("span", "state").text() == "CRITICAL"
    assert "BROKEN_2026.2 missing" in doc.find("ul", "why").text()
    sections = {s.find("h2").text(): s for s in doc.iter("section")}
    for k, title in ((2, "Channel 2 Panel [V]"), (3, "Channel 3 Temp [V]")):
        assert sections[title].find("svg") is None
        assert f"cannot read channel {k} ({broken}_2026.{k})" in sections[title].text()
    assert sections["Channel 1 Battery [V]"].find("svg").find("path") is not None
    sections = {s.find("h2").text(): s for s in page(out, "TEXTY").iter("section")}
    assert sections["Channel 3 Temp [V]"].find("svg") is None
    assert "text channel" in sections["Channel 3 Temp [V]"].text()
    sections = {s.find("h2").text(): s for s in page(out, "QUIET").iter("section")}
    for title in ("Channel 1 Battery [V]", "Channel 3 Temp [V]"):
        svg = sections[title].find("svg")
        assert "no defined samples" in svg.text() and svg.find("path") is None
        assert table_rows(sections[title].find("table"))["Undefined"].text() == "100.0 %"


def test_header_text_that_is_not_utf8_reads_as_latin1(tmp_path):
    """The pages read header bytes as ddf check's other forms do: a text that is UTF-8 as it is,
    any other text whole as Latin-1 (every byte one character); control characters, C1 ones too,
    are '?'."""
    rep = Report(tmp_path)
    base = rep.station("LAT", samples(NOW - dt.timedelta(hours=2), NOW - 2 * STEP), names="Battery,Panel,Temp")
    texts = {b"site{LAT hut}": b"site{H\xfctte \x96 Nord}",       # Latin-1, a C1 byte in it
             b"height{350 m}": b"height{350 \xe2\x80\x93 360 m}",  # UTF-8: kept
             b"comment*{test station}": b"comment*{caf\xc3\xa9 \xe9t\xe9}"}  # not all UTF-8: Latin-1
    for y in (2025, 2026):
        header = tmp_path / f"LAT_{y}.ddf"
        raw = header.read_bytes()
        for was, now in texts.items():
            assert was in raw
            raw = raw.replace(was, now)
        header.write_bytes(raw)
    out = tmp_path / "pages"
    r = rep.report(out, base)
    assert r.returncode == 0, r.stdout + r.stderr
    doc = page(out, "LAT")
    items = {dt_.text(): dd.text() for dt_, dd in zip(doc.iter("dt"), doc.iter("dd"))}
    assert items["Site"] == "H\u00fctte ? Nord"
    assert items["Height"] == "350 \u2013 360 m"
    assert items["Comment"] == "caf\u00c3\u00a9 \u00e9t\u00e9"
    assert doc.find("h1").text() == "LAT \u2013 H\u00fctte ? Nord"
    index = parse((out / "index.html").read_text(encoding="utf-8"))
    assert index.find("tr", "station").find("span", "muted").text() == "H\u00fctte ? Nord"


def test_bad_command_lines(tmp_path):
    rep = Report(tmp_path)
    for args, message in (
        (["report", "-o", tmp_path / "o"], "ddf report: no station BASE given"),
        (["report", "A"], "ddf report: -o DIR is required"),
        (["report", "A", "-o", tmp_path / "o", "--days", "0"], "ddf report: --days: "),
        (["report", "x/A", "y/A", "-o", tmp_path / "o"], "ddf report: two stations named 'A' would share a page"),
        (["report", "index", "-o", tmp_path / "o"], "ddf report: a station named 'index' would overwrite"),
        (["report", "A", "-o", tmp_path / "o", "--min", "Battery"], "ddf report: --min: expected CHANNEL=VALUE"),
        (["report", "A", "-o", tmp_path / "no/such"], "ddf report: cannot make the folder"),
    ):
        r = rep.run(*args, check=False)
        assert r.returncode == 3, (args, r.stderr)
        assert r.stderr.startswith(message), (args, r.stderr)
        assert r.stdout == ""
    assert not (tmp_path / "o").exists()
