"""Python under faults: old pickle protocols and empty values refused by name, empty values of
a sweep leaving the plant's, the warnings column, and a Dask sweep whose workers all die
(worker processes on this machine, 127.0.0.1 only) raising an error that keeps the rows done."""
import json
import os
import pickle
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pandas as pd
import pytest

import albedra
from test_sweep_cluster import start, stop, tool

OBJECTS = {"Plant": albedra.Plant, "Weather": albedra.Weather.synth}


@pytest.mark.parametrize("kind", OBJECTS)
def test_old_pickle_protocols_are_refused_by_name_and_newer_ones_work(kind):
    obj = OBJECTS[kind]()
    for protocol in (0, 1):
        with pytest.raises(TypeError, match=f"albedra.{kind} with protocol {protocol}: it needs protocol 2"):
            pickle.dumps(obj, protocol=protocol)
    for protocol in range(2, pickle.HIGHEST_PROTOCOL + 1):
        assert pickle.loads(pickle.dumps(obj, protocol=protocol)) == obj


def test_old_pickle_protocols_do_not_abort_the_interpreter():
    # in a process of its own: an abort there cannot take the test run with it
    code = ("import pickle, albedra\n"
            "try:\n    pickle.dumps(albedra.Plant(), protocol=0)\n"
            "except TypeError as e:\n    print('refused:', e)\n")
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("refused: cannot pickle albedra.Plant with protocol 0")


def test_an_empty_value_is_a_type_error_and_sets_nothing():
    p = albedra.Plant()
    for value in ("", "  "):
        with pytest.raises(TypeError, match=r'plant\["ALAT"\]: an empty value'):
            p["ALAT"] = value
    assert not p.given("ALAT") and p == albedra.Plant()


def test_empty_and_nan_values_of_a_sweep_leave_the_plants(short_plant, synth_year):
    table = albedra.sweep(short_plant, synth_year,
                          [{"EMAX": 600.0}, {"EMAX": 600.0, "ALAT": ""}, {"EMAX": 600.0, "ALAT": np.nan},
                           {"EMAX": 600.0, "ALAT": 20.0}])
    assert list(table["status"]) == ["completed"] * 4
    results = [c for c, _ in albedra.HEADLINE]
    for k in (1, 2):
        assert table.loc[k, results].equals(table.loc[0, results])
    # a site far from the weather's is warned of, in the warnings column
    assert list(table["warnings"][:3]) == ["", "", ""]
    assert "site" in table.loc[3, "warnings"]
    assert table.loc[3, "net_electricity"] != table.loc[0, "net_electricity"]


def test_a_dask_sweep_whose_workers_all_die_raises_and_keeps_the_rows_done(tmp_path, synth_year):
    distributed = pytest.importorskip("distributed")
    # 1,000 whole plant-years: after the third batch there is still about ten times as much
    # work left as the killer below needs to notice it and kill, however fast a year runs
    plant = albedra.Plant()
    variants = [{"EMAX": float(e)} for e in range(0, 10000, 10)]
    scheduler_file = tmp_path / "scheduler.json"
    log = open(tmp_path / "cluster.log", "w")
    procs = []
    try:
        procs.append(start([*tool("dask-scheduler"), "--host", "127.0.0.1", "--port", "0",
                            "--no-dashboard", "--dashboard-address", "127.0.0.1:0",
                            "--scheduler-file", str(scheduler_file)], log))
        deadline = time.monotonic() + 60
        while not scheduler_file.exists() or not scheduler_file.read_text().strip():
            assert procs[0].poll() is None and time.monotonic() < deadline, (tmp_path / "cluster.log").read_text()
            time.sleep(0.2)
        address = json.loads(scheduler_file.read_text())["address"]
        workers = [start([*tool("dask-worker"), address, "--host", "127.0.0.1", "--nthreads", "1",
                          "--no-dashboard", "--dashboard-address", "127.0.0.1:0",
                          "--no-nanny", "--death-timeout", "60"], log) for _ in range(2)]
        procs += workers
        with distributed.Client(address, timeout=60) as client:
            client.wait_for_workers(2, timeout=60)

            # kill every worker (SIGKILL) once some batches are done
            def done_batches(dask_scheduler):  # so far (each is forgotten once its rows are in)
                return sum(p.state_counts["memory"] for name, p in dask_scheduler.task_prefixes.items()
                           if name == "albedra-sweep")

            def killer():
                with distributed.Client(address, timeout=60, set_as_default=False) as watch:
                    while watch.run_on_scheduler(done_batches) < 3:
                        time.sleep(0.05)
                for w in workers:
                    os.kill(w.pid, signal.SIGKILL)

            t = threading.Thread(target=killer)
            t.start()
            started = time.monotonic()
            with pytest.raises(albedra.SweepError) as err:
                albedra.sweep(plant, synth_year, variants, client=client, no_workers_timeout=3)
            t.join()
            assert time.monotonic() - started < 60
    finally:
        stop(procs)
        log.close()
    e = err.value
    assert "every Dask worker died or left" in str(e), str(e)
    done = e.table
    assert 1 <= len(done) < len(variants) and len(done) + len(e.missing) == len(variants)
    assert sorted(set(done["variant"]) | set(e.missing)) == list(range(len(variants)))
    # the rows done are those of the in-process sweep
    expected = albedra.sweep(plant, synth_year, variants)
    pd.testing.assert_frame_equal(done.reset_index(drop=True),
                                  expected[expected["variant"].isin(done["variant"])].reset_index(drop=True))
