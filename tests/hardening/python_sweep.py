"""A Python write (ddf.open with "r+", ds.write on two channels, ds.close) under a fault at
every one of its calls on files, as the sweeps of the programs do it (sweep.h): once with
every call interrupted and once with every read and write cut short, which must change
nothing; then each call failed with EIO (and ENOSPC where room can run out) and killed at each
call that may change the disk. After a failure the write raises a DdfError whose errno is the
one injected, and the data set is as before or as after a clean write (its data files word by
word, since they are written in place); after a kill the same; after each a write without the
fault leaves exactly what a clean write leaves.

The package imported is the one of the hardening tests (build/python_faulty), whose module
carries the fault injector; each run is a child forked from this process, which puts the
injector in through the module's C function tarvimox_faults (ctypes).
"""
import ctypes
import errno
import os
import shutil
import signal
import sys
import tempfile

import numpy as np

import ddf

LIB = ctypes.CDLL(ddf._ddf.__file__)
LIB.tarvimox_faults.argtypes = [ctypes.c_char_p, ctypes.c_char_p]

ROOM = {"open", "openat", "openat2", "write", "pwrite", "fsync", "fdatasync", "ftruncate", "mkdir",
        "rename", "renameat", "renameat2"}
CHANGE = {"open", "openat", "openat2", "write", "pwrite", "ftruncate", "rename", "renameat",
          "renameat2", "unlink", "unlinkat", "mkdir", "rmdir", "fchmod", "fchown", "futimens"}
WIDTHS = {".1": 4, ".2": 2}  # channel 1 f4, channel 2 u2


def tree(folder):
    """Every file below folder by relative path (empty lock files left out), folders as '/'."""
    out = {}
    for base, dirs, files in os.walk(folder):
        for d in dirs:
            out[os.path.relpath(os.path.join(base, d), folder) + "/"] = b""
        for f in files:
            p = os.path.join(base, f)
            with open(p, "rb") as fh:
                data = fh.read()
            if f.endswith(".lock") and not data:
                continue
            out[os.path.relpath(p, folder)] = data
    return out


def write(name):
    ds = ddf.open(name, "r+")
    ds.write(1, np.linspace(0.5, 12.5, 48), 100)
    ds.write(2, np.arange(48, dtype=float), 100)
    ds.close()


