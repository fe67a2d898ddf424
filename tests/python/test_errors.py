"""Bad input gets DdfError (with the library's status and its text), TypeError or ValueError,
never a crash, and leaves the data set usable or, after a failed write, unwritten."""
import errno
import gc
import os
import pickle

import numpy as np
import pytest

import ddf
import ddf.status as S


@pytest.fixture
def made(tmp_path):
    """A closed data set of two channels and 20 slots of 1 s from 2025-01-01."""
    name = str(tmp_path / "E_2025")
    with ddf.create(name, "2025-01-01", "1s", 20, [{"name": "a"}, {"name": "b", "code": "u2"}]) as ds:
        ds.write(1, np.arange(20.0), 0)
    return name


def expect(error, call, status=None):
    with pytest.raises(error) as e:
        call()
    if status is not None:
        assert e.value.status == status
        assert e.value.text == ddf._ddf.status_text(status)
    return e.value


def test_status_names_are_the_library_numbers():
    # The numbers are stored in callers' scripts and logs: they never move.
    fixed = {"GOOD": 0, "CLOSED": 1, "NO_CHANNEL": 2, "HEADER_MISSING": 3, "NOT_OPENED": -8,
             "WRITE_FAILED": 14, "CREATE_FAILED": 16, "READ_FAILED": 26, "LOCKED": 30,
             "CODE_REFUSED": -31, "PAST_LAST_DATE": 32,
             "UNFINISHED_CREATE": 33, "REMADE": 34}
    for name, code in fixed.items():
        assert getattr(S, name) == code
        assert S.NAMES[code] == name
    assert len(S.NAMES) == 34
    assert S.text(S.NO_CHANNEL) == "no channel with that number"


def test_data_sets_that_cannot_be_opened(tmp_path):
    cases = [  # header file bytes (None: no file), mode, status
        (None, "r", S.HEADER_MISSING),
        (b"", "r", S.HEADER_SHORT),
        (b"#ddfTXT", "r", S.HEADER_SHORT),
        (b"hello world, not a header\n", "r", S.NOT_DDF),
        (b"#ddfBZ20 and then anything", "r", S.FORM_NOT_READ),
        (b"#ddfBZ20 and then anything", "r+", S.FORM_REFUSED),
        (b"#ddfTXT0\n[info]\n sampling{0s}\n file{H6}\n[]\n", "r", S.ZERO_SAMPLING),
        (b"#ddfTXT0\n[info\n", "r", S.BAD_HEADER),
    ]
    for i, (text, mode, status) in enumerate(cases):
        name = tmp_path / f"H{i}"
        if text is not None:
            (tmp_path / f"H{i}.ddf").write_bytes(text)
        e = expect(ddf.DdfError, lambda: ddf.open(name, mode), status)
        assert str(name) in str(e)


def test_a_data_set_open_for_update_is_locked_until_it_is_closed(made):
    first = ddf.open(made, "r+")
    e = expect(ddf.DdfError, lambda: ddf.open(made, "r+"), S.LOCKED)
    assert made in str(e)
    expect(ddf.DdfError, lambda: ddf.create(made, "2025-01-01", "1s", 5, 1, overwrite=True), S.LOCKED)
    assert len(ddf.open(made)) == 20  # readers take no lock; the header was left alone
    first.close()
    second = ddf.open(made, "r+")
    assert second.read(1)[3] == 3
    del second
    gc.collect()  # a data set dropped unclosed lets the lock go too
    ddf.open(made, "r+").close()


