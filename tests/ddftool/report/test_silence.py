"""Pages that show a silence, read as a person reads them, in headless Chromium and on paper:
the time since a stopped station's last sample shaded and labelled on every plot, days
without a data set marked, limit labels clear of the line, sparklines on the window's time
axis, state badges that read in both colour schemes (WCAG contrast from the page's own
colours), text that stays large on a 390 px phone with every count beside its badge, and a
6-channel station printed on at most 3 pages with no heading alone at a page's foot.

SIX has six channels and only the data set SIX_2026, so the window's first five and a half
days (from 26 December) lie in no data set; its battery falls towards the 11.8 V limit, so
the line runs along the limit at the window's end, where a label would go first.
"""
import datetime as dt
import math
import re
import shutil
import subprocess

import pytest

import browser
from conftest import NOW, STEP, START, Report
from html_tree import parse

NAMES = "Battery,Panel,Temp,Wind,Pressure,Level"
SILENCE = (0xF4, 0xD4, 0xD0)  # --silence of the light scheme


def six_rows():
    first = dt.datetime(2026, 1, 1)
    t = first
    while t <= NOW - STEP:
        x = (t - first).total_seconds() / 3600
        yield t, [12.6 - 0.79 * x / 36, 14 + 4 * math.sin(x / 5), -3 + 0.1 * (x % 24), 5 + 3 * math.sin(x / 7),
                  1000 + x / 10, 3 + math.cos(x / 4)]
        t += STEP


@pytest.fixture(scope="module")
def six(tmp_path_factory):
    root = tmp_path_factory.mktemp("six")
    rep = Report(root)
    rep.station("SIX", six_rows(), channels=6, years=(2026,), names=NAMES)
    out = root / "pages"
    run = rep.report(out, root / "SIX", extra=("--min", "Battery=11.8"))
    assert run.returncode == 0, run.stdout + run.stderr
    return out


@pytest.fixture(scope="module")
def chrome():
    exe = browser.find()
    if exe is None:
        pytest.skip("chromium not found: the browser checks of ddf report are skipped (apt-get install chromium)")
    return browser.Chromium(exe)


def page(folder, name):
    return parse((folder / f"{name}.html").read_text(encoding="utf-8"))


def texts(node):
    return [t.text() for t in node.iter("text")]


def near(p, q, d=3):
    return all(abs(a - b) <= d for a, b in zip(p, q))


def test_the_silence_is_shaded_and_labelled_on_every_plot(fleet, chrome, tmp_path):
    _, out, _ = fleet
    stopped = page(out, "STOPPED")
    figures = list(stopped.iter("figure"))
    assert len(figures) == 3
    for fig in figures:
        svgs = list(fig.iter("svg"))
        assert [s.attrs["class"] for s in svgs] == ["wide", "narrow"]
        for svg in svgs:
            assert svg.find("g", "silence").find("rect") is not None
            assert "no sample for 4 d" in texts(svg)
        assert "no sample for 4 d at the end" in svgs[0].attrs["aria-label"]
    assert page(out, "FRESH").find("g", "silence") is None
    # The index's sparkline of the stopped station carries it too, and only that one.
    rows = {r.find("a").text(): r for r in page(out, "index").iter("tr", "station")}
    assert rows["STOPPED"].find("g", "silence") is not None
    assert rows["FRESH"].find("g", "silence") is None

    # Drawn: the silence's colour fills the plot from the last sample (3 of the window's 7
    # days) to its end, and nowhere before it.
    m = chrome.measure(out / "STOPPED.html", 1000)
    img = chrome.screenshot(out / "STOPPED.html", tmp_path / "stopped.png", 1000, int(m["height"]) + 10)
    assert len(m["plots"]) == 3
    for left, top, width, height in m["plots"]:
        def share(f):
            x = int(left + f * width)
            return img.count((x, top + 2, 1, height - 4), lambda p: near(p, SILENCE)) / (height - 4)
        assert all(share(f) > 0.5 for f in (0.45, 0.6, 0.8, 0.97)), [share(f) for f in (0.45, 0.6, 0.8, 0.97)]
        assert all(share(f) == 0 for f in (0.05, 0.2, 0.4)), [share(f) for f in (0.05, 0.2, 0.4)]


