"""How each interface takes a range of times, as the README's table says: ds.read and the
frames [start, stop), ddf dump --from/--to both ends, xarray's sel by label both ends (a date
text its whole period), sel(method="nearest") the nearest slot time, method="pad" the slot
that holds the instant (ds.slot); a read that reaches outside the data set is cut to it with
ddf.RangeClipped, or refused with strict=True."""
import warnings

import numpy as np
import pytest

import ddf

xr = pytest.importorskip("xarray")


@pytest.fixture
def ten(tmp_path):
    """60 slots of 1 s from 2025-03-05 17:00:00, slot i holding i."""
    name = str(tmp_path / "R_2025")
    with ddf.create(name, "2025-03-05T17:00", "1s", 60, 1) as ds:
        ds.write(1, np.arange(60.0), 0)
    return name


def test_every_interface_takes_a_range_as_the_table_says(ten, ddf_tool):
    a, b = "2025-03-05T17:00:10", "2025-03-05T17:00:20"
    with ddf.open(ten) as ds:
        assert ds.read(1, a, b).tolist() == list(range(10, 20))  # [a, b)
        assert ds.to_pandas(start=a, stop=b)[1].tolist() == list(range(10, 20))
        assert ds.slot("2025-03-05T17:00:00.5") == 0  # the slot that holds the instant
    dumped = ddf_tool("dump", ten, "--from", a, "--to", b).splitlines()
    assert [float(r.split(",")[1]) for r in dumped] == list(range(10, 21))  # both ends
    x = xr.open_dataset(ten + ".ddf", engine="ddf")
    assert x.channel_1.sel(time=slice(a, b)).values.tolist() == list(range(10, 21))  # both ends
    assert x.channel_1.sel(time=slice("2025-03-05T17:00", "2025-03-05T17:00")).size == 60  # a minute
    half = np.datetime64("2025-03-05T17:00:00.5")
    assert x.channel_1.sel(time=half, method="nearest").item() == 1  # a tie goes to the later
    assert x.channel_1.sel(time=half, method="pad").item() == 0  # = ds.slot
    assert x.channel_1.sel(time=np.datetime64("2025-03-05T17:00:00.4"), method="nearest").item() == 0


def test_a_read_that_reaches_outside_is_cut_with_a_warning_or_refused(ten):
    with ddf.open(ten) as ds:
        view = ds[1]
        for call in (lambda: ds.read(1, "2025-03-05T16:59:50", "2025-03-05T17:00:05"),
                     lambda: ds.read(1, 50, 100), lambda: view.read(55, 70),
                     lambda: ds.times("2025-03-05T16:00"), lambda: ds.to_pandas(stop=61),
                     lambda: ds.to_xarray(start="2025-03-05T16:59:59")):
            with pytest.warns(ddf.RangeClipped) as seen:
                call()
            assert issubclass(ddf.RangeClipped, UserWarning)
            assert seen[0].filename == __file__  # the caller's line, not the package's
            assert "slots" in str(seen[0].message) and "R_2025" in str(seen[0].message)
        for call in (lambda: ds.read(1, 50, 100, strict=True),
                     lambda: view.read("2025-03-05T16:59:59", strict=True),
                     lambda: ds.to_xarray(stop=61, strict=True)):
            with pytest.raises(ValueError, match="reaches"):
                call()
        with warnings.catch_warnings():
            warnings.simplefilter("error")  # a range inside, or up to the end, says nothing
            assert ds.read(1, 50, 60).size == 10 and ds.read(1).size == 60
            assert ds.read(1, "2025-03-05T17:00:59", "2025-03-05T17:01:00").size == 1
