#!/bin/bash
# The backplot in a real terminal (tmux, 80 x 25): after a conversion the
# summary on the message line names F8; F8 draws the top view of a square with a circle in
# it (backplot_square.nc) in braille, its corners in the expected cells, the
# circle's dots within half a cell of it, the extents on the window's frame;
# Esc gives the prompts back. With a locale without UTF-8 and on the Linux
# console (TERM=linux) the same drawing is made of '#' and '.' cells; in
# monochrome (TERM=vt100) it is still drawn. The cells are read by
# backplot_check.py. An NC file changed after its conversion gets a notice
# on the message line instead of a picture.
# Usage: backplot_test.sh <millnci executable> <source dir>
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
e2e_setup backplot "$1"
here=$2/tests/e2e
cp "$here/backplot_square.nc" "$WORK/square.nc"

backplot() {  # session environment mode
  shell "$1"
  run "$1" "$2 '$EXE' -y square.nc square"
  wait_for "$1" "NC Filename:" || fail "$1: no prompt"
  t send-keys -t "$1" Enter
  t send-keys -t "$1" Enter
  wait_for "$1" "  F8 Plot" || fail "$1: no key on the message line"
  t send-keys -t "$1" F8
  wait_for "$1" "Top View  X 0 to 10  Y 0 to 10" || fail "$1: no extents on the frame"
  wait_for "$1" "Esc Returns" || fail "$1: no Esc on the frame"
  screen "$1" >"$E2E_BASE/$1.txt"
  python3 "$here/backplot_check.py" "$E2E_BASE/$1.txt" "$3" || fail "$1: the drawing"
  t send-keys -t "$1" Escape
  poll sh -c "! tmux -u -L '$SERVER' capture-pane -p -t '$1' | grep -qF 'Esc Returns'" ||
    fail "$1: Esc did not return"
  wait_for "$1" "G2 X2. Y5. I3. J0" || fail "$1: the echo is not back after Esc"
  t send-keys -t "$1" Escape
  wait_for "$1" "EXIT=0" || fail "$1: Esc in the prompt did not end the program"
}

backplot braille "" braille
backplot mono "TERM=vt100" braille
backplot plain "LC_ALL=C LANG=C" fallback
backplot console "TERM=linux" fallback
# The picture is drawn when F8 is pressed, from the NC file read again: one
# that changed since its conversion gives a notice instead.
cp "$here/backplot_square.nc" "$WORK/changed.nc"
shell changed
run changed "'$EXE' -y changed.nc changed"
wait_for changed "NC Filename:" || fail "changed: no prompt"
t send-keys -t changed Enter
t send-keys -t changed Enter
wait_for changed "  F8 Plot" || fail "changed: no key on the message line"
echo "G1 X20." >>"$WORK/changed.nc"
t send-keys -t changed F8
wait_for changed "No Backplot, Changed Since Converted:" || fail "changed: no notice"
shows changed "Top View" && fail "changed: a picture was drawn"
t send-keys -t changed Escape
poll sh -c "! tmux -u -L '$SERVER' capture-pane -p -t changed | grep -qF 'No Backplot'" ||
  fail "changed: Esc did not close the notice"
t send-keys -t changed Escape
wait_for changed "EXIT=0" || fail "changed: Esc in the prompt did not end the program"
echo "backplot: braille, monochrome and the '#'/'.' fallback; a changed file's notice"
