"""`RawConTree.fit` against an exhaustive search on tiny random data, for
ConTree and ConTree-LDS and every split strategy; every returned tree is
walked over its training rows, which must reproduce each node's error,
and `apply` must send every row where the walk did. Also the statuses the
settings lead to, the parameter checks made when a fit starts, and seeded
repeats."""
import numpy as np
import pytest

from fixtures import KEYS, continuous_case, continuous_data, explained
from oracle import check_continuous_tree, optimal_continuous_error
from vellic._native.contree import RawConTree

SPLITS = ["mid", "first", "random"]
RNG = np.random.default_rng


def statistics_without_duration(model):
    statistics = model.statistics
    del statistics["duration"]
    return statistics


@pytest.mark.parametrize("use_lds", [False, True])
@pytest.mark.parametrize("split", SPLITS)
@pytest.mark.parametrize("sort_by_heuristic", [False, True])
def test_fit_finds_the_optimal_tree(use_lds, split, sort_by_heuristic):
    rng = RNG(["mid", "first", "random"].index(split) * 4 + 2 * use_lds + sort_by_heuristic)
    for case in range(30):
        x, y, depth, min_sup, fast_d2 = continuous_case(rng)
        settings = dict(max_depth=depth, min_sup=min_sup, fast_d2=fast_d2, split_selection=split,
                        sort_by_heuristic=sort_by_heuristic, use_lds=use_lds, random_state=case)
        with explained(f"case {case}: {settings}\nx={x.tolist()}\ny={y.tolist()}"):
            model = RawConTree(**settings)
            model.fit(x, y)
            assert model.status == "optimal"
            assert model.error == optimal_continuous_error(x, y, depth, min_sup)
            check_continuous_tree(model, x, y, depth, min_sup)
            assert model.statistics["n_samples"] == len(y)
            assert model.statistics["n_features"] == x.shape[1]


@pytest.mark.parametrize("seed", [0, 1])
def test_every_search_agrees_on_the_optimum_of_larger_data(seed):
    # too large for the exhaustive search; the searches check each other
    x, y = continuous_data(seed, rows=60)
    errors = {}
    for use_lds in (False, True):
        for split in SPLITS:
            for sort_by_heuristic in (False, True):
                for fast_d2 in (False, True):
                    if split == "first" and not fast_d2:
                        continue  # one threshold at a time down to the leaves: minutes
                    settings = dict(max_depth=3, split_selection=split, sort_by_heuristic=sort_by_heuristic,
                                    use_lds=use_lds, fast_d2=fast_d2, random_state=seed)
                    model = RawConTree(**settings)
                    model.fit(x, y)
                    with explained(str(settings)):
                        assert model.status == "optimal"
                        check_continuous_tree(model, x, y, 3, 1)
                    errors[tuple(settings.items())] = model.error
    assert len(set(errors.values())) == 1, errors


# ---------------------------------------------------------------- statuses

X = np.array([[1.0, 6.0], [2.0, 5.0], [3.0, 1.0], [4.0, 4.0], [5.0, 2.0], [6.0, 3.0], [7.0, 7.0], [8.0, 0.0]])
Y = np.array([0, 0, 1, 1, 0, 1, 0, 1], dtype=np.int64)
ONE_CLASS = np.ones(len(X), dtype=np.int64)
LEAF_ERROR = 4  # four of each class


# (settings, labels, status, error, a single leaf)
STATUSES = [
    ({}, ONE_CLASS, "optimal", 0, True),
    ({"max_gap": 1}, ONE_CLASS, "error_bound_reached", 0, True),
    ({"max_depth": 0}, Y, "optimal", LEAF_ERROR, True),
    ({"max_gap": LEAF_ERROR}, Y, "error_bound_reached", LEAF_ERROR, True),
    ({"max_gap": 10**6}, Y, "error_bound_reached", LEAF_ERROR, True),
    ({"use_lds": True}, ONE_CLASS, "optimal", 0, True),
    ({"use_lds": True, "max_depth": 0}, Y, "optimal", LEAF_ERROR, True),
    ({"max_depth": 1}, Y, "optimal", optimal_continuous_error(X, Y, 1), False),
    ({"max_depth": 1, "use_lds": True}, Y, "optimal", optimal_continuous_error(X, Y, 1), False),
]


@pytest.mark.parametrize("settings, y, status, error, leaf", STATUSES)
def test_statuses(settings, y, status, error, leaf):
    model = RawConTree(**settings)
    model.fit(X, y)
    assert model.status == status
    assert model.error == error
    arrays = check_continuous_tree(model, X, y, settings.get("max_depth", 3), 1)
    assert (len(arrays["children_left"]) == 1) == leaf


@pytest.mark.parametrize("use_lds", [False, True])
def test_a_time_limit_keeps_the_best_tree_found(use_lds):
    x, y = continuous_data(7, rows=400, features=6)
    model = RawConTree(max_depth=4, fast_d2=False, max_time=1e-9, use_lds=use_lds)
    model.fit(x, y)
    assert model.status == "time_limit"
    check_continuous_tree(model, x, y, 4, 1)
    assert model.error <= int(len(y) - np.bincount(y).max())


