"""The game's window under a virtual X server, the one way every window script starts one:
scripts/bench.py, check_comfort.py, check_title_notices.py, check_window.py, measure_scaling.py,
measure_window.py, record_replay.py and tests/web/window_game.py (Python 3, standard library
only).

    with XServer(log_dir=out, window_manager=True):     # Xvfb on a free display, DISPLAY set
        game = Game.launch(binary, cwd=run_dir, stats_prefix=out / "menu")
        time.sleep(0.5)
        share = game.measure_cpu(10)                      # CpuShare: "0.50 % of one core (...)"
        game.key("Escape")
        game.wait()
        print(share, game.peak_kb(), game.first_frame_ms())

Besides: tools_missing / ensure_tools (the Debian packages of the tools), xdotool and what X
says of a window (geometry, frame_extents, window_name), ImageMagick's differ / differing_pixels /
size / convert / crop / rgb_pixels, and settings_file (a BREVANOX.PRF of given slots).
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Iterable, Mapping, Sequence

REPO = Path(__file__).resolve().parent.parent
TIME = Path("/usr/bin/time")
WINDOW_NAME = "^Brevanox$"
SCREEN = "1920x1080x24"
FIRST_DISPLAY = 140  # lower numbers are left to other people's servers

# The program each tool comes in (Debian package names).
PACKAGES = {
    "Xvfb": "xvfb",
    "dbus-daemon": "dbus-daemon",
    "dbus-monitor": "dbus-bin",
    "xdotool": "xdotool",
    "xwininfo": "x11-utils",
    "xdpyinfo": "x11-utils",
    "xprop": "x11-utils",
    "xmessage": "x11-utils",
    "openbox": "openbox",
    "import": "imagemagick",
    "convert": "imagemagick",
    "compare": "imagemagick",
    "identify": "imagemagick",
    "desktop-file-validate": "desktop-file-utils",
    "man": "man-db",
}


# ------------------------------------------------------------------ tools


def tools_missing(tools: Iterable[str]) -> list[str]:
    return [tool for tool in tools if shutil.which(tool) is None]


def ensure_tools(tools: Sequence[str]) -> list[str]:
    """Installs the packages of missing tools through scripts/setup.sh (quietly; it only can as
    root) and returns the tools still missing."""
    missing = tools_missing(tools)
    if missing:
        packages = sorted({PACKAGES.get(tool, tool) for tool in missing})
        subprocess.run(["sh", str(REPO / "scripts/setup.sh"), *packages],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return tools_missing(tools)


def run(*command: str, **kwargs) -> subprocess.CompletedProcess:
    """Runs a command to its end with its output captured as text; never raises on a status."""
    kwargs.setdefault("capture_output", True)
    return subprocess.run(command, text=True, **kwargs)


# ------------------------------------------------------------------ the X server


def display_taken(number: int) -> bool:
    return Path(f"/tmp/.X{number}-lock").exists() or Path(f"/tmp/.X11-unix/X{number}").exists()


def free_display_number(first: int = FIRST_DISPLAY) -> int:
    number = first
    while display_taken(number):
        number += 1
    return number


def server_answers(display: str) -> bool:
    env = {**os.environ, "DISPLAY": display}
    for probe in (["xdpyinfo"], ["xwininfo", "-root"]):
        if shutil.which(probe[0]) is None:
            continue
        try:
            if subprocess.run(probe, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=5).returncode == 0:
                return True
        except subprocess.TimeoutExpired:
            pass
    return False


HOME_VARIABLES = ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME")


def use_own_home(home: Path) -> None:
    """Points HOME and the XDG folders of this process and its children into HOME."""
    os.environ["HOME"] = str(home)
    for name, below in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                        ("XDG_CACHE_HOME", ".cache"), ("XDG_STATE_HOME", ".local/state")):
        (home / below).mkdir(parents=True, exist_ok=True)
        os.environ[name] = str(home / below)


class XServer:
    """Xvfb at 1920 x 1080 x 24 (or the screen named) on a display of its own (the first free one
    from :140, or the one named, unless a server already answers there), with openbox when
    window_manager is set. DISPLAY names it for this process and its children until the block
    ends (and WAYLAND_DISPLAY is set aside, so that the game does not open its window on a
    compositor instead); whatever it started, spawn's processes included, is ended then."""

    def __init__(self, display: str | None = None, log_dir: Path | None = None,
                 window_manager: bool = False, screen: str = SCREEN):
        self.wanted = display
        self.log_dir = Path(log_dir) if log_dir else None
        self.window_manager = window_manager
        self.screen = screen
        self.display = ""
        self.started: list[subprocess.Popen] = []
        self.saved = {name: os.environ.get(name) for name in ("DISPLAY", "WAYLAND_DISPLAY") + HOME_VARIABLES}
        self.home: tempfile.TemporaryDirectory | None = None

    def _log(self, name: str):
        if self.log_dir is None:
            return subprocess.DEVNULL
        return open(self.log_dir / name, "w")

    def _start_xvfb(self, display: str) -> bool:
        log = self._log("xvfb.log")
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", self.screen, "-nolisten",
                                 "tcp"], stdout=log, stderr=subprocess.STDOUT)
        for _ in range(100):
            if xvfb.poll() is not None:
                return False  # another server took the number first
            if server_answers(display) and xvfb.poll() is None:
                self.started.append(xvfb)
                return True
            time.sleep(0.1)
        xvfb.kill()
        xvfb.wait()
        return False

    def __enter__(self) -> "XServer":
        if self.wanted:
            self.display = self.wanted
            if not server_answers(self.wanted) and not self._start_xvfb(self.wanted):
                raise RuntimeError(f"no X server on {self.wanted} and Xvfb did not start there")
        else:
            # Another program may take the same free number at the same moment: then the next.
            number = free_display_number()
            for _ in range(20):
                if self._start_xvfb(f":{number}"):
                    break
                number = free_display_number(number + 1)
            else:
                raise RuntimeError("Xvfb did not start on any display from :%d" % FIRST_DISPLAY)
            self.display = f":{number}"
        os.environ["DISPLAY"] = self.display
        os.environ.pop("WAYLAND_DISPLAY", None)
        # The game keeps its world address, outbox and key under the home folder: a check never
        # reads the player's own (an address saved there would send runs) or writes into it.
        self.home = tempfile.TemporaryDirectory(prefix="brevanox-check-home-")
        use_own_home(Path(self.home.name))
        if self.window_manager:
            self.spawn(["openbox"], "openbox.log")
            time.sleep(1)
        return self

    def spawn(self, command: Sequence[str], log: str | None = None) -> subprocess.Popen:
        """Starts another program on this display (its output to LOG in the log directory), to
        be ended with the server when it is still running then."""
        output = self._log(log) if log else subprocess.DEVNULL
        process = subprocess.Popen(list(command), stdout=output, stderr=subprocess.STDOUT)
        self.started.append(process)
        return process

    def __exit__(self, *_exc) -> None:
        for process in reversed(self.started):
            if process.poll() is not None:
                continue
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.started = []
        for name, value in self.saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        if self.home is not None:
            self.home.cleanup()
            self.home = None


