"""The package's types: py.typed and the extension's stubs make mypy --strict check a script
against the public interface (tests/python/typed/usage.py passes, every line of misuse.py is
refused); inspect.signature gives every public callable with its annotations."""
import inspect
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import ddf

TYPED = pathlib.Path(__file__).resolve().parent / "typed"
PACKAGE = pathlib.Path(ddf.__file__).resolve().parent


def mypy(script):
    exe = shutil.which("mypy")
    if exe is None:
        pytest.skip("mypy not installed (Debian package mypy)")
    cache = PACKAGE.parent.parent / "mypy-cache"  # beside the build's package: warm on a rerun
    env = {**os.environ, "MYPYPATH": str(PACKAGE.parent)}
    return subprocess.run([exe, "--strict", "--cache-dir", str(cache), "--no-error-summary",
                           "--hide-error-context", str(script)], capture_output=True, text=True,
                          env=env)


def test_the_package_ships_its_types():
    assert (PACKAGE / "py.typed").is_file() and (PACKAGE / "_ddf.pyi").is_file()


def test_mypy_strict_passes_a_typed_script_of_the_public_interface(tmp_path):
    r = mypy(TYPED / "usage.py")
    assert r.returncode == 0, r.stdout + r.stderr
    run = subprocess.run([sys.executable, str(TYPED / "usage.py"), str(tmp_path)],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr  # and the script runs


def test_mypy_strict_refuses_each_misuse():
    r = mypy(TYPED / "misuse.py")
    assert r.returncode == 1
    refused = {int(m.group(1)) for m in re.finditer(r"misuse\.py:(\d+): error", r.stdout)}
    lines = (TYPED / "misuse.py").read_text().splitlines()
    wanted = {i for i, line in enumerate(lines, 1) if "# refused" in line}
    assert wanted and refused == wanted, r.stdout


def public_callables():
    for name in ddf.__all__:
        obj = getattr(ddf, name)
        if inspect.isclass(obj):
            for attr, member in vars(obj).items():
                if attr.startswith("_") and attr not in ("__init__", "__getitem__", "__len__"):
                    continue
                fn = member.fget if isinstance(member, property) else member
                if callable(fn) and not inspect.isclass(fn) and fn.__module__.startswith("ddf"):
                    yield f"{name}.{attr}", fn
        elif callable(obj):
            yield name, obj
    yield "status.text", ddf.status.text


def test_every_public_callable_has_a_signature_with_annotations():
    found = dict(public_callables())
    for must in ("open", "create", "open_station", "Dataset.read", "ChannelView.__getitem__",
                 "DdfBackend.open_dataset", "status.text"):
        assert must in found
    for name, fn in found.items():
        sig = inspect.signature(fn)
        assert sig.return_annotation is not inspect.Signature.empty, name
        for p in sig.parameters.values():
            if p.name != "self" and p.kind not in (p.VAR_POSITIONAL,):
                assert p.annotation is not inspect.Parameter.empty, (name, p.name)
