#!/usr/bin/env python3
"""Faults the world hall of fame must survive, each against real processes: brevanox-hall
servers on loopback ports, a private PostgreSQL cluster of the test's own (scripts/world_pg.py),
SQLite on a small tmpfs. Runs are real replays recorded by the game's script backend, signed
with Ed25519 keys made here.

    faults.py --hall BREVANOX_HALL --game BREVANOX [unittest arguments, e.g. Faults.test_...]
"""
import argparse
import concurrent.futures
import contextlib
import hashlib
import http.client
import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts"))
import world_pg  # noqa: E402

HALL = GAME = None  # set by main()
# Limits far above the test's own traffic: the tests send hundreds of runs from one address.
# Every sender of these tests is one address (loopback): its limits are lifted.
OPEN_LIMITS = ["--runs-per-minute", "1000000", "--runs-per-minute-per-key", "1000000",
               "--max-queued", "1000000", "--connections-per-address", "4096",
               "--cpu-per-sender-hour", "1000000"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def b64url(data):
    import base64
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


class Player:
    def __init__(self, name):
        self.key = Ed25519PrivateKey.generate()
        self.public = self.key.public_key().public_bytes(serialization.Encoding.Raw,
                                                         serialization.PublicFormat.Raw)
        self.name = name

    def headers(self, body):
        return {"Content-Type": "application/octet-stream",
                "Brevanox-Player": b64url(self.public),
                "Brevanox-Name": urllib.parse.quote(self.name),
                "Brevanox-Signature": b64url(self.key.sign(hashlib.sha256(body).digest()))}


def record_replays(folder, count, first=0):
    """`count` distinct replays, each a short game played by the script backend and ended with q:
    a different start on the clock and a different number of blocks dropped each."""
    folder.mkdir(parents=True, exist_ok=True)

    def one(i):
        work = folder / f"r{i}"
        work.mkdir(exist_ok=True)
        drops = "".join("key Space\nwait 0.3\n" for _ in range(1 + i % 6))
        (work / "s.txt").write_text(f"clock {20000 + i * 3}\nwait 0.1\nkey Enter\nwait 0.5\n"
                                    f"{drops}wait 0.5\nkey q\n")
        subprocess.run([GAME, "--script", "s.txt", "--record", "run.rep"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return (work / "run.rep").read_bytes()

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        replays = list(pool.map(one, range(first, first + count)))
    assert len(set(replays)) == count, "two recorded replays came out the same"
    return replays


def framed(keys):
    """A file whose frame holds as a replay's (magic, format 1, no version text, `keys` for its
    key section, no event chunk): taken in and kept, and refused only when it is played."""
    length, varint = len(keys), b""
    while True:
        varint += bytes([(length & 127) | (128 if length > 127 else 0)])
        length >>= 7
        if not length:
            break
    return b"BREVANOX REPLAY\n\x01\x00" + varint + keys + b"\x00"


class Answer:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    def json(self):
        return json.loads(self.body)


def call(port, method, path, body=None, headers=None, timeout=30):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        return Answer(response.status, dict(response.getheaders()), response.read())
    finally:
        connection.close()


class Hall:
    """One brevanox-hall process; its log in the test's folder."""

    def __init__(self, folder, database, env=None, args=(), name="hall"):
        self.port = free_port()
        self.log_path = folder / f"{name}-{self.port}.log"
        page = folder / "page"
        page.mkdir(exist_ok=True)
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                [HALL, "--listen", f"127.0.0.1:{self.port}", "--database", database,
                 "--page", str(page), "--scratch", str(folder), *args],
                stdout=subprocess.DEVNULL, stderr=log, env=dict(os.environ, **(env or {})))
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError(f"{name} ended at start:\n{self.log()}")
            with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", self.port), 0.2):
                return
            time.sleep(0.05)
        raise AssertionError(f"{name} did not listen:\n{self.log()}")

    def log(self):
        return self.log_path.read_text(errors="replace")

    def send(self, player, body):
        return call(self.port, "POST", "/api/v1/runs", body, player.headers(body))

    def run(self, run_id):
        return call(self.port, "GET", f"/api/v1/runs/{run_id}")

    # The runs these tests send carry no ticket: the main board lists them apart, as unranked.
    def board(self, start=0, count=100):
        return call(self.port, "GET",
                    f"/api/v1/boards/main?unranked=1&from={start}&count={count}")

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def playbacks_under(folder):
    """The processes of playbacks of halls whose scratch folder is `folder`: at work in a
    playback's directory, in a hall's own folder there."""
    found = []
    for proc in pathlib.Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        with contextlib.suppress(OSError):
            cwd = os.readlink(proc / "cwd")
            if cwd.startswith(f"{folder}/") and ".halls/" in cwd:
                found.append(int(proc.name))
    return found


def wait_until(what, check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"not within {seconds} s: {what}")


class HallTest(unittest.TestCase):
    """A temporary folder, and halls that are stopped at the end whatever happened."""

    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="brevanox-faults-"))
        self.folder.chmod(0o755)  # the cluster's own user passes through it
        self.halls = []
        self.cluster = None

    def tearDown(self):
        for hall in self.halls:
            hall.stop()
        if self.cluster:
            self.cluster.remove()
        self.doCleanups()  # a tmpfs is unmounted before its folder goes
        if self._outcome_failed():
            for hall in self.halls:
                sys.stderr.write(f"--- {hall.log_path.name}\n{hall.log()[-3000:]}\n")
        shutil.rmtree(self.folder, ignore_errors=True)

    def _outcome_failed(self):
        result = getattr(self._outcome, "result", None)
        return bool(result and (result.failures or result.errors))

    def start_cluster(self):
        self.cluster = world_pg.Cluster(self.folder / "cluster")
        self.url = self.cluster.start()
        self.env = self.cluster.env()

    def sql(self, query):
        return self.cluster.psql("hall", query).strip()

    def hall(self, args=(), name="hall", database=None):
        hall = Hall(self.folder, database or self.url, getattr(self, "env", None), args, name)
        self.halls.append(hall)
        return hall

    def entered(self, hall, run_id):
        answer = hall.run(run_id)
        return answer.status == 200 and answer.json()["status"] == "entered"


