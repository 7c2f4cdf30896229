#!/usr/bin/env python3
"""Live games at scale, on loopback: a real brevanox-hall, GAMES streams each sending a piece
every 2 s (as a player's game does: a few hundred bytes), and WATCHERS watchers spread over
them reading the pieces as server-sent events. Measured side by side in one run:

  streams alone     the hall's CPU and memory with the games streamed and no one watching
  streams+watchers  the same with every watcher following, the bytes each watcher gets a
                    minute, and the time from a piece's sending to each watcher (p50, p99)
  one game, many    ONE_GAME watchers of a single game: each must get every piece

Each piece's first frame carries the moment it was sent (this process's monotonic clock), so
every watcher knows how long the piece took to reach it: the POST, the hall's handling and
the event written by the hall's loop.

    bench/live_bench.py [--games 200] [--watchers 2000] [--one-game 500] [--seconds 60]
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
import struct
import subprocess
import sys
import tempfile
import time

BUILD = os.environ.get("BREVANOX_BUILD", os.path.join(os.path.dirname(__file__), "../build"))
HALL = os.path.join(BUILD, "brevanox-hall")
GAME = os.path.join(BUILD, "brevanox")
PIECE_EVERY = 2.0
PIECE_BYTES = 300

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


def piece(sequence):
    """A K frame stamped with its moment and number, padded to a player's piece."""
    stamp = struct.pack("<QI", time.monotonic_ns(), sequence)
    return frame(b"K", stamp + b"\x1e" * (PIECE_BYTES - 16 - len(stamp))) + frame(b"T", b"x\x9c\x03\x00")


HEAD = frame(b"H", b"BREVANOX REPLAY\n\x01\x031.0")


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
        self.port, self.id, self.offset, self.sent = port, None, 0, 0

    async def open(self):
        self.reader, self.writer = await asyncio.open_connection("127.0.0.1", self.port)
        status, body = await post(self.reader, self.writer, "/api/v1/live", HEAD + piece(0),
                                  "Brevanox-Name: BENCH\r\n")
        assert status == 201, body
        import json
        answer = json.loads(body)
        self.id, self.offset = answer["id"], answer["offset"]

    async def play(self, until, phase):
        await asyncio.sleep(phase)
        while time.monotonic() < until:
            self.sent += 1
            body = piece(self.sent)
            status, answer = await post(self.reader, self.writer,
                                        f"/api/v1/live/{self.id}?offset={self.offset}", body)
            assert status == 200, answer
            self.offset += len(body)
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
                if not line.startswith(b"data: "):
                    continue
                data, now = base64.b64decode(line[6:].strip()), time.monotonic_ns()
                at = 0
                while at < len(data):
                    kind = data[at:at + 1]
                    length, shift, at = 0, 0, at + 1
                    while True:
                        byte = data[at]
                        at += 1
                        length |= (byte & 0x7F) << shift
                        shift += 7
                        if byte < 0x80:
                            break
                    if kind == b"K":
                        sent, sequence = struct.unpack_from("<QI", data, at)
                        if sequence > 0 and sequence not in self.pieces:
                            self.pieces.add(sequence)
                            self.delays.append((now - sent) / 1e9)
                    at += length
        except (ConnectionError, asyncio.CancelledError):
            pass


def hall_usage(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    memory = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("VmRSS", "VmHWM")):
                memory[line.split(":")[0]] = int(line.split()[1]) / 1024
    return cpu, memory


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p / 100 * len(values)))] if values else float("nan")


async def phase(port, pid, games, watchers_per, seconds, label):
    streams = [Stream(port) for _ in range(games)]
    await asyncio.gather(*(s.open() for s in streams))
    watchers = [Watcher(port, s) for s in streams for _ in range(watchers_per)]
    tasks, readies = [], []
    for w in watchers:
        ready = asyncio.get_running_loop().create_future()
        readies.append(ready)
        tasks.append(asyncio.create_task(w.watch(ready)))
    if readies:
        await asyncio.gather(*readies)
        await asyncio.sleep(1)  # every watcher's request answered before the measure
    cpu0, _ = hall_usage(pid)
    start = time.monotonic()
    until = start + seconds
    await asyncio.gather(*(s.play(until, i * PIECE_EVERY / games) for i, s in enumerate(streams)))
    await asyncio.sleep(1)
    took = time.monotonic() - start
    cpu1, memory = hall_usage(pid)
    for t in tasks:
        t.cancel()
    for w in watchers:
        w.writer.close()
    for s in streams:
        s.writer.close()
    sent = sum(s.sent for s in streams)
    delays = [d for w in watchers for d in w.delays]
    line = (f"{label}: {games} games, {len(watchers)} watchers, {sent} pieces in {took:.1f} s: "
            f"hall CPU {100 * (cpu1 - cpu0) / took:.1f}% of a core, RSS {memory['VmRSS']:.0f} MB "
            f"(peak {memory['VmHWM']:.0f} MB)")
    if watchers:
        missing = sum(1 for w in watchers for n in range(1, w.stream.sent + 1) if n not in w.pieces)
        line += (f"; per watcher {sum(w.bytes for w in watchers) / len(watchers) * 60 / took / 1024:.1f} KB a "
                 f"minute; piece to watcher p50 {1000 * percentile(delays, 50):.1f} ms, p99 "
                 f"{1000 * percentile(delays, 99):.1f} ms, max {1000 * max(delays):.1f} ms; "
                 f"pieces missed {missing} of {sum(w.stream.sent for w in watchers)}")
    print(line, flush=True)
    return missing if watchers else 0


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
    hall = subprocess.Popen(
        [HALL, "--listen", f"127.0.0.1:{port}", "--database", f"sqlite:{folder}/hall.db", "--game",
         GAME, "--connections-per-address", "4096", "--live-per-sender", "1000",
         "--live-games", "100000", "--live-watchers-per-game", "100000", "--live-watchers",
         "1000000"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(400):
            if hall.poll() is not None:
                raise SystemExit("brevanox-hall did not start")
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        else:
            raise SystemExit("brevanox-hall does not answer")
        print(f"brevanox-hall on {os.cpu_count()} cores; a piece of {PIECE_BYTES} bytes every "
              f"{PIECE_EVERY:g} s per game", flush=True)
        asyncio.run(phase(port, hall.pid, args.games, 0, args.seconds, "streams alone"))
        asyncio.run(phase(port, hall.pid, args.games, args.watchers // args.games, args.seconds,
                          "streams+watchers"))
        missed = asyncio.run(phase(port, hall.pid, 1, args.one_game, args.seconds, "one game, many"))
        return 1 if missed else 0
    finally:
        hall.terminate()
        hall.wait(timeout=30)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
