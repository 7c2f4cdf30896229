#!/usr/bin/env python3
"""A game played in the window under Xvfb (with openbox), keys typed into it through XTEST, with
the world on: the player's side of live.test.js, which watches the same game in the browser.

Usage: tests/web/window_game.py BINARY HALL_ADDRESS FOLDER

It starts a game with `--world HALL_ADDRESS --world-name WINDOW` and says on standard output,
one line each, flushed:
  live URL      the game's stream, once the game says where to watch it
  played        after every round of keys (a move or two, a drop every third round)
  entered RUN   the run the game's end entered (or `not entered LINE` with the game's line)
  status N      the program's exit status, after Esc at the menu
It plays until a line comes on standard input, then ends the game with Esc. The window's
standard error is FOLDER/window/stderr.txt; what Xvfb and openbox say is in FOLDER.
"""
import pathlib
import re
import select
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
import windowlib as wl  # noqa: E402

ROUND_SECONDS = 0.4
ROUNDS = (("Left",), ("Right", "Right"), ("space",))


def say(line):
    print(line, flush=True)


def line_in(path, pattern, timeout):
    """The first match of the pattern in the file, waiting for it up to timeout."""
    until = time.time() + timeout
    while True:
        found = re.search(pattern, path.read_text(errors="replace"), re.M)
        if found or time.time() > until:
            return found
        time.sleep(0.05)


def settings_file(path):
    """The default rules, and a hall of fame no game of a few seconds enters: no name entry."""
    slots = [1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 2, 1, 1, 1, 1]
    lines = [f" {v} " for v in slots] + [f"N{i}" for i in range(1, 11)]
    lines += [f"{32000 - i} " for i in range(1, 11)]
    path.write_bytes("".join(line + "\r\n" for line in lines).encode())


def main():
    binary, base, folder = pathlib.Path(sys.argv[1]), sys.argv[2], pathlib.Path(sys.argv[3])
    missing = wl.ensure_tools(["Xvfb", "openbox", "xdotool", "xwininfo"])
    if missing:
        wl.fail_exit(f"window_game.py: missing tools: {' '.join(missing)}")
    run = folder / "window"
    run.mkdir(parents=True, exist_ok=True)
    settings_file(run / "BREVANOX.PRF")
    stderr = run / "stderr.txt"
    with wl.XServer(log_dir=folder, window_manager=True):
        game = wl.Game.launch(binary, args=["--world", base, "--world-name", "WINDOW"], cwd=run,
                              stderr_path=stderr)
        try:
            game.activate()
            time.sleep(0.8)
            game.key("Return")
            live = line_in(stderr, r"watch it live at (\S+)$", 20)
            if not live:
                wl.fail_exit(f"window_game.py: no stream: {stderr.read_text().strip()}")
            say(f"live {live.group(1)}")
            rounds = 0
            while not select.select([sys.stdin], [], [], ROUND_SECONDS)[0]:
                game.key(*ROUNDS[rounds % len(ROUNDS)])
                rounds += 1
                say("played")
            game.key("Escape")  # the game ends; the menu comes back at once
            entered = line_in(stderr, r"^brevanox: \S+: (entered: .*\[run (\d+)\]|not .*)$", 30)
            say(f"entered {entered.group(2)}" if entered and entered.group(2)
                else f"not entered {entered.group(1) if entered else stderr.read_text()!r}")
            say(f"status {game.quit_with_escape(in_game=False)}")
        finally:
            game.terminate()


if __name__ == "__main__":
    main()
