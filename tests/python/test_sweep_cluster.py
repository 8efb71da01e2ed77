"""albedra.sweep on Dask clusters of worker processes on this machine (127.0.0.1 only): a
LocalCluster, and a dask-scheduler with two dask-worker processes, give the table of the
in-process sweep and the results.csv of `albedra sweep` on the same study."""
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pandas as pd
import pytest

import albedra
from albedra.sweep import KEPT_INPUTS
from results_csv import assert_table_is_results_csv

distributed = pytest.importorskip("distributed")
dask = pytest.importorskip("dask")


@pytest.fixture(scope="module")
def expected(sweep_study, cli_results):
    """The in-process table, itself the command line's results.csv."""
    table = albedra.sweep(sweep_study.plant, sweep_study.weather, sweep_study.variants)
    assert_table_is_results_csv(table, cli_results)
    return table


def test_local_cluster_of_processes(expected, sweep_study, cli_results):
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1",
                                  dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
                                  silence_logs=40) as cluster, \
            distributed.Client(cluster, timeout=60) as client:
        client.wait_for_workers(2, timeout=60)
        got = albedra.sweep(sweep_study.plant, sweep_study.weather, sweep_study.variants, client=client)
    pd.testing.assert_frame_equal(got, expected)
    assert_table_is_results_csv(got, cli_results)


def pool_threads(dask_worker):
    """The threads on which the worker runs a sweep's variants."""
    return sys.modules["albedra.sweep"]._WorkerThreads.pools[dask_worker.address]._max_workers


def test_local_cluster_of_threads(expected, sweep_study):
    # the workers share this process (and talk within it): each runs the variants on threads
    # of its own
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=False, dashboard_address=None,
                                  silence_logs=40) as cluster, \
            distributed.Client(cluster, timeout=60) as client:
        client.wait_for_workers(2, timeout=60)
        got = albedra.sweep(sweep_study.plant, sweep_study.weather, sweep_study.variants, client=client)
        assert list(client.run(pool_threads).values()) == [2, 2]
    pd.testing.assert_frame_equal(got, expected)


def start(args, log):
    return subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, env=os.environ.copy())


def stop(procs):
    for p in procs:
        if p.poll() is None:
            p.terminate()
    deadline = time.monotonic() + 15
    for p in procs:
        try:
            p.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait(timeout=5)


def tool(name):
    """The Dask program, run by this interpreter (which imports the albedra under test)."""
    path = shutil.which(name, path=os.path.dirname(sys.executable) + os.pathsep + os.environ.get("PATH", ""))
    if path is None:
        pytest.skip(f"{name} not found (Debian: python3-distributed)")
    return [sys.executable, path]


def test_scheduler_and_two_worker_processes(tmp_path, expected, sweep_study, cli_results):
    scheduler_file = tmp_path / "scheduler.json"
    log = open(tmp_path / "cluster.log", "w")
    procs = []
    try:
        procs.append(start([*tool("dask-scheduler"), "--host", "127.0.0.1", "--port", "0",
                            "--no-dashboard", "--dashboard-address", "127.0.0.1:0",
                            "--scheduler-file", str(scheduler_file)], log))
        deadline = time.monotonic() + 60
        while not scheduler_file.exists() or not scheduler_file.read_text().strip():
            assert procs[0].poll() is None, (tmp_path / "cluster.log").read_text()
            assert time.monotonic() < deadline, "the scheduler did not start"
            time.sleep(0.2)
        address = json.loads(scheduler_file.read_text())["address"]
        assert address.startswith("tcp://127.0.0.1:")
        for _ in range(2):
            procs.append(start([*tool("dask-worker"), address, "--host", "127.0.0.1", "--nthreads", "1",
                                "--no-dashboard", "--dashboard-address", "127.0.0.1:0",
                                "--no-nanny", "--death-timeout", "60"], log))
        with distributed.Client(address, timeout=60) as client:
            client.wait_for_workers(2, timeout=60)
            got = albedra.sweep(sweep_study.plant, sweep_study.weather, sweep_study.variants,
                                client=client)
            ran_on = set(client.run(os.getpid).values())
    finally:
        stop(procs)
        log.close()
    pd.testing.assert_frame_equal(got, expected)
    assert_table_is_results_csv(got, cli_results)
    assert len(ran_on) == 2 and os.getpid() not in ran_on


def count_queued_batches(dask_scheduler):
    """Counts, in dask_scheduler.albedra_queued, the batches of sweeps that wait on the scheduler
    for a worker's thread."""
    from distributed.diagnostics.plugin import SchedulerPlugin

    dask_scheduler.albedra_queued = 0

    class Count(SchedulerPlugin):
        name = "albedra-count-queued"

        def transition(self, key, start, finish, *args, **kwargs):
            if finish == "queued" and "albedra-sweep" in str(key):
                dask_scheduler.albedra_queued += 1

    dask_scheduler.add_plugin(Count(), name=Count.name)


