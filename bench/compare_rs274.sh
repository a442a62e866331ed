#!/usr/bin/env bash
# Compares the NCI files millnci writes with the canonical calls of LinuxCNC's
# standalone interpreter rs274 on every program of the corpus that both
# accept (end points, arc centres and directions, drilling holes, tool
# changes), and prints per file agree/differ with the first difference and
# its NC line, then the totals. Not part of `make test`: rs274 comes with the
# large Debian package linuxcnc-uspace.
#
#   bench/compare_rs274.sh [BUILD_DIR] [compare_rs274.py options] [FILE...]
#   bench/compare_rs274.sh build --millnci-args=--standard --verbose
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=build
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ] && [ -d "$1" ]; then
  build=$1
  shift
fi
command -v rs274 >/dev/null || { echo "rs274 missing: apt-get install linuxcnc-uspace" >&2; exit 1; }
[ -x "$build/millnci" ] || { echo "missing $build/millnci: build first (make)" >&2; exit 1; }
exec python3 "$here/compare_rs274.py" --millnci "$build/millnci" "$@"
