#!/usr/bin/env python3
"""Shows the comforts around the game at work, on a real X server (Xvfb) with a window manager
(openbox), and checks each one:
  - F12 in the menu, in the hall of fame (a text screen), on the preference screen and in a
    paused game writes a PNG identical to the script backend's shot of the same screen (or
    to the window itself), and the game does not see the key: the preference marks and the
    paused game stay as they were;
  - Alt+Enter and F11 go fullscreen (the window takes the whole screen) and back;
  - at --scale 2 the window shows the screen at 1280 x 960 with sharp pixels, and quick F12s
    get distinct, numbered names;
  - the README's pictures are what the current program draws from docs/screenshots/;
  - make install DESTDIR=... installs the program, desktop entry, icons and manual page;
  - make package builds a .deb that installs with dpkg -i and whose program runs a script.

Usage: scripts/check_comfort.py [BINARY]   (default build/brevanox; run make build first)
Needs: Xvfb, openbox, xdotool, xwininfo, ImageMagick (import, convert, compare, identify),
       desktop-file-validate, man; dpkg and root for the package part.
Environment: CHECK_DISPLAY (default: the first free display from :140), CHECK_OUT (where the
       pictures and logs are kept; default a fresh temporary directory), CHECK_PACKAGE=0 leaves
       out make install and make package.
Prints a PASS or FAIL line for each check; the status is 1 when any failed.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import windowlib as wl  # noqa: E402

REPO = wl.REPO

SCRIPTED_SCREENS = """\
wait 1
shot title.png
key h
wait 0.5
shot hall-of-fame.png
key x
wait 0.5
key p
wait 0.5
shot preference.png
key Right
wait 0.5
shot preference-moved.png
"""

PACKAGE_RUN = "wait 0.5\nrandom 0.5\nkey Enter\nwait 2\ndump state.txt\nshot game.png\n"

INSTALLED_FILES = [
    "share/applications/brevanox.desktop",
    "share/man/man6/brevanox.6.gz",
    "share/icons/hicolor/64x64/apps/brevanox.png",
    "share/icons/hicolor/128x128/apps/brevanox.png",
    "share/icons/hicolor/256x256/apps/brevanox.png",
]
TOOLS = ["Xvfb", "openbox", "xdotool", "xwininfo", "import", "convert", "compare", "identify",
         "desktop-file-validate", "man"]
MANUAL_SECTIONS = ["NAME", "SYNOPSIS", "OPTIONS", "KEYS", "FILES"]
SHOT_NAME = re.compile(r"^brevanox: screenshot (.*)$", re.M)


class Checks:
    def __init__(self) -> None:
        self.failures = 0

    def passed(self, what: str) -> None:
        print(f"PASS  {what}", flush=True)

    def failed(self, what: str) -> None:
        print(f"FAIL  {what}", flush=True)
        self.failures += 1

    def check(self, what: str, shown: object, expected: object) -> None:
        if str(shown) == str(expected):
            self.passed(f"{what}: {shown}")
        else:
            self.failed(f"{what}: {shown} (expected {expected})")

    def that(self, ok: bool, what: str, otherwise: str) -> None:
        if ok:
            self.passed(what)
        else:
            self.failed(otherwise)


def section(title: str) -> None:
    print(f"== {title}", flush=True)


def fresh(path: Path) -> Path:
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    return path


def start_game(checks: Checks, binary: Path, run_dir: Path, *args: str) -> wl.Game:
    """The game in RUN_DIR with its standard error in RUN_DIR/stderr.txt, its window active."""
    try:
        game = wl.Game.launch(binary, args=args, cwd=run_dir,
                              stderr_path=run_dir / "stderr.txt")
    except RuntimeError as error:
        checks.failed(str(error))
        raise SystemExit(1)
    game.activate()
    time.sleep(1)
    return game


def key(game: wl.Game, *names: str) -> None:
    game.key(*names)
    time.sleep(0.6)


def shots(run_dir: Path) -> list[str]:
    """The screenshot names the game announced, in order."""
    return SHOT_NAME.findall((run_dir / "stderr.txt").read_text())


def scripted_screens(checks: Checks, binary: Path, out: Path) -> Path:
    section("the same screens on the script backend")
    scripted = fresh(out / "scripted")
    (scripted / "screens.txt").write_text(SCRIPTED_SCREENS)
    subprocess.run([str(binary), "--script", "screens.txt"], cwd=scripted,
                   stderr=subprocess.DEVNULL)
    checks.check("script backend title shot", wl.size(scripted / "title.png"), "640x480")
    checks.check("script backend preference shot", wl.size(scripted / "preference.png"),
                 "640x480")
    checks.check("script backend hall-of-fame shot (a text screen)",
                 wl.size(scripted / "hall-of-fame.png"), "640x400")
    return scripted


def f12_and_fullscreen(checks: Checks, binary: Path, out: Path, scripted: Path) -> None:
    section("F12 in the window at --scale 1 (640 x 480: the window is the screen pixel for pixel)")
    run = fresh(out / "window")
    game = start_game(checks, binary, run, "--scale", "1")
    checks.check("window size", game.size(), "640x480")
    key(game, "F12")  # 1: the title screen in the menu
    game.grab(run / "window-title.png")
    key(game, "h")
    key(game, "F12")  # 2: the hall of fame, a 40-column text screen
    key(game, "x")  # back to the menu
    key(game, "p")
    key(game, "F12")  # 3: the preference screen as it opens
    key(game, "Right")
    key(game, "F12")  # 4: the selection moved (F12 taken as Set would change its mark)
    key(game, "Escape")
    key(game, "p")
    key(game, "F12")  # 5: after Esc and p again: the same marks as in 3
    key(game, "Right")
    key(game, "F12")  # 6: as 4
    key(game, "Return")  # the settings on screen go into play, and a game starts
    key(game, "grave")  # paused: the screen stands still
    game.grab(run / "paused-before.png")
    key(game, "F12")  # 7: the paused game
    time.sleep(1)
    game.grab(run / "paused-after.png")
    key(game, "Escape")  # ends the pause only
    key(game, "Escape")  # ends the game
    key(game, "p")
    key(game, "F12")  # 8: the preference screen after the game: the same marks as in 3
    key(game, "Escape")

    names = shots(run)
    checks.check("screenshots written", len(names), 8)
    for name in names:
        if not (run / name).is_file():
            checks.failed(f"missing {name}")
    checks.check("first shot's name", re.sub("[0-9]", "N", names[0] if names else ""),
                 "brevanox-NNNNNNNN-NNNNNN.png")
    for i in range(8):
        if i < len(names) and (run / names[i]).is_file():
            shutil.copy(run / names[i], run / f"f12-{i + 1}.png")
    f12 = [run / f"f12-{i}.png" for i in range(9)]  # f12[1] .. f12[8]
    pixels = "(pixels differing)"
    checks.check(f"F12 in the menu = script shot of the title screen {pixels}",
                 wl.differ(f12[1], scripted / "title.png"), 0)
    checks.check(f"F12 in the menu = the window itself {pixels}",
                 wl.differ(f12[1], run / "window-title.png"), 0)
    checks.check("F12 in the hall of fame: size", wl.size(f12[2]), "640x400")
    checks.check(f"F12 in the hall of fame = script shot {pixels}",
                 wl.differ(f12[2], scripted / "hall-of-fame.png"), 0)
    checks.check(f"F12 on the preference screen = script shot {pixels}",
                 wl.differ(f12[3], scripted / "preference.png"), 0)
    checks.check(f"F12 after Right on the preference screen = script shot {pixels}",
                 wl.differ(f12[4], scripted / "preference-moved.png"), 0)
    checks.check(f"marks after F12, Esc and p again = script shot {pixels}",
                 wl.differ(f12[5], scripted / "preference.png"), 0)
    checks.check(f"F12 after Right again = script shot {pixels}",
                 wl.differ(f12[6], scripted / "preference-moved.png"), 0)
    checks.check(f"marks after F12, Enter, a game and p again = script shot {pixels}",
                 wl.differ(f12[8], scripted / "preference.png"), 0)
    checks.check("F12 in a paused game: size", wl.size(f12[7]), "640x480")
    checks.check(f"F12 in a paused game = the window {pixels}",
                 wl.differ(f12[7], run / "paused-before.png"), 0)
    checks.check("the paused game a second after F12 = before it (still paused; pixels differing)",
                 wl.differ(run / "paused-after.png", run / "paused-before.png"), 0)
    checks.check("settings file after the window run",
                 int((run / "BREVANOX.PRF").exists()), int((scripted / "BREVANOX.PRF").exists()))

    section("Alt+Enter: fullscreen and back")
    for toggle, name in (("alt+Return", "Alt+Enter"), ("F11", "F11")):
        key(game, toggle)
        time.sleep(0.5)
        checks.check(f"window after {name}", game.size(), "1920x1080")
        if toggle == "alt+Return":
            game.grab(run / "fullscreen.png")
            checks.check("fullscreen picture", wl.size(run / "fullscreen.png"), "1920x1080")
        key(game, toggle)
        time.sleep(0.5)
        checks.check(f"window after {name} again", game.size(), "640x480")
    game.terminate()


def numbered_in_order(names: list[str]) -> str:
    """Within each second the shots are numbered in order: NAME.png, NAME-2.png, NAME-3.png ..."""
    bad, last, n = [], None, 0
    for name in names:
        stamp, rest = name[:24], name[24:]
        n = n + 1 if stamp == last else 1
        last = stamp
        if rest != (".png" if n == 1 else f"-{n}.png"):
            bad.append(name)
    return "in order" if not bad else "out of order: " + " ".join(bad)


def scale_two(checks: Checks, binary: Path, out: Path, scripted: Path) -> None:
    section("--scale 2: 1280 x 960, sharp")
    run = fresh(out / "scale2")
    game = start_game(checks, binary, run, "--scale", "2")
    checks.check("window size at --scale 2", game.size(), "1280x960")
    game.grab(run / "window.png")
    checks.check("window picture", wl.size(run / "window.png"), "1280x960")
    # Sharp: every 2 x 2 block is one colour, so halving and doubling by sampling gives the very
    # same picture, and the halved picture is the screen itself.
    wl.convert(run / "window.png", "-sample", "50%", run / "halved.png")
    wl.convert(run / "halved.png", "-sample", "200%", run / "resampled.png")
    checks.check("pixels not in 2 x 2 blocks", wl.differ(run / "window.png",
                                                         run / "resampled.png"), 0)
    checks.check("halved window = script shot of the title (pixels differing)",
                 wl.differ(run / "halved.png", scripted / "title.png"), 0)
    key(game, "F12")
    first = (shots(run) or ["none"])[0]
    checks.check("F12 at --scale 2 is still the screen: size", wl.size(run / first), "640x480")
    # Three at once: shots in the same second get -2, -3 and none overwrites another.
    game.key("F12", "F12", "F12")
    time.sleep(0.6)
    burst = shots(run)[-3:]
    print("      " + " ".join(burst))
    checks.check("three quick shots: distinct names", len(set(burst)), 3)
    checks.check("three quick shots: files", sum((run / name).is_file() for name in burst), 3)
    checks.check("shots numbered within their second", numbered_in_order(shots(run)), "in order")
    game.terminate()


def readme_pictures(checks: Checks, binary: Path, out: Path) -> None:
    section("the README's pictures are the current program's output")
    for script in sorted((REPO / "docs/screenshots").glob("*.txt")):
        name = script.stem
        run = fresh(out / f"readme-{name}")
        settings = script.with_suffix(".prf")
        if settings.exists():
            shutil.copy(settings, run / "BREVANOX.PRF")
        subprocess.run([str(binary), "--script", str(script)], cwd=run,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        checks.check(f"docs/images/{name}.png against a fresh run (pixels differing)",
                     wl.differ(run / f"{name}.png", REPO / f"docs/images/{name}.png"), 0)


def installed_program(files: list[Path]) -> Path | None:
    """The one executable named brevanox among the files (bin/ or games/, wherever the install
    put it)."""
    found = [f for f in files if f.name == "brevanox" and f.is_file() and os.access(f, os.X_OK)]
    return found[0] if len(found) == 1 else None


def make(log: Path, *args: str) -> int:
    with open(log, "w") as output:
        return subprocess.run(["make", *args], cwd=REPO, stdout=output,
                              stderr=subprocess.STDOUT).returncode


def install(checks: Checks, out: Path) -> None:
    stage = out / "stage"
    section(f"make install DESTDIR={stage}")
    shutil.rmtree(stage, ignore_errors=True)
    checks.check("make install status", make(out / "install.log", "install", f"DESTDIR={stage}"),
                 0)
    staged = sorted(p for p in stage.rglob("*") if p.is_file())
    for path in staged:
        print(f"      ./{path.relative_to(stage)}")
    prefix = stage / "usr/local"
    program = installed_program(staged)
    checks.that(program is not None and program.is_relative_to(prefix),
                f"installed {program.relative_to(prefix) if program else ''}",
                "not installed: the program (one executable brevanox under the prefix)")
    for name in INSTALLED_FILES:
        checks.that((prefix / name).is_file(), f"installed {name}", f"not installed: {name}")
    for s in (64, 128, 256):
        icon = prefix / f"share/icons/hicolor/{s}x{s}/apps/brevanox.png"
        checks.check(f"icon {s}", wl.size(icon), f"{s}x{s}")
    validate = wl.run("desktop-file-validate",
                      str(prefix / "share/applications/brevanox.desktop"))
    report = (validate.stdout + validate.stderr).strip()
    (out / "validate.txt").write_text(report)
    checks.check(f"desktop-file-validate status (output: {report})", validate.returncode, 0)
    manual = wl.run("man", "-l", "-P", "cat", str(prefix / "share/man/man6/brevanox.6.gz"),
                    env={**os.environ, "MANWIDTH": "80"})
    (out / "man.txt").write_text(manual.stdout)
    (out / "man.err").write_text(manual.stderr)
    checks.check("man -l status", manual.returncode, 0)
    checks.check("man -l warnings", manual.stderr.strip(), "")
    for name in MANUAL_SECTIONS:
        checks.that(re.search(f"^{name}", manual.stdout, re.M) is not None,
                    f"manual section {name}", f"manual section {name} missing")


def package(checks: Checks, out: Path) -> None:
    section("make package, dpkg -i, the installed program runs a script, dpkg -r")
    checks.check("make package status", make(out / "package.log", "package"), 0)
    debs = sorted((REPO / "build").glob("brevanox_*.deb"))
    if not debs:
        checks.failed("no build/brevanox_*.deb")
        return
    deb = debs[0]
    print(f"      {deb}")
    for line in wl.run("dpkg-deb", "-c", str(deb)).stdout.splitlines():
        print(f"      {line.split()[5] if len(line.split()) > 5 else line}")
    dpkg_log = out / "dpkg.log"
    installing = wl.run("dpkg", "-i", str(deb))
    dpkg_log.write_text(installing.stdout + installing.stderr)
    checks.check("dpkg -i status", installing.returncode, 0)
    listed = [Path(line) for line in wl.run("dpkg", "-L", "brevanox").stdout.splitlines()]
    program = installed_program(listed)
    checks.that(program is not None and str(program.parent) in ("/usr/bin", "/usr/games"),
                f"installed program: {program}",
                f"installed program: {program} (expected /usr/bin/brevanox or /usr/games/brevanox)")
    run = fresh(out / "package-run")
    (run / "play.txt").write_text(PACKAGE_RUN)
    status = subprocess.run([str(program or "brevanox"), "--script", "play.txt"], cwd=run,
                            stderr=subprocess.DEVNULL).returncode
    checks.check("installed program's script run status", status, 0)
    state = (run / "state.txt").read_text() if (run / "state.txt").exists() else ""
    dumped = " ".join(line for line in state.splitlines()
                      if re.match(r"^(gamerunning|well) ", line))
    checks.check("its dump", dumped + " ", "gamerunning -1 well 10 20 ")
    checks.check("its shot", wl.size(run / "game.png"), "640x480")
    removing = wl.run("dpkg", "-r", "brevanox")
    with open(dpkg_log, "a") as log:
        log.write(removing.stdout + removing.stderr)
    checks.check("dpkg -r status", removing.returncode, 0)
    left = [str(p) for p in (program, shutil.which("brevanox")) if p and Path(p).exists()]
    checks.check("program after dpkg -r", " ".join(left) or "gone", "gone")


def main() -> int:
    binary = Path(sys.argv[1] if len(sys.argv) > 1 else REPO / "build/brevanox").resolve()
    if not os.access(binary, os.X_OK):
        wl.fail_exit(f"no program at {binary}: run make build first")
    missing = wl.ensure_tools(TOOLS)
    if missing:
        wl.fail_exit(f"missing {' '.join(missing)}: sudo apt-get install -y "
                     + " ".join(sorted({wl.PACKAGES.get(tool, tool) for tool in missing})))
    out = Path(os.environ.get("CHECK_OUT") or tempfile.mkdtemp())
    out.mkdir(parents=True, exist_ok=True)
    checks = Checks()

    with wl.XServer(os.environ.get("CHECK_DISPLAY"), log_dir=out, window_manager=True) as x:
        print(f"== Xvfb {x.display} (1920 x 1080) with openbox; pictures and logs in {out}",
              flush=True)
        scripted = scripted_screens(checks, binary, out)
        f12_and_fullscreen(checks, binary, out, scripted)
        scale_two(checks, binary, out, scripted)
    readme_pictures(checks, binary, out)
    if os.environ.get("CHECK_PACKAGE", "1") != "0":
        install(checks, out)
        package(checks, out)

    print()
    print("all checks passed" if checks.failures == 0 else f"{checks.failures} checks failed")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
