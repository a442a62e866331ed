#!/usr/bin/env bash
# Instructions per line of the conversion of the generated 100,000-line mill
# program with the diagnostics watching and without, counted by valgrind
# cachegrind (independent of the machine's load), and the NCI files of both
# compared byte for byte.
#   bench/diagnostics_cost.sh [BUILD-DIR]
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/millnci_generate" 100000 "$work/small.nc"
lines=$(wc -l <"$work/small.nc")
refs() { valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null "$@" 2>&1 </dev/null |
           awk '/I *refs/ {gsub(",", "", $NF); print $NF}'; }
off=$(refs "$build/bench/millnci_diagnostics_cost" "$work/small.nc" "$work/off.nci" off)
on=$(refs "$build/bench/millnci_diagnostics_cost" "$work/small.nc" "$work/on.nci" on)
report=$(refs "$build/bench/millnci_diagnostics_cost" "$work/small.nc" "$work/on.nci" on "$work/r.json")
cmp "$work/off.nci" "$work/on.nci"
"$build/bench/millnci_diagnostics_cost" "$work/small.nc" "$work/on.nci" on
awk -v off="$off" -v on="$on" -v report="$report" -v n="$lines" 'BEGIN {
  printf "instructions per line (%d lines): diagnostics off %.0f, on %.0f (ratio %.3f), on with the report'"'"'s path figures %.0f (ratio %.3f)\n", n, off/n, on/n, on/off, report/n, report/off }'
