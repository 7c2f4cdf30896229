"""Live games against a real brevanox-hall: a game streamed while it is played by the game's own
session (a script's run stands in for the window's), its pieces rebuilding the run so far, its
watchers' events and their return with Last-Event-ID, a stream broken in the middle taken up
again, and the reasons a stream is cut."""
import base64
import http.client
import json
import os
import re
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hall_server import BUILD, GAME, SIGN, HallServer  # noqa: E402
import live_frames  # noqa: E402

_clock = [40000]


def long_game(play):
    """A game of about PLAY seconds on the script's clock, begun at a clock of its own, a block
    dropped every second and a half (its score grows as it goes)."""
    _clock[0] += 61
    drops = "wait 1.5\nkey Space\n" * int(play / 1.5)
    return (f"clock {_clock[0]}\nwait 0.2\nkey Enter\nwait 0.1\nkey Left\n{drops}"
            f"wait {play - 1.5 * int(play / 1.5) + 0.1:.1f}\nkey Esc\nwait 0.3\nkey Esc\n")


def wait_for(look, seconds=20):
    """LOOK's first answer that is not None, looked at until SECONDS have passed."""
    until = time.monotonic() + seconds
    while True:
        got = look()
        if got is not None or time.monotonic() > until:
            return got
        time.sleep(0.02)


def last_game(report):
    """(score, level, blocks) of the last game of a playback's report."""
    games = re.findall(r"^game score=(\d+) level=(\d+) blocks=(\d+)", report, re.M)
    return tuple(int(n) for n in games[-1])


