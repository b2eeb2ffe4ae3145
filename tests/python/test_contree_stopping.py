"""Ctrl-C during RawConTree's fits: fit (ConTree and ConTree-LDS) and
fit_anytime end with KeyboardInterrupt soon after the signal, keep nothing
of the interrupted search, and the next fit starts afresh.

Each case runs in its own interpreter, which sends itself SIGINT shortly
after the call starts, so that a KeyboardInterrupt outside the call cannot
reach the test runner. The workload would run for tens of seconds if the
signal were ignored."""
import subprocess
import sys
import textwrap

import pytest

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
