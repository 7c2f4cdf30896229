#!/bin/sh
# Measures the window under Xvfb: CPU share while the main menu waits (10 s), peak memory, the
# time from start to the first presented frame, the key-to-screen delay (--stats), a 1280 x 960
# screenshot checked for pixel sharpness, keys sent with xdotool, CPU share in a game left
# without keys, and the end without a display.
#
# Usage: scripts/measure_window.sh [BINARY]     (default build/brevanox; build it first)
# Needs: Xvfb, xdotool, ImageMagick (import, convert, compare), /usr/bin/time.
# Environment: MEASURE_DISPLAY (default :99), MEASURE_SECONDS (default 10), MEASURE_OUT
# (directory for the screenshot and logs; default a fresh temporary directory).
set -eu

here=$(dirname "$(readlink -f "$0")")
. "$here/window_lib.sh"
binary=$(readlink -f "${1:-build/brevanox}")
display=${MEASURE_DISPLAY:-:99}
seconds=${MEASURE_SECONDS:-10}
out=${MEASURE_OUT:-$(mktemp -d)}
mkdir -p "$out"
work=$(mktemp -d)   # a fresh current directory: no settings file of ours is touched
cd "$work"

cleanup() {
    window_stop_display
    rm -rf "$work"
}
trap cleanup EXIT
window_display "$display" "$out/xvfb.log"

echo "== main menu for $seconds s"
window_launch "$binary" "$out/run"
sleep 0.5   # start-up done, the title screen shown
cpu_before=$(cpu_ms "$game_pid")
sleep "$seconds"
cpu_after=$(cpu_ms "$game_pid")
peak_in_menu=$(peak_kb "$game_pid")

echo "== screenshot"
import -window "$window" "$out/window.png"
size=$(identify -format '%wx%h' "$out/window.png")
# Pixel-sharp at scale 2: every 2 x 2 block is one colour, so halving and doubling by sampling
# gives the very same picture.
convert "$out/window.png" -sample 50% -sample 200% "$out/resampled.png"
differing=$(compare -metric AE "$out/window.png" "$out/resampled.png" null: 2>&1 || true)
colours=$(identify -format '%k' "$out/window.png")

echo "== keys through xdotool (XTEST, as typed): ? (help) and x (back), five times"
xdotool windowfocus --sync "$window"
for i in 1 2 3 4 5; do
    xdotool key question; sleep 0.3
    xdotool key x; sleep 0.3
done

echo "== a game waiting for keys for $seconds s (Enter, then no keys)"
xdotool key Return
sleep 1
game_before=$(cpu_ms "$game_pid")
sleep "$seconds"
game_after=$(cpu_ms "$game_pid")
echo "== Left and Up five times, Esc (the game ends), Esc in the menu (the program ends)"
for i in 1 2 3 4 5; do
    xdotool key Left; sleep 0.2
    xdotool key Up; sleep 0.2
done
xdotool key Escape; sleep 1
xdotool key Escape || true   # the window may be gone before the key is released
window_wait
status=$window_status

menu_cpu=$(cpu_share "$cpu_before" "$cpu_after" "$seconds")
game_cpu=$(cpu_share "$game_before" "$game_after" "$seconds")
startup="$(first_frame_ms "$out/run") ms"

echo
echo "results"
echo "  CPU in the menu:          $menu_cpu"
echo "  CPU in a game, no keys:   $game_cpu"
echo "  whole run (/usr/bin/time): $(grep -E 'Percent of CPU' "$out/run.time" | sed 's/^[[:space:]]*//'), $(grep -E 'User time|System time' "$out/run.time" | sed 's/^[[:space:]]*//' | tr '\n' ' ')"
echo "  peak RSS:                 $(awk '/Maximum resident/ { print $6 }' "$out/run.time") kB (in the menu: $peak_in_menu kB)"
echo "  start to first frame:     $startup (launch to the first present, wall clock)"
echo "  screenshot:               $out/window.png, $size, $colours colours, $differing pixels differ from its 2 x 2 resampling"
echo "  exit after Esc in menu:   status $status"
sed 's/^/  /' "$out/run.stats"

echo "== without a display"
no_display_status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$binary" >"$out/no_display.out" 2>"$out/no_display.err" || no_display_status=$?
echo "  standard error: $(cat "$out/no_display.err")"
echo "  status: $no_display_status"