def test_bad_arguments_to_open_and_create(made, tmp_path):
    expect(ValueError, lambda: ddf.open(made, "w"))
    expect(TypeError, lambda: ddf.open(42))
    expect(ddf.DdfError, lambda: ddf.create(made, "2025-01-01", "1s", 5, 1), S.CREATE_FAILED)
    expect(ddf.DdfError, lambda: ddf.create(tmp_path / "no" / "X", "2025-01-01", "1s", 5, 1), S.CREATE_FAILED)
    other = str(tmp_path / "N")
    bad = [
        (ValueError, dict(start="not a date")),
        (ValueError, dict(start="2025-13-01")),
        (TypeError, dict(start=3.5)),
        (ValueError, dict(sampling="10 parsecs")),
        (ValueError, dict(sampling=0)),
        (ValueError, dict(sampling=float("inf"))),
        (ValueError, dict(sampling=np.timedelta64(-1, "s"))),
        (TypeError, dict(sampling=[1])),
        (ValueError, dict(length=0)),
        (ValueError, dict(length=2**31)),
        (TypeError, dict(length="10")),
        (ValueError, dict(channels=0)),
        (TypeError, dict(channels="f4")),
        (ValueError, dict(channels=[{"code": "txt"}])),
        (ValueError, dict(channels=[{"colour": "red"}])),
        (ValueError, dict(channels=[{"scale": 0}])),
        (ValueError, dict(channels=[{"base": float("nan")}])),
        (ValueError, dict(channels=[{"number": 1}, {"number": 1}])),
        (TypeError, dict(channels=[1, 2])),
        (TypeError, dict(colour="red")),
        (ValueError, dict(start="4083-03-24", length=10**8)),  # past the last date
    ]
    for error, change in bad:
        args = dict(start="2025-01-01", sampling="1s", length=5, channels=1)
        args.update(change)
        expect(error, lambda: ddf.create(other, **args))
        assert not os.path.exists(other + ".ddf"), change


def test_bad_reads_and_writes(made):
    with ddf.open(made, "r+") as ds:
        bad = [
            (ddf.DdfError, lambda: ds.read(9), S.NO_CHANNEL),
            (ddf.DdfError, lambda: ds.read("nope"), S.NO_CHANNEL),
            (ddf.DdfError, lambda: ds.read(2**40), S.NO_CHANNEL),
            (ddf.DdfError, lambda: ds.to_pandas([1, 9]), S.NO_CHANNEL),
            (ddf.DdfError, lambda: ds.write(3, [1.0], 0), S.NO_CHANNEL),
            (TypeError, lambda: ds.read(1.5), None),
            (TypeError, lambda: ds.read(None), None),
            (ValueError, lambda: ds.read(1, 21), None),  # start past the end
            (ValueError, lambda: ds.read(1, "2025-01-02"), None),
            (ValueError, lambda: ds.read(1, -1), None),
            (ValueError, lambda: ds.read(1, 5, 4), None),
            (ValueError, lambda: ds.read(1, "yesterday"), None),
            (ValueError, lambda: ds.times(30), None),
            (ValueError, lambda: ds.to_pandas(start="2024-01-01", stop="2024-02-01"), None),
            (TypeError, lambda: ds.read(1, 2.5), None),
            (TypeError, lambda: ds.read(1, [1]), None),
            (TypeError, lambda: ds.write(1, ["a", "b"], 0), None),
            (TypeError, lambda: ds.write(1, [1.0, None, "x"], 0), None),
            (TypeError, lambda: ds.write(1, {"a": 1}, 0), None),
            (TypeError, lambda: ds.write(1, np.array(["2025-01-01"], "datetime64[s]"), 0), None),
            (ValueError, lambda: ds.write(1, np.zeros((2, 2)), 0), None),
            (ValueError, lambda: ds.write(1, np.zeros(3), 18), None),  # past the end
            (ValueError, lambda: ds.write(1, [1.0], "2024-12-31"), None),  # before the start
        ]
        for error, call, status in bad:
            expect(error, call, status)
        ds.write(1, [-1.0], 19)  # still good after all that
    with ddf.open(made) as ds:
        assert ds.read(1)[19] == -1.0 and ds.read(1)[18] == 18.0


def test_read_only_and_closed_data_sets(made):
    with ddf.open(made) as ds:
        expect(ddf.DdfError, lambda: ds.write(1, [1.0], 0), S.READ_ONLY)
    assert ds.closed and ds.name == made
    for call in [lambda: ds.read(1), lambda: ds.times(), lambda: ds.to_pandas(), lambda: len(ds),
                 lambda: ds.start, lambda: ds.channels, lambda: ds.header,
                 lambda: ds.write(1, [1.0], 0)]:
        expect(ddf.DdfError, call, 1)
    ds.close()  # closing again does nothing
    assert "closed" in repr(ds)
    with ddf.open(made) as ds:
        assert ds.read(1)[0] == 0.0  # the refused write changed nothing


