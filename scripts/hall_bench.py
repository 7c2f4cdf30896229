#!/usr/bin/env python3
"""brevanox-hall's figures (docs/PERFORMANCE.md), as runnable commands, never as tests.

    scripts/hall_bench.py [--build build] [--copies 40] [--seconds 10] [--rounds 3]
                          [--only verify|wrk|memory]

verify  every replay of tests/replays sent COPIES times (each copy a distinct file: the
        program-version text of its header differs, which the game never reads), verified on
        all cores; minutes of play verified per CPU second, the children's start-up included.
        Each copy is played back in full; the hall then enters each game once and refuses the
        other copies as copies.
wrk     a ranked board of 100,000 entries (written straight into the store, as a hall with
        that many ranked players has it); the size of GET /api/v1/boards/main?count=100; wrk
        with 100 keep-alive connections against it and against the same bytes as a static file
        served by nginx, in ROUNDS rounds that alternate which goes first: each round's
        requests per second, p99 latency and ratio, and the median ratio.
memory  the server's resident memory idle, and with 1,000 connections open.

Needs the build's brevanox, brevanox-hall and brevanox-hall-sign; wrk and nginx for wrk.
"""
import argparse
import concurrent.futures
import json
import os
import pathlib
import re
import resource
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = pathlib.Path(__file__).resolve().parent.parent


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def varint(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 127) << shift
        shift += 7
        if byte < 128:
            return value, at


def with_version(replay, version):
    """The replay with another program-version text in its header."""
    _, at = varint(replay, 16)
    length, text = varint(replay, at)
    return replay[:at] + bytes([len(version)]) + version.encode() + replay[text + length:]


class Hall:
    def __init__(self, build, directory, *options):
        self.port = free_port()
        self.directory = pathlib.Path(directory)
        self.database = self.directory / "hall.db"
        self.log = open(self.directory / "server.log", "w")
        self.process = subprocess.Popen(
            [str(build / "brevanox-hall"), "--listen", f"127.0.0.1:{self.port}",
             "--database", f"sqlite:{self.database}", "--scratch", str(self.directory),
             "--runs-per-minute", "1000000", "--runs-per-minute-per-key", "1000000",
             # Every client here is this machine's one address.
             "--connections-per-address", "4096", *options],
            stdout=self.log, stderr=self.log)
        for _ in range(500):
            try:
                self.get("/api/v1/boards")
                return
            except OSError:
                time.sleep(0.01)
        raise SystemExit("brevanox-hall did not start")

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def get(self, path):
        with urllib.request.urlopen(self.url(path), timeout=10) as answer:
            return answer.read()

    def post(self, body, headers):
        request = urllib.request.Request(self.url("/api/v1/runs"), data=body, method="POST",
                                         headers={"Content-Type": "application/octet-stream",
                                                  **headers})
        with urllib.request.urlopen(request, timeout=30) as answer:
            return json.loads(answer.read())

    def cpu_seconds(self):
        """The server's own CPU and its waited-for children's, from /proc."""
        fields = pathlib.Path(f"/proc/{self.process.pid}/stat").read_text().rsplit(")", 1)[1].split()
        ticks = os.sysconf("SC_CLK_TCK")
        own = (int(fields[11]) + int(fields[12])) / ticks
        children = (int(fields[13]) + int(fields[14])) / ticks
        return own, children

    def rss_kb(self):
        status = pathlib.Path(f"/proc/{self.process.pid}/status").read_text()
        return int(re.search(r"VmRSS:\s+(\d+)", status).group(1))

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.log.close()


def sign(build, key, path):
    out = subprocess.run([str(build / "brevanox-hall-sign"), "headers", str(key), str(path)],
                         check=True, capture_output=True, text=True).stdout
    return dict(line.split(": ", 1) for line in out.strip().splitlines())


