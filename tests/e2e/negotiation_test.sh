#!/bin/bash
# A new user's session in a real terminal (tmux, 80 x 25), typed key by key:
# names typed into both prompts, the echo of the conversion, the prompts
# offered again, the overwrite question answered no and then yes, Esc and
# the closing screen. Every step polls the captured screen; nothing sleeps a
# fixed time. Usage: negotiation_test.sh <millnci executable> <source dir>
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
e2e_setup negotiation "$1"

row_is() {  # session row text
  [ "$(row "$1" "$2")" = "$3" ]
}
# Polls until row $2 is exactly $3.
wait_row() {
  poll row_is "$@"
}
row_has_colours() {  # session row text
  t capture-pane -p -e -t "$1" | sed -n "$2p" | grep -qF -- "$3"
}
# Polls until row $2, captured with its colours, holds the text $3.
wait_colours() {
  poll row_has_colours "$@"
}
type_keys() { t send-keys -t user -l -- "$1"; }
press() { t send-keys -t user "$@"; }
pad() { printf '║%-*s║' 78 "$1"; }  # ASCII texts only
separator() { printf '╠'; for ((i = 0; i < 78; ++i)); do printf '═'; done; printf '╣'; }

printf '%%\r\nT1 M6\r\nG0 X0 Y0 Z.1 S1000 M3\r\nG1 Z-.1 F5.\r\nX1.\r\nG3 X2. Y1. I0 J1.\r\nG0 Z1.\r\nM30\r\n' \
  >"$WORK/PART.NC"
# The NCI file the run must give, from an unattended conversion.
"$EXE" "$WORK/PART.NC" "$WORK/EXPECTED" 1 </dev/null >/dev/null 2>&1 || fail "batch conversion failed"

shell user
type_keys "'$EXE'; echo EXIT=\$?"
press Enter

# Started without names: the NC prompt offers the current directory.
wait_row user 5 "$(pad " NC Filename: $DIR/*")" || fail "NC prompt does not offer $DIR/*"
# The first character typed replaces the offered name.
type_keys "PART.NC"
wait_row user 5 "$(pad " NC Filename: PART.NC")" || fail "typed NC name not shown"
press Enter
wait_row user 5 "$(pad " NC Filename: $DIR/PART.NC")" || fail "NC name not accepted as a full path"
wait_row user 6 "$(pad "NCI Filename: $DIR/*.NCI")" || fail "NCI prompt does not offer $DIR/*.NCI"
colours=$(t capture-pane -p -e -t user | sed -n 6p)
# Caption bright white on blue, the field being edited black on light grey.
grep -qF $'\e[97mNCI Filename: \e[30m\e[47m'"$DIR/*.NCI" <<<"$colours" || fail "NCI prompt colours"
type_keys "out"
press Enter

# The conversion echoes every line, then the prompts come back with the
# command-line names (none: the current directory again).
wait_for user "║G3 X2. Y1. I0 J1." || fail "no echo of the NC lines"
wait_row user 5 "$(pad " NC Filename: $DIR/*")" || fail "prompts not offered again"
[ "$(row user 10)" = "$(pad "%")" ] || fail "echo does not start at row 10"
[ "$(row user 17)" = "$(pad "M30")" ] || fail "echo does not end with M30 on row 17"
[ "$(row user 9)" = "$(separator)" ] || fail "separator above the echo changed"
cmp -s "$WORK/out.NCI" "$WORK/EXPECTED.NCI" || fail "interactive NCI differs from the unattended one"
summary="out.NCI: 7 records, tool 1, 0 warnings  F8 Plot"
[ "$(row user 8)" = "$(pad "$summary")" ] || fail "no summary on the message line after the conversion"

# The same names again: the overwrite question stands on row 8.
type_keys "PART.NC"
press Enter
wait_row user 6 "$(pad "NCI Filename: $DIR/*.NCI")" || fail "NCI prompt not offered on the second pass"
type_keys "out"
press Enter
question="$DIR/out.NCI Exists, OverWrite ? <y,n> "
wait_row user 8 "$(pad "$question")" || fail "no overwrite question"
colours=$(t capture-pane -p -e -t user | sed -n 8p)
grep -qF $'\e[97m\e[41m'"$question" <<<"$colours" || fail "question not bright white on red"
echo changed >"$WORK/out.NCI"
# Keys other than the answers are ignored; n answers no: the message line is
# as it was (the last summary) and the NC prompt comes up with the name as
# edited.
type_keys "x"
type_keys "n"
wait_row user 8 "$(pad "$summary")" || fail "message line not restored after no"
# The NC field is being edited again (field colours), holding the edited name.
wait_colours user 5 $'\e[97m NC Filename: \e[30m\e[47m'"$DIR/PART.NC" ||
  fail "NC prompt not shown again after no"
[ "$(cat "$WORK/out.NCI")" = changed ] || fail "no overwrote the NCI file"
press Enter
press Enter
wait_row user 8 "$(pad "$question")" || fail "no overwrite question the second time"
type_keys "y"
wait_row user 5 "$(pad " NC Filename: $DIR/*")" || fail "prompts not offered after the conversion"
cmp -s "$WORK/out.NCI" <(sed -n '9,$p' "$WORK/EXPECTED.NCI") ||
  fail "second conversion does not continue from the first one's state"

# A name too long for the message line: the question keeps to row 8 inside
# the frame, showing the end of the name (where the file's own name is) and
# the whole question; the frame and the separator below stay whole.
deep="$WORK/a-directory-with-a-rather-long-name/and-one-more-level-below-it"
mkdir -p "$deep"
echo old >"$deep/LONG.NCI"
long="$DIR/a-directory-with-a-rather-long-name/and-one-more-level-below-it/LONG.NCI"
type_keys "PART.NC"
press Enter
wait_row user 6 "$(pad "NCI Filename: $DIR/*.NCI")" || fail "NCI prompt not offered on the third pass"
type_keys "$deep/LONG"
press Enter
suffix=" Exists, OverWrite ? <y,n> "
room=$((78 - ${#suffix} - 3))
wait_row user 8 "$(pad "...${long:${#long}-room}$suffix")" || fail "long overwrite question not fitted to row 8"
[ "$(row user 9)" = "$(separator)" ] || fail "long overwrite question ran into the separator"
# Shift+F6 arrives as 0 and 89, the code of Y: a function key is no answer.
press S-F6
type_keys "n"
wait_row user 8 "$(pad "out.NCI: 6 records, no tool change, 0 warnings  F8 Plot")" || fail "message line not restored after no to the long name"
[ "$(cat "$deep/LONG.NCI")" = old ] || fail "Shift+F6 or no overwrote the long-named NCI file"

# Esc ends: the closing screen keeps the title block, the program exits 0.
press Escape
wait_for user "EXIT=0" || fail "Esc did not end the program with 0"
wait_for user "║$(printf "%20s" "")(c) the millnci developers" || fail "no closing title block"
[ "$(t display -p -t user '#{alternate_on}')" = 0 ] || fail "alternate screen left on"
echo "negotiation e2e: ok"
