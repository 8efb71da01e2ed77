"""albedra.Plant: variables by name, refused values, the plant file's text, pickling."""
import copy
import pickle
import subprocess
from collections.abc import MutableMapping

import numpy as np
import pytest

import albedra
from conftest import REPO


@pytest.mark.parametrize("name, value, read_as, expected", [
    ("EMAX", 1000.0, "EMAX", 1000.0),
    ("NMLSTRG.EMAX", 250, "EMAX", 250.0),           # group named, an int for a real
    ("PA(28)", 0.5, "PA(28)", 0.5),                 # one element
    ("NDAL", 20, "NDAL", 20.0),                     # an integer variable
    ("EMAX", "1500", "EMAX", 1500.0),               # a value list as text
    ("PA", "3*0.25, 2", "PA(3)", 0.25),             # repeat counts
    ("PA", "3*0.25, 2", "PA(4)", 2.0),
    ("PA", [1, 2, 3.5], "PA(3)", 3.5),              # a sequence of numbers
    ("EMAX", 0.1, "EMAX", float.fromhex("0x1.99999ap-4")),  # stored as a 32-bit real
])
def test_set_and_get(name, value, read_as, expected):
    p = albedra.Plant()
    p[name] = value
    assert p[read_as] == expected
    assert p.given(read_as.split("(")[0])


@pytest.mark.parametrize("name, value, words", [
    ("NOSUCH", 1.0, ["NOSUCH", "no plant variable"]),
    ("EMAXX", 1.0, ["EMAXX", "the nearest: EMAX"]),  # a misspelling: what it probably is
    ("NMLTRBN.EMAX", 1.0, ["EMAX is in group NMLSTRG"]),
    ("EMAX", "1e-400", ["'1e-400' is too small for a real"]),
    ("EMAX", -5.0, ["EMAX", "below 0"]),
    ("EMAX", float("nan"), ["EMAX"]),
    ("EMAX", 1e300, ["EMAX"]),                      # beyond a 32-bit real
    ("NDAL", 2.5, ["NDAL", "integer"]),
    ("NDAL", 400, ["NDAL"]),                        # above 366
    ("EMAX", "abc", ["EMAX", "'abc'"]),
    ("PA(99)", 1.0, ["PA"]),                        # subscript out of range
])
def test_refused_values_raise_input_error(name, value, words):
    p = albedra.Plant()
    before = p.to_text(all=True)
    with pytest.raises(albedra.InputError) as e:
        p[name] = value
    assert isinstance(e.value, ValueError)
    for w in words:
        assert w in str(e.value)
    assert p.to_text(all=True) == before  # nothing half-set


def test_unknown_name_on_read():
    with pytest.raises(albedra.InputError, match="NOSUCH"):
        albedra.Plant()["NOSUCH"]


def edited_plant():
    p = albedra.Plant()
    p.title = "EDITED PLANT"
    p["EMAX"] = 0.1
    p["PA"] = [0.3, 1e-7, 123456.7]
    p["IDISP"] = 1
    return p


def test_text_reads_back_to_an_equal_plant():
    p = edited_plant()
    text = p.to_text()
    assert text.splitlines()[0] == "EDITED PLANT"
    assert "ALAT" not in text  # only the variables given
    q = albedra.Plant.from_text(text)
    assert q == p and q.to_text() == text
    assert q != albedra.Plant()


def test_given_flags_count_in_equality():
    p = albedra.Plant()
    q = albedra.Plant()
    q["EMAX"] = p["EMAX"]  # the default value, but given
    assert p != q


@pytest.mark.parametrize("clone", [
    lambda p: pickle.loads(pickle.dumps(p)),
    lambda p: pickle.loads(pickle.dumps(p, protocol=2)),
    copy.copy, copy.deepcopy, lambda p: p.copy(),
])
def test_pickle_and_copies_are_equal_and_independent(clone):
    p = edited_plant()
    q = clone(p)
    assert q == p and q.source == p.source and q.title == p.title
    q["EMAX"] = 5.0
    assert p["EMAX"] == float.fromhex("0x1.99999ap-4")