def bench_verify(build, copies):
    replays = sorted((ROOT / "tests/replays").glob("*.rep"))
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        key = scratch / "key"
        subprocess.run([str(build / "brevanox-hall-sign"), "new", str(key)], check=True,
                       capture_output=True)
        runs = []
        for replay in replays:
            data = replay.read_bytes()
            for copy in range(copies):
                path = scratch / f"{replay.stem}-{copy}.rep"
                path.write_bytes(with_version(data, f"1.0+bench{copy}"))
                runs.append((path, sign(build, key, path)))
        hall = Hall(build, scratch)
        own0, children0 = hall.cpu_seconds()
        began = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            ids = list(pool.map(lambda run: hall.post(run[0].read_bytes(),
                                                      {**run[1], "Brevanox-Name": "BENCH"})["id"],
                                runs))
        sent = time.monotonic() - began
        pending = set(ids)
        while pending:
            for run in list(pending):
                if json.loads(hall.get(f"/api/v1/runs/{run}"))["status"] != "queued":
                    pending.discard(run)
            time.sleep(0.05)
        wall = time.monotonic() - began
        own1, children1 = hall.cpu_seconds()
        statuses = {}
        for run in ids:
            status = json.loads(hall.get(f"/api/v1/runs/{run}"))["status"]
            statuses[status] = statuses.get(status, 0) + 1
        hall.stop()
        last = [line for line in (scratch / "server.log").read_text().splitlines()
                if "verified so far" in line][-1]
        play = float(re.search(r"([\d.]+) s of play", last).group(1))
        children = children1 - children0
        everything = children + own1 - own0
        print(f"verify: {len(ids)} runs ({len(replays)} replays x {copies}), {statuses}, "
              f"{play:.0f} s of play")
        print(f"verify: sent in {sent:.2f} s, all verified after {wall:.2f} s on {os.cpu_count()} "
              f"cores ({len(ids) / wall:.0f} runs/s)")
        print(f"verify: children's CPU {children:.2f} s: {play / 60 / children:.1f} minutes of "
              f"play per CPU second (start-up included)")
        print(f"verify: with the server's own CPU, {everything:.2f} s: "
              f"{play / 60 / everything:.1f} minutes of play per CPU second")


def fill_board(database, entries):
    """A ranked board of `entries` players, written straight into the schema the server made:
    each player's best game on the main board, ranked (played on a ticket), as the verifier
    enters them. The main board lists its ranked games only (?unranked=1 the others)."""
    db = sqlite3.connect(database)
    rules = "1,1,1,1,1,1,1,1,0,1,0,1,1,1,1,2"
    with db:
        for i in range(1, entries + 1):
            key = i.to_bytes(32, "little")
            score = (i * 7919) % 30000
            db.execute("INSERT INTO runs (id, replay_hash, replay, player_key, name, signature, "
                       "ticket, received_at, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'entered')",
                       (i, f"bench{i}", b"BREVANOX REPLAY\n", key, f"PLAYER {i}".encode(),
                        b"s" * 64, f"benchticket{i}", 1766290000000 + i))
            db.execute("INSERT INTO games (run_id, game_index, board, rules, score, level, blocks, "
                       "ending, entered_name, play_seconds, seeds, ranked, fingerprint) VALUES "
                       "(?, 0, 'main', ?, ?, 5, 100, 'topped-out', x'', 60.0, '', 1, ?)",
                       (i, rules, score, f"bench game {i}"))
            db.execute("INSERT INTO bests VALUES ('main', ?, 1, ?, 0, ?, ?)",
                       (key, i, score, 1766290000000 + i))
        db.execute("UPDATE boards_version SET version = version + 1")
    db.close()


