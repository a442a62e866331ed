#!/bin/bash
# UTF-8 names and comments in a real terminal (tmux -u, in a UTF-8 locale of
# its own whatever the machine has): a name typed and edited by character, a
# CJK name in the picker, a UTF-8 comment in the echo; each checked on the
# screen and in the name that reaches the file system.
# Usage: utf8_test.sh <millnci executable> <source dir>
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
e2e_setup utf8 "$1"

# Types a text one key at a time, as a user does.
type_keys() {  # session text
  local i
  for ((i = 0; i < ${#2}; ++i)); do t send-keys -t "$1" -l -- "${2:i:1}"; done
}
blanks() { printf '%*s' "$1" ''; }
row_is() { [ "$(row "$1" "$2")" = "$3" ]; }
wait_row() {  # what session row text
  poll row_is "$2" "$3" "$4" || fail "$1: row $3 is '$(row "$2" "$3")', not '$4'"
}
cursor_at() { [ "$(t display -p -t "$1" '#{cursor_x},#{cursor_y}')" = "$(($2 - 1)),$(($3 - 1))" ]; }
wait_cursor() {  # what session column row (1-based)
  poll cursor_at "$2" "$3" "$4" || fail "$1: cursor at $(t display -p -t "$2" '#{cursor_x},#{cursor_y}') (0-based), not column $3 row $4"
}

# --- A name typed and edited by character; a comment echoed as characters.
COMMENT="(Pièce numéro 1 – 5°)"
printf 'G0 X1.\r\n%s\r\nM30\r\n' "$COMMENT" >"$WORK/pièce_€.nc"
shell name
run name "'$EXE'"
wait_for name " NC Filename: $DIR/*" || fail "no NC prompt"
type_keys name "pièce_é"
wait_row "typed name" name 5 "║ NC Filename: pièce_é$(blanks 57)║"
wait_cursor "after the typed é" name 23 5
# One Backspace takes the two bytes of é.
t send-keys -t name BSpace
wait_row "Backspace over é" name 5 "║ NC Filename: pièce_$(blanks 58)║"
wait_cursor "after Backspace" name 22 5
type_keys name "€.nc"
wait_row "the name typed on" name 5 "║ NC Filename: pièce_€.nc$(blanks 54)║"
t send-keys -t name Enter
wait_for name "NCI Filename: $DIR/*.NCI" || fail "no NCI prompt: the NC name did not reach the file system whole"
type_keys name "sortie_é€"
t send-keys -t name Enter
wait_for name "NCI Filename: $DIR/sortie_é€.NCI" || fail "the accepted NCI name is not shown as typed"
wait_for name "║G0 X1.$(blanks 72)║" || fail "no echo of the conversion"
wait_for name "║$COMMENT$(blanks 57)║" || fail "the comment is not echoed as characters"
[ -s "$WORK/sortie_é€.NCI" ] || fail "no sortie_é€.NCI written"
listing=$(cd "$WORK" && ls)
[ "$listing" = "$(printf 'pièce_€.nc\nsortie_é€.NCI')" ] || fail "files are '$listing'"

# A question about a long name of wide characters gives up the name's head
# by cells: 19 of them (38 cells) fit before "/出力.NCI", the 20th would
# stand half outside, and the row is padded to its 78 cells.
D="長い名前のフォルダ長い名前のフォルダ長い名前のフォルダ"
mkdir "$WORK/$D"
printf old >"$WORK/$D/出力.NCI"
wait_for name " NC Filename: " || fail "no NC prompt after the conversion"
type_keys name "pièce_€.nc"
t send-keys -t name Enter
wait_for name "NCI Filename: $DIR/*.NCI" || fail "no NCI prompt for the long name"
type_keys name "$D/出力"
t send-keys -t name Enter
wait_row "question about the long name" name 8 "║...${D: -19}/出力.NCI Exists, OverWrite ? <y,n> $(blanks 1)║"
type_keys name "n"
# The message line is back as it was: the summary of the conversion, the
# name shown as its characters.
summary="sortie_é€.NCI: 2 records, no tool change, 0 warnings  F8 Plot"
wait_row "message line after no" name 8 "║$summary$(blanks $((78 - ${#summary})))║"
[ "$(cat "$WORK/$D/出力.NCI")" = old ] || fail "no overwrote the file"
t send-keys -t name Escape
wait_for name "EXIT=0" || fail "Esc did not end the program with 0"

# --- A CJK name in the picker: two cells a character, cut with "~" by
# cells, sorted by bytes (中 E4 before 部 E9), picked byte for byte.
mkdir "$WORK/pick"
for name in abc.nc "部品図面.nc" "中文名前のファイル.nc"; do
  printf 'G0 X2.\r\nM30\r\n' >"$WORK/pick/$name"
done
shell pick
run pick "cd pick && '$EXE'"
wait_for pick " NC Filename: $DIR/pick/*" || fail "no NC prompt in pick/"
t send-keys -t pick F1
t send-keys -t pick Enter
wait_for pick "Files(s)" || fail "the picker did not open"
# The list row without the frames and the blanks after its one entry.
list_row() { row pick "$1" | sed 's/^║  ║//; s/ *░║   ║$//; s/ *[↑↓]║   ║$//'; }
list_is() { [ "$(list_row "$1")" = "$2" ]; }
poll list_is 11 "      abc.nc" || fail "row 11 is '$(list_row 11)'"
poll list_is 12 " 中文名前の~" || fail "row 12 is '$(list_row 12)'"
poll list_is 13 " 部品図面.nc" || fail "row 13 is '$(list_row 13)'"
t send-keys -t pick Down Down Down
wait_for pick " NC Filename: $DIR/pick/部品図面.nc " || fail "the field does not show the CJK name"
t send-keys -t pick Enter
wait_for pick "NCI Filename: " || fail "no NCI prompt after the pick"
type_keys pick "出力"
t send-keys -t pick Enter
wait_for pick "║G0 X2." || fail "the picked CJK file was not converted"
[ -s "$WORK/pick/出力.NCI" ] || fail "no 出力.NCI written"
t send-keys -t pick Escape
wait_for pick "EXIT=0" || fail "Esc did not end the program with 0"
# --- Headless, a message on stderr keeps the name's bytes as they are;
# only control bytes are escaped.
"$EXE" "$WORK/nö_"$'\x01'"é€.nc" "$WORK/out" 1 </dev/null 2>"$WORK/err" && fail "a missing NC file did not fail"
grep -qF "Can Not Find $WORK/nö_\\x01é€.nc Press <ESC>..." "$WORK/err" || fail "stderr is '$(cat "$WORK/err")'"
echo "utf8 e2e: ok"
