"""Fixtures of the Python tests: the shared weather files, a synthetic year, the program."""
import os
import pathlib

import pytest

import albedra

REPO = pathlib.Path(os.environ.get("ALBEDRA_SOURCE_DIR", pathlib.Path(__file__).parents[2])).resolve()


def shared_dir():
    """The shared folder beside the repository (or ALBEDRA_SHARED); None when absent."""
    d = pathlib.Path(os.environ.get("ALBEDRA_SHARED", REPO.parent / "shared"))
    return d if (d / "weather").is_dir() else None


@pytest.fixture(scope="session")
def weather_dir():
    d = shared_dir()
    if d is None:
        pytest.skip("the shared weather files are absent")
    return d / "weather"


@pytest.fixture(scope="session")
def synth_year():
    """A synthetic year at the default plant's site (365 days, 15-minute steps)."""
    return albedra.Weather.synth()


@pytest.fixture(scope="session")
def albedra_bin():
    b = os.environ.get("ALBEDRA_BIN")
    if not b or not os.access(b, os.X_OK):
        pytest.skip("the albedra program is not known (ALBEDRA_BIN)")
    return b


@pytest.fixture
def short_plant():
    """The default plant on the first 20 days: enough for sweeps that change storage."""
    p = albedra.Plant()
    p["NDAL"] = 20
    return p
