#!/usr/bin/env python3
"""What each replay costs the hall to play back, beside what its bytes buy there: the game's
headless replay (as the hall's child runs it, `--replay FILE --headless --report`), its CPU time
the best of three, against brevanox-hall's default allowance of 1 s and 40 us a byte.

Usage: scripts/playback_cost.py BINARY REPLAY...
   e.g. scripts/playback_cost.py build/brevanox tests/replays/*.rep tests/hall/replays/*.rep
"""

import os
import resource
import subprocess
import sys
import tempfile

FLOOR_SECONDS = 1.0
MICROS_PER_BYTE = 40.0
CAP_SECONDS = 60.0


def cost(binary, replay):
    """(CPU seconds, recorded seconds, status) of one headless playback."""
    with tempfile.TemporaryDirectory() as work:
        report = os.path.join(work, "report.txt")
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        done = subprocess.run([binary, "--replay", os.path.abspath(replay), "--headless",
                               "--report", report], cwd=work, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        recorded = 0.0
        if os.path.exists(report):
            for line in open(report):
                if line.startswith("recorded "):
                    recorded = float(line.split()[1])
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        return cpu, recorded, done.returncode


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    print("| replay | bytes | recorded s | status | CPU s | us per byte | bought s | fits |")
    print("|---|---|---|---|---|---|---|---|")
    for replay in sys.argv[2:]:
        size = os.path.getsize(replay)
        runs = [cost(binary, replay) for _ in range(3)]
        cpu = min(run[0] for run in runs)
        recorded, status = runs[0][1], runs[0][2]
        bought = min(CAP_SECONDS, FLOOR_SECONDS + MICROS_PER_BYTE * size / 1e6)
        name = os.path.basename(replay)
        print(f"| {name} | {size} | {recorded:.1f} | {status} | {cpu:.3f} | "
              f"{cpu / size * 1e6:.1f} | {bought:.3f} | {'yes' if cpu <= bought else 'NO'} |")


if __name__ == "__main__":
    main()
