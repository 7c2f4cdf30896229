#!/bin/sh
# The most memory a --script run takes, by GNU time's peak resident set size, for scripts that
# are long in each way a script can be: a million lines of keys, a million waits, 2,000 shots to
# 2,000 files, and one `type` line of 10 MB (refused at its line). docs/SCRIPTING.md gives the
# figures.
# Usage: scripts/script_memory.sh [PROGRAM]     (default build/brevanox; `make build` first)
# Needs: python3, /usr/bin/time (Debian's time package).
set -eu
program=$(realpath "${1:-build/brevanox}")
[ -x /usr/bin/time ] || { echo "no /usr/bin/time: sudo apt-get install -y time" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
open("keys.txt", "w").write("wait 0.5\n" + "key Esc\n" * 1000000)
open("waits.txt", "w").write("wait 0.001\n" * 1000000)
open("shots.txt", "w").write("wait 0.5\n" + "".join(f"shot s/{i}.png\n" for i in range(2000)))
open("type.txt", "w").write("wait 0.5\ntype " + "a" * 10000000 + "\n")
PY
for script in keys waits shots type; do
    rm -rf s BREVANOX.PRF
    status=0
    /usr/bin/time -f '%M %e' -o time.txt "$program" --script "$script.txt" \
        >/dev/null 2>err.txt || status=$?
    # A run that ends with a status other than 0 gets a line about it first.
    read -r kb seconds <<END
$(tail -n 1 time.txt)
END
    printf '%-6s %9d lines  status %d  peak %6d KB  %s s\n' "$script" \
        "$(wc -l <"$script.txt")" "$status" "$kb" "$seconds"
done
