#!/usr/bin/env python3
"""Checks on a real X server (Xvfb, with openbox) that the window follows a live game
(`brevanox --replay http://HOST/live/ID`) from a real brevanox-hall on a free loopback port:

  - a game streamed at a player's pace (a script's stream, posted again piece by piece under a
    key of the check's own), watched from when it is young: the window follows it to its end and
    stands on the picture of `brevanox --replay RUN --headless --shot` of the finished run;
  - a watcher waits on the run so far's last picture; after the stream stood still, a piece of
    seconds of play is caught up within seconds, and so is a game some seconds in by a watcher
    that comes then; Esc while it waits for the next piece ends it at once;
  - a stream cut mid-way (a damaged piece): the window ends where it is, the reason on standard
    error.

Usage: scripts/check_live_window.py [BINARY] [--out DIR]   (default build/brevanox; the hall and
brevanox-hall-sign beside it)
Prints a PASS or FAIL line for each check; the status is 1 when any failed.
"""
import argparse
import base64
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import windowlib as wl  # noqa: E402

check = wl.Checks()
title_after = wl.title_after
ENDED = r"Brevanox replay \(ended: Esc closes it\)"
# A game of about ten seconds of play on the script's clock: moves, drops, then Esc to the menu.
GAME = ("clock 50000\nwait 0.3\nkey Enter\nwait 0.5\nkey Left Left\nwait 0.6\nkey Space\n"
        "wait 1.5\nkey Right\nwait 1.5\nkey Space\nwait 2\nkey Left\nwait 2\nkey Space\nwait 1.5\n"
        "key Esc\nwait 0.5\nkey Esc\n")


def text_after(path, pattern, timeout):
    end = time.time() + timeout
    while time.time() < end:
        found = re.search(pattern, path.read_text(errors="replace"), re.M)
        if found:
            return found.group(0)
        time.sleep(0.05)
    return path.read_text(errors="replace").strip()


class Streamer:
    """A game's stream posted again piece by piece, signed with the hall's test key."""

    def __init__(self, hall, sign):
        self.hall, self.sign = hall, sign

    def signature(self, body):
        path = pathlib.Path(self.hall.folder) / "signed.bin"
        path.write_bytes(body)
        lines = subprocess.run([self.sign, "headers", self.hall.key, str(path)], check=True,
                               capture_output=True, text=True).stdout.splitlines()
        return dict(line.split(": ", 1) for line in lines if ": " in line)

    def post(self, path, body, extra=None):
        headers = {**self.signature(body), "Content-Type": "application/octet-stream",
                   **(extra or {})}
        status, answer = self.hall.request("POST", path, body, headers)
        return status, json.loads(answer)

    def open(self, piece, name):
        status, answer = self.post("/api/v1/live", piece, {"Brevanox-Name": name})
        assert status == 201, (status, answer)
        self.id, self.offset = answer["id"], answer["offset"]
        return self.id

    def add(self, piece):
        status, answer = self.post(f"/api/v1/live/{self.id}?offset={self.offset}", piece)
        self.offset = answer.get("offset", self.offset)
        return status, answer

    def end(self, run):
        encoded = self.signature(run)["Brevanox-Signature"]
        signature = base64.urlsafe_b64decode(encoded + "=" * (-len(encoded) % 4))
        return self.add(b"E" + bytes([len(signature)]) + signature)


def stream_of_a_script_game(binary, hall, folder):
    """A game the program streams itself (a script's run, over at once): the stream's bytes."""
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "keys.txt").write_text(GAME)
    played = subprocess.run([str(binary), "--script", "keys.txt", "--world", hall.base,
                             "--world-name", "SOURCE"], cwd=folder, capture_output=True,
                            text=True, timeout=120)
    stream = re.search(r"watch it live at \S+/live/([0-9a-f]{16})$", played.stderr, re.M)
    if not stream:
        raise RuntimeError(f"the script's game was not streamed: {played.stderr}")
    with urllib.request.urlopen(f"{hall.base}/api/v1/live/{stream.group(1)}/events",
                                timeout=30) as answer:
        lines = answer.read().decode().splitlines()
    return b"".join(base64.b64decode(line[6:]) for line in lines if line.startswith("data: "))


