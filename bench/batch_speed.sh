#!/usr/bin/env bash
# Many files at once, side by side in one run: 64 copies of a 100,000-line
# mill program converted by one batch run with -j 1 and with -j the number
# of cores, by a shell loop of single runs and by xargs -P of single runs
# with the same count. Input and output on tmpfs (/dev/shm); each way's
# output is checked against a single run of the file. The batch's summary
# line gives the time its threads spent in fsync and rename ("sync", per
# thread). BATCH_BENCH_DIR=/some/disk/folder measures on a disk instead.
# The single runs get -q: their diagnostic lines would flood the terminal.
#
#   bench/batch_speed.sh [BUILD_DIR] [RUNS] [FILES] [LINES]
set -euo pipefail
source "$(dirname "$0")/bench_lib.sh"
build=${1:-build}
runs=${2:-3}
files=${3:-64}
lines=${4:-100000}
millnci=$(realpath "$build/millnci")
generate=$build/bench/millnci_generate
require_built "make bench" "$millnci" "$generate"
cores=$(nproc)
base=${BATCH_BENCH_DIR:-/dev/shm}
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/millnci-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
"$generate" "$lines" "$work/program.nc"
for ((i = 0; i < files; i++)); do cp "$work/program.nc" "$work/in/p$i.nc"; done
"$millnci" -q -o - "$work/program.nc" >"$work/expected.nci" </dev/null
echo "$files files of $lines lines ($(($(stat -c %s "$work/program.nc") / 1024)) KiB each) on $(df --output=fstype "$work" | tail -1), $cores cores"

fresh() { rm -rf "$work/out"; mkdir "$work/out"; }
check() {  # way
  local f
  for ((i = 0; i < files; i++)); do
    cmp -s "$work/out/p$i.NCI" "$work/expected.nci" || { echo "$1: out/p$i.NCI differs" >&2; exit 1; }
  done
}
batch_j1() { "$millnci" -j 1 -o "$work/out/" "$work"/in/*.nc </dev/null 2>"$work/summary"; }
batch_jn() { "$millnci" -j "$cores" -o "$work/out/" "$work"/in/*.nc </dev/null 2>"$work/summary"; }
shell_loop() {
  local f
  for f in "$work"/in/*.nc; do "$millnci" -q -o "$work/out/" "$f" </dev/null; done
}
xargs_p() {
  printf '%s\0' "$work"/in/*.nc | xargs -0 -n 1 -P "$cores" "$millnci" -q -o "$work/out/"
}

declare -A times syncs
ways=(batch_j1 batch_jn shell_loop xargs_p)
for ((r = 0; r < runs; r++)); do
  for way in "${ways[@]}"; do
    fresh
    t0=$(now); "$way"; t1=$(now)
    check "$way"
    times[$way]+=" $(((t1 - t0) / 1000000))"
    if [[ $way == batch_* ]]; then syncs[$way]+=" $(sed -n 's/.*(sync \([0-9.]*\) s).*/\1/p' "$work/summary")"; fi
  done
done
# Each way's times are one string of numbers: unquoted, a list.
j1=$(median ${times[batch_j1]})
printf '%-26s %10s %10s %12s\n' "way ($runs runs, median)" "ms" "x -j 1" "sync s"
for way in "${ways[@]}"; do
  m=$(median ${times[$way]})
  label=$way
  case $way in
    batch_j1) label="millnci -j 1 -o out/" ;;
    batch_jn) label="millnci -j $cores -o out/" ;;
    shell_loop) label="shell loop of single runs" ;;
    xargs_p) label="xargs -P $cores single runs" ;;
  esac
  s=""
  [[ -n ${syncs[$way]:-} ]] && s=$(median ${syncs[$way]})
  printf '%-26s %10s %10s %12s\n' "$label" "$m" "$(awk -v a="$j1" -v b="$m" 'BEGIN {printf "%.2f", a / b}')" "$s"
done
echo "every output identical to a single run of its file; goal: -j $cores at least $(awk -v c="$cores" 'BEGIN {printf "%.1f", 0.7 * c}') x -j 1, and faster than xargs -P $cores"
