#!/usr/bin/env python3
"""The hall as a distributed system under partitions. PostgreSQL's primary and synchronous
standby and three halls each in a network namespace of its own, on one bridge in a namespace of
the test's own, with addresses of the test's own (198.18.7.0/24, a range kept for tests);
clients in another namespace send runs (unranked ones, and ranked ones on tickets each sent
twice) and read boards while the test cuts links (nftables, in the cut host's namespace), slows
one hall's link (vde_switch and wirefilter), kills the primary and promotes the standby.
Afterwards a checker reads the whole history: every acknowledged run present and verified once,
no game entered twice, no ticket used twice, every hall's boards the same.

    partitions.py --hall BREVANOX_HALL --game BREVANOX [--seconds S] [--keep]

Needs root (network namespaces); says so and ends with status 0 elsewhere ("skipped").
"""
import argparse
import concurrent.futures
import contextlib
import ctypes
import hashlib
import json
import os
import pathlib
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import faults  # noqa: E402

sys.path.insert(0, str(faults.ROOT / "scripts"))
import world_ha  # noqa: E402
import world_pg  # noqa: E402

NET = "198.18.7"
HOSTS = {"pg1": 11, "pg2": 12, "hall1": 21, "hall2": 22, "hall3": 23, "client": 30}
HALLS = ["hall1", "hall2", "hall3"]
SLOWED = "hall3"
SLOW = "25+10"  # wirefilter's delay, milliseconds and jitter, each direction
HALL_PORT = 8080
CLONE_NEWNET = 0x40000000
PACE = 0.25  # a sender's pause between two runs: about 10 runs a second from three senders


def sh(*args, check=True, netns=None):
    if netns:
        args = ("ip", "netns", "exec", netns, *args)
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(args)}: {result.stdout}")
    return result.stdout


