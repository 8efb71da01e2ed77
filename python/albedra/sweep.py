"""Many variants of a plant over one or more weather years: :func:`sweep`."""
import collections
import concurrent.futures
import hashlib
import itertools
import math
import os
import pickle
import threading
import time
import uuid
import weakref
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd

from . import _albedra
from ._albedra import InputError, Weather
from .design import DESIGN_QUANTITIES, costs_object, costs_inputs, design_plant
from .result import Result

#: The headline results of a variant as (column, unit), in the library's order: the command
#: line's ``albedra sweep`` writes the same results, under the same names, as the last columns
#: of results.csv (headed ``"name [unit]"`` there, as ``net_electricity [MWh(e)]``).
HEADLINE = [tuple(h) for h in _albedra.sweep_headline()]


def _plain(value):
    """A variant's value as a plain Python number or text (numpy scalars included)."""
    if isinstance(value, np.generic):
        return value.item()
    return value


def _headline(run):
    return {c: float(v) for (c, _), v in zip(HEADLINE, run.headline())}


def run_variant(plant, weather, overrides, costs=None, design=None):
    """
    One variant: the plant with the overrides, run on the weather.

    Parameters
    ----------
    plant : Plant
        The base plant (not changed).
    weather : Weather
        The year of weather.
    overrides : dict
        Variable name to value (a number in the variable's unit, or a value list as text),
        or design quantity to value (``solar_multiple``, ...).
    costs : tuple, optional
        The costs and prices as :func:`albedra.design.costs_inputs` gives them.
    design : dict, optional
        Design quantities applied to the plant first (a variant's own take their place).

    Returns
    -------
    dict
        ``status`` (``"completed"``, ``"component error"``, ``"input error"``), ``message``,
        ``warnings`` (the run's warnings, ``" | "`` between them) and the :data:`HEADLINE`
        results (NaN unless the run completed).  NaN or an empty text leaves a variable as
        the plant has it.
    """
    row = {"status": "completed", "message": "", "warnings": ""}
    p = plant.copy()
    quantities = dict(design or {})
    explicit = {}
    try:
        for name, value in overrides.items():
            value = _plain(value)
            if isinstance(value, float) and math.isnan(value):
                continue  # a variant of a DataFrame that leaves this variable alone
            if isinstance(value, str) and not value.strip():
                continue  # an empty cell, as in a plan file
            if isinstance(name, str) and name.strip().lower() in DESIGN_QUANTITIES:
                quantities[name.strip().lower()] = value
            else:
                explicit[name] = value
        if quantities:
            p, _ = design_plant(p, quantities, explicit, warn=False)
        else:
            for name, value in explicit.items():
                p[name] = value
    except InputError as e:
        row.update(status="input error", message=str(e))
        row.update({c: np.nan for c, _ in HEADLINE})
        return row
    r = Result(_albedra._simulate(p, weather, False, costs_object(costs)), p)
    row.update(status=r.status, message=r.message, warnings=_warnings(r.warnings))
    if r.status == "completed":
        row.update(_headline(r._run))
    else:
        row.update({c: np.nan for c, _ in HEADLINE})
    return row


def _warnings(warnings):
    """The warnings as results.csv's cell has them."""
    text = " | ".join(w.strip(" \t").rstrip("\r") for w in warnings if w.strip(" \t"))
    return text.replace("\n", " ").replace("\r", " ")


def _columns(rows):
    """Rows of :func:`run_variant` as the columns a batch gives: (statuses, messages, warnings,
    headline values: an array, a row a variant)."""
    values = np.array([[row[c] for c, _ in HEADLINE] for row in rows], dtype=np.float64)
    return ([r["status"] for r in rows], [r["message"] for r in rows], [r["warnings"] for r in rows],
            values.reshape(len(rows), len(HEADLINE)))


def _join(parts):
    """The columns of batches, one after the other, as the columns of one."""
    if len(parts) == 1:
        return parts[0]
    return ([x for p in parts for x in p[0]], [x for p in parts for x in p[1]], [x for p in parts for x in p[2]],
            np.concatenate([p[3] for p in parts]) if parts else np.empty((0, len(HEADLINE))))


def _names_design(overrides):
    return any(isinstance(n, str) and n.strip().lower() in DESIGN_QUANTITIES for n in overrides)


