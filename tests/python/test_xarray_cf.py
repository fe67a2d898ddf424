"""The "ddf" engine against xarray's own netcdf4 engine on the same content: a NetCDF file
written here with netCDF4 straight from a data set's bytes on disk (the stored words, the
header's factors as CF's scale_factor and add_offset), then both opened with every decoding
keyword of open_dataset, eagerly, lazily and in dask chunks. Then the encodings that
to_netcdf writes, and the CF rules the export follows."""
import subprocess

import numpy as np
import pytest

import ddf

xr = pytest.importorskip("xarray")
netCDF4 = pytest.importorskip("netCDF4")

N = 500
# name, code, scale, sensitivity, base, unit; the word that stands for base is 2^(8 width - 1) - 1
CHANNELS = [("Battery", "u2", 0.001, 1.0, 12.0, "V"), ("Panel", "u3", 0.002, 0.5, 0.0, "V"),
            ("Count", "u4", 1.0, 1.0, 0.0, ""), ("Temp", "f4", 1.0, 1.0, 0.0, "degC"),
            ("Wind", "f4", 0.5, 1.0, 1.0, "m/s"), ("Dwell", "u2", 0.1, 1.0, 0.0, "seconds")]
WIDTH = {"u2": 2, "u3": 3, "u4": 4}
STORED = {"u2": "u2", "u3": "u4", "u4": "u4", "f4": "f4"}


@pytest.fixture(scope="module")
def pair(tmp_path_factory):
    """(the data set, a NetCDF file of the same content written by netCDF4)."""
    d = tmp_path_factory.mktemp("cf")
    name = str(d / "CF_2025")
    spec = [{"name": n, "code": code, "scale": s, "sensitivity": k, "base": b, "unit": u}
            for n, code, s, k, b, u in CHANNELS]
    rng = np.random.default_rng(5)
    with ddf.create(name, "2025-03-05T06:00", "10s", N, spec, site="Lake hut",
                    latitude="50.25", longitude="19.5", height="1480 m") as ds:
        for i, (_, code, *_) in enumerate(CHANNELS, 1):
            v = rng.uniform(0, 30, N)
            v[rng.random(N) < 0.1] = np.nan
            ds.write(i, v, 0)
    with ddf.open(name) as ds:
        own = xr.open_dataset(name + ".ddf", engine="ddf", decode_cf=False)
        nc = str(d / "cf.nc")
        with netCDF4.Dataset(nc, "w") as out:
            out.setncatts(own.attrs)
            out.createDimension("time", N)
            t = out.createVariable("time", "i8", ("time",))
            t[:] = np.arange(N) * 10
            t.setncatts({"standard_name": "time", "long_name": "time", "axis": "T",
                         "comment": own.time.attrs["comment"],
                         "units": "seconds since 2025-03-05 06:00:00",
                         "calendar": "proleptic_gregorian"})
            for key, value in (("latitude", 50.25), ("longitude", 19.5), ("alt", 1480.0)):
                v = out.createVariable(key, "f8", ())
                v.assignValue(value)
                v.setncatts(own[key].attrs)
            s = out.createVariable("station", str, ())
            s[()] = "CF"
            s.setncatts({"cf_role": "timeseries_id", "long_name": "station"})
            for c, (n, code, scale, sens, base, unit) in zip(ds.channels, CHANNELS):
                raw = np.fromfile(c.file, np.uint8)
                if code == "f4":
                    words = raw.view("<f4")
                    fill = np.float32(2e38)
                    attrs = {"valid_max": np.nextafter(np.float32(1.5e38), np.float32(0))}
                    if scale * sens != 1:
                        attrs["scale_factor"] = scale * sens
                    if base:
                        attrs["add_offset"] = base
                else:
                    w = WIDTH[code]
                    b = raw.reshape(-1, w).astype(np.uint32)
                    words = sum(b[:, j] << (8 * j) for j in range(w)).astype(STORED[code])
                    fill = np.array(2 ** (8 * w) - 1, STORED[code])[()]
                    k = scale * sens
                    attrs = {"valid_range": np.array([0, 2 ** (8 * w) - 2], STORED[code])}
                    if k != 1:
                        attrs["scale_factor"] = k
                    attrs["add_offset"] = base - (2 ** (8 * w - 1) - 1) * k
                    if attrs["add_offset"] == 0:
                        del attrs["add_offset"]
                v = out.createVariable(n, STORED[code], ("time",), fill_value=fill)
                v.set_auto_maskandscale(False)
                v[:] = words
                v.setncatts({"units": unit, "long_name": n, "ddf_channel": np.int32(c.number),
                             "ddf_code": code, **attrs, "coordinates": "alt latitude longitude station"})
    return name, nc


KEYWORDS = [{}, {"decode_times": False}, {"mask_and_scale": False}, {"decode_cf": False},
            {"use_cftime": True}, {"use_cftime": False}, {"decode_coords": False},
            {"decode_coords": "all"}, {"concat_characters": False}, {"decode_timedelta": False},
            {"decode_timedelta": True}, {"decode_times": False, "decode_timedelta": True}]


