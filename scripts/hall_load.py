#!/usr/bin/env python3
"""The world hall of fame under load, on this machine: 1, 2 and 4 brevanox-hall servers in front
of one private PostgreSQL cluster, 2 in front of a primary and its synchronous standby (ha2:
each commit waits for the standby), one front pinned to one core with a verifier beside it
(front1: what one core of a front takes in and reads out), and one server on SQLite.

For each set-up, from an empty database:
  1. RUNS distinct real replays (short games recorded by the script backend, each signed by a
     player key of its own) are sent by 64 client threads spread over the servers: the runs
     acknowledged per second (first send to last answer; every answer must be 202, or 200 for
     a run sent again after its connection was dropped);
  2. the runs verified per second: from the first send until nothing is queued;
  3. wrk against GET /api/v1/boards/main (the board of RUNS entries) with 100 keep-alive
     connections and 4 threads in all, split evenly over the servers, one wrk per server, all
     at once for SECONDS: the requests per second summed, and the worst of their p99 latencies.

    scripts/hall_load.py [--runs N] [--seconds S] [--only pg1,pg2,pg4,ha2,front1,sqlite]
                         [--hall BINARY] [--game BINARY]

The numbers are this machine's: every server, the database, wrk and the clients share its cores.
"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "scripts"))
sys.path.insert(0, str(ROOT / "tests" / "hall"))
import faults  # noqa: E402
import world_ha  # noqa: E402
import world_pg  # noqa: E402


def wrk(port, threads, connections, seconds):
    return subprocess.Popen(
        ["wrk", f"-t{threads}", f"-c{connections}", f"-d{seconds}s", "--latency",
         f"http://127.0.0.1:{port}/api/v1/boards/main"],
        stdout=subprocess.PIPE, text=True)


def millis(text):
    number, unit = re.match(r"([\d.]+)(\w+)", text).groups()
    return float(number) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[unit]


def read_wrk(output):
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", output).group(1))
    p99 = millis(re.search(r"99%\s+(\S+)", output).group(1))
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", output)
    return rate, p99, int(errors.group(1)) if errors else 0


def measure(name, halls, queued, replays, players, seconds):
    jobs = list(range(len(replays)))

    dropped = []

    # A connection dropped before its answer is sent again, as a client does (the replay's hash
    # makes that safe); the drops are counted.
    def send(i):
        for _ in range(5):
            try:
                return halls[i % len(halls)].send(players[i], replays[i]).status
            except ConnectionError:
                dropped.append(i)
        return "dropped five times"

    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(64) as pool:
        statuses = list(pool.map(send, jobs))
    acknowledged = time.monotonic() - start
    bad = [s for s in statuses if s not in (200, 202)]
    if bad:
        raise SystemExit(f"hall_load: {name}: {len(bad)} runs not acknowledged: {bad[:5]}")
    faults.wait_until("every run verified", lambda: queued() == 0, 600)
    verified = time.monotonic() - start
    # Four wrk threads and 100 connections in all, whatever the number of servers.
    runs = [wrk(hall.port, 4 // len(halls), 100 // len(halls), seconds) for hall in halls]
    results = [read_wrk(run.communicate()[0]) for run in runs]
    rate = sum(r[0] for r in results)
    p99 = max(r[1] for r in results)
    errors = sum(r[2] for r in results)
    return {"name": name, "ack": len(replays) / acknowledged, "verified": len(replays) / verified,
            "rate": rate, "p99": p99, "errors": errors, "dropped": len(dropped)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=2000)
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--only", default="pg1,pg2,pg4,sqlite")
    parser.add_argument("--hall", default=str(ROOT / "build" / "brevanox-hall"))
    parser.add_argument("--game", default=str(ROOT / "build" / "brevanox"))
    args = parser.parse_args()
    faults.HALL, faults.GAME = args.hall, args.game
    if not shutil.which("wrk"):
        raise SystemExit("hall_load: wrk is missing (Debian wrk: scripts/setup.sh wrk)")
    folder = pathlib.Path(tempfile.mkdtemp(prefix="brevanox-load-"))
    folder.chmod(0o755)
    cluster = pair = None
    rows = []
    try:
        print(f"hall_load: recording {args.runs} replays", flush=True)
        replays = faults.record_replays(folder / "replays", args.runs)
        players = [faults.Player(f"P{i}") for i in range(args.runs)]
        for setup in args.only.split(","):
            halls = []
            beside = []  # halls that take no traffic of the load's (front1's verifier)
            try:
                if setup == "front1":
                    if cluster is None:
                        cluster = world_pg.Cluster(folder / "cluster")
                        cluster.start()
                    url = cluster.new_database("load_front1")
                    front = faults.Hall(folder, url, cluster.env(),
                                        faults.OPEN_LIMITS + ["--role", "front"], "front1")
                    halls.append(front)
                    # Every thread of the front (and any it starts) on the first core alone.
                    subprocess.run(["taskset", "-a", "-cp", "0", str(front.process.pid)],
                                   check=True, stdout=subprocess.DEVNULL)
                    beside.append(faults.Hall(folder, url, cluster.env(),
                                              ["--role", "verifier"], "front1-verifier"))

                    def queued(url=url):
                        return int(cluster.psql(url.rsplit("/", 1)[1],
                                                "SELECT COUNT(*) FROM runs WHERE status = 'queued'"))
                    name = "PostgreSQL, 1 front on one core (a verifier beside it)"
                elif setup.startswith("pg"):
                    if cluster is None:
                        cluster = world_pg.Cluster(folder / "cluster")
                        cluster.start()
                    url = cluster.new_database(f"load_{setup}")
                    count = int(setup[2:])
                    for i in range(count):
                        halls.append(faults.Hall(folder, url, cluster.env(), faults.OPEN_LIMITS,
                                                 f"{setup}-{i}"))

                    def queued(url=url):
                        return int(cluster.psql(url.rsplit("/", 1)[1],
                                                "SELECT COUNT(*) FROM runs WHERE status = 'queued'"))
                    name = f"PostgreSQL, {count} server{'s' if count > 1 else ''}"
                elif setup.startswith("ha"):
                    if pair is None:
                        pair = world_ha.Pair(folder / "pair")
                        pair.start()
                    url = pair.new_database(f"load_{setup}")
                    count = int(setup[2:])
                    for i in range(count):
                        halls.append(faults.Hall(folder, url, pair.env(), faults.OPEN_LIMITS,
                                                 f"{setup}-{i}"))

                    def queued(url=url):
                        return int(pair.primary.psql(url.rsplit("/", 1)[1].split("?")[0],
                                                     "SELECT COUNT(*) FROM runs WHERE "
                                                     "status = 'queued'"))
                    name = f"PostgreSQL and a synchronous standby, {count} servers"
                else:
                    path = folder / "sqlite" / "hall.db"
                    path.parent.mkdir()
                    halls.append(faults.Hall(folder, f"sqlite:{path}", None, faults.OPEN_LIMITS,
                                             "sqlite"))

                    def queued(path=path):
                        out = subprocess.run(["sqlite3", str(path),
                                              "SELECT COUNT(*) FROM runs WHERE status = 'queued'"],
                                             capture_output=True, text=True).stdout.strip()
                        return int(out or "1")
                    name = "SQLite, 1 server"
                print(f"hall_load: {name}", flush=True)
                rows.append(measure(name, halls, queued, replays, players, args.seconds))
                row = rows[-1]
                print(f"hall_load:   {row['ack']:.0f} runs acknowledged/s, {row['verified']:.0f} "
                      f"verified/s, board {row['rate']:.0f} req/s, p99 {row['p99']:.2f} ms",
                      flush=True)
            finally:
                for hall in halls + beside:
                    hall.stop()
    finally:
        if cluster:
            cluster.remove()
        if pair:
            pair.remove()
        shutil.rmtree(folder, ignore_errors=True)
    print(f"\n{os.cpu_count()} cores; {args.runs} runs; wrk 100 connections in all, {args.seconds} s")
    print("| set-up | runs acknowledged/s | runs verified/s | GET /api/v1/boards/main req/s | p99 | "
          "non-2xx | runs sent again (connection dropped) |")
    print("| --- | --- | --- | --- | --- | --- | --- |")
    for row in rows:
        print(f"| {row['name']} | {row['ack']:.0f} | {row['verified']:.0f} | {row['rate']:.0f} | "
              f"{row['p99']:.2f} ms | {row['errors']} | {row['dropped']} |")
    by = {row["name"]: row for row in rows}
    one, four = by.get("PostgreSQL, 1 server"), by.get("PostgreSQL, 4 servers")
    if one and four:
        print(f"\n1 -> 4 servers: board reads x{four['rate'] / one['rate']:.2f}, "
              f"runs verified x{four['verified'] / one['verified']:.2f}, "
              f"runs acknowledged x{four['ack'] / one['ack']:.2f}")


if __name__ == "__main__":
    main()
