#!/bin/sh
# Records a replay of the window played by real key presses: Xvfb, the game with --record, and
# xdotool typing the keys of a keys file. This is how every replay in tests/replays/ was made;
# to add one, write NAME.keys there and run this script on it.
#
# Usage: scripts/record_replay.sh tests/replays/NAME.keys [BINARY]
#
# The keys file, one command a line ("#" starts a comment):
#   settings FILE   the settings file the run starts from (beside the keys file); without one
#                   the game starts from its defaults
#   wait SECONDS    let the game run
#   key KEYS...     press keys, xdotool's names: Return space Escape Down j p F12 ...
#   type TEXT       type the text, one key a character
# At the end the program is sent SIGTERM, which ends it as closing the window does.
#
# Writes tests/replays/NAME.rep, and in build/replays/NAME/ what the window left behind: its F12
# shots and the settings file as it saved it (for comparing with a headless replay).
set -eu
keys=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
binary=${2:-build/brevanox}
name=$(basename "$keys" .keys)
here=$(cd "$(dirname "$keys")" && pwd)
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
out=$(pwd)/build/replays/$name
rm -rf "$out"
mkdir -p "$out"

n=160
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
game=
cleanup() {
    [ -n "$game" ] && kill "$game" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=":$n"
sleep 1

settings=$(sed -n 's/^settings //p' "$keys")
[ -n "$settings" ] && cp "$here/$settings" "$out/BREVANOX.PRF"
cd "$out"
"$binary" --record "$here/$name.rep" 2>"$out/stderr.txt" &
game=$!
window=$(timeout 10 xdotool search --sync --name '^Brevanox$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 0.5

while IFS= read -r line; do
    set -- $line
    [ $# -eq 0 ] && continue
    command=$1
    shift
    case $command in
        \#*|settings) ;;
        wait) sleep "$1" ;;
        key) xdotool key --delay 120 "$@" ;;
        type) xdotool type --delay 120 "$*" ;;
        *) echo "$keys: unknown command $command" >&2; exit 2 ;;
    esac
done <"$keys"

kill -TERM "$game"
wait "$game" || true
game=
ls -l "$here/$name.rep"
cat "$out/stderr.txt"
