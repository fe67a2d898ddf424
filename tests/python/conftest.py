"""Fixtures of the Python package's tests: the programs of this build and a scratch folder.

ctest sets PYTHONPATH to the build's package and names the programs in TARVIMOX_BINARY and
DDF_BINARY; run by hand, the tests look in build/ of the source tree.
"""
import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
if not os.environ.get("PYTHONPATH"):
    sys.path.insert(0, str(ROOT / "build" / "python"))


def _binary(var, default):
    path = pathlib.Path(os.environ.get(var, ROOT / "build" / default))
    if not path.is_file():
        pytest.skip(f"{path} not built")
    return path


@pytest.fixture(scope="session")
def tarvimox():
    return _binary("TARVIMOX_BINARY", "src/driver/tarvimox")


@pytest.fixture(scope="session")
def ddf_tool():
    """Runs the ddf program; returns its standard output, fails the test on a non-zero exit."""
    exe = _binary("DDF_BINARY", "src/ddftool/ddf")

    def run(*args):
        r = subprocess.run([str(exe), *map(str, args)], capture_output=True, text=True)
        assert r.returncode == 0, f"ddf {' '.join(map(str, args))}: {r.stderr}"
        return r.stdout

    return run
