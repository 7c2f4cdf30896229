#!/usr/bin/env python3
"""Checks on a real X server (Xvfb, with openbox) what the window says in its title, and a key
held down into a new screen:

  - F12: "Brevanox - shot NAME.png", NAME the file it wrote; about five seconds later the
    title is "Brevanox" again;
  - F9: "Brevanox - replay saved NAME.rep";
  - in a folder on a full disk (a small tmpfs, filled up; needs root): F12, F9 and a save of
    the settings file (S on the preference screen; the game beeps) each say
    "Brevanox - not saved: the disk is full";
  - the replay viewer: after F12's notice its own title ("Brevanox replay ...") comes back;
    a replay of a run that ended with Esc ends on the picture before the end, not on the
    empty screen the program left (the window, halved, against the run's own shot);
  - Space (drop) held down as a game tops out types nothing into the name entry: the name
    typed after letting it go is the name the hall of fame keeps;
  - with a world hall of fame (a brevanox-hall beside the binary, on a free loopback port) and
    --challenge: the title says "Brevanox - today's challenge" while such a game plays, the
    answer ("Brevanox - sent: ...") shows for about five seconds after each game, the same
    words go to the desktop's notifications (a private session bus, watched by dbus-monitor),
    and two challenge games of one visit are both ranked on today's board.

Usage: scripts/check_title_notices.py [BINARY] [--out DIR]   (default build/brevanox)
Prints a PASS or FAIL line for each check; the status is 1 when any failed.
"""
import argparse
import json
import os
import socket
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
NOTICE_SECONDS = 5


def start_game(binary, directory, *options, window_name=wl.WINDOW_NAME):
    game = wl.Game.launch(binary, args=options, cwd=directory,
                          stderr_path=directory / "stderr.txt", window_name=window_name)
    game.activate()
    time.sleep(0.8)
    return game


def new_files(directory, suffix, before):
    return sorted(p.name for p in directory.glob("brevanox-*" + suffix) if p.name not in before)


def check_shot_and_replay_notices(binary, directory):
    """F12 and F9 in a folder with room: the notice names the file, then the title is back."""
    before = set(p.name for p in directory.iterdir())
    game = start_game(binary, directory)
    wl.key("F12")
    shown = title_after(game, r"Brevanox - shot .*")
    started = time.time()
    shots = new_files(directory, ".png", before)
    check("F12: the title names the shot written",
          shown, f"Brevanox - shot {shots[0]}" if shots else "Brevanox - shot (no file)")
    back = title_after(game, "Brevanox", timeout=NOTICE_SECONDS + 2)
    after = time.time() - started
    check("F12: the title is the game's again after about 5 s",
          (back, 4.5 <= after <= 6.5), ("Brevanox", True))
    wl.key("F9")
    shown = title_after(game, r"Brevanox - replay saved .*")
    replays = new_files(directory, ".rep", before)
    check("F9: the title names the replay written",
          shown, f"Brevanox - replay saved {replays[0]}" if replays else "(no replay)")
    game.quit_with_escape(in_game=False)
    return directory / replays[0] if replays else None


def check_replay_viewer_title(binary, directory, replay):
    """The replay viewer's own title comes back after a notice."""
    game = start_game(binary, directory, "--replay", str(replay),
                      window_name="^Brevanox replay.*")
    viewer = title_after(game, r"Brevanox replay \(ended: Esc closes it\)", timeout=10)
    before = set(p.name for p in directory.glob("brevanox-*.png"))
    wl.key("F12")
    shown = title_after(game, r"Brevanox - shot .*")
    shots = new_files(directory, ".png", before)
    check("replay viewer: F12's notice", shown,
          f"Brevanox - shot {shots[0]}" if shots else "(no shot)")
    check("replay viewer: its own title again after the notice",
          title_after(game, re.escape(viewer), timeout=NOTICE_SECONDS + 2), viewer)
    wl.key("Escape")
    game.wait(10)


def check_quit_replay_picture(binary, directory):
    """A replay of a run quit with Esc ends in the viewer on the run's last picture."""
    directory.mkdir(parents=True, exist_ok=True)
    (directory / "quit.txt").write_text("wait 0.5\nshot before.png\nkey Esc\n")
    subprocess.run([str(binary), "--script", "quit.txt", "--record", "quit.rep"],
                   cwd=directory, check=True, capture_output=True)
    game = start_game(binary, directory, "--replay", "quit.rep", "--scale", "2",
                      window_name="^Brevanox replay.*")
    title_after(game, r"Brevanox replay \(ended: Esc closes it\)", timeout=10)
    time.sleep(0.3)
    game.grab(directory / "window.png")
    wl.convert(directory / "window.png", "-sample", "50%", directory / "halved.png")
    check("replay of a run quit with Esc: the viewer's end = the run's last picture "
          "(pixels differing)", wl.differing_pixels(directory / "halved.png",
                                                    directory / "before.png"), 0)
    wl.key("Escape")
    game.wait(10)