def same_attrs(a, b, name):
    assert a.keys() == b.keys(), name
    for key in a:
        assert np.array_equal(np.asarray(a[key]), np.asarray(b[key])), (name, key)
        assert np.asarray(a[key]).dtype.kind == np.asarray(b[key]).dtype.kind, (name, key)


def same_content(mine, theirs):
    """What xarray shows of the two: the variables, which are coordinates, their dims, types
    (the library decodes to float64 where netCDF4's packing gives float32 for some), values
    (to the rounding of a decode that runs another way round) and attributes."""
    assert set(mine.data_vars) == set(theirs.data_vars)
    assert set(mine.coords) == set(theirs.coords)
    same_attrs(mine.attrs, theirs.attrs, "global")
    for name, t in theirs.variables.items():
        m = mine.variables[name]
        assert m.dims == t.dims, name
        same_attrs(m.attrs, t.attrs, name)
        mv, tv = m.values, t.values
        # netCDF4's decode keeps float32 for small words and "f4": word * scale + offset then
        # loses a few of float32's steps of the larger term; the library decodes in float64
        stored = np.dtype(t.encoding.get("dtype", t.dtype))
        terms = abs(t.encoding.get("add_offset", 0)) + 1
        small = stored.itemsize <= 2 or stored == np.float32
        if t.dtype.kind == "f":
            assert m.dtype.kind == "f", name
            terms += float(np.nanmax(np.abs(tv), initial=0))
            tol = 8 * np.finfo(np.float32).eps * terms if small else 1e-9
            np.testing.assert_allclose(mv, tv, rtol=0, atol=tol, err_msg=name)
        elif t.dtype.kind == "m":
            assert m.dtype == t.dtype, name
            assert np.array_equal(np.isnat(mv), np.isnat(tv)), name
            terms += float(np.nanmax(np.abs(tv.astype(np.float64)), initial=0)) / 1e9
            tol = (8 * np.finfo(np.float32).eps * terms if small else 1e-9) * 1e9 + 1
            defined = ~np.isnat(mv)
            assert np.abs((mv[defined] - tv[defined]).astype(np.int64)).max() < tol, name
        elif t.dtype.kind == "O":
            assert [str(x) for x in np.ravel(mv)] == [str(x) for x in np.ravel(tv)], name
            assert type(np.ravel(mv)[0]) is type(np.ravel(tv)[0]), name
        else:
            assert m.dtype == t.dtype, name
            assert np.array_equal(mv, tv), name


@pytest.mark.parametrize("keywords", KEYWORDS, ids=lambda k: ",".join(f"{a}={b}" for a, b in k.items()) or "defaults")
def test_every_decoding_keyword_as_the_netcdf4_engine_gives_it(pair, keywords):
    name, nc = pair
    with xr.open_dataset(nc, engine="netcdf4", **keywords) as theirs:
        for chunks in (None, {"time": 128}):
            mine = xr.open_dataset(name + ".ddf", engine="ddf", chunks=chunks, **keywords)
            same_content(mine, theirs)
            part = mine.isel(time=slice(37, 300, 3))  # lazy: only those slots read
            same_content(part, theirs.isel(time=slice(37, 300, 3)))


def test_the_engine_names_every_keyword_it_takes():
    params = ddf.DdfBackend.open_dataset_parameters
    for keyword in ("drop_variables", "mask_and_scale", "decode_times", "concat_characters",
                    "decode_coords", "use_cftime", "decode_timedelta"):
        assert keyword in params  # so that decode_cf=False reaches it
    with pytest.raises(TypeError, match="dtype"):
        ddf._xarray.open_lazily("x", dtype="float32", mask_and_scale=False)


def test_words_and_offsets_are_the_stored_form(pair):
    name, _ = pair
    raw = xr.open_dataset(name + ".ddf", engine="ddf", decode_cf=False)
    assert raw.time.dtype == np.int64 and raw.time.attrs["units"] == "seconds since 2025-03-05 06:00:00"
    assert raw.time.values[:3].tolist() == [0, 10, 20]
    assert [raw[n].dtype for n, *_ in CHANNELS] == [np.uint16, np.uint32, np.uint32, np.float32,
                                                   np.float32, np.uint16]
    assert raw.Battery.attrs["_FillValue"] == 65535 and raw.Battery.attrs["add_offset"] == pytest.approx(12 - 32.767)
    with ddf.open(name) as ds:
        decoded = ds.read("Battery")
    words = raw.Battery.values.astype(np.float64)
    undefined = raw.Battery.values == 65535
    assert np.array_equal(undefined, np.isnan(decoded))
    np.testing.assert_allclose(words[~undefined] * 0.001 + (12 - 32.767), decoded[~undefined], atol=1e-9)


