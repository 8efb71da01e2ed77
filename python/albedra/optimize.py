"""The best design within bounds: :func:`optimize`, and :func:`objective` as a plain function."""
import json
import math
import os
from dataclasses import dataclass, field

import numpy as np
import pandas as pd

from . import _albedra
from .result import Result, simulate

#: The objectives as (name, unit, maximized, meaning).
OBJECTIVES = [tuple(o) for o in _albedra.optimize_objectives()]


def _axes(vary, step=None):
    """[(name, from, to, step)] from {"NAME": (from, to)} or {"NAME": (from, to, step)}."""
    if not isinstance(vary, dict) or not vary:
        raise TypeError("vary: a dict of NAME: (FROM, TO) or NAME: (FROM, TO, STEP)")
    step = dict(step or {})
    axes = []
    for name, bounds in vary.items():
        b = tuple(float(v) for v in bounds)
        if len(b) not in (2, 3):
            raise TypeError(f"vary[{name!r}]: (FROM, TO) or (FROM, TO, STEP)")
        s = float(step.pop(name, b[2] if len(b) == 3 else 0.0))
        axes.append((str(name), b[0], b[1], s))
    if step:
        name, value = next(iter(step.items()))
        raise _albedra.InputError(f"step {name}={value}: '{name}' is not an axis (name it in vary)")
    return axes


def _unit(name):
    for o in OBJECTIVES:
        if o[0] == name:
            return o[1]
    return ""


def _economics(costs, prices):
    """The keyword arguments of the module's functions for costs and prices.

    costs: None, a dict (the costs file's keys) or the path of a costs file (JSON);
    prices: None, a sequence of hourly prices [$/MWh] or the path of a price file."""
    kw = {}
    if costs is not None:
        if isinstance(costs, dict):
            kw.update(costs_json=json.dumps(costs), costs_name="costs")
        else:
            with open(os.fspath(costs), encoding="utf-8") as f:
                kw.update(costs_json=f.read(), costs_name=os.fspath(costs))
    if prices is not None:
        if isinstance(prices, (str, os.PathLike)):
            kw.update(prices=list(_albedra._read_prices(os.fspath(prices))), prices_source=os.fspath(prices))
        else:
            kw.update(prices=[float(p) for p in prices], prices_source="prices")
    return kw


def _evaluate_point(plant, weather, axes, objective, x, economics=None, design=""):
    """One design on a worker: (value, status, message)."""
    return tuple(_albedra._evaluate_design(plant, weather, axes, objective, list(x), design=design,
                                           **(economics or {})))


@dataclass
class Optimum:
    """
    What :func:`optimize` found.

    Attributes
    ----------
    design : dict
        The best design: axis name to value (None when no evaluation completed).
    value : float
        The objective of the best design (NaN when none completed).
    result : Result
        The best design's plant-year, with its step series.
    trace : pandas.DataFrame
        Every evaluation in the order run: ``evaluation``, ``phase``, ``start``, the axes,
        the objective, ``status``, ``message`` (the columns of trace.csv, the objective
        without its unit; the unit is in ``attrs["units"]``).
    landscape : pandas.DataFrame
        The objective on a coarse grid of the first two axes (the others at the best's values).
    evaluations : int
    seconds : float
    stopped : bool
    objective : str
    plant : Plant
        The best design's plant.
    """
    design: dict
    value: float
    result: object
    trace: pd.DataFrame
    landscape: pd.DataFrame
    evaluations: int
    seconds: float
    stopped: bool
    objective: str
    plant: object = field(repr=False)


def _settings(global_method, local_method, grid_points, starts, design=None):
    s = {"global_method": global_method, "local_method": local_method, "starts": int(starts)}
    if grid_points:
        s["grid_points"] = int(grid_points)
    if design:
        s["design"] = ",".join(f"{k}={float(v)!r}" for k, v in design.items())
    return s


