#!/usr/bin/env python3
"""The replay figures: size per minute of play and headless replay speed.

For each replay (by default every tests/replays/*.rep) it prints its size, the minutes of play
it holds (from its recorded clock readings), the bytes per minute and per 10 minutes, and the
CPU time of `brevanox --replay FILE --headless` (the best of five runs, start-up included), as
minutes of play replayed per CPU second. Targets: at most 512 KB per 10 minutes, at least 10
minutes of play per CPU second.

    scripts/replay_bench.py [--binary build/brevanox] [FILE.rep ...]
"""
import glob
import os
import resource
import struct
import subprocess
import sys
import zlib


def varint(data, at):
    value, shift = 0, 0
    while True:
        b = data[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, at


def recorded_seconds(path):
    """Recorded time from the first clock reading to the last (docs/REPLAYS.md)."""
    data = open(path, "rb").read()
    at = 16
    _, at = varint(data, at)  # format
    n, at = varint(data, at)
    at += n  # program version
    n, at = varint(data, at)
    at += n  # keys
    events = b""
    while True:
        n, at = varint(data, at)
        if n == 0:
            break
        events += zlib.decompress(data[at:at + n])
        at += n
    bits, first, last, at = 0, None, None, 0
    while at < len(events):
        code = events[at]
        at += 1
        op, small = code >> 5, code & 31
        if op in (0, 2, 4):
            if small == 31:
                _, at = varint(events, at)
        elif op == 3:
            zz = small
            if small == 31:
                more, at = varint(events, at)
                zz = more + 31
            bits += (zz >> 1) ^ -(zz & 1)
            reading = struct.unpack("<f", struct.pack("<I", bits))[0]
            if first is None:
                first, elapsed = reading, 0.0
            else:
                step = reading - last
                elapsed += step + 86400 if step < -43200 else step
            last = reading
        elif op in (1, 5, 6):
            at += 4
        elif op == 7:
            if small in (0, 1):
                at += 1
                n, at = varint(events, at)
                at += n
            else:
                at += 1 + 24
    return elapsed if first is not None else 0.0


def replay_cpu(binary, path):
    best = None
    for _ in range(5):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([binary, "--replay", path, "--headless"], check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        best = cpu if best is None else min(best, cpu)
    return best


def main():
    args = sys.argv[1:]
    binary = "build/brevanox"
    if args[:1] == ["--binary"]:
        binary, args = args[1], args[2:]
    files = args or sorted(glob.glob("tests/replays/*.rep"))
    print(f"{'replay':34} {'bytes':>7} {'minutes':>7} {'B/min':>7} {'KB/10min':>8} "
          f"{'CPU s':>6} {'min/CPU s':>9}")
    for path in files:
        size = os.path.getsize(path)
        minutes = recorded_seconds(path) / 60
        cpu = replay_cpu(binary, path)
        per_minute = size / minutes if minutes else 0
        speed = minutes / cpu if cpu else float("inf")
        print(f"{os.path.basename(path):34} {size:7d} {minutes:7.2f} {per_minute:7.0f} "
              f"{per_minute * 10 / 1024:8.1f} {cpu:6.3f} {speed:9.1f}")


if __name__ == "__main__":
    main()
