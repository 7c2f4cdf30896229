"""The game's own link to a real brevanox-hall (a script's run stands in for the window's: the
same session, tickets and sender): the outbox, --send, --replay of an address, the player's
files."""
import os
import re
import sqlite3
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from hall_server import GAME, HallServer, SlowStarts, free_port, play_script  # noqa: E402

SOURCE = os.path.join(os.path.dirname(__file__), "../..")

NO_GAME = "wait 0.2\nkey Esc\n"
_clock = [36000]


def game_keys():
    """A short game, begun at a clock of its own: the server enters a game only once, so
    each test's game must be another game."""
    _clock[0] += 37
    return f"clock {_clock[0]}\nwait 0.2\nkey Enter\nwait 1\nkey Esc\nwait 0.3\nkey Esc\n"


def visit_keys(games, play=1.0):
    """Several short games in one run of the program, each ended with Esc (each a little longer
    than the one before, so that no two are the same game), then the program."""
    _clock[0] += 97
    return f"clock {_clock[0]}\nwait 0.2\n" + "".join(
        f"key Enter\nwait {play + 0.1 * n:.1f}\nkey Esc\nwait 0.3\n" for n in range(games)) + \
        "key Esc\n"


def run_ids(text):
    return [int(n) for n in re.findall(r"\[run (\d+)\]", text)]