def test_a_failed_write_leaves_the_header_as_it_was(made):
    header = open(made + ".ddf", "rb").read()
    os.remove(made + ".2")
    os.mkdir(made + ".2")  # the data file cannot be opened
    ds = ddf.open(made, "r+")
    expect(ddf.DdfError, lambda: ds.write(2, [1.0], 0), 9)
    expect(ddf.DdfError, lambda: ds.write(1, [1.0], 0), 9)  # the data set stays failed
    expect(ddf.DdfError, ds.close, 9)
    assert ds.closed
    assert open(made + ".ddf", "rb").read() == header


def test_a_write_before_the_channels_first_slot_is_refused(tmp_path):
    name = tmp_path / "OFF"
    (tmp_path / "OFF.1").write_bytes(np.array([1.5, 2.5], "<f4").tobytes())
    (tmp_path / "OFF.ddf").write_text(
        "#ddfTXT0\n[info]\n date{01.01.2025 00:00:00.000000}\n sampling{1s}\n file{OFF}\n"
        "[channel]\n offset{5} length{2} channel{1} code{f4} file{OFF.1}\n[]\n")
    with ddf.open(name, "r+") as ds:
        assert len(ds) == 7
        assert np.array_equal(ds.read(1), [np.nan] * 5 + [1.5, 2.5], equal_nan=True)
        expect(ValueError, lambda: ds.write(1, [9.0, 9.0], 4))
        ds.write(1, [9.0], 6)
    with ddf.open(name) as ds:
        assert np.array_equal(ds.read(1, 5), [1.5, 9.0])


def test_channels_that_cannot_be_read(tmp_path):
    (tmp_path / "T.ddf").write_text(
        "#ddfTXT0\n[info]\n sampling{1s}\n file{T}\n"
        "[channel]\n length{3} channel{1} code{txt} file{T.1}\n"
        "[channel]\n length{3} channel{2} code{u2} file{T.2}\n[]\n")
    with ddf.open(tmp_path / "T") as ds:
        assert [c.code for c in ds.channels] == ["txt", "u2"]
        expect(ddf.DdfError, lambda: ds.read(1), 11)  # no sample form
        expect(ddf.DdfError, lambda: ds.read(2), 9)  # no data file
        expect(ddf.DdfError, lambda: ds.to_pandas(), 11)


def test_a_header_that_promises_more_than_the_files_hold(tmp_path):
    name = tmp_path / "BIG"
    (tmp_path / "BIG.1").write_bytes(np.array([1.5, 2.5], "<f4").tobytes())
    (tmp_path / "BIG.ddf").write_text(
        "#ddfTXT0\n[info]\n date{01.01.2025 00:00:00.000000}\n sampling{1s}\n file{BIG}\n"
        "[channel]\n length{536870911} channel{1} code{f4} file{BIG.1}\n[]\n")
    with ddf.open(name) as ds:
        assert len(ds) == 536870911
        assert np.array_equal(ds.read(1, 0, 4), [1.5, 2.5, np.nan, np.nan], equal_nan=True)
        assert ds.end == np.datetime64("2042-01-05T18:48:30")
    # One a day: the slots would run past the last date a data set can hold, and no slot
    # without a date is ever handed out; the library refuses the header at open.
    (tmp_path / "BIG.ddf").write_text((tmp_path / "BIG.ddf").read_text().replace("{1s}", "{1d}"))
    e = expect(ddf.DdfError, lambda: ddf.open(name), S.PAST_LAST_DATE)
    assert "the slots run past the last date a data set can hold (24.03.4083)" in str(e)


