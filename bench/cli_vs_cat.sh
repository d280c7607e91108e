#!/usr/bin/env bash
# Times `tarn-tlm csv` on a synthetic capture beside `cat FILE > /dev/null`, both reading from
# the page cache.
#
#   bash bench/cli_vs_cat.sh BUILD_DIR [MEGABYTES]
set -euo pipefail
build=${1:?usage: cli_vs_cat.sh BUILD_DIR [MEGABYTES]}
megabytes=${2:-128}
file=$(mktemp --suffix=.kss)
trap 'rm -f "$file"' EXIT
"$build/bin/bench-write-capture" "$file" "$megabytes"
cat "$file" > /dev/null  # into the page cache
if command -v hyperfine > /dev/null; then
    hyperfine --warmup 1 --runs 5 "cat $file > /dev/null" "$build/bin/tarn-tlm csv $file > /dev/null"
else
    for cmd in "cat $file" "$build/bin/tarn-tlm csv $file"; do
        echo "$cmd"
        for _ in 1 2 3; do
            /usr/bin/time -f "  %e s elapsed, %M KiB max RSS" $cmd > /dev/null
        done
    done
fi