def test_encodings_keep_the_stored_form_on_to_netcdf(pair, tmp_path):
    """f4 is written as float, u2 as ushort words, u3 and u4 as uint words: the NetCDF file is
    no larger than the data files, where doubles made it twice that and more."""
    name, _ = pair
    x = xr.open_dataset(name + ".ddf", engine="ddf")
    assert x.encoding["source"].endswith("CF_2025.ddf")
    enc = {n: x[n].encoding for n, *_ in CHANNELS}
    assert enc["Temp"]["dtype"] == np.float32 and enc["Wind"]["dtype"] == np.float32
    assert enc["Battery"]["dtype"] == np.uint16 and enc["Battery"]["_FillValue"] == 65535
    assert enc["Panel"]["dtype"] == np.uint32 and enc["Count"]["dtype"] == np.uint32
    assert enc["Battery"]["source"].endswith("CF_2025.1")
    with ddf.open(name) as ds:
        eager = ds.to_xarray()
    for n in enc:
        assert eager[n].encoding["dtype"] == enc[n]["dtype"], n
    out = tmp_path / "e.nc"
    x.to_netcdf(out)
    head = subprocess.run(["ncdump", "-h", str(out)], capture_output=True, text=True, check=True).stdout
    for text in ("ushort Battery(time)", "uint Panel(time)", "float Temp(time)", "float Wind(time)"):
        assert text in head, text
    with xr.open_dataset(out, mask_and_scale=False) as back, \
            xr.open_dataset(name + ".ddf", engine="ddf", mask_and_scale=False) as words:
        for n in ("Battery", "Panel", "Count", "Temp"):
            assert np.array_equal(back[n].values, words[n].values), n  # the words themselves
    # float32 values of a "u3" channel do not give its words back: written as float32
    single = xr.open_dataset(name + ".ddf", engine="ddf", dtype="float32")
    assert single.Panel.encoding["dtype"] == np.float32
    assert single.Battery.encoding["dtype"] == np.uint16


def test_the_export_follows_the_cf_rules_it_uses(pair, tmp_path):
    """CF 1.8 for a single station time series, the rules written out:
    - the station's id (cf_role=timeseries_id) stays the same from year to year;
    - featureType only with latitude and longitude coordinates;
    - a vertical coordinate has units of length and positive (height: up);
    - valid_range (valid_max) has the type of the data as written (the packed words);
    - the time's units name the reference date; the comment says which clock it is;
    - source and history are global attributes."""
    name, _ = pair
    out = tmp_path / "cf.nc"
    xr.open_dataset(name + ".ddf", engine="ddf").to_netcdf(out)
    with netCDF4.Dataset(out) as nc:
        assert nc.Conventions == "CF-1.8" and nc.featureType == "timeSeries"
        assert nc.source and nc.history
        assert nc["station"][()] == "CF" and nc["station"].cf_role == "timeseries_id"
        alt = nc["alt"]
        assert alt[()] == 1480.0 and alt.units == "m" and alt.positive == "up"
        assert alt.standard_name == "height"
        for v in ("Battery", "Panel", "Count", "Dwell"):
            var = nc[v]
            assert var.valid_range.dtype == var.dtype and var._FillValue.dtype == var.dtype, v
            assert var.valid_range[1] < var._FillValue, v
        for v in ("Temp", "Wind"):
            assert nc[v].valid_max.dtype == nc[v].dtype == np.float32
        t = nc["time"]
        assert t.units.replace("T", " ") == "seconds since 2025-03-05 06:00:00"
        assert t.calendar == "proleptic_gregorian" and t[:3].tolist() == [0, 10, 20]
        assert "no time zone" in t.comment
        assert set(nc["Battery"].coordinates.split()) == {"alt", "latitude", "longitude", "station"}
    # without latitude and longitude: no featureType; a height that is no number: no alt
    bare = tmp_path / "NOSITE_2027"
    ddf.create(bare, "2027-01-01", "1s", 3, 1, height="about 1500 m").close()
    x = ddf.open(bare).to_xarray()
    assert "featureType" not in x.attrs and "alt" not in x.coords
    assert x.station.item() == "NOSITE" and x.attrs["height"] == "about 1500 m"


def test_tz_gives_utc_times(pair):
    name, _ = pair
    local = xr.open_dataset(name + ".ddf", engine="ddf")
    utc = xr.open_dataset(name + ".ddf", engine="ddf", tz="+01:00")
    assert utc.time.values[0] == np.datetime64("2025-03-05T05:00")
    assert np.array_equal(utc.time.values, local.time.values - np.timedelta64(1, "h"))
    assert "UTC+01:00" in utc.time.attrs["comment"]
    assert utc.time.encoding["units"] == "seconds since 2025-03-05 05:00:00"
    with ddf.open(name) as ds:
        assert ds.to_xarray(tz="-05:30").time.values[0] == np.datetime64("2025-03-05T11:30")
    for bad in ("Europe/Warsaw", "+25:00"):
        with pytest.raises(ValueError, match="tz"):
            xr.open_dataset(name + ".ddf", engine="ddf", tz=bad)
