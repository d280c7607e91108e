#!/usr/bin/env bash
# The Debian package: built with CPack, its dependencies read, extracted into a scratch root,
# and tarn-tlm started from there.
#
#   check_deb.sh BUILD_DIR WITH_GUI
set -euo pipefail
build=$1 gui=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
if [ "$gui" = 1 ]; then
    for lib in libqt6widgets6 libqt6gui6 libqt6core6 libqcustomplot; do
        grep -q "$lib" <<< "$depends" || fail "the package does not depend on $lib"
    done
fi
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/tarn-tlm" --version | grep -q '^tarn-tlm ' || fail "tarn-tlm from the package"
if [ "$gui" = 1 ]; then
    [ -x "$work/root/usr/lib/tarn6-decoder/nconvert" ] || fail "no converter in the package"
    [ -L "$work/root/usr/bin/tarn-decoder" ] || fail "no link to the program"
    # Only the file type's description: the MIME database is the package triggers' to build.
    [ -f "$work/root/usr/share/mime/packages/invalid.tarn6.Decoder.xml" ] ||
        fail "no file type for KISS captures in the package"
    [ ! -e "$work/root/usr/share/mime/mime.cache" ] || fail "the package holds a MIME database"
fi
echo "package $(basename "$deb") is complete"
