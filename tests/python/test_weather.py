"""albedra.Weather: the four formats, the records as a DataFrame, pickling."""
import pickle

import numpy as np
import pandas as pd
import pytest

import albedra

FORMATS = [
    ("723650TYA.CSV", "TMY3"),
    ("723815TYA.CSV", "TMY3"),
    ("daggett_ca_34.865371_-116.783023_psmv3_60_tmy.csv", "PSM"),
    ("USA_NM_Albuquerque.Intl.AP.723650_TMY3.epw", "EPW"),
]


@pytest.mark.parametrize("name, fmt", FORMATS)
def test_imported_formats(weather_dir, name, fmt):
    w = albedra.Weather.read(weather_dir / name)
    assert w.format == fmt and w.step == 0.25 and w.records == 365 * 96
    assert w.site is not None and 30 < w.site["ALAT"] < 40 and 100 < w.site["ALONG"] < 120
    assert w.title  # the header's title names the site
    df = w.frame()
    assert list(df.columns) == ["dni", "wind_direction", "wind_speed", "dew_point", "pressure", "dry_bulb"]
    assert df.index[0] == pd.Timestamp(w.year, 1, 1, 0, 15) and df.index[-1] == pd.Timestamp(w.year + 1, 1, 1)
    assert df.index.is_monotonic_increasing and df.index.is_unique
    # the annual DNI from the frame, by hand
    assert df["dni"].sum() * 0.25 / 1000 == pytest.approx(w.annual_dni, rel=1e-9)
    assert 1500 < w.annual_dni < 3500  # [kWh/m2] a desert site
    assert df["dni"].between(0, 1400).all() and df["pressure"].between(20, 32).all()
    assert df.attrs["units"]["dni"] == "W/m2"


def test_own_format_and_step_options(tmp_path, weather_dir):
    w = albedra.Weather.read(weather_dir / "723815TYA.CSV", step=0.5, year=1977)
    assert w.year == 1977 and w.step == 0.5 and w.records == 365 * 48
    own = tmp_path / "ALBWEA77.dat"
    own.write_text(w.text)
    v = albedra.Weather.read(own)
    assert v.format == "ALBEDRA" and v.step == 0 and v.site is None and v.year == 1977
    df = v.frame()  # the step told from the records of a 365-day year
    assert len(df) == 365 * 48 and df.index[1] - df.index[0] == pd.Timedelta(minutes=30)
    np.testing.assert_array_equal(df.to_numpy(), w.frame().to_numpy())


@pytest.mark.parametrize("text, words", [
    ("", ["EMPTY.dat"]),
    ("Date (MM/DD/YYYY),Time\n1,2\n", ["EMPTY.dat"]),
])
def test_unusable_files_raise_input_error(tmp_path, text, words):
    path = tmp_path / "EMPTY.dat"
    path.write_text(text)
    with pytest.raises(albedra.InputError) as e:
        albedra.Weather.read(path)
    for word in words:
        assert word in str(e.value)


def test_missing_file_and_bad_step(tmp_path, weather_dir):
    with pytest.raises(albedra.InputError, match="NOFILE.CSV"):
        albedra.Weather.read(tmp_path / "NOFILE.CSV")
    with pytest.raises(albedra.InputError):
        albedra.Weather.read(weather_dir / "723815TYA.CSV", step=0.35)  # not a whole number of steps a day


def test_pickle_gives_an_equal_weather(weather_dir, synth_year):
    for w in (albedra.Weather.read(weather_dir / "723815TYA.CSV"), synth_year):
        v = pickle.loads(pickle.dumps(w))
        assert v == w and v.site == w.site and v.title == w.title and v.step == w.step
        assert v.frame().equals(w.frame())
    assert synth_year != albedra.Weather.synth(year=1978)


def test_synthetic_year_is_repeatable(synth_year):
    again = albedra.Weather.synth()
    assert again == synth_year
    assert synth_year.site["ALAT"] == pytest.approx(albedra.Plant()["ALAT"], abs=1e-5)  # the default plant's site


def same_year(a, b):
    """Two weather years hold the same records (a wind direction of 360 is north, as 0)."""
    x, y = a._records(), b._records()
    assert x.shape == y.shape
    np.testing.assert_array_equal(np.delete(x, 1, axis=1), np.delete(y, 1, axis=1))
    np.testing.assert_array_equal(np.mod(x[:, 1], 360.0), np.mod(y[:, 1], 360.0))
    assert a.year == b.year and a.title == b.title


