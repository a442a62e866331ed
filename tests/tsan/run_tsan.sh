#!/usr/bin/env bash
# Builds the engine, the text file and the two-threads conversion test, the
# SVG preview's threads test, and the text file's own threads test, under ThreadSanitizer (in its own build
# folder) and runs them: a data race between two Conversions, or between the
# preview's threads or the threads of a file read or written, fails them.
#
#   tests/tsan/run_tsan.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMILLNCI_TSAN=ON \
  -DMILLNCI_BENCH=OFF >/dev/null
cmake --build "$build" --target millnci_thread_test millnci_plot_thread_test \
  millnci_file_thread_test
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" "$build/tests/millnci_thread_test"
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" "$build/tests/millnci_plot_thread_test"
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" "$build/tests/millnci_file_thread_test"
