"""The weather records of a :class:`albedra.Weather` as a pandas DataFrame, and a Weather
made from one (:meth:`Weather.from_frame`)."""
import datetime
import warnings

import numpy as np
import pandas as pd

from . import _albedra
from ._albedra import InputError, Weather

#: Columns of :meth:`Weather.frame`, with their units.
WEATHER_COLUMNS = {
    "dni": "W/m2",
    "wind_direction": "deg",
    "wind_speed": "m/s",
    "dew_point": "F",
    "pressure": "inHg",
    "dry_bulb": "F",
}

#: Columns of ``Weather.frame(pvlib=True)`` and of :meth:`Weather.from_frame`: pvlib's names.
PVLIB_COLUMNS = {
    "dni": "W/m2",
    "temp_air": "C",
    "temp_dew": "C",
    "relative_humidity": "%",
    "pressure": "Pa",
    "wind_speed": "m/s",
    "wind_direction": "deg",
}

INHG_PA = 3386.39  # Pa per inch of mercury (the importer's 33.8639 mbar)


def _year_start(year):
    """Midnight of January 1 of the header year, or of 1970 when pandas cannot hold it."""
    try:
        return pd.Timestamp(year=int(year), month=1, day=1)
    except (ValueError, OverflowError):
        return pd.Timestamp(year=1970, month=1, day=1)


