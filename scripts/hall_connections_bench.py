#!/usr/bin/env python3
"""brevanox-hall's HTTP core measured beside nginx, as runnable commands, never as tests.

    scripts/hall_connections_bench.py [--build build] [--page DIR] [--rounds 3] [--seconds 5]
                                      [--only idle|trickle|wrk|uploads]

idle     10,000 keep-alive connections from 1,000 loopback addresses (127.1.x.y), each asked
         once and answered, then left open: a new client's time to its answer (median and worst
         of 50) and the server's resident memory, for brevanox-hall and then for nginx.
trickle  300 requests sent a byte every 100 ms from 100 addresses, left trickling: a new
         client's time to its answer, for both.
wrk      GET /api/v1/boards/main?count=100 of a board of 100 ranked entries and the page's
         index.js, by wrk with 100 and with 1,000 keep-alive connections, against the hall and
         against nginx serving the same bytes as static files, in alternating rounds: requests
         per second (median of the rounds), p99, wrk's time-outs, and CPU per request (the
         server's own, from /proc, over the round).
uploads  1,000 uploads of 1 MB sent at once from 100 addresses: the hall's peak resident
         memory and how many were turned away (503) by its bound on bodies in flight.

Needs the build's brevanox and brevanox-hall, and wrk and nginx (make hall-connections-bench
installs them). The page's index.js comes from --page (the web build, build-web/site); without
one, a stand-in of 200 KB of script is served by both and the output says so.
"""
import argparse
import os
import pathlib
import re
import resource
import selectors
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
TICKS = os.sysconf("SC_CLK_TCK")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])
    return total / TICKS


def rss_mb(pids, field="VmRSS"):
    total = 0
    for pid in pids:
        try:
            status = pathlib.Path(f"/proc/{pid}/status").read_text()
        except OSError:
            continue
        total += int(re.search(field + r":\s+(\d+)", status).group(1))
    return total / 1024


def children_of(pid):
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                stat = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(stat[1]) == pid:
                found.append(int(entry.name))
    return found


class Hall:
    def __init__(self, build, directory, page, *options):
        self.port = free_port()
        self.directory = pathlib.Path(directory)
        self.database = self.directory / "hall.db"
        self.log = open(self.directory / "hall.log", "w")
        self.process = subprocess.Popen(
            [str(build / "brevanox-hall"), "--listen", f"127.0.0.1:{self.port}",
             "--database", f"sqlite:{self.database}", "--scratch", str(self.directory),
             "--page", str(page), *options],
            stdout=self.log, stderr=self.log)
        for _ in range(500):
            try:
                get(self.port, "/api/v1/boards")
                return
            except OSError:
                time.sleep(0.01)
        raise SystemExit("brevanox-hall did not start: " + (self.directory / "hall.log").read_text())

    def pids(self):
        return [self.process.pid]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.log.close()


