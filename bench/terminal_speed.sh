#!/usr/bin/env bash
# Times the unattended conversion of a generated 1,000,000-line mill program
# headless and inside a terminal (tmux, 80 x 25), alternating the two, and
# counts the instructions of both on a 100,000-line program (valgrind), which
# does not depend on the machine's load. The terminal run must stay within
# 1.2 times the headless one.
#
#   bench/terminal_speed.sh [BUILD_DIR] [RUNS]
set -euo pipefail
source "$(dirname "$0")/bench_lib.sh"
build=$(realpath "${1:-build}")
runs=${2:-5}
millnci=$build/millnci
generate=$build/bench/millnci_generate
require_built make "$millnci" "$generate"
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }

work=$(mktemp -d)
server=millnci-speed-$$
trap 'tmux -L "$server" kill-server 2>/dev/null; rm -rf "$work"' EXIT
"$generate" 1000000 "$work/big.nc"
"$generate" 100000 "$work/small.nc"
echo "input: $(wc -l <"$work/big.nc") lines"

tmux -L "$server" -f /dev/null new-session -d -x 80 -y 25 -c "$work" \
  "env LANG=C.UTF-8 TERM=tmux-256color HISTFILE=/dev/null PS1='sh> ' bash --norc --noprofile -i"
tmux -L "$server" set -g escape-time 0 >/dev/null
# Runs a command line in the terminal and waits for it to end.
in_terminal() {
  rm -f "$work/done"
  tmux -L "$server" send-keys -l -- "$1; touch '$work/done'"
  tmux -L "$server" send-keys Enter
  while [ ! -e "$work/done" ]; do sleep 0.02; done
}

headless_times=()
terminal_times=()
for ((i = 0; i < runs; i++)); do
  rm -f "$work/h.NCI" "$work/t.NCI"
  t0=$(now); "$millnci" "$work/big.nc" "$work/h" 1 </dev/null >/dev/null; t1=$(now)
  headless_times+=($(((t1 - t0) / 1000)))
  # Timed inside the terminal's shell so the polling here adds nothing.
  in_terminal "s=\$(date +%s%N); '$millnci' big.nc t 1; echo \$(((\$(date +%s%N) - s) / 1000)) >'$work/t.us'"
  terminal_times+=($(cat "$work/t.us"))
done
cmp -s "$work/h.NCI" "$work/t.NCI" || { echo "terminal run wrote a different NCI file" >&2; exit 1; }
awk -v hm="$(median "${headless_times[@]}")" -v tm="$(median "${terminal_times[@]}")" \
    -v hb="$(best "${headless_times[@]}")" -v tb="$(best "${terminal_times[@]}")" 'BEGIN {
  printf "headless: median %.3f s, best %.3f s\n", hm/1e6, hb/1e6;
  printf "terminal: median %.3f s, best %.3f s\n", tm/1e6, tb/1e6;
  printf "ratio terminal/headless: median %.3f, best-to-best %.3f (limit 1.2)\n", tm/hm, tb/hb }'

if command -v valgrind >/dev/null; then
  vg="valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null"
  rm -f "$work/h.NCI" "$work/t.NCI"
  $vg "$millnci" "$work/small.nc" "$work/h" 1 </dev/null >/dev/null 2>"$work/h.vg"
  in_terminal "$vg --log-file='$work/t.vg' '$millnci' small.nc t 1"
  refs() { awk '/I *refs/ {gsub(",", "", $NF); print $NF}' "$1"; }
  awk -v h="$(refs "$work/h.vg")" -v t="$(refs "$work/t.vg")" 'BEGIN {
    printf "instructions (100,000 lines): headless %.0f, terminal %.0f, ratio %.3f\n", h, t, t/h }'
fi
