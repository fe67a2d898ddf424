"""Channels by name or number: views, the read-only mapping, membership, iteration in header
order, and the KeyError that names the channels there are; the package's public names."""
import numpy as np
import pytest

import ddf


@pytest.fixture
def four(tmp_path):
    name = str(tmp_path / "CH_2025")
    chans = [{"number": 1, "name": "Battery", "unit": "V"},
             {"number": 7, "name": "Panel", "unit": "V", "code": "u3", "scale": 1e-3},
             {"number": 3, "name": "", "unit": "degC"},
             {"number": 4, "name": "Wind", "unit": "m/s", "code": "u2", "scale": 0.01}]
    with ddf.create(name, "2025-03-05", "10s", 100, chans) as ds:
        for c in ds.channels:
            ds.write(c.number, np.arange(100) * 0.01 + c.number, 0)
    return name


def test_views_by_name_and_number(four):
    with ddf.open(four) as ds:
        panel = ds["Panel"]
        assert isinstance(panel, ddf.ChannelView)
        assert (panel.number, panel.name, panel.unit, panel.code) == (7, "Panel", "V", "u3")
        assert (panel.offset, panel.length, panel.scale) == (0, 100, 1e-3)
        assert panel.file == four + ".7" and panel.description == ds.channels[7]
        assert ds[7].name == "Panel" and ds[np.int64(3)].unit == "degC"
        assert np.array_equal(panel.read(10, 20), ds.read(7, 10, 20))
        single = panel.read(10, 20, dtype=np.float32)
        assert single.dtype == np.float32 and np.array_equal(single, ds.read(7, 10, 20).astype(np.float32))
        assert np.array_equal(panel.times(10, 12), ds.times(10, 12))
        series = ds["Wind"].to_pandas(0, 5)
        assert series.name == "Wind" and series.attrs["units"] == "m/s"


def test_membership_iteration_and_the_mapping(four):
    with ddf.open(four) as ds:
        assert "Panel" in ds and 7 in ds and 3 in ds
        assert "Pnael" not in ds and 2 not in ds and 2.5 not in ds
        assert [ch.number for ch in ds] == [1, 7, 3, 4]  # header order, not by number
        m = ds.channels
        assert list(m.keys()) == [1, 7, 3, 4] and len(m) == 4
        assert [c.name for c in m] == ["Battery", "Panel", "", "Wind"]  # records, as the list gave
        assert m[4].code == "u2" and dict(m.items())[7].name == "Panel" and 7 in m
        with pytest.raises(TypeError):
            m[5] = m[4]
        with pytest.raises(KeyError, match=r"no channel number 2 .*1 Battery, 7 Panel, 3 \(no name\), 4 Wind"):
            m[2]


@pytest.mark.parametrize("key", ["Pnael", 2, -1, 2**40])
def test_an_unknown_channel_names_the_ones_there_are(four, key):
    with ddf.open(four) as ds:
        with pytest.raises(KeyError) as e:
            ds[key]
        assert repr(key) in str(e.value) and "1 Battery, 7 Panel, 3 (no name), 4 Wind" in str(e.value)


def test_the_public_names_are_the_interface():
    public = {n for n in dir(ddf) if not n.startswith("_")}
    assert public == {"open", "create", "open_station", "Dataset", "Channel", "ChannelView",
                      "DdfError", "RangeClipped", "DdfBackend"} | ({"status"} if hasattr(ddf, "status") else set())
    for n in ("np", "numpy", "datetime", "dataclasses", "numbers", "CODES", "HEADER_KEYS"):
        assert n not in dir(ddf)
    assert set(ddf.__all__) == public
    for n in public:
        assert getattr(ddf, n).__doc__, n


