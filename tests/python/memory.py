"""What repeated calls leave behind: Python blocks and resident bytes
gained over many rounds, for the tests that look for leaks of Python objects
and of native searches."""
import gc
import os
import sys

# AddressSanitizer holds freed memory in quarantine, so resident size grows
# under it without any leak.
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")


def rss_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGESIZE")


def grow(rounds, once):
    """Python blocks and resident bytes gained over `rounds` calls of `once`,
    after a warm-up that fills the caches the interpreter keeps. A leaked
    object of any kind, however small, is one more allocated block per
    round; the block count does not see the interpreter's one-off growth of
    its own tables (a single large allocation), which byte counts would."""
    for _ in range(200):
        once()
    gc.collect()
    blocks_before = sys.getallocatedblocks()
    rss_before = rss_bytes()
    for _ in range(rounds):
        once()
    gc.collect()
    return sys.getallocatedblocks() - blocks_before, rss_bytes() - rss_before
