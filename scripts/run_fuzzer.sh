#!/bin/sh
# Runs one libFuzzer target for a while and says how it goes at least every 10 s:
#
#   scripts/run_fuzzer.sh NAME SECONDS LOG CORPUS FUZZER [FUZZER OPTIONS...]
#
# The fuzzer's own lines go to LOG. On a finding the log's end is printed and the status is 1.
# At the end every input of the grown CORPUS is run once more on its own, and the slowest one's
# time and the pass's peak memory are printed beside the fuzzer's figures.
set -u
# libFuzzer prints the dictionary words a mutation used as they are, NUL bytes and all: every
# line shown here has its control bytes made visible (^@), so that the log reads as text.
printable() { LC_ALL=C cat -v; }
name=$1 seconds=$2 log=$3 corpus=$4
shift 4
echo "fuzz: $name for $seconds s (progress in $log)"
"$@" -max_total_time="$seconds" -print_final_stats=1 "$corpus" >"$log" 2>&1 &
pid=$!
ticks=0
while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    ticks=$((ticks + 1))
    if [ $((ticks % 5)) -eq 0 ]; then
        line=$(grep -aE '^#[0-9]+' "$log" | tail -n 1 | printable)
        echo "fuzz: $name after ${ticks} s: ${line:-starting}"
    fi
done
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" | printable
    echo "fuzz: $name FAILED (status $status; whole output: $log)"
    exit 1
fi
grep -aE '^(INFO: seed corpus|#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs|stat::(number_executed_units|peak_rss_mb))' "$log" |
    printable | sed "s/^/fuzz: $name: /"
# Each input once more, on its own: the slowest one, and the most memory the pass took.
find "$corpus" -type f | sort >"$log.inputs"
/usr/bin/time -f '%M' -o "$log.rss" xargs -a "$log.inputs" "$1" -runs=1 >"$log.each" 2>&1 || {
    tail -n 30 "$log.each" | printable
    echo "fuzz: $name FAILED on its corpus (whole output: $log.each)"
    exit 1
}
worst=$(sed -n 's/^Executed \(.*\) in \([0-9]*\) ms$/\2 \1/p' "$log.each" | sort -n | tail -n 1)
echo "fuzz: $name: $(wc -l <"$log.inputs") inputs run one by one; slowest ${worst%% *} ms (${worst#* }); peak memory $(( $(cat "$log.rss") / 1024 )) MB"