def fill(directory):
    """Fills the file system of the folder up to its last byte."""
    fd = os.open(directory / "filler", os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        for size in (4096, 1):
            try:
                while os.write(fd, b"\0" * size) > 0:
                    pass
            except OSError:
                pass
    finally:
        os.close(fd)


def check_full_disk_notices(binary, directory):
    """F12, F9 and the settings file's save on a full tmpfs."""
    directory.mkdir(parents=True, exist_ok=True)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs",
                              str(directory)], capture_output=True, text=True)
    if mounted.returncode != 0:
        print(f"SKIP  the full disk (mount: {mounted.stderr.strip()}; needs root)")
        return
    try:
        fill(directory)
        game = wl.Game.launch(binary, cwd=directory, stderr_path=None)
        game.activate()
        time.sleep(0.8)
        full = "Brevanox - not saved: the disk is full"
        wl.key("F12")
        check("F12 on a full disk", title_after(game, "Brevanox - not saved: .*"), full)
        title_after(game, "Brevanox", timeout=NOTICE_SECONDS + 2)
        wl.key("F9")
        check("F9 on a full disk", title_after(game, "Brevanox - not saved: .*"), full)
        title_after(game, "Brevanox", timeout=NOTICE_SECONDS + 2)
        wl.key("p")
        time.sleep(0.6)
        wl.key("s")
        check("the settings file's save on a full disk",
              title_after(game, "Brevanox - not saved: .*"), full)
        game.terminate()
        check("nothing left on the full disk but the filler",
              sorted(p.name for p in directory.iterdir()), ["filler"])
    finally:
        subprocess.run(["umount", str(directory)])


def settings_file(path, speed, lowest):
    """Settings at this speed (2: fast) and a hall of fame that any score from `lowest` enters."""
    lines = [f" {v} " for v in [1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, speed, 1, 2, 1, 1, 1, 1]]
    lines += [f"N{i}" for i in range(1, 11)]
    lines += [f"{lowest - i} " for i in range(1, 11)]
    path.write_bytes("".join(line + "\r\n" for line in lines).encode())


def check_held_key_into_the_name_entry(binary, directory):
    """Space held down until the game tops out: the name entry gets none of its repeats."""
    directory.mkdir(parents=True, exist_ok=True)
    settings_file(directory / "BREVANOX.PRF", 2, 0)
    game = start_game(binary, directory)
    wl.key("Return")
    time.sleep(0.5)
    wl.xdotool("keydown", "space")
    time.sleep(8)  # the drops repeat until the well is full and the name entry waits
    wl.xdotool("keyup", "space")
    time.sleep(0.5)
    wl.key("Z", "e", "d", "Return", delay_ms=100)
    time.sleep(1)
    game.terminate()
    names = (directory / "BREVANOX.PRF").read_bytes().decode("latin-1").split("\r\n")[20:30]
    check("Space held into the name entry: the hall of fame's first name", names[0], "Zed")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get_json(url):
    with urllib.request.urlopen(url, timeout=10) as answer:
        return json.load(answer)


def start_hall(binary, directory):
    """brevanox-hall beside the binary, on a free loopback port: the process and its address."""
    port = free_port()
    hall = subprocess.Popen(
        [str(binary.parent / "brevanox-hall"), "--listen", f"127.0.0.1:{port}", "--database",
         f"sqlite:{directory / 'hall.db'}", "--game", str(binary)],
        stdout=open(directory / "hall.log", "w"), stderr=subprocess.STDOUT)
    base = f"http://127.0.0.1:{port}"
    for _ in range(100):
        try:
            get_json(base + "/api/v1/boards")
            return hall, base
        except OSError:
            time.sleep(0.1)
    hall.terminate()
    raise RuntimeError("brevanox-hall did not start")


