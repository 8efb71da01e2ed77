"""A :class:`albedra.Plant` as a mutable mapping of the plant file's names, and
:func:`explain`."""
from collections.abc import Mapping, MutableMapping

import numpy as np

from . import _albedra
from ._albedra import InputError, Plant


class UnknownVariableError(InputError, KeyError):
    """A name no plant variable has (or a subscript outside its array): an InputError that
    is also the KeyError a mapping raises."""

    def __str__(self):  # KeyError would quote the message
        return str(self.args[0]) if self.args else ""


_INFO = {v["name"]: v for v in _albedra.plant_variables()}
#: The plant file's variable names, in the order of the groups and of their lists.
NAMES = tuple(_INFO)


def _info(name):
    """The table entry of a name in any form Plant.set takes, or None."""
    if not isinstance(name, str):
        return None
    base = name.split("(")[0].strip().upper()
    base = base.split(".")[-1]
    return _INFO.get(base)


def _value(plant, name):
    info = _info(name)
    try:
        if info is not None and "(" not in name and info["shape"] != (1, 1):
            v = np.asarray(plant._values(name), dtype=np.int64 if info["integer"] else np.float64)
            n1, n2 = info["shape"]
            return v.reshape((n1, n2), order="F") if n2 > 1 else v
        x = _get(plant, name)
    except InputError as e:
        raise UnknownVariableError(str(e)) from None
    if info is not None and info["integer"]:
        return int(x)
    return x


def _getitem(self, name):
    """
    The value of a variable, in its unit: a number for a scalar or an element named by its
    subscripts (``"PA(28)"``, ``"FR(2,3)"``; an int for an integer variable), a numpy array
    (a copy: assign it back to change the plant) for an array named without subscripts
    (``"PA"``: shape (30,), ``"FR"``: the plant file's shape, first subscript down).
    Raises :class:`UnknownVariableError` (an InputError and a KeyError) for a name no
    variable has.
    """
    return _value(self, name)


def _setitem(self, name, value):
    """
    Set a variable: a number, a value list as the plant file writes it (``"3*0.5, 2"``), or a
    sequence or numpy array of numbers (elements from the first on; a 2-D array in the
    plant file's shape).  Checked as the plant file is: a bad name or value raises InputError.
    """
    if isinstance(value, np.ndarray):
        value = value.ravel(order="F").tolist() if value.ndim > 0 else value.item()
    elif isinstance(value, np.generic):
        value = value.item()
    if isinstance(value, bool):
        value = int(value)
    _set(self, name, value)


def _delitem(self, name):
    """The variable back to its default (and no longer given)."""
    if _info(name) is None or "(" in name:
        raise UnknownVariableError(f"{name}: not a variable of the plant file (reset a whole variable)")
    self._reset(name)


def _iter(self):
    return iter(NAMES)


def _len(self):
    return len(NAMES)


def _contains(self, name):
    if _info(name) is None:
        return False
    try:
        _get(self, name)
    except InputError:
        return False
    return True


def _popitem(self):
    """Reset the first variable given and return (name, value before); KeyError when the
    plant gives none."""
    for name in NAMES:
        if self.given(name):
            value = self[name]
            del self[name]
            return name, value
    raise KeyError("popitem(): no variable is given")


def _clear(self):
    """Every variable back to its default (the title stays)."""
    for name in NAMES:
        self._reset(name)


def changed(self):
    """
    What differs from the default plant: variable name to value (as ``plant[name]``), in the
    plant file's order.  A variable given its default value is not listed.
    """
    default = Plant()
    out = {}
    for name in NAMES:
        if not self.given(name):
            continue
        v, d = self[name], default[name]
        if not np.array_equal(v, d):
            out[name] = v
    return out


def explain(name=None):
    """
    What ``albedra explain NAME`` prints: the group, type and unit of a plant variable
    (``"EMAX"``, ``"NMLSTRG.EMAX"``, ``"PA(28)"``), its meaning, default and accepted range;
    every variable without a name.

    Raises
    ------
    UnknownVariableError
        No plant variable has the name.
    """
    text = _albedra._explain("" if name is None else str(name))
    if text is None:
        raise UnknownVariableError(f"no plant variable is named {name} (albedra.explain() lists them)")
    return Explanation(text)


class Explanation(str):
    """The text of :func:`explain`, shown as it prints."""

    def __repr__(self):
        return str(self)


_get = Plant.__getitem__
_set = Plant.__setitem__

Plant.__getitem__ = _getitem
Plant.__setitem__ = _setitem
Plant.__delitem__ = _delitem
Plant.__iter__ = _iter
Plant.__len__ = _len
Plant.__contains__ = _contains
Plant.popitem = _popitem
Plant.clear = _clear
Plant.changed = changed
for _name in ("keys", "items", "values", "get", "pop", "update", "setdefault"):
    setattr(Plant, _name, getattr(MutableMapping, _name))
MutableMapping.register(Plant)
assert isinstance(Plant(), Mapping)
