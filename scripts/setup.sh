#!/bin/sh
# Installs the Debian packages a build needs, or says exactly how to.
# Usage: scripts/setup.sh [package ...]
#   With no packages: what the game itself needs. A make target names what it needs beyond
#   that (the test suite, the fuzzer, the web build, the browser). npm counts as there when an
#   npm command is on PATH, wherever it came from.
# Prints one line per step; the package manager's own output goes to the log file
# (BREVANOX_SETUP_LOG, default build/setup.log), named when a step fails.
# The package lists are read (apt-get update) once per run of make: the Makefile gives each run
# an id in BREVANOX_SETUP_RUN, kept beside the log once the lists are read.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
log=${BREVANOX_SETUP_LOG:-$root/build/setup.log}
packages="cmake make g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev libcurl4-openssl-dev libsodium-dev nlohmann-json3-dev $*"

# Why a package is wanted: packages with the same reason are installed in one step.
reason() {
    case $1 in
        cmake | make | g++ | pkg-config) echo "the compiler and build tools" ;;
        libsdl2-dev) echo "the window, keys and sound (SDL2)" ;;
        libpng-dev) echo "the PNG files of screenshots (libpng)" ;;
        zlib1g-dev) echo "the compressed records of replays (zlib)" ;;
        libcurl4-openssl-dev) echo "sending runs to a world hall of fame (libcurl)" ;;
        libsodium-dev) echo "the player's key and the runs' signatures (libsodium)" ;;
        nlohmann-json3-dev) echo "the world hall of fame's answers (nlohmann-json)" ;;
        libgtest-dev | googletest) echo "the test suite (GoogleTest)" ;;
        libpq-dev) echo "the world hall of fame's PostgreSQL store (libpq)" ;;
        postgresql) echo "the private PostgreSQL clusters of the hall's tests and make world-pg (initdb, pg_ctl)" ;;
        python3-cryptography) echo "the signed runs the hall's tests send (Ed25519)" ;;
        clang | libclang-rt-*) echo "the fuzzer (clang and libFuzzer)" ;;
        emscripten | node-acorn) echo "the web build (emscripten)" ;;
        chromium) echo "the page test's browser (Chromium)" ;;
        npm) echo "the page test's browser driver (npm, Node.js)" ;;
        libbenchmark-dev) echo "the engine benchmark (Google Benchmark)" ;;
        dpkg-dev | file) echo "the Debian package's dependencies (dpkg-shlibdeps)" ;;
        xvfb | xdotool | x11-utils) echo "the window measurements (Xvfb)" ;;
        time) echo "the fuzzers' figures for each input (GNU time)" ;;
        libboost-dev) echo "the hall server's HTTP (Boost.Asio event loops and Boost.Beast's parser: headers only)" ;;
        libcpp-httplib-dev) echo "the hall's tests' HTTP client (cpp-httplib)" ;;
        libsqlite3-dev) echo "the hall's embedded database (SQLite: a file, WAL, nothing to run beside it)" ;;
        nlohmann-json3-dev) echo "the hall's JSON (nlohmann-json: headers only, escapes every string)" ;;
        libsodium-dev) echo "the players' keys and signatures (libsodium: Ed25519 and SHA-256)" ;;
        nftables | vde2) echo "the hall's partition test (nftables cuts links between its hosts, vde's wirefilter slows them)" ;;
        wrk) echo "the hall's benchmark (wrk against brevanox-hall beside nginx)" ;;
        nginx | openssl | curl) echo "the hall behind nginx: its deploy test and its benchmark (nginx, openssl, curl)" ;;
        *) echo "asked for by the build" ;;
    esac
}

present() {
    if [ "$1" = npm ] && command -v npm >/dev/null 2>&1; then return 0; fi
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=""
for p in $packages; do
    present "$p" || case " $missing " in *" $p "*) ;; *) missing="$missing $p" ;; esac
done

# The page test's driver (playwright-core, locked in tests/web) runs on Node.js 18 or newer.
check_node() {
    case " $packages " in *" npm "*) ;; *) return 0 ;; esac
    major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
    if [ "$major" -lt 18 ]; then
        echo "The page test needs Node.js 18 or newer; this system's node is $(node --version 2>/dev/null || echo missing)." >&2
        exit 1
    fi
}

