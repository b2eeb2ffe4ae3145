"""The interpreter exits while a daemon thread is inside a fit. At shutdown
the interpreter ends such a thread when it tries to take the lock back (after
a pass, around each call of an error function or a callback) by unwinding its
stack; the module lets that unwind through, so the process ends normally
instead of aborting."""
import subprocess
import sys
import textwrap

import pytest

PRELUDE = textwrap.dedent("""
    import threading, time
    import numpy as np
    from vellic._native import quorra

    rng = np.random.default_rng(0)
    x = (rng.random((300, 12)) < 0.5).astype(np.float64)
    y = (rng.random(300) < 0.5).astype(np.int64)
    # enough for the native count to search for longer than the main thread lives
    big_x = (rng.random((2000, 30)) < 0.5).astype(np.float64)
    big_y = (rng.random(2000) < 0.5).astype(np.int64)

    def sleeping(counts):
        time.sleep(0.001)
        return (float(sum(counts) - max(counts, default=0)), 0.0)

    def busy(counts):
        total = 0
        for _ in range(2000):
            total += 1
        return (float(sum(counts) - max(counts, default=0)), 0.0)

    class Discrepancy:
        initial_value = 0
        limit = None
        step_strategy = "monotonic"
        base = 1

    def slow_callback(*args):
        time.sleep(0.02)

    def run_daemon(target, *args):
        threading.Thread(target=target, args=args, daemon=True).start()
        time.sleep(0.3)
""")

# Each case leaves a daemon thread inside a fit when the main thread ends.
CASES = {
    "error function that sleeps": "run_daemon(quorra.RawDL85(max_depth=4, error_function=sleeping).fit, x, y)",
    "error function that computes": "run_daemon(quorra.RawDL85(max_depth=4, error_function=busy).fit, x, y)",
    "anytime between passes": (
        "run_daemon(quorra.RawDL85(max_depth=4, discrepancy=Discrepancy()).fit_anytime, big_x, big_y,"
        " slow_callback)"),
    "anytime with an error function": (
        "run_daemon(quorra.RawDL85(max_depth=4, discrepancy=Discrepancy(), error_function=sleeping).fit_anytime,"
        " x, y, slow_callback)"),
}


@pytest.mark.parametrize("case", sorted(CASES))
def test_exit_with_a_daemon_thread_inside_a_fit(case):
    script = PRELUDE + CASES[case] + "\nprint('main thread done')\n"
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "main thread done\n"
    assert result.stderr == ""
