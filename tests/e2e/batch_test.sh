#!/bin/bash
# Many files at once in a real terminal (tmux): the progress line on stderr
# while the conversions wait on named pipes, cleared for the summary line;
# then Ctrl+C in the middle, which removes every temporary file and ends the
# run by the signal. Nothing sleeps a fixed time: every step polls.
# Usage: batch_test.sh <millnci executable> <source dir>
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
e2e_setup batch "$1"
SOURCE=$2
WRITERS=()
trap 'for p in "${WRITERS[@]}"; do kill "$p" 2>/dev/null; done; e2e_cleanup' EXIT

cp "$SOURCE/tests/golden/small_file/input.nc" "$WORK/r.nc"
temporaries() { find "$WORK" -name '*.tmp' | wc -l; }

# --- Progress, then the summary in its place.
mkfifo "$WORK/f1.nc" "$WORK/f2.nc"
shell s
run s "$EXE -b -j 3 f1.nc f2.nc r.nc"
# r.nc is done; the two pipes have no writer yet.
wait_for s "millnci: 1 of 3 files" || fail "no progress line"
screen s | grep -q "EXIT=[0-9]" && fail "the run ended before its pipes were written"
cat "$WORK/r.nc" >"$WORK/f1.nc"
wait_for s "millnci: 2 of 3 files" || fail "the progress line did not count the first pipe"
cat "$WORK/r.nc" >"$WORK/f2.nc"
wait_for s "EXIT=0" || fail "the batch did not end with 0"
shows s "3 converted, 0 failed, 0 skipped" || fail "no summary line"
shows s "of 3 files" && fail "the progress line was not cleared"
for f in f1 f2 r; do
  cmp -s "$WORK/$f.NCI" "$SOURCE/tests/golden/small_file/expected.nci" || fail "$f.NCI differs"
done

# --- Ctrl+C while two files are being written.
rm -f "$WORK"/*.NCI
run s "clear"
wait_for s "EXIT=0"
( cat "$WORK/r.nc"; sleep 60 ) >"$WORK/f1.nc" &
WRITERS+=($!)
( cat "$WORK/r.nc"; sleep 60 ) >"$WORK/f2.nc" &
WRITERS+=($!)
run s "$EXE -b -j 3 r.nc f1.nc f2.nc"
wait_for s "millnci: 1 of 3 files" || fail "no progress line before the interrupt"
poll test "$(temporaries)" -eq 2 || fail "the two pipes' temporary files are not there"
t send-keys -t s C-c
wait_for s "millnci: ended by SIGINT" || fail "no line about the signal"
# The line starts afresh: the progress line is cleared first.
screen s | grep -q "left.*ended by" && fail "the signal's line follows the progress line"
# The shell drops the rest of a line whose command died by SIGINT: the
# status is asked for on its own.
t send-keys -t s -l -- 'echo STATUS=$?'
t send-keys -t s Enter
wait_for s "STATUS=130" || fail "the run did not die by SIGINT"
[ "$(temporaries)" -eq 0 ] || fail "temporary files left: $(find "$WORK" -name '*.tmp')"
[ -e "$WORK/f1.NCI" ] && fail "f1.NCI was written"
[ -e "$WORK/r.NCI" ] || fail "r.NCI, converted before the interrupt, is missing"

# --- A full disk: the file that does not fit fails, its temporary file
# goes, and the next file is converted.
DISK=$WORK/disk
mkdir "$DISK"
if mount -t tmpfs -o size=64k tmpfs "$DISK" 2>/dev/null; then
  trap 'umount "$DISK" 2>/dev/null; for p in "${WRITERS[@]}"; do kill "$p" 2>/dev/null; done; e2e_cleanup' EXIT
  seq 1 20000 | sed 's/.*/G1 X&. Y1. F10./' >"$WORK/big.nc"
  "$EXE" -j 1 -o "$DISK/" "$WORK/big.nc" "$WORK/r.nc" </dev/null 2>"$WORK/err" >/dev/null
  code=$?
  [ "$code" = 196 ] || fail "full disk: exit $code, not 196"
  grep -qF "millnci: $WORK/big.nc: $DISK/big.NCI: No space left on device" "$WORK/err" ||
    fail "full disk: reason not reported: $(cat "$WORK/err")"
  grep -qF "1 converted, 1 failed, 0 skipped" "$WORK/err" || fail "full disk: $(cat "$WORK/err")"
  [ "$(ls -A "$DISK")" = r.NCI ] || fail "full disk: left $(ls -A "$DISK")"
  umount "$DISK"
else
  echo "SKIP: full disk: mounting a 64 KiB tmpfs is not allowed here (needs root)"
fi
echo "batch: all checks passed"
