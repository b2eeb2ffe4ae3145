"""Plain reference computations for the search tests: the brute-force optimal
misclassification of bounded-depth trees over 0/1 features, and the leaf
errors of a tree recomputed from the rows that reach each leaf."""
import numpy as np


def leaf_error(y, n_classes):
    """Rows of `y` outside its most frequent class."""
    if len(y) == 0:
        return 0
    return len(y) - int(np.bincount(y, minlength=n_classes).max())


def optimal_error(x, y, depth, min_sup=1):
    """The least misclassification of any tree of at most `depth` splits per
    path whose every split keeps at least `min_sup` rows on both sides."""
    n_classes = int(y.max()) + 1

    def best(rows, d):
        error = leaf_error(y[rows], n_classes)
        if d == 0 or error == 0:
            return error
        for f in range(x.shape[1]):
            left = rows[x[rows, f] == 0]
            right = rows[x[rows, f] == 1]
            if len(left) >= min_sup and len(right) >= min_sup:
                error = min(error, best(left, d - 1) + best(right, d - 1))
        return error

    return best(np.arange(len(y)), depth)


def reached_leaf_errors(arrays, leaves, y):
    """For each leaf that some row reaches: the rows there whose label is not
    the leaf's value."""
    errors = {}
    for leaf in np.unique(leaves):
        labels = y[leaves == leaf]
        errors[int(leaf)] = int(np.count_nonzero(labels != arrays["value"][leaf]))
    return errors
