"""The pages of ddf report in headless Chromium: drawn (not blank, a line in every plot's
area, the index's three rows with their coloured states), nothing wider than a phone's
390 px, and dark when the reader asks for it.

Skipped where no chromium is installed (Debian: apt-get install chromium). With
DDF_REPORT_SCREENSHOTS=DIR the screenshots the README shows are written to DIR.
"""
import os
import pathlib
from concurrent.futures import ThreadPoolExecutor

import pytest

import browser

PAGES = ["index", "FRESH", "GAPPY", "STOPPED"]


@pytest.fixture(scope="module")
def shots(fleet, tmp_path_factory):
    exe = browser.find()
    if exe is None:
        pytest.skip("chromium not found: the browser checks of ddf report are skipped (apt-get install chromium)")
    chrome = browser.Chromium(exe)
    _, out, _ = fleet
    pngs = tmp_path_factory.mktemp("shots")

    def wide(name):
        m = chrome.measure(out / f"{name}.html", 1000)
        img = chrome.screenshot(out / f"{name}.html", pngs / f"{name}.png", 1000, min(int(m["height"]) + 10, 8000))
        return m, img

    with ThreadPoolExecutor(4) as pool:
        big = dict(zip(PAGES, pool.map(wide, PAGES)))
        narrow = dict(zip(PAGES, pool.map(lambda n: chrome.measure(out / f"{n}.html", 390), PAGES)))
    return chrome, out, pngs, big, narrow


def blue(p):
    r, g, b = p
    return b > r + 60 and b > g + 25


def saturated(p):
    return max(p) - min(p) > 60


@pytest.mark.parametrize("name", PAGES)
def test_drawn(shots, name):
    _, _, _, big, _ = shots
    m, img = big[name]
    assert m["viewport"] == 1000
    colours = img.colours()
    assert len(colours) > 20, f"{name}: a blank screenshot ({len(colours)} colours)"
    if name == "index":
        assert len(m["rows"]) == 3
        tops = [box[1] for box in m["rows"]]
        assert tops == sorted(tops) and len(set(tops)) == 3
        for box in m["rows"]:  # the state's badge is drawn in colour
            assert box[2] > 10 and img.count(box, saturated) > box[2] * box[3] / 3, box
    else:
        assert len(m["plots"]) == 3
        for box in m["plots"]:
            assert box[2] > 300 and box[3] > 80, box
            assert img.count(box, blue) > 100, f"{name}: no line drawn in the plot at {box}"


@pytest.mark.parametrize("name", PAGES)
def test_nothing_overflows_a_phone(shots, name):
    narrow = shots[4][name]
    assert narrow["viewport"] == 390
    assert narrow["scrollWidth"] <= 390, narrow["wide"]
    assert narrow["wide"] == []


def test_dark_scheme(shots):
    chrome, out, pngs, big, _ = shots
    img = chrome.screenshot_dark(out / "index.html", pngs / "dark.png", 600, 400)
    assert sum(img.pixel(5, 5)) < 3 * 60, img.pixel(5, 5)
    assert sum(big["index"][1].pixel(5, 5)) > 3 * 240


def test_readme_screenshots(shots):
    where = os.environ.get("DDF_REPORT_SCREENSHOTS")
    if not where:
        pytest.skip("DDF_REPORT_SCREENSHOTS not set: no screenshots kept")
    chrome, out, pngs, _, _ = shots
    folder = pathlib.Path(where)
    img = chrome.screenshot(out / "GAPPY.html", pngs / "station.png", 820, 1000)
    browser.write_small_png(img, folder / "report_station.png")
    img = chrome.screenshot(out / "STOPPED.html", pngs / "stopped.png", 820, 760)
    browser.write_small_png(img, folder / "report_stopped.png")
    m = chrome.measure(out / "index.html", 820)
    img = chrome.screenshot(out / "index.html", pngs / "index.png", 820, int(m["content"]) + 12)
    browser.write_small_png(img, folder / "report_index.png")
