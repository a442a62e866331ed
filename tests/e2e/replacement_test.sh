#!/bin/bash
# Unattended runs that fail or are interrupted half way through an NCI file
# that already exists: a full disk (a 64 KiB tmpfs), an output folder
# removed during the conversion, and each signal that ends the program sent
# while it waits on a slow named-pipe input. The old file must stay as it
# was, no temporary file may be left, the reason must be said in one line,
# and the exit code must be the error number or death by the signal.
# Usage: replacement_test.sh <millnci executable> <source dir>
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
e2e_setup replacement "$1"

MOUNTED=""
WRITER=""
cleanup() {
  [ -n "$WRITER" ] && kill "$WRITER" 2>/dev/null
  [ -n "$MOUNTED" ] && umount "$MOUNTED" 2>/dev/null
  e2e_cleanup
}
trap cleanup EXIT
# Background jobs keep SIGINT and SIGQUIT (a script's jobs ignore them
# otherwise, and an ignored signal stays ignored).
set -m

# Only the names the test made: no temporary file beside them.
listing_is() {  # folder expected
  [ "$(ls -A "$1" | tr '\n' ' ')" = "$2" ]
}
exists() { [ -e "$1" ]; }
temporary_in() {  # folder
  ls -A "$1" | grep -q '\.tmp$'
}

seq 1 20000 | sed 's/.*/G1 X&. Y1. F10./' >"$WORK/BIG.NC"
printf y >"$WORK/yes"

# --- A full disk: at the first buffer written (64 KiB), and later, while the
# conversion goes on and the file is written behind it (256 KiB).
DISK=$WORK/disk
mkdir "$DISK"
disk_tried=""
for size in 64k 256k; do
  mount -t tmpfs -o size=$size tmpfs "$DISK" 2>/dev/null || break
  MOUNTED=$DISK
  disk_tried="$disk_tried $size"
  echo old >"$DISK/out.NCI"
  printf y | "$EXE" "$WORK/BIG.NC" "$DISK/out" 1 2>"$WORK/err" >/dev/null
  code=$?
  [ "$code" = 28 ] || fail "full disk $size: exit $code, not 28 (ENOSPC)"
  [ "$(cat "$DISK/out.NCI")" = old ] || fail "full disk $size: the old NCI file was changed"
  listing_is "$DISK" "out.NCI " || fail "full disk $size: left $(ls -A "$DISK")"
  [ "$(tail -n 1 "$WORK/err")" = "millnci: $DISK/out.NCI: No space left on device" ] ||
    fail "full disk $size: reason not reported: $(cat "$WORK/err")"
  # No old file: nothing at all is left.
  rm "$DISK/out.NCI"
  "$EXE" "$WORK/BIG.NC" "$DISK/new" 1 </dev/null 2>/dev/null >/dev/null
  code=$?
  [ "$code" = 28 ] || fail "full disk $size, new file: exit $code, not 28"
  listing_is "$DISK" "" || fail "full disk $size, new file: left $(ls -A "$DISK")"
  umount "$DISK" && MOUNTED=""
done
[ -n "$disk_tried" ] ||
  echo "SKIP: full disk: mounting a small tmpfs is not allowed here (needs root)"

# --- The output folder removed while the conversion runs.
mkfifo "$WORK/slow.NC"
mkdir "$WORK/gone"
(
  printf 'G0 X1.\r\n'
  # The temporary file is there once the conversion has opened its output.
  poll temporary_in "$WORK/gone"
  rm -rf "$WORK/gone"
  printf 'G1 Y2.\r\n'
) >"$WORK/slow.NC" &
WRITER=$!
"$EXE" "$WORK/slow.NC" "$WORK/gone/out" 1 </dev/null 2>"$WORK/err" >/dev/null
code=$?
wait "$WRITER"
WRITER=""
[ "$code" = 2 ] || fail "removed folder: exit $code, not 2 (ENOENT)"
[ "$(cat "$WORK/err")" = "millnci: $DIR/gone/out.NCI: No such file or directory" ] ||
  fail "removed folder: reason not reported: $(cat "$WORK/err")"
exists "$WORK/gone" && fail "removed folder came back"

# --- Each ending signal during a conversion of a slow input.
number_of() { kill -l "$1"; }
for signal in INT TERM HUP QUIT PIPE; do
  echo old >"$WORK/out.NCI"
  (
    printf 'G0 X1.\r\n'
    exec sleep 30
  ) >"$WORK/slow.NC" &
  WRITER=$!
  # y answers the overwrite question; no core file for SIGQUIT.
  (
    ulimit -c 0
    exec "$EXE" "$WORK/slow.NC" "$WORK/out" 1 <"$WORK/yes" 2>"$WORK/err" >/dev/null
  ) &
  run=$!
  poll temporary_in "$WORK" || fail "SIG$signal: the conversion did not start"
  kill -"$signal" "$run"
  wait "$run"
  code=$?
  kill "$WRITER" 2>/dev/null
  wait "$WRITER" 2>/dev/null
  WRITER=""
  [ "$code" = $((128 + $(number_of "$signal"))) ] || fail "SIG$signal: exit $code, not death by it"
  [ "$(cat "$WORK/out.NCI")" = old ] || fail "SIG$signal: the old NCI file was changed"
  temporary_in "$WORK" && fail "SIG$signal: temporary file left: $(ls -A "$WORK")"
  expected="millnci: ended by SIG$signal: $DIR/out.NCI was not written; an existing file of that name is unchanged"
  [ "$(tail -n 1 "$WORK/err")" = "$expected" ] || fail "SIG$signal: said $(cat "$WORK/err")"
