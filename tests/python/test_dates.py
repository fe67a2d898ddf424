"""The dates a person types: the package reads them with the library's one reader, so it takes
exactly what the ddf program takes."""
import os
import subprocess

import numpy as np
import pytest

import ddf
from ddf import _times

TAKEN = {
    "2025-06-10": "2025-06-10T00:00:00",
    "2025-06-10T06:00": "2025-06-10T06:00:00",
    "2025-06-10 06:00": "2025-06-10T06:00:00",
    "2025-06-10T06:00:30.25": "2025-06-10T06:00:30.250",
    "10.06.2025 06:00": "2025-06-10T06:00:00",
    "10.06.2025": "2025-06-10T00:00:00",
    "10 jun 2025 06:00:30": "2025-06-10T06:00:30",
    " 2025-06-10T06:00 ": "2025-06-10T06:00:00",
}
REFUSED = ["2025-02-30", "2025-06-10T06:00Z", "2025-06-10T25:00", "2025-06", "yesterday"]


@pytest.mark.parametrize("text", sorted(TAKEN))
def test_taken_as_the_program_takes_them(text, tmp_path, ddf_tool):
    assert _times.us(text) == int(np.datetime64(TAKEN[text], "us").astype(np.int64))
    name = tmp_path / "D_2025"
    ddf.create(str(name), "2025-06-10", ".25s", 2 * 86400 * 4, 1).close()
    out = ddf_tool("dump", name, "--from", text.strip(), "--to", text.strip())
    assert out == np.datetime_as_string(np.datetime64(TAKEN[text], "ms")) + ",\n"


@pytest.mark.parametrize("text", REFUSED)
def test_refused_by_both(text, tmp_path):
    with pytest.raises(ValueError, match="not a date"):
        _times.us(text)
    name = tmp_path / "D_2025"
    ddf.create(str(name), "2025-06-10", "30s", 10, 1).close()
    r = subprocess.run([os.environ.get("DDF_BINARY", "build/src/ddftool/ddf"), "dump", str(name), "--from", text],
                       capture_output=True, text=True)
    assert r.returncode == 2 and "--from: expected a date" in r.stderr
