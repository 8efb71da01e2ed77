"""One plant-year: :func:`simulate` and what it produced, :class:`Result`."""
import datetime
import json

import numpy as np
import pandas as pd

from . import _albedra
from ._albedra import ComponentError, InputError
from .design import costs_object, costs_inputs
from .weather import _year_start

_SERIES = {
    "steps": _albedra.step_series(),
    "daily": _albedra.daily_series(),
    "monthly": _albedra.monthly_series(),
}
_SCALARS = ("status", "message", "error_records", "warnings", "notes", "title", "year", "step",
            "run_seconds", "plant")


def simulate(plant, weather, steps=True, raise_errors=True, costs=None, prices=None):
    """
    Run one plant-year.

    The run releases the GIL: runs on several threads go on at once, and the same
    :class:`Weather` may serve them all.

    Parameters
    ----------
    plant : Plant
        The plant; it is copied, later changes do not reach the run.
    weather : Weather
        The year of weather.  Where the plant does not assign them, the run takes the site
        (``ALAT``, ``ALONG``, ``ZONE``), the step (``DELT``) and its length (``NDAL``) from
        the weather.
    steps : bool, default True
        Keep the step series (:attr:`Result.steps`); without them a run costs a little less
        and its Result is smaller.
    raise_errors : bool, default True
        Raise for a run that did not complete.  With False the Result's ``status`` and
        ``message`` say how it ended.
    costs : dict or path, optional
        Costs, finance and tariff prices in the layout of the costs file (``albedra costs``,
        :func:`default_costs`); keys left out keep their defaults.
    prices : sequence of float or path, optional
        An hourly price series: 8760 (8784) values in $/MWh, local standard time, hour 1
        first; a path names a price file.  It gives :attr:`Result.economics` its revenue.

    Returns
    -------
    Result

    Raises
    ------
    InputError
        The plant cannot be run with this weather (the program's message, naming the
        variable).  The exception's ``result`` holds the Result.
    ComponentError
        A component stopped the run; the message holds the error records and the stop line,
        the exception's ``result`` the Result.
    """
    result = Result(_albedra._simulate(plant, weather, steps, costs_object(costs_inputs(costs, prices))),
                    plant.copy())
    if raise_errors and result.status != "completed":
        if result.status == "input error":
            err = InputError(result.message)
        else:
            err = ComponentError("\n".join(list(result.error_records) + [result.message]))
        err.result = result
        raise err
    return result


def _zone_tz(zone):
    """The fixed-offset time zone of local standard time: ZONE = 8 is UTC-08:00."""
    try:
        return datetime.timezone(datetime.timedelta(hours=-float(zone)))
    except (ValueError, OverflowError, TypeError):
        return None  # no offset a time zone can hold: the index stays naive


def _table_frame(which, names, columns, year, step, zone):
    """
    A table of the library as a DataFrame with its time index and units.

    Steps and days stand at their start (as pandas labels a period when it resamples), in
    local standard time with its fixed offset from UTC, and carry their frequency.
    """
    df = pd.DataFrame(dict(zip(names, columns)))
    start = _year_start(year)
    tz = _zone_tz(zone)
    if which == "steps":
        day = df["day"].to_numpy()
        hour = df["hour"].to_numpy()
        seconds = ((day - 1) * 86400.0 + np.rint((hour - step) * 3600.0)).astype("int64")
        index = pd.DatetimeIndex(start + pd.to_timedelta(seconds, unit="s"), name="time")
        freq = pd.tseries.frequencies.to_offset(pd.Timedelta(hours=step)) if step > 0 else None
    elif which == "daily":
        days = (df["day"].to_numpy() - 1).astype("int64")
        index = pd.DatetimeIndex(start + pd.to_timedelta(days, unit="D"), name="date")
        freq = pd.tseries.frequencies.to_offset("D")
    else:
        df.index = pd.Index(df["month"].astype("int64"), name="month")
        df.attrs["units"] = {name: unit for name, unit, _ in _SERIES[which]}
        return df
    if tz is not None:
        index = index.tz_localize(tz)
    if freq is not None and len(index) > 1 and (np.diff(index.asi8) == pd.Timedelta(freq).value).all():
        index = pd.DatetimeIndex(index, freq=freq)
    df.index = index
    df.attrs["units"] = {name: unit for name, unit, _ in _SERIES[which]}
    return df


