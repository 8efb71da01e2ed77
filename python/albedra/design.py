"""Designing a plant by its size (:meth:`Plant.design`), and what it costs and earns
(``costs=`` and ``prices=`` of :func:`simulate` and :func:`sweep`, :attr:`Result.economics`)."""
import json
import os
import warnings

import numpy as np

from . import _albedra
from ._albedra import Plant

#: The design quantities: name -> (unit, meaning, smallest, largest accepted value).
DESIGN_QUANTITIES = {q[0]: tuple(q[1:]) for q in _albedra.design_quantities()}


class DesignWarning(UserWarning):
    """A design rule that could not be met, an explicit value that contradicts a design
    quantity, or a field efficiency table extrapolated to a field far from its own."""


def default_costs():
    """
    The default costs, finance and tariff prices as a dict in the layout of the costs file
    (``albedra costs``): each cost with its ``value``, ``unit``, ``meaning`` and ``source``
    (NREL System Advisor Model defaults, 2022 release; 2022 dollars).  Edit it and hand it
    back as ``costs=``.
    """
    return json.loads(_albedra._costs_json())


def _value_text(value):
    if isinstance(value, np.generic):
        value = value.item()
    if isinstance(value, str):
        return value
    if isinstance(value, (list, tuple, np.ndarray)):
        return ", ".join(repr(float(v)) for v in np.asarray(value, dtype=float).ravel(order="F"))
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"a plant variable's value: a number, a sequence of numbers or a value list, not {value!r}")
    return repr(value) if isinstance(value, int) else repr(float(value))


def design_plant(plant, quantities, explicit=None, warn=True):
    """The plant sized by ``quantities`` (a dict of design quantities), with ``explicit``
    (a dict of plant variables) set on top; returns (plant, warnings)."""
    q = {k: float(v) for k, v in quantities.items() if v is not None}
    pairs = [(str(k), _value_text(v)) for k, v in (explicit or {}).items()]
    p, notes = _albedra._design(plant, q, pairs)
    if warn:
        for n in notes:
            warnings.warn(n, DesignWarning, stacklevel=3)
    return p, list(notes)


def _design(self, solar_multiple=None, storage_hours=None, turbine_mwe=None, field_m2_per_mwt=None,
            set=None):  # noqa: A002  (the name the command line uses)
    """
    This plant sized by its design quantities: every variable tied to one of them moves by
    its rule (docs/design.md); quantities left None keep the plant's own value.

    Parameters
    ----------
    solar_multiple : float, optional
        Receiver rating over the turbine's full-load thermal power, ``RS/TPFSL``.
    storage_hours : float, optional
        Storage capacity over the turbine's full-load thermal power, ``EMAX/TPFSL`` [h].
    turbine_mwe : float, optional
        Net electric power at design, ``TNETP`` [MW(e)].
    field_m2_per_mwt : float, optional
        Mirror area per MW(t) of receiver rating, ``FS/RS`` [m2/MW(t)].
    set : dict, optional
        Plant variables set on top of the design: they win over the rules, with a
        :class:`DesignWarning` where one contradicts a design quantity.

    Returns
    -------
    Plant
        A new plant (this one is not changed).  Warnings of the design are issued as
        :class:`DesignWarning`.
    """
    return design_plant(self, {"solar_multiple": solar_multiple, "storage_hours": storage_hours,
                               "turbine_mwe": turbine_mwe, "field_m2_per_mwt": field_m2_per_mwt},
                        set)[0]


Plant.design = _design


def costs_inputs(costs=None, prices=None):
    """What ``costs=`` and ``prices=`` give, as plain values that pickle (for workers):
    (costs JSON text, its name, hourly prices, their name), or None for the defaults."""
    if costs is None and prices is None:
        return None
    text, name = "", ""
    if costs is not None:
        if isinstance(costs, (str, os.PathLike)):
            name = os.fspath(costs)
            text = _albedra._read_costs_text(name)
        elif isinstance(costs, dict):
            text, name = json.dumps(costs), "costs"
        else:
            raise TypeError("costs: a dict in the layout of the costs file, or the path of one")
    hourly, hourly_name = [], ""
    if prices is not None:
        if isinstance(prices, (str, os.PathLike)):
            hourly_name = os.fspath(prices)
            hourly = list(_albedra._read_prices(hourly_name))
        else:
            hourly = [float(x) for x in np.asarray(prices, dtype=float).ravel()]
            hourly_name = "prices"
    return (text, name, hourly, hourly_name)


def costs_object(inputs):
    """The library's costs of a :func:`costs_inputs` (None: the defaults)."""
    if inputs is None:
        return None
    return _albedra._costs(*inputs)