def frame(self, step=None, pvlib=False):
    """
    The weather records as a DataFrame.

    Parameters
    ----------
    step : float, optional
        Step of the records. [h] By default the weather's own (:attr:`Weather.step`), or,
        for the simulator's own format, which does not say, 24 h over the records of a day
        of a 365- or 366-day year.
    pvlib : bool, default False
        Columns as pvlib names them, in its units, and a time-zone-aware index (the fixed
        offset of the site's ``ZONE``, when the weather has a site): what
        :meth:`Weather.from_frame` takes.

    Returns
    -------
    pandas.DataFrame
        One row per record, indexed by the time of its value, the end of its step, in local
        standard time (a DatetimeIndex named ``time``; a RangeIndex when the step cannot be
        told).  By default with columns ``dni`` [W/m2], ``wind_direction`` [deg],
        ``wind_speed`` [m/s], ``dew_point`` [F], ``pressure`` (station pressure) [inHg] and
        ``dry_bulb`` [F]; with ``pvlib=True`` ``dni`` [W/m2], ``temp_air`` [C],
        ``temp_dew`` [C], ``pressure`` [Pa], ``wind_speed`` [m/s], ``wind_direction`` [deg].
        The units are in ``frame.attrs["units"]``, the site (:attr:`Weather.site`) and the
        title in ``attrs["site"]`` and ``attrs["title"]``: ``Weather.from_frame(frame)``
        makes the same year again.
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
    if pvlib:
        f_to_c = lambda f: (f - 32.0) * 5.0 / 9.0  # noqa: E731
        df = pd.DataFrame({"dni": df["dni"], "temp_air": f_to_c(df["dry_bulb"]),
                           "temp_dew": f_to_c(df["dew_point"]), "pressure": df["pressure"] * INHG_PA,
                           "wind_speed": df["wind_speed"], "wind_direction": df["wind_direction"]},
                          index=index)
        if self.site is not None and isinstance(index, pd.DatetimeIndex):
            tz = _fixed_zone(self.site["ZONE"])
            if tz is not None:
                df.index = index.tz_localize(tz)
        df.attrs["units"] = {c: PVLIB_COLUMNS[c] for c in df.columns}
    else:
        df.attrs["units"] = dict(WEATHER_COLUMNS)
    df.attrs["site"] = None if self.site is None else dict(self.site)
    df.attrs["title"] = self.title
    return df


def _fixed_zone(zone):
    try:
        return datetime.timezone(datetime.timedelta(hours=-float(zone)))
    except (ValueError, OverflowError, TypeError):
        return None


def _column(df, name):
    return df[name].to_numpy(dtype="float64")


def from_frame(df, latitude=None, longitude=None, *, tz=None, name="DataFrame", site_name=None,
               title=None, step=0.25, year=0, irradiance="instant"):
    """
    A year of weather from a DataFrame, as pvlib holds it, with the checks, units and
    interpolation of the importer (``albedra-weather import``).

    Parameters
    ----------
    df : pandas.DataFrame
        One row per time stamp of a year (every stamp one interval after the one before,
        sub-hourly or hourly; February 29 is dropped), a DatetimeIndex, and pvlib's columns:
        ``dni`` [W/m2], ``temp_air`` [C], ``wind_speed`` [m/s], ``wind_direction`` [deg
        from north], ``pressure`` (station pressure) [Pa], and ``temp_dew`` [C] or, without
        it, ``relative_humidity`` [%] (the dew point then by the Magnus formula).  The
        columns of :meth:`Weather.frame` (``dry_bulb`` and ``dew_point`` [F], ``pressure``
        [inHg]) are read as well.
    latitude : float
        North positive. [deg] Default: the frame's ``attrs["site"]`` (:meth:`frame` sets it).
    longitude : float
        East positive, as pvlib takes it. [deg] Default: from ``attrs["site"]``.
    tz : float, optional
        Offset of local standard time from UTC, west negative (pvlib's metadata ``TZ``) [h].
        Default: the smallest offset of a time-zone-aware index (its standard time; a zone
        with daylight saving time is read in standard time), else ``attrs["site"]``.  A
        naive index is taken as local standard time.
    name : str, default "DataFrame"
        What the messages and the report call the weather.
    site_name : str, optional
        The site's name (default ``attrs["site"]["name"]``, else ``name``).
    title : str, optional
        Title of the weather header (at most 75 characters; default ``attrs["title"]``, else
        the site name and ``name``).
    step : float, default 0.25
        Step of the year made. [h]
    year : int, default 0
        Header year; 0 takes the year of the first stamp, moved on to the next year the
        simulator does not treat as leap.
    irradiance : {"instant", "ending", "beginning"}, default "instant"
        What a ``dni`` value is: the value at its stamp, or the mean of the interval ending
        (as TMY3 and EPW files label them) or beginning at its stamp, counted at the
        interval's middle.  The other columns are values at their stamps.

    Returns
    -------
    Weather
        Each record the value at the end of its step in local standard time, linear
        interpolation between the stamps (wind direction along the shorter arc); format
        ``"DataFrame"``, the site with ``ALAT``, ``ALONG`` (west positive) and ``ZONE``.

    Raises
    ------
    InputError
        A missing column, a missing (NaN) or impossible value (named with its time stamp:
        DNI outside 0..1400 W/m2, temperatures outside -90..60 C, wind speed outside 0..100
        m/s, wind direction outside 0..360 degrees, pressure outside 500..1100 mbar), stamps
        out of sequence, or a short year.
    """
    if not isinstance(df, pd.DataFrame):
        raise TypeError("from_frame: a pandas DataFrame")
    index = df.index
    if not isinstance(index, pd.DatetimeIndex):
        raise InputError(f"{name}: the index is not a DatetimeIndex (the time of every record)")
    attrs_site = df.attrs.get("site") or {}
    if latitude is None:
        latitude = attrs_site.get("ALAT")
    if longitude is None and "ALONG" in attrs_site:
        longitude = -attrs_site["ALONG"]
    if latitude is None or longitude is None:
        raise InputError(f"{name}: the site's latitude and longitude are needed (latitude=, longitude=)")
    if site_name is None:
        site_name = attrs_site.get("name") or name
    if title is None:
        title = df.attrs.get("title") or ""
    if index.tz is not None:
        utc = index.tz_convert("UTC").tz_localize(None)
        if tz is None:
            offsets = index.tz_localize(None) - utc
            tz = offsets.min() / pd.Timedelta(hours=1) if len(index) else 0.0
        local = utc + pd.Timedelta(hours=float(tz))
    else:
        if tz is None:
            if "ZONE" not in attrs_site:
                raise InputError(f"{name}: the index has no time zone: localize it (tz_localize) or give tz=")
            tz = -attrs_site["ZONE"]
        local = index

    own = "dry_bulb" in df.columns or "dew_point" in df.columns
    needed = (["dni", "dry_bulb", "dew_point", "pressure", "wind_speed", "wind_direction"] if own else
              ["dni", "temp_air", "pressure", "wind_speed", "wind_direction"])
    missing = [c for c in needed if c not in df.columns]
    if not own and "temp_dew" not in df.columns and "relative_humidity" not in df.columns:
        missing.append("temp_dew (or relative_humidity)")
    if missing:
        raise InputError(f"{name}: no column {', '.join(missing)} (columns named as pvlib names them)")
    if own:
        temp_air = (_column(df, "dry_bulb") - 32.0) * 5.0 / 9.0
        temp_dew = (_column(df, "dew_point") - 32.0) * 5.0 / 9.0
        mbar = _column(df, "pressure") * INHG_PA / 100.0
    else:
        temp_air = _column(df, "temp_air")
        mbar = _column(df, "pressure") / 100.0
        if "temp_dew" in df.columns:
            temp_dew = _column(df, "temp_dew")
        else:
            rh = _column(df, "relative_humidity")
            bad = ~((rh > 0) & (rh <= 100))
            if bad.any():
                at = local[np.argmax(bad)]
                raise InputError(f"{name} at {at}: relative humidity {rh[np.argmax(bad)]:g} % is outside (0, 100] %")
            gamma = np.log(rh / 100.0) + 17.625 * temp_air / (243.04 + temp_air)
            temp_dew = 243.04 * gamma / (17.625 - gamma)

    # hours after 1 January 00:00 of a 365-day year; February 29 dropped; the stamp that
    # closes the year (1 January 00:00 after the last) is hour 8760
    leap = local.is_leap_year
    keep = ~((local.month == 2) & (local.day == 29))
    doy = local.dayofyear.to_numpy() - ((leap & (local.month > 2)).astype(int))
    t = ((doy - 1) * 24.0 + local.hour.to_numpy() + local.minute.to_numpy() / 60.0
         + local.second.to_numpy() / 3600.0)
    t = t[keep]
    if len(t) > 1 and t[-1] == 0.0:
        t[-1] = 8760.0
    o = _albedra._Observations()
    o.t = t
    o.dni = _column(df, "dni")[keep]
    o.wd = _column(df, "wind_direction")[keep]
    o.ws = _column(df, "wind_speed")[keep]
    o.dpt_c = np.asarray(temp_dew)[keep]
    o.p_mbar = mbar[keep]
    o.dbt_c = temp_air[keep]
    o.labels = [str(x) for x in index[keep]]
    interval = t[1] - t[0] if len(t) > 1 else 0.0
    offsets = {"instant": 0.0, "ending": -0.5, "beginning": 0.5}
    if irradiance not in offsets:
        raise ValueError(f"from_frame: irradiance is 'instant', 'ending' or 'beginning', not {irradiance!r}")
    o.dni_offset = offsets[irradiance] * interval
    first_year = int(local[0].year) if len(local) else 0
    above = int(np.count_nonzero(np.asarray(temp_dew)[keep] > temp_air[keep]))
    if above:  # kept, as the importer keeps them, and counted
        warnings.warn(f"{name}: {above} records with the dew point above the dry bulb (kept)", stacklevel=2)
    return Weather._from_observations(o, name, site_name, float(latitude), float(longitude), float(tz),
                                      first_year, title, float(step), int(year))


Weather.frame = frame
Weather.from_frame = staticmethod(from_frame)
