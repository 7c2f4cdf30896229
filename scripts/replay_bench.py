#!/usr/bin/env python3
"""The replay figures: size per minute of play, per level, and headless replay speed.

For each replay (by default every tests/replays/*.rep) it prints its size, the minutes of play
it holds (from its recorded clock readings), the bytes per minute and per 10 minutes, and the
CPU time of `brevanox --replay FILE --headless` (the best of five runs), as minutes of play
replayed per CPU second.

Per level: the two climbs of single squares (slow-climb, fast-climb) drop each block with one
Space, and the level rises when the 55th, 110th, ... block enters, that is after the 54th,
109th, ... Space the game took; so the stretch of a level is known from the key records. Its
bytes are what that stretch of events packs to with zlib (level 9, as the recorder packs a
chunk) plus its keys, and its minutes are its clock readings' span.

Replay speed: a short replay's CPU time is mostly the program's start-up (the tables, the
first screen), so the start-up is measured on its own, as the replay of an empty run (a script
of no lines recorded with --script ... --record), and taken off: the speed is minutes of play
over (CPU of the replay - CPU of the empty replay). The figure with start-up included is shown
beside it. Targets: at most 512 KB per 10 minutes, at least 10 minutes of play per CPU second.

    scripts/replay_bench.py [--binary build/brevanox] [FILE.rep ...]
"""
import glob
import os
import resource
import struct
import subprocess
import sys
import tempfile
import zlib

RUNS = 5
SPACE = 32

# Where the levels of a climb lie: (level, first Space of its stretch, Space that ends it or
# None for the end of the keys). Level L of a climb from level S ends with Space 55 (L - S + 1)
# - 1. Level 9 holds no Space: its blocks drop at once (no fall delay left), so its stretch runs
# from the last Space to the first key of the name typed when the game has ended.
LEVELS = {
    "slow-climb.rep": [(1, 0, 54), (2, 54, 109), (3, 109, 164), (4, 164, None)],
    "fast-climb.rep": [(5, 0, 54), (6, 54, 109), (7, 109, 164), (8, 164, 219), (9, 219, "name")],
}