def wrk(url, seconds):
    out = subprocess.run(["wrk", "-t", "4", "-c", "100", "-d", f"{seconds}s", "--latency", url],
                         check=True, capture_output=True, text=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = re.search(r"^\s+99%\s+(\S+)", out, re.MULTILINE).group(1)
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return rate, p99, int(errors.group(1)) if errors else 0


def nginx(directory, port, body):
    """nginx serving `body` as /main.json from a folder of its own in `directory`, as an
    unprivileged process (as nobody when this runs as root: its workers could not read a
    root-only folder, and would answer 403)."""
    home = directory / "nginx"
    (home / "static").mkdir(parents=True)
    (home / "static" / "main.json").write_bytes(body)
    conf = home / "nginx.conf"
    conf.write_text(f"""
worker_processes auto;
pid {home}/nginx.pid;
error_log {home}/nginx-error.log;
daemon off;
events {{ worker_connections 4096; }}
http {{
    access_log off;
    default_type application/json;
    client_body_temp_path {home}/body;
    proxy_temp_path {home}/proxy;
    fastcgi_temp_path {home}/fastcgi;
    uwsgi_temp_path {home}/uwsgi;
    scgi_temp_path {home}/scgi;
    keepalive_requests 100000;
    server {{ listen 127.0.0.1:{port}; root {home}/static; }}
}}
""")
    command = ["nginx", "-c", str(conf), "-p", str(home), "-e", str(home / "nginx-error.log")]
    if os.geteuid() == 0:
        os.chmod(directory, 0o755)
        for path in [home, *home.rglob("*")]:
            os.chown(path, 65534, 65534)
        command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", *command]
    web = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(500):
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/main.json", timeout=10) as answer:
                if answer.read() != body:
                    raise SystemExit("nginx does not serve the hall's bytes")
                return web
        except OSError:
            time.sleep(0.01)
    raise SystemExit("nginx did not start: " + (home / "nginx-error.log").read_text())


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def bench_board(build, seconds, rounds, entries=100000):
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        hall = Hall(build, scratch)  # makes the schema
        hall.stop()
        fill_board(hall.database, entries)
        hall = Hall(build, scratch)
        path = "/api/v1/boards/main?count=100"
        body = hall.get(path)
        page = json.loads(body)
        if page["total"] != entries or len(page["entries"]) != 100:
            raise SystemExit(f"the board is not the one filled: {page['total']} entries, "
                             f"a page of {len(page['entries'])}")
        print(f"wrk: board main, {page['total']} ranked entries, a page of "
              f"{len(page['entries'])}: {len(body)} bytes")
        port = free_port()
        web = nginx(scratch, port, body)
        ratios = []
        try:
            rss_idle = hall.rss_kb()
            urls = {"brevanox-hall": hall.url(path), "nginx": f"http://127.0.0.1:{port}/main.json"}
            for number in range(1, rounds + 1):
                order = ["brevanox-hall", "nginx"] if number % 2 else ["nginx", "brevanox-hall"]
                got = {name: wrk(urls[name], seconds) for name in order}
                (hall_rate, hall_p99, hall_errors), (nginx_rate, nginx_p99, nginx_errors) = (
                    got["brevanox-hall"], got["nginx"])
                if nginx_errors:
                    raise SystemExit(f"nginx answered {nginx_errors} requests with an error")
                ratios.append(hall_rate / nginx_rate)
                print(f"wrk: round {number} ({order[0]} first): brevanox-hall {hall_rate:.0f} "
                      f"requests/s, p99 {hall_p99} ({hall_errors} not 2xx); nginx {nginx_rate:.0f} "
                      f"requests/s, p99 {nginx_p99}; ratio {ratios[-1]:.2f}")
        finally:
            web.terminate()
            web.wait(timeout=10)
        print(f"wrk: ratio of nginx over {rounds} rounds: min {min(ratios):.2f}, "
              f"median {median(ratios):.2f}, max {max(ratios):.2f}")
        print(f"memory: brevanox-hall with a board of {entries} entries, idle: "
              f"{rss_idle / 1024:.1f} MB resident")
        bench_connections(hall)
        hall.stop()


def bench_connections(hall, count=1000):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, count + 100)), hard))
    before = hall.rss_kb()
    sockets = []
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", hall.port))
        s.sendall(b"GET /api/v1/boards/main?count=100 HTTP/1.1\r\nHost: x\r\n\r\n")
        sockets.append(s)
    time.sleep(1.0)
    held = hall.rss_kb()
    alive = True
    try:
        hall.get("/api/v1/boards")
    except OSError:
        alive = False
    for s in sockets:
        s.close()
    print(f"memory: with {count} connections open: {held / 1024:.1f} MB resident "
          f"(idle {before / 1024:.1f} MB); a new request {'answered' if alive else 'NOT answered'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--copies", type=int, default=40)
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--only", choices=["verify", "wrk", "memory"])
    args = parser.parse_args()
    build = (ROOT / args.build).resolve()
    if args.only in (None, "verify"):
        bench_verify(build, args.copies)
    if args.only in (None, "wrk", "memory"):
        if not shutil.which("wrk") or not shutil.which("nginx"):
            raise SystemExit("wrk and nginx are needed (make hall-bench installs them)")
        if args.rounds < 3:
            raise SystemExit("--rounds: at least 3, for a median")
        bench_board(build, args.seconds, args.rounds)


if __name__ == "__main__":
    sys.exit(main())
