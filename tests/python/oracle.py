"""Plain reference computations for the search tests: the brute-force optimal
cost of bounded-depth trees over 0/1 features (misclassification or any
leaf cost), and the leaf errors of a tree recomputed from the rows that reach
each leaf."""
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
    return optimal_cost(bit_columns(x), len(y), lambda rows: leaf_error(y[mask_rows(rows)], n_classes),
                        depth, min_sup)


def reached_leaf_errors(arrays, leaves, y):
    """For each leaf that some row reaches: the rows there whose label is not
    the leaf's value."""
    errors = {}
    for leaf in np.unique(leaves):
        labels = y[leaves == leaf]
        errors[int(leaf)] = int(np.count_nonzero(labels != arrays["value"][leaf]))
    return errors


def bit_columns(x):
    """Each column of a 0/1 matrix as an int whose bit r is row r's value."""
    return [sum(1 << int(r) for r in np.flatnonzero(column == 1)) for column in np.asarray(x).T]


def mask_rows(mask):
    """The row indices of a bitmask, ascending."""
    rows = []
    while mask:
        low = mask & -mask
        rows.append(low.bit_length() - 1)
        mask ^= low
    return rows


def optimal_cost(columns, n_rows, cost, depth, min_sup=1):
    """The least sum of leaf costs of any tree of at most `depth` splits per
    path whose every split keeps at least `min_sup` rows on both sides.
    `columns` come from `bit_columns`; `cost(mask)` scores a leaf holding the
    rows of the bitmask and must not be negative. Searched exhaustively,
    memoised by row set."""
    everything = (1 << n_rows) - 1
    leaf = {}
    best = {}

    def leaf_cost(rows):
        if rows not in leaf:
            leaf[rows] = cost(rows)
        return leaf[rows]

    def search(rows, d):
        key = (rows, d)
        if key in best:
            return best[key]
        value = leaf_cost(rows)
        if d > 0 and value != 0:
            for column in columns:
                ones = rows & column
                zeros = rows & ~column
                if ones.bit_count() >= min_sup and zeros.bit_count() >= min_sup:
                    value = min(value, search(zeros, d - 1) + search(ones, d - 1))
        best[key] = value
        return value

    return search(everything, depth)


def misclassification(counts):
    """The native error as a Python error function: rows outside the
    largest class, predicting the last of equally large classes."""
    if not counts:
        return 0.0, 0.0
    best = max(range(len(counts)), key=lambda c: (counts[c], c))
    return float(sum(counts) - counts[best]), float(best)
