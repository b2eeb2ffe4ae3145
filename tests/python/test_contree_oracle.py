"""RawConTree as a demanding user drives it: an exhaustive search of its own
(cuts between value ranks, both sides at least `min_sup`) against every
search setting on tiny random data, a gap allowance (never more than the
gap above the optimum, alone or with an error bound, on the cases that once
went past it and on small grids), trees left by a time limit walked row by
row, and a stray large label that must not cost time."""
import functools
import itertools
import os

import numpy as np
import pytest

from memory import SANITIZED
from oracle import check_continuous_tree, optimal_continuous_error
from vellic._native.contree import RawConTree
from vellic._native.tree import apply

TOLERANCE = 2.220446049250313e-16
SPLITS = ["mid", "first", "random"]


# ----------------------------------------------------- the reference search

def value_ranks(column):
    """Rank of each value among its column's distinct values, neighbours in
    value order closer than the tolerance sharing one."""
    order = sorted(range(len(column)), key=lambda r: column[r])
    ranks = [0] * len(column)
    rank = 0
    for before, at in zip(order, order[1:]):
        if abs(column[at] - column[before]) >= TOLERANCE:
            rank += 1
        ranks[at] = rank
    return ranks


def best_error(x, y, depth, min_sup):
    """The least misclassification of any tree of at most `depth` levels
    whose every split cuts between two ranks of one feature and keeps at
    least `min_sup` rows on each side."""
    ranks = [value_ranks(x[:, f].tolist()) for f in range(x.shape[1])]
    labels = y.tolist()

    @functools.lru_cache(maxsize=None)
    def best(rows, levels):
        counts = {}
        for r in rows:
            counts[labels[r]] = counts.get(labels[r], 0) + 1
        least = len(rows) - max(counts.values())
        if levels == 0 or least == 0:
            return least
        for rank in ranks:
            for cut in sorted({rank[r] for r in rows})[:-1]:
                left = tuple(r for r in rows if rank[r] <= cut)
                right = tuple(r for r in rows if rank[r] > cut)
                if len(left) >= min_sup and len(right) >= min_sup:
                    least = min(least, best(left, levels - 1) + best(right, levels - 1))
        return least

    return best(tuple(range(len(labels))), depth)


def walked(model, x, y):
    """The tree's misclassification recomputed from the rows `apply` routes
    to each leaf, and the depth of the tree; every node's reported error
    must be the sum over the leaves below it."""
    arrays = model.tree_arrays()
    left, right, value, error = (arrays[k] for k in ["children_left", "children_right", "value", "error"])
    leaves = apply(left, right, arrays["feature"], arrays["threshold"], x)
    wrong = {int(leaf): int(np.count_nonzero(y[leaves == leaf] != value[leaf])) for leaf in np.unique(leaves)}

    def below(node):
        if left[node] == -1:
            return wrong.get(node, 0), 0
        (e1, d1), (e2, d2) = below(left[node]), below(right[node])
        assert error[node] == e1 + e2, f"node {node} reports {error[node]}, its rows give {e1 + e2}"
        return e1 + e2, 1 + max(d1, d2)

    total, depth = below(0)
    assert error[0] == total
    return total, depth


def tiny_case(rng):
    """Up to 10 rows and 3 features on a coarse grid, scaled now and then so
    that neighbouring values fall within the tolerance; 2 or 3 classes."""
    rows = int(rng.integers(2, 11))
    x = rng.integers(0, 4, size=(rows, int(rng.integers(1, 4)))).astype(np.float64)
    x *= rng.choice([1.0, 1.0, 1e-16, 1.5e-16, 1e308 / 3])
    y = rng.integers(0, min(int(rng.integers(2, 4)), rows), size=rows).astype(np.int64)
    depth = int(rng.integers(0, 4))
    min_sup = int(rng.integers(1, 4))
    if 2 * min_sup > rows:
        min_sup = 1
    return x, y, depth, min_sup


# ------------------------------------------------------------------ oracles

def test_every_setting_finds_the_optimal_tree_and_reports_its_real_error():
    rng = np.random.default_rng(20261219)
    for case in range(120):
        x, y, depth, min_sup = tiny_case(rng)
        optimum = best_error(x, y, depth, min_sup)
        for use_lds, split, heuristic, fast_d2 in itertools.product([False, True], SPLITS, [False, True],
                                                                     [False, True]):
            settings = dict(max_depth=depth, min_sup=min_sup, use_lds=use_lds, split_selection=split,
                            sort_by_heuristic=heuristic, fast_d2=fast_d2, random_state=case)
            context = f"{settings} x={x.tolist()} y={y.tolist()}"
            model = RawConTree(**settings)
            model.fit(x, y)
            assert model.status == "optimal", context
            assert model.error == optimum, context
            error, tree_depth = walked(model, x, y)
            assert error == model.error, context
            assert tree_depth <= depth, context


# One split misclassifies nothing in each, so a tree below the error bound
# of 1 exists; a gap of 1 allows at most 1 error over the optimum.
GAP_AND_BOUND = [
    ([[2.0], [0.0], [0.0], [1.0]], [0, 1, 1, 0]),
    ([[0.0], [1.0], [2.0], [3.0]], [0, 0, 1, 1]),
]


@pytest.mark.parametrize("use_lds", [False, True])
@pytest.mark.parametrize("x, y", GAP_AND_BOUND)
def test_a_gap_under_an_error_bound_keeps_a_tree_below_the_bound(x, y, use_lds):
    x, y = np.array(x), np.array(y, dtype=np.int64)
    model = RawConTree(max_depth=1, max_gap=1, max_error=1, use_lds=use_lds)
    model.fit(x, y)
    assert model.error < 1
    assert walked(model, x, y)[0] == model.error


