#!/bin/sh
# scripts/setup.sh reads the package lists once per run of make (one BREVANOX_SETUP_RUN id),
# however many targets of that run set up packages; a new run reads them again, and so does
# every call outside make. apt-get, dpkg-query and id are stand-ins here that log their calls,
# so nothing is installed.
#   tests/scripts/setup_lists_test.sh SOURCE_DIR
set -eu
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'SHIM'
#!/bin/sh
echo "apt-get $*" >>"$CALLS"
SHIM
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"   # nothing is installed
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"            # as root
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" CALLS="$work/calls" BREVANOX_SETUP_LOG="$work/build/setup.log"

setup() { sh "$source_dir/scripts/setup.sh" "$@" >>"$work/out" 2>&1; }
updates() { grep -c '^apt-get update' "$CALLS" || true; }

failed=0
expect() {   # WHAT WANTED GOT
    if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: $3, not $2"; failed=1; fi
}
BREVANOX_SETUP_RUN=run-1 setup
BREVANOX_SETUP_RUN=run-1 setup libgtest-dev
BREVANOX_SETUP_RUN=run-1 setup chromium
expect "package-list reads in three set-ups of one run of make" 1 "$(updates)"
expect "the later set-ups still install what they were asked for" "1 1" \
    "$(grep -c 'install -y --no-install-recommends libgtest-dev$' "$CALLS") $(grep -c 'install -y --no-install-recommends chromium$' "$CALLS")"
# A package's Recommends (a mail server, cron, a network announcer) are never installed.
expect "installs without Recommends" 0 "$(grep '^apt-get install' "$CALLS" | grep -vc -- ' --no-install-recommends ' || true)"
BREVANOX_SETUP_RUN=run-2 setup
expect "package-list reads after a second run of make" 2 "$(updates)"
env -u BREVANOX_SETUP_RUN sh "$source_dir/scripts/setup.sh" >>"$work/out" 2>&1
env -u BREVANOX_SETUP_RUN sh "$source_dir/scripts/setup.sh" >>"$work/out" 2>&1
expect "package-list reads after two calls outside make" 4 "$(updates)"
[ $failed = 0 ] || { echo "its output:"; sed 's/^/    /' "$work/out"; }
exit $failed
