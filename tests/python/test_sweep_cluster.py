"""albedra.sweep on Dask clusters of worker processes on this machine (127.0.0.1 only): a
LocalCluster, and a dask-scheduler with two dask-worker processes, give the table of the
in-process sweep and the results.csv of `albedra sweep` on the same study."""
import json
import os
import shutil
import subprocess
import sys
import time

import pandas as pd
import pytest

import albedra
from results_csv import assert_table_is_results_csv

distributed = pytest.importorskip("distributed")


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