done

# --- A signal while a large file is read ahead and written behind on threads
# of their own: SIGTERM as soon as those threads are there; the program ends
# as it does on one thread. (A run that ended before the signal came is
# tried again.)
seq 1 2000000 | sed 's/.*/G1 X&.5 Y-1.25 F10./' >"$WORK/LARGE.NC"
threads_of() { ls "/proc/$1/task" 2>/dev/null | wc -l; }
caught=""
for attempt in 1 2 3 4 5; do
  echo old >"$WORK/out.NCI"
  "$EXE" "$WORK/LARGE.NC" "$WORK/out" 1 <"$WORK/yes" 2>"$WORK/err" >/dev/null &
  run=$!
  while [ -d "/proc/$run" ] && [ "$(threads_of "$run")" -lt 3 ]; do sleep 0.001; done
  kill -TERM "$run" 2>/dev/null
  wait "$run"
  code=$?
  [ "$code" = 0 ] && continue
  [ "$code" = 143 ] || fail "SIGTERM on threads: exit $code, not death by it"
  [ "$(cat "$WORK/out.NCI")" = old ] || fail "SIGTERM on threads: the old NCI file was changed"
  temporary_in "$WORK" && fail "SIGTERM on threads: temporary file left: $(ls -A "$WORK")"
  expected="millnci: ended by SIGTERM: $DIR/out.NCI was not written; an existing file of that name is unchanged"
  [ "$(tail -n 1 "$WORK/err")" = "$expected" ] || fail "SIGTERM on threads: said $(cat "$WORK/err")"
  caught=1
  break
done
[ -n "$caught" ] || echo "SKIP: SIGTERM on threads: every conversion ended before the signal"
rm -f "$WORK/LARGE.NC"

# --- A signal at the overwrite question (no conversion yet): one line, the
# old file as it was, death by the signal. The keys come from a pipe that
# stays open and gives nothing.
mkfifo "$WORK/keys"
exec 4<>"$WORK/keys"
echo old >"$WORK/asked.NCI"
printf 'G0 X1.\r\n' >"$WORK/ASKED.NC"
# Emptied first: the last signal run's question is still in it, and the
# poll below must not see that before the new run has started.
: >"$WORK/err"
"$EXE" "$WORK/ASKED.NC" "$WORK/asked" 1 <"$WORK/keys" 2>"$WORK/err" >/dev/null &
run=$!
poll grep -q "Exists, OverWrite" "$WORK/err" || fail "question: not asked"
kill -HUP "$run"
wait "$run"
code=$?
exec 4>&-
[ "$code" = 129 ] || fail "question: exit $code, not death by SIGHUP"
[ "$(tail -n 1 "$WORK/err")" = "millnci: ended by SIGHUP" ] || fail "question: said $(cat "$WORK/err")"
[ "$(cat "$WORK/asked.NCI")" = old ] || fail "question: the NCI file was changed"
temporary_in "$WORK" && fail "question: temporary file left"

# --- Links: a dangling link is asked about like an existing file, and yes
# creates the file it names; a link to a file has that file replaced and
# stays a link.
ln -s made.NCI "$WORK/dangling.NCI"
"$EXE" "$WORK/ASKED.NC" "$WORK/dangling" 1 </dev/null >/dev/null 2>"$WORK/err"
code=$?
[ "$code" = 1 ] || fail "dangling link: exit $code without an answer, not 1"
[ "$(head -n 1 "$WORK/err")" = "$DIR/dangling.NCI Exists, OverWrite ? <y,n> " ] ||
  fail "dangling link: not asked about: $(cat "$WORK/err")"
exists "$WORK/made.NCI" && fail "dangling link: followed without an answer"
"$EXE" "$WORK/ASKED.NC" "$WORK/dangling" 1 <"$WORK/yes" >/dev/null 2>&1 || fail "dangling link: yes failed"
[ -L "$WORK/dangling.NCI" ] && [ -s "$WORK/made.NCI" ] || fail "dangling link: link or file missing"
echo old >"$WORK/made.NCI"
"$EXE" "$WORK/ASKED.NC" "$WORK/dangling" 1 <"$WORK/yes" >/dev/null 2>&1 || fail "link: yes failed"
[ -L "$WORK/dangling.NCI" ] && [ "$(head -c 1 "$WORK/made.NCI")" != o ] || fail "link: not replaced through the link"

# --- A named pipe as the NCI file is written directly: an interrupted run
# says that its output is incomplete.
mkfifo "$WORK/pipe.NCI"
cat "$WORK/pipe.NCI" >/dev/null &
reader=$!
(
  printf 'G0 X1.\r\n'
  exec sleep 30
) >"$WORK/slow.NC" &
WRITER=$!
"$EXE" "$WORK/slow.NC" "$WORK/pipe" 1 <"$WORK/yes" 2>"$WORK/err" >/dev/null &
run=$!
writes_pipe() { ls -l "/proc/$run/fd" 2>/dev/null | grep -q 'pipe\.NCI$'; }
poll writes_pipe || fail "pipe: the conversion did not open its output"
kill -TERM "$run"
wait "$run"
code=$?
[ "$code" = 143 ] || fail "pipe: exit $code, not death by SIGTERM"
[ "$(tail -n 1 "$WORK/err")" = "millnci: ended by SIGTERM: the output $DIR/pipe.NCI is incomplete" ] ||
  fail "pipe: said $(cat "$WORK/err")"
wait "$reader"

echo "replacement: all passed"
