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

binary=$(readlink -f "${1:-build/brevanox}")
display=${MEASURE_DISPLAY:-:99}
seconds=${MEASURE_SECONDS:-10}
out=${MEASURE_OUT:-$(mktemp -d)}
mkdir -p "$out"
work=$(mktemp -d)   # a fresh current directory: no settings file of ours is touched
cd "$work"

xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if ! DISPLAY=$display xdpyinfo >/dev/null 2>&1 && ! DISPLAY=$display xwininfo -root >/dev/null 2>&1; then
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
    xvfb_pid=$!
    sleep 1
fi
export DISPLAY=$display

# Milliseconds of CPU (user + system) a process has used so far.
cpu_ms() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) * 1000 / hz }' "/proc/$1/stat"
}

echo "== main menu for $seconds s"
start=$(date +%s.%N)
/usr/bin/time -v -o "$out/time.txt" "$binary" --stats 2>"$out/stats.txt" &
time_pid=$!
window=$(xdotool search --sync --name '^Brevanox$' | head -n 1)
game_pid=$(pgrep -P "$time_pid" -x brevanox)
sleep 0.5   # start-up done, the title screen shown
cpu_before=$(cpu_ms "$game_pid")
sleep "$seconds"
cpu_after=$(cpu_ms "$game_pid")
peak_in_menu=$(awk '/VmHWM/ { print $2 }' "/proc/$game_pid/status")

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
status=0
wait "$time_pid" || status=$?

first_frame_epoch=$(sed -n 's/.*first frame .* (at \([0-9.]*\) s since the epoch).*/\1/p' "$out/stats.txt")
menu_cpu=$(awk -v a="$cpu_before" -v b="$cpu_after" -v s="$seconds" \
    'BEGIN { printf "%.2f %% of one core (%.0f ms CPU in %s s)", (b - a) / (s * 10), b - a, s }')
game_cpu=$(awk -v a="$game_before" -v b="$game_after" -v s="$seconds" \
    'BEGIN { printf "%.2f %% of one core (%.0f ms CPU in %s s)", (b - a) / (s * 10), b - a, s }')
startup=$(awk -v a="$start" -v b="$first_frame_epoch" 'BEGIN { printf "%.1f ms", (b - a) * 1000 }')

echo
echo "results"
echo "  CPU in the menu:          $menu_cpu"
echo "  CPU in a game, no keys:   $game_cpu"
echo "  whole run (/usr/bin/time): $(grep -E 'Percent of CPU' "$out/time.txt" | sed 's/^[[:space:]]*//'), $(grep -E 'User time|System time' "$out/time.txt" | sed 's/^[[:space:]]*//' | tr '\n' ' ')"
echo "  peak RSS:                 $(awk '/Maximum resident/ { print $6 }' "$out/time.txt") kB (in the menu: $peak_in_menu kB)"
echo "  start to first frame:     $startup (launch to the first present, wall clock)"
echo "  screenshot:               $out/window.png, $size, $colours colours, $differing pixels differ from its 2 x 2 resampling"
echo "  exit after Esc in menu:   status $status"
sed 's/^/  /' "$out/stats.txt"

echo "== without a display"
no_display_status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$binary" >"$out/no_display.out" 2>"$out/no_display.err" || no_display_status=$?
echo "  standard error: $(cat "$out/no_display.err")"
echo "  status: $no_display_status"
