#!/bin/bash
# The directory picker in a real terminal: tmux at 80 x 25, keys and SGR
# mouse reports sent as the terminal would send them. F1 and Enter open the
# picker from the NC prompt; the arrows, PgDn and the mouse move the bar; a
# right click picks the file, which is then converted. Every step polls the
# captured screen; nothing sleeps a fixed time.
# Usage: picker_test.sh <millnci executable> <source dir>
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
e2e_setup picker "$1"
# WORK is the directory browsed; nothing else is in it.

# The text of count cells of a row from a column on (columns from 1).
cells() { local r; r=$(row pick "$1"); printf '%s' "${r:$(($2 - 1)):$3}"; }
# A mouse button going down and up on a cell (SGR: 0 left, 1 middle, 2 right).
click() {
  t send-keys -t pick -l $'\e[<'"$1;$2;$3M"
  t send-keys -t pick -l $'\e[<'"$1;$2;$3m"
}

# Colours of every cell of the screen, "fg/bg" in SGR numbers, from the
# captured escape sequences. tmux writes a foreground and a background code
# apart and carries them from one line to the next. ROWATTR holds the row
# asked for.
declare -a SCREENATTR ROWATTR
read_screen() {
  local line fg=39 bg=49 i column r=0 c params code
  local shot previous=""
  # A frame may still be on its way: read once two captures agree.
  shot=$(t capture-pane -p -e -t pick)
  while [ "$shot" != "$previous" ]; do
    previous=$shot
    shot=$(t capture-pane -p -e -t pick)
  done
  SCREENATTR=()
  while IFS= read -r line; do
    r=$((r + 1))
    i=0
    column=0
    while ((i < ${#line})); do
      c=${line:i:1}
      if [ "$c" = $'\e' ] && [ "${line:i+1:1}" = "[" ]; then
        params=${line:i+2}
        params=${params%%m*}
        i=$((i + 3 + ${#params}))
        [ -z "$params" ] && params=0
        IFS=';' read -ra codes <<<"$params"
        for code in "${codes[@]}"; do
          case $code in
            0) fg=39 bg=49 ;;
            3[0-7] | 39 | 9[0-7]) fg=$code ;;
            4[0-7] | 49 | 10[0-7]) bg=$code ;;
          esac
        done
        continue
      fi
      column=$((column + 1))
      SCREENATTR[r * 100 + column]="$fg/$bg"
      i=$((i + 1))
    done
  done <<<"$shot"
}
read_attributes() {  # row, of the screen last read
  local column
  ROWATTR=()
  for ((column = 1; column <= 80; ++column)); do ROWATTR[column]=${SCREENATTR[$1 * 100 + column]:-}; done
}
# Checks a run of cells of the row last read.
expect_attr() {  # first-column count fg/bg what
  local column
  for ((column = $1; column < $1 + $2; ++column)); do
    [ "${ROWATTR[column]:-}" = "$3" ] || fail "$4: cell $column is ${ROWATTR[column]:-none}, not $3"
  done
}
# The list area, rows 10 to 19, cell by cell: the bar (black on grey made
# bright white on red) on the 13 cells from its column, the list in black on
# light grey, the arrows of the scroll bar in the bar's colours and its
# shading in grey on black. The cell under the mouse pointer (POINTER_COLUMN,
# POINTER_ROW) must show other colours than its neighbours would.
POINTER_COLUMN=5 POINTER_ROW=10 # the picker brings the pointer into its window
expect_list_colours() {  # bar-column bar-row
  local r column want
  for ((r = 10; r <= 19; ++r)); do
    read_attributes "$r"
    for ((column = 5; column <= 74; ++column)); do
      if ((column == POINTER_COLUMN && r == POINTER_ROW)); then
        [ "${ROWATTR[column]:-}" != 30/47 ] && [ "${ROWATTR[column]:-}" != 97/41 ] ||
          fail "no mouse pointer at column $column, row $r"
        continue
      fi
      want=30/47
      ((r == $2 && column >= $1 && column < $1 + 13)) && want=97/41
      [ "${ROWATTR[column]:-}" = "$want" ] || fail "row $r cell $column is ${ROWATTR[column]:-none}, not $want"
    done
    want=37/40
    ((r == 10 || r == 19)) && want=97/41
    [ "${ROWATTR[75]:-}" = "$want" ] || fail "scroll bar row $r is ${ROWATTR[75]:-none}, not $want"
  done
}

# --- A directory to browse: "..", SUB/, PART01.NC to PART70.NC, POCKET.NC:
# 73 entries, 50 on the first page. The fixed times make the information
# line exact.
mkdir "$WORK/SUB"
for ((i = 1; i <= 70; ++i)); do
  printf 'G0 X%02d. Y0.\r\nG1 X1. Y1. F10.\r\nM30\r\n' "$i" >"$WORK/$(printf 'PART%02d.NC' "$i")"
done
printf 'G0 X0. Y0. Z1.\r\nT1 M6\r\nG1 Z-0.1 F10.\r\nG1 X1. Y1.\r\nG2 X2. Y0. R1.\r\nM30\r\n' >"$WORK/POCKET.NC"
for f in "$WORK"/*.NC; do touch -d '1996-01-15 14:05:08' "$f"; done
SIZE=$(stat -c %s "$WORK/PART11.NC")

session pick 80 25 \
  "env -i PATH=$PATH HOME=$E2E_BASE LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC TERM=tmux-256color '$EXE'; echo EXIT=\$?; sleep 1000"
wait_for pick " NC Filename: $WORK/*" || fail "no NC prompt"

# --- F1 puts the mask into the field; Enter opens the picker on it.
t send-keys -t pick F1
wait_for pick " NC Filename: $WORK/*.*" || fail "F1 did not put the mask into the field"
t send-keys -t pick Enter
wait_for pick "═╣ 73 Files(s) ╠═" || fail "the picker did not open with its count"
[ "$(t display -p -t pick '#{mouse_any_flag}')" = 1 ] || fail "the picker did not ask for mouse reports"

# The frame one cell outside the window, the count on its bottom edge.
[ "$(cells 9 4 1)" = "╔" ] && [ "$(cells 9 76 1)" = "╗" ] || fail "frame top corners"
[ "$(cells 20 4 1)" = "╚" ] && [ "$(cells 20 76 1)" = "╝" ] || fail "frame bottom corners"
[ "$(cells 20 31 17)" = "═╣ 73 Files(s) ╠═" ] || fail "count line not centred on the bottom edge"
for ((r = 10; r <= 19; ++r)); do
  [ "$(cells "$r" 4 1)" = "║" ] && [ "$(cells "$r" 76 1)" = "║" ] || fail "frame side on row $r"
done
# Five columns of 13 cells from 5, 19, 33, 47 and 61, names right-aligned,
# directories marked with "/", the scroll bar in column 75.
entry() {  # the 14 cells of entry k (1-based) of the first page
  case $1 in
    1) printf '%12s/ ' ".." ;;
    2) printf '%12s/ ' "SUB" ;;
    *) printf '%12s  ' "$(printf 'PART%02d.NC' $(($1 - 2)))" ;;
  esac
}
for ((r = 0; r < 10; ++r)); do
  expected=""
  for ((c = 0; c < 5; ++c)); do expected+=$(entry $((c * 10 + r + 1))); done
  if ((r == 0)); then expected+="↑"; elif ((r == 9)); then expected+="↓"; else expected+="░"; fi
  [ "$(cells $((r + 10)) 5 71)" = "$expected" ] || fail "list row $((r + 10)): '$(cells $((r + 10)) 5 71)' is not '$expected'"
done
read_screen
read_attributes 9
expect_attr 4 15 93/44 "frame top edge"
expect_attr 19 42 97/40 "information line"
read_attributes 20
expect_attr 31 17 93/44 "count line"
expect_list_colours 5 10

# --- The arrows move the bar: the echo in the prompt's field and the
# information line on the frame follow it.
t send-keys -t pick Down Down Right
wait_for pick " NC Filename: $WORK/PART11.NC " || fail "the echo does not show PART11.NC after Down Down Right"
info="╣$(printf '%10s' "$SIZE") : 01/15/1996 :  2:05:08 (PM) ╠"
[ "$(cells 9 19 42)" = "$info" ] || fail "information line '$(cells 9 19 42)' is not '$info'"
read_screen
read_attributes 5
expect_attr 16 64 97/44 "echo in the prompt's field"
expect_list_colours 19 12
t send-keys -t pick Up Left
wait_for pick " NC Filename: $WORK/SUB/ " || fail "Up Left did not reach SUB/"
read_screen
expect_list_colours 5 11

# --- PgDn keeps the bar's cell on the next page.
t send-keys -t pick Right Down PgDn
wait_for pick " NC Filename: $WORK/PART61.NC " || fail "PgDn did not show PART61.NC in the bar's cell"
[ "$(cells 10 5 13)" = "   PART49.NC " ] || fail "the second page does not start with PART49.NC"
[ "$(cells 12 33 13)" = "   POCKET.NC " ] || fail "POCKET.NC not at column 33, row 12"
[ "$(cells 13 33 13)" = "             " ] || fail "cells after the end of the list not blank"
read_screen
expect_list_colours 19 12

# --- A left click moves the bar to the clicked entry, and the pointer.
click 0 38 12
POINTER_COLUMN=38 POINTER_ROW=12
wait_for pick " NC Filename: $WORK/POCKET.NC " || fail "the left click did not move the bar to POCKET.NC"
read_screen
expect_list_colours 33 12
screen pick | grep -qF "Convert NC Mill Code File" || fail "title gone while picking"

# --- A right click picks the file: the picker closes, the NC name is the
# file, and the NCI prompt follows.
click 2 38 12
wait_for pick "NCI Filename: $WORK/*.NCI" || fail "the right click did not pick the file"
[ "$(cells 5 2 $((14 + ${#WORK} + 10)))" = " NC Filename: $WORK/POCKET.NC" ] || fail "NC name not the picked file"
[ "$(cells 9 4 1)" = "═" ] || fail "the screen under the picker was not restored"
# Back in the prompts the mouse is the terminal's again (selecting text).
[ "$(t display -p -t pick '#{mouse_any_flag}')" = 0 ] || fail "mouse reports still on after the picker"
[ "$(cells 12 5 13)" = "             " ] || fail "picker entries left on the screen"

# --- Convert it, then leave.
t send-keys -t pick -l "POCKET.NCI"
t send-keys -t pick Enter
wait_for pick "G2 X2. Y0. R1." || fail "no echo of the converted program"
wait_for pick " NC Filename: $WORK/*" || fail "prompts not offered again"
t send-keys -t pick Escape
wait_for pick "EXIT=0" || fail "Esc did not end the program with exit 0"
[ -s "$WORK/POCKET.NCI" ] || fail "no NCI file written"
grep -q $'^1\r$' "$WORK/POCKET.NCI" || fail "NCI file without a move record"

echo "picker end-to-end: all passed"
