"""Times RawConTree.fit on continuous data beside the search's own time.

    python bench/contree_bench.py [--data FILE-OR-FOLDER ...] [--depths 2 3]
                                  [--repeat K] [--max-time S] [--lds]
                                  [--cpp PATH]

The data are the files given with `--data` (a folder stands for its *.txt
files), or else those of $VELLIC_BENCH_CONTINUOUS_DATA; one row per line:
the label, then the float features, whitespace-separated. For each file and depth it prints the best wall time of `fit` on
a new object, the search's own duration (its `statistics["duration"]`, the
core's clock from the start of the search to its end), what the Python
surface adds around it (argument and array conversion, building the
dataset, which sorts every feature once, the result tree's check, and the
call itself), the conversion alone (a fit that the parameter check refuses
right after the dataset is built), and the time of reading the result back
(`tree_arrays()` and `statistics`). Beside `fit` it prints the best time of
the C++ benchmark `bench_contree_bench` on the same file and depth (the
search alone, from the C++ API), when that binary is built. `--lds` also
times `fit` with `use_lds` and `fit_anytime` (with a callback) on the same
data.
"""
import argparse
import os
import subprocess
import time

from common import CONTINUOUS_DATA, add_data_argument, data_paths, finite_features, read_all
from vellic._native.contree import RawConTree

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CPP = os.path.join(ROOT, "build", "cpp-tests", "bench_contree_bench")


def cpp_seconds(binary, path, depth, max_time, repeat):
    """The C++ benchmark's best ConTree time and error on one file and
    depth, or None when it cannot be run."""
    if binary is None:
        return None
    run = subprocess.run([binary, "--depths", str(depth), "--repeats", str(repeat), "--max-time", repr(max_time),
                          path], capture_output=True, text=True, check=False)
    rows = [line.split() for line in run.stdout.splitlines()[1:]]
    rows = [fields for fields in rows if len(fields) >= 6 and fields[3] == str(depth)]
    if not rows:
        return None
    return float(rows[0][4]), int(rows[0][5])


def run(fit, repeat):
    """Best wall time of `fit` on new objects, the search's duration of that
    run, the best export time and the last model."""
    best_wall, best_search, best_export, model = float("inf"), float("inf"), float("inf"), None
    for _ in range(repeat):
        start = time.perf_counter()
        model = fit()
        wall = time.perf_counter() - start
        start = time.perf_counter()
        model.tree_arrays()
        model.statistics
        export = time.perf_counter() - start
        if wall < best_wall:
            best_wall, best_search = wall, model.statistics["duration"]
        best_export = min(best_export, export)
    return best_wall, best_search, best_export, model


def conversion_seconds(x, y, repeat):
    """Best time of a fit that the parameter check refuses right after the
    arrays became a dataset: the conversion alone."""
    best = float("inf")
    for _ in range(repeat):
        model = RawConTree(min_sup=2**63)
        start = time.perf_counter()
        try:
            model.fit(x, y)
        except ValueError:
            pass
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_data_argument(parser, CONTINUOUS_DATA)
    parser.add_argument("--depths", type=int, nargs="+", default=[2, 3])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--max-time", type=float, default=60.0)
    parser.add_argument("--lds", action="store_true", help="also time use_lds and fit_anytime")
    parser.add_argument("--cpp", default=CPP, help="the bench_contree_bench binary")
    args = parser.parse_args()
    binary = args.cpp if os.access(args.cpp, os.X_OK) else None

    data = read_all(data_paths(parser, args, CONTINUOUS_DATA), finite_features)
    methods = {"fit": lambda x, y, **s: fitted(lambda m: m.fit(x, y), **s)}
    if args.lds:
        methods["fit lds"] = lambda x, y, **s: fitted(lambda m: m.fit(x, y), use_lds=True, **s)
        methods["anytime"] = lambda x, y, **s: fitted(lambda m: m.fit_anytime(x, y, lambda *r: None), **s)
    print(f"{'data':>10} {'rows':>6} {'feat':>4} {'d':>2} {'method':>8} {'fit s':>9} {'search s':>9} "
          f"{'around s':>9} {'%':>6} {'convert s':>9} {'export ms':>9} {'error':>6} {'status':>12} {'C++ s':>9}"
          + ("" if binary else "   (bench_contree_bench not built)"))
    for path, name, x, y in data:
        convert = conversion_seconds(x, y, args.repeat)
        for depth in args.depths:
            for method, fit in methods.items():
                wall, search, export, model = run(lambda: fit(x, y, max_depth=depth, max_time=args.max_time),
                                                  args.repeat)
                around = wall - search
                percent = f"{100 * around / search:6.1f}" if search > 0 else f"{'-':>6}"
                line = (f"{name:>10} {x.shape[0]:>6} {x.shape[1]:>4} {depth:>2} {method:>8} {wall:9.4f} "
                        f"{search:9.4f} {around:9.4f} {percent} {convert:9.4f} {1000 * export:9.3f} "
                        f"{model.error:>6} {model.status:>12}")
                cpp = cpp_seconds(binary, path, depth, args.max_time, args.repeat) if method == "fit" else None
                if cpp is not None:
                    line += f" {cpp[0]:9.4f}"
                    if cpp[1] != model.error and model.status == "optimal":
                        line += f"  C++ error {cpp[1]} differs"
                print(line, flush=True)


def fitted(call, **settings):
    model = RawConTree(**settings)
    call(model)
    return model


if __name__ == "__main__":
    main()
