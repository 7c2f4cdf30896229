#!/bin/sh
# Runs a build's test suite (ctest) in a home and a temporary folder of its own, then checks that
# the suite left nothing behind: no file in that temporary folder, no process still running from
# it. Whatever is found is named, ended or removed, and fails the run.
# Usage: scripts/run_suite.sh BUILD_DIR [ctest arguments ...]     (make test, make sanitize)
set -eu
build=$(cd "$1" && pwd)
shift
# Under the system's temporary folder, not the build's: a clone in a folder others may not enter
# (root's home) would shut out the tests' PostgreSQL clusters and the playbacks, which run as
# other users.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/brevanox-suite.XXXXXX")
chmod 755 "$scratch"
trap 'rm -rf "$scratch"; exit 130' INT TERM HUP
mkdir -p "$scratch/tmp" "$scratch/home/.config" "$scratch/home/.local/share" "$scratch/home/.cache" \
    "$scratch/home/.local/state"
chmod 1777 "$scratch/tmp"  # the playbacks' children run as nobody and make their folders here
# The game keeps its world address, outbox and key under the home folder: no test reads the
# player's own or writes into it.
status=0
(
    cd "$build"
    export TMPDIR="$scratch/tmp" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
        XDG_DATA_HOME="$scratch/home/.local/share" XDG_CACHE_HOME="$scratch/home/.cache" \
        XDG_STATE_HOME="$scratch/home/.local/state"
    exec ctest "$@"
) || status=$?

# A process is the suite's when it works in, or was told of, the suite's temporary folder.
leftover_processes() {
    for proc in /proc/[0-9]*; do
        pid=${proc#/proc/}
        [ "$pid" != $$ ] || continue
        cwd=$(readlink "$proc/cwd" 2>/dev/null || true)
        case "$cwd" in "$scratch"*) echo "$pid"; continue ;; esac
        if tr '\0' '\n' 2>/dev/null <"$proc/environ" | grep -qx "TMPDIR=$scratch/tmp"; then
            echo "$pid"
        fi
    done
}
# What was ending as the last test returned is given a moment.
tries=0
pids=$(leftover_processes)
while [ -n "$pids" ] && [ $tries -lt 20 ]; do
    sleep 0.1
    tries=$((tries + 1))
    pids=$(leftover_processes)
done
if [ -n "$pids" ]; then
    echo "test suite: processes left running by the tests:" >&2
    for pid in $pids; do
        echo "    $pid $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | cut -c1-160)" >&2
        kill -KILL "$pid" 2>/dev/null || true
    done
    status=1
fi
left=$(find "$scratch/tmp" -mindepth 1 -maxdepth 1 2>/dev/null | sed "s|^$scratch/tmp/||" | sort)
if [ -n "$left" ]; then
    echo "test suite: left in the temporary folder by the tests:" >&2
    echo "$left" | head -n 20 | sed 's/^/    /' >&2
    status=1
fi
rm -rf "$scratch"
[ $status -ne 0 ] || echo "test suite: nothing left behind (no file in the temporary folder, no process)"
exit $status
