#!/bin/bash
# Shows the comforts around the game at work, on a real X server (Xvfb) with a window manager
# (openbox), and checks each one:
#   - F12 in the menu, in the hall of fame (a text screen), on the preference screen and in a
#     paused game writes a PNG identical to the script backend's shot of the same screen (or
#     to the window itself), and the game does not see the key: the preference marks and the
#     paused game stay as they were;
#   - Alt+Enter goes fullscreen (the window takes the whole screen) and back;
#   - at --scale 2 the window shows the screen at 1280 x 960 with sharp pixels;
#   - the README's pictures are what the current program draws from docs/screenshots/;
#   - make install DESTDIR=... installs the program, desktop entry, icons and manual page;
#   - make package builds a .deb that installs with dpkg -i and whose program runs a script.
#
# Usage: scripts/check_comfort.sh [BINARY]   (default build/brevanox; run make build first)
# Needs: Xvfb, openbox, xdotool, xwininfo, ImageMagick (import, convert, compare, identify),
#        desktop-file-validate, man; dpkg and root for the package part.
# Environment: CHECK_DISPLAY (default: a free display number), CHECK_OUT (where the pictures
#        and logs are kept; default a fresh temporary directory), CHECK_PACKAGE=0 leaves out
#        make install and make package.
set -u

repo=$(cd "$(dirname "$0")/.." && pwd)
binary=$(readlink -f "${1:-$repo/build/brevanox}")
out=${CHECK_OUT:-$(mktemp -d)}
mkdir -p "$out"
failures=0
if [ ! -x "$binary" ]; then
    echo "no program at $binary: run make build first" >&2
    exit 2
fi

pass() { echo "PASS  $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }
# check "what" "shown" "expected"
check() {
    if [ "$2" = "$3" ]; then pass "$1: $2"; else fail "$1: $2 (expected $3)"; fi
}
# Pixels that differ between two pictures (ImageMagick's absolute error count).
differ() { compare -metric AE "$1" "$2" null: 2>&1; }
size() { identify -format '%wx%h' "$1"; }

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
}
trap cleanup EXIT

# A server of our own on a free display number (other programs may run their own Xvfb, some
# with this game's window in them), unless CHECK_DISPLAY names one.
if [ -n "${CHECK_DISPLAY:-}" ]; then
    Xvfb "$CHECK_DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
    pids+=($!)
    display=$CHECK_DISPLAY
else
    exec 3>"$out/display.txt"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
    pids+=($!)
    exec 3>&-
    for _ in $(seq 50); do [ -s "$out/display.txt" ] && break; sleep 0.1; done
    display=:$(head -n 1 "$out/display.txt")
fi
echo "== Xvfb $display (1920 x 1080) with openbox; pictures and logs in $out"
export DISPLAY=$display
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$out/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# Starts the game in directory $1 with options $2..., its standard error in $1/stderr.txt;
# sets game_pid and window.
start_game() {
    local dir=$1
    shift
    (cd "$dir" && exec "$binary" "$@" 2>stderr.txt) &
    game_pid=$!
    pids+=("$game_pid")
    window=$(timeout 10 xdotool search --sync --name '^Brevanox$' | head -n 1)
    if [ -z "$window" ]; then
        fail "no window appeared (game's standard error: $(cat "$dir/stderr.txt"))"
        exit 1
    fi
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    sleep 1
}
end_game() {
    kill -TERM "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null
}
key() {
    xdotool key "$@"   # through XTEST to the focused window, as typed
    sleep 0.6
}
# The screenshot names the game announced, in order.
shots() { sed -n 's/^brevanox: screenshot //p' "$1/stderr.txt"; }
window_size() {
    xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}
grab() { import -window "$window" "$1"; }

echo "== the same screens on the script backend"
scripted=$out/scripted
rm -rf "$scripted" && mkdir -p "$scripted"
cat >"$scripted/screens.txt" <<'EOF'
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
EOF
(cd "$scripted" && "$binary" --script screens.txt 2>/dev/null)
check "script backend title shot" "$(size "$scripted/title.png")" 640x480
check "script backend preference shot" "$(size "$scripted/preference.png")" 640x480
check "script backend hall-of-fame shot (a text screen)" "$(size "$scripted/hall-of-fame.png")" 640x400

