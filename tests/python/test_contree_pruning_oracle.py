"""RawConTree's pruning where it has work to do: rows whose labels a few
thresholds mostly explain, repeated features (the same row sets reached by
different paths under different bounds), depths 2 to 4, every split
selection, with and without LDS, with max_error around the optimum and with
a gap, against the exhaustive search. A lower bound one too high changes an
optimum on these data."""
import itertools

import numpy as np

from memory import SANITIZED
from oracle import check_continuous_tree, optimal_continuous_error
from vellic._native.contree import RawConTree

SPLITS = ["mid", "first", "random"]


def structured_case(rng):
    """12 to 20 rows on a small integer grid, one to three features (a later
    one now and then a noisy copy of an earlier one), labels from two or
    three thresholds with one in ten flipped; 2 or 3 classes."""
    rows = int(rng.integers(12, 21))
    features = int(rng.integers(1, 4))
    grid = int(rng.integers(4, 10))
    x = rng.integers(0, grid + 1, size=(rows, features)).astype(np.float64)
    for f in range(1, features):
        if rng.integers(0, 2) == 0:
            source = int(rng.integers(0, f))
            keep = rng.integers(0, 4, size=rows) != 0
            x[keep, f] = x[keep, source]
    classes = int(rng.integers(2, 4))
    label = np.zeros(rows, dtype=np.int64)
    for _ in range(int(rng.integers(2, 4))):
        label += x[:, int(rng.integers(0, features))] <= rng.integers(0, grid + 1) + 0.5
    label %= classes
    flip = rng.integers(0, 10, size=rows) == 0
    label[flip] = rng.integers(0, classes, size=int(flip.sum()))
    return x, label


def test_pruned_searches_find_the_optimum_under_every_bound():
    rng = np.random.default_rng(1729)
    for case in range(20 if SANITIZED else 120):
        x, y = structured_case(rng)
        depth = int(rng.integers(2, 5))
        optimum = optimal_continuous_error(x, y, depth)
        leaf = optimal_continuous_error(x, y, 0)
        for use_lds, split, bound in itertools.product([False, True], SPLITS, [None, optimum + 1, optimum]):
            settings = dict(max_depth=depth, use_lds=use_lds, split_selection=split,
                            sort_by_heuristic=split == "first", random_state=case)
            if bound is not None:
                settings["max_error"] = bound
            context = f"{settings} x={x.tolist()} y={y.tolist()}"
            model = RawConTree(**settings)
            model.fit(x, y)
            # max_error is exclusive: at the optimum no tree is below it.
            assert model.error == (leaf if bound == optimum else optimum), context
            check_continuous_tree(model, x, y, depth, 1)
        gap = int(rng.integers(1, 4))
        for use_lds in [False, True]:
            model = RawConTree(max_depth=depth, max_gap=gap, use_lds=use_lds)
            model.fit(x, y)
            assert optimum <= model.error <= optimum + gap, f"gap {gap} x={x.tolist()} y={y.tolist()}"
            check_continuous_tree(model, x, y, depth, 1)
