#!/usr/bin/env bash
# Builds the project for another system and runs its tests there through an emulator:
#
#   bash scripts/cross.sh arm64     64-bit ARM Linux (a Raspberry Pi station), under qemu-user:
#                                   everything, the window program with Debian's arm64 Qt 6,
#                                   the uploads, and the Debian package
#   bash scripts/cross.sh windows   64-bit Windows, under wine: the part without Qt (the
#                                   decoding core, the file steps, tarn-tlm, make-samples)
#
# Installs the Debian packages that are missing, configures build-arm64/ or build-windows/ with
# the toolchain file of cmake/toolchains/, builds the programs and their tests, and runs the
# tests with ctest. The programs land as build-arm64/bin/ and build-windows/bin/tarn-tlm.exe,
# the package as build-arm64/tarn6-decoder_VERSION_arm64.deb. TARN_CROSS_JOBS sets the number
# of parallel jobs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
target=${1:-}
jobs=${TARN_CROSS_JOBS:-$(nproc 2>/dev/null || echo 2)}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

install_missing() {
    local missing=()
    for p in "$@"; do
        installed "$p" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        "${sudo_cmd[@]}" apt-get update
        DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
            "${missing[@]}"
    fi
}

# The Qt-free programs and the tests that run on Windows; the arm64 build builds everything.
windows_targets=(tarn-tlm make-samples decoding_tests capture_tests live_tests export_tests
    settings_tests hostile_tests tools_tests)

# configure_and_build BUILD TOOLCHAIN TARGETS... -- CMAKE_OPTIONS...   (no targets: all)
configure_and_build() {
    local build=$1 toolchain=$2 targets=()
    shift 2
    while [ "$1" != -- ]; do
        targets+=(--target "$1")
        shift
    done
    shift
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTARN_WERROR=ON -DTARN_BUILD_BENCH=OFF "$@"
    cmake --build "$build" -j "$jobs" "${targets[@]}"
}

# The kernel runs aarch64 programs through qemu when binfmt_misc knows them: a test that starts
# tarn-tlm starts an aarch64 program. Registered with F (the interpreter is opened now, so that
# it also serves inside containers) and O (the program is handed over open).
register_qemu() {
    local misc=/proc/sys/fs/binfmt_misc
    local entry=$misc/qemu-aarch64
    if [ ! -e "$entry" ]; then
        [ -e "$misc/register" ] ||
            "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc "$misc" 2>/dev/null || true
        # The ELF header of a 64-bit little-endian aarch64 program; the kernel reads the \x
        # escapes itself.
        local magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
        local mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
        local qemu
        qemu=$(command -v qemu-aarch64-static)
        if [ -e "$misc/register" ]; then
            printf '%s' ":qemu-aarch64:M::$magic:$mask:$qemu:OF" |
                "${sudo_cmd[@]}" tee "$misc/register" >/dev/null 2>&1 || true
        fi
    fi
    if [ -e "$entry" ] && ! grep -qx enabled "$entry"; then
        echo 1 | "${sudo_cmd[@]}" tee "$entry" >/dev/null 2>&1 || true
    fi
    if [ ! -e "$entry" ] || ! grep -qx enabled "$entry"; then
        cat >&2 <<END
cross.sh: the kernel cannot run aarch64 programs through qemu: binfmt_misc could not be
mounted at $misc, or qemu-aarch64 could not be registered or enabled there. The tests start
aarch64 programs of their own, which needs this once as root or with sudo (in a container:
--privileged). As root:
    mount -t binfmt_misc binfmt_misc $misc
    update-binfmts --enable qemu-aarch64     (from the package binfmt-support)
and run this script again.
END
        exit 1
    fi
}

retry=()
case "$target" in
arm64)
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        "${sudo_cmd[@]}" dpkg --add-architecture arm64
        "${sudo_cmd[@]}" apt-get update
    fi
    # CLI11 and nlohmann-json are headers only: the host's serve every system. Qt's build tools
    # (moc, uic, rcc) are the host's, found through its qt6-base-dev, which Debian's multiarch
    # installs beside the arm64 one. The programs a test starts beside itself (influxd, mosquitto,
    # direwolf, gen_packets) are the host's too: the kernel runs them natively, next to the
    # arm64 test under qemu. The rest is what the tests of the installed tree and the package
    # use.
    install_missing cmake make pkg-config g++-aarch64-linux-gnu qemu-user-static libcli11-dev \
        nlohmann-json3-dev qt6-base-dev \
        libc6-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libhwy-dev:arm64 libsqlite3-dev:arm64 \
        qt6-base-dev:arm64 libqcustomplot-dev:arm64 libcurl4-openssl-dev:arm64 \
        libmosquitto-dev:arm64 \
        influxdb mosquitto mosquitto-clients direwolf fonts-liberation2 \
        help2man dpkg-dev lintian desktop-file-utils appstream file shared-mime-info xdg-utils \
        libfile-mimeinfo-perl
    register_qemu
    build=build-arm64
    configure_and_build "$build" cmake/toolchains/linux-arm64.cmake -- -DTARN_EXPECTED_SCANNER=NEON
    ;;
windows)
    install_missing cmake make g++-mingw-w64-x86-64-posix wine64 googletest libcli11-dev \
        nlohmann-json3-dev
    build=build-windows
    # Debian's wine64 puts its programs beside each other, off the PATH.
    wine=/usr/lib/wine/wine64
    [ -x "$wine" ] || wine=$(command -v wine64)
    wineserver=${wine%/*}/wineserver64
    [ -x "$wineserver" ] || wineserver=${wine%/*}/wineserver
    export WINEDEBUG=-all
    # One wine server serves every program of the run, until a minute after the last (unless
    # one runs already). Wine makes its prefix (~/.wine) at its first start: once, here, not in
    # several programs at once when the build runs the tests to list them.
    "$wineserver" -p60 2>/dev/null || true
    "$wine" wineboot -u >/dev/null 2>&1
    # Debian has no GoogleTest for mingw: it is built from Debian's sources into the build tree.
    gtest=$here/$build/googletest
    if [ ! -e "$gtest/install/lib/libgtest.a" ]; then
        cmake -S /usr/src/googletest -B "$gtest/build" \
            -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/windows-x86_64.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest/install" >/dev/null
        cmake --build "$gtest/build" -j "$jobs"
        cmake --install "$gtest/build" >/dev/null
    fi
    # Debian has no Qt, libcurl or libmosquitto for mingw: the window program and the uploads
    # are left out.
    configure_and_build "$build" cmake/toolchains/windows-x86_64.cmake "${windows_targets[@]}" -- \
        -DTARN_BUILD_GUI=OFF -DTARN_BUILD_UPLINK=OFF \
        -DGTest_DIR="$gtest/install/lib/cmake/GTest" -DTARN_EXPECTED_SCANNER=portable
    # Under load wine now and then fails to start a program ("Internal error", or a test
    # program that prints nothing at all); a test that fails is run once more.
    retry=(--repeat until-pass:2)
    ;;
*)
    echo "usage: bash scripts/cross.sh arm64|windows" >&2
    exit 2
    ;;
esac

# A test without a limit of its own gets five minutes, so that an emulator that hangs fails
# the run instead of stopping it.
# The window tests draw on Qt's offscreen platform.
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 \
    "${retry[@]}"

if [ "$target" = arm64 ]; then
    # The package, as the amd64 one is made (packaging/CMakeLists.txt): its Depends read off
    # the arm64 programs by dpkg-shlibdeps.
    (cd "$build" && cpack -G DEB)
fi
