#!/usr/bin/env bash
# The cost of one over-long line by the bytes it is made of: 1 GB of NUL
# (written out, and as a sparse file), of tabs and of "A", each a single line the conversion
# keeps 255 characters of and skips the rest of. The three times should be
# within 3 times of each other (the scan for the line's end does not stop at
# every control byte). A file of empty lines is a different cost (per line)
# and not measured here.
#
#   bench/control_bytes.sh [BUILD_DIR] [SIZE_MB] [OTHER_MILLNCI]
# The files go to BENCH_DIR (default: a tmpfs when /dev/shm has the room,
# else the current folder). The sparse NUL file is read without copying
# pages, so it is faster still; the ratio is taken over the written files.
set -euo pipefail
source "$(dirname "$0")/bench_lib.sh"
build=${1:-build}
size_mb=${2:-1024}
other=${3:-}
millnci=$build/millnci
[ -x "$millnci" ] || { echo "missing $millnci: build first (make)" >&2; exit 1; }
base=${BENCH_DIR:-}
if [ -z "$base" ]; then
  free_mb=$(df -m --output=avail /dev/shm 2>/dev/null | tail -n 1 || echo 0)
  if [ "${free_mb:-0}" -gt $((size_mb * 3)) ]; then base=/dev/shm; else base=$PWD; fi
fi
work=$(mktemp -d "$base/control-bytes.XXXXXX")
trap 'rm -rf "$work"' EXIT
bytes=$((size_mb * 1024 * 1024))
truncate -s "$bytes" "$work/sparse.nc"
head -c "$bytes" /dev/zero >"$work/nul.nc"
head -c "$bytes" /dev/zero | tr '\0' '\t' >"$work/tab.nc"
head -c "$bytes" /dev/zero | tr '\0' 'A' >"$work/a.nc"
echo "files in $base ($(df -T "$work" | awk 'NR == 2 {print $2}')), $size_mb MiB each"
time_run() {  # executable file
  rm -f "$work/out.NCI"
  local t0 t1
  t0=$(now)
  "$1" "$2" "$work/out" 1 </dev/null >/dev/null 2>&1
  t1=$(now)
  echo $(((t1 - t0) / 1000000))
}
for tool in "$millnci" ${other:+"$other"}; do
  sparse=$(time_run "$tool" "$work/sparse.nc")
  nul=$(time_run "$tool" "$work/nul.nc")
  tab=$(time_run "$tool" "$work/tab.nc")
  a=$(time_run "$tool" "$work/a.nc")
  low=$nul; high=$nul
  for t in $tab $a; do
    ((t < low)) && low=$t
    ((t > high)) && high=$t
  done
  ((low == 0)) && low=1
  echo "$tool: NUL $nul ms (sparse $sparse ms), tabs $tab ms, A $a ms; slowest / fastest $(awk "BEGIN {printf \"%.2f\", $high / $low}")"
done
