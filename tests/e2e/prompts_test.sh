#!/bin/bash
# The file-name prompts in a real terminal (tmux, 80 x 25): a new user's
# session typed key by key, and the overwrite question answered no, then
# yes. Rows 5, 6 and 8 are checked cell by cell with their colours. Every
# step polls the captured screen; nothing sleeps a fixed time.
# Usage: prompts_test.sh <millnci executable> <source dir>
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
e2e_setup prompts "$1"

# Types a text one key at a time, as a user does.
type_keys() {  # session text
  local i
  for ((i = 0; i < ${#2}; ++i)); do t send-keys -t "$1" -l -- "${2:i:1}"; done
}

# --- Cells with colours. tmux's capture writes an SGR sequence only where
# the colours change, carrying them from cell to cell and row to row, so the
# colours of a row are known only after reading every row above it.

# One "fg bg character" line for each cell of the row, as shown.
shown_cells() {  # session row
  local fg=39 bg=49 r=0 line part params text p i
  local -a parts codes
  while IFS= read -r line; do
    r=$((r + 1))
    IFS=$'\e' read -r -a parts <<<"$line"
    for ((p = 0; p < ${#parts[@]}; ++p)); do
      text=${parts[p]}
      if ((p > 0)); then
        params=${text%%m*}
        params=${params#[}
        text=${text#*m}
        IFS=';' read -r -a codes <<<"${params:-0}"
        for ((i = 0; i < ${#codes[@]}; ++i)); do
          case ${codes[i]} in
            0 | '') fg=39 bg=49 ;;
            3[0-7] | 9[0-7] | 39) fg=${codes[i]} ;;
            4[0-7] | 49) bg=${codes[i]} ;;
            38 | 48) i=$((i + 2)) ;;  # 256 colours: this program never sends them
          esac
        done
      fi
      if ((r == $2)); then
        for ((i = 0; i < ${#text}; ++i)); do echo "$fg $bg ${text:i:1}"; done
      fi
    done
    ((r == $2)) && return 0
  done < <(t capture-pane -p -e -N -t "$1")
}

# The SGR colours a PC attribute byte shows as: the PC's colour bits run
# blue, green, red; ANSI's run red, green, blue.
ansi_of() {  # attribute (two hex digits)
  local a=$((16#$1)) map=(0 4 2 6 1 5 3 7)
  local f=$((a & 15)) b=$(((a >> 4) & 7))
  echo "$(((f & 8) ? 90 + map[f & 7] : 30 + map[f & 7])) $((40 + map[b]))"
}

# The cells a row should show: segments of "attribute:text".
expected_cells() {
  local seg attr text codes i
  for seg in "$@"; do
    attr=${seg%%:*}
    text=${seg#*:}
    codes=$(ansi_of "$attr")
    for ((i = 0; i < ${#text}; ++i)); do echo "$codes ${text:i:1}"; done
  done
}

# Columns 2 to 79 of a row inside the title frame.
framed() {  # attribute:text ... (texts padded to 78 cells by the last segment)
  local segs=("$@") used=0 seg last=$(($# - 1)) i
  for ((i = 0; i < last; ++i)); do
    seg=${segs[i]}
    used=$((used + ${#seg} - 3))
  done
  seg=${segs[last]}
  segs[last]=$(printf '%s%*s' "$seg" $((78 - used - ${#seg} + 3)) '')
  expected_cells "1E:║" "${segs[@]}" "1E:║"
}

row_matches() {  # session row segment...
  local session=$1 row=$2
  shift 2
  [ "$(shown_cells "$session" "$row")" = "$(framed "$@")" ]
}
# Polls until the row shows exactly these cells and colours.
wait_row() {  # what session row segment...
  local what=$1
  shift
  poll row_matches "$@" && return 0
  echo "row $2 differs (expected, shown):"
  diff <(framed "${@:3}") <(shown_cells "$1" "$2") | head -20
  fail "$what"
}
BLANK="1E:"
cursor_at() {  # session column row (1-based)
  [ "$(t display -p -t "$1" '#{cursor_x},#{cursor_y}')" = "$(($2 - 1)),$(($3 - 1))" ]
}
wait_cursor() {  # what session column row
  poll cursor_at "$2" "$3" "$4" && return 0
  fail "$1: cursor at $(t display -p -t "$2" '#{cursor_x},#{cursor_y}') (0-based), not column $3 row $4"
}

printf 'G0 X0. Y0. Z1.\r\nT1 M6\r\nG1 Z-0.1 F10.\r\nG1 X1. Y1.\r\nG2 X2. Y0. R1.\r\nM30\r\n' >"$WORK/POCKET.NC"
# What the conversion must write, made headless.
(cd "$WORK" && "$EXE" POCKET.NC REF.NCI 1 </dev/null >/dev/null 2>&1) || fail "reference conversion"

# --- A new user: no arguments, both names typed.
shell user
run user "'$EXE'"
wait_row "NC prompt offers the directory" user 5 "1F: NC Filename: " "70:$DIR/*"
wait_row "NCI row blank" user 6 "$BLANK"
wait_row "message line blank" user 8 "$BLANK"
wait_cursor "NC prompt" user $((16 + ${#DIR} + 2)) 5

# Pointer reports (as the terminal sends them once the picker has asked for
# the mouse) must not hold up the keys behind them.
t send-keys -t user -l -- $'\e[<35;20;12M\e[<0;21;12M\e[<0;21;12m'
type_keys user "POCKET.NC"
# The first key replaced the offered name; the cursor follows the text.
wait_row "typed NC name" user 5 "1F: NC Filename: " "70:POCKET.NC"
wait_cursor "typed NC name" user $((16 + 9)) 5
t send-keys -t user Enter
wait_row "accepted NC name" user 5 "1F: NC Filename: $DIR/POCKET.NC"
wait_row "NCI prompt offers the directory" user 6 "1F:NCI Filename: " "70:$DIR/*.NCI"
wait_row "message line blank" user 8 "$BLANK"

type_keys user "first"
wait_row "typed NCI name" user 6 "1F:NCI Filename: " "70:first"
t send-keys -t user Enter
# The echo of the conversion, then the prompts again with the command
# line's names: none, so the directory.
wait_for user "║G2 X2. Y0. R1." || fail "no echo of the NC lines"
wait_row "echo line" user 10 "70:G0 X0. Y0. Z1."
wait_row "NC prompt again" user 5 "1F: NC Filename: " "70:$DIR/*"
wait_row "last NCI name still shown" user 6 "1F:NCI Filename: $DIR/first.NCI"
cmp -s "$WORK/first.NCI" "$WORK/REF.NCI" || fail "first.NCI is not the conversion of POCKET.NC"
t send-keys -t user Escape
wait_for user "EXIT=0" || fail "Esc did not end the program with 0"
[ "$(t display -p -t user '#{alternate_on}')" = 0 ] || fail "alternate screen left on"
screen user | grep -qF "Convert NC Mill Code File to Mastercam .NCI File" || fail "no closing title block"

# --- The overwrite question: no keeps the file and shows the prompts again,
# yes converts.
printf 'old' >"$WORK/first.NCI"
shell again
run again "'$EXE' POCKET.NC first"
wait_row "NC prompt with the given name" again 5 "1F: NC Filename: " "70:$DIR/POCKET.NC"
t send-keys -t again Enter
wait_row "NCI prompt with the given name" again 6 "1F:NCI Filename: " "70:$DIR/first.NCI"
t send-keys -t again Enter
QUESTION="$DIR/first.NCI Exists, OverWrite ? <y,n> "
wait_row "overwrite question" again 8 "4F:$QUESTION"
wait_row "NC name during the question" again 5 "1F: NC Filename: $DIR/POCKET.NC"
wait_row "NCI name during the question" again 6 "1F:NCI Filename: $DIR/first.NCI"
type_keys again "x"  # not an answer
type_keys again "n"
wait_row "question gone after no" again 8 "$BLANK"
wait_row "NC prompt after no" again 5 "1F: NC Filename: " "70:$DIR/POCKET.NC"
[ "$(cat "$WORK/first.NCI")" = old ] || fail "no overwrote the file"
t send-keys -t again Enter
wait_row "NCI prompt after no" again 6 "1F:NCI Filename: " "70:$DIR/first.NCI"
t send-keys -t again Enter
wait_row "overwrite question again" again 8 "4F:$QUESTION"
type_keys again "y"
wait_for again "║G2 X2. Y0. R1." || fail "no conversion after yes"
wait_row "NC prompt after the conversion" again 5 "1F: NC Filename: " "70:$DIR/POCKET.NC"
# The message line tells what was written (no diagnostics: no list key).
wait_row "summary line after the conversion" again 8 "4F:first.NCI: 6 records, tool 1, 0 warnings  F8 Plot"
cmp -s "$WORK/first.NCI" "$WORK/REF.NCI" || fail "yes did not convert into first.NCI"
t send-keys -t again Escape
wait_for again "EXIT=0" || fail "Esc did not end the program with 0"

# --- A UTF-8 name typed at the terminal reaches the file system byte for
# byte; the field shows it as characters.
printf 'G0 X1.\r\n' >"$WORK/café.nc"
shell utf8
run utf8 "'$EXE'"
wait_row "NC prompt for the UTF-8 name" utf8 5 "1F: NC Filename: " "70:$DIR/*"
type_keys utf8 "café.nc"
wait_row "typed UTF-8 name" utf8 5 "1F: NC Filename: " "70:café.nc"
t send-keys -t utf8 Enter
wait_row "NCI prompt after the UTF-8 name" utf8 6 "1F:NCI Filename: " "70:$DIR/*.NCI"
type_keys utf8 "été"
t send-keys -t utf8 Enter
wait_for utf8 "║G0 X1." || fail "the UTF-8 NC file was not converted"
[ -s "$WORK/été.NCI" ] || fail "no été.NCI written"
t send-keys -t utf8 Escape
wait_for utf8 "EXIT=0" || fail "Esc did not end the program with 0"

# --- A name longer than the field: the field shows the part around the
# cursor within its 64 cells, and the frame and the rows below stay whole.
LONG="$DIR/a-directory-with-a-rather-long-name/and-one-more-level-below-it"
mkdir -p "$LONG"
OFFER="$LONG/*"
((${#OFFER} > 64)) || fail "test directory name too short"
shell long
run long "cd '$LONG' && '$EXE'"
# The cursor stands after the text, in the field's last cell.
wait_row "long name shows its tail" long 5 "1F: NC Filename: " "70:${OFFER:${#OFFER}-63}"
wait_cursor "long name" long 79 5
wait_row "row below the long name" long 6 "$BLANK"
t send-keys -t long Home
wait_row "long name shows its head" long 5 "1F: NC Filename: " "70:${OFFER:0:64}"
wait_cursor "long name after Home" long 16 5
t send-keys -t long End
wait_row "long name after End" long 5 "1F: NC Filename: " "70:${OFFER:${#OFFER}-63}"
wait_cursor "long name after End" long 79 5
# End cleared the first-key rule: the character goes after the text.
type_keys long "x"
wait_row "typing appends to a long name" long 5 "1F: NC Filename: " "70:${OFFER:${#OFFER}-62}x"
wait_cursor "long name after typing" long 79 5
t send-keys -t long Escape
wait_for long "EXIT=0" || fail "Esc did not end the program with 0"

# --- A full path longer than the field, pasted over the offered name in one
# piece, as a terminal delivers a paste: every character is kept (the field
# scrolls past its 64 cells) and the file it names is converted.
cp "$WORK/POCKET.NC" "$LONG/LONGPART.NC"
PASTED="$LONG/LONGPART.NC"
shell paste
run paste "'$EXE'"
wait_for paste "NC Filename:" || fail "paste: no NC prompt"
t send-keys -t paste -l -- "$PASTED"
wait_row "pasted long name shows its tail" paste 5 "1F: NC Filename: " "70:${PASTED:${#PASTED}-63}"
t send-keys -t paste Enter
wait_for paste "NCI Filename:" || fail "paste: no NCI prompt"
t send-keys -t paste -l -- "$LONG/LONGPART"
t send-keys -t paste Enter
poll test -s "$LONG/LONGPART.NCI"
cmp -s "$LONG/LONGPART.NCI" "$WORK/REF.NCI" || fail "pasted long names: wrong or no LONGPART.NCI"
t send-keys -t paste Escape
wait_for paste "EXIT=0" || fail "Esc did not end the program with 0"

echo "prompts end-to-end: all passed"