def varint(data, at):
    value, shift = 0, 0
    while True:
        b = data[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, at


class Replay:
    """A replay file read as docs/REPLAYS.md describes it: its keys and its events, each record
    with where it starts in the inflated events, the recorded time then, and how many keys had
    been taken before it."""

    def __init__(self, path):
        data = open(path, "rb").read()
        if data[:16] != b"BREVANOX REPLAY\n":
            raise ValueError(f"{path}: not a replay")
        at = 16
        _, at = varint(data, at)  # format
        n, at = varint(data, at)
        at += n  # program version
        n, at = varint(data, at)
        self.keys = data[at:at + n]
        at += n
        self.events = b""
        while True:
            n, at = varint(data, at)
            if n == 0:
                break
            self.events += zlib.decompress(data[at:at + n])
            at += n
        self.records = []  # (offset, seconds since the first clock reading, keys taken before)
        self._walk()

    def _walk(self):
        events, at, bits, last, elapsed, taken = self.events, 0, 0, None, 0.0, 0
        while at < len(events):
            self.records.append((at, elapsed, taken))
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
                reading = struct.unpack("<f", struct.pack("<I", bits & 0xFFFFFFFF))[0]
                if last is not None:
                    step = reading - last
                    elapsed += step + 86400 if step < -43200 else step
                last = reading
                self.records[-1] = (self.records[-1][0], elapsed, taken)
            elif op == 1:
                at += 4
                taken += 1
            elif op in (5, 6):
                at += 4
            elif op == 7:
                if small in (0, 1):
                    at += 1
                    n, at = varint(events, at)
                    at += n
                else:
                    at += 1 + 24
        self.records.append((len(events), elapsed, taken))
        self.seconds = elapsed

    def key_codes(self):
        """The taken keys' codes in order (an extended key counts as one)."""
        codes, at = [], 0
        while at < len(self.keys):
            if self.keys[at] == 0:
                codes.append(256 + self.keys[at + 1])
                at += 2
            else:
                codes.append(self.keys[at])
                at += 1
        return codes

    def stretch(self, first_key, end_key):
        """(bytes, seconds) of the events from the record that takes key number first_key (the
        first record when it is 0) to the one that takes key end_key (the end when None)."""
        def record_at(key_number):
            if key_number is None:
                return len(self.records) - 1
            for i, (_, _, taken) in enumerate(self.records):
                if taken > key_number:
                    return i - 1
            return len(self.records) - 1
        start = 0 if first_key == 0 else record_at(first_key)
        end = record_at(end_key)
        begin_at, begin_time, begin_keys = self.records[start]
        end_at, end_time, end_keys = self.records[end]
        packed = len(zlib.compress(self.events[begin_at:end_at], 9))
        return packed + (end_keys - begin_keys), end_time - begin_time

    def space_number(self, n):
        """The number of the key that is the n-th Space taken (n from 1); 0 for n = 0."""
        if n == 0:
            return 0
        seen = 0
        for i, code in enumerate(self.key_codes()):
            if code == SPACE:
                seen += 1
                if seen == n:
                    return i
        raise ValueError(f"fewer than {n} Spaces")

    def first_key_after(self, key_number, codes):
        for i in range(key_number + 1, len(self.key_codes())):
            if self.key_codes()[i] in codes:
                return i
        return None


def replay_cpu(binary, path):
    """The least CPU time (user + system) of RUNS headless replays of the file."""
    best = None
    for _ in range(RUNS):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([binary, "--replay", path, "--headless"], check=True,
                       stdout=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        best = cpu if best is None else min(best, cpu)
    return best


def empty_replay(binary, directory):
    """An empty run: a script of no lines, recorded."""
    script = os.path.join(directory, "empty.txt")
    replay = os.path.join(directory, "empty.rep")
    open(script, "w").close()
    subprocess.run([os.path.abspath(binary), "--script", "empty.txt", "--record", "empty.rep"],
                   cwd=directory, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return replay


def level_rows(name, replay):
    rows = []
    for level, first, end in LEVELS.get(name, []):
        start_key = replay.space_number(first)
        if end == "name":
            letters = set(range(ord("A"), ord("Z") + 1)) | set(range(ord("a"), ord("z") + 1))
            end_key = replay.first_key_after(start_key, letters)
        else:
            end_key = replay.space_number(end) if end is not None else None
        size, seconds = replay.stretch(start_key, end_key)
        rows.append((level, size, seconds))
    return rows


def main():
    args = sys.argv[1:]
    binary = "build/brevanox"
    if args[:1] == ["--binary"]:
        binary, args = args[1], args[2:]
    files = args or sorted(glob.glob("tests/replays/*.rep"))
    with tempfile.TemporaryDirectory() as scratch:
        startup = replay_cpu(binary, empty_replay(binary, scratch))
    print(f"start-up (replay of an empty run, best of {RUNS}): {startup * 1000:.1f} ms CPU")
    print()
    print(f"{'replay':28} {'bytes':>7} {'minutes':>7} {'B/min':>7} {'KB/10min':>8} "
          f"{'CPU s':>6} {'min/CPU s':>9} {'with start-up':>13}")
    total_minutes = total_cpu = 0.0
    per_level = []
    for path in files:
        size = os.path.getsize(path)
        replay = Replay(path)
        minutes = replay.seconds / 60
        cpu = replay_cpu(binary, path)
        own = max(cpu - startup, 1e-9)
        total_minutes += minutes
        total_cpu += own
        per_minute = size / minutes if minutes else 0
        print(f"{os.path.basename(path):28} {size:7d} {minutes:7.2f} {per_minute:7.0f} "
              f"{per_minute * 10 / 1024:8.1f} {cpu:6.3f} {minutes / own:9.1f} "
              f"{minutes / cpu:13.1f}")
        per_level += [(os.path.basename(path), *row) for row in level_rows(
            os.path.basename(path), replay)]
    print(f"{'all':28} {'':7} {total_minutes:7.2f} {'':7} {'':8} {total_cpu:6.3f} "
          f"{total_minutes / total_cpu if total_cpu else 0:9.1f}   (start-up taken off)")
    if per_level:
        print()
        print(f"{'level':>5} {'replay':28} {'bytes':>7} {'seconds':>7} {'B/min':>7} "
              f"{'KB/10min':>8}")
        for name, level, size, seconds in per_level:
            per_minute = size * 60 / seconds if seconds else 0
            print(f"{level:5d} {name:28} {size:7d} {seconds:7.1f} {per_minute:7.0f} "
                  f"{per_minute * 10 / 1024:8.1f}")


if __name__ == "__main__":
    main()