# ------------------------------------------------------------------ processes


def cpu_ms(pid: int) -> float:
    """Milliseconds of CPU (user + system) the process has used."""
    stat = Path(f"/proc/{pid}/stat").read_text()
    fields = stat[stat.rindex(")") + 2:].split()  # from the state on; the name may hold blanks
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def peak_kb(pid: int) -> int:
    """The process's peak resident memory so far (VmHWM), in kB."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def child_pid(parent: int, name: str) -> int | None:
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        if ppid == parent and comm == name:
            return int(entry.name)
    return None


@dataclass
class CpuShare:
    """CPU used over a stretch of wall time, as a share of one core."""

    ms: float
    seconds: float

    @property
    def percent(self) -> float:
        return self.ms / (self.seconds * 10)

    def __str__(self) -> str:
        return f"{self.percent:.2f} % of one core ({self.ms:.0f} ms CPU in {self.seconds:g} s)"


# ------------------------------------------------------------------ xdotool


def xdotool(*args: str) -> subprocess.CompletedProcess:
    return run("xdotool", *args)


def key(*names: str, delay_ms: int | None = None) -> None:
    """Keys through XTEST to the focused window, as typed."""
    options = ["--delay", str(delay_ms)] if delay_ms is not None else []
    xdotool("key", *options, *names)


def geometry(window: str) -> tuple[int, int, int, int]:
    """(x, y, width, height) of the window's inside on the screen, from xwininfo."""
    info = run("xwininfo", "-id", window).stdout

    def value(label: str) -> int:
        found = re.search(label + r":\s+(-?\d+)", info)
        if not found:
            raise RuntimeError(f"xwininfo gave no {label} for window {window}")
        return int(found.group(1))

    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
            value("Height"))


