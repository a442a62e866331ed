#!/bin/bash
# The program in a real terminal: tmux at 80 x 25 with a UTF-8 locale. Every
# step polls the captured screen for what it expects; nothing sleeps a fixed
# time. Usage: terminal_test.sh <millnci executable> <source dir>
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
e2e_setup terminal "$1"

# A small NC file and one that never ends: a FIFO fed by a writer, so the
# program is in the middle of a conversion for as long as the test wants.
printf 'G0 X0. Y0. Z1.\r\nT1 M6\r\nG1 Z-0.1 F10.\r\nG1 X1. Y1.\r\nG2 X2. Y0. R1.\r\nM30\r\n' >"$WORK/POCKET.NC"

double_line() { printf '%s' "$1"; for ((i = 0; i < 78; ++i)); do printf '═'; done; printf '%s\n' "$2"; }
pad() { printf '║%-*s║\n' 78 "$1"; }  # ASCII texts only

# --- The title screen, its text and its colours.
shell title 80 25
run title "'$EXE'"
wait_for title "Convert NC Mill Code File" || fail "no title screen"
# The NC prompt offers the current directory with "*" in its field.
wait_for title "$DIR/*" || fail "no NC prompt"
{
  double_line ╔ ╗
  pad "$(printf "%14s" "")Convert NC Mill Code File to Mastercam .NCI File"
  pad "$(printf "%31s" "")Version 1.00"
  double_line ╠ ╣
  pad " NC Filename: $DIR/*"
  pad ""
  double_line ╠ ╣
  pad ""
  double_line ╠ ╣
  for ((r = 10; r <= 22; ++r)); do pad ""; done
  double_line ╠ ╣
  pad "$(printf "%18s" "")Copyright (c) the millnci developers"
  double_line ╚ ╝
} >"$WORK/title.expected"
screen title >"$WORK/title.shown"
diff "$WORK/title.expected" "$WORK/title.shown" || fail "title screen text differs"
colours=$(t capture-pane -p -e -t title)
# Frame yellow on blue, texts bright white on blue.
grep -qF $'\e[93m\e[44m╔═' <<<"$colours" || fail "frame not yellow on blue"
grep -qF $'\e[97mConvert NC Mill Code File' <<<"$colours" || fail "title not bright white"
grep -qF $'\e[97mVersion 1.00' <<<"$colours" || fail "version not bright white"
[ "$(t display -p -t title '#{alternate_on}')" = 1 ] || fail "not on the alternate screen"
# Ctrl+Z gives the terminal back to the shell; fg brings the screen back.
t send-keys -t title C-z
wait_for title "Stopped" || fail "Ctrl+Z did not stop the program"
[ "$(t display -p -t title '#{alternate_on}')" = 0 ] || fail "stopped with the alternate screen on"
t send-keys -t title "fg" Enter
wait_for title "Version 1.00" || fail "screen not drawn again after fg"
[ "$(t display -p -t title '#{alternate_on}')" = 1 ] || fail "alternate screen not set up again"
screen title >"$WORK/title.shown"
diff "$WORK/title.expected" "$WORK/title.shown" || fail "title screen differs after fg"
# Esc at the prompt ends the program with the closing screen.
t send-keys -t title Escape
wait_for title "║$(printf "%20s" "")(c) the millnci developers" || fail "Esc did not end the program"
t send-keys -t title 'echo "FG=$?"' Enter
wait_for title "FG=0" || fail "the program resumed by fg did not exit 0"
[ "$(t display -p -t title '#{alternate_on}')" = 0 ] || fail "alternate screen left on"

# --- A terminal without colours gets the monochrome scheme: bold, no colour.
shell mono 80 25
run mono "TERM=vt100 '$EXE'"
wait_for mono "Convert NC Mill Code File" || fail "no title screen without colours"
colours=$(t capture-pane -p -e -t mono)
grep -qF $'\e[1m╔═' <<<"$colours" || fail "monochrome frame not bold"
grep -qE $'\e\\[(4[0-7]|3[0-7]|9[0-7])m' <<<"$colours" && fail "colours on a terminal without them"
t send-keys -t mono Escape
wait_for mono "EXIT=0" || fail "Esc did not end the monochrome run"

