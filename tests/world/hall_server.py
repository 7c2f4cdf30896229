"""A real brevanox-hall on a free loopback port with a database of its own, and the requests a
client makes to it: tickets, starts, runs (signed by brevanox-hall-sign) and verdicts."""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

BUILD = os.environ.get("BREVANOX_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
GAME = os.path.join(BUILD, "brevanox")
HALL = os.path.join(BUILD, "brevanox-hall")
SIGN = os.path.join(BUILD, "brevanox-hall-sign")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class HallServer:
    """`database` none: an SQLite database of its own in its folder; `env` added to its own."""

    def __init__(self, *options, database=None, env=None):
        self.folder = tempfile.mkdtemp(prefix="brevanox-world-")
        database = database or "sqlite:" + os.path.join(self.folder, "hall.db")
        # A free port may be taken by another test's program before the hall binds it: the hall
        # then stops with "cannot listen", and another port is tried. Only the hall's own line
        # "listening on" says that what answers there is this hall.
        for _ in range(5):
            self.port = free_port()
            self.base = f"http://127.0.0.1:{self.port}"
            log_path = os.path.join(self.folder, "hall.log")
            self.log = open(log_path, "w")
            self.process = subprocess.Popen(
                [HALL, "--listen", f"127.0.0.1:{self.port}", "--database", database, "--game",
                 GAME, *options],
                stdout=self.log, stderr=subprocess.STDOUT, env=dict(os.environ, **(env or {})))
            if self._answers(log_path, time.monotonic() + 30):
                break
            if self.process.poll() is None:
                self.process.kill()
            self.process.wait()
            self.log.close()
        else:
            raise RuntimeError("brevanox-hall did not start")
        self.key = os.path.join(self.folder, "player.key")
        subprocess.run([SIGN, "new", self.key], check=True, stdout=subprocess.DEVNULL)

    def _answers(self, log_path, deadline):
        """True once this hall says it listens and answers; false when it stopped first."""
        listening = f"listening on http://127.0.0.1:{self.port}/"
        while time.monotonic() < deadline and self.process.poll() is None:
            with open(log_path, encoding="utf-8", errors="replace") as log:
                if listening in log.read():
                    try:
                        self.get("/api/v1/boards")
                        return True
                    except OSError:
                        pass
            time.sleep(0.05)
        return False

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=20)
        self.log.close()
        if os.environ.get("BREVANOX_KEEP"):
            print("kept", self.folder)
        else:
            shutil.rmtree(self.folder, ignore_errors=True)

    def request(self, method, path, body=None, headers=None):
        req = urllib.request.Request(self.base + path, data=body, method=method,
                                     headers=headers or {})
        try:
            with urllib.request.urlopen(req, timeout=30) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def get(self, path):
        status, body = self.request("GET", path)
        return status, (json.loads(body) if body[:1] in (b"{", b"[") else body)

    def ticket(self, board="main"):
        status, body = self.request("POST", "/api/v1/tickets", json.dumps({"board": board}).encode(),
                                    {"Content-Type": "application/json"})
        assert status == 200, (status, body)
        return json.loads(body)

    def start(self, ticket_id):
        """The start's status and its answer (the seed is in it)."""
        status, body = self.request("POST", f"/api/v1/tickets/{ticket_id}/start", b"",
                                    {"Content-Length": "0"})
        return status, json.loads(body)

    def seed(self, ticket_id):
        """Starts the ticket's game: the seed it is dealt."""
        status, started = self.start(ticket_id)
        assert status == 200, (status, started)
        return started["seed"]

    def end(self, ticket_id):
        return self.request("POST", f"/api/v1/tickets/{ticket_id}/end", b"",
                            {"Content-Length": "0"})[0]

    def new_key(self, name):
        """Another player's key (each key has its own place on a board, and its own limit)."""
        path = os.path.join(self.folder, name + ".key")
        subprocess.run([SIGN, "new", path], check=True, stdout=subprocess.DEVNULL)
        return path

    def send(self, replay_path, ticket_id=None, name="TESTER", key=None):
        lines = subprocess.run([SIGN, "headers", key or self.key, replay_path], check=True,
                               capture_output=True, text=True).stdout.splitlines()
        headers = dict(line.split(": ", 1) for line in lines if ": " in line)
        headers.update({"Content-Type": "application/octet-stream", "Brevanox-Name": name})
        if ticket_id:
            headers["Brevanox-Ticket"] = ticket_id
        with open(replay_path, "rb") as f:
            status, body = self.request("POST", "/api/v1/runs", f.read(), headers)
        assert status in (200, 202), (status, body)
        return json.loads(body)["id"]

    def board_runs(self, path, expect_run, seconds=3):
        """The runs a board lists, read again for a moment until `expect_run` is there (the
        server's cached pages follow a verdict within a fraction of a second)."""
        deadline = time.time() + seconds
        while True:
            status, board = self.get(path)
            runs = [e["run"] for e in board["entries"]] if status == 200 else []
            if expect_run in runs or time.time() > deadline:
                return runs
            time.sleep(0.1)

    def verdict(self, run_id, seconds=60):
        deadline = time.time() + seconds
        while time.time() < deadline:
            status, run = self.get(f"/api/v1/runs/{run_id}")
            if status == 200 and run["status"] != "queued":
                return run
            time.sleep(0.1)
        raise AssertionError(f"run {run_id} was not verified in {seconds} s")


def play_script(folder, name, script, dealt_seed=None, settings=None, extra=()):
    """Plays a script headless (with its chance dealt) and keeps the run as NAME.rep; gives its
    path. `settings` is a settings file copied in first."""
    where = os.path.join(folder, name)
    os.makedirs(where, exist_ok=True)
    if settings:
        shutil.copy(settings, os.path.join(where, "BREVANOX.PRF"))
    with open(os.path.join(where, "keys.txt"), "w") as f:
        f.write(script)
    replay = os.path.join(folder, name + ".rep")
    command = [GAME, "--script", "keys.txt", "--record", replay, *extra]
    if dealt_seed is not None:
        command += ["--dealt-seed", str(dealt_seed)]
    subprocess.run(command, cwd=where, check=True, timeout=60)
    return replay


class SlowStarts:
    """A loopback proxy in front of a hall that holds every ticket's start `delay` seconds
    before passing it on, and passes everything else at once: a hall slow to deal."""

    def __init__(self, hall, delay):
        import http.server
        import threading

        class Handler(http.server.BaseHTTPRequestHandler):
            def answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else None
                if self.path.endswith("/start"):
                    time.sleep(delay)
                headers = {k: v for k, v in self.headers.items()
                           if k.lower() not in ("host", "connection", "content-length")}
                status, data = hall.request(self.command, self.path, body, headers)
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            do_GET = do_POST = answer

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        # Closing waits for the starts it holds: nothing of it outlives the test.
        self.server.daemon_threads = False
        self.server.block_on_close = True
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()

