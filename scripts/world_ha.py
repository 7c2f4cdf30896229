#!/usr/bin/env python3
"""The world hall of fame past one database server: a private PostgreSQL primary and a
synchronous standby made from it with pg_basebackup, and halls in front of both on one
multi-host URL.

Both clusters are world_pg's private clusters (their own folder, their own unprivileged user),
each on its own free loopback port, or on an address of a network namespace of a test's own
(`hosts`). The standby streams from the primary as the role `replicator` (a random password
in the standby's own folder) and is the primary's synchronous standby: a commit is answered
once the standby has it (synchronous_commit = on), so a run acknowledged survives the
primary's loss. Once promoted the standby is a primary alone: its commits wait for no one.

    world_ha.py world DIR --hall BINARY [--ports P1,P2]
                                the pair and two halls on the multi-host URL until Ctrl-C,
                                SIGTERM or SIGHUP; then all is stopped and removed
    world_ha.py failover DIR --hall BINARY --game BINARY
                                the same, then the primary stopped at once, the standby
                                promoted, runs sent throughout: a timeline of what the halls
                                answered
"""
import argparse
import contextlib
import os
import pathlib
import secrets
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import world_pg  # noqa: E402

PG_BIN = world_pg.PG_BIN
STANDBY_NAME = "standby"
REPLICATOR = "replicator"


class Node(world_pg.Cluster):
    """One cluster of the pair; `address` is where it listens, `netns` the namespace it runs in
    (none: this machine's own loopback)."""

    def __init__(self, folder, address="127.0.0.1", netns=None):
        super().__init__(folder)
        self.address = address
        self.netns = netns

    def as_cluster(self, args, check=True):
        """Runs `args` as the cluster's user, inside its namespace when it has one."""
        if self.netns:
            args = ["ip", "netns", "exec", self.netns, "setpriv", f"--reuid={self.uid}",
                    f"--regid={self.gid}", "--clear-groups", *map(str, args)]
            result = subprocess.run(args, env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8",
                                               "HOME": str(self.folder)},
                                    cwd=self.folder, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True)
            if check and result.returncode != 0:
                raise world_pg.ClusterError(f"{' '.join(args)} failed:\n{result.stdout}")
            return result
        return self._as_cluster(args, check=check)

    def start_server(self):
        self.as_cluster([PG_BIN / "pg_ctl", "-D", self.data, "-l", self.log, "-w", "-t", "60",
                         "start"])

    def kill(self):
        """Stopped at once, as a machine that dies: no checkpoint, no goodbye to clients."""
        with contextlib.suppress(world_pg.ClusterError):
            self._as_cluster([PG_BIN / "pg_ctl", "-D", self.data, "-m", "immediate", "-w",
                              "stop"])

    def configure(self, lines):
        with open(self.data / "postgresql.conf", "a", encoding="utf-8") as conf:
            conf.write("\n" + "\n".join(lines) + "\n")

    def hba(self, lines):
        with open(self.data / "pg_hba.conf", "a", encoding="utf-8") as conf:
            conf.write("\n" + "\n".join(lines) + "\n")


