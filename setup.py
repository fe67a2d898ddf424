"""Builds the extension module ddf._ddf for pip through the project's CMake build (only the
target ddf_python and the libraries under it, no tests), for the interpreter that runs pip."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.check_call([
            "cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython_EXECUTABLE={sys.executable}", "-DTARVIMOX_TESTS=OFF",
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
