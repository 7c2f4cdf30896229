#!/usr/bin/env python3
"""The figures of the performance targets in one table, each with the command that gives it:
the engine benchmark's scripted game of 1000 dropped blocks, and the window under Xvfb (start
to first frame, CPU share in the menu and in games at levels 1, 3 and 8, peak memory, key to
screen).

    scripts/bench.py [--engine FILE] [ROW ...]

ROWs: engine start menu level1 level3 level8 pad-menu pad-game, and scaling-WAIT-PLACE with WAIT menu, level1
or level3 and PLACE 1000x700 or full (integer and fit scaling side by side) (default: all). --engine FILE takes the engine
figures from the output of build-bench/brevanox_bench saved in FILE instead of running it.
Needs the release build of build-bench (make bench builds it). The window rows need Xvfb and
xdotool; without them (and no way to install them) those rows are skipped with a note.
Environment: BENCH_DISPLAY (default: an Xvfb of its own on the first free display from :140),
BENCH_OUT (logs and screenshots; default build-bench/bench-out), BENCH_WORLD (a world hall of
fame's address: each run sends its games there, with a run already waiting in its outbox, so
that the sender is busy throughout; scripts/slow_world.py is one that answers after 30 s).

A row is a function registered with @row("name"). Most window rows are a few lines around
Bench.idle_cpu, which starts the game in a fresh directory (with a settings file, extra
options and environment as asked), optionally starts a game with Enter, waits and measures the
CPU share over 10 s, then ends the program and notes its peak memory:

    @row("menu-big")
    def menu_big(bench):
        share = bench.idle_cpu("menu-big", args=["--scale", "3"]).share
        bench.add("CPU while the menu waits at scale 3", share, "<= 1 %",
                  met(share.percent, 1), "scripts/bench.py menu-big")

Level 8 is reached by real play in the window: a settings file of single squares only (no
specials, no initial rows, Fast, so the game starts at level 5), and xdotool keys that slide
each square to a wall and fill the bottom row ten squares at a time, until block 165 has
entered (the level rises at blocks 55, 110 and 165). The same keys on the script backend give
the reference: its dump must say level 8, and the window's preview and score column must
equal the script backend's.
"""

from __future__ import annotations

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from datetime import datetime, timezone
from pathlib import Path
from typing import Callable, Mapping, Sequence

sys.path.insert(0, str(Path(__file__).resolve().parent))
import windowlib as wl  # noqa: E402

ENGINE_BIN = wl.REPO / "build-bench/brevanox_bench"
BINARY = wl.REPO / "build-bench/brevanox"
SECONDS = 10  # each CPU share is taken over this long


def met(value: float, limit: float) -> str:
    """"met" when value <= limit."""
    return "met" if value <= limit else "NOT MET"


# Settings slots: Mono Di Tri Tetra Penta Bomb Weight Water ALot Flip Stats - Size Speed Initial
# Next and four more.
def defaults_at_speed(speed: int) -> list[int]:
    return [1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, speed, 1, 2, 1, 1, 1, 1]


SQUARES_ONLY_FAST = [1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 2, 0, 2, 1, 1, 1, 1]


@dataclass
class Run:
    """What one window run left: its CPU share (when measured), start-up time and peak memory."""

    share: wl.CpuShare | None
    first_frame_ms: float
    peak_kb: int