class Result:
    """
    What one plant-year produced (see :func:`simulate`).

    Attributes
    ----------
    status : str
        ``"completed"``, ``"component error"`` or ``"input error"``.
    message : str
        An input error's message, or a component error's stop line; ``""`` otherwise.
    error_records : list of str
        A component error's error records, as the report prints them.
    warnings : list of str
        Input warnings, warnings on the plant (values that cannot work as meant, each naming
        its variables) and warnings of the run; a warning repeated on every step gives its
        first three lines, then one ``"N more: TEXT (the last on day D)"``
        (``summary["warning_counts"]`` counts every kind).
    notes : list of str
        What the run took from the weather, and the like.
    title : str
        The run title.
    year : int
        Year of the weather header.
    step : float
        Step of the run (``DELT``). [h]
    run_seconds : float
        Wall time of the run. [s]
    plant : Plant
        The plant the run was given (what the run took from the weather, the site, the step
        and the run's length, is in ``notes`` and ``summary["plant"]``).
    steps, daily, monthly : pandas.DataFrame
        The step series, the daily and the monthly columns (see :attr:`units`).
    summary : dict
        The run's summary, the layout of summary.json.
    units : dict
        Unit of every step series, by name (``""`` for a count or a flag).

    Two Results are equal when they hold the same run: the same status, messages, plant,
    tables and summary.  The wall time of the run (``run_seconds``, also in the summary) is
    not compared.  A Result pickles to an equal Result (its tables and summary; the library
    object it was made from stays behind).
    """

    def __init__(self, run, plant):
        self._run = run
        self._tables = {}
        self._summary = None
        for name in _SCALARS[:-1]:
            setattr(self, name, getattr(run, name))
        self.plant = plant
        self._zone = run.zone

    # The tables are made when first asked for.
    def _table(self, which):
        if which not in self._tables:
            names, _, columns = self._run.table(which)
            if not columns:  # a table that was not kept: its columns, no rows
                names = [name for name, _, _ in _SERIES[which]]
                columns = [np.empty(0)] * len(names)
            self._tables[which] = _table_frame(which, names, columns, self.year, self.step,
                                               self._zone)
        return self._tables[which]

    @property
    def steps(self):
        """
        The step series: one row per step, indexed by the start of the step (a DatetimeIndex
        named ``time`` in local standard time, its time zone the fixed offset of ``ZONE``:
        ``ZONE`` = 8 is UTC-08:00, and its frequency the step), one column per series of the
        library (``dni`` [W/m2], ``power_on_receiver`` [MW(t)], ``net_power`` [MW(e)], ...;
        units in :attr:`units` and ``steps.attrs["units"]``).  Empty when the run was made
        with ``steps=False``.

        ``parasitic_power`` is the step's own loads; the day's stow and dry-cooling energies,
        which the plant's accounting charges on the day's last step, are in
        ``daily_charged_parasitic`` (a power over that one step), and ``net_power`` is gross
        less both, as the report books it.  ``stored_energy`` may go below zero: an energy
        debt of tank losses and warm-ups that the next charging pays back (docs/outputs.md).

        A step's powers are its means, its stored energy the value at its end: standing at
        the start of the step, ``steps.resample("MS").sum() * step`` gives the energies of
        :attr:`monthly` and ``steps.resample("D")`` those of :attr:`daily`.  The step's end
        (the ``hour`` column, and the time the legacy energy file writes) is
        :meth:`ends`, or ``steps.index.shift(1)``.
        """
        return self._table("steps")

    def ends(self, table="steps"):
        """
        The end of every step (``table="steps"``) or day (``"daily"``): the index of the
        table moved on by one step or one day (same time zone; the stamps of the ``hour``
        column and of the energy file).
        """
        if table == "steps":
            index = self.steps.index
            delta = pd.Timedelta(hours=self.step)
        elif table == "daily":
            index = self.daily.index
            delta = pd.Timedelta(days=1)
        else:
            raise ValueError(f"ends: table is 'steps' or 'daily', not {table!r}")
        out = pd.DatetimeIndex(index + delta, name=index.name)
        return pd.DatetimeIndex(out, freq=index.freq) if index.freq is not None else out

    @property
    def daily(self):
        """
        The daily columns: one row per day run, indexed by the start of its day (``date``,
        midnight local standard time, time zone and frequency as :attr:`steps`), energies
        [MWh(t)] or [MWh(e)], hours [h] and counts (units in ``daily.attrs["units"]``).
        """
        return self._table("daily")

    @property
    def monthly(self):
        """
        The monthly columns: twelve rows indexed by ``month`` (1 to 12), the days run and the
        daily columns summed (the stored energy is the month's last); units in
        ``monthly.attrs["units"]``.  Months with no day run are zero.
        """
        return self._table("monthly")

    @property
    def units(self):
        """Unit of every step series, by name (``""`` for a count or a flag)."""
        return {name: unit for name, unit, _ in _SERIES["steps"]}

    @property
    def summary(self):
        """
        The run's summary as a dict, in the layout of summary.json (``format_version``,
        ``status``, ``plant``, ``weather``, ``annual`` with a value and a unit each,
        ``efficiency``, ``monthly``, ``loss_cascade``, ``losses``, ``counters``,
        ``warnings``, ``notes``, ``run_seconds``).  Values that have none (a ratio with a
        zero denominator) are None.
        """
        if self._summary is None:
            self._summary = json.loads(self._run.summary_json())
        return self._summary

    @property
    def annual(self):
        """The run totals of the year as a pandas Series (units in ``annual.attrs["units"]``)."""
        a = self.summary["annual"]
        s = pd.Series({k: np.nan if v["value"] is None else v["value"] for k, v in a.items()},
                      dtype="float64")
        s.attrs["units"] = {k: v["unit"] for k, v in a.items()}
        return s

    @property
    def design(self):
        """
        The plant's design quantities, as a dict: ``turbine_mwe`` and ``gross_mwe`` [MW(e)],
        ``solar_multiple`` (RS/TPFSL), ``delivered_solar_multiple`` (the run's largest power
        to the working fluid over TPFSL), ``storage_hours`` [h], ``mirror_area`` [m2],
        ``field_m2_per_mwt`` and ``specific_yield`` [kWh(e)/m2].
        """
        return {k: v["value"] for k, v in self.summary.get("design", {}).items()}

    @property
    def economics(self):
        """
        What the plant costs and earns, as a dict in the layout of summary.json's
        ``economics``: ``capex`` [$], ``capex_by_category`` [$], ``fcr`` [1/yr],
        ``fixed_om`` [$/yr], ``variable_om`` [$/MWh], ``aep`` [MWh(e)], ``lcoe`` [$/MWh],
        ``revenue`` and ``net_value`` [$/yr] (None without prices).  None for a run that
        did not complete.
        """
        return self.summary.get("economics")

    @property
    def loss_cascade(self):
        """
        The loss cascade from the energy on the field to the net electricity: one row per
        stage (index ``stage``) with ``energy_MWh`` (left after the stage) [MWh],
        ``efficiency`` (energy over the stage before's) [fraction], ``loss`` (what the stage
        loses) and ``loss_MWh`` [MWh].
        """
        df = pd.DataFrame(self.summary["loss_cascade"],
                          columns=["stage", "energy_MWh", "efficiency", "loss", "loss_MWh"])
        return df.set_index("stage").astype({"energy_MWh": "float64", "efficiency": "float64",
                                             "loss_MWh": "float64"})

    @property
    def losses(self):
        """Every loss of the plant summary: ``stage``, ``name``, ``key``, ``energy_MWh`` [MWh]."""
        df = pd.DataFrame(self.summary["losses"], columns=["stage", "name", "key", "energy_MWh"])
        return df.astype({"energy_MWh": "float64"})

    def __getstate__(self):
        state = {name: getattr(self, name) for name in _SCALARS}
        state["tables"] = {which: self._table(which) for which in _SERIES}
        state["summary"] = self.summary
        return state

    def __setstate__(self, state):
        self._run = None
        self._tables = dict(state["tables"])
        self._summary = state["summary"]
        for name in _SCALARS:
            setattr(self, name, state[name])

    def __eq__(self, other):
        if not isinstance(other, Result):
            return NotImplemented
        for name in _SCALARS:
            if name != "run_seconds" and getattr(self, name) != getattr(other, name):
                return False
        strip = lambda s: {k: v for k, v in s.items() if k != "run_seconds"}  # noqa: E731
        if strip(self.summary) != strip(other.summary):
            return False
        return all(self._table(w).equals(other._table(w)) and
                   self._table(w).attrs == other._table(w).attrs for w in _SERIES)

    __hash__ = None

    def __repr__(self):
        return f"<albedra.Result {self.status} '{self.title}' {self.year}>"
