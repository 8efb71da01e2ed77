"""albedra.sweep in process: one row per variant, the same as runs made one by one."""
import numpy as np
import pandas as pd
import pytest

import albedra

VARIANTS = [{"EMAX": 0.0}, {"EMAX": 150.0}, {"EMAX": 600.0, "PTSMAX": 300.0}, {"IDISP": 1}]


def test_rows_are_the_runs_made_one_by_one(short_plant, synth_year):
    table = albedra.sweep(short_plant, synth_year, VARIANTS)
    assert list(table["variant"]) == [0, 1, 2, 3]
    assert list(table.columns[:4]) == ["variant", "EMAX", "PTSMAX", "IDISP"]
    assert (table["status"] == "completed").all() and (table["message"] == "").all()
    assert table.attrs["units"]["net_electricity"] == "MWh(e)"
    for i, overrides in enumerate(VARIANTS):
        p = short_plant.copy()
        for k, v in overrides.items():
            p[k] = v
        s = albedra.simulate(p, synth_year, steps=False).summary
        row = table.iloc[i]
        assert row["net_electricity"] == s["annual"]["net_electricity"]["value"]
        assert row["gross_electricity"] == s["annual"]["gross_electricity"]["value"]
        assert row["capacity_factor"] == s["annual"]["capacity_factor"]["value"]
        assert row["overall_efficiency"] == s["efficiency"]["annual"]["overall"]
        assert row["turbine_starts"] == s["counters"]["turbine_starts"]
        assert row["hours_rated"] == s["annual"]["hours_rated"]["value"]
        assert row["field_limit_loss"] == s["annual"]["field_limit_loss"]["value"]
        if overrides.get("EMAX", 1) > 0:
            assert row["storage_peak_fraction"] == s["annual"]["storage_peak_fraction"]["value"]
    assert table["net_electricity"].nunique() == 4
    assert np.isnan(table.loc[0, "storage_peak_fraction"])  # no storage: no fraction
    assert short_plant["EMAX"] == albedra.Plant()["EMAX"]  # the base plant is left alone


def test_a_dataframe_of_variants_gives_the_same_table(short_plant, synth_year):
    frame = pd.DataFrame(VARIANTS)  # NaN where a variant leaves the variable alone
    a = albedra.sweep(short_plant, synth_year, frame, max_workers=2)
    b = albedra.sweep(short_plant, synth_year, VARIANTS)
    pd.testing.assert_frame_equal(a, b)


def test_failing_variants_get_their_status_and_the_others_go_on(short_plant, synth_year):
    table = albedra.sweep(short_plant, synth_year,
                          [{"EMAX": -1.0}, {"NOSUCH": 1.0}, {"NX": 3}, {"EMAX": 100.0}])
    assert list(table["status"]) == ["input error", "input error", "component error", "completed"]
    assert "EMAX" in table.loc[0, "message"] and "below 0" in table.loc[0, "message"]
    assert "NOSUCH" in table.loc[1, "message"]
    assert table.loc[2, "message"] == "!!! Run terminated by error !!!"
    assert table.loc[:2, "net_electricity"].isna().all() and table.loc[3, "net_electricity"] > 0


def test_several_weather_years(short_plant, synth_year):
    other = albedra.Weather.synth(year=1978)
    table = albedra.sweep(short_plant, [synth_year, other], [{"EMAX": 0.0}, {"EMAX": 300.0}])
    assert list(table["variant"]) == [0, 0, 1, 1]
    assert list(table["weather"]) == ["synthetic year 1977", "synthetic year 1978"] * 2
    one = albedra.sweep(short_plant, other, [{"EMAX": 300.0}])
    assert table.loc[3, "net_electricity"] == one.loc[0, "net_electricity"]
    with pytest.raises(TypeError):
        albedra.sweep(short_plant, "ALBWEA77.dat", [{}])
