"""Builds the extension module ddf._ddf for pip through the project's CMake build (only the
target ddf_python and the libraries under it, no tests), for the interpreter that runs pip.

The build takes what it needs from the interpreter that runs it; each missing piece stops it
at once with one line that names the Debian package for Debian's /usr/bin/python3 (another
python3 first on the PATH, a pyenv one say, sees none of Debian's packages)."""
import importlib.util
import os
import pathlib
import re
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent
# The module each step needs, and the Debian package that brings it to /usr/bin/python3.
NEEDED = (("setuptools", "python3-setuptools"), ("wheel", "python3-wheel"),
          ("pybind11", "python3-pybind11 pybind11-dev"), ("numpy", "python3-numpy"))


def missing():
    """(module, Debian package) of the first module this interpreter lacks, or None."""
    for module, package in NEEDED:
        if module == "wheel" and _bdist_wheel_in_setuptools():
            continue
        try:
            found = importlib.util.find_spec(module) is not None
        except (ImportError, ValueError):
            found = False
        if not found:
            return module, package
    return None


def _bdist_wheel_in_setuptools():
    try:
        return importlib.util.find_spec("setuptools.command.bdist_wheel") is not None
    except (ImportError, ValueError):
        return False


gap = missing()
if gap is not None:
    sys.exit(f"setup.py: {sys.executable} has no module {gap[0]}: install Debian's {gap[1]} "
             "and run pip with /usr/bin/python3 (/usr/bin/python3 -m venv "
             "--system-site-packages .venv)")

import pybind11  # noqa: E402 - after the check above
from setuptools import Extension, setup  # noqa: E402
from setuptools.command.build_ext import build_ext  # noqa: E402


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        # pybind11's CMake files as this interpreter's pybind11 has them.
        found = pybind11.get_cmake_dir()
        hint = [f"-Dpybind11_DIR={found}"] if os.path.isdir(found) else []
        subprocess.check_call([
            "cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython_EXECUTABLE={sys.executable}", *hint, "-DTARVIMOX_TESTS=OFF",
            "-DTARVIMOX_BENCH=OFF"])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.check_call(["cmake", "--build", str(build), "--target", "ddf_python",
                               "-j", jobs])
        built = sorted((build / "python" / "ddf").glob("_ddf*.so"))
        if not built:
            sys.exit(f"the CMake build made no extension module in {build / 'python' / 'ddf'}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


def project_version():
    """The version that project() in CMakeLists.txt gives, the one place it is written."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"^project\(\s*tarvimox\s+VERSION\s+([0-9.]+)", text, re.MULTILINE).group(1)


setup(version=project_version(), ext_modules=[Extension("ddf._ddf", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": "build/pip"}, "egg_info": {"egg_base": "build/pip"}})
