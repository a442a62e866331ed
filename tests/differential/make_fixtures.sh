#!/usr/bin/env bash
# Writes the differential fixtures: the random programs of generate_programs.cpp
# and the NCI file a converter binary gives for each (the converter as it was
# before the engine became a library). Run once; the test compares against them.
#
#   tests/differential/make_fixtures.sh CONVERTER [COUNT]
set -euo pipefail
converter=$(realpath "$1")
count=${2:-300}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++20 -O1 -o "$work/generate" "$here/generate_programs.cpp"
rm -rf "$here/cases"
mkdir -p "$here/cases"
"$work/generate" "$count" "$here/cases"
for input in "$here"/cases/*.nc; do
  cp "$input" "$work/in.nc"
  rm -f "$work/out.NCI"
  (cd "$work" && "$converter" in.nc out 1 </dev/null >/dev/null 2>&1)
  mv "$work/out.NCI" "${input%.nc}.nci"
done
