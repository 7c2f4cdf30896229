#!/bin/bash
# Soak: the bot plays random-key runs under ASan+UBSan in parallel workers, each with its own
# range of seeds, bounded in games and in seconds. A line of the games so far and the findings
# comes every 5 s while they run.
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
pids=()
for ((i = 0; i < workers; i++)); do
    "$bin" --games "$per_worker" --seconds "$seconds" --seed $((i * 1000000 + 1)) \
        --out soak-failures >"$logs/$i.log" 2>"$logs/$i.err" &
    pids+=($!)
done

# Every 5 s while the workers run: the games so far (from each worker's last progress line) and
# the findings (a worker's FAULT line, or a sanitizer's report).
progress() {
    local findings
    local faults reports
    faults=$(cat "$logs"/*.log | grep -c '^FAULT' || true)
    reports=$({ grep -l -E 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "$logs"/*.err || true; } | wc -l)
    findings=$((faults + reports))
    awk -v t=$((SECONDS - started)) -v findings="$findings" '
        /^progress/ { g[FILENAME] = $4 }
        /no finding/ { g[FILENAME] = $4 }
        END { for (f in g) games += g[f]
              printf "soak: %d s, %d games so far, %d findings\n", t, games, findings }' "$logs"/*.log
}
started=$SECONDS
last=$SECONDS
while [ -n "$(jobs -rp)" ]; do
    sleep 1
    if ((SECONDS - last >= 5)); then
        progress
        last=$SECONDS
    fi
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for ((i = 0; i < workers; i++)); do
    if ! grep -q "no finding" "$logs/$i.log"; then
        status=1
        grep -v '^progress' "$logs/$i.log" || true
        tail -40 "$logs/$i.err"
    fi
done
if [ $status = 0 ]; then
    awk '/no finding/ {runs += $2; games += $4; cycles += $6} END {
        printf "soak: %d runs, %d games, %d block cycles, no finding in any worker\n", runs, games, cycles }' \
        "$logs"/*.log
else
    echo "soak: FAULT (see above)"
fi
rm -rf "$logs"
exit $status
