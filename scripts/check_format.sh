#!/bin/sh
# Checks that every C++ file git tracks (*.cpp, *.h) is formatted by the repository's
# .clang-format, and names each one that is not; with --fix formats them in place instead.
# Usage: scripts/check_format.sh [--fix]     (make format-check, make format)
# Environment: CLANG_FORMAT (default clang-format, Debian's clang-format package).
set -eu
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
    echo "no $clang_format: sudo apt-get install -y clang-format" >&2
    exit 2
fi
if [ "${1:-}" = --fix ]; then
    git ls-files -z '*.cpp' '*.h' | xargs -0 -r "$clang_format" -i
    exit 0
fi
# One run over all files; each place that would change is reported as "FILE:LINE:COL: error: ...".
report=$(git ls-files -z '*.cpp' '*.h' | xargs -0 -r "$clang_format" --dry-run --Werror 2>&1) || true
unformatted=$(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | uniq)
if [ -z "$unformatted" ] && [ -n "$report" ]; then
    printf '%s\n' "$report" >&2   # clang-format failed for another reason (a file it cannot read)
    exit 2
fi
if [ -n "$unformatted" ]; then
    echo "$unformatted" | sed 's/^/not formatted: /' >&2
    echo "$(echo "$unformatted" | wc -l) files differ from .clang-format: run make format" >&2
    exit 1
fi
echo "format: $(git ls-files '*.cpp' '*.h' | wc -l) files as .clang-format has them"