def test_a_client_sends_a_year_once_until_its_cluster_loses_it(expected, sweep_study):
    plant, weather, variants = sweep_study.plant, sweep_study.weather, sweep_study.variants
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
                                  silence_logs=50) as cluster, \
            distributed.Client(cluster, timeout=60) as client:
        client.wait_for_workers(2, timeout=60)
        scattered = []  # the values of each scatter
        scatter = client.scatter

        def counted(data, **kwargs):
            scattered.append(list(data.values() if isinstance(data, dict) else data))
            return scatter(data, **kwargs)

        client.scatter = counted

        def held():
            """The keys the cluster holds in memory (once it has forgotten the released ones)."""
            return client.run_on_scheduler(lambda dask_scheduler: sorted(
                k for k, ts in dask_scheduler.tasks.items() if ts.state == "memory"))

        pd.testing.assert_frame_equal(albedra.sweep(plant, weather, variants, client=client), expected)
        pd.testing.assert_frame_equal(albedra.sweep(plant, weather, variants, client=client), expected)
        assert scattered == [[weather]]
        # a worker runs the variants on as many threads of its own as it has
        assert set(client.run(pool_threads).values()) == {1}

        # costs and prices go to the workers as the year does, once, and design quantities
        # with each batch
        prices = np.full(8760, 40.0)
        prices[12::24] = 140.0
        study = dict(variants=[{"solar_multiple": 1.5}, {"solar_multiple": 2.0, "EMAX": 900.0}],
                     costs={"heliostat_field": 100}, prices=prices, design={"storage_hours": 4.0})
        alone = albedra.sweep(plant, weather, **study)
        before = len(scattered)
        for _ in range(2):
            pd.testing.assert_frame_equal(albedra.sweep(plant, weather, client=client, **study), alone)
        assert len(scattered) == before + 1 and len(scattered[-1]) == 1 and scattered[-1][0] is not weather
        assert (alone["revenue"] > 0).all()

        # a batch that fails stops the sweep, with the rows of the others
        failed = r"a batch of variants failed \(TypeError: variant value of EMAX: a number"
        with pytest.raises(albedra.SweepError, match=failed):
            albedra.sweep(plant, weather, [{"EMAX": 600.0}, {"EMAX": {"not": "a number"}}], client=client)

        # other years: each sent once, and the cluster keeps the last few only
        others = [albedra.Weather.from_text(weather.text, f"year {k}.dat") for k in range(KEPT_INPUTS + 2)]
        before = len(scattered)
        for w in others:
            albedra.sweep(plant, w, variants[:1], client=client)
        assert [s[0].name for s in scattered[before:]] == [w.name for w in others]
        deadline = time.monotonic() + 30
        while len(held()) > KEPT_INPUTS:
            assert time.monotonic() < deadline, held()
            time.sleep(0.1)
        albedra.sweep(plant, weather, variants[:1], client=client)  # forgotten: sent again
        assert scattered[-1] == [weather]
        # after many years sent, a sweep's batches still wait on the scheduler to go to the
        # workers as their threads come free, instead of being given out all at once
        client.run_on_scheduler(count_queued_batches)
        pd.testing.assert_frame_equal(albedra.sweep(plant, weather, variants * 3, client=client).iloc[:len(variants)],
                                      expected)
        queued = client.run_on_scheduler(lambda dask_scheduler: dask_scheduler.albedra_queued)
        if dask.config.get("distributed.scheduler.worker-saturation") != float("inf"):
            assert queued > 0

        # every worker killed and replaced: the year is sent again
        old = set(client.scheduler_info()["workers"])
        for pid in client.run(os.getpid).values():
            os.kill(pid, signal.SIGKILL)
        deadline = time.monotonic() + 60
        while True:
            now = set(client.scheduler_info()["workers"])
            if len(now) == 2 and not now & old:
                break
            assert time.monotonic() < deadline, now
            time.sleep(0.1)
        before = len(scattered)
        pd.testing.assert_frame_equal(albedra.sweep(plant, weather, variants, client=client), expected)
        assert scattered[before:] == [[weather]]

        # one worker killed mid-sweep: its batches go to the other, and the rows are the same
        year = albedra.Plant()
        many = [{"EMAX": float(e)} for e in range(0, 4000, 10)]
        victim_address = sorted(client.scheduler_info()["workers"])[0]
        victim = client.run(os.getpid)[victim_address]
        ended, killed = threading.Event(), []

        def done_batches(dask_scheduler):  # so far (each is forgotten once its rows are in)
            return sum(p.state_counts["memory"] for name, p in dask_scheduler.task_prefixes.items()
                       if name == "albedra-sweep")

        before = client.run_on_scheduler(done_batches)

        def killer():
            while not ended.is_set() and client.run_on_scheduler(done_batches) < before + 1:
                time.sleep(0.02)
            if not ended.is_set():
                os.kill(victim, signal.SIGKILL)
                killed.append(time.monotonic())

        t = threading.Thread(target=killer)
        t.start()
        got = albedra.sweep(year, weather, many, client=client)
        end = time.monotonic()
        ended.set()
        t.join()
        assert killed and killed[0] < end
        pd.testing.assert_frame_equal(got, albedra.sweep(year, weather, many))

        # its replacement gets the year from the worker that kept it
        deadline = time.monotonic() + 60
        while len(client.scheduler_info()["workers"]) < 2 or victim_address in client.scheduler_info()["workers"]:
            assert time.monotonic() < deadline
            time.sleep(0.1)
        before = len(scattered)
        pd.testing.assert_frame_equal(albedra.sweep(plant, weather, variants, client=client), expected)
        assert len(scattered) == before
