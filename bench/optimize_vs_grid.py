#!/usr/bin/env python3
"""The optimizer against a fine brute-force grid: is its optimum the grid's best, and at what cost?

    bench/optimize_vs_grid.py --weather ../shared/weather/723650TYA.CSV --objective lcoe \\
        --axis solar_multiple=1:4:0.05 --axis storage_hours=2:18:0.25 -j 15

runs `albedra sweep --grid` over the axes (FROM:TO:STEP, the grid's step) once, then
`albedra optimize --vary NAME=FROM:TO` with each method asked for (`--method GLOBAL/LOCAL`,
repeatable; default grid/bobyqa) `--repeat` times, and prints for each: the evaluations (and
their share of the grid's), the wall time of the search as best.json gives it (fastest and
median of the repetitions) and of the whole program, the objective found, and its gap to the
grid's best.  The wall times are of this machine as it is: run side by side on a quiet one.
"""
import argparse
import csv
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(cmd):
    t0 = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    dt = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit(f"{' '.join(cmd)}: exit {p.returncode}\n{p.stderr}")
    return dt


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--albedra", default=os.path.join(HERE, "..", "build", "albedra"))
    ap.add_argument("--weather", required=True)
    ap.add_argument("--plant")
    ap.add_argument("--objective", default="net_electricity")
    ap.add_argument("--minimize", action="store_true", help="the objective is minimized (lcoe)")
    ap.add_argument("--axis", action="append", required=True, help="NAME=FROM:TO:STEP (the grid's step)")
    ap.add_argument("--method", action="append", help="GLOBAL/LOCAL, as grid/bobyqa (repeatable)")
    ap.add_argument("--costs")
    ap.add_argument("--prices")
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--keep", help="directory for the outputs (default: a temporary one)")
    a = ap.parse_args()
    methods = a.method or ["grid/bobyqa"]
    common = ["--weather", a.weather, "-j", str(a.jobs)]
    if a.plant:
        common += ["--plant", a.plant]
    if a.costs:
        common += ["--costs", a.costs]
    if a.prices:
        common += ["--prices", a.prices]
    work = a.keep or tempfile.mkdtemp(prefix="albedra-optimize-bench-")
    os.makedirs(work, exist_ok=True)

    # the grid
    grid_dir = os.path.join(work, "grid")
    grid_cmd = [a.albedra, "sweep", "-q", "--out", grid_dir] + common
    for ax in a.axis:
        grid_cmd += ["--grid", ax]
    if os.path.exists(os.path.join(grid_dir, "results.csv")):
        grid_seconds = float("nan")  # kept from an earlier call
    else:
        grid_seconds = run(grid_cmd)
    with open(os.path.join(grid_dir, "results.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    col = next(c for c in rows[0] if c.split(" [")[0] == a.objective)
    values = [(float(r[col]), r) for r in rows if r["status"] == "completed" and r[col] != ""]
    best_grid = (min if a.minimize else max)(values, key=lambda v: v[0])
    names = [ax.split("=")[0] for ax in a.axis]
    print(f"grid: {len(rows)} points ({len(values)} completed) in {grid_seconds:.2f} s on {a.jobs} threads; "
          f"best {a.objective} {best_grid[0]:.6g} at " + ", ".join(f"{n}={best_grid[1][n]}" for n in names))

    vary = []
    for ax in a.axis:
        name, rng = ax.split("=", 1)
        lo, hi = rng.split(":")[:2]
        vary += ["--vary", f"{name}={lo}:{hi}"]
    print(f"{'method':<18}{'evals':>7}{'share':>8}{'search s (min/med)':>21}{'program s':>11}"
          f"{'objective':>14}{'gap %':>9}  design")
    for m in methods:
        g, l = m.split("/")
        times, walls = [], []
        for k in range(a.repeat):
            out = os.path.join(work, f"opt-{g}-{l}-{k}")
            cmd = [a.albedra, "optimize", "-q", "--out", out, "--objective", a.objective, "--global", g,
                   "--local", l] + vary + common
            walls.append(run(cmd))
            with open(os.path.join(out, "best.json")) as f:
                best = json.load(f)
            times.append(best["seconds"])
        v = best["value"]
        gap = (v - best_grid[0]) / abs(best_grid[0]) * 100 * (1 if a.minimize else -1)
        design = ", ".join(f"{n}={best['design'][n]:.4g}" for n in names)
        print(f"{m:<18}{best['evaluations']:>7}{best['evaluations'] / len(rows) * 100:>7.1f}%"
              f"{min(times):>10.2f} /{statistics.median(times):>6.2f}   {min(walls):>9.2f}"
              f"{v:>14.6g}{gap:>9.3f}  {design}")
    print("(gap: how much worse than the grid's best, in percent; negative: better than every grid point)")


if __name__ == "__main__":
    main()
