#!/bin/bash
# The Debian package: built from the build folder, its contents as listed
# by dpkg-deb -c, its control fields, a stripped program that runs once
# unpacked into a scratch root, and lintian without errors.
# Usage: deb_test.sh <build folder> <source folder>
set -uo pipefail
build=$(cd "$1" && pwd) source_dir=$(cd "$2" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A package is made from a plain build: one linked with the sanitizers
# depends on their libraries (exit 77: CTest counts the test as skipped).
if grep -q '^MILLNCI_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "skipped: no package from a sanitizer build"
  exit 77
fi
for tool in dpkg-deb dpkg-shlibdeps readelf lintian; do
  command -v $tool >/dev/null || { echo "$tool is not installed (make deps)"; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
deb=$("$source_dir/packaging/build_deb.sh" "$build" "$scratch" 2>"$scratch/log") ||
  { cat "$scratch/log"; fail "build_deb.sh failed"; exit 1; }
[[ -s $scratch/log ]] && fail "build_deb.sh warned: $(cat "$scratch/log")"
version=$("$build/millnci" --version)
version=${version#millnci }
[[ $(basename "$deb") == "millnci_${version}_$(dpkg --print-architecture).deb" ]] ||
  fail "package name $(basename "$deb")"

# Contents: paths, owners and modes.
got=$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | LC_ALL=C sort -k3)
expected="drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/millnci
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/bash-completion/
drwxr-xr-x root/root ./usr/share/bash-completion/completions/
-rw-r--r-- root/root ./usr/share/bash-completion/completions/millnci
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/millnci/
-rw-r--r-- root/root ./usr/share/doc/millnci/README.md
-rw-r--r-- root/root ./usr/share/doc/millnci/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/millnci/copyright
drwxr-xr-x root/root ./usr/share/doc/millnci/examples/
-rw-r--r-- root/root ./usr/share/doc/millnci/examples/POCKET.NC
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/millnci.1.gz"
[[ $got == "$expected" ]] || fail "contents:
$got
expected:
$expected"

# Control fields.
[[ $(dpkg-deb -f "$deb" Package) == millnci ]] || fail "Package field"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "Version field"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6; do
  [[ $depends == *"$library"* ]] || fail "Depends '$depends' lacks $library"
done
# The program carries its C++ runtime: the package needs no libstdc++6.
[[ $depends == *libstdc++* ]] && fail "Depends '$depends' names the C++ runtime"
readelf -d "$build/millnci" | grep -q 'NEEDED.*libstdc++' && fail "the program links the shared libstdc++"

# Unpacked into a scratch root: stripped, runs, its changelog names the version.
dpkg-deb -x "$deb" "$scratch/root"
program=$scratch/root/usr/bin/millnci
readelf -S "$program" | grep -Eq '\.symtab|\.debug_' && fail "the program is not stripped"
[[ $("$program" --version) == "millnci $version" ]] || fail "the unpacked program's version"
zcat "$scratch/root/usr/share/doc/millnci/changelog.gz" | head -1 | grep -q "^millnci ($version)" ||
  fail "the changelog's first entry is not $version"
grep -q "^License: Expat" "$scratch/root/usr/share/doc/millnci/copyright" || fail "copyright file"

# lintian: no errors (warnings are listed in the README).
lintian --no-tag-display-limit "$deb" >"$scratch/lintian" 2>/dev/null
if grep -q '^E:' "$scratch/lintian"; then fail "lintian errors:
$(cat "$scratch/lintian")"; fi
cat "$scratch/lintian"

((failures == 0)) && echo "deb: all checks passed"
exit $((failures > 0))
