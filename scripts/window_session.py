"""An X server of one's own for looking at the game's window: Xvfb on a free display (from :150
up), optionally with openbox as its window manager, and helpers to start the game, find its
window, send keys and read what X says about it. Python 3 standard library; the X tools are
Debian's (xvfb, openbox, xdotool, x11-utils, imagemagick)."""
import os
import pathlib
import re
import signal
import subprocess
import time


def free_display(first=150):
    n = first
    while pathlib.Path(f"/tmp/.X{n}-lock").exists() or pathlib.Path(f"/tmp/.X11-unix/X{n}").exists():
        n += 1
    return f":{n}"


class Session:
    """Xvfb (and openbox) for the life of a `with` block; every process it starts is ended."""

    def __init__(self, size="1920x1080", window_manager=True, display=None, log_dir="/tmp"):
        self.display = display or free_display()
        self.size = size
        self.window_manager = window_manager
        self.log_dir = pathlib.Path(log_dir)
        self.processes = []
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)

    def __enter__(self):
        self.log_dir.mkdir(parents=True, exist_ok=True)
        self.spawn(["Xvfb", self.display, "-screen", "0", f"{self.size}x24", "-nolisten", "tcp"],
                   log="xvfb.log")
        for _ in range(100):
            if self.run(["xwininfo", "-root"], check=False).returncode == 0:
                break
            time.sleep(0.05)
        if self.window_manager:
            self.spawn(["openbox"], log="openbox.log")
            time.sleep(1)
        return self

    def __exit__(self, *exc):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    def spawn(self, argv, log=None, cwd=None, stderr_path=None):
        err = open(stderr_path or self.log_dir / (log or "spawn.log"), "wb")
        p = subprocess.Popen(argv, env=self.env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=err)
        self.processes.append(p)
        return p

    def run(self, argv, check=True, **kw):
        return subprocess.run(argv, env=self.env, check=check, capture_output=True, text=True, **kw)

    def out(self, *argv):
        return self.run(list(argv)).stdout.strip()

    def start_game(self, binary, directory, *options):
        """Starts the game in `directory` (its standard error in stderr.txt there); returns
        the process and its window id once the window is there."""
        directory = pathlib.Path(directory)
        directory.mkdir(parents=True, exist_ok=True)
        process = self.spawn([str(binary), *options], cwd=directory,
                             stderr_path=directory / "stderr.txt")
        window = self.run(["timeout", "10", "xdotool", "search", "--sync", "--name", "^Brevanox$"],
                          check=False).stdout.split()
        if not window:
            raise RuntimeError("no window: " + (directory / "stderr.txt").read_text())
        window = window[0]
        self.activate(window)
        time.sleep(0.8)
        return process, window

    def activate(self, window):
        if self.run(["xdotool", "windowactivate", "--sync", window], check=False).returncode:
            self.run(["xdotool", "windowfocus", "--sync", window], check=False)

    def key(self, *names, pause=0.6):
        self.run(["xdotool", "key", *names])
        time.sleep(pause)

    def geometry(self, window):
        """(x, y, width, height) of the window's inside, from xwininfo."""
        text = self.out("xwininfo", "-id", window)
        value = lambda label: int(re.search(label + r":\s+(-?\d+)", text).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                value("Height"))

    def frame_extents(self, window):
        """(left, right, top, bottom) of the window manager's frame, 0s when it says none."""
        text = self.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], check=False).stdout
        numbers = [int(n) for n in re.findall(r"\d+", text.split("=", 1)[-1])] if "=" in text else []
        return tuple(numbers) if len(numbers) == 4 else (0, 0, 0, 0)

    def grab(self, window, path):
        self.run(["import", "-window", window, str(path)])
        return path


def end_game(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def cpu_ms(pid):
    """Milliseconds of CPU (user + system) the process has used."""
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def differing_pixels(a, b):
    """Pixels that differ between two pictures (ImageMagick's absolute error count)."""
    r = subprocess.run(["compare", "-metric", "AE", str(a), str(b), "null:"], capture_output=True,
                       text=True)
    text = r.stderr.strip()
    try:
        return int(float(text.split()[0]))
    except (ValueError, IndexError):
        return text


def rgb_pixels(path, crop=None):
    """The picture's pixels as bytes, 3 a pixel, row by row; `crop` is (x, y, w, h)."""
    argv = ["convert", str(path)]
    if crop:
        argv += ["-crop", "{2}x{3}+{0}+{1}".format(*crop), "+repage"]
    return subprocess.run(argv + ["-depth", "8", "rgb:-"], capture_output=True, check=True).stdout


def picture_size(path):
    return subprocess.run(["identify", "-format", "%wx%h", str(path)], capture_output=True,
                          text=True, check=True).stdout
