"""albedra.optimize: the best design (a corner known by construction), its Result and trace;
the same trace on a Dask cluster of processes (127.0.0.1 only); the objective as a plain
function of a vector; bad requests refused before anything runs."""
import math

import pandas as pd
import pytest

import albedra


@pytest.fixture(scope="module")
def short_plant():
    p = albedra.Plant()
    p["NDAL"] = 40  # forty days of the year: a quick plant-year
    return p


# Net electricity is highest, by construction, at the best reflectivity and the smallest
# constant parasitic load.
VARY = {"RFLCTY": (0.6, 1.0), "PA(13)": (0.5, 3.0)}


@pytest.fixture(scope="module")
def found(short_plant, synth_year):
    return albedra.optimize(short_plant, synth_year, VARY, objective="net_electricity", threads=4)


def test_the_best_corner_its_result_and_trace(found, short_plant, synth_year):
    assert found.design == {"RFLCTY": 1.0, "PA(13)": 0.5}
    assert not found.stopped
    assert found.result.status == "completed"
    net = found.result.summary["annual"]["net_electricity"]["value"]
    assert net == pytest.approx(found.value, rel=1e-7)
    t = found.trace
    assert list(t.columns) == ["evaluation", "phase", "start", "RFLCTY", "PA(13)", "net_electricity", "status",
                               "message"]
    assert len(t) == found.evaluations
    assert (t["phase"].iloc[:121] == "grid").all()
    assert t["net_electricity"].max() == found.value
    assert t.attrs["units"] == {"net_electricity": "MWh(e)"}
    assert len(found.landscape) == 121
    # the plant of the best: the base with the design set
    expect = short_plant.copy()
    expect["RFLCTY"] = 1.0
    expect["PA(13)"] = 0.5
    assert found.plant == expect


def test_a_dask_cluster_gives_the_same_trace(found, short_plant, synth_year):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1",
                                  dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
                                  silence_logs=40) as cluster, \
            distributed.Client(cluster, timeout=60) as client:
        client.wait_for_workers(2, timeout=60)
        got = albedra.optimize(short_plant, synth_year, VARY, objective="net_electricity", client=client)
    pd.testing.assert_frame_equal(got.trace, found.trace)
    assert got.design == found.design


def test_the_objective_as_a_plain_function(found, short_plant, synth_year):
    f = albedra.objective(short_plant, synth_year, VARY)
    assert f.names == ["RFLCTY", "PA(13)"]
    assert f.bounds == [(0.6, 1.0), (0.5, 3.0)]
    assert f.maximize
    row = found.trace.iloc[7]
    assert f([row["RFLCTY"], row["PA(13)"]]) == row["net_electricity"]
    assert f.minimized([1.0, 0.5]) == -found.value
    # a crude search of its own over the function, as scipy would drive it
    best = min(((f.minimized([r, 0.5]), r) for r in (0.7, 0.8, 0.9, 1.0)))
    assert best[1] == 1.0
    with pytest.raises(ValueError):
        f([1.0])


@pytest.mark.parametrize("vary, kwargs, message", [
    ({"NOSUCH": (0, 1)}, {}, "'NOSUCH' is no design quantity or plant variable"),
    ({"EMAX": (900, 100)}, {}, "the lower bound must be below the upper bound"),
    ({"RFLCTY": (0.5, 1.5)}, {}, "RFLCTY=0.5:1.5"),
    ({"EMAX": (0, 100)}, {"objective": "profit"}, "not an objective"),
    ({"EMAX": (0, 100)}, {"step": {"RS": 5}}, "'RS'"),
])
def test_bad_requests_are_refused(short_plant, synth_year, vary, kwargs, message):
    with pytest.raises(albedra.InputError, match=message.replace("(", r"\(").replace(")", r"\)")):
        albedra.optimize(short_plant, synth_year, vary, **kwargs)


def test_prices_and_design_quantities(found, short_plant, synth_year, tmp_path):
    # one price every hour: revenue is that price times the net electricity, best at the same corner
    prices = tmp_path / "flat.csv"
    prices.write_text("\n".join(["40"] * 8760) + "\n")
    rev = albedra.optimize(short_plant, synth_year, VARY, objective="revenue", prices=prices, threads=4)
    assert rev.design == found.design
    assert rev.value == pytest.approx(40 * found.value, rel=1e-6)
    assert rev.result.summary["economics"]["revenue"] == pytest.approx(rev.value, rel=1e-6)
    # a design quantity on a lattice, lcoe minimized, the costs given as a dict
    lc = albedra.optimize(short_plant, synth_year, {"solar_multiple": (1.0, 3.0), "storage_hours": (2.0, 12.0, 2.0)},
                          objective="lcoe", costs={"heliostat_field": 100}, design={"turbine_mwe": 120}, threads=4)
    assert lc.design["storage_hours"] in (2.0, 4.0, 6.0, 8.0, 10.0, 12.0)
    assert lc.result.summary["design"]["turbine_mwe"]["value"] == pytest.approx(120, rel=1e-4)
    assert lc.trace["lcoe"].min() == lc.value
    f = albedra.objective(short_plant, synth_year, {"solar_multiple": (1.0, 3.0), "storage_hours": (2.0, 12.0)},
                          objective="lcoe", costs={"heliostat_field": 100}, design={"turbine_mwe": 120})
    assert not f.maximize
    assert f([lc.design["solar_multiple"], lc.design["storage_hours"]]) == lc.value
    with pytest.raises(albedra.InputError, match="needs prices"):
        albedra.optimize(short_plant, synth_year, VARY, objective="net_value")