def watch(binary, base, stream, directory, name):
    directory.mkdir(parents=True, exist_ok=True)
    game = wl.Game.launch(binary, args=["--replay", f"{base}/live/{stream}", "--scale", "2"],
                          cwd=directory, stderr_path=directory / f"{name}.txt",
                          window_name="^Brevanox replay.*")
    game.activate()
    return game


def check_followed_to_its_end(binary, hall, streamer, pieces, run, out):
    """Watched from its second piece on; the rest come at about a player's pace."""
    stream = streamer.open(pieces[0], "FOLLOWED")
    streamer.add(pieces[1])
    game = watch(binary, hall.base, stream, out, "followed")
    for piece in pieces[2:]:
        time.sleep(1)
        streamer.add(piece)
    status, answer = streamer.end(run)
    if status != 200:
        print(f"      the hall's answer to the end: {status} {answer}")
    check("the stream's end enters its run", (status, "run" in answer), (200, True))
    title_after(game, ENDED, timeout=40)
    time.sleep(0.3)
    game.grab(out / "followed.png")
    wl.convert(out / "followed.png", "-sample", "50%", out / "followed-halved.png")
    (out / "run.rep").write_bytes(run)
    subprocess.run([str(binary), "--replay", "run.rep", "--headless", "--shot", "end.png"],
                   cwd=out, check=True, capture_output=True)
    check("a live game followed in the window from its second piece ends on the finished run's "
          "last picture (pixels differing)",
          wl.differing_pixels(out / "followed-halved.png", out / "end.png"), 0)
    game.key("Escape")
    check("the watcher's status, and nothing on its standard error",
          (game.wait(10), (out / "followed.txt").read_text()), (0, ""))


def shot_of(binary, run, name, out):
    """The last picture of a run so far, as `--replay --headless --shot` writes it, and the
    seconds of play the run holds (its report's `recorded`)."""
    (out / f"{name}.rep").write_bytes(run)
    subprocess.run([str(binary), "--replay", f"{name}.rep", "--headless", "--shot",
                    f"{name}.png", "--report", f"{name}.txt"], cwd=out, check=True,
                   capture_output=True)
    seconds = re.search(r"^recorded ([0-9.]+)$", (out / f"{name}.txt").read_text(), re.M)
    return out / f"{name}.png", float(seconds.group(1))


def pixels_off(game, shot, name, out):
    """Pixels of the window (at scale 2, halved) that differ from the shot."""
    game.grab(out / f"{name}.png")
    wl.convert(out / f"{name}.png", "-sample", "50%", out / f"{name}-halved.png")
    return wl.differing_pixels(out / f"{name}-halved.png", shot)


def seconds_to_picture(game, shot, name, out, within):
    """How long from now until the window shows the shot (None: not within that many
    seconds)."""
    started = time.time()
    while time.time() - started < within:
        if pixels_off(game, shot, name, out) == 0:
            return time.time() - started
        time.sleep(0.2)
    return None


