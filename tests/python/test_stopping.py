"""Long calls that must end early: a time limit with a slow Python error
function, an error function that raises (its exception ends the pass at
once), and Ctrl-C during fit, fit_anytime, RawLGDT.fit and apply, which ends
the call with KeyboardInterrupt and leaves the object as after a failed fit.

Each Ctrl-C case runs in its own interpreter, which sends itself SIGINT
shortly after the call starts: a KeyboardInterrupt outside the call must not
reach the test runner. The workloads would run for many seconds if the
signal were ignored; the assertions allow a generous margin over the 0.1 s
between two looks at the signals."""
import subprocess
import sys
import textwrap
import time

import numpy as np
import pytest

from vellic._native import quorra

from oracle import check_tree, misclassification


def random_data(rows, columns, seed=0):
    rng = np.random.default_rng(seed)
    x = (rng.random((rows, columns)) < 0.5).astype(np.float64)
    y = (rng.random(rows) < 0.5).astype(np.int64)
    return x, y


# ------------------------------------------------------------ time limits

def slow_until(deadline):
    """Sleeps 1 ms per call until `deadline`, so that a search that ignores
    its time limit still ends, only late."""
    def error(counts):
        if time.monotonic() < deadline:
            time.sleep(0.001)
        return misclassification(counts)
    return error


@pytest.mark.parametrize("fit", ["fit", "fit_anytime"])
def test_a_slow_error_function_stops_at_the_time_limit(fit):
    # 40 features: one depth-2 solve alone makes some 3000 calls (3 s)
    x, y = random_data(300, 40)
    limit = 0.5
    start = time.monotonic()
    model = quorra.RawDL85(max_depth=5, time_limit=limit, error_function=slow_until(start + 8.0))
    reports = []
    if fit == "fit":
        model.fit(x, y)
    else:
        model.fit_anytime(x, y, lambda *report: reports.append(report))
    elapsed = time.monotonic() - start
    assert elapsed < limit + 1.0
    assert model.status == "time_limit"
    if fit == "fit_anytime":
        assert [status for _, _, status in reports] == ["time_limit"]
    # the tree found in time is a real tree: every node's error is what its
    # rows give
    check_tree(model, x, lambda rows: misclassification(np.bincount(y[rows], minlength=2).tolist()), 5, 1)


def test_a_depth_two_search_under_a_slow_error_function_stops_at_the_time_limit():
    # max_depth 2 is one call of the depth-2 solver: only its own clock
    # test can stop it
    x, y = random_data(200, 60)
    start = time.monotonic()
    model = quorra.RawDL85(max_depth=2, time_limit=0.3, error_function=slow_until(start + 8.0))
    model.fit(x, y)
    assert time.monotonic() - start < 1.3
    assert model.status == "time_limit"


# ------------------------------------------------- a raising error function

class Typo(Exception):
    pass


@pytest.mark.parametrize("fit", ["fit", "fit_anytime"])
@pytest.mark.parametrize("fails_at", [1, 3, 200])
def test_a_raising_error_function_ends_the_search_at_once(fit, fails_at):
    # big enough that a pass scoring every leaf +inf takes many seconds
    x, y = random_data(1000, 40)
    calls = []

    def error(counts):
        calls.append(counts)
        if len(calls) == fails_at:
            raise Typo("no such column")
        return misclassification(counts)

    model = quorra.RawDL85(max_depth=5, time_limit=30.0, error_function=error)
    start = time.monotonic()
    with pytest.raises(Typo):
        if fit == "fit":
            model.fit(x, y)
        else:
            model.fit_anytime(x, y, lambda *report: None)
    assert time.monotonic() - start < 2.0
    assert len(calls) == fails_at, "no call after the failure"
    with pytest.raises(RuntimeError, match="not been fitted"):
        model.error
    # the next fit starts afresh (other data is welcome) and finds what a
    # new object finds
    fails_at = 0
    small_x, small_y = x[:50, :6], y[:50]
    model.fit(small_x, small_y)
    fresh = quorra.RawDL85(max_depth=5, error_function=misclassification)
    fresh.fit(small_x, small_y)
    assert model.error == fresh.error
    assert model.status == "optimal"