def _run_batch(plant, weather, variants, costs=None, design=None):
    """
    A batch of variants (dicts of overrides) on one thread or worker, as columns: (statuses,
    messages, warnings, headline values: an array, a row a variant).  Without design
    quantities the batch runs in C++ without the GIL, one variant after the other.
    """
    if design is None and not any(_names_design(c) for c in variants):
        return _albedra._run_batch(plant, weather, [{k: _plain(v) for k, v in c.items()} for c in variants],
                                   costs_object(costs))
    return _columns([run_variant(plant, weather, c, costs, design) for c in variants])


def _batches(count, threads, smallest=2):
    """
    The ranges [(first, end)] of `count` jobs in batches, large ones first and smaller ones
    towards the end (each 1 / (2 threads) of what is left, at least `smallest` jobs), so that
    the threads end together.
    """
    out, k = [], 0
    while k < count:
        n = max(smallest, math.ceil((count - k) / (2 * threads)))
        out.append((k, min(count, k + n)))
        k += n
    return out


def _year_batches(variants, years, threads, smallest=2):
    """The batches of :func:`_batches` of the variants on each year: [(year, first, end)]."""
    return [(y, a, b) for y in range(years) for a, b in _batches(variants, threads, smallest)]


class SweepError(RuntimeError):
    """
    A sweep on a cluster that could not finish: its workers died or left, or the scheduler
    went away.  ``table`` holds the rows of the variants done (the table :func:`sweep` would
    return, with only those rows), ``missing`` the numbers of the variants not done.
    """

    def __init__(self, message, table, missing):
        super().__init__(message)
        self.table = table
        self.missing = missing


#: How many inputs (weather years, costs) a client keeps on its workers between sweeps, the
#: latest used (besides those of the sweep running).
KEPT_INPUTS = 4


class _Kept:
    """What earlier sweeps sent to a client's workers: ``values`` {key: (value, future)}, the
    latest used last, under ``lock`` (sweeps on other threads may use the client)."""

    def __init__(self):
        self.lock = threading.Lock()
        self.values = collections.OrderedDict()


_MAKING_KEPT = threading.Lock()


def _kept_inputs(client):
    """The :class:`_Kept` of the client, held by the client: it goes with it."""
    with _MAKING_KEPT:
        kept = getattr(client, "_albedra_inputs", None)
        if kept is None:
            kept = client._albedra_inputs = _Kept()
        return kept


def _input_key(value):
    """What tells an input of the workers from another: a year's fingerprint, else a hash of
    the pickled value."""
    if isinstance(value, Weather):
        return "weather " + value.fingerprint
    return "value " + hashlib.blake2b(pickle.dumps(value, protocol=4), digest_size=16).hexdigest()


def _send_inputs(client, values, again=False):
    """
    The futures of the values (weather years, costs) on the client's workers.  A value an
    earlier sweep sent (the same content, still held by the cluster) is not sent again; the
    others go to every worker in one round, and the client keeps the last KEPT_INPUTS.
    `again`: send every one afresh (the cluster may have lost some with its workers).
    """
    keys = [_input_key(v) for v in values]
    futures, todo = {}, {}
    kept = _kept_inputs(client)
    with kept.lock:
        for key, v in zip(keys, values):
            if key in futures or key in todo:
                continue
            old = None if again else kept.values.get(key)
            if old is not None and old[1].status == "finished" and old[0] == v:
                kept.values.move_to_end(key)
                futures[key] = old[1]
            else:
                kept.values.pop(key, None)
                todo[key] = v
        if todo:
            names = [_keys_of_a_group("input")(0) for _ in todo]
            sent = client.scatter(dict(zip(names, todo.values())), broadcast=True)
            for (key, v), name in zip(todo.items(), names):
                kept.values[key] = (v, sent[name])
                futures[key] = sent[name]
        unused = [k for k in kept.values if k not in futures]
        for key in unused[:max(0, len(kept.values) - KEPT_INPUTS)]:
            del kept.values[key]  # the cluster forgets a value once no future holds it
    return [futures[k] for k in keys]


