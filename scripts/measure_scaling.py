#!/usr/bin/env python3
"""CPU share of the window in integer and in fit scaling, side by side: the menu waiting, and a
game left without keys at level 1 (Slow) and level 3 (Normal), in a 1000 x 700 window and
fullscreen on a 1920 x 1080 desktop (Xvfb with openbox). Each figure is 10 s of the game's own
CPU time (/proc/PID/stat), from 0.5 s after the screen is up; the peak resident memory of each
run (VmHWM) beside it. Targets: menu <= 1 %, a game waiting <= 3 % of one core.

Usage: scripts/measure_scaling.py [BINARY] [--seconds S] [--only TEXT]   (default build-bench/brevanox,
       else build/brevanox)
"""
import argparse
import pathlib
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import windowlib as wl  # noqa: E402

ROOT = wl.REPO


def slots_at_speed(speed):
    """The default slots at this start speed (0 Slow, 1 Normal)."""
    return [1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, speed, 1, 2, 1, 1, 1, 1]


def main():
    parser = argparse.ArgumentParser()
    default = ROOT / "build-bench" / "brevanox"
    if not default.exists():
        default = ROOT / "build" / "brevanox"
    parser.add_argument("binary", nargs="?", default=str(default))
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--only", default="", help="only the rows whose name holds this")
    args = parser.parse_args()
    binary = pathlib.Path(args.binary).resolve()
    out = pathlib.Path(tempfile.mkdtemp(prefix="measure-scaling-"))
    rows = []
    with wl.XServer(log_dir=out, window_manager=True):
        for where in ("1000 x 700", "1920 x 1080 fullscreen"):
            for what, speed in (("menu", None), ("game waiting, level 1", 0),
                                ("game waiting, level 3", 1)):
                if args.only not in f"{where} {what}":
                    continue
                figures = []
                for mode in ("integer", "fit"):
                    run = out / f"{mode}-{where.replace(' ', '')}-{what.replace(' ', '')}"
                    run.mkdir(parents=True)
                    if speed is not None:
                        wl.settings_file(run / "BREVANOX.PRF", slots_at_speed(speed))
                    options = ["--scaling", mode]
                    options += ["--fullscreen"] if "fullscreen" in where else ["--scale", "1"]
                    game = wl.Game.launch(binary, args=options, cwd=run,
                                          stderr_path=run / "stderr.txt")
                    game.activate()
                    time.sleep(0.8)
                    if "fullscreen" not in where:
                        wl.xdotool("windowsize", game.window, "1000", "700")
                        time.sleep(0.8)
                    if speed is not None:
                        game.key("Return")
                        time.sleep(1)
                    time.sleep(0.5)
                    size = "x".join(str(v) for v in game.geometry()[2:])
                    share = game.measure_cpu(args.seconds)
                    peak = game.peak_kb()
                    game.terminate()
                    figures.append((mode, share.percent, share.ms, size, peak))
                target = 1 if what == "menu" else 3
                rows.append((where, what, figures, target))
                print(f"{where:24} {what:22} " + "  ".join(
                    f"{m}: {s:.2f} % ({ms:.0f} ms, {sz}, peak {pk / 1024:.1f} MB)"
                    for m, s, ms, sz, pk in figures), flush=True)
    print()
    print("| where | what | integer | fit | target | |")
    print("| --- | --- | --- | --- | --- | --- |")
    worst_ok = True
    for where, what, figures, target in rows:
        ok = all(s <= target for _, s, _, _, _ in figures)
        worst_ok &= ok
        cells = [f"{s:.2f} % ({ms:.0f} ms CPU in {args.seconds:g} s; peak {pk / 1024:.1f} MB)"
                 for _, s, ms, _, pk in figures]
        print(f"| {where} | {what} | {cells[0]} | {cells[1]} | <= {target} % | "
              f"{'met' if ok else 'NOT MET'} |")
    return 0 if worst_ok else 1


if __name__ == "__main__":
    sys.exit(main())
