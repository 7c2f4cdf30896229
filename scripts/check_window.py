#!/usr/bin/env python3
"""Checks the window at any size on a real X server (Xvfb, 1920 x 1080) with a window manager
(openbox), keeping every picture it looks at:

  - the window cannot be made smaller than 640 x 480 (xdotool windowsize, then xwininfo);
  - --scale 3 on a 1920 x 1080 desktop opens a window that fits, wholly on the screen, and
    says so in one line on standard error;
  - F10 switches integer and fit scaling (pictures of both), never reaches the game (the
    preference screen's marks stay as the script backend draws them) and never changes the
    screen itself (F12 shots equal the script backend's);
  - the window's _NET_WM_ICON holds the emblem at 64, 128 and 256 pixels, the 128 one the
    installed icon pixel for pixel;
  - with the focus in another window the title says "Brevanox - held" and the picture is
    dimmed with "held" over it; with the focus back both are gone.

Usage: scripts/check_window.py [BINARY] [--out DIR]   (default build/brevanox)
"""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import windowlib as wl  # noqa: E402
from windowlib import crop, differing_pixels, rgb_pixels  # noqa: E402

ROOT = wl.REPO
check = wl.Checks(show=str)


def brightness(data):
    return sum(data) / max(1, len(data))


def start_game(binary, directory, *options):
    """The game in its window, started in DIRECTORY (its standard error in stderr.txt there),
    raised and focused."""
    directory.mkdir(parents=True, exist_ok=True)
    game = wl.Game.launch(binary, args=options, cwd=directory,
                          stderr_path=directory / "stderr.txt")
    game.activate()
    time.sleep(0.8)
    return game