class Network:
    """The namespaces, the bridge, the links and their faults; removed whole at the end."""

    def __init__(self, folder):
        self.tag = f"{os.getpid() % 100000}"
        self.folder = folder
        self.net = self.ns("net")
        self.processes = []
        self.made = []

    def ns(self, host):
        return f"bvx{self.tag}{host}"

    def address(self, host):
        return f"{NET}.{HOSTS[host]}"

    def build(self):
        sh("ip", "netns", "add", self.net)
        self.made.append(self.net)
        sh("ip", "link", "add", "br0", "type", "bridge", netns=self.net)
        sh("ip", "link", "set", "br0", "up", netns=self.net)
        for host in HOSTS:
            name = self.ns(host)
            sh("ip", "netns", "add", name)
            self.made.append(name)
            sh("ip", "link", "add", f"v{host}", "netns", name, "type", "veth", "peer", "name",
               host, "netns", self.net)
            sh("ip", "addr", "add", f"{self.address(host)}/24", "dev", f"v{host}", netns=name)
            for dev in (f"v{host}", "lo"):
                sh("ip", "link", "set", dev, "up", netns=name)
            sh("ip", "link", "set", host, "up", netns=self.net)
            if host == SLOWED:
                self.slow(host)
            else:
                sh("ip", "link", "set", host, "master", "br0", netns=self.net)
            self.nft(host, "add table inet cut\n"
                           "add chain inet cut input { type filter hook input priority 0; }\n"
                           "add chain inet cut output { type filter hook output priority 0; }\n")

    def slow(self, host):
        """The host's link through a vde hub and wirefilter, delayed both ways: its end moves to
        a bridge of its own with tap A; tap B goes on the network's bridge."""
        a, b, bridge = f"ta{host}"[:15], f"tb{host}"[:15], f"bs{host}"[:15]
        for tap in (a, b):
            sh("ip", "tuntap", "add", "dev", tap, "mode", "tap", netns=self.net)
        sh("ip", "link", "add", bridge, "type", "bridge", netns=self.net)
        for dev, master in ((host, bridge), (a, bridge), (b, "br0")):
            sh("ip", "link", "set", dev, "master", master, netns=self.net)
        for dev in (a, b, bridge):
            sh("ip", "link", "set", dev, "up", netns=self.net)
        switch = self.folder / f"vde-{host}"
        log = open(self.folder / f"vde-{host}.log", "wb")
        self.processes.append(subprocess.Popen(
            ["ip", "netns", "exec", self.net, "vde_switch", "--hub", "--tap", a, "--sock",
             str(switch)], stdin=subprocess.PIPE, stdout=log, stderr=log,
            start_new_session=True))
        deadline = time.monotonic() + 10
        while not (switch / "ctl").exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.processes.append(subprocess.Popen(
            ["ip", "netns", "exec", self.net, "sh", "-c",
             f"sleep infinity | wirefilter -v {switch}:tap://{b} -d {SLOW}"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True))

    def nft(self, host, script):
        process = subprocess.run(["ip", "netns", "exec", self.ns(host), "nft", "-f", "-"],
                                 input=script, text=True, capture_output=True)
        if process.returncode != 0:
            raise RuntimeError(f"nft in {host}: {process.stderr}")

    def cut(self, host, others):
        """Drops every packet between `host` and each of `others`, both ways, at `host`."""
        rules = "".join(f"add rule inet cut output ip daddr {self.address(o)} drop\n"
                        f"add rule inet cut input ip saddr {self.address(o)} drop\n"
                        for o in others)
        self.nft(host, rules)

    def heal(self, host):
        self.nft(host, "flush chain inet cut input\nflush chain inet cut output\n")

    def remove(self):
        for process in self.processes:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(process.pid, signal.SIGKILL)
            with contextlib.suppress(subprocess.TimeoutExpired):
                process.wait(5)
        for name in reversed(self.made):
            # What still runs in a namespace (a hall, a cluster) ends with it.
            for pid in sh("ip", "netns", "pids", name, check=False).split():
                with contextlib.suppress(ProcessLookupError, ValueError):
                    os.kill(int(pid), signal.SIGKILL)
            sh("ip", "netns", "del", name, check=False)


def enter(netns):
    """This thread's sockets from now on in `netns` (a network namespace is per thread)."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = os.open(f"/run/netns/{netns}", os.O_RDONLY)
    try:
        if libc.setns(fd, CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), "setns")
    finally:
        os.close(fd)


class History:
    """Every operation, with when it began and ended and what came back."""

    def __init__(self):
        self.lock = threading.Lock()
        self.operations = []
        self.faults = []
        self.start = time.monotonic()

    def now(self):
        return round(time.monotonic() - self.start, 3)

    def add(self, **operation):
        with self.lock:
            self.operations.append(operation)

    def fault(self, what):
        with self.lock:
            self.faults.append((self.now(), what))
        print(f"partitions: {self.now():7.2f} s  {what}", flush=True)


class Clients:
    def __init__(self, network, history, replays, halls, game, folder):
        self.network, self.history, self.replays = network, history, replays
        self.halls = [network.address(h) for h in halls]
        self.game, self.folder = game, folder
        self.stop = threading.Event()
        self.rng = random.Random(7)

    def call(self, address, method, path, body=None, headers=None, timeout=6):
        started = self.history.now()
        try:
            answer = faults_call(address, method, path, body, headers, timeout)
            return started, answer
        except OSError as error:
            return started, error

    def sender(self, index, count):
        enter(self.network.ns("client"))
        for i in range(index, len(self.replays), count):
            replay = self.replays[i]
            player = faults.Player(f"P{i}")
            while not self.stop.is_set():
                hall = self.rng.choice(self.halls)
                started, answer = self.call(hall, "POST", "/api/v1/runs", replay,
                                            player.headers(replay))
                self.record("send", hall, started, answer, replay=i)
                if not isinstance(answer, Exception) and answer.status in (200, 202):
                    break
                time.sleep(0.2)
            if self.stop.is_set():
                return
            time.sleep(PACE)

    def reader(self):
        enter(self.network.ns("client"))
        while not self.stop.is_set():
            hall = self.rng.choice(self.halls)
            started, answer = self.call(hall, "GET", "/api/v1/boards/main?unranked=1&count=100")
            self.record("read", hall, started, answer)
            time.sleep(0.1)

    def ranked(self, count):
        """Tickets dealt by one hall, started at another, each used by two games sent to two
        halls at once: one of them may enter, never both."""
        enter(self.network.ns("client"))
        for n in range(count):
            if self.stop.is_set():
                return
            deal, begin = self.rng.sample(self.halls, 2)
            started, answer = self.call(deal, "POST", "/api/v1/tickets",
                                        json.dumps({"board": "main"}).encode(),
                                        {"Content-Type": "application/json"})
            self.record("ticket", deal, started, answer)
            if isinstance(answer, Exception) or answer.status != 200:
                time.sleep(0.3)
                continue
            ticket = answer.json()
            started, answer = self.call(begin, "POST", f"/api/v1/tickets/{ticket['id']}/start",
                                        b"", {"Content-Length": "0"})
            self.record("start", begin, started, answer, ticket=ticket["id"])
            if isinstance(answer, Exception) or answer.status != 200:
                continue
            seed = answer.json()["seed"]  # the ticket's chance comes with its start
            games = [record(self.game, self.folder / f"t{n}-{k}", seed, k) for k in range(2)]
            player = faults.Player(f"R{n}")
            with concurrent.futures.ThreadPoolExecutor(2, initializer=enter,
                                                       initargs=(self.network.ns("client"),)) as pool:
                jobs = [pool.submit(self.send_ranked, hall, player, game, ticket["id"])
                        for hall, game in zip(self.rng.sample(self.halls, 2), games)]
                for job in jobs:
                    job.result()

    def send_ranked(self, hall, player, replay, ticket):
        headers = dict(player.headers(replay), **{"Brevanox-Ticket": ticket})
        for _ in range(20):
            started, answer = self.call(hall, "POST", "/api/v1/runs", replay, headers)
            self.record("send", hall, started, answer, ticket=ticket,
                        digest=hashlib.sha256(replay).hexdigest())
            if not isinstance(answer, Exception) and answer.status in (200, 202):
                return
            if self.stop.is_set():
                return
            time.sleep(0.3)

    def record(self, kind, hall, started, answer, **more):
        entry = dict(kind=kind, hall=hall, start=started, end=self.history.now(), **more)
        if isinstance(answer, Exception):
            entry["status"] = "no answer"
        else:
            entry["status"] = answer.status
            if kind == "send" and answer.status in (200, 202):
                entry["id"] = answer.json()["id"]
            if kind == "read" and answer.status == 200:
                entry["total"] = answer.json()["total"]
        self.history.add(**entry)


def faults_call(address, method, path, body, headers, timeout):
    import http.client
    connection = http.client.HTTPConnection(address, HALL_PORT, timeout=timeout)
    try:
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        return faults.Answer(response.status, dict(response.getheaders()), response.read())
    finally:
        connection.close()


def record(game, folder, seed, variant):
    """A game of the ticket's chance: about a second of play, `variant` more drops."""
    folder.mkdir(parents=True, exist_ok=True)
    drops = "key Space\nwait 0.2\n" * (1 + variant)
    (folder / "s.txt").write_text(f"clock 36000\nwait 0.2\nkey Enter\nwait 0.1\n{drops}"
                                  "wait 0.3\nkey Esc\nwait 0.3\nkey Esc\n")
    subprocess.run([game, "--script", "s.txt", "--record", "run.rep", "--dealt-seed", str(seed)],
                   cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (folder / "run.rep").read_bytes()


def schedule(seconds):
    """(at, what, hosts): the faults, spread over `seconds`; the primary's loss two thirds in."""
    s = seconds
    return [
        (0.10 * s, "cut", ("hall1", ["pg1", "pg2"])),      # a hall alone, off the database
        (0.22 * s, "heal", ("hall1",)),
        (0.25 * s, "cut", ("client", ["hall2"])),          # players cannot reach one hall
        (0.35 * s, "heal", ("client",)),
        (0.38 * s, "cut", ("pg1", ["pg2"])),               # the standby cut off: no commit
        (0.48 * s, "heal", ("pg1",)),
        (0.50 * s, "cut", ("hall2", ["pg1", "hall1", "hall3"])),  # a hall half cut off
        (0.58 * s, "heal", ("hall2",)),
        (0.65 * s, "kill", ("pg1",)),
        (0.70 * s, "promote", ("pg2",)),
        (0.75 * s, "cut", ("hall3", ["pg2"])),             # the slowed hall off the new primary
        (0.82 * s, "heal", ("hall3",)),
    ]


def check(pair, history, replays, halls_addresses, network):
    """The checker: the whole history against what the database and the halls hold."""
    anomalies = []
    sql = lambda q: pair.standby.psql("hall", q).strip()  # the primary now
    acknowledged = {}
    for op in history.operations:
        if op["kind"] == "send" and "id" in op:
            acknowledged.setdefault(op["id"], op)
    runs = {}
    for line in sql("SELECT id, replay_hash, status, ticket, attempts FROM runs").splitlines():
        run_id, digest, status, ticket, attempts = line.split("|")
        runs[int(run_id)] = (digest, status, ticket, int(attempts))
    digests = {hashlib.sha256(r).hexdigest(): i for i, r in enumerate(replays)}
    games = {}
    for line in sql("SELECT run_id, COUNT(*) FROM games GROUP BY run_id").splitlines():
        run_id, count = line.split("|")
        games[int(run_id)] = int(count)
    for run_id, op in acknowledged.items():
        if run_id not in runs:
            anomalies.append(f"run {run_id} acknowledged at {op['start']} s is missing")
            continue
        digest, status, ticket, _ = runs[run_id]
        if "replay" in op and digests.get(digest) != op["replay"]:
            anomalies.append(f"run {run_id} holds another replay than the one acknowledged")
        if "digest" in op and op["digest"] != digest:
            anomalies.append(f"run {run_id} holds another replay than the one acknowledged")
        if status == "queued":
            anomalies.append(f"run {run_id} never verified")
        if "replay" in op and (status != "entered" or games.get(run_id) != 1):
            anomalies.append(f"run {run_id}: {status} with {games.get(run_id, 0)} games")
    if sql("SELECT COUNT(*) - COUNT(DISTINCT replay_hash) FROM runs") != "0":
        anomalies.append("a replay stored as two runs")
    if sql("SELECT COUNT(fingerprint) - COUNT(DISTINCT fingerprint) FROM games") != "0":
        anomalies.append("a game entered twice")
    used = sql("SELECT r.ticket, COUNT(*) FROM runs r JOIN games g ON g.run_id = r.id "
               "WHERE g.ranked GROUP BY r.ticket HAVING COUNT(*) > 1")
    if used:
        anomalies.append(f"a ticket used twice: {used}")
    if sql("SELECT COUNT(used_by) - COUNT(DISTINCT used_by) FROM tickets") != "0":
        anomalies.append("one run used two tickets")
    tickets_used = int(sql("SELECT COUNT(*) FROM tickets WHERE used_by IS NOT NULL") or 0)
    # Every hall's boards, read from the client's namespace, alike.
    boards = {}

    def read_all():
        enter(network.ns("client"))
        for address in halls_addresses:
            read = lambda path: json.loads(faults_call(address, "GET", path, None, None, 10).body)
            pages = {"list": read("/api/v1/boards")}
            for name, query in (("unranked", "unranked=1&"), ("ranked", "")):
                entries, total, start = [], None, 0
                while total is None or start < total:
                    page = read(f"/api/v1/boards/main?{query}from={start}&count=100")
                    total = page.get("total", 0)
                    entries += page.get("entries", [])
                    start += 100
                pages[name] = {"total": total, "entries": entries}
            boards[address] = pages

    # A hall learns of the last verdicts within its look at the boards' version (every 200 ms):
    # the boards must come to agree within a few seconds of the queue emptying.
    deadline = time.monotonic() + 10
    while True:
        reader = threading.Thread(target=read_all)
        reader.start()
        reader.join()
        alike = len({json.dumps(v, sort_keys=True) for v in boards.values()}) == 1
        if alike or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    if not alike:
        anomalies.append("the halls' boards differ")
    listed = {e["run"] for e in next(iter(boards.values()))["unranked"]["entries"]}
    missing = [i for i, op in acknowledged.items() if "replay" in op and i not in listed]
    if missing:
        anomalies.append(f"acknowledged runs not on the board: {missing[:10]}")
    return anomalies, acknowledged, runs, tickets_used


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--hall", required=True)
    parser.add_argument("--game", required=True)
    parser.add_argument("--seconds", type=float, default=90)
    parser.add_argument("--keep", action="store_true", help="keep the folder (logs) at the end")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("partitions: skipped: network namespaces need root (run as root, as CI does)")
        return 0
    for tool in ("nft", "vde_switch", "wirefilter"):
        if not shutil.which(tool):
            print(f"partitions: {tool} is missing: scripts/setup.sh nftables vde2")
            return 1
    faults.HALL, faults.GAME = (str(pathlib.Path(p).resolve()) for p in (args.hall, args.game))
    folder = pathlib.Path(tempfile.mkdtemp(prefix="brevanox-partitions-"))
    folder.chmod(0o755)
    network = Network(folder)
    pair = None
    halls = []
    try:
        network.build()
        pair = world_ha.Pair(folder / "pair", {
            "primary": (network.address("pg1"), network.ns("pg1")),
            "standby": (network.address("pg2"), network.ns("pg2")),
            "network": f"{NET}.0/24"})
        pair.start()
        env = dict(os.environ, **pair.env())
        (folder / "page").mkdir()
        for host in HALLS:
            log = open(folder / f"{host}.log", "wb")
            halls.append(subprocess.Popen(
                ["ip", "netns", "exec", network.ns(host), faults.HALL, "--listen",
                 f"{network.address(host)}:{HALL_PORT}", "--database", pair.url(),
                 "--server-key", str(folder / "hall.key"), "--page", str(folder / "page"),
                 "--scratch", str(folder), "--lease", "3", "--ticket-slack", "120,100",
                 *faults.OPEN_LIMITS], env=env, stdout=log, stderr=log))
        for host in HALLS:
            wait_listening(network, host)
        replays = faults.record_replays(folder / "replays", int(args.seconds * 3 / PACE) + 30)
        history = History()
        clients = Clients(network, history, replays, HALLS, faults.GAME, folder / "ranked")
        threads = [threading.Thread(target=clients.sender, args=(i, 3)) for i in range(3)]
        threads += [threading.Thread(target=clients.reader),
                    threading.Thread(target=clients.ranked, args=(int(args.seconds / 6),))]
        for thread in threads:
            thread.start()
        for at, what, hosts in schedule(args.seconds):
            time.sleep(max(0.0, at - history.now()))
            if what == "cut":
                network.cut(*hosts)
                history.fault(f"cut {hosts[0]} from {', '.join(hosts[1])}")
            elif what == "heal":
                network.heal(hosts[0])
                history.fault(f"healed {hosts[0]}")
            elif what == "kill":
                pair.primary.kill()
                history.fault("primary killed (immediate)")
            elif what == "promote":
                pair.promote()
                history.fault("standby promoted")
        time.sleep(max(0.0, args.seconds - history.now()))
        clients.stop.set()
        for thread in threads:
            thread.join()
        history.fault("clients stopped; waiting for the queue to empty")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if pair.standby.psql("hall", "SELECT COUNT(*) FROM runs WHERE status = 'queued'"
                                 ).strip() == "0":
                break
            time.sleep(0.2)
        (folder / "history.json").write_text(json.dumps({"operations": history.operations,
                                                         "faults": history.faults}))
        anomalies, acknowledged, runs, tickets_used = check(
            pair, history, replays, [network.address(h) for h in HALLS], network)
        report(history, acknowledged, runs, tickets_used, anomalies, folder)
        return 1 if anomalies else 0
    finally:
        for process in halls:
            with contextlib.suppress(ProcessLookupError):
                process.send_signal(signal.SIGTERM)
        for process in halls:
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        if pair:
            pair.remove()
        network.remove()
        if args.keep:
            print(f"partitions: kept {folder}")
        else:
            shutil.rmtree(folder, ignore_errors=True)


def wait_listening(network, host, seconds=30):
    done = {}

    def look():
        enter(network.ns("client"))
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            with contextlib.suppress(OSError):
                faults_call(network.address(host), "GET", "/api/v1/boards", None, None, 2)
                done["ok"] = True
                return
            time.sleep(0.1)

    thread = threading.Thread(target=look)
    thread.start()
    thread.join()
    if not done:
        raise RuntimeError(f"{host} did not answer within {seconds} s")


def report(history, acknowledged, runs, tickets_used, anomalies, folder):
    ops = history.operations
    kinds = {}
    for op in ops:
        kinds.setdefault(op["kind"], {}).setdefault(str(op["status"]), 0)
        kinds[op["kind"]][str(op["status"])] += 1
    print(f"partitions: {len(ops)} operations:")
    for kind, statuses in sorted(kinds.items()):
        print(f"partitions:   {kind}: " + ", ".join(f"{n} x {s}" for s, n in sorted(statuses.items())))
    # The slowed link, as the clients saw it: the median board read that was answered, by hall.
    medians = []
    for host in HALLS:
        times = sorted(op["end"] - op["start"] for op in ops if op["kind"] == "read"
                       and op["hall"] == f"{NET}.{HOSTS[host]}" and op["status"] == 200)
        if times:
            medians.append(f"{host}{' (slowed)' if host == SLOWED else ''} "
                           f"{1000 * times[len(times) // 2]:.0f} ms")
    print("partitions: median board read answered: " + ", ".join(medians))
    print(f"partitions: {len(history.faults) - 1} faults: " +
          "; ".join(f"{at:.1f} s {what}" for at, what in history.faults[:-1]))
    ranked_sent = {op["ticket"] for op in ops if op["kind"] == "send" and "ticket" in op}
    print(f"partitions: {len(acknowledged)} runs acknowledged, {len(runs)} stored, "
          f"{sum(1 for r in runs.values() if r[1] == 'entered')} entered, "
          f"{sum(1 for r in runs.values() if r[3] > 1)} claimed more than once; "
          f"{len(ranked_sent)} tickets each sent with two games, {tickets_used} used once")
    print(f"partitions: anomalies: {'; '.join(anomalies) if anomalies else 'none'}")


if __name__ == "__main__":
    sys.exit(main())
