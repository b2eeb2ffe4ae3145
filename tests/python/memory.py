"""What repeated calls leave behind: Python blocks and resident bytes
gained over many rounds, for the tests that look for leaks of Python objects
and of native searches."""
import gc
import os
import sys
import textwrap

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


# Lines of a child script, after its imports and data: from here on its
# address space is capped at its size so far plus sys.argv[1] megabytes
# (RLIMIT_AS counts every reservation, touched or not).
CAP_ADDRESS_SPACE = textwrap.dedent("""
    import resource

    def address_space():
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("VmSize:"):
                    return int(line.split()[1]) * 1024

    headroom = int(sys.argv[1]) << 20
    resource.setrlimit(resource.RLIMIT_AS, (address_space() + headroom, resource.getrlimit(resource.RLIMIT_AS)[1]))
""")
