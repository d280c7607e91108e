#!/usr/bin/env bash
# The Debian package: built with CPack, its architecture, its files and its dependencies read,
# the dependencies resolved against the system's package lists as `apt install ./PACKAGE`
# would, lintian run over it, and tarn-tlm started from it. In the cross build for arm64 the
# package is the arm64 one, and tarn-tlm runs through qemu.
#
#   check_deb.sh BUILD_DIR WITH_GUI ARCHITECTURE WITH_UPLOADS WITH_ARCHIVE
set -euo pipefail
build=$1 gui=$2 arch=$3 uploads=$4 archive=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/*.deb)
[ "$(basename "$deb")" = "tarn6-decoder_$(dpkg-deb -f "$deb" Version)_$arch.deb" ] ||
    fail "the package is named $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
    fail "the package is for $(dpkg-deb -f "$deb" Architecture), not $arch"

# The libraries are the ones dpkg-shlibdeps read off the programs, for the package's
# architecture; only the fonts and Qt's platform plugins are named by hand.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
libraries=(libc6 libstdc++6)
[ "$gui" = 1 ] && libraries+=(libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqcustomplot2.1-qt6)
[ "$uploads" = 1 ] && libraries+=(libcurl4 libmosquitto1)
[ "$archive" = 1 ] && libraries+=(libsqlite3-0)
# On x86-64 the program picks its vector code itself; on ARM Highway's library does.
[ "$arch" = arm64 ] && libraries+=(libhwy1)
for lib in "${libraries[@]}"; do
    awk -F', ' -v lib="$lib (>= " '{ for (i = 1; i <= NF; i++) if (index($i, lib) == 1) found = 1 }
        END { exit !found }' <<< "$depends" ||
        fail "the package does not depend on a version of $lib"
done
grep -q 'fonts-liberation2 | fonts-liberation | fonts-urw-base35' <<< "$depends" ||
    fail "the package does not depend on a face of Arial's widths"
if [ "$gui" = 1 ]; then
    grep -Eq "(^|, )qt6-qpa-plugins(,|$)" <<< "$depends" ||
        fail "the package does not depend on Qt's platform plugins"
fi
# Every dependency can be had for the package's architecture (on a machine with that
# architecture, or with it added to dpkg's, as for the cross build).
apt-get install -s --no-install-recommends "$deb" > "$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "the dependencies cannot be installed"; }

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' > "$work/contents"
expect=(/usr/bin/tarn-tlm /usr/share/man/man1/tarn-tlm.1.gz
    /usr/share/doc/tarn6-decoder/copyright /usr/share/doc/tarn6-decoder/changelog.gz
    /usr/share/doc/tarn6-decoder/README.md)
if [ "$gui" = 1 ]; then
    expect+=(/usr/bin/tarn-decoder /usr/share/man/man1/tarn-decoder.1.gz
        /usr/lib/tarn6-decoder/tarn-decoder /usr/lib/tarn6-decoder/nconvert
        /usr/lib/tarn6-decoder/conf.ini
        /usr/share/applications/invalid.tarn6.Decoder.desktop
        /usr/share/metainfo/invalid.tarn6.Decoder.metainfo.xml
        /usr/share/mime/packages/invalid.tarn6.Decoder.xml)
    for size in 16 22 24 32 48 64 128 256; do
        expect+=("/usr/share/icons/hicolor/${size}x${size}/apps/invalid.tarn6.Decoder.png")
    done
fi
for f in "${expect[@]}"; do
    grep -qx "$f" "$work/contents" || fail "$f is not in the package"
done
# Only the file type's description: the MIME database is the package triggers' to build.
! grep -q '^/usr/share/mime/mime.cache$' "$work/contents" || fail "the package holds a MIME database"
! grep -q '^/usr/bin/nconvert$' "$work/contents" || fail "nconvert must not be on the PATH"

# lintian's errors fail the check; its warnings are shown.
lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian finds errors in the package"; }
cat "$work/lintian.log"

dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/tarn-tlm" --version | grep -q '^tarn-tlm ' || fail "tarn-tlm from the package"
if [ "$gui" = 1 ]; then
    [ -x "$work/root/usr/lib/tarn6-decoder/nconvert" ] || fail "the converter is not executable"
    [ "$(readlink "$work/root/usr/bin/tarn-decoder")" = ../lib/tarn6-decoder/tarn-decoder ] ||
        fail "bin/tarn-decoder does not lead to the program's directory"
fi
echo "package $(basename "$deb") is complete"