@dataclass
class Bench:
    out: Path
    work: Path
    engine_file: Path | None
    table: list[tuple[str, str, str, str, str]] = field(default_factory=list)
    peak_rss_kb: int = 0
    menu_run: Run | None = None

    def add(self, what: str, figure: object, target: str, verdict: str, command: str) -> None:
        self.table.append((what, str(figure), target, verdict, command))

    def fresh_directory(self) -> Path:
        """A fresh current directory for one run, so no settings file of anyone's is touched."""
        run_dir = self.work / "run"
        shutil.rmtree(run_dir, ignore_errors=True)
        run_dir.mkdir(parents=True)
        return run_dir

    def launch(self, name: str, settings: Sequence[int] | None = None,
               args: Sequence[str] = (), env: Mapping[str, str] | None = None) -> wl.Game:
        """The game with --stats in a fresh directory (holding the given settings file), its logs
        as OUT/NAME.stats and OUT/NAME.time."""
        run_dir = self.fresh_directory()
        if settings is not None:
            wl.settings_file(run_dir / "BREVANOX.PRF", settings)
        world = os.environ.get("BENCH_WORLD")
        if world:
            outbox = run_dir / "data/brevanox/outbox"
            outbox.mkdir(parents=True)
            shutil.copy(wl.REPO / "tests/replays/fast-climb.rep", outbox / "run-0-0-0.rep")
            env = dict(env or {}, XDG_CONFIG_HOME=str(run_dir / "config"),
                       XDG_DATA_HOME=str(run_dir / "data"))
            args = [*args, "--world", world]
        return wl.Game.launch(BINARY, args=args, cwd=run_dir, env=env,
                              stats_prefix=self.out / name)

    def finish(self, game: wl.Game, in_game: bool) -> Run:
        """Ends the program (Esc in play first when a game runs), notes its peak memory."""
        game.quit_with_escape(in_game)
        self.peak_rss_kb = max(self.peak_rss_kb, game.peak_kb())
        return Run(None, game.first_frame_ms(), game.peak_kb())

    def start_game(self, game: wl.Game) -> None:
        """Enter in the menu, then a second for the game to set up."""
        game.focus()
        time.sleep(0.5)
        game.key("Return")
        time.sleep(1)

    def idle_cpu(self, name: str, settings: Sequence[int] | None = None,
                 args: Sequence[str] = (), env: Mapping[str, str] | None = None,
                 in_game: bool = False, seconds: float = SECONDS) -> Run:
        """CPU share of the program left without keys: in the menu from 0.5 s after its window
        appears, or (in_game) in a game started with Enter, from 1 s after."""
        game = self.launch(name, settings, args, env)
        if in_game:
            self.start_game(game)
        else:
            time.sleep(0.5)
        share = game.measure_cpu(seconds)
        run = self.finish(game, in_game)
        run.share = share
        return run


ROWS: dict[str, Callable[[Bench], None]] = {}
WINDOW_ROWS: list[str] = []


def row(name: str, window: bool = True):
    def register(function: Callable[[Bench], None]):
        ROWS[name] = function
        if window:
            WINDOW_ROWS.append(name)
        return function
    return register


# ------------------------------------------------------------------ engine


@row("engine", window=False)
def engine(bench: Bench) -> None:
    if bench.engine_file is None:
        bench.engine_file = bench.out / "engine.txt"
        with open(bench.engine_file, "w") as report:
            subprocess.run([str(ENGINE_BIN)], stdout=report, check=True)
    text = bench.engine_file.read_text()
    line = re.search(r"^scripted game of.*$", text, re.M).group(0)
    cpu_text = re.search(r", ([0-9.]+) s CPU$", line).group(1)
    entered = re.search(r": (\d+) blocks entered", line).group(1)
    cpu = float(cpu_text)
    rate = round(1000 / cpu)
    command = "./build-bench/brevanox_bench (its last line)"
    bench.add("engine: 1000 dropped blocks, CPU", f"{cpu_text} s ({entered} blocks entered)",
              "<= 0.2 s", met(cpu, 0.2), command)
    bench.add("engine: blocks per CPU second", rate, ">= 5000", met(5000, rate), command)


# ------------------------------------------------------------------ window


@row("menu")
def menu(bench: Bench) -> None:
    bench.menu_run = bench.idle_cpu("menu")
    share = bench.menu_run.share
    bench.add("CPU while the menu waits", share, "<= 1 %", met(share.percent, 1),
              "scripts/bench.py menu")


def start_once(bench: Bench, name: str, settle: float) -> Run:
    game = bench.launch(name)
    time.sleep(settle)
    game.sample_peak()
    return bench.finish(game, in_game=False)


@row("start")
def start(bench: Bench) -> None:
    # The menu run, when there was one, is the first of the five starts.
    runs = [bench.menu_run or start_once(bench, "menu", 0.5)]
    runs += [start_once(bench, f"start{i}", 0.3) for i in range(2, 6)]
    starts = sorted(run.first_frame_ms for run in runs)
    median, worst = statistics.median(starts), starts[-1]
    bench.add("start to first frame (title screen)",
              f"median {median:.1f} ms, worst {worst:.1f} ms of 5", "<= 100 ms",
              met(round(worst, 1), 100), "scripts/bench.py start")


