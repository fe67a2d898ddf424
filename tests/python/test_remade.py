"""A data set made anew in its place: create with overwrite=True puts the new data set in by
one rename of its header, and what a create cut off left beside is undone or named."""
import os

import numpy as np

import pytest

import ddf
from ddf import status as S


def expect(error, call, status=None):
    with pytest.raises(error) as info:
        call()
    if status is not None:
        assert info.value.status == status, str(info.value)
    return info.value


def test_overwrite_puts_the_new_files_under_names_of_their_own(tmp_path):
    name = str(tmp_path / "X")
    ddf.create(name, "2025-01-01", "1s", 5, 2).close()
    with ddf.create(name, "2025-01-01", "10s", 3, [{"code": "u2"}], overwrite=True) as ds:
        assert [c.file for c in ds.channels] == [name + ".1r"]
    assert sorted(os.listdir(tmp_path)) == ["X.1r", "X.ddf", "X.lock"]
    ddf.create(name, "2025-01-01", "10s", 3, 1, overwrite=True).close()
    assert sorted(os.listdir(tmp_path)) == ["X.1", "X.ddf", "X.lock"]


def test_data_files_without_their_header_are_no_data_set(tmp_path):
    name = str(tmp_path / "X")
    (tmp_path / "X.1").write_bytes(b"kept")
    e = expect(ddf.DdfError, lambda: ddf.create(name, "2025-01-01", "1s", 5, 1), S.CREATE_FAILED)
    assert str(e) == f"data set {name!r} has no header, but files it would make exist: " \
                     f"{name + '.1'!r} (overwrite=True replaces them)"
    assert (tmp_path / "X.1").read_bytes() == b"kept"


def test_what_a_cut_off_create_left_beside_is_cleared_or_named(tmp_path):
    name = str(tmp_path / "X")
    os.mkdir(tmp_path / ".X.new")
    (tmp_path / ".X.new" / "X.1").write_bytes(b"half")
    ddf.create(name, "2025-01-01", "1s", 5, 1).close()
    assert not os.path.exists(tmp_path / ".X.new")
    (tmp_path / ".X.new").write_bytes(b"not a folder")
    for call in (lambda: ddf.open(name, "r+"),
                 lambda: ddf.create(name, "2025-01-01", "1s", 5, 1, overwrite=True)):
        e = expect(ddf.DdfError, call, S.UNFINISHED_CREATE)
        assert str(tmp_path / ".X.new") + " is not a folder: remove it" in str(e)
    assert len(ddf.open(name)) == 5  # readers take no lock and find the data set


def _daily(name, start, length, code="f4", overwrite=False, values=()):
    with ddf.create(name, start, "1d", length, [{"name": "T", "code": code}], overwrite=overwrite) as ds:
        for day, v in values:
            ds.write("T", [v], day)


def test_lazy_arrays_read_a_data_set_made_anew_by_time(tmp_path):
    import pickle

    import numpy as np
    import xarray as xr

    name = str(tmp_path / "X")
    _daily(name, "2025-01-01", 100, values=[("2025-01-09", 1.0), ("2025-03-09", 2.0)])
    lazy = xr.open_dataset(name + ".ddf", engine="ddf")
    chunked = xr.open_dataset(name + ".ddf", engine="ddf", chunks={"time": 10})
    task = pickle.dumps(chunked.T)
    assert float(lazy.T.sel(time="2025-01-09")) == 1.0  # a handle is open now
    # Made anew from another start: the old arrays' instants are found in the new data set.
    _daily(name, "2025-03-01", 30, overwrite=True, values=[("2025-03-09", 9.0)])
    for got in (lazy.T, chunked.T, pickle.loads(task)):
        assert float(got.sel(time="2025-03-09")) == 9.0
        assert np.isnan(float(got.sel(time="2025-01-09")))  # no such slot any more
        assert np.isnan(float(got.sel(time="2025-04-05")))
    # Another sampling: no instant maps to a slot of its own; the error names the change.
    with ddf.create(name, "2025-03-01", "1h", 30, [{"name": "T"}], overwrite=True):
        pass
    e = expect(ddf.DdfError, lambda: float(lazy.T.sel(time="2025-03-09")), S.REMADE)
    assert "its sampling 1d is now 1h; open it again" in str(e)


def test_a_handle_never_decodes_a_new_data_set_by_its_old_header(tmp_path, ddf_tool):
    name = str(tmp_path / "X")
    _daily(name, "2025-01-01", 1000, code="u2", values=[("2025-01-02", 3.0)])
    old = ddf.open(name)
    ddf_tool("create", name, "--start", "2025-01-01", "--length", "1000", "--sampling", "1d",
             "--channels", "1", "--code", "f4", "--force")
    e = expect(ddf.DdfError, lambda: old.read(1), S.REMADE)
    assert "channel 1: code u2 is now f4; open it again" in str(e)
    with ddf.open(name) as now:
        assert np.isnan(now.read(1)).all()
