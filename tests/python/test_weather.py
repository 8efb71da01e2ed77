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
