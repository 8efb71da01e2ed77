"""The check that a table of albedra.sweep is the results.csv of `albedra sweep`."""
import csv
import math

import numpy as np

import albedra


def assert_table_is_results_csv(table, path):
    """
    Row for row: the variant's number and values, status, message, warnings and every headline result,
    the numbers as results.csv's text reads back (the shortest text of the float when the
    result is one, else of the double; empty for NaN).
    """
    with open(path, newline="") as f:
        header, *rows = list(csv.reader(f))
    heads = [f"{n} [{u}]" for n, u in albedra.HEADLINE]
    assert header[-len(heads):] == heads
    values = header[2:header.index("weather")]
    assert len(rows) == len(table)
    for row, (_, t) in zip(rows, table.iterrows()):
        cell = dict(zip(header, row))
        where = f"variant {cell['index']}"
        assert int(cell["index"]) == t["variant"], where
        assert [float(cell[v]) for v in values] == [float(t[v]) for v in values], where
        assert (cell["status"], cell["message"]) == (t["status"], t["message"]), where
        assert cell["warnings"] == t["warnings"], where
        for (name, _), head in zip(albedra.HEADLINE, heads):
            text, v = cell[head], t[name]
            if math.isnan(v):
                assert text == "", (where, name)
            elif float(np.float32(v)) == v:
                assert np.float32(text) == np.float32(v), (where, name, text, v)
            else:
                assert float(text) == v, (where, name, text, v)