class Pair:
    """A primary and its synchronous standby in `folder` (made anew: any old one is removed).

    hosts: {"primary": (address, netns), "standby": (address, netns), "network": CIDR} for
    clusters in network namespaces; none for both on loopback."""

    def __init__(self, folder, hosts=None):
        self.folder = pathlib.Path(folder).resolve()
        hosts = hosts or {}
        self.network = hosts.get("network")
        self.primary = Node(self.folder / "primary", *hosts.get("primary", ("127.0.0.1", None)))
        self.standby = Node(self.folder / "standby", *hosts.get("standby", ("127.0.0.1", None)))
        self.pgpass = self.folder / "pgpass"

    def start(self):
        self.remove()
        self.folder.mkdir(parents=True, exist_ok=True)
        self.folder.chmod(0o755)  # the clusters' user passes through to its own folders
        primary, standby = self.primary, self.standby
        primary.start()
        password = secrets.token_urlsafe(24)
        primary.psql("postgres", f"CREATE ROLE {REPLICATOR} REPLICATION LOGIN PASSWORD "
                                 f"'{password}'")
        # The standby's own copy of what it needs, on every start; libpq reads it for the
        # replication connection.
        standby.folder.mkdir(mode=0o700, parents=True, exist_ok=True)
        standby._chown(standby.folder)
        copy = (standby.data, standby.socket_dir)
        primary.psql("postgres", "CHECKPOINT")
        # The base copy comes through the primary's own socket (a file: it reaches across
        # network namespaces), as the clusters' user.
        standby.as_cluster([PG_BIN / "pg_basebackup", "-D", copy[0], "-h", primary.socket_dir,
                            "-p", str(primary.port), "-U", "postgres", "--wal-method=stream",
                            "--checkpoint=fast", "--write-recovery-conf"])
        standby.socket_dir.mkdir(mode=0o700, exist_ok=True)
        standby._chown(standby.socket_dir)
        replication_pass = standby.folder / "replication-pass"
        replication_pass.write_text(f"*:*:*:{REPLICATOR}:{password}\n")
        replication_pass.chmod(0o600)
        standby._chown(replication_pass)
        port = world_pg.free_port()
        standby.port_file.write_text(f"{port}\n")
        standby.configure([
            "# The synchronous standby of the world hall of fame",
            f"port = {port}",
            f"listen_addresses = '{standby.address}'",
            f"unix_socket_directories = '{standby.socket_dir}'",
            "hot_standby = on",
            "hot_standby_feedback = on",
        ])
        with open(standby.data / "postgresql.auto.conf", "a", encoding="utf-8") as auto:
            auto.write(f"primary_conninfo = 'host={primary.address} port={primary.port} "
                       f"user={REPLICATOR} passfile={replication_pass} "
                       f"application_name={STANDBY_NAME} connect_timeout=2 keepalives_idle=2 "
                       f"keepalives_interval=1 keepalives_count=3 tcp_user_timeout=5000'\n")
        # The primary's commits wait for the standby: the promise an acknowledgement makes.
        primary.configure([
            "# One synchronous standby: a commit is answered once it has it",
            f"listen_addresses = '{primary.address}'",
            f"synchronous_standby_names = '{STANDBY_NAME}'",
            "synchronous_commit = on",
            "wal_sender_timeout = '5s'",
        ])
        if self.network:
            for node in (primary, standby):
                node.hba([f"host all hall {self.network} scram-sha-256",
                          f"host replication {REPLICATOR} {self.network} scram-sha-256"])
        else:
            primary.hba([f"host replication {REPLICATOR} 127.0.0.1/32 scram-sha-256"])
        primary.stop("fast")
        primary.start_server()
        standby.start_server()
        self.wait_synchronous()
        hall_password = primary.pgpass.read_text().split(":")[-1].strip()
        self.pgpass.write_text(f"*:*:*:hall:{hall_password}\n")
        self.pgpass.chmod(0o600)

    def wait_synchronous(self, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            state = self.primary.psql("postgres", "SELECT string_agg(sync_state, ',') FROM "
                                                  "pg_stat_replication").strip()
            if state == "sync":
                return
            time.sleep(0.1)
        raise world_pg.ClusterError(f"the standby is not the primary's synchronous standby "
                                    f"within {seconds} s:\n{self.standby.log.read_text()[-2000:]}")

    def url(self, database="hall"):
        return (f"postgresql://hall@{self.primary.address}:{self.primary.port},"
                f"{self.standby.address}:{self.standby.port}/{database}"
                "?target_session_attrs=read-write")

    def standby_url(self, database="hall"):
        return f"postgresql://hall@{self.standby.address}:{self.standby.port}/{database}"

    def env(self):
        return {"PGPASSFILE": str(self.pgpass), "PGCONNECT_TIMEOUT": "5"}

    def new_database(self, name):
        """A fresh database of the halls' role on the primary, replayed on the standby."""
        self.primary.new_database(name)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.standby.psql("postgres", f"SELECT COUNT(*) FROM pg_database WHERE "
                                             f"datname = '{name}'").strip() == "1":
                return self.url(name)
            time.sleep(0.05)
        raise world_pg.ClusterError(f"database {name} did not reach the standby")

    def promote(self):
        self.standby.as_cluster([PG_BIN / "pg_ctl", "-D", self.standby.data, "-w", "-t", "60",
                                 "promote"])

    def remove(self):
        for node in (self.standby, self.primary):
            if node.exists():
                node.remove()
        shutil.rmtree(self.folder, ignore_errors=True)


def start_halls(pair, hall, ports, extra=(), quiet=False):
    env = dict(os.environ, **pair.env())
    key = pair.folder / "hall.key"
    halls = []
    for port in ports:
        log = open(pair.folder / f"hall-{port}.log", "wb") if quiet else None
        halls.append(subprocess.Popen([hall, "--listen", f"127.0.0.1:{port}", "--database",
                                       pair.url(), "--server-key", str(key), *extra], env=env,
                                      stdout=log, stderr=log))
    for port, process in zip(ports, halls):
        world_pg.wait_for_port(port, process)
    return halls


def stop_halls(halls):
    for process in halls:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
    for process in halls:
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()


def world(folder, hall, ports):
    world_pg.stop_on_signals()
    pair = Pair(folder)
    halls = []
    try:
        pair.start()
        halls = start_halls(pair, hall, ports)
        print(f"world-ha: primary {pair.primary.address}:{pair.primary.port}, synchronous "
              f"standby {pair.standby.address}:{pair.standby.port} (data in {pair.folder})")
        print(f"world-ha: the halls' URL {pair.url()}")
        for port in ports:
            print(f"world-ha: a hall at http://127.0.0.1:{port}/")
        print("world-ha: Ctrl-C stops everything", flush=True)
        with contextlib.suppress(world_pg.Stop, KeyboardInterrupt):
            while all(p.poll() is None for p in halls):
                time.sleep(0.5)
    finally:
        # Stopping is not cut short by a second signal.
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            signal.signal(number, signal.SIG_IGN)
        stop_halls(halls)
        pair.remove()
        print("world-ha: stopped and removed")


def failover(folder, hall, game, runs_before=20, promote_after=2.0):
    """The primary stopped at once under two halls taking runs, the standby promoted
    `promote_after` seconds later; prints the timeline and checks every acknowledged run."""
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "hall"))
    import faults  # the signed runs and the HTTP calls of the hall's own tests
    faults.GAME = game
    pair = Pair(folder)
    pair.start()
    halls = []
    try:
        ports = [world_pg.free_port(), world_pg.free_port()]
        halls = start_halls(pair, hall, ports, faults.OPEN_LIMITS + ["--lease", "3"],
                            quiet=True)
        result = drill(faults, pair, ports, runs_before, promote_after)
        for line in result["timeline"]:
            print(f"world-failover: {line}")
        print(f"world-failover: {result['summary']}")
        return result
    finally:
        stop_halls(halls)
        pair.remove()


