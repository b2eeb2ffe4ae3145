"""What the Python benchmarks share: finding the data files (from `--data`
or an environment variable, since no machine's own folder belongs in the
project), reading a label-then-features text file and timing the best of
several calls."""
import os
import sys
import time

import numpy as np

# The environment variables that stand in for `--data`, by kind of data.
BINARY_DATA = "VELLIC_BENCH_BINARY_DATA"
CONTINUOUS_DATA = "VELLIC_BENCH_CONTINUOUS_DATA"


def add_data_argument(parser, variable=None):
    """`--data FILE-OR-FOLDER ...`; with `variable`, the environment
    variable that is read when `--data` is not given."""
    fallback = f" (default: ${variable}, paths separated by '{os.pathsep}')" if variable else ""
    parser.add_argument("--data", nargs="+", default=[], metavar="FILE-OR-FOLDER",
                        help="label-then-features text files, or folders of *.txt files" + fallback)


def expand(paths):
    """The files named by `paths`: files as given, folders as their *.txt
    files in name order."""
    files = []
    for path in paths:
        if os.path.isdir(path):
            files.extend(sorted(os.path.join(path, name) for name in os.listdir(path) if name.endswith(".txt")))
        else:
            files.append(path)
    return files


def data_paths(parser, args, variable):
    """The data files of `--data`, else of the environment variable; with
    neither, the parser's error (a message on stderr, exit status 2)."""
    paths = args.data or [path for path in os.environ.get(variable, "").split(os.pathsep) if path]
    if not paths:
        parser.error(f"no data: give --data FILE-OR-FOLDER ... or set {variable}")
    return expand(paths)


def read_file(path):
    """(x, y) of a text file with one row per line: the label, then the
    features, whitespace-separated. Labels are renumbered 0..k-1."""
    table = np.loadtxt(path, dtype=np.float64, ndmin=2)
    y = table[:, 0].astype(np.int64)
    return np.ascontiguousarray(table[:, 1:]), np.unique(y, return_inverse=True)[1].astype(np.int64).reshape(-1)


def binary_features(x):
    """Whether every feature value is 0 or 1 (the binary searches' data)."""
    return bool(np.isin(x, (0.0, 1.0)).all())


def finite_features(x):
    """Whether every feature value is finite (the continuous search's data)."""
    return bool(np.isfinite(x).all())


def read_all(paths, accept):
    """(path, name, x, y) for every file that holds a data table whose
    features `accept(x)` takes; other files (a folder's notes) are skipped
    with a word on stderr. None is readable: a message and exit status 1."""
    data = []
    for path in paths:
        try:
            x, y = read_file(path)
        except (OSError, ValueError):
            print(f"skipped {path}: not a label-then-features table", file=sys.stderr)
            continue
        if x.shape[1] == 0 or not accept(x):
            print(f"skipped {path}: not the features this benchmark reads", file=sys.stderr)
            continue
        data.append((path, os.path.splitext(os.path.basename(path))[0], x, y))
    if not data:
        sys.exit("no readable data file among: " + " ".join(paths))
    return data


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