# ------------------------------------------------------------------ Ctrl-C

CTRL_C = textwrap.dedent("""
    import os, signal, sys, threading, time
    import numpy as np
    from vellic._native import quorra, tree

    def random_data(rows, columns):
        rng = np.random.default_rng(0)
        return ((rng.random((rows, columns)) < 0.5).astype(np.float64),
                (rng.random(rows) < 0.5).astype(np.int64))

    def misclassified(counts):
        return float(sum(counts) - max(counts, default=0)), 0.0

    class Discrepancy:
        initial_value = 0
        limit = None
        step_strategy = "monotonic"
        base = 1

    def chain(splits):
        # every row goes right at every split: a walk of the whole chain
        n = 2 * splits + 1
        left = np.full(n, -1, np.int64); right = np.full(n, -1, np.int64)
        feature = np.full(n, -2, np.int64); threshold = np.full(n, -2.0)
        at = np.arange(0, n - 1, 2)
        left[at] = at + 1; right[at] = at + 2; feature[at] = 0; threshold[at] = 0.5
        return left, right, feature, threshold

    case = sys.argv[1]
    small_x, small_y = random_data(351, 34)
    if case == "dl85":
        model = quorra.RawDL85(max_depth=6, time_limit=20.0)
        call = lambda: model.fit(small_x, small_y)
    elif case == "dl85 error function":
        model = quorra.RawDL85(max_depth=6, time_limit=20.0, error_function=misclassified)
        call = lambda: model.fit(small_x, small_y)
    elif case == "dl85 anytime":
        model = quorra.RawDL85(max_depth=6, time_limit=20.0, discrepancy=Discrepancy())
        # a callback of C code (`slice` takes any three arguments) runs no
        # bytecode, so the signal is always seen by the pass, never raised
        # inside the callback, which would be the callback's own exception
        call = lambda: model.fit_anytime(small_x, small_y, slice)
    elif case == "lgdt":
        # large enough that the fit runs well past the signal on a fast
        # machine: a fit that ends first would make the signal look late
        big_x, big_y = random_data(200000, 120)
        model = quorra.RawLGDT(max_depth=30)
        call = lambda: model.fit(big_x, big_y)
    elif case == "apply":
        arrays = chain(50000)
        rows = np.ones((30000, 1))
        call = lambda: tree.apply(*arrays, rows)

    threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
    start = time.monotonic()
    try:
        call()
        print("finished", time.monotonic() - start)
    except KeyboardInterrupt:
        print("interrupted", time.monotonic() - start)
    if case.startswith("dl85"):
        # as after a failed fit: still unfitted, and the next fit starts
        # afresh and gives what a new object gives
        try:
            model.error
        except RuntimeError as error:
            print("unfitted")
        tiny_x, tiny_y = small_x[:60, :8], small_y[:60]
        model.fit(tiny_x, tiny_y)
        fresh = quorra.RawDL85(max_depth=6)
        fresh.fit(tiny_x, tiny_y)
        print("refit", model.error == fresh.error)
    elif case == "lgdt":
        try:
            model.error
        except RuntimeError as error:
            print("unfitted")
""")


@pytest.mark.parametrize("case", ["dl85", "dl85 error function", "dl85 anytime", "lgdt", "apply"])
def test_ctrl_c_ends_a_long_call(case):
    result = subprocess.run([sys.executable, "-c", CTRL_C, case], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.split("\n")
    outcome, seconds = lines[0].split()
    assert outcome == "interrupted", result.stdout
    assert float(seconds) < 0.3 + 1.5
    if case != "apply":
        assert lines[1] == "unfitted"
    if case.startswith("dl85"):
        assert lines[2] == "refit True"
