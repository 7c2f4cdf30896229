#!/usr/bin/env python3
"""What following a live game costs beside playing its whole run once: each recording streamed
as the game streams it (a piece every 1.5 s of recorded play, by build/brevanox_live_pieces),
then `brevanox --replay run.rep --headless --follow` fed the runs so far one by one as the hall
feeds its follower (the file replaced by a rename, then a line on its standard input, the next
only after its `live` line), against `--replay FILE --headless --report` of the whole run. CPU
times are the best of three.

Usage: scripts/follow_cost.py BUILD_DIR REPLAY...
   e.g. scripts/follow_cost.py build tests/hall/replays/climb-20min.rep tests/replays/*.rep
"""

import os
import resource
import subprocess
import sys
import tempfile


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def whole(binary, replay, work):
    before = children_cpu()
    subprocess.run([binary, "--replay", replay, "--headless", "--report",
                    os.path.join(work, "whole.txt")], check=True, stdout=subprocess.DEVNULL)
    return children_cpu() - before


def followed(binary, pieces, work):
    """CPU seconds of one follower fed every piece, and its live lines."""
    run = os.path.join(work, "run.rep")
    with open(pieces[0], "rb") as first, open(run + ".new", "wb") as out:
        out.write(first.read())
    os.replace(run + ".new", run)
    before = children_cpu()
    child = subprocess.Popen([binary, "--replay", run, "--headless", "--follow", "--report",
                              os.path.join(work, "followed.txt")],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    lines = []
    for piece in pieces[1:]:
        line = child.stdout.readline().decode()
        if not line.startswith("live "):
            sys.exit(f"the follower stopped before {piece}: {line!r}")
        lines.append(line.strip())
        with open(piece, "rb") as source, open(run + ".new", "wb") as out:
            out.write(source.read())
        os.replace(run + ".new", run)
        child.stdin.write(b"more\n")
        child.stdin.flush()
    child.stdin.close()
    rest = child.stdout.read()
    if child.wait() != 0 or rest:
        sys.exit(f"the follower ended with status {child.returncode}: {rest!r}")
    return children_cpu() - before, lines


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    binary = os.path.join(build, "brevanox")
    print("| replay | recorded s | live lines | bytes at the end | whole CPU s | followed CPU s | "
          "ratio | more CPU a piece, ms |")
    print("|---|---|---|---|---|---|---|---|")
    for replay in sys.argv[2:]:
        replay = os.path.abspath(replay)
        with tempfile.TemporaryDirectory() as work:
            folder = os.path.join(work, "pieces")
            os.mkdir(folder)
            subprocess.run([os.path.join(build, "brevanox_live_pieces"), replay, folder],
                           check=True, stdout=subprocess.DEVNULL)
            pieces = sorted(os.path.join(folder, name) for name in os.listdir(folder))
            once = min(whole(binary, replay, work) for _ in range(3))
            runs = [followed(binary, pieces, work) for _ in range(3)]
            follow = min(run[0] for run in runs)
            lines = runs[0][1]
            with open(os.path.join(work, "whole.txt")) as a, \
                    open(os.path.join(work, "followed.txt")) as b:
                report = a.read()
                same = report == b.read()
            recorded = report.split("\nrecorded ")[1].split()[0]
            name = os.path.basename(replay) + ("" if same else " (REPORTS DIFFER)")
            print(f"| {name} | {recorded} | {len(lines)} | {os.path.getsize(pieces[-1])} | "
                  f"{once:.3f} | {follow:.3f} | {follow / once:.1f} | "
                  f"{(follow - once) / len(lines) * 1000:.2f} |")


if __name__ == "__main__":
    main()
