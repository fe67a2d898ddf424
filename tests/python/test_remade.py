"""A data set made anew in its place: create with overwrite=True puts the new data set in by
one rename of its header, and what a create cut off left beside is undone or named."""
import os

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