class Faults(HallTest):
    def test_a_killed_hall_s_run_is_finished_by_the_other_after_its_lease(self):
        self.start_cluster()
        replays = record_replays(self.folder / "replays", 4)
        # Hall A plays back with a "game" that only sleeps: it is surely in the middle of
        # verifying when it is killed. The server's start-up check (a file that is only a
        # replay's magic) gets a report at once, as from the game.
        stuck = self.folder / "stuck-game"
        stuck.write_text("#!/bin/sh\n"
                         "if [ \"$(wc -c < run.rep)\" -le 16 ]; then echo probe > report.txt; exit 2; fi\n"
                         "exec sleep 30\n")
        stuck.chmod(0o755)
        # (A shell script forks: as nobody, beside every other process of nobody's.)
        a = self.hall(["--game", str(stuck), "--lease", "2", "--verifiers", "1",
                       "--verify-processes", "4096"], "a")
        players = [Player(f"P{i}") for i in range(len(replays))]
        ids = []
        for player, replay in zip(players, replays):
            answer = a.send(player, replay)
            self.assertEqual(answer.status, 202, answer.body)
            ids.append(answer.json()["id"])
        wait_until("hall A claims a run",
                   lambda: self.sql("SELECT COUNT(*) FROM runs WHERE lease_owner IS NOT NULL") == "1",
                   10)
        held = int(self.sql("SELECT id FROM runs WHERE lease_owner IS NOT NULL"))
        playing = wait_until("the stuck game plays", lambda: playbacks_under(self.folder), 5)
        self.assertEqual(len(playing), 1, f"the stuck game alone in its directory: {playing}")
        a.kill()
        killed = time.monotonic()
        # Its playback dies with it: the death signal outlasts the change to nobody.
        wait_until("the killed hall's playback ends", lambda: not playbacks_under(self.folder), 1)
        b = self.hall(["--lease", "2"], "b")
        for run_id in ids:
            wait_until(f"hall B enters run {run_id}", lambda: self.entered(b, run_id), 30)
        # The run A held was claimed again once its lease ran out; the others once each.
        self.assertEqual(self.sql(f"SELECT attempts FROM runs WHERE id = {held}"), "2")
        self.assertEqual(self.sql("SELECT COUNT(*), COUNT(DISTINCT replay_hash) FROM runs"),
                         f"{len(ids)}|{len(ids)}")
        self.assertEqual(self.sql("SELECT COUNT(*) FROM games"), str(len(ids)))
        board = b.board().json()
        self.assertEqual(sorted(e["run"] for e in board["entries"]), sorted(ids))
        self.assertEqual(board["total"], len(ids))
        sys.stderr.write(f"saw: run {held} held by hall A when killed; hall B entered all "
                         f"{len(ids)} runs within {time.monotonic() - killed:.1f} s, run {held} "
                         f"on its second claim; {len(ids)} runs, {len(ids)} games, board "
                         f"{board['total']}\n")

    def test_postgresql_stopped_ten_seconds_gives_503_and_loses_nothing_acknowledged(self):
        self.start_cluster()
        replays = record_replays(self.folder / "replays", 30)
        # A verdict that met the database away waits for its lease: a short one.
        a = self.hall(OPEN_LIMITS + ["--lease", "3"], "a")
        b = self.hall(OPEN_LIMITS + ["--lease", "3"], "b")
        player = Player("ANN")
        acknowledged = {}
        for i, replay in enumerate(replays[:10]):
            answer = (a, b)[i % 2].send(player, replay)
            self.assertEqual(answer.status, 202, answer.body)
            acknowledged[answer.json()["id"]] = replay
        self.cluster.stop()
        stopped = time.monotonic()
        outage = {"503": 0, "other": []}
        i = 10
        while time.monotonic() - stopped < 10:
            hall = (a, b)[i % 2]
            for answer in (hall.send(player, replays[i % len(replays)]), hall.board(),
                           hall.run(next(iter(acknowledged)))):
                if answer.status == 503:
                    outage["503"] += 1
                    self.assertTrue(answer.headers.get("Retry-After", "").isdigit(),
                                    f"503 without Retry-After: {answer.headers}")
                else:
                    outage["other"].append((answer.status, answer.body[:80]))
            i += 1
            time.sleep(0.2)
        self.assertGreater(outage["503"], 30)
        self.assertEqual(outage["other"], [], "answers other than 503 while the database was away")
        self.cluster.start()
        started = time.monotonic()
        for hall in (a, b):
            wait_until("the hall answers again",
                       lambda: hall.run(next(iter(acknowledged))).status == 200, 20)
        back = time.monotonic() - started
        for replay in replays[10:20]:
            answer = a.send(player, replay)
            self.assertIn(answer.status, (200, 202), answer.body)
            acknowledged[answer.json()["id"]] = replay
        for run_id, replay in acknowledged.items():
            wait_until(f"run {run_id} entered", lambda: self.entered(b, run_id), 30)
            self.assertEqual(call(a.port, "GET", f"/runs/{run_id}.rep").body, replay)
        self.assertEqual(self.sql("SELECT COUNT(*) FROM runs"), str(len(acknowledged)))
        sys.stderr.write(f"saw: {outage['503']} answers in the 10 s, all 503 with Retry-After; "
                         f"both halls answering {back:.2f} s after the start; "
                         f"{len(acknowledged)} acknowledged runs all entered, replays intact\n")

    def test_a_thousand_runs_sent_at_once_to_two_halls_are_entered_once_each(self):
        self.start_cluster()
        replays = record_replays(self.folder / "replays", 1000)
        a, b = self.hall(OPEN_LIMITS, "a"), self.hall(OPEN_LIMITS, "b")
        players = [Player(f"P{i}") for i in range(len(replays))]

        # Every replay to both halls at once: one run per replay, whichever hall answers, and
        # of each pair of answers one is 202, the other 200. Every connection is answered: a
        # burst must not be dropped by the kernel in front of a server's accept.
        def send(job):
            i, hall = job
            return i, hall.send(players[i], replays[i])

        jobs = [(i, hall) for i in range(len(replays)) for hall in (a, b)]
        with concurrent.futures.ThreadPoolExecutor(64) as pool:
            answers = list(pool.map(send, jobs))
        ids = {}
        statuses = {}
        for i, answer in answers:
            self.assertIn(answer.status, (200, 202), answer.body)
            ids.setdefault(i, set()).add(answer.json()["id"])
            statuses.setdefault(i, []).append(answer.status)
        self.assertTrue(all(len(one) == 1 for one in ids.values()), "a replay got two runs")
        self.assertTrue(all(sorted(s) == [200, 202] for s in statuses.values()),
                        "a replay was taken in twice (or not at all)")
        wait_until("every run verified",
                   lambda: self.sql("SELECT COUNT(*) FROM runs WHERE status = 'queued'") == "0", 120)
        self.assertEqual(self.sql("SELECT status, COUNT(*) FROM runs GROUP BY status"),
                         "entered|1000")
        self.assertEqual(self.sql("SELECT COUNT(*), COUNT(DISTINCT run_id) FROM games"),
                         "1000|1000")
        self.assertEqual(self.sql("SELECT MAX(attempts) FROM runs"), "1")
        pages = {}
        for hall in (a, b):
            pages[hall.port] = [hall.board(start, 100).json() for start in range(0, 1000, 100)]
        first, second = pages.values()
        self.assertEqual(first, second, "the board reads differently from the two halls")
        self.assertEqual(first[0]["total"], 1000)
        listed = [e["run"] for page in first for e in page["entries"]]
        self.assertEqual(sorted(listed), sorted(next(iter(s)) for s in ids.values()))
        scores = [e["score"] for page in first for e in page["entries"]]
        self.assertEqual(scores, sorted(scores, reverse=True))
        counted = [a.status for _, a in answers]
        sys.stderr.write(f"saw: {len(counted)} answers ({counted.count(202)} x 202, "
                         f"{counted.count(200)} x 200); 1000 runs "
                         f"entered once each, 1000 games, no run claimed twice; the board's ten "
                         f"pages identical from both halls\n")

    @unittest.skipUnless(os.geteuid() == 0, "mounting a small tmpfs takes root")
    def test_a_full_disk_under_sqlite_gives_503_and_recovers_losing_nothing(self):
        disk = self.folder / "disk"
        disk.mkdir()
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", str(disk)], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", str(disk)])
        database = f"sqlite:{disk}/hall.db"
        replays = record_replays(self.folder / "replays", 6)
        # A verdict that could not be written waits for its lease to run out: a short one.
        hall = self.hall(OPEN_LIMITS + ["--lease", "2"], "sqlite", database)
        player = Player("ANN")
        acknowledged = {}

        def send(body):
            answer = hall.send(player, body)
            if answer.status in (200, 202):
                acknowledged[answer.json()["id"]] = body
            return answer

        for replay in replays[:3]:
            self.assertEqual(send(replay).status, 202)
        # Another file takes all the room that is left.
        ballast = disk / "ballast"
        with open(ballast, "wb") as out, contextlib.suppress(OSError):
            while True:
                out.write(b"\0" * 65536)
                out.flush()
        # Bodies that are stored (and refused on playback later), 200 KB each: the database
        # must grow for them.
        seen = []
        for n in range(40):
            answer = send(framed(bytes([1 + n]) + os.urandom(200_000).replace(b"\0", b"\1")))
            seen.append(answer.status)
            if answer.status == 503:
                self.assertTrue(answer.headers.get("Retry-After", "").isdigit())
                break
        self.assertEqual(seen[-1], 503, f"no 503 on a full disk: {seen}")
        # Room comes back.
        ballast.unlink()
        wait_until("runs taken in again", lambda: send(replays[4]).status in (200, 202), 30)
        self.assertEqual(send(replays[5]).status, 202)
        for run_id in acknowledged:
            wait_until(f"run {run_id} verified",
                       lambda: hall.run(run_id).json()["status"] != "queued", 30)
        # And after a hard stop, every acknowledged run is still there, replay and all.
        hall.kill()
        again = self.hall(OPEN_LIMITS + ["--lease", "2"], "sqlite-again", database)
        for run_id, body in acknowledged.items():
            self.assertEqual(call(again.port, "GET", f"/runs/{run_id}.rep").body, body)
        sys.stderr.write(f"saw: answers on the full disk {seen}; {len(acknowledged)} acknowledged "
                         f"runs all there after room came back and a SIGKILL\n")
        for replay in replays[:3] + replays[4:6]:
            self.assertIn(hashlib.sha256(replay).digest(),
                          {hashlib.sha256(b).digest() for b in acknowledged.values()})


def main():
    global HALL, GAME
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--hall", required=True)
    parser.add_argument("--game", required=True)
    args, rest = parser.parse_known_args()
    HALL, GAME = args.hall, args.game
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
