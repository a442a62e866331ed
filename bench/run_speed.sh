#!/usr/bin/env bash
# Times the unattended conversion of a generated 1,000,000-line mill program
# side by side with the plain line copier, measures peak memory, and counts
# instructions per input line of both on a 100,000-line program (valgrind),
# which does not depend on the machine's load.
#
#   bench/run_speed.sh [BUILD_DIR] [RUNS]
set -euo pipefail
source "$(dirname "$0")/bench_lib.sh"
build=${1:-build}
runs=${2:-5}
millnci=$build/millnci
generate=$build/bench/millnci_generate
copier=$build/bench/millnci_line_copier
require_built make "$millnci" "$generate" "$copier"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$generate" 1000000 "$work/big.nc"
"$generate" 100000 "$work/small.nc"
lines=$(wc -l <"$work/big.nc")
echo "input: $lines lines, $(($(stat -c %s "$work/big.nc") / 1024)) KiB"

# The diagnostics the conversion writes on stderr are not shown.
convert() { rm -f "$work/out.NCI"; "$millnci" "$1" "$work/out" 1 </dev/null >/dev/null 2>&1; }
copy() { "$copier" "$1" "$work/copy.txt"; }

# Alternate the two so that a swing in the machine's speed hits both alike.
# Each starts with nothing waiting to be written (sync, not timed): the
# copier leaves its 30 MB for the system to write later, and the
# conversion, which puts its file on the disk before it ends, would otherwise
# wait for those bytes as well as its own.
convert_times=()
copy_times=()
for ((i = 0; i < runs; i++)); do
  sync; t0=$(now); copy "$work/big.nc"; t1=$(now)
  sync; t2=$(now); convert "$work/big.nc"; t3=$(now)
  copy_times+=($(((t1 - t0) / 1000)))
  convert_times+=($(((t3 - t2) / 1000)))
done
cm=$(median "${convert_times[@]}"); pm=$(median "${copy_times[@]}")
cb=$(best "${convert_times[@]}"); pb=$(best "${copy_times[@]}")
awk -v cm="$cm" -v pm="$pm" -v cb="$cb" -v pb="$pb" -v n="$lines" 'BEGIN {
  printf "conversion: median %.3f s, best %.3f s (%.2f million lines/s)\n", cm/1e6, cb/1e6, n/cb;
  printf "line copier: median %.3f s, best %.3f s\n", pm/1e6, pb/1e6;
  printf "ratio conversion/copier: median %.2f, best-to-best %.2f\n", cm/pm, cb/pb }'

rm -f "$work/out.NCI"
mem_convert=$(/usr/bin/time -f %M "$millnci" "$work/big.nc" "$work/out" 1 2>&1 </dev/null >/dev/null | tail -1)
mem_copy=$(/usr/bin/time -f %M "$copier" "$work/big.nc" "$work/copy.txt" 2>&1 | tail -1)
echo "peak memory (max RSS): conversion $mem_convert KiB, copier $mem_copy KiB"

if command -v valgrind >/dev/null; then
  small_lines=$(wc -l <"$work/small.nc")
  refs() { valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null "$@" 2>&1 </dev/null |
             awk '/I *refs/ {gsub(",", "", $NF); print $NF}'; }
  rm -f "$work/out.NCI"
  ic=$(refs "$millnci" "$work/small.nc" "$work/out" 1)
  ip=$(refs "$copier" "$work/small.nc" "$work/copy.txt")
  awk -v ic="$ic" -v ip="$ip" -v n="$small_lines" 'BEGIN {
    printf "instructions per line (%d lines): conversion %.0f, copier %.0f, ratio %.2f\n", n, ic/n, ip/n, ic/ip }'
fi
