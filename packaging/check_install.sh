#!/usr/bin/env bash
# The installed tree: `cmake --install` into a scratch prefix, then the program's directory,
# the link on the PATH, tarn-tlm, the man page, the desktop entry, the metainfo and the icons.
#
#   check_install.sh BUILD_DIR SOURCE_DIR APP_ID WITH_GUI
set -euo pipefail
build=$1 source=$2 app_id=$3 gui=$4
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$root/usr" > /dev/null
prefix=$root/usr

"$prefix/bin/tarn-tlm" --version | grep -q '^tarn-tlm ' || fail "tarn-tlm --version"
"$prefix/bin/tarn-tlm" summary "$source"/samples/*.kss | grep -q 'records  *10$' ||
    fail "tarn-tlm does not decode the samples from the installed tree"
[ -f "$prefix/share/man/man1/tarn-tlm.1" ] || fail "no man page"
[ -f "$prefix/share/doc/tarn6-decoder/copyright" ] || fail "no copyright file"

if [ "$gui" = 1 ]; then
    program_dir=$prefix/lib/tarn6-decoder
    for f in tarn-decoder nconvert; do
        [ -x "$program_dir/$f" ] || fail "$f is not in the program's directory"
    done
    grep -q '^SCREENSHOT=YES' "$program_dir/conf.ini" || fail "no default conf.ini"
    [ "$(readlink -f "$prefix/bin/tarn-decoder")" = "$(readlink -f "$program_dir/tarn-decoder")" ] ||
        fail "bin/tarn-decoder does not lead to the program's directory"
    [ ! -e "$prefix/bin/nconvert" ] || fail "nconvert must not be on the PATH"
    desktop-file-validate "$prefix/share/applications/$app_id.desktop"
    appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" > /dev/null
    for size in 16 32 48 64 128 256; do
        icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
        file "$icon" | grep -q "PNG image data, $size x $size" || fail "icon of $size pixels"
    done
    # The installed program starts and keeps running until it is stopped.
    status=0
    timeout 3 "$prefix/bin/tarn-decoder" || status=$?
    [ "$status" = 124 ] || fail "tarn-decoder ended by itself with status $status"
fi
echo "installed tree is complete"
