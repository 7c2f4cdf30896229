"""Ranked games against a real brevanox-hall: the ticket's chance, dealt only as its game
begins, once only, on its board, and the game's end against the play it records. The server runs
with --ticket-slack 2,0 (a game's end may reach it up to 2 s after its recorded play is over),
so that no test waits long."""
import os
import shutil
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
from hall_server import HallServer, play_script  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../scripts"))
import world_pg  # noqa: E402

SOURCE = os.path.join(os.path.dirname(__file__), "../..")
SLACK = 2.0

# About PLAY seconds of a game: Enter starts it, Esc ends it, Esc again quits the program.
def game_script(play, clock=36000, keys=""):
    return (f"clock {clock}\nwait 0.2\nkey Enter\nwait 0.1\n{keys}"
            f"wait {play - 0.1}\nkey Esc\nwait 0.3\nkey Esc\n")


def dump_script(clock):
    return f"clock {clock}\nwait 0.2\nkey Enter\nwait 0.01\ndump start.txt\nwait 0.2\nkey Esc\n"


def with_header_byte_changed(replay, folder, name):
    """A copy of the replay with one byte of its header's version text changed: another file,
    the same game."""
    with open(replay, "rb") as f:
        data = bytearray(f.read())
    at = 16
    while data[at] & 0x80:  # the format's number
        at += 1
    at += 2  # past its last byte and the version text's length (one byte for a short text)
    data[at] ^= 0x01
    copy = os.path.join(folder, name + ".rep")
    with open(copy, "wb") as f:
        f.write(data)
    return copy


