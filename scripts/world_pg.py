#!/usr/bin/env python3
"""A private PostgreSQL cluster for the world hall of fame, and the halls in front of it.

The cluster lives wholly in one folder: its data, its unix socket (the folder is the cluster
user's alone, so only that user and root reach the socket), its log and the password file the
halls read. It listens on a free loopback port; no system service, system cluster or system
configuration is touched. Debian's postgresql package gives initdb and pg_ctl.

PostgreSQL refuses to run as root, so as root the cluster runs as the unprivileged system user
brevanox-pg (made here when missing, with no home and no login shell); as any other user it runs
as that user. A folder that user cannot enter (one under root's home, mode 700) keeps only a link,
`cluster`, to the cluster's files in /var/lib/brevanox-pg/, made for it.

    world_pg.py start DIR       make (or reuse) the cluster in DIR, start it, print its URL
    world_pg.py stop DIR        stop it (the folder stays)
    world_pg.py database DIR NAME
                                a fresh database NAME in the running cluster; prints its URL
    world_pg.py remove DIR      stop it and remove the folder
    world_pg.py world DIR --hall BINARY [--ports P1,P2] [--page DIR]
                                the cluster and two halls in front of it until Ctrl-C,
                                SIGTERM or SIGHUP, which stop them all

The halls connect as the role `hall` over TCP with a password (scram-sha-256); the password is
in DIR/pgpass, which libpq reads through PGPASSFILE, so it never appears in a URL or a process
list.
"""
import argparse
import contextlib
import grp
import hashlib
import os
import pathlib
import pwd
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import time

PG_BIN = pathlib.Path("/usr/lib/postgresql/15/bin")
CLUSTER_USER = "brevanox-pg"
# Clusters whose folder the cluster's user cannot enter live here instead (as root only).
CLUSTERS_HOME = pathlib.Path("/var/lib/brevanox-pg")
ROLE = "hall"
DATABASE = "hall"


class ClusterError(RuntimeError):
    pass


