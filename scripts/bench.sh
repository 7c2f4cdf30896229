#!/bin/bash
# The figures of the performance targets in one table, each with the command that gives it:
# the engine benchmark's scripted game of 1000 dropped blocks, and the window under Xvfb (start
# to first frame, CPU share in the menu and in games at levels 1, 3 and 8, peak memory, key to
# screen).
#
#   scripts/bench.sh [--engine FILE] [ROW ...]
#
# ROWs: engine start menu level1 level3 level8 (default: all). --engine FILE takes the engine
# figures from the output of build-bench/brevanox_bench saved in FILE instead of running it.
# Needs the release build of build-bench (make bench builds it). The window rows need Xvfb and
# xdotool; without them (and no way to install them) those rows are skipped with a note.
# Environment: BENCH_DISPLAY (default: an Xvfb of its own on the first free display from :90),
# BENCH_OUT (logs and screenshots; default build-bench/bench-out).
#
# Level 8 is reached by real play in the window: a settings file of single squares only (no
# specials, no initial rows, Fast, so the game starts at level 5), and xdotool keys that slide
# each square to a wall and fill the bottom row ten squares at a time, until block 165 has
# entered (the level rises at blocks 55, 110 and 165). The same keys on the script backend give
# the reference: its dump must say level 8, and the window's preview and score column must
# equal the script backend's.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/window_lib.sh"
engine_bin=$root/build-bench/brevanox_bench
binary=$root/build-bench/brevanox
display=${BENCH_DISPLAY:-$(window_free_display)}
out=${BENCH_OUT:-$root/build-bench/bench-out}
seconds=10
engine_file=
rows=()
while [ $# -gt 0 ]; do
    case $1 in
        --engine) engine_file=$2; shift 2 ;;
        engine | start | menu | level1 | level3 | level8) rows+=("$1"); shift ;;
        *) echo "usage: scripts/bench.sh [--engine FILE] [engine|start|menu|level1|level3|level8 ...]" >&2; exit 2 ;;
    esac