def test_create_decides_under_the_lock_and_leaves_nothing_when_refused(made, tmp_path):
    # Data files of an old data set without its header are named and kept.
    os.rename(made + ".ddf", str(tmp_path / "away"))
    before = sorted(os.listdir(tmp_path))
    e = expect(ddf.DdfError, lambda: ddf.create(made, "2025-01-01", "1s", 5, 2), 16)
    assert f"'{made}.1', '{made}.2'" in str(e)
    assert sorted(os.listdir(tmp_path)) == before
    # Names a header cannot give back, and NUL bytes, are refused before anything is made.
    for bad in ["x\0y", "two  blanks", " lead", "tab\there", "line\nend"]:
        expect(ValueError, lambda: ddf.create(str(tmp_path / bad), "2025-01-01", "1s", 5, 1))
    assert sorted(os.listdir(tmp_path)) == before
    # Made beside and put in place: a new data set open for update, nothing else left.
    with ddf.create(made, "2025-01-01", "1s", 5, 1, overwrite=True) as ds:
        expect(ddf.DdfError, lambda: ddf.open(made, "r+"), 30)
        assert len(ds) == 5
    assert sorted(os.listdir(tmp_path)) == sorted(["away", "E_2025.1", "E_2025.2", "E_2025.ddf",
                                                   "E_2025.lock"])


def test_close_lets_the_lock_go_though_a_forked_child_lives_on(made):
    ds = ddf.open(made, "r+")
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:  # the child holds a copy of the lock's descriptor until told to go
        os.close(w)
        os.read(r, 1)
        os._exit(0)
    os.close(r)
    try:
        ds.close()
        ddf.open(made, "r+").close()  # not status 30: the child keeps nothing
    finally:
        os.close(w)
        os.waitpid(pid, 0)


def test_reads_at_the_end_of_the_int_range(tmp_path):
    # A channel whose last slot is slot 2147483646: a float32 read of the last slots steps in
    # blocks that would pass the int range.
    name = tmp_path / "BIG"
    (tmp_path / "BIG.1").write_bytes(np.array([7.5], "<f4").tobytes())
    (tmp_path / "BIG.ddf").write_text(
        "#ddfTXT0\n[info]\n date{01.01.2025 00:00:00.000000}\n sampling{1s}\n file{BIG}\n"
        "[channel]\n offset{2147483637} length{10} channel{1} code{f4} file{BIG.1}\n[]\n")
    with ddf.open(name) as ds:
        assert len(ds) == 2147483647
        got = ds.read(1, 2147483637, 2147483647, dtype="float32")
        assert got.dtype == np.float32 and got[0] == 7.5 and np.isnan(got[1:]).all()


def test_a_failure_is_an_oserror_with_errno_status_and_its_name(made, tmp_path):
    """try: ... except OSError catches every DdfError; where the system said why, errno,
    strerror and filename say it too, and the errno's OSError subclass matches."""
    cases = [  # call, the class it also is, errno, status
        (lambda: ddf.open(tmp_path / "nowhere" / "X_2025"), FileNotFoundError, errno.ENOENT,
         S.HEADER_MISSING),
        (lambda: ddf.open((tmp_path / "dir.ddf").mkdir() or tmp_path / "dir"), IsADirectoryError,
         errno.EISDIR, S.HEADER_MISSING),
        (lambda: ddf.create(made, "2025-01-01", "1s", 3, 1), FileExistsError, errno.EEXIST,
         S.CREATE_FAILED),
        (lambda: ddf.open(made).read(9), None, None, S.NO_CHANNEL),
    ]
    for call, kind, code, status in cases:
        with pytest.raises(OSError) as caught:
            call()
        e = caught.value
        assert isinstance(e, ddf.DdfError) and type(e).__name__ == "DdfError"
        assert e.status == status and e.status_name == S.NAMES[status]
        assert e.errno == code and (kind is None or isinstance(e, kind)), e
        assert e.strerror == (os.strerror(code) if code else None)
        assert str(e).startswith(("cannot", "data set")), str(e)  # its own message, not [Errno]
        back = pickle.loads(pickle.dumps(e))  # as dask sends a worker's failure back
        assert type(back) is type(e) and str(back) == str(e) and back.status == status
    e = expect(ddf.DdfError, cases[0][0], S.HEADER_MISSING)
    assert e.filename.endswith("X_2025.ddf")
