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
# Beside the ways, what bounds the scaling: the CPU time each way spends in
# all (user + system, children included; a way whose threads or processes
# run slower side by side spends more), how well the machine itself scales
# (one process a core at once, each converting its share of distinct files
# with -j 1, against one such process alone), the best a batch of equal files can do (each thread
# converts whole files: files / ceil(files / cores)), and the load average
# before and after.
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

load() { cut -d' ' -f1 /proc/loadavg; }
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

# The machine alone: one process converting its share of the files (-j 1,
# files / cores of them) alone, then one such process per core at once on
# distinct files. "x" is cores * alone / together, "cpu" the CPU time of
# one process side by side against alone.
share=$((files / cores))
one_share() {  # process
  local i names=()
  for ((i = $1 * share; i < ($1 + 1) * share; i++)); do names+=("$work/in/p$i.nc"); done
  "$millnci" -q -j 1 -o "$work/out/" "${names[@]}" </dev/null
}
alone_and_together() {
  local t0 t1 t2 k alone together
  fresh
  t0=$(now); alone=$({ time one_share 0 >&3 2>&4; } 2>&1); t1=$(now)
  fresh
  together=$({ time {
    for ((k = 0; k < cores; k++)); do one_share "$k" & done
    wait
  } >&3 2>&4; } 2>&1)
  t2=$(now)
  for ((k = 0; k < cores * share; k++)); do
    cmp -s "$work/out/p$k.NCI" "$work/expected.nci" || { echo "machine: out/p$k.NCI differs" >&2; exit 1; }
  done
  awk -v c="$cores" -v a=$((t1 - t0)) -v b=$((t2 - t1)) -v ca="$alone" -v ct="$together" \
    'BEGIN {split(ca, x, " "); split(ct, y, " ");
            printf "%.2f/%.2f", c * a / b, (y[1] + y[2]) / c / (x[1] + x[2])}'
}

declare -A times syncs cpus
ways=(batch_j1 batch_jn shell_loop xargs_p)
machine=""
load_before=$(load)
TIMEFORMAT='%U %S'
for ((r = 0; r < runs; r++)); do
  for way in "${ways[@]}"; do
    fresh
    t0=$(now); cpu=$({ time "$way" >&3 2>&4; } 2>&1); t1=$(now)
    check "$way"
    times[$way]+=" $(((t1 - t0) / 1000000))"
    cpus[$way]+=" $(awk -v u="${cpu% *}" -v s="${cpu#* }" 'BEGIN {printf "%d", (u + s) * 1000}')"
    if [[ $way == batch_* ]]; then syncs[$way]+=" $(sed -n 's/.*(sync \([0-9.]*\) s).*/\1/p' "$work/summary")"; fi
  done 3>&1 4>&2
  if ((share > 0)); then machine+=" $(alone_and_together 3>&1 4>&2)"; fi
done
load_after=$(load)
# Each way's times are one string of numbers: unquoted, a list.
j1=$(median ${times[batch_j1]})
printf '%-26s %10s %10s %10s %12s\n' "way ($runs runs, median)" "ms" "x -j 1" "cpu ms" "sync s"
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
  printf '%-26s %10s %10s %10s %12s\n' "$label" "$m" "$(awk -v a="$j1" -v b="$m" 'BEGIN {printf "%.2f", a / b}')" "$(median ${cpus[$way]})" "$s"
done
if [[ -n $machine ]]; then
  x=$(median $(printf '%s\n' $machine | cut -d/ -f1))
  c=$(median $(printf '%s\n' $machine | cut -d/ -f2))
  echo "the machine: $cores processes of $share files (-j 1) at once $x x one alone, each one's CPU time $c x alone's"
fi
echo "at best with whole files on $cores threads: $(awk -v f="$files" -v c="$cores" 'BEGIN {r = int((f + c - 1) / c); printf "%.2f", f / r}') x -j 1 ($files files in $(((files + cores - 1) / cores)) rounds)"
echo "load average before $load_before, after $load_after"
echo "every output identical to a single run of its file; goal: -j $cores at least $(awk -v c="$cores" 'BEGIN {printf "%.1f", 0.7 * c}') x -j 1, and faster than xargs -P $cores"
