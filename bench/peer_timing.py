"""Timing of in-process Python peers for the *_vs_peers.sh scripts."""
import time


def report(work):
    """Prints "name milliseconds" for each callable in work: the best of three runs."""
    for name, run in work.items():
        best = None
        for _ in range(3):
            start = time.perf_counter()
            run()
            elapsed = (time.perf_counter() - start) * 1000
            best = elapsed if best is None else min(best, elapsed)
        print(name, best)