def start_session_bus(directory):
    """A session bus of its own and dbus-monitor watching the notifications sent on it."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                            f"--address=unix:path={directory / 'bus'}"],
                           stdout=subprocess.PIPE, stderr=open(directory / "bus.log", "w"),
                           text=True)
    address = bus.stdout.readline().strip()
    monitor = subprocess.Popen(["dbus-monitor", "--address", address,
                                "interface='org.freedesktop.Notifications'"],
                               stdout=open(directory / "notifications.txt", "w"),
                               stderr=open(directory / "monitor.log", "w"))
    time.sleep(0.3)
    return bus, monitor, address


def play_challenge(game, seconds):
    """A game of today's challenge from the menu, ended with Esc (its score enters no hall of
    fame: the menu comes back at once). The title while it plays."""
    wl.key("Return")
    shown = title_after(game, "Brevanox - today's challenge")
    time.sleep(seconds)
    wl.key("Escape")
    return shown


def check_world_title_and_notification(binary, directory):
    """The window's world answers: in its title, for five seconds, and as a notification."""
    directory.mkdir(parents=True, exist_ok=True)
    if not (binary.parent / "brevanox-hall").exists() or wl.ensure_tools(["dbus-daemon",
                                                                         "dbus-monitor"]):
        print("SKIP  the world's title and notification (no brevanox-hall or no dbus-daemon)")
        return
    settings_file(directory / "BREVANOX.PRF", 1, 32000)  # the default rules; no name entry
    hall, base = start_hall(binary, directory)
    bus, monitor, address = start_session_bus(directory)
    try:
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        try:
            game = start_game(binary, directory, "--world", base, "--challenge",
                              "--world-name", "WINDOW")
        finally:
            del os.environ["DBUS_SESSION_BUS_ADDRESS"]
        time.sleep(1)  # the first ticket, taken ahead
        check("the title while a game of today's challenge plays",
              play_challenge(game, 2), "Brevanox - today's challenge")
        sent = title_after(game, r"Brevanox - sent: .*", timeout=20)
        started = time.time()
        check("the first challenge game's answer in the title", sent, "Brevanox - sent: 1st today")
        back = title_after(game, "Brevanox", timeout=NOTICE_SECONDS + 2)
        check("the answer shows for about 5 s", (back, NOTICE_SECONDS - 0.7 <= time.time() -
                                                 started <= NOTICE_SECONDS + 1.5),
              ("Brevanox", True))
        check("the second challenge game of the visit: the title",
              play_challenge(game, 2.5), "Brevanox - today's challenge")
        second = title_after(game, r"Brevanox - (sent|not entered): .*", timeout=20)
        check("the second challenge game of the visit is entered", second.startswith(
            "Brevanox - sent: "), True)
        wl.key("Escape")
        game.wait(10)
        stderr = (directory / "stderr.txt").read_text()
        runs = [int(n) for n in re.findall(r"\[run (\d+)\]", stderr)]
        games = [g for n in runs for g in get_json(f"{base}/api/v1/runs/{n}")["games"]]
        check("both games of the visit, each its own run, ranked on today's board",
              [(g["ranked"], g["board"][:6]) for g in games], [(True, "today-")] * 2)
        time.sleep(0.5)
        told = re.findall(r'member=Notify\n(?:.*\n){4}\s*string "([^"]*)"',
                          (directory / "notifications.txt").read_text())
        check("the desktop's notifications: the same words", told[:1], ["sent: 1st today"])
    finally:
        for process in (monitor, bus, hall):
            process.terminate()
            process.wait(timeout=20)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=str(wl.REPO / "build" / "brevanox"))
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    binary = pathlib.Path(args.binary).resolve()
    # Without --out the pictures and logs live only as long as the check.
    scratch = None if args.out else tempfile.TemporaryDirectory(prefix="check-title-")
    out = pathlib.Path(args.out or scratch.name)
    out.mkdir(parents=True, exist_ok=True)
    missing = wl.ensure_tools(["Xvfb", "openbox", "xdotool", "xwininfo", "import", "convert",
                               "compare"])
    if missing:
        wl.fail_exit(f"missing tools: {' '.join(missing)}")
    print(f"== logs and files in {out}")
    with wl.XServer(log_dir=out, window_manager=True) as x:
        print(f"== Xvfb {x.display} with openbox")
        room = out / "room"
        room.mkdir(exist_ok=True)
        replay = check_shot_and_replay_notices(binary, room)
        if replay:
            check_replay_viewer_title(binary, room, replay)
        check_quit_replay_picture(binary, out / "quit")
        if os.geteuid() == 0:
            check_full_disk_notices(binary, out / "full")
        else:
            print("SKIP  the full disk (mounting a tmpfs needs root)")
        check_held_key_into_the_name_entry(binary, out / "held")
        check_world_title_and_notification(binary, out / "world")
    print(f"== {'all passed' if check.failures == 0 else f'{check.failures} failed'}")
    if scratch is not None:
        scratch.cleanup()
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
