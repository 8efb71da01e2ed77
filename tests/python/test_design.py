"""Plant.design, costs= and prices=, Result.economics and design quantities in sweeps."""
import math
import pickle
import warnings

import numpy as np
import pytest

import albedra


def test_design_moves_the_tied_variables_and_explicit_values_win():
    p = albedra.Plant().design(solar_multiple=2.0, storage_hours=6.0)
    assert p["RS"] == pytest.approx(530.0, rel=1e-6)          # 2 x 265
    assert p["EMAX"] == pytest.approx(1590.0, rel=1e-6)       # 6 x 265
    assert p["FS"] == pytest.approx(589000 * 530 / 365, rel=1e-6)
    assert p["PTSMAX"] == pytest.approx(375 * 530 / 365, rel=1e-6)
    assert albedra.Plant()["RS"] == 365.0                      # the plant itself is not changed
    with pytest.warns(albedra.DesignWarning, match="EMAX = 1000 set explicitly contradicts storage_hours = 6"):
        q = albedra.Plant().design(storage_hours=6.0, set={"EMAX": 1000.0})
    assert q["EMAX"] == 1000.0
    with pytest.raises(albedra.InputError, match="solar_multiple = 50 is outside 0.1..10"):
        albedra.Plant().design(solar_multiple=50)
    assert set(albedra.DESIGN_QUANTITIES) == {"turbine_mwe", "solar_multiple", "storage_hours",
                                              "field_m2_per_mwt"}


def test_economics_with_costs_and_an_hourly_price_series(short_plant, synth_year):
    costs = albedra.default_costs()
    assert costs["heliostat_field"]["value"] == 127
    costs["heliostat_field"] = 100
    costs["finance"]["fcr"] = 0.09
    prices = np.full(8760, 40.0)
    prices[12::24] = 140.0                       # the hour from 12 to 13 of every day
    r = albedra.simulate(short_plant, synth_year, costs=costs, prices=prices)
    e = r.economics
    assert e["capex_by_category"]["field"] == pytest.approx(100 * 589000, rel=1e-6)
    assert e["fcr"] == pytest.approx(0.09)
    assert e["lcoe"] == pytest.approx((0.09 * e["capex"] + e["fixed_om"]) / e["aep"] + 3.5, rel=1e-6)
    # the hand sum of the steps at the price of their hour
    s = r.steps
    hour = np.floor(s["hour"].to_numpy() - 0.125).astype(int) + 24 * (s["day"].to_numpy().astype(int) - 1)
    hand = float(np.sum(s["net_power"].to_numpy() * 0.25 * prices[hour]))
    assert e["revenue"] == pytest.approx(hand, rel=1e-5)
    assert r.design["solar_multiple"] == pytest.approx(365 / 265, rel=1e-6)
    assert pickle.loads(pickle.dumps(r)).economics == e
    without = albedra.simulate(short_plant, synth_year, steps=False)
    assert without.economics["revenue"] is None and without.economics["lcoe"] > 0


def test_bad_prices_are_refused_naming_what_is_wrong(short_plant, synth_year):
    with pytest.raises(albedra.InputError, match="prices: 100 hourly prices; a year has 8760"):
        albedra.simulate(short_plant, synth_year, prices=[50.0] * 100)
    with pytest.raises(albedra.InputError, match='costs: key "storage": -1 is outside'):
        albedra.simulate(short_plant, synth_year, costs={"storage": -1})


def test_sweep_takes_design_quantities_and_reports_economics(short_plant, synth_year):
    t = albedra.sweep(short_plant, synth_year, [{"solar_multiple": 1.5}, {"solar_multiple": 2.0, "EMAX": 900.0}],
                      design={"storage_hours": 4.0}, max_workers=2)
    assert list(t["status"]) == ["completed", "completed"]
    assert t["solar_multiple"].tolist() == [1.5, 2.0]
    assert t.loc[0, "storage_hours"] == pytest.approx(4.0, rel=1e-5)
    assert t.loc[1, "storage_hours"] == pytest.approx(900 / 265, rel=1e-5)  # EMAX wins
    assert (t["lcoe"] > 0).all() and t["revenue"].isna().all()
    assert t.attrs["units"]["lcoe"] == "$/MWh"
