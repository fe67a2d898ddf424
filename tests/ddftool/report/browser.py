"""Headless Chromium for the page tests: a screenshot of a page, and the page's own
measurements (a copy of it with a small script that writes them into the document, read back
through --dump-dom). Also a reader of the screenshots' PNG files, from the standard library."""
import html
import json
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

# A page of the test's own that holds the page under test in a frame of the width asked for
# (a frame is a viewport of its own, also below the narrowest window Chromium opens, 500 px)
# and writes what it measures there into itself as JSON.
WRAPPER = """<!DOCTYPE html><html><head><style>body{margin:0}iframe{border:0;display:block}</style></head>
<body><iframe id="f" src="PAGE" width="WIDTH" height="HEIGHT"></iframe><script>
const f = document.getElementById("f");
f.addEventListener("load", () => {
  const w = f.contentWindow, d = f.contentDocument;
  const box = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
  const shown = e => e.getBoundingClientRect().width > 0;
  const m = (() => { SCRIPT })();
  const out = document.createElement("pre");
  out.id = "measured";
  out.textContent = JSON.stringify(m);
  document.body.append(out);
});
</script></body></html>
"""

MEASURE = """return {
    viewport: w.innerWidth, scrollWidth: d.documentElement.scrollWidth, height: d.documentElement.scrollHeight,
    content: d.body.getBoundingClientRect().bottom,
    plots: [...d.querySelectorAll("figure svg")].filter(shown).map(s => box(s.querySelector("rect[class=frame]"))),
    rows: [...d.querySelectorAll("tr.station")].map(r => box(r.querySelector(".state"))),
    wide: [...d.querySelectorAll("body *")].filter(e => e.getBoundingClientRect().right > w.innerWidth + 0.5)
          .map(e => e.tagName + " " + (e.getAttribute("class") || "")),
  };"""


def find():
    return shutil.which("chromium") or shutil.which("chromium-browser")


class Chromium:
    def __init__(self, exe):
        self.exe = exe

    def _run(self, args, width, height, dark=False):
        with tempfile.TemporaryDirectory(prefix="chromium-profile-") as profile:
            cmd = [self.exe, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                   "--hide-scrollbars", "--force-device-scale-factor=1", f"--window-size={width},{height}"]
            if dark:
                cmd.append("--force-dark-mode")
            if os.geteuid() == 0:
                cmd.append("--no-sandbox")  # the sandbox refuses to start as root
            r = subprocess.run(cmd + args, capture_output=True, text=True, timeout=120)
            assert r.returncode == 0, r.stderr[-2000:]
            return r.stdout

    def measure(self, page, width, height=800):
        """What a frame of width x height shows of the page: its width, its own scroll width
        and height, where its content ends, the boxes of the plots' areas and of the index's state badges, and every
        element that reaches past the right edge."""
        return self.evaluate(page, MEASURE, width, height)

    def evaluate(self, page, script, width, height=800, dark=False):
        """The value of a script run on the page, shown in a frame of width x height: the body
        of a function of w (the page's window) and d (its document), with the helpers box(e)
        (left, top, width, height) and shown(e), whose result goes through JSON."""
        wrapper = page.with_name(".measure-" + page.name)
        wrapper.write_text(WRAPPER.replace("SCRIPT", script).replace("PAGE", page.name).replace("WIDTH", str(width))
                           .replace("HEIGHT", str(height)), encoding="utf-8")
        try:
            dom = self._run(["--allow-file-access-from-files", "--virtual-time-budget=5000", "--dump-dom",
                             wrapper.as_uri()], max(width, 500) + 20, height + 20, dark)
        finally:
            wrapper.unlink()
        at = dom.index('<pre id="measured">') + len('<pre id="measured">')
        return json.loads(html.unescape(dom[at:dom.index("</pre>", at)]))

    def print_pdf(self, page, pdf):
        """The page printed as a browser prints it (its paper, its margins), into pdf."""
        self._run(["--no-pdf-header-footer", f"--print-to-pdf={pdf}", page.as_uri()], 1000, 800)

    def screenshot(self, page, png, width, height):
        self._run([f"--screenshot={png}", page.as_uri()], width, height)
        return read_png(png)

    def screenshot_frame(self, page, png, width, height):
        """A screenshot of the page in a frame of width x height at the top left, for widths
        below the narrowest window Chromium opens."""
        wrapper = page.with_name(".frame-" + page.name)
        wrapper.write_text(f'<!DOCTYPE html><html><body style="margin:0"><iframe src="{page.name}" width="{width}" '
                           f'height="{height}" style="border:0;display:block"></iframe></body></html>', encoding="utf-8")
        try:
            self._run(["--allow-file-access-from-files", f"--screenshot={png}", wrapper.as_uri()], max(width, 500) + 20,
                      height)
        finally:
            wrapper.unlink()
        return read_png(png)

    def screenshot_dark(self, page, png, width, height):
        """As screenshot, for a reader whose system asks for the dark colour scheme."""
        self._run([f"--screenshot={png}", page.as_uri()], width, height, dark=True)
        return read_png(png)


class Image:
    """Pixels as rows of bytes, three a pixel (red, green, blue)."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        return tuple(self.rows[y][3 * x:3 * x + 3])

    def count(self, box, test):
        x0, y0, w, h = (int(round(v)) for v in box)
        return sum(1 for y in range(max(0, y0), min(self.height, y0 + h))
                   for x in range(max(0, x0), min(self.width, x0 + w)) if test(self.pixel(x, y)))

    def colours(self):
        return {self.pixel(x, y) for y in range(0, self.height, 3) for x in range(0, self.width, 7)}


def _unfilter(f, line, prev, bpp):
    """One row of a PNG back from its filter (type f), in place."""
    n = len(line)
    if f == 1:
        for i in range(bpp, n):
            line[i] = (line[i] + line[i - bpp]) & 255
    elif f == 2:
        line[:] = bytes((x + y) & 255 for x, y in zip(line, prev))
    elif f == 3:
        for i in range(n):
            line[i] = (line[i] + ((line[i - bpp] if i >= bpp else 0) + prev[i]) // 2) & 255
    elif f == 4:
        for i in range(n):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255


def read_png(path):
    """8-bit RGB or RGBA, not interlaced: what Chromium writes."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    width, height, depth, colour, _, _, interlace = ihdr
    assert depth == 8 and colour in (2, 6) and interlace == 0, ihdr
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    prev = bytearray(stride)
    rows = []
    for y in range(height):
        at = y * (stride + 1)
        line = bytearray(raw[at + 1:at + 1 + stride])
        _unfilter(raw[at], line, prev, bpp)
        rows.append(bytes(line) if bpp == 3 else bytes(b for i, b in enumerate(line) if i % 4 != 3))
        prev = line
    return Image(width, height, rows)


def write_small_png(image, path, height=None):
    """The image (cut to height rows) as an RGB PNG compressed as far as zlib goes."""
    rows = image.rows[:height or image.height]
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", image.width, len(rows), 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
