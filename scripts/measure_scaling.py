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
from window_session import Session, cpu_ms, end_game  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent


def settings_at_speed(speed):
    """A settings file of the default slots at this start speed (0 Slow, 1 Normal)."""
    slots = [1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, speed, 1, 2, 1, 1, 1, 1]
    text = "".join(f" {v} \r\n" for v in slots) + " \r\n" * 10 + " 1000 \r\n" * 10
    return text.encode("ascii")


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
    with Session(log_dir=out) as x:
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
                        (run / "BREVANOX.PRF").write_bytes(settings_at_speed(speed))
                    options = ["--scaling", mode]
                    options += ["--fullscreen"] if "fullscreen" in where else ["--scale", "1"]
                    game, win = x.start_game(binary, run, *options)
                    if "fullscreen" not in where:
                        x.run(["xdotool", "windowsize", win, "1000", "700"])
                        time.sleep(0.8)
                    if speed is not None:
                        x.key("Return", pause=1)
                    time.sleep(0.5)
                    size = "x".join(str(v) for v in x.geometry(win)[2:])
                    before = cpu_ms(game.pid)
                    time.sleep(args.seconds)
                    after = cpu_ms(game.pid)
                    peak = next(line.split()[1] for line in
                                pathlib.Path(f"/proc/{game.pid}/status").read_text().splitlines()
                                if line.startswith("VmHWM"))
                    end_game(game)
                    share = (after - before) / (args.seconds * 10)
                    figures.append((mode, share, after - before, size, int(peak)))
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
