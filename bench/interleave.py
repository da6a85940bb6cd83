#!/usr/bin/env python3
"""Times shell commands round by round, each once per round in an order that
rotates from round to round, so that a busy machine slows every command
alike. Prints one line per command: name, median, lowest and highest wall
time in seconds, and the median CPU time (user + system) of the command's
processes.

    interleave.py [--rounds N] [--warmup N] NAME COMMAND [NAME COMMAND ...]

Each command runs through /bin/sh; it writes its own output to files. A
command that fails stops the run (its output would not be the work timed).
"""
import os
import resource
import statistics
import subprocess
import sys
import time


def run(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    rc = subprocess.call(["/bin/sh", "-c", cmd])
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if rc != 0:
        sys.exit(f"interleave: exit status {rc}: {cmd}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main(argv):
    rounds, warmup = 5, 1
    while argv and argv[0].startswith("--"):
        opt = argv.pop(0)
        if opt == "--rounds":
            rounds = int(argv.pop(0))
        elif opt == "--warmup":
            warmup = int(argv.pop(0))
        else:
            sys.exit(f"interleave: unknown option {opt}")
    if not argv or len(argv) % 2:
        sys.exit(__doc__)
    names, cmds = argv[0::2], argv[1::2]
    walls = {n: [] for n in names}
    cpus = {n: [] for n in names}
    for r in range(warmup + rounds):
        order = list(range(len(names)))
        k = r % len(order)
        order = order[k:] + order[:k]
        for i in order:
            wall, cpu = run(cmds[i])
            if r >= warmup:
                walls[names[i]].append(wall)
                cpus[names[i]].append(cpu)
    for n in names:
        w = walls[n]
        print(f"{n} {statistics.median(w):.4f} {min(w):.4f} {max(w):.4f} {statistics.median(cpus[n]):.4f}")


if __name__ == "__main__":
    main(sys.argv[1:])