def _keys_of_a_group(what):
    """
    Keys for Dask tasks or scattered values, ``keys(n)``, in a task group of their own (their
    task prefix is ``albedra-what``, the same for every sweep).  The scheduler groups tasks
    by the leading words of their keys (up to one that is not all letters), and a group
    counts its forgotten tasks for as long as one of them lives.  Years scattered under the
    default keys all fall in the group "Weather", which soon counts more than a few: then a
    sweep's batches, which depend on it, no longer wait on the scheduler to go to workers as
    their threads come free, but are all given out at once, by estimate and most to one
    worker, and the others wait until the scheduler moves some to them.  (A key in the form
    of a stringified tuple is grouped by its first item.)
    """
    group = f"albedra-{what}-{uuid.uuid4().hex}"
    return lambda n: f"('{group}', {n})"


class _Batch:
    """
    A batch of variants (dicts of overrides) and the design as one argument of a task: Dask
    looks for futures in a task's lists, tuples and dicts item by item, but not inside this.
    """
    __slots__ = ("variants", "design")

    def __init__(self, variants, design):
        self.variants, self.design = variants, design


class _WorkerThreads:
    """
    The threads of a Dask worker that run the variants of every batch it runs, as many as
    the worker has: batches running at once share them, and a thread that ends a piece of
    one takes the next piece at once, of the same batch or of the next, without waiting for
    the worker to hand it over.  One pool a worker (the workers of a cluster of threads
    share a process).
    """
    lock = threading.Lock()
    pools = {}  # worker address -> ThreadPoolExecutor

    @classmethod
    def get(cls):
        try:
            import distributed
            worker = distributed.get_worker()
            key, threads = worker.address, getattr(worker, "state", worker).nthreads
        except (ImportError, ValueError, AttributeError):
            worker, key, threads = None, None, os.cpu_count() or 1
        with cls.lock:
            if key not in cls.pools:
                cls.pools[key] = ThreadPoolExecutor(max_workers=max(1, threads), thread_name_prefix="albedra-sweep")
                if worker is not None:  # its threads end with the worker
                    weakref.finalize(worker, cls.forget, key)
            return cls.pools[key]

    @classmethod
    def forget(cls, key):
        with cls.lock:
            pool = cls.pools.pop(key, None)
        if pool is not None:
            pool.shutdown(wait=False)


