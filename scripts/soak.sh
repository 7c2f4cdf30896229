#!/bin/bash
# Soak: the bot plays random-key runs under ASan+UBSan in parallel workers, each with its own
# range of seeds, bounded in games and in seconds.
#   scripts/soak.sh [GAMES] [SECONDS] [WORKERS]
set -euo pipefail
games=${1:-2000}
seconds=${2:-120}
workers=${3:-$(nproc)}
bin=build-sanitize/brevanox_soak
per_worker=$(( (games + workers - 1) / workers ))
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
logs=$(mktemp -d)
for ((i = 0; i < workers; i++)); do
    "$bin" --games "$per_worker" --seconds "$seconds" --seed $((i * 1000000 + 1)) \
        --out soak-failures >"$logs/$i.log" 2>"$logs/$i.err" &
done
status=0
wait || status=$?
for ((i = 0; i < workers; i++)); do
    if ! grep -q "no finding" "$logs/$i.log"; then status=1; cat "$logs/$i.log"; tail -40 "$logs/$i.err"; fi
done
awk '/no finding/ {runs += $2; games += $4; cycles += $6} END {
    printf "soak: %d runs, %d games, %d block cycles, no finding in any worker\n", runs, games, cycles }' \
    "$logs"/*.log
[ $status = 0 ] || echo "soak: FAULT (see above)"
rm -rf "$logs"
exit $status