class RankedRuns(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.hall = HallServer("--ticket-slack", f"{SLACK:g},0")
        cls.folder = cls.hall.folder

    @classmethod
    def tearDownClass(cls):
        cls.hall.stop()

    def played_on_time(self, ticket, name, play, keys=""):
        """A game of the ticket's chance, its end sent once its play is over, as if played in
        real time; gives its replay."""
        seed = self.hall.seed(ticket["id"])
        started = time.time()
        replay = play_script(self.folder, name, game_script(play, keys=keys), seed)
        time.sleep(max(0.0, started + play + 0.3 - time.time()))
        self.assertEqual(self.hall.end(ticket["id"]), 200)
        return replay

    def test_a_ranked_game_is_entered_on_the_main_board(self):
        ticket = self.hall.ticket("main")
        replay = self.played_on_time(ticket, "ranked", 1.5)
        run = self.hall.verdict(self.hall.send(replay, ticket["id"], name="RANKED"))
        self.assertEqual(run["status"], "entered", run)
        self.assertEqual([(g["board"], g["ranked"]) for g in run["games"]], [("main", True)])
        self.assertIn(run["id"], self.hall.board_runs("/api/v1/boards/main", run["id"]))
        self.assertNotIn(run["id"], self.hall.board_runs("/api/v1/boards/main?unranked=1", None, 0))
        _, board = self.hall.get("/api/v1/boards/main")
        self.assertEqual({e["ranked"] for e in board["entries"]}, {True})

    def test_a_game_is_timed_to_its_end_not_through_the_name_entry_after_it(self):
        # The run comes SLACK + 1.5 s after the game's end (a name typed slowly): still ranked.
        # The hall's clock is the machine's own, so this wait is real, and kept short; the ticket
        # desk's own test gives a minute and an hour over the name on a clock of its own.
        ticket = self.hall.ticket("main")
        replay = self.played_on_time(ticket, "slow-name", 1.0)
        time.sleep(SLACK + 1.5)
        run = self.hall.verdict(self.hall.send(replay, ticket["id"], name="SLOW NAME",
                                               key=self.hall.new_key("slow-name")))
        self.assertEqual(run["status"], "entered", run)
        self.assertEqual([g["ranked"] for g in run["games"]], [True])

    def test_a_run_without_a_ticket_is_listed_unranked(self):
        replay = play_script(self.folder, "unranked", game_script(0.5))
        run = self.hall.verdict(self.hall.send(replay, name="LOOSE"))
        self.assertEqual(run["status"], "entered", run)
        self.assertEqual([g["ranked"] for g in run["games"]], [False])
        self.assertIn(run["id"], self.hall.board_runs("/api/v1/boards/main?unranked=1", run["id"]))
        self.assertNotIn(run["id"], self.hall.board_runs("/api/v1/boards/main", None, 0))

    def test_a_game_out_of_real_time_is_refused_in_a_players_words(self):
        cases = [
            # name, recorded play, seconds after the start its end is sent, the reason's words
            ("early", 11.0, 0.0, "this game's clock ran faster than real time: its 11.0 s"),
            ("held", 0.5, 0.5 + SLACK + 1.5, "this game's clock ran slower than real time: its 0.5 s"),
        ]
        for name, play, ended_after, words in cases:
            with self.subTest(name):
                ticket = self.hall.ticket("main")
                seed = self.hall.seed(ticket["id"])
                started = time.time()
                replay = play_script(self.folder, name, game_script(play), seed)
                time.sleep(max(0.0, started + ended_after - time.time()))
                self.assertEqual(self.hall.end(ticket["id"]), 200)
                run = self.hall.verdict(self.hall.send(replay, ticket["id"],
                                                       key=self.hall.new_key(name)))
                self.assertEqual(run["status"], "refused", run)
                self.assertIn(words, run["reason"])
                self.assertIn("play again" if name == "early" else "Play again", run["reason"])
                for accusing in ("not played in real time", "held", "cheat"):
                    self.assertNotIn(accusing, run["reason"])
                print(f"{name}: {run['reason']}", file=sys.stderr)

    def test_a_game_planned_before_its_start_is_not_ranked(self):
        # The ticket says nothing of its chance until its game begins: a game worked out with
        # --dealt-seed before the start can only guess it. The best guess there is, the seed an
        # earlier ticket's start dealt, is not this ticket's.
        earlier = self.hall.ticket("main")
        known = self.hall.seed(earlier["id"])
        ticket = self.hall.ticket("main")
        self.assertNotIn("seed", ticket)
        planned = play_script(self.folder, "planned", game_script(1.0), known)
        seed = self.hall.seed(ticket["id"])
        self.assertNotEqual(seed, known)
        started = time.time()
        time.sleep(max(0.0, started + 1.3 - time.time()))  # held for its recorded play
        self.assertEqual(self.hall.end(ticket["id"]), 200)
        run = self.hall.verdict(self.hall.send(planned, ticket["id"],
                                               key=self.hall.new_key("planner")))
        self.assertEqual(run["status"], "refused", run)
        self.assertIn("no game of the run was played with the ticket's chance", run["reason"])

    def test_a_refused_ranked_run_uses_its_ticket_up(self):
        # Sent before its game could be over: refused. A copy with one header byte changed, its
        # end then sent on time, is refused too: the ticket was used by the first.
        ticket = self.hall.ticket("main")
        seed = self.hall.seed(ticket["id"])
        started = time.time()
        replay = play_script(self.folder, "too-soon", game_script(2.5), seed)
        key = self.hall.new_key("too-soon")
        first = self.hall.verdict(self.hall.send(replay, ticket["id"], key=key))
        self.assertEqual(first["status"], "refused", first)
        self.assertIn("faster than real time", first["reason"])
        copy = with_header_byte_changed(replay, self.folder, "too-soon-copy")
        time.sleep(max(0.0, started + 2.8 - time.time()))
        self.assertEqual(self.hall.end(ticket["id"]), 200)
        again = self.hall.verdict(self.hall.send(copy, ticket["id"], key=key))
        self.assertNotEqual(again["id"], first["id"], "the copy is another file")
        self.assertEqual(again["status"], "refused", again)
        self.assertIn(f"used already, by run {first['id']}", again["reason"])

    def test_a_ticket_used_twice_is_refused_the_second_time(self):
        ticket = self.hall.ticket("main")
        first = self.played_on_time(ticket, "once", 1.0)
        second = play_script(self.folder, "twice", game_script(1.0, keys="key Left\n"),
                             self.seed_of(ticket))
        run = self.hall.verdict(self.hall.send(first, ticket["id"]))
        self.assertEqual(run["status"], "entered", run)
        again = self.hall.verdict(self.hall.send(second, ticket["id"]))
        self.assertEqual(again["status"], "refused", again)
        self.assertIn(f"used already, by run {run['id']}", again["reason"])

    def seed_of(self, ticket):
        """The seed a started ticket was dealt, from the hall's own table (its answer told it
        once only)."""
        import sqlite3
        with sqlite3.connect(os.path.join(self.folder, "hall.db")) as db:
            return db.execute("SELECT seed FROM tickets WHERE id = ?", (ticket["id"],)).fetchone()[0]

    def test_tickets_that_do_not_hold_are_refused(self):
        settings = os.path.join(SOURCE, "tests/replays/squares-fast.prf")
        cases = [
            # name, how the run is made from a fresh ticket and its seed, the reason's words
            ("forged", lambda t, seed: (play_script(self.folder, "forged", game_script(0.5), 7),
                                        "AAAA"),
             "not dealt by this server"),
            ("other chance", lambda t, seed: (play_script(self.folder, "chance", game_script(0.5),
                                                          seed + 1), t["id"]),
             "no game of the run was played with the ticket's chance"),
            ("other board", lambda t, seed: (play_script(self.folder, "board", game_script(0.5),
                                                         seed, settings=settings), t["id"]),
             "the ticket is for the board main"),
            ("never started", lambda t, seed: (play_script(self.folder, "unstarted",
                                                           game_script(0.5), 12345), t["id"]),
             "never started"),
        ]
        for name, make, words in cases:
            with self.subTest(name):
                ticket = self.hall.ticket("main")
                seed = self.hall.seed(ticket["id"]) if name != "never started" else None
                replay, ticket_id = make(ticket, seed)
                time.sleep(0.6)
                if seed is not None:
                    self.hall.end(ticket["id"])
                run = self.hall.verdict(self.hall.send(replay, ticket_id))
                self.assertEqual(run["status"], "refused", run)
                self.assertIn(words, run["reason"])

    def test_a_page_served_elsewhere_may_call_the_api(self):
        # What a browser asks before a page of another address sends a signed run.
        status, _ = self.hall.request("OPTIONS", "/api/v1/runs", headers={
            "Origin": "http://127.0.0.1:1", "Access-Control-Request-Method": "POST",
            "Access-Control-Request-Headers": "brevanox-player, brevanox-signature"})
        self.assertEqual(status, 204)
        req = urllib.request.Request(self.hall.base + "/api/v1/boards", method="OPTIONS")
        with urllib.request.urlopen(req, timeout=30) as answer:
            allowed = answer.headers["Access-Control-Allow-Headers"]
            self.assertEqual(answer.headers["Access-Control-Allow-Origin"], "*")
        for header in ("Brevanox-Player", "Brevanox-Name", "Brevanox-Signature", "Brevanox-Ticket"):
            self.assertIn(header, allowed)
        with urllib.request.urlopen(self.hall.base + "/api/v1/boards", timeout=30) as answer:
            self.assertEqual(answer.headers["Access-Control-Allow-Origin"], "*")
        # The pages of the hall itself are not offered to other addresses.
        with urllib.request.urlopen(self.hall.base + "/hall", timeout=30) as answer:
            self.assertIsNone(answer.headers["Access-Control-Allow-Origin"])

    def test_a_ticket_starts_once_and_ends_once(self):
        ticket = self.hall.ticket("main")
        self.assertEqual(self.hall.end(ticket["id"]), 409, "not started yet")
        first, second = self.hall.start(ticket["id"]), self.hall.start(ticket["id"])
        self.assertEqual(first[0], 200)
        self.assertEqual(second[0], 409)
        self.assertNotIn("seed", second[1], "the seed is told once")
        self.assertEqual([self.hall.end(ticket["id"]) for _ in range(2)], [200, 409])
        self.assertEqual(self.hall.start("no-such-ticket")[0], 404)
        self.assertEqual(self.hall.end("no-such-ticket"), 404)

    def test_the_ticket_and_its_start_are_signed_by_the_key_the_server_shows(self):
        from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
        import base64

        def decode(text):
            return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))

        _, key = self.hall.get("/api/v1/key")
        public = Ed25519PublicKey.from_public_bytes(decode(key["key"]))
        ticket = self.hall.ticket("today")
        signed = f"brevanox-ticket 2\n{ticket['id']}\n{ticket['board']}\n{ticket['issued']}\n".encode()
        public.verify(decode(ticket["signature"]), signed)  # raises when it does not hold
        with self.assertRaises(Exception):
            public.verify(decode(ticket["signature"]), signed.replace(b"today", b"main"))
        status, started = self.hall.start(ticket["id"])
        self.assertEqual(status, 200)
        self.assertTrue(ticket["issued"] <= started["started"] <= time.time() * 1000 + 1000)
        dealt = (f"brevanox-start 1\n{ticket['id']}\n{started['seed']}\ntoday\n"
                 f"{started['started']}\n").encode()
        public.verify(decode(started["signature"]), dealt)
        with self.assertRaises(Exception):
            public.verify(decode(started["signature"]),
                          dealt.replace(str(started["seed"]).encode(), str(started["seed"] + 1).encode()))
        mode = os.stat(os.path.join(self.folder, "hall.key")).st_mode & 0o777
        self.assertEqual(mode, 0o600)