class GameSender(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.hall = HallServer()

    @classmethod
    def tearDownClass(cls):
        cls.hall.stop()

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="brevanox-player-", dir=self.hall.folder)
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.home + "/config",
                        XDG_DATA_HOME=self.home + "/data", HOME=self.home)
        self.outbox = self.home + "/data/brevanox/outbox"

    def game(self, keys, *options):
        with open(os.path.join(self.home, "keys.txt"), "w") as f:
            f.write(keys)
        return subprocess.run([GAME, "--script", "keys.txt", *options], cwd=self.home,
                              env=self.env, capture_output=True, text=True, timeout=120)

    def waiting(self):
        return sorted(f for f in os.listdir(self.outbox) if f.endswith(".rep")) \
            if os.path.isdir(self.outbox) else []

    def test_a_run_that_cannot_be_sent_waits_and_goes_at_the_next_start(self):
        nobody = f"http://127.0.0.1:{free_port()}"
        away = self.game(game_keys(), "--world", nobody, "--world-name", "OFFLINE")
        self.assertEqual(away.returncode, 0, away.stderr)
        self.assertIn("it waits in the outbox", away.stderr)
        self.assertEqual(len(self.waiting()), 1)
        back = self.game(NO_GAME, "--world", self.hall.base, "--world-name", "OFFLINE")
        self.assertEqual(back.returncode, 0, back.stderr)
        self.assertRegex(back.stderr, r"entered: \d+(st|nd|rd|th) of \d+ on main \(unranked\)")
        self.assertEqual(self.waiting(), [])

    def test_a_run_the_hall_has_no_room_for_now_waits_and_only_that_one(self):
        busy = HallServer("--runs-per-minute-per-key", "1")
        try:
            two = (f"clock {_clock[0] + 5}\nwait 0.2\nkey Enter\nwait 3\nkey Esc\nwait 0.3\n"
                   "key Enter\nwait 2\nkey Esc\nwait 0.3\nkey Esc\n")
            run = self.game(two, "--world", busy.base)
            self.assertEqual(run.returncode, 0, run.stderr)
            lines = [line for line in run.stderr.splitlines() if line.startswith(f"brevanox: {busy.base}")]
            self.assertEqual(len(lines), 2, run.stderr)
            self.assertRegex(lines[0], r": not entered: this game's clock ran faster than real time.*\[run 1\]$")
            self.assertRegex(lines[1], r": not sent \(too many runs .*\): it waits in the outbox \(.*\.rep\)$")
            self.assertEqual(len(self.waiting()), 1)
            self.assertFalse(os.path.exists(os.path.join(self.outbox, "refused")))
        finally:
            busy.stop()

    def test_a_run_the_server_will_not_take_is_kept_apart_not_lost(self):
        os.makedirs(self.outbox)
        with open(os.path.join(self.outbox, "run-0000000000000-00000-000.rep"), "wb") as f:
            f.write(b"not a replay")
        run = self.game(NO_GAME, "--world", self.hall.base)
        self.assertIn("not entered: the body is not a Brevanox replay file", run.stderr)
        self.assertEqual(self.waiting(), [])
        self.assertEqual(os.listdir(os.path.join(self.outbox, "refused")),
                         ["run-0000000000000-00000-000.rep"])

    def tickets(self):
        with sqlite3.connect(os.path.join(self.hall.folder, "hall.db")) as db:
            return db.execute("SELECT id, board, started IS NOT NULL, ended IS NOT NULL, used_by "
                              "FROM tickets").fetchall()

    def test_the_challenge_takes_todays_ticket_starts_it_ends_it_and_uses_it(self):
        before = {t[0] for t in self.tickets()}
        run = self.game("clock 45000\nwait 0.2\nkey Enter\nwait 6\nkey Esc\nwait 0.3\nkey Esc\n",
                        "--world", self.hall.base, "--challenge")
        # A script is faster than real time; the game was played with the chance its start
        # dealt (else: "no game of the run was played with the ticket's chance").
        self.assertIn("not entered: this game's clock ran faster than real time: its 6", run.stderr)
        # What the window's title says as the game begins: the wait for the seed, then what
        # kind of game it is.
        self.assertIn("brevanox: notice: dealing...\n"
                      "brevanox: notice: ranked game: today's challenge\n", run.stderr)
        run_id = int(re.search(r"\[run (\d+)\]", run.stderr).group(1))
        mine = [t for t in self.tickets() if t[0] not in before and t[2]]
        # The game's ticket: today's, started as it began, ended as it ended, and used up by
        # its run although the run was refused (or, 0, by the hall's cut of its live stream,
        # whose pieces came faster than real time).
        self.assertIn([t[1:] for t in mine], ([("today", 1, 1, run_id)], [("today", 1, 1, 0)]))

    def test_each_game_starts_a_ticket_of_its_own_and_its_run_uses_it(self):
        before = {t[0] for t in self.tickets()}
        two = ("clock 47000\nwait 0.2\nkey Enter\nwait 3\nkey Esc\nwait 0.3\n"
               "key Enter\nwait 4\nkey Esc\nwait 0.3\nkey Esc\n")
        run = self.game(two, "--world", self.hall.base)
        self.assertEqual(run.returncode, 0, run.stderr)
        runs = [int(n) for n in re.findall(r"\[run (\d+)\]", run.stderr)]
        self.assertEqual(len(runs), 2, run.stderr)
        started = [t for t in self.tickets() if t[0] not in before and t[2]]
        # Two tickets, each started, ended and used by one of the two runs (or, 0, by the hall's
        # cut of its live stream, a script's pieces coming faster than real time): none dealt
        # twice.
        self.assertEqual(sorted((t[1], t[2], t[3]) for t in started), [("main", 1, 1)] * 2)
        for ticket in started:
            self.assertIn(ticket[4], runs + [0])
        self.assertEqual(len({t[4] for t in started} - {0}), len([t for t in started if t[4]]))
        self.assertEqual(run.stderr.count("brevanox: notice: ranked game\n"), 2)

    def test_a_start_not_answered_in_time_leaves_the_game_unranked(self):
        slow = SlowStarts(self.hall, 5)
        try:
            run = self.game(game_keys(), "--world", slow.base)
        finally:
            slow.stop()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("brevanox: notice: dealing...\n"
                      "brevanox: notice: unranked game: the hall did not deal it in time\n",
                      run.stderr)
        self.assertRegex(run.stderr, r"entered: \d+(st|nd|rd|th) of \d+ on main \(unranked\)")

    def test_a_game_of_other_rules_takes_no_ticket_and_goes_unranked_to_its_board(self):
        shutil.copy(os.path.join(SOURCE, "tests/replays/squares-fast.prf"),
                    os.path.join(self.home, "BREVANOX.PRF"))
        started = sum(1 for t in self.tickets() if t[2])
        run = self.game(game_keys(), "--world", self.hall.base)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertRegex(run.stderr, r"entered: 1st of \d+ on rules-\d+ \(unranked\)")
        self.assertIn("brevanox: notice: unranked game: its rules are not the default ones\n",
                      run.stderr)
        self.assertNotIn("dealing", run.stderr)
        self.assertEqual(sum(1 for t in self.tickets() if t[2]), started, "no ticket was started")

    def test_the_address_and_the_key_are_the_players_own(self):
        first = self.game(NO_GAME, "--world", self.hall.base)
        self.assertEqual(first.returncode, 0, first.stderr)
        config = self.home + "/config/brevanox"
        with open(config + "/world") as f:
            self.assertEqual(f.read(), self.hall.base + "\n")
        self.assertEqual(os.stat(config + "/world-key").st_mode & 0o777, 0o600)
        with open(config + "/world-key") as f:
            key = f.read()
        # Remembered (scripts send only with --world; the window and --send use it): a run is
        # sent without --world, with the same key.
        replay = play_script(self.home, "remembered", game_keys())
        again = subprocess.run([GAME, "--send", replay], env=self.env, capture_output=True,
                               text=True, timeout=120)
        self.assertEqual(again.returncode, 0, again.stderr)
        with open(config + "/world-key") as f:
            self.assertEqual(f.read(), key)
        self.assertFalse(os.path.exists(os.path.join(self.home, "BREVANOX.PRF")) and
                         b"http" in open(os.path.join(self.home, "BREVANOX.PRF"), "rb").read())
        self.game(NO_GAME, "--world", "off")
        self.assertFalse(os.path.exists(config + "/world"))
        self.assertEqual(self.game(NO_GAME, "--world", "ftp://example").returncode, 2)

    def test_send_prints_the_servers_answer(self):
        replay = play_script(self.home, "sent", game_keys())
        sent = subprocess.run([GAME, "--send", replay, "--world", self.hall.base, "--world-name",
                               "SENDER"], env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(sent.returncode, 0, sent.stderr)
        self.assertRegex(sent.stdout, r"entered: \d+(st|nd|rd|th) of \d+ on main \(unranked\)")
        bogus = os.path.join(self.home, "bogus.rep")
        with open(bogus, "wb") as f:
            f.write(b"not a replay at all")
        refused = subprocess.run([GAME, "--send", bogus, "--world", self.hall.base],
                                 env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("not entered: the body is not a Brevanox replay file", refused.stdout)

    def test_a_run_of_the_list_replays_from_its_address(self):
        replay = play_script(self.home, "listed", game_keys())
        run = self.hall.verdict(self.hall.send(replay))
        here, there = self.home + "/here.png", self.home + "/there.png"
        local = subprocess.run([GAME, "--replay", replay, "--headless", "--shot", here],
                               capture_output=True, timeout=60)
        remote = subprocess.run([GAME, "--replay", f"{self.hall.base}/runs/{run['id']}.rep",
                                 "--headless", "--shot", there], capture_output=True, timeout=60)
        self.assertEqual((local.returncode, remote.returncode), (0, 0), remote.stderr)
        with open(here, "rb") as a, open(there, "rb") as b:
            self.assertEqual(a.read(), b.read())
        missing = subprocess.run([GAME, "--replay", f"{self.hall.base}/runs/999999.rep",
                                  "--headless"], capture_output=True, text=True, timeout=60)
        self.assertEqual(missing.returncode, 2)
        self.assertIn("the server answered 404", missing.stderr)
        self.assertEqual([f for f in os.listdir(tempfile.gettempdir())
                          if f.startswith("brevanox-run-")], [])


    def test_each_game_of_a_visit_goes_as_a_run_of_its_own(self):
        # The second game starts with Small and Fast chosen on the preference screen (P, then
        # the size and speed rows), and its run starts from the menu after the first.
        keys = visit_keys(1)[:-len("key Esc\n")] + \
            "key p\nwait 0.3\nkey Down Down Space\nwait 0.3\nkey Down Right Right Space\n" \
            "wait 0.3\nkey Enter\nwait 1.5\nkey Esc\nwait 0.3\nkey Esc\n"
        run = self.game(keys, "--world", self.hall.base)
        self.assertEqual(run.returncode, 0, run.stderr)
        ids = run_ids(run.stderr)
        self.assertEqual(len(ids), 2, run.stderr)
        verdicts = [self.hall.verdict(i) for i in ids]
        games = [v["games"] for v in verdicts]
        self.assertEqual([len(g) for g in games], [1, 1], verdicts)
        self.assertNotEqual(games[0][0]["board"], games[1][0]["board"])
        # The second run's file starts from a saved state (format 2) and plays back alone, in
        # the viewer too, to that one game.
        second = os.path.join(self.home, "second.rep")
        with open(second, "wb") as f:
            f.write(self.hall.request("GET", f"/runs/{ids[1]}.rep")[1])
        with open(second, "rb") as f:
            self.assertEqual(f.read(17)[16], 2)
        report = os.path.join(self.home, "second.txt")
        alone = subprocess.run([GAME, "--replay", second, "--headless", "--report", report],
                               capture_output=True, text=True, timeout=60)
        self.assertEqual(alone.returncode, 0, alone.stderr)
        with open(report) as f:
            lines = [line for line in f if line.startswith("game ")]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn(f"rules={','.join(str(r) for r in games[1][0]['rules'])} ", lines[0])

    def test_a_second_challenge_in_one_visit_is_ranked_on_todays_board(self):
        # Each game's own run: the second is timed from its own start, not the visit's.
        run = self.game(visit_keys(2, play=0.4), "--world", self.hall.base, "--challenge")
        self.assertEqual(run.returncode, 0, run.stderr)
        ids = run_ids(run.stderr)
        self.assertEqual(len(ids), 2, run.stderr)
        for run_id in ids:
            verdict = self.hall.verdict(run_id)
            self.assertEqual(verdict["status"], "entered", verdict)
            self.assertEqual([(g["ranked"], g["board"][:6]) for g in verdict["games"]],
                             [(True, "today-")], verdict)

    def test_the_name_is_remembered_with_the_address_and_forgotten_with_it(self):
        # Kept as the hall takes names: the spaces at its ends (a no-break one too) trimmed.
        named = self.game(game_keys(), "--world", self.hall.base, "--world-name", " ZOE\u00a0")
        self.assertEqual(named.returncode, 0, named.stderr)
        config = self.home + "/config/brevanox/world"
        with open(config) as f:
            self.assertEqual(f.read(), f"{self.hall.base}\nZOE\n")
        # The next start without --world-name sends as ZOE (--send uses the remembered pair).
        replay = play_script(self.home, "later", game_keys())
        later = subprocess.run([GAME, "--send", replay], env=self.env, capture_output=True,
                               text=True, timeout=120)
        self.assertEqual(later.returncode, 0, later.stderr)
        self.assertEqual(self.hall.verdict(run_ids(later.stdout)[0])["name"], "ZOE")
        self.assertEqual(self.game(NO_GAME, "--world", self.hall.base, "--world-name", "A\tB")
                         .returncode, 2)
        self.game(NO_GAME, "--world", "off")
        self.assertFalse(os.path.exists(config))

    def test_send_prints_every_game_of_the_recording_with_its_verdict(self):
        replay = play_script(self.home, "three", visit_keys(3))
        sent = subprocess.run([GAME, "--send", replay, "--world", self.hall.base], env=self.env,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(sent.returncode, 0, sent.stderr)
        games = re.findall(r": game (\d): score \d+, level \d+ \(esc\): .* on main \(unranked\)",
                           sent.stdout)
        self.assertEqual(games, ["1", "2", "3"], sent.stdout)

    def test_a_runs_watch_page_and_its_address_replay_as_its_file(self):
        replay = play_script(self.home, "watched", game_keys())
        run = self.hall.verdict(self.hall.send(replay))
        shots = []
        for address in (f"/runs/{run['id']}.rep", f"/watch/{run['id']}", f"/runs/{run['id']}"):
            shot = os.path.join(self.home, f"shot-{len(shots)}.png")
            played = subprocess.run([GAME, "--replay", self.hall.base + address, "--headless",
                                     "--shot", shot], capture_output=True, text=True, timeout=60)
            self.assertEqual(played.returncode, 0, address + ": " + played.stderr)
            with open(shot, "rb") as f:
                shots.append(f.read())
        self.assertEqual(shots[1:], shots[:1] * 2)
        page = subprocess.run([GAME, "--replay", self.hall.base + "/hall", "--headless"],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(page.returncode, 2)
        self.assertIn("/hall is not a Brevanox replay (a run's address is .../watch/ID", page.stderr)


if __name__ == "__main__":
    unittest.main()