echo "== F12 in the window at --scale 1 (640 x 480: the window is the screen pixel for pixel)"
run=$out/window
rm -rf "$run" && mkdir -p "$run"
start_game "$run" --scale 1
check "window size" "$(window_size)" 640x480
key F12                        # 1: the title screen in the menu
grab "$run/window-title.png"
key h
key F12                        # 2: the hall of fame, a 40-column text screen
key x                          # back to the menu
key p
key F12                        # 3: the preference screen as it opens
key Right
key F12                        # 4: the selection moved (F12 taken as Set would change its mark)
key Escape
key p
key F12                        # 5: after Esc and p again: the same marks as in 3
key Right
key F12                        # 6: as 4
key Return                     # the settings on screen go into play, and a game starts
key grave                      # paused: the screen stands still
grab "$run/paused-before.png"
key F12                        # 7: the paused game
sleep 1
grab "$run/paused-after.png"
key Escape                     # ends the pause only
key Escape                     # ends the game
key p
key F12                        # 8: the preference screen after the game: the same marks as in 3
key Escape
mapfile -t shot < <(shots "$run")
check "screenshots written" "${#shot[@]}" 8
for n in "${shot[@]}"; do [ -f "$run/$n" ] || fail "missing $n"; done
check "first shot's name" "$(echo "${shot[0]}" | sed 's/[0-9]/N/g')" "brevanox-NNNNNNNN-NNNNNN.png"
for i in 0 1 2 3 4 5 6 7; do cp "$run/${shot[$i]:-none}" "$run/f12-$((i + 1)).png" 2>/dev/null; done
check "F12 in the menu = script shot of the title screen (pixels differing)" \
    "$(differ "$run/f12-1.png" "$scripted/title.png")" 0
check "F12 in the menu = the window itself (pixels differing)" \
    "$(differ "$run/f12-1.png" "$run/window-title.png")" 0
check "F12 in the hall of fame: size" "$(size "$run/f12-2.png")" 640x400
check "F12 in the hall of fame = script shot (pixels differing)" \
    "$(differ "$run/f12-2.png" "$scripted/hall-of-fame.png")" 0
check "F12 on the preference screen = script shot (pixels differing)" \
    "$(differ "$run/f12-3.png" "$scripted/preference.png")" 0
check "F12 after Right on the preference screen = script shot (pixels differing)" \
    "$(differ "$run/f12-4.png" "$scripted/preference-moved.png")" 0
check "marks after F12, Esc and p again = script shot (pixels differing)" \
    "$(differ "$run/f12-5.png" "$scripted/preference.png")" 0
check "F12 after Right again = script shot (pixels differing)" \
    "$(differ "$run/f12-6.png" "$scripted/preference-moved.png")" 0
check "marks after F12, Enter, a game and p again = script shot (pixels differing)" \
    "$(differ "$run/f12-8.png" "$scripted/preference.png")" 0
check "F12 in a paused game: size" "$(size "$run/f12-7.png")" 640x480
check "F12 in a paused game = the window (pixels differing)" \
    "$(differ "$run/f12-7.png" "$run/paused-before.png")" 0
check "the paused game a second after F12 = before it (still paused; pixels differing)" \
    "$(differ "$run/paused-after.png" "$run/paused-before.png")" 0
check "settings file after the window run" "$(ls "$run" | grep -c BREVANOX.PRF)" \
    "$(ls "$scripted" | grep -c BREVANOX.PRF)"

echo "== Alt+Enter: fullscreen and back"
key alt+Return
sleep 0.5
check "window after Alt+Enter" "$(window_size)" 1920x1080
grab "$run/fullscreen.png"
check "fullscreen picture" "$(size "$run/fullscreen.png")" 1920x1080
key alt+Return
sleep 0.5
check "window after Alt+Enter again" "$(window_size)" 640x480
key F11
sleep 0.5
check "window after F11" "$(window_size)" 1920x1080
key F11
sleep 0.5
check "window after F11 again" "$(window_size)" 640x480
end_game

echo "== --scale 2: 1280 x 960, sharp"
run2=$out/scale2
rm -rf "$run2" && mkdir -p "$run2"
start_game "$run2" --scale 2
check "window size at --scale 2" "$(window_size)" 1280x960
grab "$run2/window.png"
check "window picture" "$(size "$run2/window.png")" 1280x960
# Sharp: every 2 x 2 block is one colour, so halving and doubling by sampling gives the very
# same picture, and the halved picture is the screen itself.
convert "$run2/window.png" -sample 50% "$run2/halved.png"
convert "$run2/halved.png" -sample 200% "$run2/resampled.png"
check "pixels not in 2 x 2 blocks" "$(differ "$run2/window.png" "$run2/resampled.png")" 0
check "halved window = script shot of the title (pixels differing)" \
    "$(differ "$run2/halved.png" "$scripted/title.png")" 0
