#!/usr/bin/env bash
# The cost of the SVG preview (--plot) on the generated 1,000,000-line
# program: the unattended conversion timed with and without it, alternating
# so that a swing in the machine's speed hits both alike, the SVG's size,
# and the peak memory and the processor time (user and system, over all the
# drawing's threads) of both runs. Then the pictures on their own
# (millnci_plot_speed, fed the same kind of toolpath without a conversion).
#
#   bench/run_plot.sh [BUILD_DIR] [RUNS]
set -euo pipefail
source "$(dirname "$0")/bench_lib.sh"
build=${1:-build}
runs=${2:-5}
millnci=$build/millnci
generate=$build/bench/millnci_generate
pictures=$build/bench/millnci_plot_speed
require_built make "$millnci" "$generate" "$pictures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$generate" 1000000 "$work/big.nc"
echo "input: $(wc -l <"$work/big.nc") lines, $(($(stat -c %s "$work/big.nc") / 1024)) KiB"

plain=()
plotted=()
for ((i = 0; i < runs; i++)); do
  t0=$(now); "$millnci" -q -y "$work/big.nc" "$work/out" 1 </dev/null >/dev/null
  t1=$(now); "$millnci" -q -y "$work/big.nc" "$work/out" 1 --plot="$work/big.svg" </dev/null >/dev/null
  t2=$(now)
  plain+=($(((t1 - t0) / 1000)))
  plotted+=($(((t2 - t1) / 1000)))
done
awk -v pm="$(median "${plain[@]}")" -v qm="$(median "${plotted[@]}")" \
    -v pb="$(best "${plain[@]}")" -v qb="$(best "${plotted[@]}")" 'BEGIN {
  printf "conversion: median %.3f s, best %.3f s\n", pm/1e6, pb/1e6;
  printf "conversion with --plot: median %.3f s, best %.3f s\n", qm/1e6, qb/1e6;
  printf "the plot adds: median %.3f s (%.2f times the conversion), best to best %.3f s (%.2f)\n",
         (qm-pm)/1e6, (qm-pm)/pm, (qb-pb)/1e6, (qb-pb)/pb }'
echo "SVG: $(($(stat -c %s "$work/big.svg") / 1024)) KiB"
xmllint --noout "$work/big.svg" 2>/dev/null && echo "SVG: well-formed (xmllint)"
read -r mem_plain cpu_plain < <(/usr/bin/time -f "%M %U %S" "$millnci" -q -y "$work/big.nc" \
  "$work/out" 1 2>&1 </dev/null >/dev/null | tail -1 | awk '{print $1, $2 + $3}')
read -r mem_plot cpu_plot < <(/usr/bin/time -f "%M %U %S" "$millnci" -q -y "$work/big.nc" \
  "$work/out" 1 --plot="$work/big.svg" 2>&1 </dev/null >/dev/null | tail -1 | awk '{print $1, $2 + $3}')
echo "peak memory (max RSS): conversion $mem_plain KiB, with --plot $mem_plot KiB"
echo "processor time (user + system, one run): conversion $cpu_plain s, with --plot $cpu_plot s"
echo "pictures alone, 1,000,000 records:"
"$pictures" 1000000 "$work/alone.svg" | sed 's/^/  /'
