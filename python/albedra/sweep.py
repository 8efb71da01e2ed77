"""Many variants of a plant over one or more weather years: :func:`sweep`."""
import math
import os
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd

from . import _albedra
from ._albedra import InputError, Weather
from .design import DESIGN_QUANTITIES, costs_object, costs_spec, design_plant
from .result import Result, simulate

#: The headline results of a variant as (column, unit), in the library's order: the command
#: line's ``albedra sweep`` writes the same results, under the same names, as the last columns
#: of results.csv (headed ``"name [unit]"`` there, as ``net_electricity [MWh(e)]``).
HEADLINE = [tuple(h) for h in _albedra.sweep_headline()]


def _plain(value):
    """A variant's value as a plain Python number or text (numpy scalars included)."""
    if isinstance(value, np.generic):
        return value.item()
    return value


def _headline(run):
    return {c: float(v) for (c, _), v in zip(HEADLINE, run.headline())}


def run_variant(plant, weather, overrides, costs=None, design=None):
    """
    One variant: the plant with the overrides, run on the weather.

    Parameters
    ----------
    plant : Plant
        The base plant (not changed).
    weather : Weather
        The year of weather.
    overrides : dict
        Variable name to value (a number in the variable's unit, or a value list as text),
        or design quantity to value (``solar_multiple``, ...).
    costs : tuple, optional
        The costs and prices as :func:`albedra.design.costs_spec` gives them.
    design : dict, optional
        Design quantities applied to the plant first (a variant's own take their place).

    Returns
    -------
    dict
        ``status`` (``"completed"``, ``"component error"``, ``"input error"``), ``message``
        and the :data:`HEADLINE` results (NaN unless the run completed).
    """
    row = {"status": "completed", "message": ""}
    p = plant.copy()
    quantities = dict(design or {})
    explicit = {}
    try:
        for name, value in overrides.items():
            value = _plain(value)
            if isinstance(value, float) and math.isnan(value):
                continue  # a variant of a DataFrame that leaves this variable alone
            if isinstance(name, str) and name.strip().lower() in DESIGN_QUANTITIES:
                quantities[name.strip().lower()] = value
            else:
                explicit[name] = value
        if quantities:
            p, _ = design_plant(p, quantities, explicit, warn=False)
        else:
            for name, value in explicit.items():
                p[name] = value
    except InputError as e:
        row.update(status="input error", message=str(e))
        row.update({c: np.nan for c, _ in HEADLINE})
        return row
    r = Result(_albedra._simulate(p, weather, False, costs_object(costs)), p)
    row.update(status=r.status, message=r.message)
    if r.status == "completed":
        row.update(_headline(r._run))
    else:
        row.update({c: np.nan for c, _ in HEADLINE})
    return row


def _variants_list(variants):
    if isinstance(variants, pd.DataFrame):
        return [{k: _plain(v) for k, v in rec.items()} for rec in variants.to_dict("records")]
    return [dict(v) for v in variants]


def sweep(plant, weather, variants, client=None, max_workers=None, costs=None, prices=None, design=None):
    """
    Run every variant of a plant on every weather year, on all cores or on a cluster.

    Parameters
    ----------
    plant : Plant
        The base plant.
    weather : Weather or sequence of Weather
        The weather year, or several.
    variants : pandas.DataFrame or list of dict
        One variant per row (columns are variable names, a NaN leaves the variable as the
        plant has it) or per dict of overrides: ``[{"EMAX": 500.0}, {"EMAX": 1000.0}]``.
        Values are numbers in the variable's unit or value lists as text (``"3*0.5, 2"``).
    client : dask.distributed.Client, optional
        Run on this cluster: each weather year is scattered once to every worker and the
        variants are mapped over the workers.  Without one, threads of this process run the
        variants (the runs release the GIL), ``max_workers`` at a time (default: every core).
    max_workers : int, optional
        Threads of the in-process sweep.
    costs, prices : optional
        Costs and prices of every variant's economics, as :func:`simulate` takes them.
    design : dict, optional
        Design quantities applied to every variant (``{"storage_hours": 6}``); a variant's
        own design quantities (columns such as ``solar_multiple``) take their place, its
        plant variables win over the rules.

    Returns
    -------
    pandas.DataFrame
        One row per variant and weather year, in the order of the variants (then of the
        years): ``variant`` (its number from 0), ``weather`` (the year's name) when there
        are several years, the overrides, ``status``, ``message`` and the :data:`HEADLINE`
        results (units in ``attrs["units"]``).  A variant that fails has its status and the
        program's message and NaN results; the others go on.
    """
    years = [weather] if isinstance(weather, Weather) else list(weather)
    if not years or not all(isinstance(w, Weather) for w in years):
        raise TypeError("weather: a Weather or a sequence of Weather")
    cases = _variants_list(variants)
    spec = costs_spec(costs, prices)
    design = dict(design) if design else None
    jobs = [(i, y, c) for i, c in enumerate(cases) for y in range(len(years))]

    if client is None:
        workers = max_workers or os.cpu_count() or 1
        with ThreadPoolExecutor(max_workers=workers) as pool:
            rows = list(pool.map(lambda j: run_variant(plant, years[j[1]], j[2], spec, design), jobs))
    else:
        scattered = [client.scatter(w, broadcast=True) for w in years]
        futures = client.map(run_variant, [plant] * len(jobs), [scattered[y] for _, y, _ in jobs],
                             [c for _, _, c in jobs], [spec] * len(jobs), [design] * len(jobs), pure=False)
        rows = client.gather(futures)

    # a design quantity a variant names is the headline result of the same name (its value
    # as the plant has it after the design and the variant's explicit values)
    headline = {c for c, _ in HEADLINE}
    keys = []
    for c in cases:
        keys += [k for k in c if k not in keys and k not in headline]
    out = []
    for (i, y, c), row in zip(jobs, rows):
        rec = {"variant": i}
        if len(years) > 1:
            rec["weather"] = years[y].name
        rec.update({k: c.get(k, np.nan) for k in keys})
        rec.update(row)
        out.append(rec)
    columns = (["variant"] + (["weather"] if len(years) > 1 else []) + keys + ["status", "message"]
               + [c for c, _ in HEADLINE])
    df = pd.DataFrame(out, columns=columns)
    df.attrs["units"] = dict(HEADLINE)
    return df