def events(port, path, last_id=None, most=None):
    """(id, bytes) of each event of a text/event-stream until it ends (or `most` of them)."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    connection.request("GET", path, headers={"Last-Event-ID": str(last_id)} if last_id else {})
    answer = connection.getresponse()
    assert answer.status == 200, (answer.status, answer.read())
    assert answer.getheader("Content-Type") == "text/event-stream"
    got, event = [], {}
    while most is None or len(got) < most:
        line = answer.fp.readline()
        if not line:
            break
        line = line.decode().rstrip("\n")
        if not line:
            got.append((int(event["id"]), base64.b64decode(event["data"])))
            event = {}
        else:
            name, _, value = line.partition(": ")
            event[name] = value
    connection.close()
    return got


class Piecer:
    """Posts pieces to a stream as a sender does, signed with a key of its own."""

    def __init__(self, hall):
        self.hall = hall
        self.key = os.path.join(hall.folder, "piecer.key")
        if not os.path.exists(self.key):
            subprocess.run([SIGN, "new", self.key], check=True, stdout=subprocess.DEVNULL)

    def headers(self, body):
        path = os.path.join(self.hall.folder, "piece.bin")
        with open(path, "wb") as f:
            f.write(body)
        lines = subprocess.run([SIGN, "headers", self.key, path], check=True,
                               capture_output=True, text=True).stdout.splitlines()
        headers = dict(line.split(": ", 1) for line in lines if ": " in line)
        headers["Content-Type"] = "application/octet-stream"
        return headers

    def open(self, body, name="PIECER"):
        headers = self.headers(body)
        headers["Brevanox-Name"] = name
        status, answer = self.hall.request("POST", "/api/v1/live", body, headers)
        return status, json.loads(answer)

    def add(self, stream, offset, body):
        status, answer = self.hall.request("POST", f"/api/v1/live/{stream}?offset={offset}",
                                           body, self.headers(body))
        return status, json.loads(answer)


class CuttingProxy:
    """Passes requests on to the hall, and for the `cut`-th piece of a stream (a POST under
    /api/v1/live/) passes the request on but closes the connection before its answer: the hall
    took the piece, its sender never heard so."""

    def __init__(self, hall_port, cut):
        self.hall_port, self.cut, self.pieces = hall_port, cut, 0
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.base = f"http://127.0.0.1:{self.listener.getsockname()[1]}"
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.accept, daemon=True)
        self.thread.start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()

    def serve(self, client):
        reader = client.makefile("rb")
        with client:
            while True:
                line = reader.readline()
                if not line:
                    return
                method, target, _ = line.decode().split(" ", 2)
                headers = {}
                while (header := reader.readline().decode().strip()):
                    name, _, value = header.partition(": ")
                    headers[name] = value
                length = int(next((v for k, v in headers.items()
                                   if k.lower() == "content-length"), 0))
                body = reader.read(length) if length else None
                hall = http.client.HTTPConnection("127.0.0.1", self.hall_port, timeout=30)
                hall.request(method, target, body,
                             {k: v for k, v in headers.items() if k.lower() != "host"})
                answer = hall.getresponse()
                data = answer.read()
                hall.close()
                if method == "POST" and target.startswith("/api/v1/live/"):
                    with self.lock:
                        self.pieces += 1
                        drop = self.pieces == self.cut
                    if drop:
                        return
                client.sendall(f"HTTP/1.1 {answer.status} {answer.reason}\r\n".encode() +
                               b"".join(f"{k}: {v}\r\n".encode() for k, v in answer.getheaders()
                                        if k.lower() != "connection") +
                               b"\r\n" + data)

    def close(self):
        self.listener.close()


class LiveGames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # No ticket is dealt (its rate is below one): the script's games, far faster than real
        # time, go unranked and are entered.
        cls.hall = HallServer("--tickets-per-minute", "0.01", "--max-body", "65536",
                              "--live-silence", "1")
        cls.home = tempfile.mkdtemp(prefix="brevanox-player-", dir=cls.hall.folder)
        cls.env = dict(os.environ, XDG_CONFIG_HOME=cls.home + "/config",
                       XDG_DATA_HOME=cls.home + "/data", HOME=cls.home)
        # One real stream, made by the game's own session while it plays, for every test.
        try:
            cls.stream, cls.run_id = cls.streamed_game(cls, 8)
        except BaseException:
            cls.hall.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.hall.stop()

    def streamed_game(self, play, base=None):
        """Plays a game with the world on; the stream's id (the game's line says where it is
        watched) and the run's id."""
        with open(os.path.join(self.home, "keys.txt"), "w") as f:
            f.write(long_game(play))
        done = subprocess.run([GAME, "--script", "keys.txt", "--world", base or self.hall.base,
                               "--world-name", "LIVE"], cwd=self.home, env=self.env,
                              capture_output=True, text=True, timeout=120)
        streams = re.findall(r"watch it live at \S+/live/([0-9a-f]{16})$", done.stderr, re.M)
        runs = [int(n) for n in re.findall(r"\[run (\d+)\]", done.stderr)]
        assert len(streams) == 1 and len(runs) == 1, done.stderr
        return streams[0], runs[0]

    def stream_bytes(self):
        got = events(self.hall.port, f"/api/v1/live/{self.stream}/events")
        return b"".join(data for _, data in got), got

    def test_the_game_is_streamed_in_pieces_that_each_replay_so_far_and_end_as_its_run(self):
        data, _ = self.stream_bytes()
        files = live_frames.rebuilt(data)
        self.assertGreater(len(files), 3, "a piece at least every second and a half of play")
        status, state = self.hall.get(f"/api/v1/live/{self.stream}")
        self.assertEqual((status, state["over"], state["cut"], state["run"]),
                         (200, True, None, self.run_id))
        # Each piece's run so far is a replay the game plays to where it ends; the last is the
        # run the hall entered, byte for byte.
        for n, file in enumerate(files):
            path = os.path.join(self.hall.folder, f"so-far-{n}.rep")
            with open(path, "wb") as f:
                f.write(file)
            played = subprocess.run([GAME, "--replay", path, "--headless"], capture_output=True,
                                    text=True, timeout=60)
            self.assertEqual(played.returncode, 0, (n, played.stderr))
        _, replay = self.hall.request("GET", f"/runs/{self.run_id}.rep")
        self.assertEqual(files[-1], replay)
        _, so_far = self.hall.request("GET", f"/api/v1/live/{self.stream}.rep")
        self.assertEqual(so_far, replay)
        self.assertEqual(self.hall.verdict(self.run_id)["status"], "entered")
        # The game's own address plays the run so far in the program.
        played = subprocess.run([GAME, "--replay", f"{self.hall.base}/live/{self.stream}",
                                 "--headless"], capture_output=True, text=True, timeout=60)
        self.assertEqual(played.returncode, 0, played.stderr)

    def test_a_watcher_back_with_last_event_id_gets_the_rest_and_nothing_twice(self):
        data, whole = self.stream_bytes()
        self.assertEqual(whole[-1][0], len(data))
        for back_at in (1, len(data) // 2, len(data)):
            with self.subTest(back_at=back_at):
                rest = events(self.hall.port, f"/api/v1/live/{self.stream}/events", back_at)
                self.assertEqual(b"".join(d for _, d in rest), data[back_at:])
        status, _ = self.hall.request("GET", f"/api/v1/live/{self.stream}/events",
                                      headers={"Last-Event-ID": str(len(data) + 1)})
        self.assertEqual(status, 400)

    def test_pieces_are_taken_once_at_their_offset(self):
        data, _ = self.stream_bytes()
        pieces = live_frames.pieces(data)[:-1]  # without the end: it stays open
        piecer = Piecer(self.hall)
        status, opened = piecer.open(pieces[0])
        self.assertEqual(status, 201, opened)
        stream, at = opened["id"], opened["offset"]
        watcher = []
        follow = threading.Thread(target=lambda: watcher.extend(
            events(self.hall.port, f"/api/v1/live/{stream}/events", most=len(pieces))))
        follow.start()
        for piece in pieces[1:]:
            status, answer = piecer.add(stream, at, piece)
            self.assertEqual(status, 200, answer)
            # The same piece again (its answer lost): the stream stands where it was.
            self.assertEqual(piecer.add(stream, at, piece), (200, {"offset": at + len(piece)}))
            at += len(piece)
        status, answer = piecer.add(stream, at + 5, pieces[1])
        self.assertEqual((status, answer["offset"]), (409, at))
        status, answer = piecer.add(stream, 0, pieces[1])
        self.assertEqual((status, answer["offset"]), (409, at))
        follow.join(timeout=30)
        self.assertEqual(b"".join(d for _, d in watcher), b"".join(pieces))
        _, listed = self.hall.get("/api/v1/live")
        game = next(g for g in listed["games"] if g["id"] == stream)
        self.assertEqual((game["name"], game["board"], game["ranked"], game["url"]),
                         ("PIECER", None, False, f"/live/{stream}"))
        # A flood of tiny pieces is held off, not taken, and cuts nothing (each an empty key
        # frame: a key no event takes would make the run so far no replay, and cut it).
        statuses = []
        for _ in range(25):
            status, answer = piecer.add(stream, at, b"K\x00")
            statuses.append(status)
            at = answer["offset"]
        self.assertIn(429, statuses)
        self.assertFalse(self.hall.get(f"/api/v1/live/{stream}")[1]["over"])


    def test_the_hall_plays_each_piece_back_and_knows_the_game_now(self):
        data, _ = self.stream_bytes()
        pieces, files = live_frames.pieces(data), live_frames.rebuilt(data)
        piecer = Piecer(self.hall)
        status, opened = piecer.open(pieces[0])
        self.assertEqual(status, 201, opened)
        stream, at = opened["id"], opened["offset"]
        seen = []
        # Each piece but the end (its signature is the player's, not the piecer's).
        for n, piece in enumerate(pieces[:-1]):
            if n:
                self.assertEqual(piecer.add(stream, at, piece)[0], 200)
            at += len(piece) if n else 0
            state = wait_for(lambda: (lambda s: s if s["checked"] == at else None)(
                self.hall.get(f"/api/v1/live/{stream}")[1]))
            self.assertIsNotNone(state, f"piece {n} was not played back")
            # The game as the run so far leaves it, by the game's own report of that file.
            path = os.path.join(self.hall.folder, "so-far.rep")
            with open(path, "wb") as f:
                f.write(files[n])
            report = os.path.join(self.hall.folder, "so-far.txt")
            dump = os.path.join(self.hall.folder, "so-far-dump.txt")
            subprocess.run([GAME, "--replay", path, "--headless", "--report", report, "--dump",
                            dump], check=True, capture_output=True, timeout=60)
            with open(report) as f:
                text = f.read()
            # The game at the cut itself, as the dump writes it where the input ends: the
            # report's open game is noted as the program closes, which may move it on a step.
            expected = at_the_cut(dump) if "\ngame " in "\n" + text else (0, 0, 0)
            got = (state["score"], state["level"], state["blocks"])
            self.assertEqual(got, expected, f"piece {n}")
            self.assertIsNone(state["unchecked"])
            seen.append(got)
        self.assertGreater(len(set(seen)), 2, "the game changed as it was played")
        listed = next(g for g in self.hall.get("/api/v1/live")[1]["games"] if g["id"] == stream)
        self.assertEqual((listed["score"], listed["level"], listed["blocks"]), seen[-1])
        _, page = self.hall.request("GET", "/hall")
        self.assertIn(f"score {seen[-1][0]}, level {seen[-1][1]}".encode(), page)
        # The stream the game sent to its end: its last game as its run was entered.
        _, state = self.hall.get(f"/api/v1/live/{self.stream}")
        game = self.hall.verdict(self.run_id)["games"][-1]
        self.assertEqual((state["score"], state["level"], state["blocks"]),
                         (game["score"], game["level"], game["blocks"]))
        self.assertGreater(game["score"], 0)

    def test_a_piece_of_another_run_cuts_the_stream_with_the_replays_reason(self):
        data, _ = self.stream_bytes()
        ours = live_frames.pieces(data)
        other, _ = self.streamed_game(8)
        theirs = live_frames.pieces(b"".join(
            d for _, d in events(self.hall.port, f"/api/v1/live/{other}/events")))
        piecer = Piecer(self.hall)
        status, opened = piecer.open(ours[0])
        self.assertEqual(status, 201, opened)
        stream, at = opened["id"], opened["offset"]
        self.assertEqual(piecer.add(stream, at, ours[1]), (200, {"offset": at + len(ours[1])}))
        at += len(ours[1])
        watched = []
        watcher = threading.Thread(target=lambda: watched.extend(
            events(self.hall.port, f"/api/v1/live/{stream}/events")))
        watcher.start()
        # Frames in good shape, signed by the stream's key: only playing them shows the fault.
        self.assertEqual(piecer.add(stream, at, theirs[2])[0], 200)
        at += len(theirs[2])
        watcher.join(timeout=20)
        self.assertFalse(watcher.is_alive(), "the watcher's answer did not end with the cut")
        _, state = self.hall.get(f"/api/v1/live/{stream}")
        self.assertTrue(state["over"])
        self.assertRegex(state["cut"] or "", r"^the game diverges: .*diverge")
        print(f"cut: {state['cut']}", file=sys.stderr)
        code, answer = piecer.add(stream, at, theirs[3])
        self.assertEqual(code, 410, answer)
        self.assertIn(state["cut"], answer["error"])

    def test_a_stream_broken_in_the_middle_is_taken_up_where_it_broke(self):
        proxy = CuttingProxy(self.hall.port, cut=2)
        try:
            stream, run = self.streamed_game(6, proxy.base)
        finally:
            proxy.close()
        self.assertGreater(proxy.pieces, 2)
        got = events(self.hall.port, f"/api/v1/live/{stream}/events")
        files = live_frames.rebuilt(b"".join(d for _, d in got))
        _, replay = self.hall.request("GET", f"/runs/{run}.rep")
        # Nothing lost and nothing twice: the pieces rebuild the run the game sent, byte for byte.
        self.assertEqual(files[-1], replay)
        self.assertEqual(self.hall.get(f"/api/v1/live/{stream}")[1]["run"], run)

    def test_a_stream_is_cut_with_its_reason(self):
        data, _ = self.stream_bytes()
        opening = live_frames.pieces(data)[0]
        # One piece within --max-body that takes the stream past it: cut for its size before the
        # hall's playback could find its keys taken by no event.
        filler = b"K" + live_frames.varint(65490) + b"\x1e" * 65490
        cases = [
            # name, the pieces after the opening, the last one's status, the reason's words
            ("damaged", [b"Z\x00"], 422, "a frame of no known kind"),
            ("cut short", [b"K\x05ab"], 422, "a frame is cut short"),
            ("second head", [opening], 422, "a second head"),
            ("too large", [filler], 413, "passed its 65536 bytes"),
            ("silent", [], None, "no piece came for 1 s"),
        ]
        piecer = Piecer(self.hall)
        for name, pieces, status, words in cases:
            with self.subTest(name):
                code, opened = piecer.open(opening)
                self.assertEqual(code, 201, opened)
                stream, at = opened["id"], opened["offset"]
                for piece in pieces:
                    code, answer = piecer.add(stream, at, piece)
                    at = answer.get("offset", at)
                if status:
                    self.assertEqual(code, status, answer)
                    self.assertIn(words, answer["error"])
                else:
                    events(self.hall.port, f"/api/v1/live/{stream}/events")  # ends at the cut
                _, state = self.hall.get(f"/api/v1/live/{stream}")
                self.assertTrue(state["over"])
                self.assertIn(words, state["cut"])
                self.assertNotIn(stream, [g["id"] for g in self.hall.get("/api/v1/live")[1]
                                          ["games"]])
                code, answer = piecer.add(stream, at, b"K\x01a")
                self.assertEqual(code, 410, answer)
                self.assertIn(words, answer["error"])


ROGUE = os.path.join(BUILD, "brevanox_hall_rogue_game")


def rogue_piece(words):
    """A stream's first piece whose run tells the rogue stand-in for the game what to do."""
    head = b"BREVANOX REPLAY\n\x02\x03abc"
    return (b"H" + live_frames.varint(len(head)) + head + b"K" +
            live_frames.varint(len(words)) + words + b"T\x01x")


def processes_under(folder):
    """The processes whose working directory is inside FOLDER (a playback works in its own)."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.readlink(f"/proc/{entry}/cwd").startswith(folder + "/"):
                found.append(int(entry))
        except OSError:
            pass
    return found


def playback_directories(scratch):
    return [os.path.join(halls, hall, entry)
            for halls in (os.path.join(scratch, h) for h in os.listdir(scratch)
                          if h.endswith(".halls"))
            for hall in os.listdir(halls)
            for entry in os.listdir(os.path.join(halls, hall)) if entry != "lock"]


def at_the_cut(dump):
    """Score, level and blocks in a dump of the game's state."""
    with open(dump) as f:
        fields = dict(line.split(" ", 1) for line in f.read().splitlines() if " " in line)
    return int(fields["score"]), int(fields["level"]), int(fields["counts"].split()[0])


def play_streamed(hall, play, name):
    """A game of PLAY seconds played by the game's own session with the world on, in a home of
    its own: the stream's id and the runs the game sent."""
    home = tempfile.mkdtemp(prefix="brevanox-player-", dir=hall.folder)
    with open(os.path.join(home, "keys.txt"), "w") as f:
        f.write(long_game(play))
    done = subprocess.run([GAME, "--script", "keys.txt", "--world", hall.base, "--world-name",
                           name], cwd=home, capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config",
                                   XDG_DATA_HOME=home + "/data"))
    streams = re.findall(r"watch it live at \S+/live/([0-9a-f]{16})$", done.stderr, re.M)
    runs = [int(n) for n in re.findall(r"\[run (\d+)\]", done.stderr)]
    assert len(streams) == 1 and len(runs) == 1, done.stderr
    return streams[0], runs[0]