def free_port():
    """A loopback port nothing listens on now (the kernel's choice)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cluster_account():
    """(uid, gid) the cluster runs as: brevanox-pg as root (made when missing), else oneself."""
    if os.geteuid() != 0:
        return os.geteuid(), os.getegid()
    try:
        entry = pwd.getpwnam(CLUSTER_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", "--user-group", CLUSTER_USER],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        entry = pwd.getpwnam(CLUSTER_USER)
    return entry.pw_uid, entry.pw_gid


class Cluster:
    """One private cluster in `folder` (made on first start, kept between starts)."""

    def __init__(self, folder):
        self.uid, self.gid = cluster_account()
        self.asked = pathlib.Path(folder).resolve()
        self.folder = self._reachable_home(self.asked)
        self.data = self.folder / "data"
        self.socket_dir = self.folder / "socket"
        self.log = self.folder / "postgresql.log"
        self.pgpass = self.folder / "pgpass"
        self.port_file = self.folder / "port"

    # -- running things as the cluster's user -------------------------------------------------
    def _as_cluster(self, args, check=True, **kwargs):
        kwargs.setdefault("stdout", subprocess.PIPE)
        kwargs.setdefault("stderr", subprocess.STDOUT)
        kwargs.setdefault("text", True)
        env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8", "HOME": str(self.folder)}
        if os.geteuid() == 0:
            kwargs["user"] = self.uid
            kwargs["group"] = self.gid
            kwargs["extra_groups"] = []
        result = subprocess.run(args, env=env, cwd=self.folder, **kwargs)
        if check and result.returncode != 0:
            raise ClusterError(f"{' '.join(map(str, args))} failed:\n{result.stdout}")
        return result

    def _chown(self, path):
        if os.geteuid() == 0:
            os.chown(path, self.uid, self.gid)

    def _blocked_parent(self, folder):
        """The first folder above `folder` that the cluster's user cannot pass through."""
        for parent in reversed(folder.parents):
            try:
                info = parent.stat()
            except FileNotFoundError:
                return None  # made by us below here, passable
            if info.st_uid == self.uid or info.st_mode & 0o001:
                continue
            if info.st_gid == self.gid and info.st_mode & 0o010:
                continue
            return parent
        return None

    def _reachable_home(self, asked):
        """Where the cluster's files live: the folder asked for, or, when the cluster's user
        cannot reach it (a clone in root's home, mode 700), a folder made for it under
        CLUSTERS_HOME, which the folder asked for links to as `cluster`."""
        link = asked / "cluster"
        if link.is_symlink():
            return pathlib.Path(os.readlink(link))
        blocked = self._blocked_parent(asked) if os.geteuid() == 0 else None
        if blocked is None:
            return asked
        digest = hashlib.sha256(str(asked).encode()).hexdigest()[:12]
        return CLUSTERS_HOME / f"{asked.name}-{digest}"

    def _check_reachable(self):
        """The cluster's user must be able to pass through every folder above its own."""
        parent = self._blocked_parent(self.folder)
        if parent is not None:
            raise ClusterError(f"the cluster's user cannot pass through {parent} (mode "
                               f"{parent.stat().st_mode & 0o777:o}): choose a folder under one "
                               "that others may enter")

    def _link_from_asked(self):
        if self.folder == self.asked:
            return
        self.asked.mkdir(parents=True, exist_ok=True)
        link = self.asked / "cluster"
        if not link.is_symlink():
            link.symlink_to(self.folder)
        print(f"world-pg: the cluster's user cannot enter {self.asked}: the cluster lives in "
              f"{self.folder} (linked from {link})", file=sys.stderr)

    # -- the cluster's life ------------------------------------------------------------------
    @property
    def port(self):
        return int(self.port_file.read_text())

    @property
    def url(self):
        return f"postgresql://{ROLE}@127.0.0.1:{self.port}/{DATABASE}"

    def env(self):
        """What a hall (or psql) needs in its environment to log in with the password."""
        return {"PGPASSFILE": str(self.pgpass), "PGCONNECT_TIMEOUT": "5"}

    def exists(self):
        return (self.data / "PG_VERSION").exists()

    def create(self):
        if not (PG_BIN / "initdb").exists():
            raise ClusterError(f"{PG_BIN}/initdb is missing: install Debian's postgresql "
                               "(scripts/setup.sh postgresql)")
        self.folder.mkdir(parents=True, exist_ok=True)
        self._check_reachable()
        self._link_from_asked()
        # The folder is the cluster user's; the socket inside it is reachable by nobody else.
        self.folder.chmod(0o700)
        self._chown(self.folder)
        self.socket_dir.mkdir(mode=0o700, exist_ok=True)
        self._chown(self.socket_dir)
        superuser_password = secrets.token_urlsafe(24)
        password_file = self.folder / "initdb-password"
        password_file.write_text(superuser_password + "\n")
        password_file.chmod(0o600)
        self._chown(password_file)
        try:
            self._as_cluster([PG_BIN / "initdb", "-D", self.data, "-U", "postgres",
                              "--pwfile", password_file, "--auth-local=trust",
                              "--auth-host=scram-sha-256", "--encoding=UTF8", "--locale=C.UTF-8"])
        finally:
            password_file.unlink()
        port = free_port()
        self.port_file.write_text(f"{port}\n")
        with open(self.data / "postgresql.conf", "a", encoding="utf-8") as conf:
            conf.write("\n# The private cluster of the world hall of fame\n"
                       "listen_addresses = '127.0.0.1'\n"
                       f"port = {port}\n"
                       f"unix_socket_directories = '{self.socket_dir}'\n"
                       "max_connections = 200\n"
                       "logging_collector = off\n")
        self._start_server()
        password = secrets.token_urlsafe(24)
        self.psql("postgres", f"CREATE ROLE {ROLE} LOGIN PASSWORD '{password}'")
        self.psql("postgres", f"CREATE DATABASE {DATABASE} OWNER {ROLE}")
        # The halls run as the user who started the cluster: the password file is theirs.
        # Any database of the role's: tests make one each.
        self.pgpass.write_text(f"127.0.0.1:{port}:*:{ROLE}:{password}\n")
        self.pgpass.chmod(0o600)

    def _start_server(self):
        # A port taken since the cluster was made is a clear failure, not a silent retry on
        # another port: the halls' URLs name this one.
        self._as_cluster([PG_BIN / "pg_ctl", "-D", self.data, "-l", self.log, "-w", "-t", "30",
                          "start"])

    def running(self):
        if not self.exists():
            return False
        # pg_ctl refuses to run as root even to ask, so it asks as the cluster's user.
        return self._as_cluster([PG_BIN / "pg_ctl", "-D", self.data, "status"],
                                check=False).returncode == 0

    def start(self):
        """Makes the cluster on first use, starts it if it is not running; returns its URL."""
        if not self.exists():
            self.create()
        elif not self.running():
            self._start_server()
        return self.url

    def stop(self, mode="fast"):
        if self.running():
            self._as_cluster([PG_BIN / "pg_ctl", "-D", self.data, "-m", mode, "-w", "-t", "60",
                              "stop"])

    def postmaster_pid(self):
        with contextlib.suppress(OSError, ValueError, IndexError):
            return int((self.data / "postmaster.pid").read_text().split()[0])
        return None

    def remove(self):
        """Stops the cluster at once and removes its folder; its data never outlives it."""
        with contextlib.suppress(ClusterError):
            self.stop("immediate")
        pid = self.postmaster_pid()
        if pid and self.running():
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(self.folder, ignore_errors=True)
        if self.folder != self.asked:
            with contextlib.suppress(OSError):
                (self.asked / "cluster").unlink()

    def new_database(self, name):
        """A fresh database owned by the halls' role (dropped first if there); its URL."""
        if not name.replace("_", "").isalnum():
            raise ClusterError(f"not a plain database name: {name}")
        self.psql("postgres", f"DROP DATABASE IF EXISTS {name} WITH (FORCE)")
        self.psql("postgres", f"CREATE DATABASE {name} OWNER {ROLE}")
        return f"postgresql://{ROLE}@127.0.0.1:{self.port}/{name}"

    def psql(self, database, sql):
        """Runs SQL as the cluster's superuser over the folder's socket; returns its output."""
        return self._as_cluster([PG_BIN / "psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1",
                                 "-h", self.socket_dir, "-p", str(self.port), "-U", "postgres",
                                 "-d", database, "-c", sql]).stdout

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.remove()


