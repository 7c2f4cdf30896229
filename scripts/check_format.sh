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
# The files are the ones git tracks: without git, or with none listed, there is nothing that
# could be called checked, and the check fails rather than pass on nothing.
if ! command -v git >/dev/null 2>&1; then
    echo "format: cannot list the C++ files: git is not installed (apt-get install -y git)" >&2
    exit 2
fi
files=$(mktemp)
trap 'rm -f "$files"' EXIT
if ! git ls-files -z '*.cpp' '*.h' >"$files"; then
    echo "format: cannot list the C++ files: git ls-files failed (not a git checkout?)" >&2
    exit 2
fi
count=$(tr -cd '\0' <"$files" | wc -c)
if [ "$count" -eq 0 ]; then
    echo "format: git lists no C++ files here: nothing was checked" >&2
    exit 2
fi
if [ "${1:-}" = --fix ]; then
    xargs -0 -r "$clang_format" -i <"$files"
    exit 0
fi
# One run over all files; each place that would change is reported as "FILE:LINE:COL: error: ...".
report=$(xargs -0 -r "$clang_format" --dry-run --Werror <"$files" 2>&1) || true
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
echo "format: $count files as .clang-format has them"
