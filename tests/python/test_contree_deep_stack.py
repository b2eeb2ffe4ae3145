"""A huge `max_depth` costs no more stack than the search reaches: in a
process whose address space is capped (RLIMIT_AS counts every reservation,
touched or not), a fit with `max_depth=2**63` succeeds wherever the same fit
with `max_depth=1000` does, and finds the same tree."""
import subprocess
import sys
import textwrap

import pytest

from memory import CAP_ADDRESS_SPACE, SANITIZED

CAPPED = textwrap.dedent("""
    import sys
    import numpy as np
    from vellic._native.contree import RawConTree

    # Four distinct values per feature: no path splits more than nine times,
    # however deep the search may go.
    rng = np.random.default_rng(3)
    x = np.ascontiguousarray(rng.integers(0, 4, size=(20000, 3)).astype(np.float64))
    y = ((x[:, 0] + x[:, 1] > 3) ^ (rng.random(20000) < 0.1)).astype(np.int64)

""") + CAP_ADDRESS_SPACE + textwrap.dedent("""
    for depth in (1000, 2**63, 2**64 - 1):
        for use_lds in (False, True):
            model = RawConTree(max_depth=depth, use_lds=use_lds)
            try:
                model.fit(x, y)
                print(depth, use_lds, model.error, model.status)
            except MemoryError:
                print(depth, use_lds, "MemoryError")
""")


@pytest.mark.skipif(SANITIZED, reason="the sanitizer needs its address space")
def test_huge_max_depth_fits_where_a_bounded_one_does():
    # 20,000 rows: a stack reserved for as many levels would take 160 MB.
    result = subprocess.run([sys.executable, "-c", CAPPED, "120"], capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.split("\n")[:6]
    bounded = {line.split()[1]: line.split()[2:] for line in lines if line.startswith("1000 ")}
    assert len(lines) == 6 and len(bounded) == 2, result.stdout
    for line in lines:
        depth, use_lds, *outcome = line.split()
        assert outcome == bounded[use_lds], result.stdout
        assert outcome[1] == "optimal", result.stdout
