"""Fixtures of the Python tests: the shared weather files, a synthetic year, the program, and
a small sweep study in files that the command line and Python both run."""
import os
import pathlib
import subprocess
from types import SimpleNamespace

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
    """The program: ALBEDRA_BIN, else build/albedra of the source tree."""
    b = os.environ.get("ALBEDRA_BIN") or str(REPO / "build" / "albedra")
    if not os.access(b, os.X_OK):
        pytest.skip("the albedra program is not known (ALBEDRA_BIN)")
    return b


#: The variants of the sweep study: storage sizes by dispatch strategy, and one refused value.
STUDY_VARIANTS = ([{"EMAX": e, "IDISP": d} for e in (200.0, 330.0, 600.0) for d in (0, 1)]
                  + [{"EMAX": -1.0, "IDISP": 0}])


@pytest.fixture(scope="session")
def sweep_study(tmp_path_factory, synth_year):
    """A sweep in files: plant.dat (the default plant on 20 days), weather.dat (the synthetic
    year), plan.csv (:data:`STUDY_VARIANTS`); and the plant, weather and variants read back."""
    d = tmp_path_factory.mktemp("sweep_study")
    p = albedra.Plant()
    p["NDAL"] = 20
    (d / "plant.dat").write_text(p.to_text())
    (d / "weather.dat").write_text(synth_year.text)
    names = list(STUDY_VARIANTS[0])
    lines = [",".join(names)] + [",".join(f"{v[n]:g}" for n in names) for v in STUDY_VARIANTS]
    (d / "plan.csv").write_text("\n".join(lines) + "\n")
    return SimpleNamespace(dir=d, plant=albedra.Plant.read(d / "plant.dat"),
                           weather=albedra.Weather.read(d / "weather.dat"), variants=STUDY_VARIANTS)


@pytest.fixture(scope="session")
def cli_results(sweep_study, albedra_bin):
    """results.csv of `albedra sweep` on the study (exit 1: the refused variant fails)."""
    d = sweep_study.dir
    run = subprocess.run([albedra_bin, "sweep", "plan.csv", "--plant", "plant.dat", "--weather",
                          "weather.dat", "--out", "cli", "-q"], cwd=d, capture_output=True,
                         text=True, timeout=120)
    assert run.returncode == 1 and "1 of 7 variants failed" in run.stderr, run.stderr
    return d / "cli" / "results.csv"


@pytest.fixture
def short_plant():
    """The default plant on the first 20 days: enough for sweeps that change storage."""
    p = albedra.Plant()
    p["NDAL"] = 20
    return p