def optimize(plant, weather, vary, objective="net_electricity", step=None, design=None, costs=None, prices=None,
             client=None, threads=None, global_method="grid", local_method="bobyqa", grid_points=None, starts=4):
    """
    Search the bounded axes for the best value of an objective (as ``albedra optimize``).

    Parameters
    ----------
    plant : Plant
        The base plant.
    weather : Weather
        The year of weather.
    vary : dict
        Axis name (a design quantity, ``solar_multiple``, ``storage_hours``, ``turbine_mwe``,
        ``field_m2_per_mwt``, or a plant variable as ``Plant[...]`` takes it) to ``(FROM, TO)``
        or ``(FROM, TO, STEP)``: ``{"solar_multiple": (1, 4), "storage_hours": (2, 18, 0.5)}``.
    objective : str
        One of :data:`OBJECTIVES` (``lcoe``, ``net_value``, ``revenue``, ``net_electricity``,
        ...); minimized or maximized as it says.
    step : dict, optional
        Axis name to step: the axis takes only ``FROM + k STEP``.
    design : dict, optional
        Design quantities not searched (``{"turbine_mwe": 150}``): every design is sized with
        them and its own at once.
    costs : dict or path, optional
        Costs, finance and tariff prices (the keys of ``albedra costs``' file), or such a file.
    prices : sequence or path, optional
        An hourly price series [$/MWh], one value per hour of the year, or a price file.
        ``revenue`` and ``net_value`` need prices (here or as a base price in ``costs``).
    client : dask.distributed.Client, optional
        Run every batch of the search on this cluster (the weather scattered once).
        Without one, the batches run on this process's threads (``threads``, default every core).
    global_method, local_method, grid_points, starts
        The method, as the command line's ``--global``, ``--local``, ``--grid-points``, ``--starts``.

    Returns
    -------
    Optimum
        The best design, its Result and the trace as a DataFrame.  The same inputs give the
        same trace, on any number of threads or workers.

    Raises
    ------
    InputError
        A bad request (an unknown variable, bounds reversed or outside what the variable
        accepts, an unknown objective), before anything runs.
    """
    axes = _axes(vary, step)
    settings = _settings(global_method, local_method, grid_points, starts, design)
    economics = _economics(costs, prices)
    _albedra._check_optimize(plant, axes, objective, settings, **economics)
    evaluate = None
    if client is not None:
        remote_weather = client.scatter(weather, broadcast=True)
        remote_economics = client.scatter(economics, broadcast=True) if economics else None

        def evaluate(points):
            n = len(points)
            futures = client.map(_evaluate_point, [plant] * n, [remote_weather] * n, [axes] * n, [objective] * n,
                                 [list(p) for p in points], [remote_economics] * n,
                                 [settings.get("design", "")] * n, pure=False)
            return list(client.gather(futures))

    out = _albedra._optimize(plant, weather, axes, objective, settings, int(threads or 0), evaluate, **economics)
    names = [a[0] for a in axes]
    rows = []
    for i, (phase, start, x, value, status, message) in enumerate(out["trace"]):
        rec = {"evaluation": i, "phase": phase, "start": start if start >= 0 else pd.NA}
        rec.update(zip(names, x))
        rec.update({objective: value, "status": status, "message": message})
        rows.append(rec)
    trace = pd.DataFrame(rows, columns=["evaluation", "phase", "start"] + names + [objective, "status", "message"])
    trace["start"] = trace["start"].astype("Int64")
    trace.attrs["units"] = {objective: _unit(objective)}
    xs, ys, values = out["xs"], out["ys"], out["values"]
    if ys:
        grid = [(x, y) for x in xs for y in ys]
        landscape = pd.DataFrame({names[0]: [g[0] for g in grid], names[1]: [g[1] for g in grid], objective: values})
    else:
        landscape = pd.DataFrame({names[0]: xs, objective: values})
    best = out["best"]
    design, value, result, best_plant = None, math.nan, None, None
    if best is not None:
        x = out["trace"][best][2]
        design = dict(zip(names, x))
        value = out["trace"][best][3]
        best_plant = _albedra._optimize_plant(plant, axes, objective, list(x), settings.get("design", ""))
        result = _simulate_best(best_plant, weather, economics)
    return Optimum(design=design, value=value, result=result, trace=trace, landscape=landscape,
                   evaluations=len(rows), seconds=out["seconds"], stopped=out["stopped"],
                   objective=objective, plant=best_plant)


def _simulate_best(plant, weather, economics):
    """The best design's plant-year, with its step series and its economics."""
    if not economics:
        return simulate(plant, weather, raise_errors=False)
    return Result(_albedra._simulate_with_costs(plant, weather, True, **economics), plant.copy())


class Objective:
    """
    The objective of a design as a plain function of a vector, for scipy.optimize or optuna.

    ``f = albedra.objective(plant, weather, {"EMAX": (0, 3000), "RS": (250, 600)})``;
    ``f([1000, 400])`` runs that plant-year and returns the objective (NaN when the run does
    not complete).  ``f.bounds`` are the axes' bounds, ``f.names`` their names,
    ``f.maximize`` tells whether the objective is to be maximized; ``f.minimized(x)`` is the
    value to minimize (negated when maximized, +inf for a run that does not complete), as
    ``scipy.optimize.minimize(f.minimized, x0, bounds=f.bounds, method="Nelder-Mead")`` needs.
    """

    def __init__(self, plant, weather, vary, objective="net_electricity", costs=None, prices=None, design=None):
        self.axes = _axes(vary)
        self.economics = _economics(costs, prices)
        settings = _settings("grid", "bobyqa", None, 4, design)
        self.design = settings.get("design", "")
        _albedra._check_optimize(plant, self.axes, objective, settings, **self.economics)
        self.plant = plant.copy()
        self.weather = weather
        self.objective = objective
        self.names = [a[0] for a in self.axes]
        self.bounds = [(a[1], a[2]) for a in self.axes]
        self.maximize = next(o[2] for o in OBJECTIVES if o[0] == objective)

    def __call__(self, x):
        x = np.asarray(x, dtype=float).ravel()
        if x.size != len(self.axes):
            raise ValueError(f"a design of {x.size} values for {len(self.axes)} axes")
        return float(_evaluate_point(self.plant, self.weather, self.axes, self.objective, x.tolist(), self.economics,
                                     self.design)[0])

    def minimized(self, x):
        v = self(x)
        if not math.isfinite(v):
            return math.inf
        return -v if self.maximize else v


def objective(plant, weather, vary, objective="net_electricity", costs=None, prices=None, design=None):
    """The objective of a design as a plain function of a vector: see :class:`Objective`."""
    return Objective(plant, weather, vary, objective, costs, prices, design)