def frame_extents(window: str) -> tuple[int, int, int, int]:
    """(left, right, top, bottom) of the window manager's frame; 0s when it names none."""
    text = run("xprop", "-id", window, "_NET_FRAME_EXTENTS").stdout
    if "=" not in text:
        return (0, 0, 0, 0)
    numbers = [int(n) for n in re.findall(r"\d+", text.split("=", 1)[1])]
    return tuple(numbers) if len(numbers) == 4 else (0, 0, 0, 0)


def window_name(window: str) -> str:
    return xdotool("getwindowname", window).stdout.strip()


def find_window(timeout: float = 10, name: str = WINDOW_NAME) -> str:
    """The first window whose title matches the pattern, waiting for it up to timeout. A search
    that meets a window being destroyed meanwhile (another program's, just closed) stops with
    X's error: it is made again."""
    until = time.monotonic() + timeout
    while (left := until - time.monotonic()) > 0:
        try:
            found = run("xdotool", "search", "--sync", "--name", name, timeout=left)
        except subprocess.TimeoutExpired:
            return ""
        lines = found.stdout.split()
        if lines:
            return lines[0]
        time.sleep(0.1)
    return ""


# ------------------------------------------------------------------ ImageMagick


def differ(a: Path, b: Path) -> str:
    """Pixels that differ between two pictures (ImageMagick's absolute error count), as it
    prints them, or its complaint."""
    result = run("compare", "-metric", "AE", str(a), str(b), "null:")
    return (result.stderr + result.stdout).strip()


def differing_pixels(a: Path, b: Path) -> int | str:
    """differ's count as a number, or ImageMagick's complaint when it gave none."""
    text = differ(a, b)
    try:
        return int(float(text.split()[0]))
    except (ValueError, IndexError):
        return text


def size(path: Path) -> str:
    result = run("identify", "-format", "%wx%h", str(path))
    return result.stdout.strip() if result.returncode == 0 else result.stderr.strip()


def colours(path: Path) -> str:
    return run("identify", "-format", "%k", str(path)).stdout.strip()


def convert(*args: str | Path) -> None:
    run("convert", *map(str, args))


def crop(path: Path, x: int, y: int, width: int, height: int, to: Path) -> Path:
    """The part of a picture at (x, y), written to TO; returns TO."""
    result = run("convert", str(path), "-crop", f"{width}x{height}+{x}+{y}", "+repage", str(to))
    if result.returncode != 0:
        raise RuntimeError(f"convert could not crop {path}: {result.stderr.strip()}")
    return to