@row("level1")
def level1(bench: Bench) -> None:
    share = bench.idle_cpu("level1", defaults_at_speed(0), in_game=True).share
    bench.add("CPU in a game without keys, level 1 (Slow)", share, "<= 3 %",
              met(share.percent, 3), "scripts/bench.py level1")


@row("level3")
def level3(bench: Bench) -> None:
    share = bench.idle_cpu("level3", defaults_at_speed(1), in_game=True).share
    bench.add("CPU in a game without keys, level 3 (Normal)", share, "<= 3 %",
              met(share.percent, 3), "scripts/bench.py level3")


# ------------------------------------------------------------------ game controller

# The menu and a game (level 3, Normal) left waiting with one of SDL's virtual controllers
# plugged in, beside the same without one: build-bench/brevanox_pad_idle runs the whole program
# in its window, attaches the controller (in its own process, as SDL's virtual controllers
# are), starts the game with Enter where asked and takes its own CPU time over SECONDS.
PAD_IDLE = wl.REPO / "build-bench/brevanox_pad_idle"


def pad_idle(bench: Bench, wait: str, pad: bool) -> tuple[float | None, str]:
    """The CPU share in percent (or nothing) and its figure as the tool prints it."""
    if not os.access(PAD_IDLE, os.X_OK):
        return None, f"skipped: {PAD_IDLE} not built (make bench builds it)"
    result = subprocess.run([str(PAD_IDLE), wait, "pad" if pad else "no-pad", str(SECONDS)],
                            cwd=bench.fresh_directory(), capture_output=True, text=True,
                            timeout=SECONDS + 60)
    found = re.search(r": (([0-9.]+) % of one core.*)$", result.stdout.strip())
    if result.returncode != 0 or not found:
        return None, f"no figure ({result.stderr.strip() or result.returncode})"
    return float(found.group(2)), found.group(1)


def pad_row(wait: str, what: str, target: float):
    def measure(bench: Bench) -> None:
        share, figure = pad_idle(bench, wait, pad=True)
        plain, plain_figure = pad_idle(bench, wait, pad=False)
        verdict = met(share, target) if share is not None else "NOT SHOWN"
        bench.add(f"CPU while {what}, a game controller plugged in (beside: none)",
                  f"{figure}; without: {plain_figure}", f"<= {target:g} %", verdict,
                  f"scripts/bench.py pad-{wait}")
    return measure


row("pad-menu")(pad_row("menu", "the menu waits", 1))
row("pad-game")(pad_row("game", "a game waits, level 3 (Normal)", 3))


# ------------------------------------------------------------------ scaling

# Integer and fit scaling side by side, in a 1000 x 700 window (opened at --scale 1, then
# resized with xdotool) and fullscreen on the 1920 x 1080 desktop. Their peak memory is given
# in the row itself and kept out of the table's peak row: a fullscreen window surface is a
# third of it in either mode.
SCALING_PLACES = {"1000x700": "a 1000 x 700 window", "full": "fullscreen at 1920 x 1080"}
SCALING_WAITS = {"menu": ("the menu waits", None, 1),
                 "level1": ("a game waits, level 1 (Slow)", defaults_at_speed(0), 3),
                 "level3": ("a game waits, level 3 (Normal)", defaults_at_speed(1), 3)}


def scaled_cpu(bench: Bench, name: str, mode: str, place: str,
               settings: Sequence[int] | None) -> Run:
    args = ["--scaling", mode] + (["--fullscreen"] if place == "full" else ["--scale", "1"])
    game = bench.launch(name, settings, args)
    if place != "full":
        wl.xdotool("windowsize", game.window, "1000", "700")
        time.sleep(0.8)
    if settings is not None:
        bench.start_game(game)
    else:
        time.sleep(0.5)
    share = game.measure_cpu(SECONDS)
    peak_before = bench.peak_rss_kb
    run = bench.finish(game, in_game=settings is not None)
    bench.peak_rss_kb = peak_before
    run.share = share
    return run


