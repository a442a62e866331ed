#!/bin/bash
# The install rules into a scratch DESTDIR under a PREFIX of its own, as
# make install runs them: the program, the manual page, the completion, the
# README, the licence and the example, nothing else; the installed program
# runs and its manual renders. (make install itself would build the whole
# tree first, tests included, from inside the test run.)
# Usage: install_test.sh <build folder> <source folder>
set -uo pipefail
build=$(cd "$1" && pwd) source_dir=$(cd "$2" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=/opt/millnci-test
# What make install runs, with PREFIX and DESTDIR passed on.
recipe=$(make -s -n -C "$source_dir" install BUILD="$build" PREFIX="$prefix" DESTDIR="$scratch/root" |
  grep -- '--install')
[[ $recipe == *"DESTDIR=\"$scratch/root\" cmake --install $build --prefix \"$prefix\""* ]] ||
  fail "make install runs: $recipe"
DESTDIR="$scratch/root" cmake --install "$build" --prefix "$prefix" >"$scratch/log" 2>&1 ||
  { cat "$scratch/log"; fail "cmake --install failed"; exit 1; }

expected="$prefix/bin/millnci
$prefix/share/bash-completion/completions/millnci
$prefix/share/doc/millnci/LICENSE
$prefix/share/doc/millnci/README.md
$prefix/share/doc/millnci/examples/POCKET.NC
$prefix/share/man/man1/millnci.1"
got=$(cd "$scratch/root" && find . -type f | sed 's|^\.||' | LC_ALL=C sort)
[[ $got == "$expected" ]] || fail "installed files:
$got
expected:
$expected"
# Nothing outside the prefix.
outside=$(cd "$scratch/root" && find . -mindepth 1 -maxdepth 1 ! -name opt)
[[ -z $outside ]] || fail "installed outside the prefix: $outside"

installed=$scratch/root$prefix
[[ -x $installed/bin/millnci ]] || fail "the program is not executable"
[[ $("$installed/bin/millnci" --version) == "$("$build/millnci" --version)" ]] ||
  fail "the installed program's version differs"
cmp -s "$installed/share/doc/millnci/examples/POCKET.NC" "$source_dir/examples/POCKET.NC" ||
  fail "the example differs"
MANWIDTH=80 man -l "$installed/share/man/man1/millnci.1" 2>/dev/null | grep -q "^NAME" ||
  fail "the installed manual page does not render"
# The installed program converts the installed example.
(cd "$scratch" && "$installed/bin/millnci" "$installed/share/doc/millnci/examples/POCKET.NC" \
  -o - </dev/null >pocket.nci) || fail "the installed program did not convert the example"
[[ -s $scratch/pocket.nci ]] || fail "no NCI text from the installed program"

((failures == 0)) && echo "install: all checks passed"
exit $((failures > 0))
