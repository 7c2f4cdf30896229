#!/usr/bin/env python3
"""Records a replay of the window played by real key presses: Xvfb (through windowlib), the game
with --record, and xdotool typing the keys of a keys file. This is how every replay in
tests/replays/ was made; to add one, write NAME.keys there and run this script on it.

Usage: scripts/record_replay.py tests/replays/NAME.keys [BINARY]   (default build/brevanox)

The keys file, one command a line ("#" starts a comment):
  settings FILE   the settings file the run starts from (beside the keys file); without one
                  the game starts from its defaults
  wait SECONDS    let the game run
  key KEYS...     press keys, xdotool's names: Return space Escape Down j p F12 ...
  type TEXT       type the text, one key a character
  delay MS        the pause between two keys of a key or type line from here on (120 at first)
  repeat N        the lines up to the matching "end", N times over (repeats may nest)
  end
At the end the program is sent SIGTERM, which ends it as closing the window does.

Writes tests/replays/NAME.rep, and in build/replays/NAME/ what the window left behind: its F12
shots and the settings file as it saved it (for comparing with a headless replay).
"""

from __future__ import annotations

import shlex
import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import windowlib as wl  # noqa: E402

# The window needs no more than this; the game opens at the largest scale that fits.
SCREEN = "1280x1024x24"


class KeysError(Exception):
    pass


def parse(path: Path) -> tuple[str | None, list]:
    """The settings file named and the commands, repeats unrolled into nested lists:
    [("wait", "1"), ("repeat", 3, [...]), ...]."""
    settings = None
    stack: list[list] = [[]]
    counts: list[int] = []
    for number, line in enumerate(path.read_text().splitlines(), 1):
        words = line.split(None, 1)
        if not words or words[0].startswith("#"):
            continue
        command, rest = words[0], words[1].strip() if len(words) > 1 else ""
        where = f"{path}:{number}"
        if command == "settings":
            settings = rest
        elif command in ("wait", "delay"):
            try:
                float(rest)
            except ValueError:
                raise KeysError(f"{where}: {command} needs a number, not {rest!r}")
            stack[-1].append((command, rest))
        elif command == "key":
            if not rest:
                raise KeysError(f"{where}: key names no keys")
            stack[-1].append((command, shlex.split(rest)))
        elif command == "type":
            stack[-1].append((command, rest))
        elif command == "repeat":
            if not rest.isdigit():
                raise KeysError(f"{where}: repeat needs a count, not {rest!r}")
            counts.append(int(rest))
            stack.append([])
        elif command == "end":
            if not counts:
                raise KeysError(f"{where}: end without repeat")
            body = stack.pop()
            stack[-1].append(("repeat", counts.pop(), body))
        else:
            raise KeysError(f"{where}: unknown command {command}")
    if counts:
        raise KeysError(f"{path}: a repeat has no end")
    return settings, stack[0]


def play(commands: list, delay_ms: int = 120) -> int:
    """Sends the commands' keys; returns the key delay in force at the end."""
    for command in commands:
        if command[0] == "wait":
            time.sleep(float(command[1]))
        elif command[0] == "delay":
            delay_ms = int(float(command[1]))
        elif command[0] == "key":
            wl.key(*command[1], delay_ms=delay_ms)
        elif command[0] == "type":
            wl.xdotool("type", "--delay", str(delay_ms), command[1])
        elif command[0] == "repeat":
            for _ in range(command[1]):
                delay_ms = play(command[2], delay_ms)
    return delay_ms


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    keys = Path(sys.argv[1]).resolve()
    binary = Path(sys.argv[2] if len(sys.argv) == 3 else wl.REPO / "build/brevanox").resolve()
    name = keys.name.removesuffix(".keys")
    here = keys.parent
    try:
        settings, commands = parse(keys)
    except (KeysError, OSError) as error:
        print(error, file=sys.stderr)
        return 2
    missing = wl.ensure_tools(["Xvfb", "xdotool", "xdpyinfo"])
    if missing:
        print("record_replay.py needs " + ", ".join(missing), file=sys.stderr)
        return 2

    out = Path.cwd() / "build/replays" / name
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    if settings:
        shutil.copy(here / settings, out / "BREVANOX.PRF")
    replay = here / f"{name}.rep"
    with wl.XServer(log_dir=out, screen=SCREEN) as x:
        print(f"recording {replay} on Xvfb {x.display}", flush=True)
        game = wl.Game.launch(binary, args=["--record", str(replay)], cwd=out,
                              stderr_path=out / "stderr.txt", timed=False)
        game.focus()
        time.sleep(0.5)
        started = time.time()
        try:
            play(commands)
        finally:
            game.terminate()
    print(f"{time.time() - started:.1f} s of keys; the game ended with status {game.status}")
    print(f"{replay}: {replay.stat().st_size} bytes")
    print((out / "stderr.txt").read_text(), end="")
    return 0


if __name__ == "__main__":
    sys.exit(main())
