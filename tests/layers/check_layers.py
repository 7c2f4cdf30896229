#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The program's layers, lowest first (docs/ARCHITECTURE.md):

    platform -> tables -> state -> drawing -> play -> screens -> app -> world -> program -> hall

A file may include headers of its own folder and of the layers below. The backends under
platform/ (replay/, script/, sdl/, web/) sit on the platform and beside each other: each may include the
platform's own headers and its own, never another backend's. Within the screens layer the
settings come first, then the title screens, then the hall of fame. The world client (world/) sits on
the program's start and menu (app/), and the desktop program's main() (program/) over both. The world
hall of fame's server (hall/) sits above them all and
includes only the platform's plain helpers and its own headers: it never reaches the game's code,
which it runs only as a child process. Its rooms stand in their own order: the request's words and
the boards' names (wire/), the stores (store/), the ticket desk (tickets/), the verifier and its
child (verify/), the live games (live/), the HTTP surface (http/), then the options and main() (hall/ itself).

    check_layers.py SRC_DIR
"""
import pathlib
import re
import sys

# Folder (relative to src/) -> rank. A file may include a header whose rank is at most its own;
# equal ranks are allowed only within one folder.
RANKS = {
    "platform": 10,
    "platform/replay": 11,
    "platform/script": 11,
    "platform/sdl": 11,
    "platform/web": 11,
    "tables": 20,
    "state": 30,
    "drawing": 40,
    "play": 50,
    "settings": 60,
    "title": 61,
    "hall_of_fame": 62,
    "app": 70,
    "world": 75,
    "program": 78,
    "hall/wire": 81,
    "hall/store": 82,
    "hall/tickets": 83,
    "hall/verify": 84,
    "hall/live": 85,
    "hall/http": 86,
    "hall": 87,
}

# Folders that may include only these folders besides their own.
ONLY_FROM = {
    folder: {"platform"} | {other for other in RANKS if other.split("/")[0] == "hall"}
    for folder in RANKS
    if folder.split("/")[0] == "hall"
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(relative: pathlib.PurePosixPath) -> str:
    return str(relative.parent)


def check(src: pathlib.Path) -> list[str]:
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        relative = pathlib.PurePosixPath(path.relative_to(src).as_posix())
        folder = folder_of(relative)
        if folder not in RANKS:
            problems.append(f"{relative}: folder {folder}/ has no place in the layer order")
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = folder_of(pathlib.PurePosixPath(included))
            if target not in RANKS:
                problems.append(f"{relative}: includes {included}, outside every layer")
                continue
            if target == folder:
                continue
            if folder in ONLY_FROM and target not in ONLY_FROM[folder]:
                problems.append(f"{relative}: includes {included}; {folder}/ reaches only "
                                f"{', '.join(sorted(ONLY_FROM[folder]))}/ and itself")
                continue
            own, theirs = RANKS[folder], RANKS[target]
            if theirs > own or (theirs == own):
                problems.append(f"{relative}: includes {included}, which sits above it "
                                f"({target}/ over {folder}/)")
    return problems


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    problems = check(pathlib.Path(sys.argv[1]))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layer order")
        return 1
    print("every include reaches down the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