def scaling_row(wait: str, place: str):
    def measure(bench: Bench) -> None:
        what, settings, target = SCALING_WAITS[wait]
        runs = {mode: scaled_cpu(bench, f"scaling-{wait}-{place}-{mode}", mode, place, settings)
                for mode in ("integer", "fit")}
        figure = "; ".join(f"{mode} {run.share} (peak {run.peak_kb / 1024:.1f} MB)"
                           for mode, run in runs.items())
        verdict = met(max(run.share.percent for run in runs.values()), target)
        bench.add(f"CPU while {what}, {SCALING_PLACES[place]}: integer and fit scaling", figure,
                  f"<= {target} %", verdict, f"scripts/bench.py scaling-{wait}-{place}")
    return measure


for _place in SCALING_PLACES:
    for _wait in SCALING_WAITS:
        row(f"scaling-{_wait}-{_place}")(scaling_row(_wait, _place))


LEVEL8_BLOCKS = 164  # block 165 enters after these, and with it level 8
GAP = 0.35  # after a block's keys: its drop, a row's removal wait, the next entry
SCORE_COLUMN = "140x480+500+0"  # the preview and the score


def block_keys(block: int) -> list[str]:
    """Keys that take block BLOCK (0-based) of the level-8 play to its place: single squares
    fill the bottom row from both walls. Names as xdotool spells them."""
    column = block % 10 + 1
    if column <= 5:
        keys = ["u"] + ["l"] * (column - 1)
    else:
        keys = ["o"] + ["j"] * (10 - column)
    return keys + ["space"]