def drill(faults, pair, ports, runs_before, promote_after, replay_folder=None):
    """Runs sent to both halls in turn before, during and after the failover; returns the
    timeline and what the halls answered. Raises AssertionError on a run lost."""
    replays = faults.record_replays(replay_folder or pair.folder / "replays", runs_before + 40)
    players = [faults.Player(f"P{i}") for i in range(len(replays))]  # one board entry each
    acknowledged = {}
    answers = []
    start = time.monotonic()

    def send(i):
        port = ports[i % len(ports)]
        try:
            answer = faults.call(port, "POST", "/api/v1/runs", replays[i],
                                 players[i].headers(replays[i]), timeout=10)
        except OSError as error:
            answers.append((time.monotonic() - start, port, f"no answer ({error})"))
            return None
        answers.append((time.monotonic() - start, port, answer.status))
        if answer.status in (200, 202):
            acknowledged[answer.json()["id"]] = replays[i]
        elif answer.status == 503:
            assert answer.headers.get("Retry-After", "").isdigit(), "503 without Retry-After"
        return answer.status

    for i in range(runs_before):
        assert send(i) == 202, f"run {i} before the failover not taken"
    before = dict(acknowledged)
    killed = time.monotonic() - start
    pair.primary.kill()
    i = runs_before
    promoted = None
    first_503 = first_202 = None
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and i < len(replays):
        if promoted is None and time.monotonic() - start - killed >= promote_after:
            pair.promote()
            promoted = time.monotonic() - start
        status = send(i)
        at = answers[-1][0]
        if status == 503 and first_503 is None:
            first_503 = at
        if status == 202 and promoted is not None:
            first_202 = first_202 or at
        if status in (200, 202):
            i += 1
        if first_202 is not None and i >= runs_before + 20:
            break
        time.sleep(0.05)
    assert first_202 is not None, f"no run taken after the promotion: {answers[-5:]}"
    # Every acknowledged run, before and after, is there and verified, on both halls alike.
    for run_id in acknowledged:
        faults.wait_until(f"run {run_id} entered",
                          lambda: all(faults.call(p, "GET", f"/api/v1/runs/{run_id}").json()
                                      .get("status") == "entered" for p in ports), 60)
    boards = [faults.call(p, "GET", "/api/v1/boards/main?unranked=1&count=100").json()
              for p in ports]
    assert boards[0] == boards[1], "the halls' boards differ"
    listed = {e["run"] for e in boards[0]["entries"]}
    assert set(acknowledged) <= listed, "an acknowledged run is missing from the board"
    statuses = [a[2] for a in answers[runs_before:]]
    timeline = [f"{killed:6.2f} s  primary stopped (immediate)",
                f"{first_503:6.2f} s  first 503" if first_503 is not None else
                "        no 503 seen",
                f"{promoted:6.2f} s  standby promoted",
                f"{first_202:6.2f} s  first 202 again "
                f"({first_202 - killed:.2f} s after the primary stopped, "
                f"{first_202 - promoted:.2f} s after the promotion)"]
    summary = (f"{len(acknowledged)} runs acknowledged ({len(before)} before the failover), "
               f"all entered and on both halls' boards alike; answers during and after: "
               f"{statuses.count(202)} x 202, {statuses.count(200)} x 200, "
               f"{statuses.count(503)} x 503, "
               f"{sum(1 for s in statuses if s not in (200, 202, 503))} other")
    return {"timeline": timeline, "summary": summary, "killed": killed, "first_503": first_503,
            "promoted": promoted, "first_202": first_202, "acknowledged": acknowledged,
            "before": before}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("command", choices=["world", "failover"])
    parser.add_argument("folder")
    parser.add_argument("--hall", required=True, help="the brevanox-hall binary")
    parser.add_argument("--game", help="the game, to record the runs sent (failover)")
    parser.add_argument("--ports", default="8083,8084", help="the halls' ports (world)")
    args = parser.parse_args()
    args.hall = str(pathlib.Path(args.hall).resolve())
    args.game = args.game and str(pathlib.Path(args.game).resolve())
    try:
        if args.command == "world":
            world(args.folder, args.hall, [int(p) for p in args.ports.split(",")])
        else:
            if not args.game:
                parser.error("failover needs --game BINARY")
            failover(args.folder, args.hall, args.game)
    except world_pg.ClusterError as error:
        sys.exit(f"world-ha: {error}")


if __name__ == "__main__":
    main()