done
[ ${#rows[@]} -gt 0 ] || rows=(engine start menu level1 level3 level8)
wants() { [[ " ${rows[*]} " == *" $1 "* ]]; }
mkdir -p "$out"
rm -f "$out"/*.stats "$out"/*.time "$out"/*.png "$out"/level8-script*

table=()   # "what|figure|target|verdict|command"
row() { table+=("$1|$2|$3|$4|$5"); }
# verdict VALUE LIMIT: "met" when VALUE <= LIMIT.
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v + 0 <= l + 0) ? "met" : "NOT MET" }'; }

# ---------------------------------------------------------------- engine
if wants engine; then
    if [ -z "$engine_file" ]; then
        engine_file=$out/engine.txt
        "$engine_bin" >"$engine_file"
    fi
    line=$(grep '^scripted game of' "$engine_file")
    cpu=$(sed -n 's/.*, \([0-9.]*\) s CPU$/\1/p' <<<"$line")
    entered=$(sed -n 's/.*: \([0-9]*\) blocks entered.*/\1/p' <<<"$line")
    rate=$(awk -v c="$cpu" 'BEGIN { printf "%.0f", 1000 / c }')
    cmd="./build-bench/brevanox_bench (its last line)"
    row "engine: 1000 dropped blocks, CPU" "$cpu s ($entered blocks entered)" "<= 0.2 s" \
        "$(verdict "$cpu" 0.2)" "$cmd"
    row "engine: blocks per CPU second" "$rate" ">= 5000" "$(verdict 5000 "$rate")" "$cmd"
fi

# ---------------------------------------------------------------- window
window_rows=()
for r in start menu level1 level3 level8; do wants $r && window_rows+=("$r"); done
window_skipped=
if [ ${#window_rows[@]} -gt 0 ]; then
    if [ -n "$(window_tools_missing)" ]; then
        sh "$root/scripts/setup.sh" xvfb xdotool x11-utils >/dev/null 2>&1 || true
    fi
    if [ -n "$(window_tools_missing)" ]; then
        missing_tools=$(window_tools_missing)
        window_skipped="skipped: ${missing_tools# } missing and not installable here (sudo apt-get install -y xvfb xdotool x11-utils)"
        window_rows=()
    elif [ ! -x "$binary" ]; then
        window_skipped="skipped: $binary not built (make bench builds it)"
        window_rows=()
    fi
fi

work=$(mktemp -d)
cleanup() {
    window_stop_display
    rm -rf "$work"
}
trap cleanup EXIT

# A settings file with the given 20 slots and the default hall of fame.
write_settings() {
    local file=$1 value
    shift
    : >"$file"
    for value in "$@"; do printf ' %s \r\n' "$value" >>"$file"; done
    for _ in 1 2 3 4 5 6 7 8 9 10; do printf ' \r\n' >>"$file"; done
    for _ in 1 2 3 4 5 6 7 8 9 10; do printf ' 1000 \r\n' >>"$file"; done
}
#                  Mono Di Tri Tetra Penta Bomb Weight Water ALot Flip Stats - Size Speed Initial Next
defaults_at_speed() { write_settings "$1" 1 1 1 1 1 1 1 1 0 1 0 1 1 "$2" 1 2 1 1 1 1; }
squares_only_fast() { write_settings "$1" 1 0 0 0 0 0 0 0 0 1 0 1 1 2 0 2 1 1 1 1; }

# A fresh current directory for one run, holding the settings file the run asks for.
enter_run_directory() {
    rm -rf "$work/run"
    mkdir -p "$work/run"
    cd "$work/run"
}

peak_rss_kb=0
note_peak() {   # PREFIX: the run's peak resident memory, from /usr/bin/time or its last VmHWM
    local kb=
    [ -f "$1.time" ] && kb=$(awk '/Maximum resident/ { print $6 }' "$1.time")
    [ -n "$kb" ] || kb=${last_hwm:-0}
    [ "$kb" -gt "$peak_rss_kb" ] && peak_rss_kb=$kb
    return 0
}

# Ends a game and then the program: Esc in play, Esc in the menu.
end_game_and_program() {
    xdotool key Escape
    sleep 1
    xdotool key Escape || true   # the window may be gone before the key is released
    window_wait
}

# Keys that take block I (0-based) of the level-8 play to its place: single squares fill the
# bottom row from both walls. Names as xdotool spells them.
block_keys() {
    local column=$(($1 % 10 + 1)) keys k
    if [ $column -le 5 ]; then
        keys=u
        for ((k = 1; k < column; k++)); do keys+=" l"; done
    else
        keys=o
        for ((k = column; k < 10; k++)); do keys+=" j"; done
    fi
    echo "$keys space"
}
level8_blocks=164   # block 165 enters after these, and with it level 8
gap=0.35            # after a block's keys: its drop, a row's removal wait, the next entry

# CPU share of the running game over $seconds s, into the variable named $1.
measure_cpu() {
    local before after
    before=$(cpu_ms "$game_pid")
    sleep "$seconds"
    after=$(cpu_ms "$game_pid")
    last_hwm=$(peak_kb "$game_pid")
    printf -v "$1" '%s' "$(cpu_share "$before" "$after" "$seconds")"
}

# A game at the given start speed (0 Slow, level 1; 1 Normal, level 3), left without keys; its
# CPU share into the variable `share`.
measure_level() {
    local name=$1 speed=$2
    enter_run_directory
    defaults_at_speed BREVANOX.PRF "$speed"
    window_launch "$binary" "$out/$name"
    xdotool windowfocus --sync "$window"
    sleep 0.5
    xdotool key Return
    sleep 1
    measure_cpu share
    end_game_and_program
    note_peak "$out/$name"
}

if [ ${#window_rows[@]} -gt 0 ]; then
    window_display "$display" "$out/xvfb.log"

    if wants start || wants menu; then
        # The menu run is also the first of the start-up runs.
        enter_run_directory
        window_launch "$binary" "$out/menu"
        sleep 0.5
        if wants menu; then
            measure_cpu menu_share
            row "CPU while the menu waits" "$menu_share" "<= 1 %" \
                "$(verdict "${menu_share%% *}" 1)" "scripts/bench.sh menu"
        else
            last_hwm=$(peak_kb "$game_pid")
        fi
        xdotool key Escape || true
        window_wait
        note_peak "$out/menu"
        starts=("$(first_frame_ms "$out/menu")")
        if wants start; then
            for i in 2 3 4 5; do
                enter_run_directory
                window_launch "$binary" "$out/start$i"
                sleep 0.3
                last_hwm=$(peak_kb "$game_pid")
                xdotool key Escape || true
                window_wait
                note_peak "$out/start$i"
                starts+=("$(first_frame_ms "$out/start$i")")
            done
            sorted=$(printf '%s\n' "${starts[@]}" | sort -n)
            median=$(sed -n 3p <<<"$sorted")
            worst=$(tail -n 1 <<<"$sorted")
            row "start to first frame (title screen)" "median $median ms, worst $worst ms of 5" \
                "<= 100 ms" "$(verdict "$worst" 100)" "scripts/bench.sh start"
        fi
    fi

    if wants level1; then
        measure_level level1 0
        row "CPU in a game without keys, level 1 (Slow)" "$share" "<= 3 %" \
            "$(verdict "${share%% *}" 3)" "scripts/bench.sh level1"
    fi
    if wants level3; then
        measure_level level3 1
        row "CPU in a game without keys, level 3 (Normal)" "$share" "<= 3 %" \
            "$(verdict "${share%% *}" 3)" "scripts/bench.sh level3"
    fi

    if wants level8; then
        # The reference: the same keys on the script backend.
        enter_run_directory
        squares_only_fast BREVANOX.PRF
        {
            echo "wait 0.5"
            echo "key Enter"
            echo "wait 1"
            for ((i = 0; i < level8_blocks; i++)); do
                keys=$(block_keys $i)
                echo "key ${keys/space/Space}"
                echo "wait $gap"
            done
            echo "wait 0.3"
            echo "shot $out/level8-script.png"
            echo "dump $out/level8-script.txt"
        } >"$out/level8-script"
        "$binary" --script "$out/level8-script" >/dev/null 2>&1
        script_level=$(awk '$1 == "level" { print $2 }' "$out/level8-script.txt")
        script_blocks=$(awk '$1 == "counts" { print $2 }' "$out/level8-script.txt")

        # The play in the window.
        enter_run_directory
        squares_only_fast BREVANOX.PRF
        window_launch "$binary" "$out/level8"
        xdotool windowfocus --sync "$window"
        sleep 0.5
        xdotool key Return
        sleep 1
        for ((i = 0; i < level8_blocks; i++)); do
            # shellcheck disable=SC2046
            xdotool key --delay 8 $(block_keys $i)
            sleep "$gap"
        done
        sleep 0.3
        same=unchecked
        if command -v import >/dev/null && command -v compare >/dev/null; then
            import -window "$window" "$out/level8-window.png"
            convert "$out/level8-window.png" -sample '640x480!' -crop 140x480+500+0 +repage \
                "$out/level8-window-column.png"
            convert "$out/level8-script.png" -crop 140x480+500+0 +repage \
                "$out/level8-script-column.png"
            differing=$(compare -metric AE "$out/level8-window-column.png" \
                "$out/level8-script-column.png" null: 2>&1 || true)
            [ "$differing" = 0 ] && same=same || same="DIFFERENT ($differing pixels)"
        fi
        measure_cpu share
        end_game_and_program
        note_peak "$out/level8"
        reached="script backend: level $script_level after $script_blocks blocks; window's score and preview: $same"
        ok=$(verdict "${share%% *}" 3)
        [ "$script_level" = 8 ] && [ "$same" = same ] || ok="NOT SHOWN ($reached)"
        row "CPU in a game without keys, level 8 (reached by play)" "$share" "<= 3 %" "$ok" \
            "scripts/bench.sh level8"
        key=$(stats_line "$out/level8" "key to screen")
        mean=$(sed -n 's/.*mean \([0-9.]*\) ms.*/\1/p' <<<"$key")
        worst=$(sed -n 's/.*worst \([0-9.]*\) ms.*/\1/p' <<<"$key")
        keys=$(sed -n 's/.*over \([0-9]*\) keys.*/\1/p' <<<"$key")
        taken=$(stats_line "$out/level8" "key taken to screen" | sed 's/.*screen: //')
        row "key event to presented frame (--stats)" \
            "mean $mean ms, worst $worst ms over $keys keys (after the game took it: $taken)" \
            "<= 16.7 ms (one frame at 60 Hz)" "$(verdict "$worst" 16.7)" \
            "scripts/bench.sh level8 (the level-8 play's --stats)"
    fi

    if [ "$peak_rss_kb" -gt 0 ]; then
        mb=$(awk -v k="$peak_rss_kb" 'BEGIN { printf "%.1f", k / 1024 }')
        row "peak memory (RSS, largest of the runs above)" "$mb MB ($peak_rss_kb kB)" "<= 16 MB" \
            "$(verdict "$mb" 16)" "scripts/bench.sh ${window_rows[*]} (/usr/bin/time -v)"
    fi
fi

# ---------------------------------------------------------------- the table
echo
echo "Brevanox figures ($(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(date -u '+%Y-%m-%d %H:%M UTC'))"
echo
echo "| what | figure | target | | command |"
echo "| --- | --- | --- | --- | --- |"
for r in "${table[@]}"; do
    IFS='|' read -r what figure target ok cmd <<<"$r"
    echo "| $what | $figure | $target | $ok | \`$cmd\` |"
done
[ -z "$window_skipped" ] || echo "| window rows (Xvfb) | $window_skipped | | | |"
echo
echo "Logs and screenshots: $out"
[ -z "$engine_file" ] || echo "The engine benchmark's own report: $engine_file"
