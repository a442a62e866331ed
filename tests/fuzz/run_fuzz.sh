#!/usr/bin/env bash
# Builds the engine's libFuzzer target with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for a fixed time (default 30 s);
# a failing input is left in the build directory as crash-*.
#
#   tests/fuzz/run_fuzz.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
build=${2:-build-fuzz}
if [ ! -f "$build/build.ninja" ]; then
  CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMILLNCI_FUZZ=ON -DMILLNCI_SANITIZE=ON -DMILLNCI_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target engine_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp tests/fuzz/seeds/* "$work"/
"$build/tests/fuzz/engine_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
  -dict=tests/fuzz/nc.dict -print_final_stats=1 -artifact_prefix="$build/" "$work"