def test_days_without_a_data_set_are_marked(six, fleet):
    doc = page(six, "SIX")
    assert [h.text() for h in doc.iter("h2")][:6] == [f"Channel {i + 1} {n} [V]" for i, n in enumerate(NAMES.split(","))]
    for fig in doc.iter("figure"):
        for svg in fig.iter("svg"):
            frame = svg.find("rect", "frame")
            band = svg.find("g", "nodata").find("rect")
            assert "no data set" in texts(svg)
            # From the window's start to 1 January 00:00, 5.5 of its 7 days.
            x, w = float(frame.attrs["x"]), float(frame.attrs["width"])
            assert abs(float(band.attrs["x"]) - x) < 1
            assert abs(float(band.attrs["width"]) - w * 5.5 / 7) < 1.5
    assert page(fleet[1], "FRESH").find("g", "nodata") is None


# For every shown plot: how many of the line's points fall inside the box of a limit's label.
# The phone's picture shows the wide one's path through <use>, mapped by its transform.
LABELS_CLEAR = """return [...d.querySelectorAll("figure svg")].filter(shown).map(svg => {
  const path = svg.querySelector("path.line"), use = svg.querySelector("use.line");
  const line = path || d.getElementById(use.getAttribute("href").slice(1));
  const map = path ? null : use.transform.baseVal.consolidate().matrix;
  return [...svg.querySelectorAll("text.warn")].map(t => {
    const b = t.getBBox();
    let inside = 0;
    for (let at = 0, n = line.getTotalLength(); at <= n; at += 0.5) {
      const p = map ? line.getPointAtLength(at).matrixTransform(map) : line.getPointAtLength(at);
      if (p.x > b.x + 0.5 && p.x < b.x + b.width - 0.5 && p.y > b.y + 0.5 && p.y < b.y + b.height - 0.5) inside++;
    }
    return [t.textContent, inside];
  });
});"""


@pytest.mark.parametrize("width", [1000, 390])
def test_limit_labels_are_clear_of_the_line(six, fleet, chrome, width):
    for folder, name in ((six, "SIX"), (fleet[1], "GAPPY"), (fleet[1], "STOPPED")):
        plots = chrome.evaluate(folder / f"{name}.html", LABELS_CLEAR, width)
        labels = [label for plot in plots for label in plot]
        assert ["min 11.8", 0] in labels, (name, labels)
        assert all(inside == 0 for _, inside in labels), (name, width, labels)


def spark_xs(row):
    d = row.find("svg", "spark").find("path").attrs["d"]
    return [float(x) for x in re.findall(r"[ML]([-\d.]+) ", d)]


def test_sparklines_are_drawn_on_the_window_time_axis(fleet):
    rows = {r.find("a").text(): r for r in page(fleet[1], "index").iter("tr", "station")}
    # 120 units wide over 7 days: the stopped station's line ends 4 days before the others'.
    assert max(spark_xs(rows["STOPPED"])) < 120 * 3.1 / 7
    for name in ("FRESH", "GAPPY"):
        assert max(spark_xs(rows[name])) > 118, name
    # Each starts where its first sample lies in the window: 27 December 00:00 for STOPPED,
    # half a day in; 29 December for the others, two and a half days in.
    assert 120 * 0.4 / 7 < min(spark_xs(rows["STOPPED"])) < 120 * 0.6 / 7
    for name in ("FRESH", "GAPPY"):
        assert 120 * 2.4 / 7 < min(spark_xs(rows[name])) < 120 * 2.6 / 7, name


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    hi, lo = sorted((luminance(a), luminance(b)), reverse=True)
    return (hi + 0.05) / (lo + 0.05)


BADGES = """const rgb = c => c.match(/[\\d.]+/g).slice(0, 3).map(Number);
return {page: rgb(w.getComputedStyle(d.body).backgroundColor),
        badges: [...d.querySelectorAll(".state")].map(e => [e.textContent, rgb(w.getComputedStyle(e).color),
                                                           rgb(w.getComputedStyle(e).backgroundColor)])};"""