# ---------------------------------------------------------------- parameter checks

# (settings, rows, message): checked against the data when a fit starts
INVALID = [
    ({"min_sup": 0}, 8, "invalid min_sup: must be at least 1"),
    ({"min_sup": 5}, 8, "invalid min_sup: 5 leaves no room for a split with n_samples=8"),
    ({"min_sup": 2**63}, 8, f"invalid min_sup: {2**63} leaves no room for a split with n_samples=8"),
    ({"min_sup": 2}, 3, "invalid min_sup: 2 leaves no room for a split with n_samples=3"),
    ({"max_time": 0.0}, 8, "invalid max_time: must be a positive number of seconds"),
    ({"max_time": -1}, 8, "invalid max_time: must be a positive number of seconds"),
    ({"max_time": float("nan")}, 8, "invalid max_time: must be a positive number of seconds"),
    # min_sup is checked before max_time
    ({"min_sup": 0, "max_time": 0.0}, 8, "invalid min_sup: must be at least 1"),
]

FITS = {
    "fit": lambda settings: (RawConTree(**settings), "fit"),
    "fit with use_lds": lambda settings: (RawConTree(use_lds=True, **settings), "fit"),
    "fit_anytime": lambda settings: (RawConTree(**settings), "fit_anytime"),
}


@pytest.mark.parametrize("fit", list(FITS))
@pytest.mark.parametrize("settings, rows, message", INVALID)
def test_parameters_the_data_refuses(fit, settings, rows, message):
    model, method = FITS[fit](settings)
    calls = []
    arguments = (X[:rows], Y[:rows]) + ((lambda *report: calls.append(report),) if method == "fit_anytime" else ())
    with pytest.raises(ValueError) as raised:
        getattr(model, method)(*arguments)
    assert type(raised.value) is ValueError
    assert str(raised.value) == message
    assert calls == [], "no pass ran"


@pytest.mark.parametrize("fit", list(FITS))
def test_a_failed_second_fit_keeps_the_first_result(fit):
    model, method = FITS[fit]({"min_sup": 3, "max_depth": 2})
    getattr(model, method)(X, Y)
    before = model.tree_arrays(), model.statistics, model.status, model.error
    with pytest.raises(ValueError, match="leaves no room for a split"):
        getattr(model, method)(X[:5], Y[:5])
    arrays, statistics, status, error = before
    for key in KEYS:
        np.testing.assert_array_equal(model.tree_arrays()[key], arrays[key])
    assert (model.statistics, model.status, model.error) == (statistics, status, error)
    # and a successful one replaces it
    getattr(model, method)(X[:6], ONE_CLASS[:6])
    assert model.error == 0 and model.statistics["n_samples"] == 6


# ---------------------------------------------------------------- repeats

@pytest.mark.parametrize("use_lds", [False, True])
@pytest.mark.parametrize("split", SPLITS)
def test_seeded_fits_repeat(use_lds, split):
    x, y = continuous_data(3, rows=60)
    runs = []
    for _ in range(3):
        model = RawConTree(max_depth=3, split_selection=split, use_lds=use_lds, random_state=2024)
        model.fit(x, y)
        runs.append((model.tree_arrays(), statistics_without_duration(model), model.status))
    for arrays, statistics, status in runs[1:]:
        for key in KEYS:
            np.testing.assert_array_equal(arrays[key], runs[0][0][key], err_msg=key)
        assert (statistics, status) == runs[0][1:]


def test_unseeded_random_fits_still_find_the_optimum():
    x, y = continuous_data(4, rows=60)
    reference = RawConTree(max_depth=3)
    reference.fit(x, y)
    for _ in range(3):
        model = RawConTree(max_depth=3, split_selection="random")
        model.fit(x, y)
        assert model.status == "optimal" and model.error == reference.error


# ---------------------------------------------------------------- max_error

@pytest.mark.parametrize("fit", list(FITS))
def test_max_error_is_exclusive(fit):
    # Only trees whose error lies below max_error are searched; with none,
    # the tree is the root leaf.
    x, y = continuous_data(3, rows=60)
    optimum = optimal_continuous_error(x, y, 1)
    leaf = int(len(y) - np.bincount(y).max())
    assert 0 < optimum < leaf
    for max_error, expected in ((0, leaf), (optimum, leaf), (optimum + 1, optimum), (2**64 - 1, optimum)):
        model, method = FITS[fit]({"max_depth": 1, "max_error": max_error})
        getattr(model, method)(x, y)
        with explained(f"max_error {max_error}"):
            assert model.error == expected
            arrays = check_continuous_tree(model, x, y, 1, 1)
            assert (len(arrays["children_left"]) == 1) == (expected == leaf)