class LivePlaybacks(unittest.TestCase):
    """The hall's own playback of each stream, each test with a hall of its own."""

    def scratch(self):
        scratch = tempfile.mkdtemp(prefix="brevanox-scratch-")
        self.addCleanup(shutil.rmtree, scratch, True)
        return scratch

    def hall(self, *options, database=None):
        hall = HallServer(*options, database=database)
        self.addCleanup(hall.stop)
        return hall

    def test_a_ranked_game_ahead_of_real_time_is_cut_as_it_comes_and_its_ticket_used_up(self):
        hall = self.hall("--ticket-slack", "2,0")
        # A script's game, sent as fast as it is made: its clock runs ahead of the hall's.
        stream, run_id = play_streamed(hall, 9, "FAST")
        _, state = hall.get(f"/api/v1/live/{stream}")
        self.assertTrue(state["ranked"])
        self.assertRegex(state["cut"] or "",
                         r"^this game's clock ran faster than real time: its first \d+\.\d s of "
                         r"play had come \d+\.\d s after it began, by the hall's clock\.")
        print(f"cut: {state['cut']}", file=sys.stderr)
        # Its run (the stream's end when the whole stream came before the playback looked at its
        # last pieces; else sent by the game itself, the stream cut): refused, by its own clock at
        # its end (a game that came in on time there would be refused for the cut: the desk's
        # own test).
        self.assertIn(state["run"], (None, run_id))
        run = hall.verdict(run_id)
        self.assertEqual(run["status"], "refused", run)
        self.assertRegex(run["reason"], "^this game's clock ran faster than real time")
        # The ticket was used up by the cut before the run was ruled on (a stream's end enters
        # once its last piece before it has been looked at), not by the run.
        with sqlite3.connect(os.path.join(hall.folder, "hall.db")) as db:
            used = db.execute("SELECT used_by FROM tickets WHERE started IS NOT NULL").fetchall()
        self.assertEqual(used, [(0,)])

    def test_a_playback_past_its_walls_cuts_its_stream(self):
        hall = self.hall("--game", ROGUE, "--cpu-floor", "0.3")
        piecer = Piecer(hall)
        cases = [
            # what the stand-in does, the reason's words
            (b"spin", r"^the playback took more CPU time than its \d+ bytes buy \(0\.3\d\d s\)$"),
            (b"crash", r"^the playback crashed \("),
            (b"nothing", r"^the run so far is not a replay this game reads: nothing$"),
        ]
        for words, reason in cases:
            with self.subTest(words.decode()):
                status, opened = piecer.open(rogue_piece(words))
                self.assertEqual(status, 201, opened)
                stream = opened["id"]
                events(hall.port, f"/api/v1/live/{stream}/events")  # ends at the cut
                _, state = hall.get(f"/api/v1/live/{stream}")
                self.assertRegex(state["cut"] or "", reason)
                code, answer = piecer.add(stream, opened["offset"], b"K\x01a")
                self.assertEqual(code, 410, answer)
                self.assertIn(state["cut"], answer["error"])

    def test_past_the_playbacks_at_once_a_stream_goes_unchecked_and_says_so(self):
        scratch = self.scratch()
        hall = self.hall("--game", ROGUE, "--live-playbacks", "1", "--scratch", scratch)
        piecer = Piecer(hall)
        first = piecer.open(rogue_piece(b"sleep"))[1]["id"]
        self.assertEqual(len(wait_for(lambda: processes_under(scratch) or None)), 1)
        second = piecer.open(rogue_piece(b"sleep"))[1]["id"]
        unchecked = wait_for(lambda: hall.get(f"/api/v1/live/{second}")[1]["unchecked"])
        self.assertEqual(unchecked, "the hall plays back 1 live games already: its run is "
                                    "checked at its end only")
        self.assertFalse(hall.get(f"/api/v1/live/{second}")[1]["over"])
        self.assertIsNone(hall.get(f"/api/v1/live/{first}")[1]["unchecked"])
        self.assertEqual(len(processes_under(scratch)), 1)

    def test_a_hall_stopped_or_killed_leaves_no_playback_and_no_directory(self):
        scratch, keep = self.scratch(), self.scratch()
        database = "sqlite:" + os.path.join(keep, "hall.db")
        hall = HallServer("--scratch", scratch, database=database)
        try:
            stream, _ = play_streamed(hall, 2, "KILLED")
            opening = live_frames.pieces(b"".join(
                d for _, d in events(hall.port, f"/api/v1/live/{stream}/events")))[0]
            # A game played to its end: its playback ended with it.
            self.assertEqual(wait_for(lambda: None if processes_under(scratch) else [], 5), [])
            for stop in ("SIGKILL", "SIGTERM"):
                with self.subTest(stop):
                    # A real game followed, waiting for the next piece.
                    self.assertEqual(Piecer(hall).open(opening)[0], 201)
                    self.assertEqual(len(wait_for(lambda: processes_under(scratch) or None)), 1)
                    self.assertEqual(len(playback_directories(scratch)), 1)
                    if stop == "SIGKILL":
                        hall.process.kill()
                        hall.process.wait()
                        self.assertEqual(wait_for(
                            lambda: None if processes_under(scratch) else [], 1), [])
                        left = playback_directories(scratch)
                        self.assertEqual(len(left), 1, "the killed hall's playback directory")
                        again = HallServer("--scratch", scratch, database=database)
                        self.assertFalse(os.path.exists(left[0]))
                        hall.stop()
                        hall = again
                    else:
                        hall.stop()
                        hall = None
                        self.assertEqual(processes_under(scratch), [])
                        self.assertEqual(os.listdir(scratch), [])
        finally:
            if hall:
                hall.stop()


if __name__ == "__main__":
    unittest.main()