@pytest.mark.parametrize("name", [n for n, _ in FORMATS[1:]])
@pytest.mark.parametrize("pvlib", [False, True])
def test_a_frame_makes_the_same_year_again(weather_dir, name, pvlib):
    w = albedra.Weather.read(weather_dir / name)
    df = w.frame(pvlib=pvlib)
    if pvlib:
        assert list(df.columns) == ["dni", "temp_air", "temp_dew", "pressure", "wind_speed", "wind_direction"]
        assert df.index.tz is not None and df["pressure"].between(50000, 110000).all()
    v = albedra.Weather.from_frame(df)
    same_year(v, w)
    assert v.site == w.site and v.format == "DataFrame" and v.step == 0.25
    assert v.annual_dni == pytest.approx(w.annual_dni, rel=1e-12)


def hourly_pvlib_frame(w):
    """An hourly pvlib-style frame (UTC index, relative humidity for the dew point) of a year."""
    df = w.frame(pvlib=True).iloc[3::4]  # the values on the hour
    t, td = df["temp_air"], df["temp_dew"]
    # the Magnus formula backwards: the relative humidity of the dew point
    rh = 100 * np.exp(17.625 * td / (243.04 + td) - 17.625 * t / (243.04 + t))
    out = df.drop(columns="temp_dew").assign(relative_humidity=rh)
    out.index = out.index.tz_convert("UTC")
    out.attrs = {}
    return out


def test_a_pvlib_frame_in_any_time_zone(weather_dir):
    w = albedra.Weather.read(weather_dir / "723815TYA.CSV")  # Daggett, UTC-8
    hourly = hourly_pvlib_frame(w)
    site = dict(latitude=w.site["ALAT"], longitude=-w.site["ALONG"])
    a = albedra.Weather.from_frame(hourly, tz=-8, **site)
    # the same instants in the zone's wall time with daylight saving time read the same
    b = albedra.Weather.from_frame(hourly.tz_convert("America/Los_Angeles"), **site)
    same_year(a, b)
    assert a.site["ZONE"] == 8 and a.site["ALONG"] == w.site["ALONG"] and a.records == 365 * 96
    # on the hour the year is the one it came from; between, interpolated as the importer does
    r, q = a._records(), w._records()
    np.testing.assert_allclose(r[3::4, [0, 2, 4, 5]], q[3::4, [0, 2, 4, 5]], atol=0.051)
    np.testing.assert_allclose(r[3::4, 3], q[3::4, 3], atol=0.3)  # dew point through the humidity
    hours = q[3::4]
    mid = (hours[:-1] + hours[1:]) / 2  # half past, between two hours
    np.testing.assert_allclose(r[5::4, 0], mid[:, 0], atol=0.051)
    # an hour-ending mean counts at the middle of its hour: half an hour earlier
    c = albedra.Weather.from_frame(hourly, tz=-8, irradiance="ending", **site)
    np.testing.assert_allclose(c._records()[1::4, 0], r[3::4, 0], atol=0.051)
    assert c.annual_dni == pytest.approx(a.annual_dni, rel=1e-3)


def test_a_dew_point_above_the_dry_bulb_is_kept_and_counted(synth_year):
    df = synth_year.frame(pvlib=True)
    df.iloc[10:13, df.columns.get_loc("temp_dew")] = df["temp_air"].iloc[10:13] + 1.0
    with pytest.warns(UserWarning, match="frame: 3 records with the dew point above the dry bulb"):
        w = albedra.Weather.from_frame(df, name="frame")
    assert w._records()[10, 3] > w._records()[10, 5]  # dew point [F] above dry bulb [F], as given


@pytest.mark.parametrize("edit, words", [
    (lambda df: df.assign(dni=df["dni"].where(df.index != df.index[100])), ["DNI is missing", "1977-01-02 01:15"]),
    (lambda df: df.assign(temp_air=df["temp_air"].mask(df.index == df.index[5], 75.0)),
     ["dry bulb 75 C is outside -90..60 C", "1977-01-01 01:30"]),
    (lambda df: df.assign(pressure=df["pressure"] / 1000), ["pressure", "mbar"]),  # kPa, not Pa
    (lambda df: df.drop(df.index[50]), ["out of sequence", "1977-01-01 13:00"]),
    (lambda df: df.iloc[: len(df) // 2], ["short year"]),
    (lambda df: df.drop(columns="temp_air"), ["no column temp_air"]),
    (lambda df: df.drop(columns="temp_dew"), ["temp_dew (or relative_humidity)"]),
    (lambda df: df.assign(temp_dew=None).drop(columns="temp_dew").assign(relative_humidity=0.0),
     ["relative humidity 0 %"]),
    (lambda df: df.tz_localize(None), ["no time zone"]),
    (lambda df: df.reset_index(drop=True), ["not a DatetimeIndex"]),
])
def test_a_frame_is_checked_as_the_importer_checks_a_file(synth_year, edit, words):
    df = synth_year.frame(pvlib=True)
    df.attrs = {}
    with pytest.raises(albedra.InputError) as e:
        albedra.Weather.from_frame(edit(df), latitude=34.9, longitude=-117.0, name="my frame")
    for w in words:
        assert w in str(e.value)
    assert str(e.value).startswith("my frame")