class TodaysChallenge(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.hall = HallServer("--ticket-slack", f"{SLACK:g},0")
        cls.folder = cls.hall.folder

    @classmethod
    def tearDownClass(cls):
        cls.hall.stop()

    def opening(self, name, seed, clock):
        play_script(self.folder, name, dump_script(clock), seed)
        with open(os.path.join(self.folder, name, "start.txt")) as f:
            lines = f.read().splitlines()
        return [line for line in lines if line.startswith(("row ", "next ", "afternext "))]

    def test_two_of_todays_games_begin_alike(self):
        first, second = self.hall.ticket("today"), self.hall.ticket("today")
        self.assertNotEqual(first["id"], second["id"])
        seeds = self.hall.seed(first["id"]), self.hall.seed(second["id"])
        self.assertEqual(seeds[0], seeds[1])
        # Started at different times of the day: the clock does not seed a dealt game.
        a, b = self.opening("today-a", seeds[0], 36000), self.opening("today-b", seeds[1], 50000)
        self.assertEqual(a, b)
        self.assertTrue(any(line.startswith("next ") for line in a))
        other = self.opening("main-c", self.hall.seed(self.hall.ticket("main")["id"]), 36000)
        self.assertNotEqual(a, other)  # another chance would have begun otherwise

    def test_a_challenge_game_goes_to_todays_board(self):
        ticket = self.hall.ticket("today")
        seed = self.hall.seed(ticket["id"])
        started = time.time()
        replay = play_script(self.folder, "challenge", game_script(1.0), seed)
        time.sleep(max(0.0, started + 1.3 - time.time()))
        self.assertEqual(self.hall.end(ticket["id"]), 200)
        run = self.hall.verdict(self.hall.send(replay, ticket["id"], name="DAILY"))
        self.assertEqual(run["status"], "entered", run)
        self.assertEqual(run["games"][0]["board"], "today-" + ticket["day"])
        self.assertEqual(self.hall.board_runs("/api/v1/boards/today", run["id"]), [run["id"]])
        # A ranked game of today's ticket is on today's ranked list alone: neither on its
        # unranked list nor on the main board.
        self.assertNotIn(run["id"], self.hall.board_runs("/api/v1/boards/today?unranked=1", None, 0))
        self.assertNotIn(run["id"], self.hall.board_runs("/api/v1/boards/main", None, 0))
        self.assertNotIn(run["id"], self.hall.board_runs("/api/v1/boards/main?unranked=1", None, 0))
        _, board = self.hall.get("/api/v1/boards/today")
        _, same = self.hall.get("/api/v1/boards/today?day=" + ticket["day"])
        self.assertEqual(same["entries"], board["entries"])
        status, other_day = self.hall.get("/api/v1/boards/today?day=2000-01-01")
        self.assertEqual((status, other_day["entries"]), (200, []))
        self.assertEqual(self.hall.get("/api/v1/boards/today?day=yesterday")[0], 400)
        status, page = self.hall.get("/hall/today")
        self.assertEqual(status, 200)
        self.assertIn(b"DAILY", page)
        self.assertIn(b"Today&#39;s challenge", page.replace(b"&#x27;", b"&#39;"))


class RankedAcrossHalls(unittest.TestCase):
    """Two halls in front of one PostgreSQL database (a private cluster), with one key file: a
    ticket dealt by either is started, used and checked at either."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="brevanox-ranked-pg-")
        os.chmod(cls.folder, 0o755)  # the cluster's own user passes through it
        cls.cluster = world_pg.Cluster(os.path.join(cls.folder, "cluster"))
        url = cls.cluster.start()
        key = os.path.join(cls.folder, "hall.key")
        options = ("--ticket-slack", f"{SLACK:g},0", "--server-key", key)
        cls.halls = []
        try:
            for _ in range(2):
                cls.halls.append(HallServer(*options, database=url, env=cls.cluster.env()))
        except BaseException:
            cls.tearDownClass()
            raise
        cls.a, cls.b = cls.halls

    @classmethod
    def tearDownClass(cls):
        for hall in cls.halls:
            hall.stop()
        cls.cluster.remove()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_a_ticket_dealt_by_one_hall_ranks_a_game_sent_to_the_other_once(self):
        ticket = self.a.ticket("main")
        seed = self.b.seed(ticket["id"])
        self.assertEqual(self.a.start(ticket["id"])[0], 409, "the start is kept in the database")
        started = time.time()
        replay = play_script(self.a.folder, "across", game_script(1.0), seed)
        time.sleep(max(0.0, started + 1.3 - time.time()))
        self.assertEqual(self.a.end(ticket["id"]), 200, "the end is seen by the other hall")
        run = self.b.verdict(self.b.send(replay, ticket["id"], name="ACROSS"))
        self.assertEqual(run["status"], "entered", run)
        self.assertEqual([(g["board"], g["ranked"]) for g in run["games"]], [("main", True)])
        self.assertIn(run["id"], self.a.board_runs("/api/v1/boards/main", run["id"]))

        again = play_script(self.a.folder, "again", game_script(1.0, keys="key Left\n"),
                            seed)
        refused = self.a.verdict(self.a.send(again, ticket["id"]))
        self.assertEqual(refused["status"], "refused", refused)
        self.assertIn(f"used already, by run {run['id']}", refused["reason"])

    def test_both_halls_deal_the_same_challenge_under_one_key(self):
        self.assertEqual(self.a.get("/api/v1/key")[1], self.b.get("/api/v1/key")[1])
        self.assertEqual(self.a.seed(self.a.ticket("today")["id"]),
                         self.b.seed(self.b.ticket("today")["id"]))
        self.assertNotEqual(self.a.seed(self.a.ticket("main")["id"]),
                            self.b.seed(self.b.ticket("main")["id"]))


if __name__ == "__main__":
    unittest.main()
