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
    libhwy-dev libsqlite3-dev libcli11-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev libqcustomplot-dev
    libcurl4-openssl-dev libmosquitto-dev nlohmann-json3-dev
    fonts-liberation2 help2man dpkg-dev
)
if [ "$action" = test ]; then
    # The fuzz targets are built (not run) with clang and its libFuzzer runtime; the tests
    # of the installed tree validate the desktop entry and the metainfo, and ask xdg-mime
    # (through File::MimeInfo) for the file type of KISS captures in the MIME database; the
    # test of the Debian package runs lintian over it.
    packages+=(clang libclang-rt-14-dev desktop-file-utils appstream file
               shared-mime-info xdg-utils libfile-mimeinfo-perl lintian)
    # The real servers the upload tests write to: InfluxDB 1.x and a Mosquitto broker.
    packages+=(influxdb mosquitto mosquitto-clients)
    # The TNC of the end-to-end tests of tarn-tlm live: Dire Wolf and its gen_packets.
    packages+=(direwolf)
fi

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

    # The same suite once more under the address, leak and undefined-behaviour sanitizers.
    asan_build=${TARN_ASAN_BUILD_DIR:-build-asan}
    cmake -S . -B "$asan_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_WERROR=ON \
        -DTARN_SANITIZE=ON -DTARN_BUILD_BENCH=OFF
    cmake --build "$asan_build" -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        QT_QPA_PLATFORM=offscreen ctest --test-dir "$asan_build" --output-on-failure -j "$jobs"

    # The senders of a live session run on a thread of their own beside the window's: their
    # tests once more under the thread sanitizer.
    tsan_build=${TARN_TSAN_BUILD_DIR:-build-tsan}
    cmake -S . -B "$tsan_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_WERROR=ON \
        -DTARN_SANITIZE_THREAD=ON -DTARN_BUILD_GUI=OFF -DTARN_BUILD_BENCH=OFF
    cmake --build "$tsan_build" -j "$jobs" --target uplink_tests
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        "$tsan_build/bin/uplink_tests" --gtest_filter='UplinkThreadTest.*'

    # The fuzz targets still build and pass their seed captures (fuzzing itself: fuzz/README.md).
    FUZZ_BUILD_DIR=${TARN_FUZZ_BUILD_DIR:-$here/build-fuzz} bash fuzz/run.sh --check
    ;;
*)
    echo "usage: bash scripts/setup.sh start|test" >&2
    exit 2
    ;;
esac