def check_caught_up_esc_and_cut(binary, hall, streamer, pieces, so_far, out):
    """A stream that stands still after two pieces, then brings the rest of the game at once
    (seconds of play): its watcher waits on the run so far's last picture, then catches up to
    the new end in less time than those seconds take to play; Esc ends it at once while it
    waits. Another watcher, come when the game is some seconds in, catches up the same way;
    then a damaged piece cuts the stream under it."""
    stream = streamer.open(pieces[0], "CUT")
    streamer.add(pieces[1])
    young, young_seconds = shot_of(binary, so_far[1], "young", out)
    whole, whole_seconds = shot_of(binary, so_far[len(pieces) - 1], "so-far", out)
    game = watch(binary, hall.base, stream, out, "waiting")
    check("a watcher of a young game waits on the run so far's last picture",
          seconds_to_picture(game, young, "young-window", out, 15) is not None, True)
    streamer.add(b"".join(pieces[2:]))  # one piece: as a sender sends what waited meanwhile
    # Fast to two seconds before the new end, those two at the game's pace: played through at
    # the game's pace instead, the piece's seconds would take their own time.
    brought = whole_seconds - young_seconds
    took = seconds_to_picture(game, whole, "after-stall", out, brought - 1.5)
    print(f"      the piece brought {brought:.1f} s of play; the window showed its end after "
          f"{took if took is None else round(took, 1)} s")
    check("after the stream stood still, it catches up to the new end sooner than its seconds "
          "would play", brought > 4 and took is not None, True)
    game.key("Escape")
    started = time.time()
    try:
        status = game.process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        status = None
    check("Esc while the window waits for the next piece ends it at once",
          (status, time.time() - started < 5), (0, True))
    game.terminate()

    game = watch(binary, hall.base, stream, out, "cut")
    took = seconds_to_picture(game, whole, "late", out, whole_seconds - 1.5)
    print(f"      the stream holds {whole_seconds:.1f} s of play; a watcher come then showed its "
          f"end after {took if took is None else round(took, 1)} s")
    check("a watcher of a game some seconds in catches up to the run so far's last picture "
          "sooner than its seconds would play", took is not None, True)
    status, answer = streamer.add(b"Z\x00")
    check("a damaged piece cuts the stream", status, 422)
    reason = "brevanox: " + hall.base + f"/live/{stream}: the stream was cut: a frame of no known kind"
    check("the window watching it says why on standard error",
          text_after(out / "cut.txt", re.escape(reason), timeout=10), reason)
    check("and ends where it is", title_after(game, ENDED, timeout=5),
          "Brevanox replay (ended: Esc closes it)")
    game.key("Escape")
    check("the cut watcher's status", game.wait(10), 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=str(wl.REPO / "build" / "brevanox"))
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    binary = pathlib.Path(args.binary).resolve()
    sign = binary.parent / "brevanox-hall-sign"
    if not (binary.parent / "brevanox-hall").exists() or not sign.exists():
        wl.fail_exit("check_live_window.py: needs brevanox-hall and brevanox-hall-sign beside "
                     f"{binary}")
    os.environ["BREVANOX_BUILD"] = str(binary.parent)
    sys.path.insert(0, str(wl.REPO / "tests" / "world"))
    from hall_server import HallServer  # noqa: E402
    import live_frames  # noqa: E402

    missing = wl.ensure_tools(["Xvfb", "openbox", "xdotool", "xwininfo", "import", "convert",
                               "compare"])
    if missing:
        wl.fail_exit(f"missing tools: {' '.join(missing)}")
    scratch = None if args.out else tempfile.TemporaryDirectory(prefix="check-live-")
    out = pathlib.Path(args.out or scratch.name)
    out.mkdir(parents=True, exist_ok=True)
    print(f"== logs and files in {out}")
    started = time.time()
    # No ticket is dealt (its rate is below one): the script's game, far faster than real
    # time, goes unranked, and its stream is not cut for running ahead of the hall's clock.
    hall = HallServer("--tickets-per-minute", "0.01")
    try:
        with wl.XServer(log_dir=out, window_manager=True) as x:
            print(f"== Xvfb {x.display} with openbox, brevanox-hall at {hall.base}")
            data = stream_of_a_script_game(binary, hall, out / "source")
            pieces = live_frames.pieces(data)[:-1]  # the end frame is the streamer's own
            run = live_frames.rebuilt(data)[-1]
            print(f"== a stream of {len(pieces)} pieces, its run {len(run)} bytes")
            check_followed_to_its_end(binary, hall, Streamer(hall, sign), pieces, run, out)
            check_caught_up_esc_and_cut(binary, hall, Streamer(hall, sign), pieces,
                                        live_frames.rebuilt(data), out)
    finally:
        hall.stop()
    print(f"== {'all passed' if check.failures == 0 else f'{check.failures} failed'} "
          f"in {time.time() - started:.0f} s")
    if scratch is not None:
        scratch.cleanup()
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
