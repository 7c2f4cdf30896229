#!/bin/bash
# Makes the README's pictures from the scripts in docs/screenshots/: each runs in a scratch
# directory (with NAME.prf as its settings file when there is one) and its shot lands in
# docs/images/.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/brevanox
mkdir -p docs/images
for script in docs/screenshots/*.txt; do
    name=$(basename "$script" .txt)
    dir=$(mktemp -d)
    [ -f "docs/screenshots/$name.prf" ] && cp "docs/screenshots/$name.prf" "$dir/BREVANOX.PRF"
    (cd "$dir" && "$bin" --script "$OLDPWD/$script" >/dev/null)
    cp "$dir"/*.png docs/images/
    rm -rf "$dir"
    echo "docs/images/$name.png"
done
