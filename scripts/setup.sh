#!/bin/sh
# Installs the Debian packages a build needs, or says exactly how to.
# Usage: scripts/setup.sh [extra package ...]
set -e
packages="cmake make g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev libgtest-dev googletest $*"
missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq $missing
else
    echo "Brevanox needs these Debian packages:$missing" >&2
    echo "Install them with:" >&2
    echo "    sudo apt-get install -y$missing" >&2
    exit 1
fi