def test_a_word_names_the_channel_ddf_dump_takes(tmp_path, ddf_tool):
    # A word is a channel number when the data set has that channel, else a name, in Python
    # as on ddf's command line: the one reader in the library serves both.
    name = str(tmp_path / "W_2025")
    chans = [{"number": 1, "name": "Battery"}, {"number": 2, "name": "1"},
             {"number": 3, "name": "9"}, {"number": 5, "name": "Solar"},
             {"number": 6, "name": "Solar"}]
    with ddf.create(name, "2025-03-05", "10s", 4, chans) as ds:
        for c in ds.channels:
            ds.write(c.number, [float(c.number)], 0)
    with ddf.open(name) as ds:
        for word, number in [("Battery", 1), ("1", 1), ("2", 2), ("9", 3), ("5", 5)]:
            assert ds[word].number == number, word
            assert word in ds
            row = ddf_tool("dump", name, "--channel", word).splitlines()[0]
            assert float(row.split(",")[1]) == number, word
        with pytest.raises(ValueError, match="channels 5, 6 .* all named 'Solar'"):
            ds["Solar"]
        assert "Solar" in ds and "4" not in ds
        with pytest.raises(KeyError):
            ds["4"]


def test_two_sections_of_one_number_read_as_the_later_one(tmp_path, ddf_tool):
    """A header may carry two channel sections of one number; lookups by number find the
    later one. Its name, unit and samples are what Python, xarray and ddf dump all show; the
    earlier section is left out everywhere (its name picks nothing)."""
    d = tmp_path
    (d / "D_2025.ddf").write_bytes(
        b"#ddfTXT0\n[info] date{1.1.2025 0:0:0} sampling{1s} file{D_2025}\n"
        b"[channel] channel{1} code{f4} offset{0} length{3} name{Early} unit{V} file{D_2025.a}\n"
        b"[channel] channel{2} code{f4} offset{0} length{3} name{Other} unit{A} file{D_2025.2}\n"
        b"[channel] channel{1} code{f4} offset{0} length{3} name{Late} unit{mV} file{D_2025.b}\n[]\n")
    for suffix, values in (("a", [1, 2, 3]), ("2", [7, 8, 9]), ("b", [40, 50, 60])):
        (d / f"D_2025.{suffix}").write_bytes(np.array(values, "<f4").tobytes())
    name = str(d / "D_2025")
    with ddf.open(name) as ds:
        assert list(ds.channels.keys()) == [2, 1] and len(list(ds)) == 2
        assert ds[1].name == "Late" and ds[1].unit == "mV" and ds[1].read().tolist() == [40, 50, 60]
        assert "Early" not in ds and "Late" in ds
        frame = ds.to_pandas()
        assert list(frame.columns) == ["Other", "Late"] and frame["Late"].tolist() == [40, 50, 60]
        x = ds.to_xarray()
        assert list(x.data_vars) == ["Other", "Late"] and x.Late.values.tolist() == [40, 50, 60]
        assert x.Late.attrs["units"] == "mV"
    xr = pytest.importorskip("xarray")
    lazy = xr.open_dataset(name + ".ddf", engine="ddf")
    assert list(lazy.data_vars) == ["Other", "Late"] and lazy.Late.values.tolist() == [40, 50, 60]
    dumped = ddf_tool("dump", name, "--header").splitlines()
    assert dumped[0] == "time,Other,Late" and dumped[1].split(",")[1:] == ["7", "40"]
    assert ddf_tool("dump", name, "--channel", "Late").splitlines()[0].endswith(",40")


def test_a_channel_view_is_an_array_of_the_slots(four):
    with ddf.open(four) as ds:
        view, whole = ds[7], ds.read(7)
        assert len(view) == len(ds) == view.size and view.shape == (len(ds),) and view.ndim == 1
        assert view.dtype == np.float64
        assert np.array_equal(np.asarray(view), whole, equal_nan=True)
        assert np.asarray(view, dtype=np.float32).dtype == np.float32
        for key in (slice(1, 3), slice(None, None, 2), slice(None, None, -1), slice(-2, None),
                    slice(3, 1), slice(5, 100)):
            assert np.array_equal(view[key], whole[key], equal_nan=True), key
        assert view[0] == whole[0] and view[-1] == whole[-1]
        for bad in (len(ds), -len(ds) - 1):
            with pytest.raises(IndexError):
                view[bad]
        with pytest.raises(TypeError):
            view[1.5]
        assert np.array_equal(list(view), whole, equal_nan=True)
