#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), builds it, and then
# starts the program (`start`) or runs every test (`test`).
#
#   bash scripts/setup.sh start
#   bash scripts/setup.sh test
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
action=${1:-start}
build=${TARN_BUILD_DIR:-build}

packages=(
    build-essential cmake pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev libqcustomplot-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
case "$action" in
start)
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" -j "$jobs"
    if [ -x "$build/bin/tarn-decoder" ]; then
        exec "$build/bin/tarn-decoder"
    fi
    "$build/bin/tarn-tlm" summary samples/*.kss
    "$build/bin/tarn-tlm" csv samples/*.kss
    ;;
test)
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_WERROR=ON
    cmake --build "$build" -j "$jobs"
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j "$jobs"
    ;;
*)
    echo "usage: bash scripts/setup.sh start|test" >&2
    exit 2
    ;;
esac
