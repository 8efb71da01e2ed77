"""albedra.simulate and albedra.Result: the tables against the program's own run, errors,
threads, pickling."""
import datetime
import json
import pickle
import subprocess
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd
import pytest

import albedra


@pytest.fixture(scope="module")
def default_run(synth_year):
    return albedra.simulate(albedra.Plant(), synth_year)


def test_summary_matches_the_programs_summary_json(tmp_path, albedra_bin, synth_year):
    """The same plant-year through `albedra run --json` and through Python."""
    plant = albedra.Plant()
    plant["EMAX"] = 800.0
    plant["IDISP"] = 1
    (tmp_path / "plant.dat").write_text(plant.to_text())
    (tmp_path / "weather.dat").write_text(synth_year.text)
    subprocess.run([albedra_bin, "run", "--plant", "plant.dat", "--weather", "weather.dat", "--json",
                    "--no-legacy"], cwd=tmp_path, check=True, capture_output=True, timeout=120)
    program = json.loads((tmp_path / "summary.json").read_text())
    r = albedra.simulate(albedra.Plant.from_text(plant.to_text()),
                         albedra.Weather.read(tmp_path / "weather.dat"))
    for key in ("annual", "efficiency", "monthly", "loss_cascade", "losses", "counters", "status"):
        assert r.summary[key] == program[key], key
    assert r.summary["format_version"] == program["format_version"] == 1
    # the Python-side tables say the same as the summary
    assert r.monthly["net_electricity"].sum() == pytest.approx(program["annual"]["net_electricity"]["value"], rel=1e-5)
    assert r.loss_cascade.loc["net electricity", "energy_MWh"] == pytest.approx(
        program["annual"]["net_electricity"]["value"], rel=1e-6)


def test_step_table_index_and_sums(default_run):
    r = default_run
    s = r.steps
    assert len(s) == 365 * 96 and r.step == 0.25 and r.status == "completed"
    # each step stands at its start, in local standard time of ZONE = 8
    pst = datetime.timezone(datetime.timedelta(hours=-8))
    assert s.index[0] == pd.Timestamp(1977, 1, 1, 0, 0, tzinfo=pst)
    assert s.index[-1] == pd.Timestamp(1977, 12, 31, 23, 45, tzinfo=pst)
    assert (np.diff(s.index.asi8) == 15 * 60 * 10**9).all() and s.index.freq == pd.Timedelta(minutes=15)
    assert str(s.index.tz) == "UTC-08:00"
    assert r.units["net_power"] == "MW(e)" and r.units["dni"] == "W/m2" and s.attrs["units"] == r.units
    assert list(s.columns) == list(r.units)
    # energies from the step powers, by hand: sum of power times the step
    a = r.summary["annual"]
    assert s["gross_power"].sum() * 0.25 == pytest.approx(a["gross_electricity"]["value"], rel=1e-4)
    assert s["power_on_receiver"].sum() * 0.25 == pytest.approx(a["energy_to_receiver"]["value"], rel=1e-4)
    # daily rows sum to the months, the months to the year
    d = r.daily
    assert len(d) == 365 and d.index[31] == pd.Timestamp(1977, 2, 1, tzinfo=pst) and d.index.freq == "D"
    by_month = d.groupby("month")["net_electricity"].sum()
    np.testing.assert_allclose(by_month.to_numpy(), r.monthly["net_electricity"].to_numpy(), rtol=1e-12)
    assert list(r.monthly.index) == list(range(1, 13)) and r.monthly["days"].sum() == 365
    assert r.annual["capacity_factor"] == pytest.approx(
        a["net_electricity"]["value"] / (a["turbine_net_power"]["value"] * 365 * 24), rel=1e-6)


def test_steps_resample_to_the_months_and_the_days(default_run):
    """Standing at their starts, the steps fall into their own month and day: resampling
    gives the twelve months and the days of the run's own tables."""
    r = default_run
    energy = r.steps[["gross_power", "net_power", "power_on_receiver"]].resample("MS").sum() * r.step
    assert len(energy) == 12 and list(energy.index.month) == list(range(1, 13))
    assert (energy.index.year == 1977).all() and energy.index.tz == r.steps.index.tz
    for series, column in (("gross_power", "gross_electricity"), ("net_power", "net_electricity"),
                           ("power_on_receiver", "energy_to_receiver")):
        np.testing.assert_allclose(energy[series].to_numpy(), r.monthly[column].to_numpy(), rtol=2e-5,
                                   atol=1e-3, err_msg=series)
    by_day = r.steps["net_power"].resample("D").sum() * r.step
    assert by_day.index.equals(r.daily.index)
    np.testing.assert_allclose(by_day.to_numpy(), r.daily["net_electricity"].to_numpy(), rtol=1e-4, atol=1e-3)
    # the ends one call away: the hour column's stamps, the last at midnight of the new year
    ends = r.ends()
    assert ends[-1] == pd.Timestamp(1978, 1, 1, tzinfo=r.steps.index.tz) and ends.equals(r.steps.index.shift(1))
    hours = (ends - r.daily.index[0]).total_seconds().to_numpy() / 3600.0 - (r.steps["day"].to_numpy() - 1) * 24
    np.testing.assert_allclose(hours, r.steps["hour"].to_numpy(), atol=1e-9)
    assert r.ends("daily")[0] == r.daily.index[1]