# Each once ended more than its gap above the optimum: a child stopped as a
# leaf within its share of the gap, and its parent's pruner, reading that
# error as exact, added its own allowance on top.
ONE_FEATURE = ([[78], [103], [150], [168], [179], [209], [291], [347], [401], [471], [530], [576], [789], [950],
                [961]], [1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0])
PAST_THE_GAP = [
    (*ONE_FEATURE, dict(max_depth=3, max_gap=2)),
    (*ONE_FEATURE, dict(max_depth=3, max_gap=2, max_error=5)),
    ([[1], [8], [9], [5], [8], [2], [6], [7], [10], [0], [4], [5]], [0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0],
     dict(max_depth=2, max_gap=2, fast_d2=False)),
    ([[6, 4], [3, 3], [4, 1], [4, 5], [2, 1], [0, 2], [1, 0], [5, 1]], [2, 0, 1, 1, 2, 0, 2, 1],
     dict(max_depth=2, max_gap=2, split_selection="random", fast_d2=False, random_state=18)),
]


def fit_with_gap(settings, how, x, y):
    model = RawConTree(**settings, use_lds=how == "lds")
    if how == "anytime":
        model.fit_anytime(x, y)
    else:
        model.fit(x, y)
    return model


@pytest.mark.parametrize("how", ["fit", "lds", "anytime"])
@pytest.mark.parametrize("x, y, settings", PAST_THE_GAP)
def test_a_gap_is_never_exceeded_where_it_once_was(x, y, settings, how):
    x, y = np.array(x, dtype=np.float64), np.array(y, dtype=np.int64)
    optimum = optimal_continuous_error(x, y, settings["max_depth"])
    model = fit_with_gap(settings, how, x, y)
    assert optimum <= model.error <= optimum + settings["max_gap"]
    assert model.status == "error_bound_reached"
    check_continuous_tree(model, x, y, settings["max_depth"], 1)


def oracle_scale():
    """VELLIC_ORACLE_SCALE, or 0.2 under AddressSanitizer, else 1."""
    text = os.environ.get("VELLIC_ORACLE_SCALE")
    if text:
        return float(text)
    return 0.2 if SANITIZED else 1.0


def grid_case(rng):
    """10 to 16 rows of one or two features on an integer grid, two or three
    classes of which one is common: where children stop within their share
    of the gap and pruners lean on their errors."""
    rows = int(rng.integers(10, 17))
    grid = int(rng.choice([100, 1000]))
    x = rng.integers(0, grid, size=(rows, int(rng.integers(1, 3)))).astype(np.float64)
    classes = int(rng.integers(2, 4))
    common = rng.random(rows) < rng.uniform(0.6, 0.8)
    y = np.where(common, 0, rng.integers(1, classes, size=rows)).astype(np.int64)
    return x, y


def test_a_gap_under_an_error_bound_stays_within_the_gap_of_the_optimum():
    rng = np.random.default_rng(1)
    for case in range(max(1, int(200 * oracle_scale()))):
        x, y = grid_case(rng)
        depth = int(rng.integers(2, 4))
        min_sup = 2 if case % 7 == 6 else 1
        optimum = optimal_continuous_error(x, y, depth, min_sup)
        # No bound, or one the optimum lies below (above or below the root
        # leaf's error).
        bound = None if case % 4 != 3 else optimum + int(rng.integers(1, 3))
        heuristic = bool(case % 2)
        for how, split, fast_d2, gap in itertools.product(["fit", "lds", "anytime"], SPLITS, [False, True],
                                                          [1, 2, 3, 5]):
            for seed in range(4) if split == "random" else [case]:
                settings = dict(max_depth=depth, min_sup=min_sup, max_gap=gap, max_error=bound,
                                split_selection=split, sort_by_heuristic=heuristic, fast_d2=fast_d2,
                                random_state=seed)
                context = f"{how} optimum {optimum}: {settings} x={x.tolist()} y={y.tolist()}"
                model = fit_with_gap(settings, how, x, y)
                assert optimum <= model.error <= optimum + gap, context
                assert model.status in ("error_bound_reached", "optimal"), context
                check_continuous_tree(model, x, y, depth, min_sup)


@pytest.mark.parametrize("how", ["fit", "lds", "anytime"])
def test_a_tree_cut_short_by_the_clock_is_the_tree_reported(how):
    rng = np.random.default_rng(3)
    for limit in [1e-4, 1e-3, 1e-2]:
        x = rng.random((300, 4)).round(2)
        y = rng.integers(0, 3, size=300).astype(np.int64)
        model = RawConTree(max_depth=5, max_time=limit, use_lds=how == "lds")
        reports = []
        if how == "anytime":
            model.fit_anytime(x, y, lambda *report: reports.append(report))
            assert reports[-1][0] == model.error
        else:
            model.fit(x, y)
        error, depth = walked(model, x, y)
        assert error == model.error
        assert depth <= 5


# ------------------------------------------------------------------ classes

def test_an_absent_class_costs_no_time():
    # Labels 0 and 1 and, on one row, the largest label the data allows:
    # every class between is absent, and the search should not pay for them.
    rng = np.random.default_rng(0)
    rows = 3000
    x = rng.random((rows, 3))
    dense = (rng.random(rows) < 0.5).astype(np.int64)
    dense[0] = 1
    sparse = dense.copy()
    sparse[0] = rows - 1

    def seconds(y):
        best = float("inf")
        for _ in range(3):
            model = RawConTree(max_depth=2)
            model.fit(x, y)
            best = min(best, model.statistics["duration"])
        return best

    assert seconds(sparse) < 6 * seconds(dense) + 0.05