def press(*keys, pause=0.6):
    wl.key(*keys)
    time.sleep(pause)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=str(ROOT / "build" / "brevanox"))
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    binary = pathlib.Path(args.binary).resolve()
    # Without --out the pictures and logs live only as long as the check.
    scratch = None if args.out else tempfile.TemporaryDirectory(prefix="check-window-")
    out = pathlib.Path(args.out or scratch.name)
    out.mkdir(parents=True, exist_ok=True)
    print(f"== pictures and logs in {out}")

    print("== the same screens on the script backend")
    scripted = out / "scripted"
    scripted.mkdir(exist_ok=True)
    (scripted / "screens.txt").write_text(
        "wait 1\nshot title.png\nkey p\nwait 0.5\nshot preference.png\n")
    subprocess.run([str(binary), "--script", "screens.txt"], cwd=scripted, check=True,
                   capture_output=True)

    with wl.XServer(log_dir=out, window_manager=True) as x:
        print(f"== Xvfb {x.display} 1920 x 1080 with openbox")
        run = out / "window"
        game = start_game(binary, run, "--scale", "1")

        print("== resizing")
        for width, height in ((500, 380), (300, 200), (1000, 700)):
            wl.xdotool("windowsize", game.window, str(width), str(height))
            time.sleep(0.8)
            check(f"window after xdotool windowsize {width} {height}", game.geometry()[2:],
                  (max(width, 640), max(height, 480)))

        print("== F10: integer and fit at 1000 x 700")
        game.grab(run / "integer.png")
        check("integer: the picture at (180, 110) = the script shot (pixels differing)",
              differing_pixels(crop(run / "integer.png", 180, 110, 640, 480, run / "integer-crop.png"),
                               scripted / "title.png"), 0)
        press("F10")
        game.grab(run / "fit.png")
        # The largest 4:3 picture in 1000 x 700: 932 x 699 at (34, 0), black bars beside it.
        left_bar = rgb_pixels(run / "fit.png", (0, 0, 34, 700))
        check("fit: the bar left of the picture is black", brightness(left_bar), 0)
        fit_crop = crop(run / "fit.png", 34, 0, 932, 699, run / "fit-crop.png")
        # Each window pixel is the share of the screen pixels it covers (an area average worked
        # out here on its own), so edges are crisp: no colour runs across more than one pixel.
        worst, mixed = compare_area_average(rgb_pixels(scripted / "title.png"), 640, 480,
                                            rgb_pixels(fit_crop), 932, 699)
        check("fit: the picture is the area average of the screen (worst channel difference "
              "at most 2, the window's weights being 256ths)", worst <= 2, True)
        print(f"      worst channel difference {worst}; {mixed} of {932 * 699} window pixels straddle "
              "an edge between screen pixels")
        press("F12")
        press("p")
        press("F10")  # back to integer
        game.grab(run / "preference-integer.png")
        press("F10")  # fit again
        game.grab(run / "preference-fit.png")
        press("F12")
        shots = re.findall(r"brevanox: screenshot (\S+)", (run / "stderr.txt").read_text())
        check("F12 shots written", len(shots), 2)
        if len(shots) == 2:
            check("F12 in fit mode on the title screen = script shot (pixels differing)",
                  differing_pixels(run / shots[0], scripted / "title.png"), 0)
            check("F12 on the preference screen after F10 twice = script shot (marks unchanged; "
                  "pixels differing)", differing_pixels(run / shots[1], scripted / "preference.png"),
                  0)
        check("preference screen in integer mode after F10 = script shot (pixels differing)",
              differing_pixels(crop(run / "preference-integer.png", 180, 110, 640, 480,
                                    run / "preference-integer-crop.png"),
                               scripted / "preference.png"), 0)
        check("F10 kept the window's size", game.geometry()[2:], (1000, 700))

        print("== the icon")
        icon = wl.run("xprop", "-notype", "-id", game.window, "32c", "_NET_WM_ICON").stdout
        values = [int(v) for v in re.findall(r"\d+", icon.split("=", 1)[-1])]
        sizes, at, pictures = [], 0, {}
        while at + 2 <= len(values):
            w, h = values[at], values[at + 1]
            pictures[w] = values[at + 2:at + 2 + w * h]
            sizes.append((w, h))
            at += 2 + w * h
        check("_NET_WM_ICON sizes", sizes, [(64, 64), (128, 128), (256, 256)])
        for size in (64, 128, 256):
            installed = ROOT / "build" / "icons" / str(size) / "brevanox.png"
            if size not in pictures or not installed.exists():
                check(f"icon {size} against {installed}", "missing", "present")
                continue
            rgba = subprocess.run(["convert", str(installed), "-depth", "8", "rgba:-"],
                                  capture_output=True, check=True).stdout
            argb = [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]
                    for i in range(0, len(rgba), 4)]
            check(f"_NET_WM_ICON {size} = the installed icon {size} (pixels differing)",
                  sum(a != b for a, b in zip(argb, pictures[size])), 0)

        print("== the hold for lost focus")
        press("Escape")  # back to the menu
        press("Return")  # a game
        time.sleep(0.5)
        press("grave")   # paused, so that the picture before and after is the same
        game.grab(run / "before-hold.png")
        other = x.spawn(["xmessage", "-geometry", "+0+0", "another window"], "xmessage.log")
        time.sleep(1)
        other_window = wl.run("xdotool", "search", "--sync", "--name", "^xmessage$",
                              timeout=10).stdout.split()[0]
        if wl.xdotool("windowactivate", "--sync", other_window).returncode != 0:
            wl.xdotool("windowfocus", "--sync", other_window)
        time.sleep(1)
        check("title while the focus is elsewhere", game.name(), "Brevanox - held")
        game.grab(run / "held.png")
        before = rgb_pixels(run / "before-hold.png", (180, 110, 640, 480))
        held = rgb_pixels(run / "held.png", (180, 110, 640, 480))
        # Dimmed: away from the word every colour is half of what it was.
        corner_before = rgb_pixels(run / "before-hold.png", (180, 110, 200, 100))
        corner_held = rgb_pixels(run / "held.png", (180, 110, 200, 100))
        check("held: the corner of the picture is dimmed to half",
              all(h == b >> 1 for b, h in zip(corner_before, corner_held)), True)
        word = rgb_pixels(run / "held.png", (180 + 240, 110 + 200, 160, 80))
        whites = sum(1 for i in range(0, len(word), 3) if word[i:i + 3] == b"\xff\xff\xff")
        check("held: the word in white at the middle", whites > 500, True)
        print(f"      brightness before {brightness(before):.1f}, held {brightness(held):.1f}; "
              f"{whites} white pixels of the word")
        game.activate()
        time.sleep(1)
        check("title with the focus back", game.name(), "Brevanox")
        game.grab(run / "after-hold.png")
        check("picture with the focus back = before the hold (pixels differing)",
              differing_pixels(run / "after-hold.png", run / "before-hold.png"), 0)
        other.terminate()
        other.wait()
        game.terminate()

        print("== --scale 3 on the 1920 x 1080 desktop")
        run3 = out / "scale3"
        game = start_game(binary, run3, "--scale", "3")
        time.sleep(0.5)
        gx, gy, gw, gh = game.geometry()
        left, right, top, bottom = game.frame_extents()
        check("window at --scale 3", (gw, gh), (1280, 960))
        check("frame wholly on the screen",
              gx - left >= 0 and gy - top >= 0 and gx + gw + right <= 1920 and
              gy + gh + bottom <= 1080, True)
        print(f"      window at ({gx}, {gy}) {gw} x {gh}, frame left {left} right {right} top "
              f"{top} bottom {bottom}")
        lines = (run3 / "stderr.txt").read_text().splitlines()
        print("      standard error: " + " | ".join(lines))
        check("lines on standard error", len(lines), 1)
        check("it names the scale it opened", bool(lines) and "scale 2 (1280 x 960)" in lines[0],
              True)
        game.terminate()

        print("== fit mode fullscreen at 1920 x 1080")
        runf = out / "fullscreen-fit"
        game = start_game(binary, runf, "--scaling", "fit", "--fullscreen")
        time.sleep(0.5)
        game.grab(runf / "fullscreen-fit.png")
        check("fullscreen picture", wl.size(runf / "fullscreen-fit.png"), "1920x1080")
        check("bar left of the 1440 x 1080 picture is black",
              brightness(rgb_pixels(runf / "fullscreen-fit.png", (0, 0, 240, 1080))), 0)
        game.terminate()

    print()
    print("all checks passed" if check.failures == 0 else f"{check.failures} checks failed")
    if scratch is not None:
        scratch.cleanup()
    return 1 if check.failures else 0


def axis_weights(source, window):
    """For each window pixel along one axis: [(screen pixel, share)], shares summing to 1."""
    step = source / window
    weights = []
    for i in range(window):
        start, end = i * step, (i + 1) * step
        taps, j = [], int(start)
        while j < source and j < end:
            share = (min(end, j + 1) - max(start, j)) / step
            if share > 1e-9:
                taps.append((j, share))
            j += 1
        weights.append(taps)
    return weights


def compare_area_average(source, sw, sh, window, ww, wh):
    """The largest channel difference between `window` and the area average of `source`, and
    how many of its pixels take more than one screen pixel."""
    columns, rows = axis_weights(sw, ww), axis_weights(sh, wh)
    worst = mixed = 0
    for y, row_taps in enumerate(rows):
        for x, column_taps in enumerate(columns):
            if len(row_taps) * len(column_taps) > 1:
                mixed += 1
            at = (y * ww + x) * 3
            for ch in range(3):
                value = sum(rw * cw * source[(sy * sw + sx) * 3 + ch]
                            for sy, rw in row_taps for sx, cw in column_taps)
                worst = max(worst, abs(window[at + ch] - value))
    return round(worst, 2), mixed


if __name__ == "__main__":
    sys.exit(main())
