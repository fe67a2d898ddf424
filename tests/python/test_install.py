"""The pip route: setup.py stops at once with one line that names the Debian package of a
module the interpreter lacks (a pyenv python3 first on the PATH has none of Debian's), and
the distribution is tarvimox-ddf, with license and URL, its types included."""
import pathlib
import subprocess
import sys
import tomllib

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.mark.parametrize("module,package", [("wheel", "python3-wheel"),
                                            ("setuptools", "python3-setuptools"),
                                            ("pybind11", "python3-pybind11"),
                                            ("numpy", "python3-numpy")])
def test_setup_names_the_debian_package_a_missing_module_comes_in(module, package, tmp_path):
    # The module hidden as if the interpreter did not have it; "--name" builds nothing.
    hide = (f"import sys, runpy; sys.modules[{module!r}] = None; "
            "sys.argv = ['setup.py', '--name']; runpy.run_path('setup.py', run_name='__main__')")
    r = subprocess.run([sys.executable, "-c", hide], cwd=ROOT, capture_output=True, text=True)
    assert r.returncode == 1, r.stdout + r.stderr
    lines = r.stderr.strip().splitlines()
    assert len(lines) == 1 and package in lines[0] and "/usr/bin/python3" in lines[0], r.stderr
    assert module in lines[0] and sys.executable in lines[0]


def test_the_distribution_is_tarvimox_ddf_with_license_url_and_types():
    project = tomllib.loads((ROOT / "pyproject.toml").read_text())
    meta = project["project"]
    assert meta["name"] == "tarvimox-ddf" and meta["license"] and meta["urls"]["Homepage"]
    assert "py.typed" in project["tool"]["setuptools"]["package-data"]["ddf"]
    assert meta["entry-points"]["xarray.backends"]["ddf"] == "ddf._xarray:DdfBackend"
    readme = (ROOT / "README.md").read_text()
    assert "/usr/bin/python3 -m venv --system-site-packages .venv" in readme
    assert "pip uninstall tarvimox-ddf" in readme
