"""What the thread tests share: running a call in another thread, and
measuring how long the calling thread went without running Python while a
fit ran there."""
import threading
import time


def run_in_thread(target):
    """Starts `target` in a new thread; returns the thread and a dict that
    gets "result" or "error" (the exception it raised)."""
    outcome = {}

    def run():
        try:
            outcome["result"] = target()
        except BaseException as error:  # reported by the test
            outcome["error"] = error

    thread = threading.Thread(target=run)
    thread.start()
    return thread, outcome


def longest_stall(fit_call):
    """Runs `fit_call` in a thread and, while it runs, the longest time this
    thread went without running Python. A fit holding the interpreter lock
    for its search would stall it for about the whole fit."""
    thread, outcome = run_in_thread(fit_call)
    start = last = time.perf_counter()
    stall = 0.0
    while thread.is_alive():
        now = time.perf_counter()
        stall = max(stall, now - last)
        last = now
    seconds = time.perf_counter() - start
    thread.join()
    assert "error" not in outcome, outcome.get("error")
    return stall, seconds
