"""Times RawLGDT.fit at depths 2 to 6 on binarized data.

    python bench/lgdt_bench.py [--rows 10000 100000] [--features 50 200]
                               [--depths 2 3 4 5 6] [--criterion error]
                               [--repeat K] [--data FILE-OR-FOLDER ...]

By default the data are synthetic: continuous columns cut at random
quantiles into 0/1 features, labels from a hidden depth-3 rule with 10% label
noise. `--data` reads files instead (a folder stands for its *.txt files),
one row per line: the label, then the 0/1 features, whitespace-separated.
Prints the best wall time of `fit` (the input conversion included) and the
shortest of the search's own durations, both over the same runs, and the
training error. When scikit-learn is installed, its DecisionTreeClassifier is fitted on the same
data and depth beside it (entropy beside information gain, Gini beside
error): a greedy tree, but the time a user would compare.
"""
import argparse

import numpy as np

from common import add_data_argument, best_of, binary_features, expand, read_all
from vellic._native.quorra import RawLGDT

try:
    from sklearn.tree import DecisionTreeClassifier
except ImportError:
    DecisionTreeClassifier = None


def synthetic(rng, rows, features):
    continuous = rng.normal(size=(rows, features))
    levels = rng.uniform(0.1, 0.9, size=features)
    cuts = np.array([np.quantile(continuous[:, j], level) for j, level in enumerate(levels)])
    x = (continuous > cuts).astype(np.float64)
    a, b, c, d = rng.choice(features, size=4, replace=False)
    y = np.where(x[:, a] == 1, x[:, b], np.where(x[:, c] == 1, 1 - x[:, d], x[:, d])).astype(np.int64)
    noise = rng.random(rows) < 0.1
    y[noise] = 1 - y[noise]
    return x, y


def run(name, x, y, depths, criteria, repeat):
    for depth in depths:
        for criterion in criteria:
            model = RawLGDT(criterion=criterion, max_depth=depth)
            # Both figures are minima over the same runs, so the search's
            # own time can never read above the fit that contains it.
            seconds, search = float("inf"), float("inf")
            for _ in range(repeat):
                fit_seconds, _ = best_of(1, lambda: model.fit(x, y))
                seconds = min(seconds, fit_seconds)
                search = min(search, model.statistics["duration"])
            line = (f"{name:>24} {x.shape[0]:>7} {x.shape[1]:>4} {depth:>2} {criterion:>16} "
                    f"{seconds:9.4f} {search:9.4f} {model.error:9.0f}")
            if DecisionTreeClassifier is not None:
                # The same objective where scikit-learn has one: its entropy
                # tree beside information gain, its Gini tree beside error.
                sk_criterion = "entropy" if criterion == "information_gain" else "gini"
                tree = DecisionTreeClassifier(criterion=sk_criterion, max_depth=depth, random_state=0)
                sk_seconds, _ = best_of(repeat, lambda: tree.fit(x, y))
                sk_error = int(np.count_nonzero(tree.predict(x) != y))
                line += f" {sk_seconds:9.4f} {sk_error:9d}"
            print(line, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, nargs="+", default=[10_000, 100_000])
    parser.add_argument("--features", type=int, nargs="+", default=[50, 200])
    parser.add_argument("--depths", type=int, nargs="+", default=[2, 3, 4, 5, 6])
    parser.add_argument("--criterion", nargs="+", default=["error", "information_gain"],
                        choices=["error", "information_gain"])
    parser.add_argument("--repeat", type=int, default=3)
    add_data_argument(parser)
    parser.add_argument("--seed", type=int, default=0)
    args = parser.parse_args()

    files = read_all(expand(args.data), binary_features) if args.data else []
    header = f"{'data':>24} {'rows':>7} {'feat':>4} {'d':>2} {'criterion':>16} {'fit s':>9} {'search s':>9} {'error':>9}"
    if DecisionTreeClassifier is not None:
        header += f" {'sklearn s':>9} {'sk error':>9}"
    else:
        header += "   (scikit-learn not installed)"
    print(header)
    if files:
        for _, name, x, y in files:
            run(name, x, y, args.depths, args.criterion, args.repeat)
        return
    rng = np.random.default_rng(args.seed)
    for rows in args.rows:
        for features in args.features:
            x, y = synthetic(rng, rows, features)
            run("synthetic", x, y, args.depths, args.criterion, args.repeat)


if __name__ == "__main__":
    main()
