"""The weather records of a :class:`albedra.Weather` as a pandas DataFrame."""
import numpy as np
import pandas as pd

from ._albedra import Weather

#: Columns of :meth:`Weather.frame`, with their units.
WEATHER_COLUMNS = {
    "dni": "W/m2",
    "wind_direction": "deg",
    "wind_speed": "m/s",
    "dew_point": "F",
    "pressure": "inHg",
    "dry_bulb": "F",
}


def _year_start(year):
    """Midnight of January 1 of the header year, or of 1970 when pandas cannot hold it."""
    try:
        return pd.Timestamp(year=int(year), month=1, day=1)
    except (ValueError, OverflowError):
        return pd.Timestamp(year=1970, month=1, day=1)


def frame(self, step=None):
    """
    The weather records as a DataFrame.

    Parameters
    ----------
    step : float, optional
        Step of the records. [h] By default the weather's own (:attr:`Weather.step`), or,
        for the simulator's own format, which does not say, 24 h over the records of a day
        of a 365- or 366-day year.

    Returns
    -------
    pandas.DataFrame
        One row per record, indexed by the time at the end of its step in local standard
        time (a DatetimeIndex named ``time``; a RangeIndex when the step cannot be told),
        with columns ``dni`` [W/m2], ``wind_direction`` [deg], ``wind_speed`` [m/s],
        ``dew_point`` [F], ``pressure`` (station pressure) [inHg] and ``dry_bulb`` [F].
        The units are also in ``frame.attrs["units"]``.
    """
    values = self._records()
    n = len(values)
    if step is None or step <= 0:
        step = self.step
    if step is None or step <= 0:
        step = 0
        for days in (365, 366):
            if n and n % days == 0:
                step = 24.0 / (n // days)
                break
    if step > 0:
        seconds = np.rint(np.arange(1, n + 1) * step * 3600.0).astype("int64")
        index = pd.DatetimeIndex(_year_start(self.year) + pd.to_timedelta(seconds, unit="s"), name="time")
    else:
        index = pd.RangeIndex(n, name="record")
    df = pd.DataFrame(values, index=index, columns=list(WEATHER_COLUMNS), copy=False)
    df.attrs["units"] = dict(WEATHER_COLUMNS)
    return df


Weather.frame = frame
