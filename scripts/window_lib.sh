# shellcheck shell=sh disable=SC2034
# Shell functions for measuring the window under Xvfb, shared by scripts/measure_window.sh and
# scripts/bench.sh. Source it (". scripts/window_lib.sh"); POSIX sh.
#
# window_tools_missing               names the missing tools (Xvfb, xdotool, ...), empty when none
# window_free_display               the first display :N (N from 90) with no X server's lock file
# window_display DISPLAY LOGFILE     starts Xvfb on DISPLAY unless a server answers there, exports
#                                    DISPLAY; window_stop_display ends the Xvfb it started
# cpu_ms PID                         milliseconds of CPU (user + system) the process has used
# cpu_share BEFORE_MS AFTER_MS S     "P % of one core (N ms CPU in S s)"
# window_launch BINARY PREFIX        starts BINARY --stats in the current directory (under
#                                    /usr/bin/time -v when there is one); waits for its window.
#                                    Sets launch_start (epoch seconds), time_pid, game_pid, window;
#                                    standard error goes to PREFIX.stats, time's report to PREFIX.time
# window_wait                        waits for the launched program to end; sets window_status
# peak_kb PID                        the process's peak resident memory so far (VmHWM), in kB
# first_frame_ms PREFIX              launch to the first presented frame, from PREFIX.stats
# stats_line PREFIX WORDS            the "brevanox stats: WORDS ..." line of PREFIX.stats

window_tools_missing() {
    missing=
    for tool in Xvfb xdotool; do
        command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
    done
    echo "$missing"
}

window_free_display() {
    n=90
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    echo ":$n"
}

window_xvfb_pid=
window_display() {
    if ! DISPLAY=$1 xdpyinfo >/dev/null 2>&1 && ! DISPLAY=$1 xwininfo -root >/dev/null 2>&1; then
        Xvfb "$1" -screen 0 1920x1080x24 -nolisten tcp >"$2" 2>&1 &
        window_xvfb_pid=$!
        sleep 1
    fi
    export DISPLAY="$1"
}

window_stop_display() {
    if [ -n "$window_xvfb_pid" ]; then
        kill "$window_xvfb_pid" 2>/dev/null || true
        window_xvfb_pid=
    fi
}

cpu_ms() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) * 1000 / hz }' "/proc/$1/stat"
}

cpu_share() {
    awk -v a="$1" -v b="$2" -v s="$3" \
        'BEGIN { printf "%.2f %% of one core (%.0f ms CPU in %s s)", (b - a) / (s * 10), b - a, s }'
}

window_launch() {
    launch_start=$(date +%s.%N)
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -v -o "$2.time" "$1" --stats 2>"$2.stats" &
        time_pid=$!
        window=$(xdotool search --sync --name '^Brevanox$' | head -n 1)
        game_pid=$(pgrep -P "$time_pid" -x brevanox)
    else
        "$1" --stats 2>"$2.stats" &
        time_pid=$!
        window=$(xdotool search --sync --name '^Brevanox$' | head -n 1)
        game_pid=$time_pid
    fi
}

window_wait() {
    window_status=0
    wait "$time_pid" || window_status=$?
}

peak_kb() {
    awk '/VmHWM/ { print $2 }' "/proc/$1/status"
}

first_frame_ms() {
    epoch=$(sed -n 's/.*first frame .* (at \([0-9.]*\) s since the epoch).*/\1/p' "$1.stats")
    awk -v a="$launch_start" -v b="$epoch" 'BEGIN { printf "%.1f", (b - a) * 1000 }'
}

stats_line() {
    grep "^brevanox stats: $2" "$1.stats" | head -n 1
}
