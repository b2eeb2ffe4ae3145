"""What thousands of `RawConTree` fits leave behind: nothing. Each round
makes arrays, datasets, searches, result dicts, callback arguments or
exceptions; a leak of any one of them keeps a Python block per round, and
a native leak of a whole search shows in the resident size."""
import numpy as np
import pytest

from fixtures import continuous_data
from memory import SANITIZED, grow
from vellic._native.contree import RawConTree

ROUNDS = 2000
X, Y = continuous_data(30, rows=30, features=3)


class Boom(Exception):
    pass


def fit(use_lds):
    def once():
        model = RawConTree(max_depth=3, use_lds=use_lds, split_selection="random", random_state=1)
        model.fit(X, Y)
        model.tree_arrays()
        model.statistics
    return once


def fit_anytime_with_callback():
    reports = []
    model = RawConTree(max_depth=3)
    model.fit_anytime(X, Y, lambda *report: reports.append(report))
    model.tree_arrays()


def raising_callback():
    def callback(error, seconds, status):
        raise Boom("from the callback")
    try:
        RawConTree(max_depth=3).fit_anytime(X, Y, callback)
    except Boom:
        pass


def refused_fits():
    model = RawConTree(max_depth=2)
    for x, y in ((X, Y[:-1]), (X.T, Y), (np.full_like(X, np.nan), Y)):
        try:
            model.fit(x, y)
        except ValueError:
            pass
    try:
        RawConTree(min_sup=0).fit_anytime(X, Y, lambda *report: None)
    except ValueError:
        pass
    try:
        RawConTree(split_selection="median")
    except ValueError:
        pass


def refit_one_object():
    if not hasattr(refit_one_object, "model"):
        refit_one_object.model = RawConTree(max_depth=2)
    refit_one_object.model.fit(X, Y)
    refit_one_object.model.fit_anytime(X, Y, lambda *report: None)


LOOPS = {
    "fit": fit(False),
    "fit with use_lds": fit(True),
    "fit_anytime with a callback": fit_anytime_with_callback,
    "a callback that raises": raising_callback,
    "refused fits and settings": refused_fits,
    "refits of one object": refit_one_object,
}


@pytest.mark.parametrize("name", list(LOOPS))
def test_memory_stays_flat_over_thousands_of_fits(name):
    blocks, resident = grow(ROUNDS, LOOPS[name])
    assert blocks < ROUNDS // 20, f"{blocks} blocks kept over {ROUNDS} rounds"
    if not SANITIZED:
        assert resident < 32 * 2**20, f"{resident} resident bytes gained over {ROUNDS} rounds"