def _run_batch_of_task(plant, weather, costs, batch):
    """
    A :class:`_Batch` on a worker, in pieces on the worker's :class:`_WorkerThreads`: its
    columns pickled, as one value that the worker keeps and sends on without looking into it
    (it measures and serializes lists item by item, on the thread that serves every task).
    """
    pool = _WorkerThreads.get()
    # pieces of 1 / threads of what is left: the last ones of the batch small, and few of them
    # (each costs a round of the pool and of the GIL)
    threads = pool._max_workers
    variants = batch.variants
    smallest = max(1, min(4, len(variants) // threads))  # a small batch: on every thread
    done = [pool.submit(_run_batch, plant, weather, variants[a:b], costs, batch.design)
            for a, b in _batches(len(variants), threads / 2, smallest=smallest)]
    concurrent.futures.wait(done)  # one wake-up, not one a piece
    return pickle.dumps(_join([f.result() for f in done]), protocol=pickle.HIGHEST_PROTOCOL)


def _cluster_rows(client, plant, years, cases, no_workers_timeout, costs=None, design=None):
    """
    The variants run on every year on a Dask cluster: the batches done, [((year, first, end),
    columns)] (see :func:`_year_batches`), and what went wrong (None when nothing did).  The
    columns of each batch are fetched as it finishes.  A batch lost with its
    workers is submitted again once workers are there (with the weather sent to them again),
    at most three times; the sweep gives up when no worker is left for no_workers_timeout
    seconds, or when a batch fails.
    """
    import distributed

    nthreads = client.nthreads()
    workers, most = max(1, len(nthreads)), max(nthreads.values(), default=1)
    inputs = {}

    def send_inputs(again=False):
        sent = _send_inputs(client, years + ([costs] if costs is not None else []), again)
        inputs["years"], inputs["costs"] = sent[:len(years)], (sent[len(years)] if costs is not None else None)

    batch_of, pending, tries, numbers = {}, {}, {}, itertools.count()

    groups = [_keys_of_a_group("sweep") for _ in years]  # the batches of a year

    def submit(batches):
        # one call for many (a submit a batch costs a round of the client's machinery); the
        # plant (its given values: a few hundred bytes) goes with each task
        keys = [groups[y](next(numbers)) for y, _, _ in batches]
        futures = client.map(_run_batch_of_task, [plant] * len(batches), [inputs["years"][y] for y, _, _ in batches],
                             [inputs["costs"]] * len(batches), [_Batch(cases[a:b], design) for _, a, b in batches],
                             key=keys, pure=False)
        for f, b in zip(futures, batches):
            batch_of[f.key], pending[f.key] = b, f
        return futures

    done_batches, failure, lost = [], None, []
    checked, alone_since = time.monotonic(), None  # when the workers were last counted
    try:
        send_inputs()
        # batches of 1 / ((threads + 1) workers) of what is left: a worker is given about one
        # more batch than it has threads (it runs them at once, on its threads, in pieces),
        # and its first few stay below its share of the sweep
        # (a small sweep: on every worker)
        per_worker = math.ceil(len(cases) / workers)
        batches = _year_batches(len(cases), len(years), (most + 1) * workers / 2,
                                smallest=max(1, min(2 * most, per_worker)))
        # the batches are tracked, and their futures dropped, on the client's event loop: from
        # this thread each future would cost a wake-up of the loop, and a wait for the GIL
        running = distributed.as_completed(loop=client.loop, with_results=True, raise_errors=False)
        client.loop.add_callback(running.update, submit(batches))
        left = len(batches)
        while (left or lost) and failure is None:
            got = running.next_batch(block=False)
            done = len(got)
            for f, result in got:
                left -= 1
                if f.status == "finished" and not isinstance(result, BaseException):
                    done_batches.append((batch_of[f.key], pickle.loads(result)))
                elif f.status == "error":
                    if isinstance(result, tuple) and len(result) == 3:  # (type, error, traceback)
                        result = result[1]
                    failure = f"a batch of variants failed ({type(result).__name__}: {result})"
                else:
                    lost.append(batch_of[f.key])  # cancelled with its workers
                batch_of.pop(f.key, None)
                pending.pop(f.key, None)
            if got:  # the cluster forgets these now, not all at the end
                client.loop.add_callback(got.clear)
            got = f = result = None
            if done and not lost:
                alone_since = None
                continue
            now = time.monotonic()
            if not done:
                _wait_for_one(running, 0.05)
                if not lost and now - checked < 1.0:
                    continue
            checked = now
            if len(client.scheduler_info().get("workers", {})) > 0:
                alone_since = None
                if lost:
                    send_inputs(again=True)  # they may have gone with the workers
                    for batch in lost:
                        n = tries[batch] = tries.get(batch, 0) + 1
                        if n > 3:
                            failure = f"a batch of variants was lost {n} times with its workers"
                    client.loop.add_callback(running.update, submit(lost))
                    left += len(lost)
                    lost = []
            else:
                alone_since = alone_since or now
                if no_workers_timeout is not None and now - alone_since >= no_workers_timeout:
                    failure = f"every Dask worker died or left (none for {no_workers_timeout:g} s)"
    except Exception as e:  # the scheduler went away
        if failure is None:
            failure = f"the cluster stopped answering ({type(e).__name__}: {e})"
    if failure is not None and pending:
        try:
            client.cancel(list(pending.values()))
        except Exception:
            pass
    return done_batches, failure


def _wait_for_one(running, timeout):
    """Waits until a future of the as_completed `running` is done, at most `timeout` [s]."""
    condition = getattr(running, "thread_condition", None)  # notified as each one is done
    if condition is None:
        time.sleep(min(timeout, 0.01))
        return
    with condition:
        if not running.has_ready():
            condition.wait(timeout)


def _variants_list(variants):
    if isinstance(variants, pd.DataFrame):
        return [{k: _plain(v) for k, v in rec.items()} for rec in variants.to_dict("records")]
    return [v if type(v) is dict else dict(v) for v in variants]  # read, never changed


def sweep(plant, weather, variants, client=None, max_workers=None, costs=None, prices=None, design=None,
          no_workers_timeout=60.0):
    """
    Run every variant of a plant on every weather year, on all cores or on a cluster.

    Parameters
    ----------
    plant : Plant
        The base plant.
    weather : Weather or sequence of Weather
        The weather year, or several.
    variants : pandas.DataFrame or list of dict
        One variant per row (columns are variable names, a NaN leaves the variable as the
        plant has it) or per dict of overrides: ``[{"EMAX": 500.0}, {"EMAX": 1000.0}]``.
        Values are numbers in the variable's unit or value lists as text (``"3*0.5, 2"``).
    client : dask.distributed.Client, optional
        Run on this cluster: each weather year goes once to every worker, and the variants
        in batches (large ones first, smaller towards the end).  The client keeps the last
        few years it sent on the workers: a later sweep on the same year sends nothing.
        Without one,
        threads of this process run the batches (the runs release the GIL), ``max_workers``
        at a time (default: every core).
    max_workers : int, optional
        Threads of the in-process sweep.
    costs, prices : optional
        Costs and prices of every variant's economics, as :func:`simulate` takes them.
    design : dict, optional
        Design quantities applied to every variant (``{"storage_hours": 6}``); a variant's
        own design quantities (columns such as ``solar_multiple``) take their place, its
        plant variables win over the rules.
    no_workers_timeout : float or None, default 60
        On a cluster: how long [s] the sweep waits while no worker is left before it gives
        up with :class:`SweepError` (None: it waits for workers to come).

    Returns
    -------
    pandas.DataFrame
        One row per variant and weather year, in the order of the variants (then of the
        years): ``variant`` (its number from 0), ``weather`` (the year's name) when there
        are several years, the overrides, ``status``, ``message``, ``warnings`` (the run's
        warnings, ``" | "`` between them) and the :data:`HEADLINE` results (units in
        ``attrs["units"]``).  A variant that fails has its status and the program's message
        and NaN results; the others go on.

    Raises
    ------
    SweepError
        On a cluster, when its workers all died or left (or a batch failed, or the
        scheduler went away): the message says so, and the error's ``table`` holds the rows
        done.
    """
    years = [weather] if isinstance(weather, Weather) else list(weather)
    if not years or not all(isinstance(w, Weather) for w in years):
        raise TypeError("weather: a Weather or a sequence of Weather")
    cases = _variants_list(variants)
    inputs = costs_inputs(costs, prices)
    design = dict(design) if design else None
    ny = len(years)

    if client is None:
        workers = max_workers or os.cpu_count() or 1
        batches = _year_batches(len(cases), ny, workers)
        with ThreadPoolExecutor(max_workers=workers) as pool:
            done = list(zip(batches, pool.map(
                lambda b: _run_batch(plant, years[b[0]], cases[b[1]:b[2]], inputs, design), batches)))
        failure = None
    else:
        done, failure = _cluster_rows(client, plant, years, cases, no_workers_timeout, inputs, design)

    # the rows in the order of the variants, then of the years, each batch's once (one sent
    # again when it seemed lost with its workers may come back twice)
    done = list(dict(done).items())
    jobs = np.concatenate([np.arange(a, b, dtype=np.int64) * ny + y for (y, a, b), _ in done] or
                          [np.empty(0, dtype=np.int64)])
    status, message, warnings, values = _join([c for _, c in done])
    order = np.argsort(jobs, kind="stable")
    jobs = jobs[order]
    variant = jobs // ny

    # a design quantity a variant names is the headline result of the same name (its value
    # as the plant has it after the design and the variant's explicit values)
    headline = {c for c, _ in HEADLINE}
    keys = []
    for c in cases:
        keys += [k for k in c if k not in keys and k not in headline]
    columns = (["variant"] + (["weather"] if ny > 1 else []) + keys + ["status", "message", "warnings"]
               + [c for c, _ in HEADLINE])
    if len(jobs):
        table = {"variant": variant}
        if ny > 1:
            table["weather"] = [years[y].name for y in (jobs % ny).tolist()]
        for k in keys:
            table[k] = [cases[i].get(k, np.nan) for i in variant.tolist()]
        rows = order.tolist()
        table.update(status=[status[i] for i in rows], message=[message[i] for i in rows],
                     warnings=[warnings[i] for i in rows])
        table.update({c: values[order, n] for n, (c, _) in enumerate(HEADLINE)})
        df = pd.DataFrame(table, columns=columns)
    else:
        df = pd.DataFrame([], columns=columns)
    df.attrs["units"] = dict(HEADLINE)
    if failure is not None:
        left = np.ones(len(cases) * ny, dtype=bool)
        left[jobs] = False
        missing = sorted(set((np.flatnonzero(left) // ny).tolist()))
        raise SweepError(f"albedra.sweep on the cluster stopped: {failure}: {len(jobs)} of {len(left)} "
                         f"variants done (their rows are in this error's table; "
                         f"{len(missing)} variants missing)", df, missing)
    return df
