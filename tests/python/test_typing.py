"""The package's types: py.typed and the extension's stubs make mypy --strict check a script
against the public interface (tests/python/typed/usage.py passes, every line of misuse.py is
refused); inspect.signature gives every public callable with its annotations; the stubs
declare exactly what the extension defines."""
import ast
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


def stub_declarations():
    """What _ddf.pyi declares: {None: the module's names, CLASS: its members}, each name
    mapped to its node. Type aliases (plain assignments) and imports are the stub's own."""
    tree = ast.parse((PACKAGE / "_ddf.pyi").read_text())

    def names(body):
        out = {}
        for node in body:
            if isinstance(node, ast.AnnAssign):
                out[node.target.id] = node
            elif isinstance(node, (ast.FunctionDef, ast.ClassDef)):
                out[node.name] = node
        return out

    found = {None: names(tree.body)}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            found[node.name] = names(node.body)
    return found


def split_top(text):
    """text split at the commas outside brackets."""
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        depth += ch in "[(" and 1 or ch in "])" and -1 or 0
        if ch == "," and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    return [p.strip() for p in parts + [text[start:]] if p.strip()]


def extension_parameters(fn):
    """(name, has a default) of each parameter pybind11 gives fn in its signature line."""
    line = fn.__doc__.strip().splitlines()[0]
    inside = line[line.index("(") + 1:line.rindex(") ->")]
    return [(p.split(":")[0].strip(), " = " in p) for p in split_top(inside)]


def stub_parameters(node):
    args = node.args.posonlyargs + node.args.args
    with_default = len(args) - len(node.args.defaults)
    return [(a.arg, i >= with_default) for i, a in enumerate(args)]


def public(names):
    return {n for n in names if not n.startswith("__") and not n.startswith("_pybind11")}


def test_the_stubs_declare_every_name_of_the_extension_and_no_other():
    from ddf import _ddf
    stub = stub_declarations()
    assert set(stub[None]) == public(dir(_ddf))
    for cls in (n for n, node in stub[None].items() if isinstance(node, ast.ClassDef)):
        assert set(stub[cls]) - {"__init__"} == public(dir(getattr(_ddf, cls))), cls
    # Each function's parameters, where the extension names them (not arg0, arg1, ...), and
    # which of them have defaults.
    functions = [(None, n, node) for n, node in stub[None].items() if isinstance(node, ast.FunctionDef)]
    for cls in (n for n, node in stub[None].items() if isinstance(node, ast.ClassDef)):
        functions += [(cls, n, node) for n, node in stub[cls].items()
                      if isinstance(node, ast.FunctionDef) and n != "__init__"
                      and not any(getattr(d, "id", "") == "property" for d in node.decorator_list)]
    for cls, name, node in functions:
        fn = getattr(_ddf if cls is None else getattr(_ddf, cls), name)
        got, declared = extension_parameters(fn), stub_parameters(node)
        if all(re.fullmatch(r"arg\d+|self", n) for n, _ in got):  # unnamed: count and defaults
            got = [(d, has) for (d, _), (_, has) in zip(declared, got)] + got[len(declared):]
        assert declared == got, (cls, name)
