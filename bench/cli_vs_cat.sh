#!/usr/bin/env bash
# Times `tarn-tlm csv FILE > /dev/null` and `tarn-tlm csv -o OUT FILE` beside
# `cat FILE > /dev/null`, all reading the capture from the page cache, for both kinds of
# benchmark capture (bench-write-capture: "synthetic" with binary stamps, "noisy" with text
# stamps and noise between frames) at each size, and prints a Markdown table: the best of
# RUNS runs of each command, taking turns, the ratio to cat, the throughput, and the peak
# memory (maximum resident set size from GNU time, when /usr/bin/time is installed).
#
#   bash bench/cli_vs_cat.sh BUILD_DIR [MEGABYTES...]     (default: 10 100 1024)
#
# RUNS (default 7) sets the number of runs; TMPDIR the folder of the captures (it needs room
# for the largest capture and its CSV).
set -euo pipefail
build=${1:?usage: cli_vs_cat.sh BUILD_DIR [MEGABYTES...]}
shift
sizes=("$@")
((${#sizes[@]})) || sizes=(10 100 1024)
runs=${RUNS:-7}
tlm=$build/bin/tarn-tlm
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Microseconds taken by one run of the command, output to /dev/null (bash's own clock, so
# that no process is started around the command).
micros() {
    local start end
    start=${EPOCHREALTIME/[.,]/}
    "$@" > /dev/null
    end=${EPOCHREALTIME/[.,]/}
    echo $((end - start))
}

min() {
    printf '%s\n' "$@" | sort -n | head -1
}

peak_kib() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1
    else
        echo "-"
    fi
}

echo "Processor: $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -1)"
echo "Processors this program may use: $(nproc)"
echo "Scanner: $("$build/bin/decoding_bench" --benchmark_filter='BM_MarkKissBytes/portable:0$' \
    2>/dev/null | awk '/BM_MarkKissBytes/ {print $NF}')"
echo
echo "| capture | MB | cat ms | csv ms | csv / cat | csv MB/s | csv -o ms | csv -o / cat | csv -o MB/s | peak RSS KiB |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for kind in synthetic noisy; do
    for mb in "${sizes[@]}"; do
        file=$dir/$kind-$mb.kss
        out=$dir/$kind-$mb.csv
        "$build/bin/bench-write-capture" "$file" "$mb" "$kind"
        cat "$file" > /dev/null  # into the page cache
        cat_us=() csv_us=() out_us=()
        for ((r = 0; r < runs; ++r)); do
            cat_us+=("$(micros cat "$file")")
            csv_us+=("$(micros "$tlm" csv "$file")")
            out_us+=("$(micros "$tlm" csv -o "$out" "$file")")
        done
        c=$(min "${cat_us[@]}")
        t=$(min "${csv_us[@]}")
        o=$(min "${out_us[@]}")
        peak=$(peak_kib "$tlm" csv "$file")
        awk -v kind="$kind" -v mb="$mb" -v c="$c" -v t="$t" -v o="$o" -v peak="$peak" 'BEGIN {
            printf "| %s | %d | %.1f | %.1f | %.2f | %.0f | %.1f | %.2f | %.0f | %s |\n",
                kind, mb, c / 1000, t / 1000, t / c, mb * 1048576 / 1e6 / (t / 1e6),
                o / 1000, o / c, mb * 1048576 / 1e6 / (o / 1e6), peak }'
        rm -f "$file" "$out"
    done
done
