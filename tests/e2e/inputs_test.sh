#!/bin/bash
# Unattended runs given awkward inputs: standard input as the NC file (its
# data must never answer the overwrite question), NC files that exist but
# cannot be read, standard descriptors closed at start-up, and names that
# hold line ends. Usage: inputs_test.sh <millnci executable> <source dir>
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
e2e_setup inputs "$1"

WRITER=""
cleanup() {
  [ -n "$WRITER" ] && kill "$WRITER" 2>/dev/null
  e2e_cleanup
}
trap cleanup EXIT

printf 'G0 X1.\r\nG1 Y2. F5.\r\nM30\r\n' >"$WORK/PART.NC"
"$EXE" "$WORK/PART.NC" "$WORK/EXPECTED" 1 </dev/null >/dev/null 2>&1 || fail "plain conversion failed"
cd "$WORK" || fail "no work directory"

# --- Standard input as the NC file, by /dev/stdin and by its own name: an
# existing NCI file is asked about, and the question has no answer (the
# program's first CR would have been "yes").
for name in /dev/stdin PART.NC; do
  echo old >"$WORK/out.NCI"
  "$EXE" "$name" out 1 <"$WORK/PART.NC" >/dev/null 2>"$WORK/err"
  code=$?
  [ "$code" = 1 ] || fail "$name as standard input: exit $code, not 1"
  [ "$(cat "$WORK/out.NCI")" = old ] || fail "$name as standard input: NCI file replaced unasked"
  [ "$(tail -n 1 "$WORK/err")" = "Input ended while waiting for a key" ] ||
    fail "$name as standard input: said $(cat "$WORK/err")"
done
# Without an NCI file to ask about, the whole program is converted.
rm "$WORK/out.NCI"
"$EXE" /dev/stdin out 1 <"$WORK/PART.NC" >/dev/null 2>"$WORK/err" || fail "/dev/stdin: $(cat "$WORK/err")"
cmp -s "$WORK/out.NCI" "$WORK/EXPECTED.NCI" || fail "/dev/stdin: NCI differs from the named file's"
cat "$WORK/PART.NC" | "$EXE" /dev/stdin pipe 1 >/dev/null 2>"$WORK/err" || fail "piped /dev/stdin failed"
cmp -s "$WORK/pipe.NCI" "$WORK/EXPECTED.NCI" || fail "piped /dev/stdin: NCI differs"

# --- An NC file that is there but cannot be read is reported with the
# system's reason, not as missing.
mkdir "$WORK/folder.NC"
ln -s loop2.NC "$WORK/loop1.NC"
ln -s loop1.NC "$WORK/loop2.NC"
for case in "folder.NC:Is a directory" "loop1.NC:Too many levels of symbolic links"; do
  name=${case%%:*}
  "$EXE" "$name" out 1 </dev/null >/dev/null 2>"$WORK/err"
  [ "$(head -n 1 "$WORK/err")" = "Can Not Read $DIR/$name: ${case#*:} Press <ESC>..." ] ||
    fail "$name: said $(cat "$WORK/err")"
done
"$EXE" missing.NC out 1 </dev/null >/dev/null 2>"$WORK/err"
[ "$(head -n 1 "$WORK/err")" = "Can Not Find $DIR/missing.NC Press <ESC>..." ] ||
  fail "missing NC file: said $(cat "$WORK/err")"

# --- Standard input, output and error closed: while the conversion runs,
# descriptors 0 to 2 are /dev/null, not the NC or the NCI file.
mkfifo "$WORK/slow.NC"
(
  printf 'G0 X1.\r\n'
  exec sleep 30
) >"$WORK/slow.NC" &
WRITER=$!
"$EXE" slow.NC closed 1 <&- >&- 2>&- &
run=$!
converting() { ls -l "/proc/$run/fd" 2>/dev/null | grep -q 'slow\.NC$'; }
poll converting || fail "closed descriptors: the conversion did not start"
for fd in 0 1 2; do
  [ "$(readlink "/proc/$run/fd/$fd")" = /dev/null ] ||
    fail "closed descriptors: $fd is $(readlink "/proc/$run/fd/$fd")"
done
kill "$WRITER"
WRITER=""
wait "$run"
code=$?
[ "$code" = 0 ] || fail "closed descriptors: exit $code"
printf 'G0 X1.\r\n' >"$WORK/ONE.NC"
"$EXE" ONE.NC ONE 1 </dev/null >/dev/null 2>&1
cmp -s "$WORK/closed.NCI" "$WORK/ONE.NCI" || fail "closed descriptors: NCI file $(head -c 80 "$WORK/closed.NCI")"

# --- A name holding a line end or other control characters stays on one
# line of stderr, escaped.
"$EXE" $'new\nline.NC' out 1 </dev/null >/dev/null 2>"$WORK/err"
[ "$(head -n 1 "$WORK/err")" = "Can Not Find $DIR/new\\nline.NC Press <ESC>..." ] ||
  fail "line end in a name: said $(cat "$WORK/err")"
"$EXE" PART.NC $'no\tfolder\e/out' 1 </dev/null >/dev/null 2>"$WORK/err"
[ "$(head -n 1 "$WORK/err")" = "millnci: $DIR/no\\tfolder\\x1b/out.NCI: No such file or directory" ] ||
  fail "control characters in a name: said $(cat "$WORK/err")"

# --- An NC file that shrinks or grows while it is converted: the run says
# so (bytes read against the size at opening) and converts what it read.
# The NCI file is a named pipe that is not read until the NC file has been
# changed, so that the conversion waits half way.
mkfifo "$WORK/held.NCI"
printf y >"$WORK/yes"
for change in shrinks grows; do
  seq 1 200000 | sed 's/.*/G1 X&. Y1./' >"$WORK/change.NC"
  size=$(stat -c %s "$WORK/change.NC")
  "$EXE" change.NC held 1 <"$WORK/yes" >/dev/null 2>"$WORK/err" &
  run=$!
  exec 3<"$WORK/held.NCI"
  waits_on_pipe() { grep -q pipe "/proc/$run/wchan" 2>/dev/null; }
  poll waits_on_pipe || fail "changed NC file: the conversion did not wait on its output"
  if [ "$change" = shrinks ]; then
    truncate -s 1000 "$WORK/change.NC"
  else
    seq 1 100000 | sed 's/.*/G1 Y&./' >>"$WORK/change.NC"
  fi
  cat <&3 >/dev/null
  exec 3<&-
  wait "$run"
  code=$?
  [ "$code" = 0 ] || fail "NC file that $change: exit $code"
  line=$(tail -n 1 "$WORK/err")
  case "$line" in
    "NC File Changed While Converted: $DIR/change.NC ("*" bytes read, $size at opening, "*" now)") ;;
    *) fail "NC file that $change: said $(cat "$WORK/err")" ;;
  esac
done
# An NC file that stays as it was says nothing.
"$EXE" PART.NC quiet 1 </dev/null >/dev/null 2>"$WORK/err"
[ -s "$WORK/err" ] && fail "unchanged NC file: said $(cat "$WORK/err")"

echo "inputs: all passed"
