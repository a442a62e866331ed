#!/bin/bash
# The diagnostics in the interface (tmux, 80 x 25): the message line stays
# blank until a conversion ends, then tells in one line what was written and
# offers F2; F2 opens the list in the output window, the arrows and page
# keys scroll it, Esc closes it and the screen is as it was; nothing goes to
# stderr while the screen is drawn. Usage: diagnostics_test.sh <millnci
# executable> <source dir>
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
e2e_setup diagnostics "$1"

row_is() { [ "$(row "$1" "$2")" = "$3" ]; }
row_has() { row "$1" "$2" | grep -qF -- "$3"; }
wait_row() { poll row_is "$@"; }
wait_has() { poll row_has "$@"; }
pad() { printf '║%-*s║' 78 "$1"; }  # ASCII texts only
separator() { printf '╠'; for ((i = 0; i < 78; ++i)); do printf '═'; done; printf '╣'; }

# Twenty lines with text after ";" (warnings), units and G91.
{
  printf 'G21\r\nG1 X0 Y0 F100\r\n'
  for i in $(seq 1 20); do printf 'G1 X%d ; Y%d\r\n' "$i" "$i"; done
  printf 'G91 X1\r\nG90 X2\r\nM30\r\n'
} >"$WORK/DIAG.NC"

shell user
run user "'$EXE' DIAG.NC OUT 2>'$WORK/err.txt'"
wait_row user 5 "$(pad " NC Filename: $DIR/DIAG.NC")" || fail "NC prompt does not offer DIAG.NC"
wait_row user 8 "$(pad "")" || fail "message line not blank before the conversion"
t send-keys -t user Enter
wait_row user 6 "$(pad "NCI Filename: $DIR/OUT.NCI")" || fail "NCI prompt does not offer OUT.NCI"
t send-keys -t user Enter

# The summary line: the NCI file, records, warnings and notes, and the key.
summary="OUT.NCI: 23 records, no tool change, 21 warnings, 2 notes  F2 List  F8 Plot"
wait_row user 8 "$(pad "$summary")" || fail "no summary line after the conversion"
wait_row user 10 "$(pad "G1 X12 ; Y12")" || fail "echo not in the output window"

# F2: the list over the echo, its title on the separator above.
t send-keys -t user F2
wait_has user 10 "1:1: note: G21 units are not part of the NCI file" || fail "F2 did not open the list"
wait_has user 9 " Diagnostics, rows 1-13 of " || fail "no list title"
total=$(row user 9 | sed -n 's/.* of \([0-9]*\) .*/\1/p')
[ "$total" -gt 26 ] || fail "the list has $total rows"
t send-keys -t user Down
wait_has user 9 " Diagnostics, rows 2-14 of $total " || fail "Down did not scroll one row"
t send-keys -t user PageDown
wait_has user 9 " Diagnostics, rows 15-27 of $total " || fail "PgDn did not scroll a page"
t send-keys -t user End
wait_has user 9 " Diagnostics, rows $((total - 12))-$total of $total " || fail "End did not go to the end"
wait_has user 22 "[incremental]" || fail "the last row is not the last diagnostic"
t send-keys -t user Home
wait_has user 9 " Diagnostics, rows 1-13 of $total " || fail "Home did not go to the start"
t send-keys -t user PageUp
wait_has user 9 " Diagnostics, rows 1-13 of $total " || fail "PgUp went above the start"

# Esc: the screen as it was, the prompts go on.
t send-keys -t user Escape
wait_row user 9 "$(separator)" || fail "separator not restored after Esc"
wait_row user 10 "$(pad "G1 X12 ; Y12")" || fail "echo not restored after Esc"
wait_row user 8 "$(pad "$summary")" || fail "summary not restored after Esc"
t send-keys -t user Escape
wait_for user "EXIT=0" || fail "Esc at the prompt did not end the program with 0"
[ ! -s "$WORK/err.txt" ] || fail "stderr got lines while the screen was drawn: $(cat "$WORK/err.txt")"
echo "PASS"
