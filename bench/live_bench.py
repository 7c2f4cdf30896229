#!/usr/bin/env python3
"""Live games at scale, on loopback: a real brevanox-hall, GAMES streams each sending a piece
every 2 s, and WATCHERS watchers spread over them reading the pieces as server-sent events.
Every stream sends the pieces of a real game (one played once by the game's own session with
the world on, at the start), so the hall plays each back as it grows, one child of the game a
stream. Measured side by side in one run, on two halls one after the other:

  without playbacks  (--live-playbacks 0, the yardstick: the hall passes the pieces on only)
    streams alone     the hall's CPU and memory with the games streamed and no one watching
    streams+watchers  the same with every watcher following, the bytes each watcher gets a
                      minute, and the time from a piece's sending to each watcher (p50, p99)
  with playbacks     the same two, the hall's CPU and memory now its own and its children's
    one game, many    ONE_GAME watchers of a single game: each must get every piece

Each piece's sending is timed by this process's monotonic clock, and each watcher times the
event that brings it (its id is the offset after the piece): the POST, the hall's handling and
the event written by the hall's loop.

    bench/live_bench.py [--games 200] [--watchers 2000] [--one-game 500] [--seconds 36]

(a phase lasts at most as long as the recorded game's pieces, one every 2 s)
"""
import argparse
import asyncio
import base64
import ctypes
import ctypes.util
import os
import shutil
import signal
import socket
import re
import subprocess
import sys
import tempfile
import time
import urllib.request

BUILD = os.path.abspath(os.environ.get("BREVANOX_BUILD",
                                       os.path.join(os.path.dirname(__file__), "../build")))
HALL = os.path.join(BUILD, "brevanox-hall")
GAME = os.path.join(BUILD, "brevanox")
PIECE_EVERY = 2.0
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/world"))
import live_frames  # noqa: E402

# The game every stream sends: moved left and right five times a second (a player's keys) for
# a minute and a half, its pieces made every 1.5 s of its play.
GAME_SCRIPT = ("clock 50000\nwait 0.2\nkey Enter\nwait 0.1\n" +
               "key Left\nwait 0.1\nkey Right\nwait 0.1\n" * 450 + "key Esc\nwait 0.3\nkey Esc\n")
PIECES = []  # the real game's pieces, its end left out (each stream is cut for silence after)
SENT = {}  # (stream, offset after the piece): when it was sent

sodium = ctypes.CDLL(ctypes.util.find_library("sodium") or "libsodium.so.23")
assert sodium.sodium_init() >= 0
public, secret = ctypes.create_string_buffer(32), ctypes.create_string_buffer(64)
sodium.crypto_sign_keypair(public, secret)


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def signed_headers(body):
    digest = ctypes.create_string_buffer(32)
    sodium.crypto_hash_sha256(digest, body, ctypes.c_ulonglong(len(body)))
    signature = ctypes.create_string_buffer(64)
    sodium.crypto_sign_detached(signature, None, digest, ctypes.c_ulonglong(32), secret)
    return (f"Brevanox-Player: {b64url(public.raw)}\r\n"
            f"Brevanox-Signature: {b64url(signature.raw)}\r\n")


def varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def frame(kind, body):
    return kind + varint(len(body)) + body


async def post(reader, writer, path, body, extra=""):
    writer.write((f"POST {path} HTTP/1.1\r\nHost: hall\r\nContent-Type: application/octet-stream\r\n"
                  f"Content-Length: {len(body)}\r\n{signed_headers(body)}{extra}\r\n").encode() + body)
    await writer.drain()
    status = int((await reader.readline()).split()[1])
    length = 0
    while (line := await reader.readline()) not in (b"\r\n", b""):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    return status, await reader.readexactly(length)


class Stream:
    def __init__(self, port):
        self.port, self.id, self.offset, self.sent, self.offsets = port, None, 0, 0, []

    async def open(self):
        self.reader, self.writer = await asyncio.open_connection("127.0.0.1", self.port)
        status, body = await post(self.reader, self.writer, "/api/v1/live", PIECES[0],
                                  "Brevanox-Name: BENCH\r\n")
        assert status == 201, body
        import json
        answer = json.loads(body)
        self.id, self.offset = answer["id"], answer["offset"]

    async def play(self, until, phase):
        await asyncio.sleep(phase)
        while time.monotonic() < until and self.sent + 1 < len(PIECES):
            self.sent += 1
            body = PIECES[self.sent]
            SENT[(self.id, self.offset + len(body))] = time.monotonic_ns()
            status, answer = await post(self.reader, self.writer,
                                        f"/api/v1/live/{self.id}?offset={self.offset}", body)
            assert status == 200, answer
            self.offset += len(body)
            self.offsets.append(self.offset)
            await asyncio.sleep(PIECE_EVERY)


