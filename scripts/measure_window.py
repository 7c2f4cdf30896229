#!/usr/bin/env python3
"""Measures the window under Xvfb: CPU share while the main menu waits (10 s), peak memory, the
time from start to the first presented frame, the key-to-screen delay (--stats), a 1280 x 960
screenshot checked for pixel sharpness, keys sent with xdotool, CPU share in a game left
without keys, and the end without a display.

Usage: scripts/measure_window.py [BINARY]     (default build/brevanox; build it first)
Needs: Xvfb, xdotool, ImageMagick (import, convert, compare), /usr/bin/time.
Environment: MEASURE_DISPLAY (default: an Xvfb of its own on the first free display from :140),
MEASURE_SECONDS (default 10), MEASURE_OUT (directory for the screenshot and logs; default a
fresh temporary directory).
"""

from __future__ import annotations

import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import windowlib as wl  # noqa: E402


def time_report(path: Path, *labels: str) -> list[str]:
    """The lines of /usr/bin/time's report that start with the labels."""
    lines = [line.strip() for line in path.read_text().splitlines()] if path.exists() else []
    return [line for line in lines if line.startswith(labels)]


def main() -> int:
    binary = Path(sys.argv[1] if len(sys.argv) > 1 else "build/brevanox").resolve()
    seconds = float(os.environ.get("MEASURE_SECONDS") or 10)
    out = Path(os.environ.get("MEASURE_OUT") or tempfile.mkdtemp())
    out.mkdir(parents=True, exist_ok=True)

    # A fresh current directory: no settings file of ours is touched.
    with tempfile.TemporaryDirectory() as work, \
            wl.XServer(os.environ.get("MEASURE_DISPLAY"), log_dir=out):
        print(f"== main menu for {seconds:g} s", flush=True)
        game = wl.Game.launch(binary, cwd=Path(work), stats_prefix=out / "run")
        time.sleep(0.5)  # start-up done, the title screen shown
        menu_cpu = game.measure_cpu(seconds)
        peak_in_menu = game.hwm_kb

        print("== screenshot", flush=True)
        window_png, resampled = out / "window.png", out / "resampled.png"
        game.grab(window_png)
        # Pixel-sharp at scale 2: every 2 x 2 block is one colour, so halving and doubling by
        # sampling gives the very same picture.
        wl.convert(window_png, "-sample", "50%", "-sample", "200%", resampled)
        differing = wl.differ(window_png, resampled)

        print("== keys through xdotool (XTEST, as typed): ? (help) and x (back), five times",
              flush=True)
        game.focus()
        for _ in range(5):
            game.key("question")
            time.sleep(0.3)
            game.key("x")
            time.sleep(0.3)

        print(f"== a game waiting for keys for {seconds:g} s (Enter, then no keys)", flush=True)
        game.key("Return")
        time.sleep(1)
        game_cpu = game.measure_cpu(seconds)
        print("== Left and Up five times, Esc (the game ends), Esc in the menu "
              "(the program ends)", flush=True)
        for _ in range(5):
            game.key("Left")
            time.sleep(0.2)
            game.key("Up")
            time.sleep(0.2)
        status = game.quit_with_escape(in_game=True)

    run_time = out / "run.time"
    whole = ", ".join(time_report(run_time, "Percent of CPU"))
    times = " ".join(time_report(run_time, "User time", "System time"))
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)",
                     run_time.read_text() if run_time.exists() else "")
    print()
    print("results")
    print(f"  CPU in the menu:          {menu_cpu}")
    print(f"  CPU in a game, no keys:   {game_cpu}")
    print(f"  whole run (/usr/bin/time): {whole}, {times} ")
    print(f"  peak RSS:                 {peak.group(1) if peak else ''} kB "
          f"(in the menu: {peak_in_menu} kB)")
    print(f"  start to first frame:     {game.first_frame_ms():.1f} ms "
          "(launch to the first present, wall clock)")
    print(f"  screenshot:               {window_png}, {wl.size(window_png)}, "
          f"{wl.colours(window_png)} colours, {differing} pixels differ from its 2 x 2 "
          "resampling")
    print(f"  exit after Esc in menu:   status {status}")
    for line in (out / "run.stats").read_text().splitlines():
        print(f"  {line}")

    print("== without a display")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    alone = subprocess.run([str(binary)], env=env, capture_output=True, text=True)
    (out / "no_display.out").write_text(alone.stdout)
    (out / "no_display.err").write_text(alone.stderr)
    print(f"  standard error: {alone.stderr.strip()}")
    print(f"  status: {alone.returncode}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
