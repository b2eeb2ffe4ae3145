"""`RawConTree.fit_anytime`: ConTree-LDS pass by pass, whatever `use_lds`
says. The callback hears of every pass that lowers the error, with an int
error, the seconds since the search started and a status that is
"budget_exhausted" for every pass another pass follows (such a tree is not
proven optimal); the status kept afterwards is the search's final one. A
callback is optional, is found not callable only when first called, and
ends the call with its own exception, storing nothing."""
import numpy as np
import pytest

from fixtures import KEYS, continuous_case, continuous_data, explained
from oracle import check_continuous_tree, continuous_anytime, optimal_continuous_error
from vellic._native.contree import RawConTree

NOT_FITTED = "this estimator has not been fitted yet"
SPLITS = ["mid", "first", "random"]


def statistics_without_duration(model):
    statistics = model.statistics
    del statistics["duration"]
    return statistics


def results(model):
    return model.tree_arrays(), statistics_without_duration(model), model.status


def assert_same_results(a, b):
    for key in KEYS:
        np.testing.assert_array_equal(a[0][key], b[0][key], err_msg=key)
    assert a[1:] == b[1:]


@pytest.mark.parametrize("split", SPLITS)
@pytest.mark.parametrize("sort_by_heuristic", [False, True])
@pytest.mark.parametrize("schedule", ["diagonal", "square"])
def test_anytime_reports_and_finds_the_optimal_tree(split, sort_by_heuristic, schedule):
    rng = np.random.default_rng(SPLITS.index(split) * 4 + 2 * sort_by_heuristic + (schedule == "square"))
    for case in range(20):
        x, y, depth, min_sup, fast_d2 = continuous_case(rng)
        settings = dict(max_depth=depth, min_sup=min_sup, fast_d2=fast_d2, split_selection=split,
                        sort_by_heuristic=sort_by_heuristic, budget_schedule=schedule, random_state=case)
        with explained(f"case {case}: {settings}\nx={x.tolist()}\ny={y.tolist()}"):
            model = RawConTree(**settings)
            continuous_anytime(model, x, y)
            assert model.status == "optimal"
            assert model.error == optimal_continuous_error(x, y, depth, min_sup)
            check_continuous_tree(model, x, y, depth, min_sup)


@pytest.mark.parametrize("split", SPLITS)
def test_larger_data_reports_every_improvement(split):
    x, y = continuous_data(5, rows=120, features=5)
    model = RawConTree(max_depth=3, split_selection=split, random_state=1)
    reports = continuous_anytime(model, x, y)
    assert len(reports) >= 2, "the greedy first pass is improved on"
    assert model.status == "optimal"
    reference = RawConTree(max_depth=3)
    reference.fit(x, y)
    assert model.error == reference.error


def test_a_depth_two_search_is_one_proven_pass():
    x, y = continuous_data(6)
    model = RawConTree(max_depth=2, fast_d2=True)
    reports = continuous_anytime(model, x, y)
    assert [status for _, _, status in reports] == ["optimal"]
    assert model.status == "optimal"


@pytest.mark.parametrize("split", SPLITS)
def test_a_cut_pass_is_reported_as_unproven_even_when_nothing_improves_on_it(split):
    # Feature 0 cut at 3 is the best split, and the Gini order tries it
    # first: the greedy first pass finds the optimal tree, but, cut by the
    # feature budget (feature 1 is left out), it proves nothing. The later
    # passes only prove it.
    x = np.array([[1.0, 1.0], [2.0, 2.0], [3.0, 1.0], [4.0, 2.0], [5.0, 1.0], [6.0, 2.0]])
    y = np.array([0, 0, 0, 1, 1, 0], dtype=np.int64)
    model = RawConTree(max_depth=1, split_selection=split, sort_by_heuristic=True, random_state=0)
    reports = continuous_anytime(model, x, y)
    assert [(error, status) for error, _, status in reports] == [(1, "budget_exhausted")]
    assert model.status == "optimal" and model.error == 1


# ---------------------------------------------------------------- the callback

@pytest.mark.parametrize("use_lds", [False, True])
def test_no_callback_none_and_a_callback_store_the_same_result(use_lds):
    x, y = continuous_data(8, rows=60)
    outcomes = []
    for call in (lambda m: m.fit_anytime(x, y), lambda m: m.fit_anytime(x, y, None),
                 lambda m: m.fit_anytime(x, y, callback=None), lambda m: m.fit_anytime(x, y, lambda *a: None)):
        model = RawConTree(max_depth=3, use_lds=use_lds, split_selection="random", random_state=9)
        assert call(model) is None
        outcomes.append(results(model))
    for outcome in outcomes[1:]:
        assert_same_results(outcome, outcomes[0])
    # the same passes as `fit` with `use_lds`
    model = RawConTree(max_depth=3, use_lds=True, split_selection="random", random_state=9)
    model.fit(x, y)
    assert_same_results(results(model), outcomes[0])


