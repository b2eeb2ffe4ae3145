"""A search that dives as deep as the rows holds a few views' worth of rows,
not one per level: 20,000 rows of one feature with alternating labels and
a `max_depth` close to the rows, where ConTree-LDS's greedy first pass and
split selection "first" cut one row off at a time. Held one per level, the
views of that dive would take about 4 GB; in a process whose address space
is capped a few hundred megabytes above what it holds before the fits,
every form of the dive ends with the optimal error 0. (The Gini order under
"first" is left out: its later passes search for minutes here.)"""
import os
import subprocess
import sys
import textwrap

import pytest

from memory import CAP_ADDRESS_SPACE, SANITIZED

CAPPED = textwrap.dedent("""
    import sys
    import numpy as np
    from vellic._native.contree import RawConTree

    rows = 20000
    x = np.arange(rows, dtype=np.float64).reshape(-1, 1)
    y = (np.arange(rows) % 2).astype(np.int64)

""") + CAP_ADDRESS_SPACE + textwrap.dedent("""
    fits = [
        ("lds", dict(use_lds=True), False),
        ("lds-first", dict(use_lds=True, split_selection="first"), False),
        ("anytime", dict(), True),
        ("first", dict(split_selection="first"), False),
    ]
    for name, options, anytime in fits:
        model = RawConTree(max_depth=rows - 10, **options)
        try:
            if anytime:
                model.fit_anytime(x, y, lambda *report: None)
            else:
                model.fit(x, y)
            print(name, model.error, model.status)
        except MemoryError:
            print(name, "MemoryError")
""")


@pytest.mark.skipif(SANITIZED, reason="the sanitizer needs its address space")
def test_a_dive_as_deep_as_the_rows_fits_in_bounded_memory():
    # One malloc arena: the dive runs on a thread per stack segment, and each
    # thread's own arena would reserve address space that it never touches.
    env = dict(os.environ, MALLOC_ARENA_MAX="1")
    result = subprocess.run([sys.executable, "-c", CAPPED, "400"], capture_output=True, text=True, timeout=300,
                            env=env)
    assert result.returncode == 0, result.stderr
    lines = [line.split() for line in result.stdout.splitlines()]
    assert [line[0] for line in lines] == ["lds", "lds-first", "anytime", "first"], result.stdout
    for line in lines:
        assert line[1:] == ["0", "optimal"], result.stdout
