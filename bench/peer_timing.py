"""Timing of peers for the *_vs_peers.sh scripts: in-process Python peers, and whole command lines."""
import os
import statistics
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


def _run_pipeline(stages, output):
    """Runs argument lists connected by pipes, the last one writing to output; waits for all and
    returns the processor time they took together, in milliseconds."""
    devnull = os.open(os.devnull, os.O_RDWR)
    sink = os.open(output, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644) if output else devnull
    pids = []
    source = devnull
    for i, argv in enumerate(stages):
        last = i == len(stages) - 1
        read_end, write_end = (None, sink) if last else os.pipe()
        actions = [(os.POSIX_SPAWN_DUP2, source, 0), (os.POSIX_SPAWN_DUP2, write_end, 1),
                   (os.POSIX_SPAWN_DUP2, devnull, 2)]
        pids.append(os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions))
        if source != devnull:
            os.close(source)
        if not last:
            os.close(write_end)
            source = read_end
    cpu = 0.0
    for pid in pids:
        usage = os.wait4(pid, 0)[2]
        cpu += (usage.ru_utime + usage.ru_stime) * 1000
    if sink != devnull:
        os.close(sink)
    os.close(devnull)
    return cpu


def command_medians(commands, runs):
    """Median milliseconds of whole command lines, start-up included: {name: (wall, processor)}.
    commands maps a name to (stages, output): argument lists joined by pipes and the file the
    last one writes (None: discarded). The commands take turns, one run each per round, so that a
    change in the machine's load reaches all of them alike; every command runs once before the
    timed rounds. Processor time (user + system of every process) is less sensitive to other
    work on the machine than wall time."""
    wall = {name: [] for name in commands}
    cpu = {name: [] for name in commands}
    for round_number in range(runs + 1):
        for name, (stages, output) in commands.items():
            start = time.perf_counter()
            used = _run_pipeline(stages, output)
            if round_number:
                wall[name].append((time.perf_counter() - start) * 1000)
                cpu[name].append(used)
    return {name: (statistics.median(wall[name]), statistics.median(cpu[name])) for name in commands}
