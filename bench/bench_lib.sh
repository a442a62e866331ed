# Shared by the bench scripts (sourced): the clock, the median and best of
# a list of times, and the check that the tools a script runs are built.

# Nanoseconds since the epoch.
now() { date +%s%N; }
# The middle value of the numbers given (the upper one of an even count).
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# The smallest of the numbers given.
best() { printf '%s\n' "$@" | sort -n | head -1; }
# Ends the script when one of the tools is not built; the first argument is
# the make target that builds them.
require_built() {  # target tool...
  local target=$1 tool
  shift
  for tool in "$@"; do
    [ -x "$tool" ] || { echo "missing $tool: build first ($target)" >&2; exit 1; }
  done
}
