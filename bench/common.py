"""What the Python benchmarks share: reading a label-then-features text file
and timing the best of several calls."""
import time

import numpy as np


def read_file(path):
    """(x, y) of a text file with one row per line: the label, then the 0/1
    features, whitespace-separated. Labels are renumbered 0..k-1."""
    table = np.loadtxt(path, dtype=np.float64, ndmin=2)
    y = table[:, 0].astype(np.int64)
    return np.ascontiguousarray(table[:, 1:]), np.unique(y, return_inverse=True)[1].astype(np.int64).reshape(-1)


def best_of(repeat, call):
    """The shortest wall time of `repeat` calls of `call`, and the last
    call's result."""
    best = float("inf")
    result = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = call()
        best = min(best, time.perf_counter() - start)
    return best, result