# --- A batch conversion shows its echo, exits 0 and leaves the title block.
mkfifo "$WORK/LONG.NC"
shell batch 80 25
run batch "'$EXE' LONG.NC LONG.NCI 1"
(for ((n = 1; n <= 300; ++n)); do printf 'N%d G1 X%d.5 Y2.\r\n' "$n" "$n"; done; exec sleep 1000) \
  >"$WORK/LONG.NC" &
FEEDER=$!
# The program now waits for more lines: what it echoed so far is on screen.
wait_for batch "║N" || fail "no echo of the NC lines"
screen batch | grep -qE '^║N[0-9]+ G1 X[0-9]+\.5 Y2\. +║$' || fail "echo line not as read"
# A resize while the program waits on the pipe is drawn at once: the notice
# in a terminal too small, the screen again once it fits.
t resize-window -t batch -x 70 -y 20
wait_for batch "needs a terminal of 80 x 25" || fail "resize during a wait on the pipe not drawn"
t resize-window -t batch -x 80 -y 25
wait_for batch "N300 G1 X300.5 Y2." || fail "screen not drawn again during the wait on the pipe"
screen batch | grep -qF "needs a terminal" && fail "notice left during the wait on the pipe"
kill "$FEEDER"
FEEDER=""
wait_for batch "EXIT=0" || fail "batch conversion did not exit 0"
[ -s "$WORK/LONG.NCI" ] || fail "no NCI file written"
run batch "'$EXE' POCKET.NC POCKET.NCI 1"
# The session already shows the long conversion's EXIT=0: wait for this run's
# own result line (the command line itself also holds "EXIT=").
small_run_ended() { screen batch | grep -A6 -F "POCKET.NCI 1; echo" | grep -q "^EXIT="; }
poll small_run_ended
screen batch | grep -A6 -F "POCKET.NCI 1; echo" | grep -q "^EXIT=0" ||
  fail "small batch conversion did not exit 0"
{
  double_line ╔ ╗
  pad "$(printf "%14s" "")Convert NC Mill Code File to Mastercam .NCI File"
  pad "$(printf "%31s" "")Version 1.00"
  pad "$(printf "%20s" "")(c) the millnci developers"
  double_line ╚ ╝
  echo "EXIT=0"
} >"$WORK/closing.expected"
screen batch | grep -A6 -F "POCKET.NCI 1; echo" | tail -n +2 >"$WORK/closing.shown"
diff "$WORK/closing.expected" "$WORK/closing.shown" || fail "closing title block not left"
[ "$(t display -p -t batch '#{alternate_on}')" = 0 ] || fail "alternate screen left on"
[ "$(t display -p -t batch '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"

# --- Too small a terminal: a notice, then the screen once it is large enough.
shell small 70 20
run small "'$EXE'"
wait_for small "needs a terminal of 80 x 25" || fail "no notice in a 70 x 20 terminal"
# A key typed meanwhile waits: it would answer a screen nobody sees. Two
# more sizes, still too small, are shown while the Esc waits.
t send-keys -t small Escape
t resize-window -t small -x 75 -y 20
wait_for small "(this one is 75 x 20)" || fail "notice not redrawn at 75 x 20"
t resize-window -t small -x 78 -y 24
wait_for small "(this one is 78 x 24)" || fail "notice not redrawn at 78 x 24: the Esc ended the program"
screen small | grep -q "EXIT=[0-9]" && fail "a key typed at the notice ended the program"
# Exactly 24 rows, the size many terminals start with, is too small too.
t resize-window -t small -x 80 -y 24
wait_for small "(this one is 80 x 24)" || fail "no notice at 80 x 24"
t resize-window -t small -x 80 -y 25
# Once the screen fits, the waiting Esc ends the program.
wait_for small "EXIT=0" || fail "the Esc typed at the notice did not end the program once it fitted"

# Ended while the terminal is too narrow for them, the closing screen's
# 80-cell rows are left out: wrapped, they would tear the frame over the
# shell's lines.
shell narrow 70 20
run narrow "'$EXE'"
wait_for narrow "needs a terminal of 80 x 25" || fail "no notice in the narrow terminal"
# Keys wait while the notice shows; Ctrl+C still ends the program.
t send-keys -t narrow C-c
wait_for narrow "millnci: ended by SIGINT" || fail "Ctrl+C did not end the program in the narrow terminal"
screen narrow | grep -qE "^═|Convert NC Mill" && fail "closing rows wrapped in a narrow terminal"

# --- Ctrl+C in the middle of a conversion gives the terminal back, leaves
# the closing block and one line saying what became of the NCI file, and
# the program dies by SIGINT: the shell drops the rest of the command line,
# as it would in a loop over files.
shell interrupt 80 25
echo "old" >"$WORK/LONG2.NCI"
run interrupt "'$EXE' LONG.NC LONG2.NCI 1"
(exec yes 'N1 G1 X1.5 Y2.5') >"$WORK/LONG.NC" 2>/dev/null &
FEEDER=$!
wait_for interrupt "LONG2.NCI Exists, OverWrite ?" || fail "no overwrite question"
t send-keys -t interrupt y
wait_for interrupt "║N1 G1 X1.5 Y2.5" || fail "conversion not under way"
t send-keys -t interrupt C-c
wait_for interrupt "millnci: ended by SIGINT: $DIR/LONG2.NCI was not written" ||
  fail "no line about the interrupted conversion"
kill "$FEEDER" 2>/dev/null
FEEDER=""
screen interrupt | grep -q "EXIT=[0-9]" && fail "the shell went on after the program died by SIGINT"
screen interrupt | sed -n 2,6p | grep -qF "Convert NC Mill Code File" || fail "no closing block above the line"
[ "$(cat "$WORK/LONG2.NCI")" = old ] || fail "interrupted conversion changed the NCI file"
ls -a "$WORK" | grep -q '\.tmp$' && fail "temporary file left after Ctrl+C"
t send-keys -t interrupt "echo EXIT=\$?" Enter
wait_for interrupt "EXIT=130" || fail "Ctrl+C did not end by SIGINT (130)"
[ "$(t display -p -t interrupt '#{alternate_on}')" = 0 ] || fail "alternate screen left on"
[ "$(t display -p -t interrupt '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"
[ "$(t display -p -t interrupt '#{mouse_any_flag}')" = 0 ] || fail "mouse reporting left on"
t send-keys -t interrupt "clear; stty -a | grep -o -- ' -*icanon\\| -*echo ' | tr -d ' \\n'; echo ." Enter
wait_for interrupt "icanonecho." || fail "terminal modes not restored"

# --- A bare LF (Ctrl+J) in a name field is Ctrl+Enter: the offered name
# is kept (the first-key flag goes) and the rest deleted; Tab and Ctrl+A
# put nothing into the name.
shell lf 80 25
run lf "'$EXE'"
wait_for lf "NC Filename: $DIR/*" || fail "no NC prompt for Ctrl+J"
t send-keys -t lf C-j
t send-keys -t lf Tab C-a
t send-keys -t lf -l "Z"
wait_for lf "NC Filename: $DIR/*Z " || fail "Ctrl+J did not keep the offered name, or a control went in"
t send-keys -t lf Escape Escape
t send-keys -t lf Escape

# --- Ctrl+C in the picker: the terminal back with the mouse off, the
# closing block and one line, death by SIGINT.
shell pickint 80 25
run pickint "'$EXE'"
wait_for pickint "NC Filename" || fail "no prompt before the picker"
t send-keys -t pickint Enter
wait_for pickint "Files(s)" || fail "picker not shown"
t send-keys -t pickint C-c
wait_for pickint "millnci: ended by SIGINT" || fail "Ctrl+C in the picker said nothing"
[ "$(t display -p -t pickint '#{mouse_any_flag}')" = 0 ] || fail "mouse reporting left on after Ctrl+C"
[ "$(t display -p -t pickint '#{alternate_on}')" = 0 ] || fail "alternate screen left on after Ctrl+C"
screen pickint | grep -qF "Convert NC Mill Code File" || fail "no closing block after Ctrl+C in the picker"
t send-keys -t pickint "echo EXIT=\$?" Enter
wait_for pickint "EXIT=130" || fail "Ctrl+C in the picker did not end by SIGINT"

# --- The mouse pointer in the picker: the cell under it shows inverted
# colours on the terminal only, and moves on with the pointer.
mkdir "$WORK/pick"
cp "$WORK/POCKET.NC" "$WORK/pick/A.NC"
cp "$WORK/POCKET.NC" "$WORK/pick/POCKET.NC"
shell picker 80 25
t send-keys -t picker "cd pick" Enter
run picker "'$EXE'"
wait_for picker "NC Filename" || fail "no prompt for the picker"
t send-keys -t picker -l '*.NC'
t send-keys -t picker Enter
wait_for picker "POCKET.NC" || fail "picker did not list the files"
row=$(screen picker | grep -n "POCKET.NC" | head -1 | cut -d: -f1)
line=$(screen picker | sed -n "${row}p")
prefix=${line%%POCKET.NC*}
column=$((${#prefix} + 1))
pointer_on() { t capture-pane -p -e -t picker | grep -qF $'\e[37m\e[40mP'; }
pointer_on && fail "inverted cell before the mouse moved"
t send-keys -t picker -l $'\e[<35;'"$column;$row"'M'
poll pointer_on || fail "no pointer drawn under the mouse"
t send-keys -t picker -l $'\e[<35;'"$column;$((row + 3))"'M'
pointer_off() { ! pointer_on; }
poll pointer_off || fail "the pointer left its mark behind"
t send-keys -t picker Escape
t send-keys -t picker Escape
wait_for picker "║$(printf "%20s" "")(c) the millnci developers" || fail "picker run did not end"

# --- The Linux console sends no mouse reports to the program, so it has no
# mouse there: the picker works with keys alone and shows no pointer.
shell console 80 25
t send-keys -t console "cd pick" Enter
run console "TERM=linux '$EXE'"
wait_for console "NC Filename" || fail "no prompt on the Linux console"
t send-keys -t console -l '*.NC'
t send-keys -t console Enter
wait_for console "POCKET.NC" || fail "picker did not list the files on the Linux console"
t send-keys -t console Down
wait_for console "Filename: $DIR/pick/POCKET.NC" || fail "Down did not move the bar on the Linux console"
# The bar left the first cell (its attribute 0x70 inverted would be grey on
# black); nothing on the list's first row may show a pointer there.
t capture-pane -p -e -t console | sed -n 10p | grep -qF $'\e[37m\e[40m ' &&
  fail "a mouse pointer shown on the Linux console, which reports no mouse"
t send-keys -t console Escape
t send-keys -t console Escape
wait_for console "EXIT=0" || fail "the Linux console run did not end"

# --- SIGTERM and SIGHUP give the terminal back too, with their exit codes.
for sig in TERM:143 HUP:129; do
  shell "sig${sig%%:*}" 80 25
  run "sig${sig%%:*}" "'$EXE'"
  wait_for "sig${sig%%:*}" "Convert NC Mill Code File" || fail "no title screen for SIG${sig%%:*}"
  shell_pid=$(t display -p -t "sig${sig%%:*}" '#{pane_pid}')
  program_pid=$(pgrep -P "$shell_pid" millnci)
  [ -n "$program_pid" ] || fail "program not found under the shell"
  kill "-${sig%%:*}" "$program_pid"
  wait_for "sig${sig%%:*}" "EXIT=${sig##*:}" || fail "SIG${sig%%:*} did not end with ${sig##*:}"
  [ "$(t display -p -t "sig${sig%%:*}" '#{alternate_on}')" = 0 ] || fail "alternate screen left on"
  [ "$(t display -p -t "sig${sig%%:*}" '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"
done

echo "terminal end-to-end: all passed"