def wait_for_port(port, process, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise ClusterError(f"the hall on port {port} ended at start (status {process.returncode})")
        with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", port), 0.2):
            return
        time.sleep(0.05)
    raise ClusterError(f"the hall on port {port} did not listen within {seconds} s")


class Stop(Exception):
    """A signal that ends the world: what was started is stopped on the way out."""


def stop_on_signals():
    def stop(number, _frame):
        raise Stop(signal.Signals(number).name)
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(number, stop)


def world(folder, hall, ports, page):
    stop_on_signals()
    cluster = Cluster(folder)
    halls = []
    try:
        url = cluster.start()
        env = dict(os.environ, **cluster.env())
        # One key for every hall of the database: a ticket dealt by one is good at the others,
        # and they deal today's challenge alike. It lives beside the cluster, not in it.
        key = pathlib.Path(folder).resolve() / "hall.key"
        for port in ports:
            args = [hall, "--listen", f"127.0.0.1:{port}", "--database", url, "--server-key",
                    str(key)]
            if page:
                args += ["--page", page]
            halls.append(subprocess.Popen(args, env=env))
        for port, process in zip(ports, halls):
            wait_for_port(port, process)
        print(f"world-pg: PostgreSQL {url} (data in {cluster.folder})")
        for port in ports:
            print(f"world-pg: a hall at http://127.0.0.1:{port}/")
        print("world-pg: Ctrl-C stops everything", flush=True)
        with contextlib.suppress(Stop):
            while all(p.poll() is None for p in halls):
                time.sleep(0.5)
    finally:
        # Stopping is not cut short by a second signal.
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            signal.signal(number, signal.SIG_IGN)
        for process in halls:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in halls:
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        cluster.stop()
        print(f"world-pg: stopped (the cluster's data stays in {cluster.folder})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("command", choices=["start", "stop", "remove", "database", "world"])
    parser.add_argument("folder")
    parser.add_argument("name", nargs="?", help="the database's name (database)")
    parser.add_argument("--hall", help="the brevanox-hall binary (world)")
    parser.add_argument("--ports", default="8081,8082", help="the halls' ports (world)")
    parser.add_argument("--page", help="the page the halls serve (world)")
    args = parser.parse_args()
    try:
        if args.command == "start":
            print(Cluster(args.folder).start())
        elif args.command == "stop":
            Cluster(args.folder).stop()
        elif args.command == "database":
            if not args.name:
                parser.error("database needs a NAME")
            print(Cluster(args.folder).new_database(args.name))
        elif args.command == "remove":
            Cluster(args.folder).remove()
        else:
            if not args.hall:
                parser.error("world needs --hall BINARY")
            ports = [int(p) for p in args.ports.split(",")]
            world(args.folder, args.hall, ports, args.page)
    except ClusterError as error:
        sys.exit(f"world-pg: {error}")
    except Stop as stopped:
        sys.exit(f"world-pg: stopped by {stopped}")


if __name__ == "__main__":
    main()
