"""ALBEDRA from Python: plant-years of a solar power tower plant with two-tank storage.

    import albedra
    plant = albedra.Plant()
    plant["EMAX"] = 1000.0                      # storage capacity [MWh(t)]
    weather = albedra.Weather.read("examples/weather/723815TYA.CSV")
    result = albedra.simulate(plant, weather)
    result.summary["annual"]["net_electricity"]  # {'value': ..., 'unit': 'MWh(e)'}
    result.steps["net_power"]                    # pandas Series [MW(e)], time index

Every object pickles (to an equal object), so plants, weather years and results travel
to multiprocessing and cluster workers; :func:`sweep` runs many variants of a plant on all
cores or on a ``dask.distributed`` cluster.
"""
from ._albedra import ComponentError, InputError, Plant, Weather, plant_variables, version
from . import weather as _weather  # noqa: F401  (adds Weather.frame)
from .plant import UnknownVariableError, explain
from .design import DESIGN_QUANTITIES, DesignWarning, default_costs
from .result import Result, simulate
from .sweep import HEADLINE, SweepError, sweep
from .optimize import OBJECTIVES, Objective, Optimum, objective, optimize

__version__ = version()

InputError.__module__ = __name__
ComponentError.__module__ = __name__

__all__ = ["Plant", "Weather", "Result", "simulate", "sweep", "SweepError", "HEADLINE", "InputError",
           "ComponentError", "UnknownVariableError", "plant_variables", "explain", "version",
           "DESIGN_QUANTITIES", "DesignWarning", "default_costs",
           "optimize", "objective", "Objective", "Optimum", "OBJECTIVES"]
