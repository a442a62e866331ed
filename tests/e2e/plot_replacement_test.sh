#!/bin/bash
# The SVG file of --plot replaced as the NCI file is, on the real file
# system: an SVG file that already exists stays as it was when the
# conversion or the drawing fails (a full 64 KiB tmpfs, --strict) and when
# a signal ends the run (a slow named-pipe input, one file or many), no
# temporary file is left, and a device or pipe is written directly.
# Usage: plot_replacement_test.sh <millnci executable> <source dir>
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
e2e_setup plot_replacement "$1"

MOUNTED=""
WRITER=""
cleanup() {
  [ -n "$WRITER" ] && kill "$WRITER" 2>/dev/null
  [ -n "$MOUNTED" ] && umount "$MOUNTED" 2>/dev/null
  e2e_cleanup
}
trap cleanup EXIT
# Background jobs keep SIGINT (a script's jobs ignore it otherwise, and an
# ignored signal stays ignored).
set -m

listing_is() {  # folder expected
  [ "$(ls -A "$1" | tr '\n' ' ')" = "$2" ]
}
temporary_in() {  # folder
  ls -A "$1" | grep -q '\.tmp$'
}
svg_temporary_in() {  # folder
  ls -A "$1" | grep -q '\.svg\..*\.tmp$'
}
is_old() {  # file
  [ "$(cat "$1")" = old ]
}

# Long moves all over the field: a drawing of about 140 KB, more than the
# small disk holds. The NCI file's bytes are written long before it.
awk 'BEGIN { for (i = 0; i < 20000; ++i)
  printf "G1 X%.2f Y%.2f F10.\r\n", (i * 7919) % 1000 / 10, (i * 104729) % 997 / 10 }' >"$WORK/walk.nc"
printf 'G0 X1.\r\nG1 X2. Y1. F5.\r\n' >"$WORK/small.nc"
# A line after M30 is a warning: --strict writes neither file.
printf 'G0 X1.\r\nM30\r\nG1 X2.\r\n' >"$WORK/after.nc"