if [ -z "$missing" ]; then
    check_node
    exit 0
fi
if [ "$(id -u)" != 0 ]; then
    echo "Brevanox needs these Debian packages:$missing" >&2
    echo "Install them as root (or with sudo) with:" >&2
    echo "    apt-get install -y --no-install-recommends$missing" >&2
    exit 1
fi

mkdir -p "$(dirname "$log")"
echo "== $(date) scripts/setup.sh $*" >>"$log"
step() {   # WHAT COMMAND...: one line, the command's output in the log
    what=$1
    shift
    echo "setup: $what"
    echo "== $what: $*" >>"$log"
    if ! "$@" >>"$log" 2>&1 </dev/null; then
        echo "setup: failed: $what (the package manager's output is in $log)" >&2
        tail -n 15 "$log" | sed 's/^/    /' >&2
        exit 1
    fi
}
export DEBIAN_FRONTEND=noninteractive
stamp=$(dirname "$log")/setup-lists-read
if [ -z "${BREVANOX_SETUP_RUN:-}" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$BREVANOX_SETUP_RUN" ]; then
    step "reading the package lists (apt-get update)" apt-get update
    [ -z "${BREVANOX_SETUP_RUN:-}" ] || echo "$BREVANOX_SETUP_RUN" >"$stamp"
fi
# A package's Recommends are not installed: they brought a mail server, cron, sysstat and a
# network announcer that nothing here uses (what the build does need is named above).
install() {
    apt-get install -y --no-install-recommends "$@"
}
# The tests and make world-pg start private PostgreSQL clusters of their own: the server package
# is installed without the system cluster (and its service on port 5432) that Debian would make.
case " $missing " in
    *" postgresql "*)
        present postgresql-common || step "installing postgresql-common: the PostgreSQL server's tools" install postgresql-common
        conf=/etc/postgresql-common/createcluster.conf
        if [ -f "$conf" ] && ! grep -q '^[[:space:]]*create_main_cluster[[:space:]]*=[[:space:]]*false' "$conf"; then
            sed -i 's/^[#[:space:]]*create_main_cluster[[:space:]]*=.*/create_main_cluster = false/' "$conf"
            grep -q '^create_main_cluster = false' "$conf" || echo 'create_main_cluster = false' >>"$conf"
        fi
        ;;
esac
# One step per reason, in the order the packages were named.
seen="|"
for p in $missing; do
    r=$(reason "$p")
    case "$seen" in *"|$r|"*) continue ;; esac
    seen="$seen$r|"
    group=""
    for q in $missing; do
        if [ "$(reason "$q")" = "$r" ]; then group="$group $q"; fi
    done
    step "installing$group: $r" install $group
done
# Debian enables the PostgreSQL service with the server; nothing here uses it (the clusters are
# private and started by whoever needs one), so it is not left to start with the machine.
disable_postgresql_service() {
    if command -v deb-systemd-helper >/dev/null 2>&1; then deb-systemd-helper disable postgresql.service; fi
    if command -v update-rc.d >/dev/null 2>&1; then update-rc.d postgresql disable; fi
}
# The same for nginx, which Debian also starts at once (on port 80): the tests and the
# benchmark start nginx privately, on loopback ports of their own.
disable_nginx_service() {
    if command -v deb-systemd-helper >/dev/null 2>&1; then deb-systemd-helper disable nginx.service; fi
    if command -v update-rc.d >/dev/null 2>&1; then update-rc.d nginx disable; fi
    if [ -d /run/systemd/system ]; then
        systemctl stop nginx.service
    elif [ -x /etc/init.d/nginx ]; then
        invoke-rc.d nginx stop || true
    fi
}
case " $missing " in
    *" postgresql "*) step "leaving the system's PostgreSQL service disabled" disable_postgresql_service ;;
esac
case " $missing " in
    *" nginx "*) step "leaving the system's nginx service stopped and disabled" disable_nginx_service ;;
esac
check_node
