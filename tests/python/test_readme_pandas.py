"""The README's pandas example of "Outputs for analysis" runs on the steps.csv of
`albedra run --csv` and gives the months of monthly.csv."""
import contextlib
import io
import re
import subprocess

import numpy as np
import pandas as pd

from conftest import REPO


def test_readme_pandas_example_gives_the_monthly_table(tmp_path, monkeypatch, albedra_bin, synth_year):
    readme = (REPO / "README.md").read_text()
    section = readme[readme.index("## Outputs for analysis"):]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    assert 'pd.read_csv("albuquerque/steps.csv")' in code
    (tmp_path / "weather.dat").write_text(synth_year.text)
    subprocess.run([albedra_bin, "run", "--weather", "weather.dat", "--csv", "--out", "albuquerque"],
                   cwd=tmp_path, check=True, capture_output=True, timeout=120)
    out = io.StringIO()
    monkeypatch.chdir(tmp_path)
    with contextlib.redirect_stdout(out):
        exec(compile(code, "README.md", "exec"), {})
    printed = [float(line.split()[1]) for line in out.getvalue().splitlines() if line.startswith("1977-")]
    monthly = pd.read_csv(tmp_path / "albuquerque" / "monthly.csv")
    np.testing.assert_allclose(printed, monthly["net_electricity [MWh(e)]"][:12].astype(float), rtol=1e-5)