def test_seeded_random_repeats_its_reports():
    x, y = continuous_data(9, rows=80)
    runs = []
    for _ in range(3):
        model = RawConTree(max_depth=3, split_selection="random", random_state=77)
        reports = continuous_anytime(model, x, y)
        runs.append(([(error, status) for error, _, status in reports], results(model)))
    for reports, outcome in runs[1:]:
        assert reports == runs[0][0]
        assert_same_results(outcome, runs[0][1])


class Boom(Exception):
    pass


@pytest.mark.parametrize("fitted_before", [False, True])
def test_a_raising_callback_ends_the_call_and_stores_nothing(fitted_before):
    x, y = continuous_data(10, rows=60)
    model = RawConTree(max_depth=3)
    if fitted_before:
        model.fit(x[:20], y[:20])
        before = results(model)
    raised = Boom("stop")
    calls = []

    def callback(error, seconds, status):
        calls.append(error)
        raise raised

    with pytest.raises(Boom) as caught:
        model.fit_anytime(x, y, callback)
    assert caught.value is raised
    assert len(calls) == 1, "the first report ends the call"
    if fitted_before:
        assert_same_results(results(model), before)
    else:
        with pytest.raises(RuntimeError, match=f"^{NOT_FITTED}$"):
            model.tree_arrays()


def test_a_callback_that_is_not_callable_fails_at_its_first_call():
    x, y = continuous_data(11, rows=40)
    model = RawConTree(max_depth=2)
    # refusals of the data and the parameters come first
    with pytest.raises(ValueError, match="^X has 40 rows but y has 39 labels$"):
        model.fit_anytime(x, y[:-1], 5)
    with pytest.raises(ValueError, match="^invalid min_sup"):
        RawConTree(min_sup=0).fit_anytime(x, y, 5)
    with pytest.raises(TypeError, match="'int' object is not callable"):
        model.fit_anytime(x, y, 5)
    with pytest.raises(RuntimeError, match=f"^{NOT_FITTED}$"):
        model.status


def uses(model, x, y):
    """Every use of the object, with the message it must fail with while a
    fit holds it."""
    shared, exclusive = "Already mutably borrowed", "Already borrowed"
    return {
        "status": (lambda: model.status, shared),
        "error": (lambda: model.error, shared),
        "statistics": (lambda: model.statistics, shared),
        "tree_arrays": (lambda: model.tree_arrays(), shared),
        "fit": (lambda: model.fit(x, y), exclusive),
        "fit_anytime": (lambda: model.fit_anytime(x, y), exclusive),
    }


def failure_of(use):
    try:
        use()
    except RuntimeError as error:
        return str(error)
    return None


@pytest.mark.parametrize("fitted_before", [False, True])
def test_every_use_from_inside_the_callback_fails_at_once(fitted_before):
    x, y = continuous_data(12, rows=60)
    model = RawConTree(max_depth=3)
    if fitted_before:
        model.fit(x, y)
    seen = []

    def callback(error, seconds, status):
        seen.append({name: failure_of(use) for name, (use, _) in uses(model, x, y).items()})

    model.fit_anytime(x, y, callback)
    assert seen
    expected = {name: message for name, (_, message) in uses(model, x, y).items()}
    assert all(failures == expected for failures in seen)
    # caught inside the callback, the failures leave the fit to finish
    assert model.status == "optimal"
    check_continuous_tree(model, x, y, 3, 1)


def test_a_use_from_the_callback_that_propagates_ends_the_call():
    x, y = continuous_data(13, rows=40)
    model = RawConTree(max_depth=3)

    def callback(error, seconds, status):
        model.status

    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        model.fit_anytime(x, y, callback)
    with pytest.raises(RuntimeError, match=f"^{NOT_FITTED}$"):
        model.status
    model.fit_anytime(x, y, lambda *report: None)
    assert model.status == "optimal"


def test_a_pass_that_runs_out_of_time_ends_the_call_with_its_status():
    x, y = continuous_data(14, rows=400, features=6)
    model = RawConTree(max_depth=4, fast_d2=False, max_time=1e-9)
    reports = continuous_anytime(model, x, y)
    assert [status for _, _, status in reports] == ["time_limit"]
    assert model.status == "time_limit"
    check_continuous_tree(model, x, y, 4, 1)