key F12
check "F12 at --scale 2 is still the screen: size" "$(size "$run2/$(shots "$run2" | head -n 1)")" 640x480
# Three at once: shots in the same second get -2, -3 and none overwrites another.
xdotool key F12 F12 F12
sleep 0.6
mapfile -t burst < <(shots "$run2" | tail -n 3)
echo "      ${burst[*]}"
check "three quick shots: distinct names" "$(printf '%s\n' "${burst[@]}" | sort -u | wc -l)" 3
check "three quick shots: files" "$(for n in "${burst[@]}"; do [ -f "$run2/$n" ] && echo x; done | wc -l)" 3
# Within each second the shots are numbered in order: NAME.png, NAME-2.png, NAME-3.png ...
numbering=$(shots "$run2" | awk '{
    stamp = substr($0, 1, 24); rest = substr($0, 25)
    n = (stamp == last) ? n + 1 : 1; last = stamp
    if (rest != (n == 1 ? ".png" : "-" n ".png")) bad = bad " " $0
} END { print bad == "" ? "in order" : "out of order:" bad }')
check "shots numbered within their second" "$numbering" "in order"
end_game

echo "== the README's pictures are the current program's output"
for script in "$repo"/docs/screenshots/*.txt; do
    name=$(basename "$script" .txt)
    dir=$out/readme-$name
    rm -rf "$dir" && mkdir -p "$dir"
    [ -f "$repo/docs/screenshots/$name.prf" ] && cp "$repo/docs/screenshots/$name.prf" "$dir/BREVANOX.PRF"
    (cd "$dir" && "$binary" --script "$script" >/dev/null 2>&1)
    check "docs/images/$name.png against a fresh run (pixels differing)" \
        "$(differ "$dir/$name.png" "$repo/docs/images/$name.png")" 0
done

if [ "${CHECK_PACKAGE:-1}" != 0 ]; then
    echo "== make install DESTDIR=$out/stage"
    rm -rf "$out/stage"
    (cd "$repo" && make install DESTDIR="$out/stage") >"$out/install.log" 2>&1
    check "make install status" $? 0
    (cd "$out/stage" && find . -type f | sort) | sed 's/^/      /'
    prefix=$out/stage/usr/local
    for f in bin/brevanox share/applications/brevanox.desktop share/man/man6/brevanox.6.gz \
        share/icons/hicolor/64x64/apps/brevanox.png share/icons/hicolor/128x128/apps/brevanox.png \
        share/icons/hicolor/256x256/apps/brevanox.png; do
        [ -f "$prefix/$f" ] && pass "installed $f" || fail "not installed: $f"
    done
    for s in 64 128 256; do
        check "icon $s" "$(size "$prefix/share/icons/hicolor/${s}x${s}/apps/brevanox.png")" "${s}x${s}"
    done
    desktop-file-validate "$prefix/share/applications/brevanox.desktop" >"$out/validate.txt" 2>&1
    check "desktop-file-validate status (output: $(cat "$out/validate.txt"))" $? 0
    MANWIDTH=80 man -l -P cat "$prefix/share/man/man6/brevanox.6.gz" >"$out/man.txt" 2>"$out/man.err"
    check "man -l status" $? 0
    check "man -l warnings" "$(cat "$out/man.err")" ""
    for section in NAME SYNOPSIS OPTIONS KEYS FILES; do
        grep -q "^$section" "$out/man.txt" && pass "manual section $section" ||
            fail "manual section $section missing"
    done

    echo "== make package, dpkg -i, the installed program runs a script, dpkg -r"
    (cd "$repo" && make package) >"$out/package.log" 2>&1
    check "make package status" $? 0
    deb=$(ls "$repo"/build/brevanox_*.deb | head -n 1)
    echo "      $deb"
    dpkg-deb -c "$deb" | awk '{ print "      " $6 }'
    dpkg -i "$deb" >"$out/dpkg.log" 2>&1
    check "dpkg -i status" $? 0
    check "installed program" "$(command -v brevanox)" /usr/bin/brevanox
    pkgrun=$out/package-run
    rm -rf "$pkgrun" && mkdir -p "$pkgrun"
    printf 'wait 0.5\nrandom 0.5\nkey Enter\nwait 2\ndump state.txt\nshot game.png\n' >"$pkgrun/play.txt"
    (cd "$pkgrun" && /usr/bin/brevanox --script play.txt 2>/dev/null)
    check "installed program's script run status" $? 0
    check "its dump" "$(grep -E '^(gamerunning|well) ' "$pkgrun/state.txt" | tr '\n' ' ')" \
        "gamerunning -1 well 10 20 "
    check "its shot" "$(size "$pkgrun/game.png")" 640x480
    dpkg -r brevanox >>"$out/dpkg.log" 2>&1
    check "dpkg -r status" $? 0
    check "program after dpkg -r" "$(command -v brevanox || echo gone)" gone
fi

echo
if [ "$failures" = 0 ]; then echo "all checks passed"; else echo "$failures checks failed"; fi
exit $((failures > 0))
