#!/bin/bash
# Builds the Debian package millnci_VERSION_ARCH.deb from a stripped install
# of a build (prefix /usr), into the build folder or the folder given.
# Usage: packaging/build_deb.sh <build folder> [output folder]
set -euo pipefail
build=$(cd "${1:?usage: build_deb.sh <build folder>}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "build_deb.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
arch=$(dpkg --print-architecture)
out=$(mkdir -p "${2:-$build}" && cd "${2:-$build}" && pwd)
work=$out/deb
# dpkg-shlibdeps looks for the package's files in debian/<package>.
root=$work/debian/millnci
deb=$out/millnci_${version}_$arch.deb
rm -rf "$work" "$deb"
mkdir -p "$root"

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
# Stripped as Debian's own tools strip: symbols and the compiler's notes.
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/millnci"
doc=$root/usr/share/doc/millnci
# Debian's own forms: the licence in the copyright file, compressed manual
# page and changelog (no time stamps, so the package builds the same).
rm -f "$doc/LICENSE"
cp "$source_dir/packaging/copyright" "$doc/copyright"
sed "s/@PROJECT_VERSION@/$version/" "$source_dir/packaging/changelog.in" | gzip -9n >"$doc/changelog.gz"
gzip -9n "$root/usr/share/man/man1/millnci.1"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/millnci"

# The shared libraries the program links, as package dependencies
# (dpkg-shlibdeps finds the package's root by its DEBIAN folder).
mkdir -p "$root/DEBIAN"
printf 'Source: millnci\n\nPackage: millnci\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O debian/millnci/usr/bin/millnci | sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || { echo "build_deb.sh: no dependencies found" >&2; exit 1; }

installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<CONTROL
Package: millnci
Version: $version
Architecture: $arch
Maintainer: The millnci developers <millnci@users.noreply.invalid>
Installed-Size: $installed_size
Depends: $depends
Section: utils
Priority: optional
Description: convert CNC mill programs into Mastercam NCI files
 millnci reads NC files of G-code blocks and writes the Mastercam NCI
 toolpath files they describe: tool changes, rapid and linear moves, arcs
 with their centres and canned drilling cycles.
 .
 It is an interactive 80x25 text-mode program for any xterm-compatible
 terminal, with file-name prompts and a folder picker, and it converts
 unattended from the command line and in pipes.
CONTROL
(cd "$root" && find usr -type f -exec md5sum {} + | sort -k2) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