def run(name, plan, log=None):
    """The write in a child with the plan put in: (exit status or -signal, errno, message)."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(r)
        code = 0
        try:
            if LIB.tarvimox_faults(plan.encode() if plan else None, log.encode() if log else None) != 0:
                os._exit(125)
            write(name)
        except ddf.DdfError as e:
            os.write(w, ("%s\n%s" % (e.errno, e)).encode())
            code = 1
        except BaseException as e:  # anything else is no answer the package may give
            os.write(w, ("None\n%r" % e).encode())
            code = 2
        os._exit(code)
    os.close(w)
    with os.fdopen(r, "rb") as fh:
        text = fh.read().decode()
    _, status = os.waitpid(pid, 0)
    code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else -os.WTERMSIG(status)
    err, _, message = text.partition("\n")
    return code, (int(err) if err not in ("", "None") else None), message


def logged(name, plan, work):
    """run() with the calls logged: (result, calls, the call the plan acted on or None)."""
    log = os.path.join(work, "calls.log")
    if os.path.exists(log):
        os.unlink(log)
    result = run(name, plan, log)
    calls, acted = [], None
    with open(log) as fh:
        for line in fh:
            n, call, rest = (line.rstrip("\n").split(" ", 2) + [""])[:3]
            mark = rest.rfind(" <- ")
            if mark >= 0:
                rest = rest[:mark]
            c = (int(n), call, rest)
            if mark >= 0 and acted is None:
                acted = c
            calls.append(c)
    return result, calls, acted


def quiet(call):
    n, name, detail = call
    return name in ("close", "futimens") or (name == "flock" and detail.endswith(" un"))


def words_ok(path, got, before, clean):
    width = WIDTHS[path[path.rfind("."):]]
    g, b, c = got.get(path, b""), before.get(path, b""), clean.get(path, b"")
    if len(g) > max(len(b), len(c)) or len(g) % width:
        return False
    for at in range(0, len(g), width):
        w = g[at:at + width]
        if not (at < len(b) and b[at:at + width] == w) and not (at < len(c) and c[at:at + width] == w):
            return False
    return True


def judge(got, before, clean, killed):
    """Why the files after a fault are wrong; '' when they are right."""
    why = []
    for path in got:
        if path not in before and path not in clean and not (killed and path.endswith(".tmp")):
            why.append("left behind: " + path)
    for path in set(before) | set(clean):
        if path.endswith(".ddf"):
            if got.get(path) not in (before.get(path), clean.get(path)):
                why.append(path + ": neither the old header nor the new one")
        elif path[path.rfind("."):] in WIDTHS:
            if not words_ok(path, got, before, clean):
                why.append(path + ": a word neither old nor new")
        elif got.get(path) != clean.get(path) and got.get(path) != before.get(path):
            why.append(path + " changed")
    return "; ".join(why)


def main():
    work = tempfile.mkdtemp(prefix="tarvimox-python-sweep-")
    failures = []
    try:
        pristine = os.path.join(work, "pristine")
        os.mkdir(pristine)
        ddf.create(os.path.join(pristine, "ST_2025"), year=2025, sampling="1h",
                   channels=[{"name": "U1"}, {"name": "U2", "code": "u2"}]).close()
        folder = os.path.join(work, "set")
        name = os.path.join(folder, "ST_2025")

        def reset():
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(pristine, folder)

        reset()
        before = tree(folder)
        (code, _, message), calls, _ = logged(name, "", work)
        if code != 0:
            print("the clean write failed: %s" % message)
            return 1
        clean = tree(folder)

        def fail(what):
            failures.append(what)
            print("FAIL " + what)

        def rerun(at, prior):
            if prior == before:
                return
            code, _, message = run(name, "")
            if code != 0:
                fail("%s: the rerun: exit %d %s" % (at, code, message))
            elif tree(folder) != clean:
                fail("%s: after the rerun the files differ from a clean write's" % at)

        runs = 1
        for plan, what in (("eintr@*", "every call interrupted"), ("short@*", "every read and write cut short")):
            reset()
            code, _, message = run(name, plan)
            runs += 1
            if code != 0 or tree(folder) != clean:
                fail("%s: exit %d %s" % (what, code, message))
        kills = 0
        for i, (n, call, detail) in enumerate(calls):
            where = "call %d (%s %s)" % (n, call, detail)
            for action, err in [("eio", errno.EIO)] + ([("enospc", errno.ENOSPC)] if call in ROOM else []):
                at = "%s failed with %s" % (where, os.strerror(err))
                reset()
                (code, got_errno, message), seen, hit = logged(name, "%s@%d" % (action, n), work)
                runs += 1
                got = tree(folder)
                if hit is None:
                    fail(at + ": the fault met no call")
                elif code == 0:
                    if not quiet(hit) or got != clean:
                        fail(at + ": no exception")
                elif code != 1 or got_errno != err:
                    fail("%s: exit %d, errno %s: %s" % (at, code, got_errno, message))
                else:
                    why = judge(got, before, clean, False)
                    if why:
                        fail("%s: %s" % (at, why))
                if err == errno.EIO:
                    rerun(at, got)
                    runs += 1
            if i == 0 or call in CHANGE:
                kills += 1
                at = where + " killed"
                reset()
                code, _, _ = run(name, "kill@%d" % n)
                runs += 1
                got = tree(folder)
                if code != -signal.SIGKILL:
                    fail("%s: exit %d" % (at, code))
                why = judge(got, before, clean, True)
                if why:
                    fail("%s: %s" % (at, why))
                rerun(at, got)
                runs += 1
            if failures:
                break
        print("sweep: Python write: %d calls, each failed in turn, %d killed at, %d runs" % (len(calls), kills, runs))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
