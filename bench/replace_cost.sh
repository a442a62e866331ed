#!/usr/bin/env bash
# What the safe replacement of the NCI file costs: the unattended conversion
# of the generated 1,000,000-line program over an existing NCI file, timed
# alternately with another build of millnci given for comparison (one that
# truncates in place), and the time the two fsync calls take, read from
# strace (-T) on one run.
#
#   bench/replace_cost.sh [BUILD_DIR] [RUNS] [OTHER_MILLNCI]
set -euo pipefail
source "$(dirname "$0")/bench_lib.sh"
build=${1:-build}
runs=${2:-9}
other=${3:-}
millnci=$build/millnci
generate=$build/bench/millnci_generate
work=$(mktemp -d "${BENCH_DIR:-$PWD}/replace-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$generate" 1000000 "$work/big.nc"
# Over an existing NCI file, as a repeated conversion does.
convert() { printf y | "$1" "$work/big.nc" "$work/out" 1 >/dev/null 2>&1; }
convert "$millnci"
safe=()
plain=()
for ((i = 0; i < runs; i++)); do
  t0=$(now); convert "$millnci"; t1=$(now)
  safe+=($(((t1 - t0) / 1000)))
  if [ -n "$other" ]; then convert "$other"; t2=$(now); plain+=($(((t2 - t1) / 1000))); fi
done
echo "file system: $(df -T "$work" | awk 'NR == 2 {print $2}'), NCI file $(($(stat -c %s "$work/out.NCI") / 1024)) KiB"
echo "safe replacement: median $(median "${safe[@]}") us of $runs runs"
[ -n "$other" ] && echo "$other: median $(median "${plain[@]}") us"
if command -v strace >/dev/null; then
  printf y >"$work/yes"
  strace -T -e trace=fsync,rename -o "$work/trace" "$millnci" "$work/big.nc" "$work/out" 1 \
    <"$work/yes" >/dev/null 2>&1
  echo "system calls of one run (seconds in <>):"
  sed 's/^/  /' "$work/trace" | grep -v '^  +++'
fi