# --- Failures: a full disk under the NCI file or only under the SVG file,
# many files into a folder on it, and --strict.
DISK=$WORK/disk
mkdir "$DISK"
if mount -t tmpfs -o size=64k tmpfs "$DISK" 2>/dev/null; then
  MOUNTED=$DISK
  # case: expected exit, the file named in the last line of stderr ("" for
  # none), an NCI file written before the drawing failed ("" for none), the
  # command's arguments after the executable
  while IFS='|' read -r name code named written args; do
    rm -f "$DISK"/* "$WORK"/*.NCI
    echo old >"$DISK/out.NCI"
    echo old >"$DISK/out.svg"
    echo old >"$DISK/walk.svg"
    eval "set -- $args"
    "$EXE" -q -y "$@" </dev/null >/dev/null 2>"$WORK/err"
    status=$?
    [ "$status" = "$code" ] || fail "$name: exit $status, not $code: $(cat "$WORK/err")"
    is_old "$DISK/out.svg" && is_old "$DISK/walk.svg" || fail "$name: an old SVG file was changed"
    is_old "$DISK/out.NCI" || fail "$name: the old NCI file was changed"
    listing_is "$DISK" "out.NCI out.svg walk.svg " || fail "$name: left $(ls -A "$DISK")"
    temporary_in "$WORK" && fail "$name: left $(ls -A "$WORK")"
    if [ -n "$named" ]; then
      [ "$(tail -n 1 "$WORK/err")" = "millnci: $DIR/$named: No space left on device" ] ||
        fail "$name: reason not reported: $(cat "$WORK/err")"
    fi
    [ -z "$written" ] || [ -s "$WORK/$written" ] || fail "$name: no $written"
  done <<EOF
NCI file on the full disk|28|disk/out.NCI||"$WORK/walk.nc" "$DISK/out" 1 --plot
only the SVG file on it|28|disk/out.svg|walk.NCI|"$WORK/walk.nc" "$WORK/walk" 1 --plot="$DISK/out.svg"
many files, their SVG files into a folder on it|196||walk.NCI|-b "$WORK/walk.nc" --plot "$DISK/"
EOF
  umount "$DISK" && MOUNTED=""
else
  echo "SKIP: full disk: mounting a 64 KiB tmpfs is not allowed here (needs root)"
fi

echo old >"$WORK/after.svg"
"$EXE" -q -y --strict "$WORK/after.nc" "$WORK/after" 1 --plot </dev/null >/dev/null 2>&1
status=$?
[ "$status" = 194 ] || fail "--strict: exit $status, not 194"
is_old "$WORK/after.svg" || fail "--strict: the old SVG file was changed"
temporary_in "$WORK" && fail "--strict: left $(ls -A "$WORK")"

# --- Replaced through a link, keeping the old file's mode.
mkdir "$WORK/real"
echo old >"$WORK/real/kept.svg"
chmod 600 "$WORK/real/kept.svg"
ln -s real/kept.svg "$WORK/link.svg"
"$EXE" -q -y "$WORK/small.nc" "$WORK/small" 1 --plot="$WORK/link.svg" </dev/null >/dev/null 2>&1 ||
  fail "link: the run failed"
[ -L "$WORK/link.svg" ] && [ "$(tail -c 7 "$WORK/real/kept.svg")" = "</svg>" ] ||
  fail "link: not replaced through the link"
[ "$(stat -c %a "$WORK/real/kept.svg")" = 600 ] || fail "link: mode not kept"

# --- Devices and pipes are written directly: the same document as a file,
# and a full device gives its error number.
"$EXE" -q -y "$WORK/small.nc" "$WORK/small" 1 --plot="$WORK/small.svg" </dev/null >/dev/null 2>&1
"$EXE" -q -y "$WORK/small.nc" "$WORK/small" 1 --plot=/dev/stdout </dev/null 2>/dev/null |
  cmp -s - "$WORK/small.svg" || fail "--plot=/dev/stdout: not the document a file gets"
"$EXE" -q -y "$WORK/small.nc" "$WORK/small" 1 --plot=/dev/null </dev/null >/dev/null 2>&1 ||
  fail "--plot=/dev/null failed"
"$EXE" -q -y "$WORK/small.nc" "$WORK/small" 1 --plot=/dev/full </dev/null >/dev/null 2>"$WORK/err"
status=$?
[ "$status" = 28 ] || fail "--plot=/dev/full: exit $status, not 28"
[ "$(tail -n 1 "$WORK/err")" = "millnci: /dev/full: No space left on device" ] ||
  fail "--plot=/dev/full: said $(cat "$WORK/err")"

# --- A signal while a slow input is converted, one file and many: the SVG
# file's temporary file is there from the start, and goes.
number_of() { kill -l "$1"; }
mkfifo "$WORK/slow.NC"
mkdir "$WORK/svgs"
# case: signal, the folder the SVG temporary file is in, the arguments
while IFS='|' read -r signal folder args; do
  echo old >"$WORK/slow.NCI"
  echo old >"$WORK/slow.svg"
  echo old >"$WORK/svgs/slow.svg"
  (
    printf 'G0 X1.\r\n'
    exec sleep 30
  ) >"$WORK/slow.NC" &
  WRITER=$!
  eval "set -- $args"
  "$EXE" -q -y "$@" </dev/null 2>"$WORK/err" >/dev/null &
  run=$!
  poll svg_temporary_in "$folder" || fail "SIG$signal ($args): no SVG temporary file"
  kill -"$signal" "$run"
  wait "$run"
  code=$?
  kill "$WRITER" 2>/dev/null
  wait "$WRITER" 2>/dev/null
  WRITER=""
  [ "$code" = $((128 + $(number_of "$signal"))) ] || fail "SIG$signal ($args): exit $code"
  is_old "$WORK/slow.NCI" || fail "SIG$signal ($args): the old NCI file was changed"
  is_old "$WORK/slow.svg" && is_old "$WORK/svgs/slow.svg" ||
    fail "SIG$signal ($args): an old SVG file was changed"
  temporary_in "$WORK" || temporary_in "$WORK/svgs" &&
    fail "SIG$signal ($args): left $(ls -A "$WORK" "$WORK/svgs")"
  grep -q "^millnci: ended by SIG$signal" "$WORK/err" || fail "SIG$signal ($args): said $(cat "$WORK/err")"
done <<EOF
TERM|$WORK|"$WORK/slow.NC" "$WORK/slow" 1 --plot
INT|$WORK|"$WORK/slow.NC" "$WORK/slow" 1 --plot="$WORK/slow.svg"
HUP|$WORK/svgs|-j 2 -b "$WORK/slow.NC" "$WORK/small.nc" --plot "$WORK/svgs/"
EOF

echo "plot_replacement: all passed"
