#!/usr/bin/env python3
"""A Dask sweep on a local cluster against the in-process sweeps on the same cores.

    PYTHONPATH=build/python bench/dask_sweep.py --albedra build/albedra --variants 3000 \\
        --workers 5 --threads 3 --repeat 5

sweeps the storage size (EMAX) of the default plant over a synthetic year, the repetitions
of every method in turn:

- ``cli``: ``albedra sweep --grid EMAX=... -j W*T`` (the in-process sweep of the library,
  with its journal and results.csv), timed as a whole program;
- ``python``: ``albedra.sweep`` without a client, ``max_workers=W*T``;
- ``dask``: ``albedra.sweep(client=...)`` on a LocalCluster of W worker processes with T
  threads each on 127.0.0.1 (started once, warmed up with a small sweep on the same year,
  which the client keeps on the workers, as a user's later sweeps find it);
- ``dask-first``: the first sweep of a fresh client on that cluster, which sends the year
  to every worker and makes its tables there again;
- ``dask-per-variant`` (``--per-variant``): one task a variant with the plant sent along,
  as the sweep was made before it sent batches.

and prints plant-years a minute (fastest and median repetition) and each method's ratio to
``cli``, with the load average before and after, and the CPU a variant costs in all the
processes of the method (this one, the program, the cluster's).  The machine's other work shows in the
figures: compare methods side by side, on a quiet machine when there is one.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import albedra
from albedra.sweep import run_variant


def per_variant(client, plant, weather, variants):
    scattered = client.scatter(weather, broadcast=True)
    futures = client.map(run_variant, [plant] * len(variants), [scattered] * len(variants), variants, pure=False)
    return client.gather(futures)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--albedra", default="build/albedra")
    ap.add_argument("--variants", type=int, default=3000)
    ap.add_argument("--workers", type=int, default=5)
    ap.add_argument("--threads", type=int, default=3)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--per-variant", action="store_true", help="also the sweep of one task a variant")
    a = ap.parse_args()
    import distributed

    cores = a.workers * a.threads
    weather = albedra.Weather.synth()
    plant = albedra.Plant()
    variants = [{"EMAX": float(1000 + i)} for i in range(a.variants)]
    tmp = tempfile.mkdtemp(prefix="albedra-dask-bench-")
    wfile = os.path.join(tmp, "ALBWEA77.dat")
    with open(wfile, "w") as f:
        f.write(weather.text)
    grid = f"EMAX=1000:{1000 + a.variants - 1}:1"
    print(f"load average before: {os.getloadavg()}", flush=True)

    times, cpu = {}, {}

    def descendants_cpu():
        """CPU seconds of this process, its ended children and its living descendants."""
        ticks = os.sysconf("SC_CLK_TCK")
        parent, spent = {}, {}
        for d in os.listdir("/proc"):
            if not d.isdigit():
                continue
            try:
                with open(f"/proc/{d}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            parent[int(d)] = int(fields[1])
            spent[int(d)] = (int(fields[11]) + int(fields[12])) / ticks
        me, total = os.getpid(), 0.0
        for pid in spent:
            p = pid
            while p not in (0, 1, me) and p in parent:
                p = parent[p]
            if p == me and pid != me:
                total += spent[pid]
        t = os.times()
        return total + t.user + t.system + t.children_user + t.children_system

    def timed(name, fn):
        c0 = descendants_cpu()
        t0 = time.perf_counter()
        n = fn()
        dt = time.perf_counter() - t0
        cpu.setdefault(name, []).append(descendants_cpu() - c0)
        assert n == a.variants, (name, n)
        times.setdefault(name, []).append(dt)

    def cli():
        out = os.path.join(tmp, "out")
        shutil.rmtree(out, ignore_errors=True)
        subprocess.run([a.albedra, "sweep", "--grid", grid, "--weather", wfile, "--out", out, "-q", "-j", str(cores)],
                       check=True)
        with open(os.path.join(out, "results.csv")) as f:
            return sum(1 for _ in f) - 1

    with distributed.LocalCluster(n_workers=a.workers, threads_per_worker=a.threads, processes=True,
                                  host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                  worker_dashboard_address="127.0.0.1:0", silence_logs=40) as cluster, \
            distributed.Client(cluster) as client:
        client.wait_for_workers(a.workers)
        albedra.sweep(plant, weather, variants[:cores * 2], client=client)  # imports, first runs
        if a.per_variant:
            per_variant(client, plant, weather, variants[:cores * 2])
        for _ in range(a.repeat):
            timed("cli", cli)
            timed("python", lambda: len(albedra.sweep(plant, weather, variants, max_workers=cores)))
            timed("dask", lambda: len(albedra.sweep(plant, weather, variants, client=client)))
            with distributed.Client(cluster) as fresh:
                timed("dask-first", lambda: len(albedra.sweep(plant, weather, variants, client=fresh)))
            if a.per_variant:
                timed("dask-per-variant", lambda: len(per_variant(client, plant, weather, variants)))
    shutil.rmtree(tmp, ignore_errors=True)
    print(f"load average after: {os.getloadavg()}")
    print(f"{a.variants} variants, {a.workers} workers x {a.threads} threads ({cores} cores), "
          f"{a.repeat} repetitions in turn")
    rate = {k: (a.variants * 60 / min(v), a.variants * 60 / statistics.median(v)) for k, v in times.items()}
    for k, (best, med) in rate.items():
        print(f"{k:18s} best {best:9.0f}  median {med:9.0f} plant-years/min  "
              f"({best / rate['cli'][0]:.0%} / {med / rate['cli'][1]:.0%} of cli)  "
              f"times {', '.join(f'{t:.2f}' for t in times[k])} s")
    print("CPU a variant (all processes; the machine's other work does not count), median:")
    base = statistics.median(cpu["cli"])
    for k, v in cpu.items():
        m = statistics.median(v)
        print(f"{k:18s} {1000 * m / a.variants:6.2f} ms  ({m / base:.2f} of cli)")


if __name__ == "__main__":
    sys.exit(main())