def rgb_pixels(path: Path, box: tuple[int, int, int, int] | None = None) -> bytes:
    """The picture's pixels (or those of the box (x, y, width, height)), 3 bytes a pixel, row by
    row."""
    command = ["convert", str(path)]
    if box:
        command += ["-crop", "{2}x{3}+{0}+{1}".format(*box), "+repage"]
    return subprocess.run(command + ["-depth", "8", "rgb:-"], capture_output=True,
                          check=True).stdout


# ------------------------------------------------------------------ settings files


def settings_file(path: Path, slots: Sequence[int]) -> None:
    """A settings file with the given 20 slots and the default hall of fame."""
    lines = [f" {value} " for value in slots] + [" "] * 10 + [" 1000 "] * 10
    Path(path).write_bytes("".join(line + "\r\n" for line in lines).encode())


# ------------------------------------------------------------------ the game


class Game:
    """One run of the game in its window."""

    def __init__(self, process: subprocess.Popen, pid: int, window: str, launched: float,
                 stats_path: Path | None, time_path: Path | None):
        self.process = process
        self.pid = pid
        self.window = window
        self.launched = launched
        self.stats_path = stats_path
        self.time_path = time_path
        self.hwm_kb = 0
        self.status: int | None = None
        self.stderr = None  # the file the game's standard error goes to, closed at its end

    @classmethod
    def launch(cls, binary: Path, args: Sequence[str] = (), cwd: Path | None = None,
               env: Mapping[str, str] | None = None, stats_prefix: Path | None = None,
               stderr_path: Path | None = None, timed: bool = True,
               window_timeout: float = 10, window_name: str = WINDOW_NAME) -> "Game":
        """Starts the game and waits for its window. With stats_prefix it runs with --stats, its
        standard error going to PREFIX.stats and, under /usr/bin/time -v when there is one,
        time's report to PREFIX.time; otherwise standard error goes to stderr_path. Raises
        RuntimeError when no window titled as window_name (a pattern) appears."""
        command = [str(binary)]
        stats_path = time_path = None
        if stats_prefix is not None:
            command.append("--stats")
            stats_path = Path(f"{stats_prefix}.stats")
            stderr_path = stats_path
            if timed and TIME.exists():
                time_path = Path(f"{stats_prefix}.time")
                command = [str(TIME), "-v", "-o", str(time_path)] + command
        command += list(args)
        full_env = {**os.environ, **(env or {})}
        stderr = open(stderr_path, "w") if stderr_path else subprocess.DEVNULL
        launched = time.time()
        process = subprocess.Popen(command, cwd=cwd, env=full_env, stdout=subprocess.DEVNULL,
                                   stderr=stderr)
        window = find_window(window_timeout, window_name)
        pid = process.pid
        if time_path is not None:
            for _ in range(50):
                found = child_pid(process.pid, "brevanox")
                if found is not None:
                    pid = found
                    break
                time.sleep(0.02)
        game = cls(process, pid, window, launched, stats_path, time_path)
        game.stderr = stderr if stderr_path else None
        if not window:
            game.terminate()
            detail = stderr_path.read_text() if stderr_path else ""
            raise RuntimeError(f"no window appeared (game's standard error: {detail.strip()})")
        return game

    # --- measuring
    def cpu_ms(self) -> float:
        return cpu_ms(self.pid)

    def sample_peak(self) -> int:
        """Notes the peak resident memory so far; the last note counts when time has none."""
        try:
            self.hwm_kb = peak_kb(self.pid)
        except OSError:
            pass
        return self.hwm_kb

    def measure_cpu(self, seconds: float) -> CpuShare:
        before = self.cpu_ms()
        time.sleep(seconds)
        after = self.cpu_ms()
        self.sample_peak()
        return CpuShare(after - before, seconds)

    def peak_kb(self) -> int:
        """The run's peak resident memory: time's maximum once the run has ended, else the last
        VmHWM noted."""
        if self.time_path is not None and self.time_path.exists():
            match = re.search(r"Maximum resident set size \(kbytes\): (\d+)",
                              self.time_path.read_text())
            if match:
                return int(match.group(1))
        return self.hwm_kb

    def stats_line(self, words: str) -> str:
        """The first "brevanox stats: WORDS ..." line of the run's standard error."""
        for line in self.stats_path.read_text().splitlines():
            if line.startswith(f"brevanox stats: {words}"):
                return line
        return ""

    def first_frame_ms(self) -> float:
        """Launch to the end of the first present, by the wall clock."""
        match = re.search(r"first frame .* \(at ([0-9.]+) s since the epoch\)",
                          self.stats_path.read_text())
        if not match:
            raise RuntimeError(f"no first frame in {self.stats_path}")
        return (float(match.group(1)) - self.launched) * 1000

    # --- the window
    def focus(self) -> None:
        xdotool("windowfocus", "--sync", self.window)

    def activate(self) -> None:
        """Raises and focuses the window through the window manager (or focuses it without)."""
        if xdotool("windowactivate", "--sync", self.window).returncode != 0:
            self.focus()

    def key(self, *names: str, delay_ms: int | None = None) -> None:
        key(*names, delay_ms=delay_ms)

    def grab(self, path: Path) -> None:
        run("import", "-window", self.window, str(path))

    def geometry(self) -> tuple[int, int, int, int]:
        return geometry(self.window)

    def frame_extents(self) -> tuple[int, int, int, int]:
        return frame_extents(self.window)

    def name(self) -> str:
        return window_name(self.window)

    def size(self) -> str:
        info = run("xwininfo", "-id", self.window).stdout
        width = re.search(r"Width: (\d+)", info)
        height = re.search(r"Height: (\d+)", info)
        return f"{width.group(1) if width else ''}x{height.group(1) if height else ''}"

    # --- the end
    def quit_with_escape(self, in_game: bool) -> int:
        """Ends the program as a player does: Esc in play (when a game runs), a second later Esc
        in the menu. The menu empties the key buffer when it opens, so an Esc that came before
        that (on a busy machine) is sent again."""
        if in_game:
            self.key("Escape")
            time.sleep(1)
        for _ in range(4):
            self.key("Escape")  # the window may be gone before the key is released
            try:
                self.status = self.process.wait(timeout=3)
                self._close()
                return self.status
            except subprocess.TimeoutExpired:
                pass
        return self.wait()

    def wait(self, timeout: float = 30) -> int:
        try:
            self.status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.terminate()
        self._close()
        return self.status

    def _close(self) -> None:
        if self.stderr is not None:
            self.stderr.close()
            self.stderr = None

    def terminate(self) -> None:
        """Ends the game with SIGTERM (the game itself, not only /usr/bin/time around it)."""
        if self.process.poll() is None:
            if self.pid != self.process.pid:
                try:
                    os.kill(self.pid, 15)
                except ProcessLookupError:
                    pass
            self.process.terminate()
        try:
            self.status = self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.status = self.process.wait()
        self._close()


class Checks:
    """A window check's PASS and FAIL lines, each what was shown against what was expected, and
    how many failed."""

    def __init__(self, show=repr) -> None:
        self.failures = 0
        self.show = show

    def __call__(self, what: str, shown, expected) -> None:
        if shown == expected:
            print(f"PASS  {what}: {self.show(shown)}", flush=True)
        else:
            print(f"FAIL  {what}: {self.show(shown)} (expected {self.show(expected)})", flush=True)
            self.failures += 1


def title_after(game: Game, pattern: str, timeout: float = 3.0) -> str:
    """The window's title once it matches the pattern (or the last one seen at the timeout)."""
    end = time.time() + timeout
    name = game.name()
    while not re.fullmatch(pattern, name) and time.time() < end:
        time.sleep(0.05)
        name = game.name()
    return name


def fail_exit(message: str, status: int = 2) -> None:
    print(message, file=sys.stderr)
    sys.exit(status)
