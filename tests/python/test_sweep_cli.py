"""albedra.sweep in process gives the table of `albedra sweep` of the command line."""
import numpy as np
import pandas as pd

import albedra
from results_csv import assert_table_is_results_csv


def test_the_in_process_sweep_is_the_command_lines_results_csv(sweep_study, cli_results):
    table = albedra.sweep(sweep_study.plant, sweep_study.weather, sweep_study.variants)
    assert list(table["status"]) == ["completed"] * 6 + ["input error"]
    assert table.loc[[1, 3, 5], "net_electricity"].nunique() == 3  # IDISP 1: storage size tells
    assert_table_is_results_csv(table, cli_results)

    # as the README reads results.csv into pandas: the same names, the units in the header
    csv = pd.read_csv(cli_results).rename(columns=lambda c: c.split(" [")[0])
    names = [n for n, _ in albedra.HEADLINE]
    assert list(csv.columns[-len(names):]) == names == list(table.columns[-len(names):])
    np.testing.assert_allclose(csv[names].to_numpy(float), table[names].to_numpy(float), rtol=1e-6)
    assert table.attrs["units"] == dict(albedra.HEADLINE)
    assert table.attrs["units"]["net_electricity"] == "MWh(e)"
