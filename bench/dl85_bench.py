"""Times RawDL85.fit at depths 2 to 4 on binary data, beside the C++ search.

    python bench/dl85_bench.py [--data FILE-OR-FOLDER ...] [--depths 2 3 4]
                               [--repeat K] [--time-limit S]
                               [--cpp PATH] [--python-error-depths 2 3]

The data are the files given with `--data` (a folder stands for its *.txt
files), or else those of $VELLIC_BENCH_BINARY_DATA; one row per line: the
label, then the 0/1 features, whitespace-separated. For each file and depth it prints the best wall time of
`fit` on a new object (the input conversion included), the search's own
duration, and the best time of the C++ benchmark `bench_dl85_bench` on the
same file, depth and settings (its "defaults" setting, which are RawDL85's),
when that binary is built. The overhead column is the Python fit's minimum
against the C++ search's minimum over the same number of runs; below 10 ms
it is dominated by timer and scheduling noise and is not shown as a ratio. A
second table fits the same data with a Python error function on class counts
(misclassification, as the native one) and reports its calls per second.
"""
import argparse
import os
import subprocess
import time

from common import BINARY_DATA, add_data_argument, binary_features, data_paths, read_all
from vellic._native.quorra import RawDL85

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CPP = os.path.join(ROOT, "build", "cpp-tests", "bench_dl85_bench")


def timed(call):
    start = time.perf_counter()
    result = call()
    return time.perf_counter() - start, result


def fit_new(x, y, depth, time_limit, error_function=None):
    model = RawDL85(max_depth=depth, time_limit=time_limit, error_function=error_function)
    model.fit(x, y)
    return model


def cpp_seconds(binary, path, depth, time_limit, repeat):
    """The C++ benchmark's best search time and error on one file and depth,
    or None when it cannot be run."""
    if binary is None:
        return None
    best = None
    for _ in range(repeat):
        run = subprocess.run([binary, "--depth", str(depth), "--setting", "defaults",
                              "--time-limit", repr(time_limit), path],
                             capture_output=True, text=True, check=False)
        lines = [line.split() for line in run.stdout.splitlines()[1:] if line and not line.startswith("MISMATCH")]
        if not lines:
            return None
        fields = lines[0]  # data rows feats depth setting seconds error ...
        seconds, error = float(fields[5]), float(fields[6])
        if best is None or seconds < best[0]:
            best = (seconds, error)
    return best


def misclassification_counter():
    """A Python error function on class counts equal to the native one (the
    last of the largest classes predicted), counting its calls."""
    calls = [0]

    def error(counts):
        calls[0] += 1
        best = 0
        for c, count in enumerate(counts):
            if count >= counts[best]:
                best = c
        return float(sum(counts) - counts[best]) if counts else 0.0, float(best)

    return error, calls


def native_table(data, depths, repeat, time_limit, binary):
    print(f"{'data':>20} {'rows':>6} {'feat':>4} {'d':>2} {'fit s':>9} {'search s':>9} "
          f"{'C++ s':>9} {'overhead':>9} {'%':>6} {'error':>7} {'status':>10}"
          + ("" if binary else "   (bench_dl85_bench not built)"))
    for path, name, x, y in data:
        for depth in depths:
            seconds, search, model = float("inf"), float("inf"), None
            for _ in range(repeat):
                start = time.perf_counter()
                model = fit_new(x, y, depth, time_limit)
                seconds = min(seconds, time.perf_counter() - start)
                search = min(search, model.statistics["duration"])
            cpp = cpp_seconds(binary, path, depth, time_limit, repeat)
            line = f"{name:>20} {x.shape[0]:>6} {x.shape[1]:>4} {depth:>2} {seconds:9.4f} {search:9.4f} "
            if cpp is None:
                line += f"{'-':>9} {'-':>9} {'-':>6} "
            else:
                # Timer and scheduling noise swamps a ratio of two fits of a few
                # milliseconds (the C++ benchmark prints whole milliseconds).
                percent = (f"{100 * (seconds - cpp[0]) / cpp[0]:+6.1f}" if cpp[0] >= 0.01
                           else f"{'-':>6}")
                line += f"{cpp[0]:9.4f} {seconds - cpp[0]:+9.4f} {percent} "
            line += f"{model.error:7.0f} {model.status:>10}"
            if cpp is not None and cpp[1] != model.error and model.status == "optimal":
                line += f"  C++ error {cpp[1]:.0f} differs"
            print(line, flush=True)


def python_error_table(data, depths, time_limit):
    print()
    print(f"{'data':>20} {'rows':>6} {'feat':>4} {'d':>2} {'native s':>9} {'python s':>9} "
          f"{'calls':>10} {'calls/s':>10} {'error':>7} {'status':>10}")
    for _, name, x, y in data:
        for depth in depths:
            native_seconds, native = timed(lambda: fit_new(x, y, depth, time_limit))
            error, calls = misclassification_counter()
            seconds, model = timed(lambda: fit_new(x, y, depth, time_limit, error))
            line = (f"{name:>20} {x.shape[0]:>6} {x.shape[1]:>4} {depth:>2} {native_seconds:9.4f} "
                    f"{seconds:9.4f} {calls[0]:>10} {calls[0] / seconds:10.0f} {model.error:7.0f} "
                    f"{model.status:>10}")
            if model.status == "optimal" and native.status == "optimal" and model.error != native.error:
                line += f"  native error {native.error:.0f} differs"
            print(line, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_data_argument(parser, BINARY_DATA)
    parser.add_argument("--depths", type=int, nargs="+", default=[2, 3, 4])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--time-limit", type=float, default=120.0)
    parser.add_argument("--cpp", default=CPP, help="the bench_dl85_bench binary")
    parser.add_argument("--python-error-depths", type=int, nargs="*", default=[2, 3],
                        help="depths of the Python error-function runs (none: skip them)")
    args = parser.parse_args()

    data = read_all(data_paths(parser, args, BINARY_DATA), binary_features)
    binary = args.cpp if os.access(args.cpp, os.X_OK) else None
    native_table(data, args.depths, args.repeat, args.time_limit, binary)
    if args.python_error_depths:
        python_error_table(data, args.python_error_depths, args.time_limit)


if __name__ == "__main__":
    main()
