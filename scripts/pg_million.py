#!/usr/bin/env python3
"""The PostgreSQL store at a million runs: how big the database grows, and how fast a board page
reads at that size.

A private cluster (scripts/world_pg.py) gets the hall's schema from the store itself
(brevanox_store_bench migrate), then RUNS generated runs inserted straight through SQL in batches
(the HTTP path would take hours of verification for a size figure): each run is one of the
tests/replays corpus with its number appended (so every replay, and its hash, is distinct), a
distinct player key, one verified game on the main board with a spread of scores and a
fingerprint of its own, and its place among the bests. Then VACUUM ANALYZE, the sizes, the page's plan (EXPLAIN ANALYZE of the very
statement the store prepares) and the page's latency read through the store.

    scripts/pg_million.py [--runs N] [--folder DIR] [--keep] [--bench BINARY]
"""
import argparse
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import world_pg  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
RULES = "1,1,1,1,1,1,1,1,0,1,0,1,1,1,1,2"
BATCH = 100_000

FILL = """
INSERT INTO runs (id, replay_hash, replay, player_key, name, signature, ticket, received_at,
                  status, reason, attempts, verified_at)
SELECT i, encode(sha256(int8send(i)), 'hex'), c.replay || int8send(i), sha256(int8send(-i)),
       convert_to('P' || i, 'UTF8'), sha512(int8send(i)), '', 1766000000000 + i * 1000,
       'entered', '', 1, 1766000000000 + i * 1000 + 500
FROM generate_series({first}, {last}) i JOIN corpus c ON c.n = i % {corpus};
INSERT INTO games (run_id, game_index, board, rules, score, level, blocks, ending,
                   entered_name, play_seconds, seeds, ranked, fingerprint)
SELECT i, 0, 'main', '{rules}', s, 1 + s / 20000, s / 40, 'topped out', convert_to('P' || i, 'UTF8'),
       300 + (i % 600), lpad(to_hex(i), 8, '0'), FALSE, encode(sha256(int8send(i + 7)), 'hex')
FROM generate_series({first}, {last}) i, LATERAL (SELECT ((i * 2654435761) % 999983)::int AS s) x;
INSERT INTO bests (board, ranked, player_key, run_id, game_index, score, received_at)
SELECT 'main', FALSE, r.player_key, r.id, 0, g.score, r.received_at
FROM runs r JOIN games g ON g.run_id = r.id WHERE r.id BETWEEN {first} AND {last};
"""

PAGE = """
PREPARE page (text, int8, int8) AS
SELECT r.name, r.player_key, g.score::int8, g.level::int8, g.blocks::int8, r.id, r.received_at
FROM (SELECT run_id, game_index FROM bests WHERE board = $1
      ORDER BY score DESC, received_at, run_id LIMIT $2 OFFSET $3) b
JOIN games g ON g.run_id = b.run_id AND g.game_index = b.game_index
JOIN runs r ON r.id = b.run_id ORDER BY g.score DESC, r.received_at, r.id;
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF) EXECUTE page('main', 100, 0);
EXPLAIN (ANALYZE, BUFFERS, COSTS OFF) EXECUTE page('main', 100, 500000);
PREPARE queue (int8) AS
SELECT id FROM runs WHERE status = 'queued' AND (lease_until IS NULL OR lease_until < $1)
ORDER BY turn, id LIMIT 1 FOR UPDATE SKIP LOCKED;
EXPLAIN (ANALYZE, COSTS OFF) EXECUTE queue(0);
"""

SIZES = """
SELECT 'database', pg_size_pretty(pg_database_size(current_database())),
       pg_database_size(current_database())
UNION ALL SELECT relname, pg_size_pretty(pg_total_relation_size(oid)), pg_total_relation_size(oid)
FROM pg_class WHERE relname IN ('runs', 'games', 'bests')
UNION ALL SELECT 'replays (bytes stored)', pg_size_pretty(SUM(octet_length(replay))),
       SUM(octet_length(replay))::bigint FROM runs;
"""


def psql(cluster, database, sql):
    return cluster._as_cluster([world_pg.PG_BIN / "psql", "-X", "-q", "-A", "-F", " | ",
                                "-v", "ON_ERROR_STOP=1", "-h", cluster.socket_dir,
                                "-p", str(cluster.port), "-U", "postgres", "-d", database,
                                "-f", "-"], input=sql).stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=1_000_000)
    parser.add_argument("--folder", default=str(ROOT / "build" / "pg-million"))
    parser.add_argument("--bench", default=str(ROOT / "build" / "brevanox_store_bench"))
    parser.add_argument("--keep", action="store_true", help="leave the cluster's folder")
    args = parser.parse_args()
    cluster = world_pg.Cluster(args.folder)
    if cluster.exists():
        cluster.remove()
    cluster = world_pg.Cluster(args.folder)
    cluster.start()
    try:
        url = cluster.new_database("million")
        env = dict(__import__("os").environ, **cluster.env())
        subprocess.run([args.bench, "migrate", url], check=True, env=env)
        corpus = sorted((ROOT / "tests" / "replays").glob("*.rep"))
        values = ",\n".join(f"({n}, '\\x{path.read_bytes().hex()}'::bytea)"
                            for n, path in enumerate(corpus))
        load = f"CREATE TABLE corpus (n int PRIMARY KEY, replay bytea);\nINSERT INTO corpus VALUES\n{values};\n"
        psql(cluster, "million", load)
        start = time.monotonic()
        for first in range(1, args.runs + 1, BATCH):
            last = min(args.runs, first + BATCH - 1)
            psql(cluster, "million", "BEGIN;\n" + FILL.format(
                first=first, last=last, corpus=len(corpus), rules=RULES) + "COMMIT;\n")
            print(f"pg_million: {last} runs in {time.monotonic() - start:.0f} s", flush=True)
        psql(cluster, "million", f"""
DROP TABLE corpus;
INSERT INTO boards VALUES ('main', '{RULES}');
INSERT INTO board_sizes VALUES ('main', FALSE, (SELECT COUNT(*) FROM bests));
SELECT setval(pg_get_serial_sequence('runs', 'id'), (SELECT MAX(id) FROM runs));
VACUUM ANALYZE;
""")
        print(f"pg_million: {args.runs} runs inserted in {time.monotonic() - start:.0f} s "
              f"(corpus of {len(corpus)} replays, "
              f"{sum(p.stat().st_size for p in corpus) // len(corpus)} bytes each on average)")
        print("pg_million: sizes (name | size | bytes)")
        print(psql(cluster, "million", SIZES).strip())
        print("pg_million: plans")
        print(psql(cluster, "million", PAGE).strip())
        for count, from_ in ((100, 0), (100, 10_000), (100, 500_000)):
            subprocess.run([args.bench, "page", url, str(count), str(from_), "300"], check=True,
                           env=env)
    finally:
        if args.keep:
            cluster.stop()
        else:
            cluster.remove()


if __name__ == "__main__":
    main()
