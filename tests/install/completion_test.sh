#!/bin/bash
# The bash completion: options after "-", NC-looking files and folders for
# names (not NCI files), NCI names after -o, names only after "--"; with
# bash-completion's helpers and without them.
# Usage: completion_test.sh <completion script>
set -uo pipefail
export LC_ALL=C
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch a.nc B.NC c.tap d.ngc part.NCI notes.md
mkdir sub

# Prints the completions of a command line whose last word is being typed,
# one a line, sorted. $1: "helpers" to load bash-completion first.
complete_line() {  # helpers|plain words...
  local mode=$1
  shift
  bash --norc --noprofile -c '
    mode=$1 script=$2; shift 2
    if [[ $mode == helpers ]]; then
      source /usr/share/bash-completion/bash_completion 2>/dev/null || exit 3
    fi
    source "$script"
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    _millnci millnci "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$mode" "$script" "$@"
}

check() {  # mode expected-lines words...
  local mode=$1 expected=$2
  shift 2
  local got
  got=$(complete_line "$mode" "$@")
  [[ $got == "$expected" ]] || fail "[$mode] '$*': got '${got//$'\n'/ }', expected '${expected//$'\n'/ }'"
}

[[ -r /usr/share/bash-completion/bash_completion ]] ||
  { echo "bash-completion is not installed (make deps)"; exit 1; }

for mode in helpers plain; do
  check "$mode" $'--no-clobber' millnci --no
  check "$mode" $'--help\n--home\n--home2' millnci --h
  check "$mode" $'--version' millnci a.nc --vers
  check "$mode" '' millnci -V ''
  check "$mode" $'--report' millnci a.nc --rep
done
# Names: NC-looking files and folders, never the NCI file or other text.
check helpers $'B.NC\na.nc\nc.tap\nd.ngc\nsub' millnci ''
check plain $'B.NC\na.nc\nc.tap\nd.ngc\nsub/' millnci ''
check helpers $'part.NCI\nsub' millnci a.nc -o ''
check helpers $'B.NC\na.nc\nc.tap\nd.ngc\nsub' millnci -- ''
check helpers '' millnci -- --n
check helpers '' millnci --help ''

((failures == 0)) && echo "completion: all checks passed"
exit $((failures > 0))
