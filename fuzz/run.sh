#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs one of them.
#
#   bash fuzz/run.sh TARGET SECONDS [libFuzzer options...]   fuzz TARGET for SECONDS
#   bash fuzz/run.sh --check                                 build all, replay the seeds once
#
# TARGET is decoder_fuzz, chunking_fuzz, scanner_fuzz, frame_list_fuzz, satnogs_json_fuzz,
# live_session_fuzz, settings_fuzz or export_name_fuzz. New inputs go to
# build-fuzz/corpus/TARGET, crashes to build-fuzz/artifacts/. FUZZ_BUILD_DIR chooses another
# build folder, FUZZ_CXX another clang (clang++ by default); FUZZ_JOBS > 1 runs that many
# fuzzing processes side by side (libFuzzer's -fork). A target whose seed folder has a dictionary beside it
# (fuzz/FOLDER.dict) is given it.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$here/build-fuzz}
# Each target and the folder of fuzz/corpus/ that holds its seeds.
declare -A seed_folder=([decoder_fuzz]=captures [chunking_fuzz]=captures
                        [scanner_fuzz]=scanner [frame_list_fuzz]=lists
                        [satnogs_json_fuzz]=json
                        [live_session_fuzz]=captures
                        [settings_fuzz]=settings [export_name_fuzz]=names)
targets=("${!seed_folder[@]}")

usage() {
    echo "usage: bash fuzz/run.sh TARGET SECONDS [libFuzzer options...] | --check" >&2
    echo "targets: ${targets[*]}" >&2
    exit 2
}

configure_and_build() {
    CXX=${FUZZ_CXX:-clang++} cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTARN_FUZZ=ON -DTARN_SANITIZE=ON \
        -DTARN_BUILD_GUI=OFF -DTARN_BUILD_TESTS=OFF -DTARN_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "$@"
}

[ $# -ge 1 ] || usage
if [ "$1" = "--check" ]; then
    configure_and_build "${targets[@]}"
    for t in "${targets[@]}"; do
        "$build/bin/$t" -runs=0 "$here/fuzz/corpus/${seed_folder[$t]}"
    done
    exit 0
fi

[ $# -ge 2 ] || usage
target=$1
seconds=$2
shift 2
[ -n "${seed_folder[$target]:-}" ] || usage
configure_and_build "$target"

corpus=$build/corpus/$target
artifacts=$build/artifacts
mkdir -p "$corpus" "$artifacts"
options=(
    -max_total_time="$seconds"
    -max_len=16384            # room for frames beyond the 1025 bytes the reader keeps
    -malloc_limit_mb=64       # the decoder's memory is fixed: a big allocation is a fault
    -rss_limit_mb=1024
    -timeout=10
    -print_final_stats=1
    -artifact_prefix="$artifacts/$target-"
)
dictionary=$here/fuzz/${seed_folder[$target]}.dict
if [ -f "$dictionary" ]; then
    options+=(-dict="$dictionary")
fi
if [ "${FUZZ_JOBS:-1}" -gt 1 ]; then
    options+=(-fork="$FUZZ_JOBS")
fi
exec "$build/bin/$target" "${options[@]}" "$@" "$corpus" "$here/fuzz/corpus/${seed_folder[$target]}"