class Watcher:
    def __init__(self, port, stream):
        self.port, self.stream = port, stream
        self.delays, self.bytes, self.pieces = [], 0, set()

    async def watch(self, ready):
        reader, writer = await asyncio.open_connection("127.0.0.1", self.port)
        writer.write(f"GET /api/v1/live/{self.stream.id}/events HTTP/1.1\r\nHost: hall\r\n\r\n".encode())
        await writer.drain()
        ready.set_result(True) if not ready.done() else None
        self.writer = writer
        try:
            while line := await reader.readline():
                self.bytes += len(line)
                now = time.monotonic_ns()
                if not line.startswith(b"id: "):
                    continue
                offset = int(line[4:])
                sent = SENT.get((self.stream.id, offset))
                if sent is not None and offset not in self.pieces:
                    self.pieces.add(offset)
                    self.delays.append((now - sent) / 1e9)
        except (ConnectionError, asyncio.CancelledError):
            pass


def children_of(pid):
    """The hall's children: its playbacks (each the first process of a namespace of its own)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    return found


def cpu_of(pid, with_ended=False):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    if with_ended:  # and its children's that ended and were waited for
        ticks += int(fields[13]) + int(fields[14])
    return ticks / os.sysconf("SC_CLK_TCK")


def memory_of(pid):
    """(RSS, PSS) in MB."""
    rss = pss = 0
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Rss:"):
                rss = int(line.split()[1]) / 1024
            elif line.startswith("Pss:"):
                pss = int(line.split()[1]) / 1024
    return rss, pss


def hall_usage(pid):
    """The CPU seconds of the hall and of its children (those running and those ended), and
    the memory of each: (hall CPU, children's CPU, hall RSS, hall peak, children, their RSS,
    their PSS)."""
    hall_cpu = cpu_of(pid)
    ended = cpu_of(pid, True) - hall_cpu
    children_cpu, rss, pss, count = ended, 0.0, 0.0, 0
    for child in children_of(pid):
        try:
            children_cpu += cpu_of(child)
            r, p = memory_of(child)
            rss, pss, count = rss + r, pss + p, count + 1
        except OSError:
            pass
    status = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("VmRSS", "VmHWM")):
                status[line.split(":")[0]] = int(line.split()[1]) / 1024
    return hall_cpu, children_cpu, status["VmRSS"], status["VmHWM"], count, rss, pss


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p / 100 * len(values)))] if values else float("nan")


async def phase(port, pid, games, watchers_per, seconds, label, followed):
    streams = [Stream(port) for _ in range(games)]
    opened_at, (hall_before, children_before, *_) = time.monotonic(), hall_usage(pid)
    await asyncio.gather(*(s.open() for s in streams))
    started = ""
    if followed:
        # Each stream's playback started (its namespaces made) before the measure.
        while len(children_of(pid)) < games and time.monotonic() < opened_at + 60:
            await asyncio.sleep(0.02)
        hall_now, children_now, *_ = hall_usage(pid)
        started = (f"; {len(children_of(pid))} playbacks started in "
                   f"{time.monotonic() - opened_at:.2f} s, the hall's CPU for it "
                   f"{hall_now - hall_before:.2f} s (theirs {children_now - children_before:.2f} s)")
    watchers = [Watcher(port, s) for s in streams for _ in range(watchers_per)]
    tasks, readies = [], []
    for w in watchers:
        ready = asyncio.get_running_loop().create_future()
        readies.append(ready)
        tasks.append(asyncio.create_task(w.watch(ready)))
    if readies:
        await asyncio.gather(*readies)
    await asyncio.sleep(1)  # every watcher's request answered, every first piece played
    hall0, children0, *_ = hall_usage(pid)
    start = time.monotonic()
    until = start + seconds
    await asyncio.gather(*(s.play(until, i * PIECE_EVERY / games) for i, s in enumerate(streams)))
    await asyncio.sleep(1)
    took = time.monotonic() - start
    hall1, children1, rss, peak, count, children_rss, children_pss = hall_usage(pid)
    for t in tasks:
        t.cancel()
    for w in watchers:
        w.writer.close()
    for s in streams:
        s.writer.close()
    sent = sum(s.sent for s in streams)
    delays = [d for w in watchers for d in w.delays]
    line = (f"{label}: {games} games, {len(watchers)} watchers, {sent} pieces in {took:.1f} s: "
            f"hall CPU {100 * (hall1 - hall0) / took:.1f}% of a core, RSS {rss:.0f} MB "
            f"(peak {peak:.0f} MB); {count} playbacks: CPU {100 * (children1 - children0) / took:.1f}%"
            f" of a core, RSS {children_rss:.0f} MB, PSS {children_pss:.0f} MB; in all "
            f"{100 * (hall1 - hall0 + children1 - children0) / took:.1f}% of a core, "
            f"{rss + children_pss:.0f} MB (the hall's RSS and its playbacks' PSS){started}")
    missing = 0
    if watchers:
        missing = sum(1 for w in watchers for n in w.stream.offsets if n not in w.pieces)
        line += (f"; per watcher {sum(w.bytes for w in watchers) / len(watchers) * 60 / took / 1024:.1f} KB a "
                 f"minute; piece to watcher p50 {1000 * percentile(delays, 50):.1f} ms, p99 "
                 f"{1000 * percentile(delays, 99):.1f} ms, max {1000 * max(delays):.1f} ms; "
                 f"pieces missed {missing} of {sum(len(w.stream.offsets) for w in watchers)}")
    print(line, flush=True)
    return missing


def start_hall(folder, port, *options):
    hall = subprocess.Popen(
        [HALL, "--listen", f"127.0.0.1:{port}", "--database", f"sqlite:{folder}/hall.db", "--game",
         GAME, "--connections-per-address", "4096", "--live-per-sender", "1000",
         "--live-games", "100000", "--live-watchers-per-game", "100000", "--live-watchers",
         "1000000", "--scratch", folder, "--live-silence", "5", *options],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(400):
        if hall.poll() is not None:
            raise SystemExit("brevanox-hall did not start")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return hall
        except OSError:
            time.sleep(0.05)
    raise SystemExit("brevanox-hall does not answer")


def record_game(folder, port):
    """The pieces of a real game streamed by the game's own session (its end left out)."""
    home = os.path.join(folder, "player")
    os.makedirs(home)
    with open(os.path.join(home, "keys.txt"), "w") as f:
        f.write(GAME_SCRIPT)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config",
               XDG_DATA_HOME=home + "/data")
    done = subprocess.run([GAME, "--script", "keys.txt", "--world", f"http://127.0.0.1:{port}",
                           "--world-name", "BENCH"], cwd=home, env=env, capture_output=True,
                          text=True, timeout=300)
    stream = re.search(r"watch it live at \S+/live/([0-9a-f]{16})$", done.stderr, re.M)
    if not stream:
        raise SystemExit("the game streamed nothing: " + done.stderr)
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/v1/live/{stream[1]}.rep") as _:
        pass
    data = b""
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/v1/live/{stream[1]}/events") as answer:
        for line in answer:
            if line.startswith(b"data: "):
                data += base64.b64decode(line[6:].strip())
    return live_frames.pieces(data)[:-1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--games", type=int, default=200)
    parser.add_argument("--watchers", type=int, default=2000)
    parser.add_argument("--one-game", type=int, default=500)
    parser.add_argument("--seconds", type=float, default=60)
    args = parser.parse_args()
    # Stopped from outside: the hall and its folder go too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    folder = tempfile.mkdtemp(prefix="brevanox-live-bench-")
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    hall = None
    try:
        missed = 0
        for playbacks, label in (("0", "without playbacks"), (None, "with playbacks")):
            os.makedirs(os.path.join(folder, label))
            hall = start_hall(os.path.join(folder, label), port,
                              *(("--live-playbacks", playbacks) if playbacks else ()))
            if not PIECES:
                PIECES.extend(record_game(folder, port))
                sizes = [len(p) for p in PIECES]
                print(f"brevanox-hall on {os.cpu_count()} cores; a real game's {len(PIECES)} "
                      f"pieces (mean {sum(sizes) / len(sizes):.0f} bytes), one every "
                      f"{PIECE_EVERY:g} s per game", flush=True)
            print(label, flush=True)
            followed = playbacks is None
            asyncio.run(phase(port, hall.pid, args.games, 0, args.seconds, "  streams alone",
                              followed))
            time.sleep(7)  # the streams of a phase cut for their silence, their playbacks ended
            missed += asyncio.run(phase(port, hall.pid, args.games, args.watchers // args.games,
                                        args.seconds, "  streams+watchers", followed))
            if playbacks is None:
                time.sleep(7)
                missed += asyncio.run(phase(port, hall.pid, 1, args.one_game, args.seconds,
                                            "  one game, many", followed))
            hall.terminate()
            hall.wait(timeout=30)
            hall = None
        return 1 if missed else 0
    finally:
        if hall:
            hall.terminate()
            hall.wait(timeout=30)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
