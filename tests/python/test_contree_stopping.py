"""Stopping RawConTree's fits: Ctrl-C during fit (ConTree and ConTree-LDS)
and fit_anytime ends them with KeyboardInterrupt soon after the signal,
keeps nothing of the interrupted search (the previous result stays,
wherever the signal lands), and the next fit starts afresh; the time limit
and the signal both reach into the depth-2 solver.

Each Ctrl-C case runs in its own interpreter, which sends itself SIGINT
shortly after the call starts, so that a KeyboardInterrupt outside the call
cannot reach the test runner. The workloads would run for tens of seconds if
the signal were ignored."""
import subprocess
import sys
import textwrap
import time

import numpy as np
import pytest

from memory import SANITIZED
from oracle import check_continuous_tree
from vellic._native.contree import RawConTree

CTRL_C = textwrap.dedent("""
    import os, signal, sys, threading, time
    import numpy as np
    from vellic._native import contree

    rng = np.random.default_rng(0)
    x = rng.normal(size=(3000, 10))
    y = (rng.random(3000) < 0.5).astype(np.int64)

    case, depth = sys.argv[1], int(sys.argv[2])
    # min_sup keeps a deep tree from separating every row, which a search
    # finds at once; then proving the optimum takes long.
    model = contree.RawConTree(max_depth=depth, min_sup=20, max_time=120.0, use_lds=(case == "lds"))
    if case == "anytime":
        call = lambda: model.fit_anytime(x, y, lambda *report: None)
    else:
        call = lambda: model.fit(x, y)

    threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
    start = time.monotonic()
    try:
        call()
        print("finished", time.monotonic() - start)
    except KeyboardInterrupt:
        print("interrupted", time.monotonic() - start)
    try:
        model.error
        print("fitted")
    except RuntimeError:
        print("unfitted")
    tiny_x, tiny_y = np.ascontiguousarray(x[:40, :3]), y[:40].copy()
    model.fit(tiny_x, tiny_y)
    fresh = contree.RawConTree(max_depth=depth, min_sup=20, use_lds=(case == "lds"))
    fresh.fit(tiny_x, tiny_y)
    print("refit", model.error == fresh.error, model.status)
""")


# A deep search runs on a thread with a stack of its own, while the signals
# reach only the caller's: both depths must stop.
@pytest.mark.parametrize("depth", [6, 30])
@pytest.mark.parametrize("case", ["contree", "lds", "anytime"])
def test_ctrl_c_ends_a_continuous_fit(case, depth):
    result = subprocess.run([sys.executable, "-c", CTRL_C, case, str(depth)], capture_output=True, text=True,
                            timeout=300)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.split("\n")
    outcome, seconds = lines[0].split()
    assert outcome == "interrupted", result.stdout
    assert float(seconds) < 0.3 + 1.5
    assert lines[1] == "unfitted"
    assert lines[2] == "refit True optimal"


def many_classes(rows, seed=1):
    """40 classes over 20 uniform features: a single depth-2 solve of these
    rows runs for seconds."""
    rng = np.random.default_rng(seed)
    x = np.ascontiguousarray(rng.random((rows, 20)))
    return x, rng.integers(0, 40, rows).astype(np.int64)


# Without a clock inside the depth-2 solver these run for seconds (depth 2:
# the root is one solve) and report "optimal".
@pytest.mark.parametrize("depth", [2, 3])
@pytest.mark.parametrize("use_lds", [False, True])
def test_time_limit_holds_inside_depth_two_solves(depth, use_lds):
    x, y = many_classes(20000)
    model = RawConTree(max_depth=depth, max_time=0.2, use_lds=use_lds)
    start = time.monotonic()
    model.fit(x, y)
    seconds = time.monotonic() - start
    assert model.status == "time_limit"
    assert model.statistics["duration"] < 0.2 + 1.0
    assert seconds < 0.2 + 3.0
    check_continuous_tree(model, x, y, depth, 1)


CTRL_C_IN_SOLVE = textwrap.dedent("""
    import os, signal, sys, threading, time
    import numpy as np
    from vellic._native import contree

    rng = np.random.default_rng(1)
    x = np.ascontiguousarray(rng.random((40000, 20)))
    y = rng.integers(0, 40, 40000).astype(np.int64)
    case, depth = sys.argv[1], int(sys.argv[2])
    model = contree.RawConTree(max_depth=depth, use_lds=(case == "lds"))
    model.fit(np.ascontiguousarray(x[:30, :2]), y[:30] % 2)
    before = (model.tree_arrays(), model.status, model.statistics)

    sent = []
    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)
    threading.Timer(0.3, interrupt).start()
    try:
        if case == "anytime":
            model.fit_anytime(x, y)
        else:
            model.fit(x, y)
        print("finished")
    except KeyboardInterrupt:
        print("interrupted", time.monotonic() - sent[0])
    after = (model.tree_arrays(), model.status, model.statistics)
    same = all(np.array_equal(before[0][k], after[0][k], equal_nan=True) for k in before[0])
    same = same and before[1] == after[1]
    same = same and {**before[2], "duration": 0} == {**after[2], "duration": 0}
    print("kept" if same else "replaced")
""")


@pytest.mark.parametrize("depth", [2, 3])
@pytest.mark.parametrize("case", ["contree", "lds", "anytime"])
def test_ctrl_c_in_a_depth_two_solve_keeps_the_previous_result(case, depth):
    result = subprocess.run([sys.executable, "-c", CTRL_C_IN_SOLVE, case, str(depth)], capture_output=True,
                            text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.split("\n")
    outcome, *latency = lines[0].split()
    assert outcome == "interrupted", result.stdout
    assert float(latency[0]) < (1.5 if SANITIZED else 0.5)
    assert lines[1] == "kept"


# Fits short enough never to look at the signals during their search (a
# look comes every 0.1 s), alternating two data sets whose trees differ,
# until SIGINT lands: wherever it lands, the object holds the tree of the
# last fit that returned.
CTRL_C_ANYWHERE = textwrap.dedent("""
    import os, signal, sys, threading
    import numpy as np
    from vellic._native import contree

    rng = np.random.default_rng(2)
    sets = []
    for seed in range(2):
        x = np.ascontiguousarray(rng.random((1500, 4)))
        sets.append((x, ((x[:, seed] > 0.5) ^ (rng.random(1500) < 0.2)).astype(np.int64)))
    model = contree.RawConTree(max_depth=2, use_lds=(sys.argv[1] == "lds"))
    errors = []
    for x, y in sets:
        model.fit(x, y)
        errors.append(model.error)
    assert errors[0] != errors[1], errors
    done = 1
    threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
    try:
        for i in range(2, 1000000):
            model.fit(*sets[i % 2])
            done = i
    except KeyboardInterrupt:
        pass
    print("kept" if model.error == errors[done % 2] else "replaced", done)
""")


@pytest.mark.parametrize("case", ["contree", "lds"])
def test_ctrl_c_anywhere_in_a_short_fit_keeps_the_previous_result(case):
    result = subprocess.run([sys.executable, "-c", CTRL_C_ANYWHERE, case], capture_output=True, text=True,
                            timeout=300)
    assert result.returncode == 0, result.stderr
    outcome, done = result.stdout.split()
    assert outcome == "kept", result.stdout
    assert int(done) >= 2