@pytest.mark.parametrize("zone, text", [(8.0, "UTC-08:00"), (-5.5, "UTC+05:30"), (0.0, "UTC")])
def test_the_index_carries_the_zone_of_the_run(synth_year, zone, text):
    p = albedra.Plant()
    p["NDAL"] = 2
    p["ZONE"] = zone
    s = albedra.simulate(p, synth_year).steps
    assert str(s.index.tz) == text and s.index[0].hour == 0 and s.index[0].minute == 0


def test_steps_can_be_left_out(synth_year, default_run):
    r = albedra.simulate(albedra.Plant(), synth_year, steps=False)
    assert r.steps.empty and list(r.steps.columns) == list(r.units)
    assert r.daily.equals(default_run.daily)


def test_warnings_name_the_variables_and_a_repeated_one_is_counted(synth_year):
    p = albedra.Plant()
    p["NDAL"] = 5
    p["PFSMAX"] = 10  # below the turbine's smallest load: the handler warns on every step
    r = albedra.simulate(p, synth_year, steps=False)
    assert r.warnings[0].startswith("PFSMAX = 10 MW(t) is below the turbine's smallest load TMFS*TPFSL")
    repeated = [w for w in r.warnings if "AFTER CALLING HANDLER THREE TIMES" in w]
    assert len(repeated) == 4 and " more: ISURP = 3 " in repeated[3], repeated
    counts = {k["warning"][:5]: k for k in r.summary["warning_counts"]}
    assert counts["PFSMA"]["variables"] == ["PFSMAX", "TMFS", "TPFSL"]
    assert counts["ISURP"]["count"] == int(repeated[3].split()[0]) + 3


def test_input_error_raises_with_the_programs_message(synth_year):
    p = albedra.Plant()
    p["DELT"] = 0.5  # the weather has 15-minute steps
    with pytest.raises(albedra.InputError, match="DELT = 0.5 h, but the weather file synthetic year") as e:
        albedra.simulate(p, synth_year)
    assert e.value.result.status == "input error"
    r = albedra.simulate(p, synth_year, raise_errors=False)
    assert r.status == "input error" and "DELT" in r.message


def test_component_error_raises_with_the_error_records(synth_year):
    p = albedra.Plant()
    p["NX"] = 3  # too few points for the field table's spline: the run stops on day 1
    with pytest.raises(albedra.ComponentError) as e:
        albedra.simulate(p, synth_year)
    assert isinstance(e.value, RuntimeError)
    assert "ERROR IN SPLINE FIT" in str(e.value)
    assert str(e.value).endswith("!!! Run terminated by error !!!")
    r = e.value.result
    assert r.status == "component error" and r.error_records and r.summary["status"] == "component error"


def test_runs_on_threads_equal_runs_in_turn(synth_year):
    plants = []
    for emax in (0.0, 50.0, 150.0, 400.0):
        p = albedra.Plant()
        p["EMAX"] = emax
        p["NDAL"] = 60
        plants.append(p)
    in_turn = [albedra.simulate(p, synth_year, steps=False) for p in plants]
    with ThreadPoolExecutor(4) as pool:
        threaded = list(pool.map(lambda p: albedra.simulate(p, synth_year, steps=False), plants))
    assert threaded == in_turn
    assert len({r.annual["net_electricity"] for r in in_turn}) == 4  # the plants differ


def test_pickle_gives_an_equal_result(default_run, synth_year):
    r = default_run
    q = pickle.loads(pickle.dumps(r))
    assert q == r
    assert q.steps.equals(r.steps) and q.summary == r.summary and q.plant == r.plant
    assert q.steps.index.equals(r.steps.index) and q.monthly.attrs == r.monthly.attrs
    # equality sees a different run
    p = albedra.Plant()
    p["EMAX"] = 1.0
    assert albedra.simulate(p, synth_year) != r
    # a pickled Result pickles again
    assert pickle.loads(pickle.dumps(q)) == r
