#!/usr/bin/env python3
"""The hall past one database server, against real processes: a private primary and its
synchronous standby (scripts/world_ha.py), halls on the multi-host URL, fronts and verifiers
apart, a read replica's boards.

    replication.py --hall BREVANOX_HALL --game BREVANOX [unittest arguments]
"""
import itertools
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import faults  # noqa: E402
from faults import HallTest, Player, call, record_replays, wait_until  # noqa: E402

sys.path.insert(0, str(faults.ROOT / "scripts"))
import world_ha  # noqa: E402


class Replication(HallTest):
    def start_pair(self):
        self.pair = world_ha.Pair(self.folder / "pair")
        self.addCleanup(self.pair.remove)
        self.pair.start()
        self.url = self.pair.url()
        self.env = self.pair.env()

    def test_a_failover_keeps_every_acknowledged_run_and_takes_runs_again(self):
        self.start_pair()
        halls = [self.hall(faults.OPEN_LIMITS + ["--lease", "3"], name) for name in "ab"]
        result = world_ha.drill(faults, self.pair, [h.port for h in halls], runs_before=12,
                                promote_after=1.0, replay_folder=self.folder / "replays")
        # drill itself checks each acknowledged run entered on both halls and both boards
        # alike; here: the runs acknowledged before the loss are those of the new primary.
        self.assertEqual(len(result["before"]), 12)
        self.assertIsNotNone(result["first_503"], "no 503 while no primary answered")
        self.assertGreater(result["first_202"], result["promoted"])
        ids = ",".join(str(i) for i in result["acknowledged"])
        self.assertEqual(self.pair.standby.psql("hall", f"SELECT COUNT(*) FROM runs WHERE id IN "
                                                        f"({ids}) AND status = 'entered'").strip(),
                         str(len(result["acknowledged"])))
        sys.stderr.write("saw: " + "; ".join(line.strip() for line in result["timeline"]) +
                         f"; {result['summary']}\n")

    def test_a_run_is_not_acknowledged_while_the_standby_cannot_confirm_it(self):
        self.start_pair()
        replays = record_replays(self.folder / "replays", 2)
        hall = self.hall(faults.OPEN_LIMITS, "a")
        player = Player("ANN")
        self.assertEqual(hall.send(player, replays[0]).status, 202)
        self.pair.standby.stop("immediate")
        # The commit waits for the standby: 503. Its wait cut short (a statement timeout, an
        # operator's cancel), it is committed on the primary alone and visible there; a resend
        # must not be told the run is there: the primary's loss now would lose it.
        self.assertEqual(hall.send(player, replays[1]).status, 503)
        cancelled = self.pair.primary.psql(
            "postgres", "SELECT COUNT(pg_cancel_backend(pid)) FROM pg_stat_activity "
                        "WHERE wait_event = 'SyncRep'").strip()
        self.assertNotEqual(cancelled, "0")
        self.assertEqual(self.pair.primary.psql("hall", "SELECT COUNT(*) FROM runs").strip(), "2")
        self.assertEqual(hall.send(player, replays[1]).status, 503)
        self.pair.standby.start_server()
        again = wait_until("the run taken once the standby is back",
                           lambda: (lambda a: a if a.status in (200, 202) else None)(
                               hall.send(player, replays[1])), 30)
        run_id = again.json()["id"]
        self.pair.wait_synchronous()
        self.pair.primary.kill()
        self.pair.promote()
        self.assertEqual(self.pair.standby.psql("hall", f"SELECT COUNT(*) FROM runs WHERE id = "
                                                        f"{run_id}").strip(), "1")

    def test_a_front_takes_runs_in_and_a_verifier_plays_them_back(self):
        self.start_cluster()
        replays = record_replays(self.folder / "replays", 6)
        front = self.hall(faults.OPEN_LIMITS + ["--role", "front", "--game", "/nonexistent"],
                          "front")
        ids = []
        for i, replay in enumerate(replays):
            answer = front.send(Player(f"P{i}"), replay)
            self.assertEqual(answer.status, 202, answer.body)
            ids.append(answer.json()["id"])
        verifier = self.hall(["--role", "verifier", "--game", faults.GAME], "verifier")
        for run_id in ids:
            wait_until(f"run {run_id} entered", lambda: self.entered(front, run_id), 30)
        health = call(verifier.port, "GET", "/health")
        self.assertEqual(health.status, 200)
        # Every run was played back by the verifier: the front plays nothing back.
        self.assertEqual(health.json()["verified"], len(ids))
        for path in ("/api/v1/boards/main", "/", f"/api/v1/runs/{ids[0]}"):
            self.assertEqual(call(verifier.port, "GET", path).status, 404, path)
        self.assertEqual(call(verifier.port, "POST", "/api/v1/runs", replays[0]).status, 404)
        self.assertEqual(front.board().json()["total"], len(ids))
        self.assertEqual(call(front.port, "GET", "/health").status, 404)

    def test_a_read_replica_s_board_is_never_behind_what_the_hall_saw(self):
        self.start_pair()
        standby = self.pair.standby
        standby.configure(["log_statement = 'all'"])
        standby.as_cluster([world_ha.PG_BIN / "pg_ctl", "-D", standby.data, "reload"])
        replays = record_replays(self.folder / "replays", 4)
        hall = self.hall(faults.OPEN_LIMITS + ["--read-database", self.pair.standby_url()],
                         "reader")

        counts = itertools.count(20)  # a page not in the hall's cache yet, each time

        def fresh_board():
            return hall.board(0, next(counts)).json()

        def replica_pages():
            return standby.log.read_text(errors="replace").count("FROM bests WHERE board")

        def send(i):
            answer = hall.send(Player(f"P{i}"), replays[i])
            self.assertEqual(answer.status, 202, answer.body)
            run_id = answer.json()["id"]
            wait_until(f"run {run_id} entered", lambda: self.entered(hall, run_id), 30)
            return run_id

        first = send(0)
        wait_until("a board page read from the replica",
                   lambda: fresh_board()["total"] == 1 and replica_pages() > 0, 10)
        # The replica stops replaying: the run entered next is on the board all the same (read
        # from the primary, the replica being behind the version the hall saw).
        standby.psql("postgres", "SELECT pg_wal_replay_pause()")
        second = send(1)
        before = replica_pages()
        entries = {e["run"] for e in hall.board(0, 11).json()["entries"]}
        self.assertEqual(entries, {first, second})
        self.assertEqual(replica_pages(), before, "a page read from a replica behind the hall")
        # Caught up again: the pages come from the replica.
        standby.psql("postgres", "SELECT pg_wal_replay_resume()")
        wait_until("the replica read again",
                   lambda: {e["run"] for e in fresh_board()["entries"]} ==
                   {first, second} and replica_pages() > before, 10)
        # The replica gone: the boards come from the primary.
        standby.stop("immediate")
        self.assertEqual(hall.board(0, 13).json()["total"], 2)


def main():
    import argparse
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--hall", required=True)
    parser.add_argument("--game", required=True)
    args, rest = parser.parse_known_args()
    faults.HALL, faults.GAME = (str(pathlib.Path(p).resolve()) for p in (args.hall, args.game))
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
