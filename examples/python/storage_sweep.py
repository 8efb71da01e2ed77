#!/usr/bin/env python3
"""Storage capacity sweep: the default plant at its default site with storage capacities
(EMAX) from none to large, the charge and discharge limits (PTSMAX, PFSMAX) as they are.
Plots net electricity and capacity factor against storage size into a PNG and prints the
table.

    PYTHONPATH=build/python python3 examples/python/storage_sweep.py --out storage_sweep.png
    python3 examples/python/storage_sweep.py --weather examples/weather/723815TYA.CSV \
        --emax 0 250 500 1000 2000 --days 365

Without --weather the year is the synthetic year of the default site; with --scheduler
ADDRESS the sweep runs on that Dask cluster.
"""
import argparse

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import albedra  # noqa: E402

DEFAULT_EMAX = [0, 100, 200, 300, 450, 600, 800, 1000, 1300, 1600, 2000]  # [MWh(t)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--weather", help="weather file (any of the four formats); default: synthetic year")
    ap.add_argument("--emax", type=float, nargs="+", default=DEFAULT_EMAX,
                    help="storage capacities to run [MWh(t)]")
    ap.add_argument("--days", type=int, default=0, help="days to run (NDAL); 0: the whole year")
    ap.add_argument("--out", default="storage_sweep.png", help="PNG to write")
    ap.add_argument("--scheduler", help="address of a Dask scheduler to run the sweep on")
    args = ap.parse_args()

    weather = albedra.Weather.read(args.weather) if args.weather else albedra.Weather.synth()
    plant = albedra.Plant()
    plant.title = "STORAGE SWEEP: DEFAULT PLANT"
    if args.days:
        plant["NDAL"] = args.days
    variants = [{"EMAX": e} for e in args.emax]

    client = None
    if args.scheduler:
        from distributed import Client
        client = Client(args.scheduler)
    table = albedra.sweep(plant, weather, variants, client=client)
    if client is not None:
        client.close()

    bad = table[table["status"] != "completed"]
    for _, row in bad.iterrows():
        print(f"EMAX = {row['EMAX']:g}: {row['status']}: {row['message']}")
    ok = table[table["status"] == "completed"]
    units = table.attrs["units"]

    # Capacity factor is net electricity over the design output: two panels, one x axis.
    fig, (ax, cf) = plt.subplots(2, 1, sharex=True, figsize=(7, 6), dpi=110)
    ax.plot(ok["EMAX"], ok["net_electricity"] / 1000.0, "o-", color="tab:blue")
    ax.set_ylabel("net electricity [GWh(e)]")
    cf.plot(ok["EMAX"], ok["capacity_factor"] * 100.0, "s-", color="tab:red")
    cf.set_ylabel("capacity factor [%]")
    cf.set_xlabel("storage capacity EMAX [MWh(t)]")
    for a in (ax, cf):
        a.grid(True, alpha=0.3)
    ax.set_title(f"{plant.title.title()}\n{weather.title} ({weather.year})", fontsize=9)
    fig.tight_layout()
    fig.savefig(args.out)

    cols = ["EMAX", "net_electricity", "capacity_factor", "storage_peak_fraction", "turbine_starts",
            "hours_rated", "field_limit_loss"]
    shown = table[cols].rename(columns={c: f"{c} [{units[c]}]" if units.get(c) else c for c in cols})
    shown = shown.rename(columns={"EMAX": "EMAX [MWh(t)]"})
    print(shown.to_string(index=False, float_format=lambda x: f"{x:.4g}"))
    print(f"plot: {args.out}")


if __name__ == "__main__":
    main()