def test_read_a_plant_file(tmp_path):
    path = REPO / "examples" / "ALBNML.DAT"
    p = albedra.Plant.read(path)
    assert p == albedra.Plant.from_text(path.read_text())
    assert p.source == str(path) and p["ALAT"] == pytest.approx(34.897, abs=1e-5)
    bad = tmp_path / "BAD.DAT"
    bad.write_text("TITLE\n&NMLGEN DELT=0.01 /\n")
    with pytest.raises(albedra.InputError, match="BAD.DAT.*DELT"):
        albedra.Plant.read(bad)
    with pytest.raises(albedra.InputError, match="MISSING.DAT"):
        albedra.Plant.read(tmp_path / "MISSING.DAT")


def test_a_plant_is_a_mutable_mapping_of_the_plant_files_names():
    p = albedra.Plant()
    names = [v["name"] for v in albedra.plant_variables()]
    assert isinstance(p, MutableMapping)
    assert list(p) == list(p.keys()) == names and len(p) == len(names) == 92
    for name in ("EMAX", "NMLSTRG.EMAX", "PA(28)", "FR(2,3)", "emax"):
        assert name in p, name
    for name in ("NOSUCH", "PA(31)", "FR(8,1)", 28):
        assert name not in p, name
    d = dict(p)
    assert d.keys() == set(names) and d["EMAX"] == 330.0 and d["NDAL"] == 366
    assert isinstance(d["NDAL"], int) and dict(p.items())["EMAX"] == d["EMAX"]
    # update, get and setdefault go through the same checks as the plant file
    p.update({"EMAX": 500.0, "IDISP": 1}, NDAL=20)
    assert (p["EMAX"], p["IDISP"], p["NDAL"]) == (500.0, 1, 20)
    assert p.get("NOSUCH", "none") == "none" and p.get("EMAX") == 500.0
    with pytest.raises(KeyError):
        p["NOSUCH"]
    with pytest.raises(albedra.InputError, match="EMAX"):
        p.update(EMAX=-1.0)
    # del, pop and popitem give the default back; clear all of them
    assert p.pop("NDAL") == 20 and p["NDAL"] == 366 and not p.given("NDAL")
    del p["EMAX"]
    assert p["EMAX"] == 330.0 and not p.given("EMAX")
    assert p.popitem() == ("IDISP", 1) and not p.given("IDISP")
    with pytest.raises(KeyError):
        p.popitem()
    p["PA(28)"] = 0.5
    p.clear()
    assert p == albedra.Plant()


def test_array_variables_read_and_write_as_numpy_arrays():
    p = albedra.Plant()
    pa = p["PA"]
    assert isinstance(pa, np.ndarray) and pa.shape == (30,) and pa.dtype == np.float64
    assert pa[27] == p["PA(28)"]  # numpy counts from 0, the plant file from 1
    fr = p["FR"]
    assert fr.shape == (7, 7) and fr[1, 2] == p["FR(2,3)"] and fr[2, 1] == p["FR(3,2)"]
    assert p["IVAC"].dtype == np.int64
    p["PA"] = pa * 2
    np.testing.assert_array_equal(p["PA"], (pa * 2).astype(np.float32))  # stored as 32-bit reals
    p["FR"] = fr.T
    assert p["FR(2,3)"] == fr[2, 1]
    p["PA(3)"] = np.float64(0.25)
    assert p["PA"][2] == 0.25
    with pytest.raises(albedra.InputError, match="PA"):
        p["PA"] = np.zeros(31)  # more values than the array holds
    assert p["PA"][2] == 0.25


def test_changed_lists_what_differs_from_the_defaults():
    p = albedra.Plant()
    assert p.changed() == {}
    p["EMAX"] = p["EMAX"]  # given, but the default value
    p["NDAL"] = 20
    p["PA(28)"] = 0.5
    c = p.changed()
    assert list(c) == ["NDAL", "PA"] and c["NDAL"] == 20 and c["PA"][27] == 0.5
    assert albedra.Plant.from_text(p.to_text()).changed().keys() == c.keys()


def test_explain_says_what_albedra_explain_prints(albedra_bin):
    for name in ("EMAX", "NMLSTRG.EMAX", "PA(28)", "FR"):
        cli = subprocess.run([albedra_bin, "explain", name], capture_output=True, text=True, check=True).stdout
        assert albedra.explain(name) == cli
    assert repr(albedra.explain("EMAX")).startswith("NMLSTRG.EMAX  real  [MWh(t)]\n")
    every = subprocess.run([albedra_bin, "explain"], capture_output=True, text=True, check=True).stdout
    assert albedra.explain() == every
    with pytest.raises(albedra.UnknownVariableError, match="NOSUCH"):
        albedra.explain("NOSUCH")
