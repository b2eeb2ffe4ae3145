"""A fit that runs out of memory: the search's cache has no cap, so under a
memory limit a large search raises MemoryError. That is no broken invariant:
the object then behaves as after a failed error function (still unfitted,
and the next fit starts a fresh search on whatever data it is given), not as
a search stopped by a bug. Runs in its own interpreter under an address-space
limit a little above what it uses before the fit."""
import subprocess
import sys
import textwrap

SCRIPT = textwrap.dedent("""
    import resource
    import numpy as np
    from vellic._native import quorra

    def address_space():
        for line in open("/proc/self/status"):
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

    rng = np.random.default_rng(0)
    x = (rng.random((1000, 30)) < 0.5).astype(np.float64)
    y = (rng.random(1000) < 0.5).astype(np.int64)
    small_x, small_y = x[:50, :6], y[:50]
    fresh = quorra.RawDL85(max_depth=6)
    fresh.fit(small_x, small_y)

    model = quorra.RawDL85(max_depth=6, time_limit=60.0)
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (address_space() + 80 * 2**20, hard))
    try:
        model.fit(x, y)
        print("fitted")
    except MemoryError:
        print("MemoryError")
    resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    try:
        model.error
    except RuntimeError as error:
        print(error)
    model.fit(small_x, small_y)
    print(model.error == fresh.error, model.status)
""")


def test_after_memory_error_the_next_fit_starts_afresh():
    result = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["MemoryError", "this search has not been fitted yet", "True optimal"]