class Nginx:
    def __init__(self, directory, static):
        self.port = free_port()
        directory = pathlib.Path(directory)
        conf = directory / "nginx.conf"
        conf.write_text(f"""
worker_processes auto;
pid {directory}/nginx.pid;
error_log {directory}/nginx-error.log;
daemon off;
worker_rlimit_nofile 30000;
events {{ worker_connections 20000; }}
http {{
    access_log off;
    client_body_temp_path {directory}/body;
    proxy_temp_path {directory}/proxy;
    fastcgi_temp_path {directory}/fastcgi;
    uwsgi_temp_path {directory}/uwsgi;
    scgi_temp_path {directory}/scgi;
    keepalive_requests 100000;
    keepalive_timeout 60s;
    types {{ application/json json; application/javascript js; }}
    server {{ listen 127.0.0.1:{self.port}; root {static}; }}
}}
""")
        self.process = subprocess.Popen(["nginx", "-c", str(conf), "-p", str(directory)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(500):
            try:
                get(self.port, "/")
                return
            except OSError:
                time.sleep(0.01)
            except ValueError:
                return

    def pids(self):
        return [self.process.pid, *children_of(self.process.pid)]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)


def read_answer(sock):
    """One answer (head and Content-Length bytes) from a blocking socket."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise OSError("closed")
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = re.search(rb"(?i)content-length: (\d+)", head)
    want = int(length.group(1)) if length else 0
    while len(body) < want:
        chunk = sock.recv(65536)
        if not chunk:
            raise OSError("closed")
        body += chunk
    status = int(head.split(b" ", 2)[1])
    if status >= 400:
        raise ValueError(f"status {status}")
    return head, body


def get(port, path, source=None):
    with socket.create_connection(("127.0.0.1", port), timeout=10,
                                  source_address=(source, 0) if source else None) as sock:
        sock.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n".encode())
        return read_answer(sock)[1]


def new_client_ms(port, path, samples=50):
    times = []
    for _ in range(samples):
        began = time.perf_counter()
        get(port, path, "127.0.0.1")
        times.append((time.perf_counter() - began) * 1000)
    return statistics.median(times), max(times)


def source(i, per=10):
    n = i // per + 1
    return f"127.1.{n // 250}.{n % 250 + 1}"


def open_idle(port, count, path):
    """`count` connections, each asked once and answered, left open (kept alive)."""
    socks = []
    for i in range(count):
        sock = socket.socket()
        sock.bind((source(i), 0))
        sock.connect(("127.0.0.1", port))
        sock.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\n\r\n".encode())
        socks.append(sock)
    answered = 0
    for sock in socks:
        sock.settimeout(30)
        try:
            read_answer(sock)
            answered += 1
        except (OSError, ValueError):
            pass
    return socks, answered


def bench_idle(servers, count=10000):
    print(f"idle: {count} keep-alive connections from {count // 10} addresses, each asked once")
    for name, server, path in servers:
        before = rss_mb(server.pids())
        socks, answered = open_idle(server.port, count, path)
        median, worst = new_client_ms(server.port, path)
        after = rss_mb(server.pids())
        for sock in socks:
            sock.close()
        print(f"idle: {name}: {answered}/{count} answered; a new client {median:.2f} ms median, "
              f"{worst:.2f} ms worst of 50; {after:.1f} MB resident ({before:.1f} MB before)")


def bench_trickle(servers, count=300, addresses=100):
    print(f"trickle: {count} requests a byte every 100 ms from {addresses} addresses")
    for name, server, path in servers:
        socks = []
        for i in range(count):
            sock = socket.socket()
            sock.bind((f"127.2.0.{i % addresses + 1}", 0))
            sock.connect(("127.0.0.1", server.port))
            sock.setblocking(False)
            socks.append(sock)
        request = f"GET {path}?trickled=1 HTTP/1.1\r\nHost: x\r\nX-Pad: {'p' * 200}\r\n\r\n"
        times = []
        began = time.monotonic()
        sent = 0
        while time.monotonic() - began < 5:
            for sock in socks:
                try:
                    sock.send(request[sent % (len(request) - 4)].encode())
                except OSError:
                    pass
            sent += 1
            start = time.perf_counter()
            get(server.port, path, "127.0.0.1")
            times.append((time.perf_counter() - start) * 1000)
            time.sleep(max(0.0, 0.1 - (time.perf_counter() - start)))
        for sock in socks:
            sock.close()
        print(f"trickle: {name}: a new client {statistics.median(times):.2f} ms median, "
              f"{max(times):.2f} ms worst of {len(times)}")


def wrk(port, path, connections, seconds):
    threads = 8
    out = subprocess.run(["wrk", "-t", str(threads), "-c", str(connections), "-d",
                          f"{seconds}s", "--timeout", "2s", "--latency",
                          f"http://127.0.0.1:{port}{path}"],
                         check=True, capture_output=True, text=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    requests = int(re.search(r"(\d+) requests in", out).group(1))
    p99 = re.search(r"99%\s+(\S+)", out).group(1)
    timeouts = re.search(r"timeout (\d+)", out)
    bad = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return rate, requests, p99, int(timeouts.group(1)) if timeouts else 0, \
        int(bad.group(1)) if bad else 0


def bench_wrk(servers, paths, rounds, seconds):
    for connections in (100, 1000):
        for label, hall_path, nginx_path in paths:
            figures = {name: [] for name, _, _ in servers}
            for _ in range(rounds):
                for name, server, _ in servers:
                    path = hall_path if name == "brevanox-hall" else nginx_path
                    cpu0 = cpu_seconds(server.pids())
                    rate, requests, p99, timeouts, bad = wrk(server.port, path, connections,
                                                             seconds)
                    cpu = cpu_seconds(server.pids()) - cpu0
                    figures[name].append((rate, p99, timeouts, bad, cpu / max(requests, 1) * 1e6))
            line = []
            for name, _, _ in servers:
                rates = [f[0] for f in figures[name]]
                cpu = statistics.median(f[4] for f in figures[name])
                line.append(f"{name} {statistics.median(rates):.0f}/s (min {min(rates):.0f}, max "
                            f"{max(rates):.0f}), p99 {'/'.join(f[1] for f in figures[name])}, "
                            f"time-outs {sum(f[2] for f in figures[name])}, not 2xx "
                            f"{sum(f[3] for f in figures[name])}, {cpu:.1f} us CPU a request")
            hall_rates = [f[0] for f in figures["brevanox-hall"]]
            nginx_rates = [f[0] for f in figures["nginx"]]
            ratio = statistics.median(hall_rates) / statistics.median(nginx_rates)
            print(f"wrk: {label}, {connections} connections, {rounds} rounds of {seconds} s: "
                  + "; ".join(line) + f"; ratio {ratio:.2f} of nginx")


def bench_uploads(build, page, count=1000, size=1 << 20):
    with tempfile.TemporaryDirectory() as scratch:
        hall = Hall(build, scratch, page, "--connections-per-address", "16",
                    *os.environ.get("HALL_OPTIONS", "").split())
        before = rss_mb(hall.pids())
        body = b"BREVANOX REPLAY\n" + os.urandom(size - 16)
        head = (f"POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream"
                f"\r\nContent-Length: {size}\r\nConnection: close\r\n\r\n").encode()
        selector = selectors.DefaultSelector()
        states = {}
        for i in range(count):
            sock = socket.socket()
            sock.bind((f"127.3.{i // 10 // 250}.{i // 10 % 250 + 1}", 0))
            sock.setblocking(False)
            sock.connect_ex(("127.0.0.1", hall.port))
            states[sock] = [memoryview(head + body), b""]
            selector.register(sock, selectors.EVENT_WRITE | selectors.EVENT_READ)
        peak = 0
        began = time.monotonic()
        while states and time.monotonic() - began < 120:
            for key, events in selector.select(timeout=0.05):
                sock = key.fileobj
                state = states[sock]
                if events & selectors.EVENT_WRITE and state[0]:
                    try:
                        state[0] = state[0][sock.send(state[0][:262144]):]
                    except BlockingIOError:
                        pass
                    except OSError:
                        state[0] = b""
                    if not state[0]:
                        selector.modify(sock, selectors.EVENT_READ)
                if events & selectors.EVENT_READ:
                    try:
                        chunk = sock.recv(65536)
                    except BlockingIOError:
                        continue
                    except OSError:
                        chunk = b""
                    state[1] += chunk
                    if not chunk:
                        selector.unregister(sock)
                        sock.close()
                        statuses = states.pop(sock)[1][9:12].decode(errors="replace")
                        hall_statuses[statuses] = hall_statuses.get(statuses, 0) + 1
            peak = max(peak, rss_mb(hall.pids()))
        hwm = rss_mb(hall.pids(), "VmHWM")
        hall.stop()
        print(f"uploads: {count} of {size >> 20} MB at once from {count // 10} addresses: "
              f"statuses {dict(sorted(hall_statuses.items()))}; the hall {before:.1f} MB before, "
              f"{max(peak, hwm):.1f} MB at its peak (bodies in flight bounded at 32 MB)")


hall_statuses = {}


def fill_board(database, entries):
    """A board of `entries` ranked players, written straight into the schema the server made."""
    db = sqlite3.connect(database)
    rules = "1,1,1,1,1,1,1,1,0,1,0,1,1,1,1,2"
    columns = [row[1] for row in db.execute("PRAGMA table_info(games)")]
    with db:
        for i in range(1, entries + 1):
            key = i.to_bytes(32, "little")
            score = (i * 7919) % 30000
            db.execute("INSERT INTO runs (id, replay_hash, replay, player_key, name, signature, "
                       "received_at, status) VALUES (?, ?, ?, ?, ?, ?, ?, 'entered')",
                       (i, f"bench{i}", b"BREVANOX REPLAY\n", key, f"PLAYER {i}".encode(),
                        b"s" * 64, 1766290000000 + i))
            values = {"run_id": i, "game_index": 0, "board": "main", "rules": rules,
                      "score": score, "level": 5, "blocks": 100, "ending": "topped-out",
                      "entered_name": b"", "play_seconds": 60.0, "seeds": "", "ranked": 1,
                      "fingerprint": f"bench game {i}"}
            names = [c for c in columns if c in values]
            db.execute(f"INSERT INTO games ({', '.join(names)}) VALUES "
                       f"({', '.join('?' for _ in names)})", [values[c] for c in names])
            db.execute("INSERT INTO bests VALUES ('main', ?, 1, ?, 0, ?, ?)",
                       (key, i, score, 1766290000000 + i))
        db.execute("UPDATE boards_version SET version = version + 1")
    db.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--page", default=str(ROOT / "build-web" / "site"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=5)
    parser.add_argument("--only", choices=["idle", "trickle", "wrk", "uploads"])
    args = parser.parse_args()
    build = (ROOT / args.build).resolve()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        scratch.chmod(0o755)  # nginx's workers read the static files as another user
        page = pathlib.Path(args.page)
        if not (page / "index.js").exists():
            page = scratch / "page"
            page.mkdir()
            (page / "index.js").write_text("".join(
                f"function f{i}(a, b) {{ return a * {i} + b - {i % 7}; }}\n" for i in range(4500)))
            print(f"(no web build at {args.page}: index.js is a stand-in of "
                  f"{(page / 'index.js').stat().st_size} bytes)")
        if args.only in (None, "uploads"):
            bench_uploads(build, page)
        if args.only == "uploads":
            return
        hall_dir = scratch / "hall"
        hall_dir.mkdir()
        hall = Hall(build, hall_dir, page)
        hall.stop()
        fill_board(hall_dir / "hall.db", 100)
        # wrk's connections all come from 127.0.0.1; the idle ones come 10 from each address.
        hall = Hall(build, hall_dir, page, "--connections-per-address", "4096")
        board_path = "/api/v1/boards/main?count=100"
        board = get(hall.port, board_path)
        static = scratch / "static"
        static.mkdir(mode=0o755)
        (static / "board.json").write_bytes(board)
        (static / "index.js").write_bytes((page / "index.js").read_bytes())
        print(f"the board: {len(board)} bytes; index.js: {(static / 'index.js').stat().st_size} "
              f"bytes; {os.cpu_count()} cores")
        web_dir = scratch / "nginx"
        web_dir.mkdir()
        web = Nginx(web_dir, static)
        servers = [("brevanox-hall", hall, board_path), ("nginx", web, "/board.json")]
        try:
            if args.only in (None, "wrk"):
                bench_wrk(servers, [("board of 100", board_path, "/board.json"),
                                    ("index.js", "/index.js", "/index.js")],
                          args.rounds, args.seconds)
            if args.only in (None, "idle"):
                bench_idle(servers)
            if args.only in (None, "trickle"):
                bench_trickle(servers)
        finally:
            web.stop()
            hall.stop()


if __name__ == "__main__":
    sys.exit(main())
