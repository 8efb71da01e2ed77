"""examples/python/storage_sweep.py on a small grid: a PNG and the printed table."""
import os
import subprocess
import sys

import pytest

import albedra
from conftest import REPO


def test_storage_sweep_example(tmp_path, synth_year):
    png = tmp_path / "sweep.png"
    out = subprocess.run([sys.executable, str(REPO / "examples" / "python" / "storage_sweep.py"),
                          "--emax", "0", "150", "400", "--days", "20", "--out", str(png)],
                         capture_output=True, text=True, timeout=120, env=os.environ.copy())
    assert out.returncode == 0, out.stderr
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" and png.stat().st_size > 10000
    lines = out.stdout.splitlines()
    assert lines[0].split()[:2] == ["EMAX", "[MWh(t)]"] and "net_electricity [MWh(e)]" in lines[0]
    rows = [line.split() for line in lines[1:4]]
    assert [float(r[0]) for r in rows] == [0, 150, 400]
    p = albedra.Plant()
    p["NDAL"] = 20
    p["EMAX"] = 150.0
    net = albedra.simulate(p, synth_year, steps=False).annual["net_electricity"]
    assert float(rows[1][1]) == pytest.approx(net, rel=1e-3)  # printed to 4 digits
    assert lines[-1] == f"plot: {png}"