def test_badges_have_contrast_in_both_schemes(fleet, chrome):
    _, out, _ = fleet
    light = chrome.evaluate(out / "index.html", BADGES, 800)
    dark = chrome.evaluate(out / "index.html", BADGES, 800, dark=True)
    assert sum(light["page"]) > 700 and sum(dark["page"]) < 100, (light["page"], dark["page"])
    for scheme in (light, dark):
        states = {name for name, _, _ in scheme["badges"]}
        assert states == {"OK", "WARNING", "CRITICAL", "UNKNOWN"}
        for name, fg, bg in scheme["badges"]:
            assert contrast(fg, bg) >= 4.5, (name, fg, bg, round(contrast(fg, bg), 2))


# At the page's width: the smallest text of the shown plots in screen pixels, and whether each
# count of the index shares one line with its badge.
PHONE = """const sizes = [...d.querySelectorAll("figure svg")].filter(shown).flatMap(svg =>
  [...svg.querySelectorAll("text")].map(t => parseFloat(w.getComputedStyle(t).fontSize) * svg.getScreenCTM().a));
return {smallest: sizes.length ? Math.min(...sizes) : null, texts: sizes.length, viewport: w.innerWidth,
        plots: [...d.querySelectorAll("figure svg")].filter(shown).map(s => box(s.querySelector("rect.frame"))),
        scrollWidth: d.documentElement.scrollWidth,
        counts: [...d.querySelectorAll(".count")].map(c => [c.textContent, c.getClientRects().length,
          Math.abs(c.querySelector(".state").getBoundingClientRect().top - c.getBoundingClientRect().top) < 8])};"""


def blue(p):
    r, g, b = p
    return b > r + 60 and b > g + 25


def test_a_phone_shows_large_text_and_counts_beside_their_badges(six, fleet, chrome, tmp_path):
    for folder, name in ((six, "SIX"), (fleet[1], "GAPPY"), (fleet[1], "STOPPED")):
        m = chrome.evaluate(folder / f"{name}.html", PHONE, 390)
        assert m["viewport"] == 390 and m["scrollWidth"] <= 390
        assert m["texts"] > 20 and m["smallest"] >= 11, (name, m["smallest"])
        # The phone's pictures, which show the wide ones' lines, have them drawn.
        img = chrome.screenshot_frame(folder / f"{name}.html", tmp_path / f"{name}.png", 390, 1200)
        shown = [p for p in m["plots"] if p[1] + p[3] < 1200]
        assert shown and all(p[2] < 390 for p in shown)
        for p in shown:
            assert img.count(p, blue) > 50, (name, p)
    m = chrome.evaluate(fleet[1] / "index.html", PHONE, 390)
    assert [c[0] for c in m["counts"]] == ["1 OK", "1 WARNING", "1 CRITICAL", "0 UNKNOWN"]
    assert all(lines == 1 and level for _, lines, level in m["counts"]), m["counts"]


HEADING = re.compile(r"^(Channel \d+ .*\]|Gaps)$")


def test_a_six_channel_station_prints_on_three_pages(six, chrome, tmp_path):
    if shutil.which("pdfinfo") is None or shutil.which("pdftotext") is None:
        pytest.skip("pdfinfo not found: the printed pages are not counted (apt-get install poppler-utils)")
    pdf = tmp_path / "SIX.pdf"
    chrome.print_pdf(six / "SIX.html", pdf)
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    assert 1 <= pages <= 3, info
    text = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, text=True, check=True).stdout
    sheets = text.split("\f")[:pages]
    headings = [h for s in sheets for h in (line.strip() for line in s.splitlines()) if HEADING.match(h)]
    assert len(headings) == 7, headings  # every channel and the gaps, none lost
    for k, sheet in enumerate(sheets[:-1]):
        lines = [line.strip() for line in sheet.splitlines() if line.strip()]
        assert not HEADING.match(lines[-1]), f"page {k + 1} ends with the heading {lines[-1]!r}"
