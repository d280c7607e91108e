#!/usr/bin/env bash
# The installed tree: `cmake --install` into a scratch prefix, then the program's directory,
# the link on the PATH, tarn-tlm, the man page, the desktop entry, the file type of KISS
# captures, the metainfo and the icons.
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
"$prefix/bin/tarn-tlm" summary - < "$source"/samples/tarn6-2026-03-14-a.kss | grep -q '^-:$' ||
    fail "tarn-tlm does not read standard input"
[ -f "$prefix/share/man/man1/tarn-tlm.1.gz" ] || fail "no man page"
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
    [ -f "$prefix/share/man/man1/tarn-decoder.1.gz" ] || fail "no man page of tarn-decoder"
    "$prefix/bin/tarn-decoder" --version | grep -q '^tarn-decoder ' || fail "tarn-decoder --version"
    desktop=$prefix/share/applications/$app_id.desktop
    desktop-file-validate "$desktop"
    grep -qx 'Exec=tarn-decoder %F' "$desktop" || fail "the desktop entry passes no files"
    grep -qx 'MimeType=application/x-kiss-capture;' "$desktop" ||
        fail "the desktop entry names no file type"
    # The file type of KISS captures, as a file manager sees it once the MIME database has been
    # rebuilt, which a package's triggers do: xdg-mime with no desktop of its own asks the
    # database through File::MimeInfo.
    [ -f "$prefix/share/mime/packages/$app_id.xml" ] || fail "no file type for KISS captures"
    # (It warns that the scratch prefix is not among the XDG data directories.)
    update-mime-database "$prefix/share/mime" 2> /dev/null
    cp "$source"/samples/tarn6-2026-03-14-a.kss "$root/pass.kss"
    type=$(env XDG_CURRENT_DESKTOP=X-Generic XDG_DATA_HOME="$root/no-user-data" \
        XDG_DATA_DIRS="$prefix/share:/usr/share" xdg-mime query filetype "$root/pass.kss")
    [ "$type" = application/x-kiss-capture ] || fail "xdg-mime gives '$type' for a KISS capture"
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