def level8_reference(bench: Bench) -> tuple[str, str]:
    """The level-8 play on the script backend: its level and block count."""
    lines = ["wait 0.5", "key Enter", "wait 1"]
    for block in range(LEVEL8_BLOCKS):
        keys = " ".join(block_keys(block)).replace("space", "Space")
        lines += [f"key {keys}", f"wait {GAP}"]
    lines += ["wait 0.3", f"shot {bench.out}/level8-script.png",
              f"dump {bench.out}/level8-script.txt"]
    script = bench.out / "level8-script"
    script.write_text("\n".join(lines) + "\n")
    run_dir = bench.fresh_directory()
    wl.settings_file(run_dir / "BREVANOX.PRF", SQUARES_ONLY_FAST)
    subprocess.run([str(BINARY), "--script", str(script)], cwd=run_dir,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    level = blocks = ""
    dump = bench.out / "level8-script.txt"
    for line in dump.read_text().splitlines() if dump.exists() else []:
        words = line.split()
        if words and words[0] == "level":
            level = words[1]
        elif words and words[0] == "counts":
            blocks = words[1]
    return level, blocks


def same_score_column(bench: Bench, game: wl.Game) -> str:
    """Whether the window's preview and score column is the script backend's, pixel for pixel
    (the window brought down to 640 x 480 by sampling)."""
    if wl.tools_missing(["import", "compare", "convert"]):
        return "unchecked"
    out = bench.out
    game.grab(out / "level8-window.png")
    wl.convert(out / "level8-window.png", "-sample", "640x480!", "-crop", SCORE_COLUMN,
               "+repage", out / "level8-window-column.png")
    wl.convert(out / "level8-script.png", "-crop", SCORE_COLUMN, "+repage",
               out / "level8-script-column.png")
    differing = wl.differ(out / "level8-window-column.png", out / "level8-script-column.png")
    return "same" if differing == "0" else f"DIFFERENT ({differing} pixels)"


@row("level8")
def level8(bench: Bench) -> None:
    script_level, script_blocks = level8_reference(bench)

    game = bench.launch("level8", SQUARES_ONLY_FAST)
    bench.start_game(game)
    for block in range(LEVEL8_BLOCKS):
        game.key(*block_keys(block), delay_ms=8)
        time.sleep(GAP)
    time.sleep(0.3)
    same = same_score_column(bench, game)
    share = game.measure_cpu(SECONDS)
    bench.finish(game, in_game=True)

    reached = (f"script backend: level {script_level} after {script_blocks} blocks; "
               f"window's score and preview: {same}")
    verdict = met(share.percent, 3)
    if script_level != "8" or same != "same":
        verdict = f"NOT SHOWN ({reached})"
    bench.add("CPU in a game without keys, level 8 (reached by play)", share, "<= 3 %", verdict,
              "scripts/bench.py level8")

    key_line = game.stats_line("key to screen")
    mean = re.search(r"mean ([0-9.]+) ms", key_line).group(1)
    worst = re.search(r"worst ([0-9.]+) ms", key_line).group(1)
    keys = re.search(r"over (\d+) keys", key_line).group(1)
    taken = game.stats_line("key taken to screen").split("screen: ", 1)[-1]
    bench.add("key event to presented frame (--stats)",
              f"mean {mean} ms, worst {worst} ms over {keys} keys (after the game took it: "
              f"{taken})", "<= 16.7 ms (one frame at 60 Hz)", met(float(worst), 16.7),
              "scripts/bench.py level8 (the level-8 play's --stats)")


# ------------------------------------------------------------------ the table


def window_rows_unavailable() -> str:
    """Why the window rows cannot run here, or "" when they can."""
    missing = wl.ensure_tools(["Xvfb", "xdotool", "xdpyinfo"])
    missing = [tool for tool in missing if tool in ("Xvfb", "xdotool")]
    if missing:
        return (f"skipped: {' '.join(missing)} missing and not installable here "
                "(sudo apt-get install -y xvfb xdotool x11-utils)")
    if not os.access(BINARY, os.X_OK):
        return f"skipped: {BINARY} not built (make bench builds it)"
    return ""


def cpu_model() -> str:
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return ""


def print_table(bench: Bench, window_skipped: str) -> None:
    stamp = datetime.now(timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    print()
    print(f"Brevanox figures ({os.cpu_count()} cores, {cpu_model()}, {stamp})")
    print()
    print("| what | figure | target | | command |")
    print("| --- | --- | --- | --- | --- |")
    for what, figure, target, verdict, command in bench.table:
        print(f"| {what} | {figure} | {target} | {verdict} | `{command}` |")
    if window_skipped:
        print(f"| window rows (Xvfb) | {window_skipped} | | | |")
    print()
    print(f"Logs and screenshots: {bench.out}")
    if bench.engine_file is not None:
        print(f"The engine benchmark's own report: {bench.engine_file}")


def main() -> int:
    parser = argparse.ArgumentParser(prog="scripts/bench.py")
    parser.add_argument("--engine", type=Path, metavar="FILE",
                        help="the engine figures from this saved output of brevanox_bench")
    parser.add_argument("rows", nargs="*", metavar="ROW",
                        help=f"one of: {' '.join(ROWS)} (default: all)")
    options = parser.parse_args()
    unknown = [name for name in options.rows if name not in ROWS]
    if unknown:
        parser.error(f"unknown row {' '.join(unknown)} (rows: {' '.join(ROWS)})")
    wanted = options.rows or list(ROWS)

    out = Path(os.environ.get("BENCH_OUT") or wl.REPO / "build-bench/bench-out")
    out.mkdir(parents=True, exist_ok=True)
    for pattern in ("*.stats", "*.time", "*.png", "level8-script*"):
        for old in out.glob(pattern):
            old.unlink()

    with tempfile.TemporaryDirectory() as work:
        bench = Bench(out=out, work=Path(work), engine_file=options.engine)
        window_rows = [name for name in ROWS if name in wanted and name in WINDOW_ROWS]
        window_skipped = window_rows_unavailable() if window_rows else ""
        for name in ROWS:
            if name in wanted and name not in WINDOW_ROWS:
                ROWS[name](bench)
        if window_rows and not window_skipped:
            with wl.XServer(os.environ.get("BENCH_DISPLAY"), log_dir=out):
                for name in window_rows:
                    ROWS[name](bench)
            if bench.peak_rss_kb > 0:
                mb = bench.peak_rss_kb / 1024
                bench.add("peak memory (RSS, largest of the runs above)",
                          f"{mb:.1f} MB ({bench.peak_rss_kb} kB)", "<= 16 MB",
                          met(round(mb, 1), 16),
                          f"scripts/bench.py {' '.join(window_rows)} (/usr/bin/time -v)")
        print_table(bench, window_skipped)
    return 0


if __name__ == "__main__":
    sys.exit(main())
