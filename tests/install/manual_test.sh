#!/bin/bash
# The manual page: man renders it without a warning, mandoc's lint finds
# nothing, and it names every option of --help and the program's version.
# Usage: manual_test.sh <millnci executable> <manual page>
set -uo pipefail
program=$1 page=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

command -v man >/dev/null || { echo "man is not installed (make deps)"; exit 1; }
command -v mandoc >/dev/null || { echo "mandoc is not installed (make deps)"; exit 1; }

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man -l warns: $warnings"
rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
[[ -n $rendered ]] || fail "man -l rendered nothing"
lint=$(mandoc -Tlint -Wall "$page" 2>&1)
[[ $? -eq 0 && -z $lint ]] || fail "mandoc -Tlint: $lint"

for section in NAME SYNOPSIS DESCRIPTION "THE INTERFACE" "UNATTENDED USE" "MANY FILES" OPTIONS "EXIT STATUS" \
  FILES EXAMPLES; do
  grep -q "^$section" <<<"$rendered" || fail "no section $section"
done
# Every long option the program lists in its help is in the manual.
for option in $("$program" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
  grep -q -- "$option" <<<"$rendered" || fail "the manual does not name $option"
done
# Every exit status the help lists too.
for status in $("$program" --help | sed -n 's/^  \(19[0-9]\) .*/\1/p'); do
  grep -Eq "^ *$status( |$)" <<<"$rendered" || fail "the manual does not list exit status $status"
done
version=$("$program" --version)
grep -q "$version" <<<"$rendered" || fail "the manual does not name '$version'"

((failures == 0)) && echo "manual page: all checks passed"
exit $((failures > 0))
