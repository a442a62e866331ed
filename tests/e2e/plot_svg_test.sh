#!/usr/bin/env bash
# The SVG preview (--plot) of a small pocket program (plot_pocket.nc) as a
# reader sees it: written beside the NCI file, to a named file or into a
# folder for many files; well-formed XML (xmllint); rendered to PNG
# (rsvg-convert) with ink where the pocket lies in the top view and none in
# the view's empty parts; a full disk reported with its error number; and
# opened in headless Chromium: the page loads without errors and the
# screenshot has ink where the pocket is. Chromium is large and optional
# (`make browser-deps`): without it that part is skipped with a message.
#
#   plot_svg_test.sh MILLNCI SOURCE_DIR
set -euo pipefail
millnci=$1
here=$2/tests/e2e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cp "$here/plot_pocket.nc" "$work/pocket.nc"
cp "$2/examples/POCKET.NC" "$work/second.nc"

# Beside the NCI file, then to a named file: the same drawing.
"$millnci" "$work/pocket.nc" "$work/pocket" 1 --plot </dev/null
[ -s "$work/pocket.svg" ] || fail "no pocket.svg beside pocket.NCI"
"$millnci" -y "$work/pocket.nc" "$work/again" 1 --plot="$work/named.svg" </dev/null
cmp -s <(sed 1,3d "$work/pocket.svg") <(sed 1,3d "$work/named.svg") ||
  fail "--plot=FILE draws otherwise than --plot"
# NCI text on standard output: the drawing goes beside the NC file.
(cd "$work" && "$millnci" -q pocket.nc -o - --plot </dev/null >/dev/null)
[ -s "$work/pocket.svg" ] && [ ! -e "$work/standard output.svg" ] ||
  fail "--plot with the NCI text on standard output: $(ls "$work")"
# Many files into a folder made for them.
"$millnci" -q -y -b "$work/pocket.nc" "$work/second.nc" --plot "$work/svgs/" </dev/null
[ -s "$work/svgs/pocket.svg" ] && [ -s "$work/svgs/second.svg" ] || fail "no SVG files in svgs/"
# One file named for many is refused; a full disk is reported with ENOSPC.
if "$millnci" -q -y -b "$work/pocket.nc" "$work/second.nc" --plot="$work/one.svg" </dev/null \
     2>"$work/err"; then
  fail "one SVG file for many NC files was accepted"
fi
grep -q "names one file for many NC files" "$work/err" || fail "refusal: $(cat "$work/err")"
status=0
"$millnci" -y "$work/pocket.nc" "$work/full" 1 --plot=/dev/full </dev/null 2>"$work/err" || status=$?
[ "$status" = 28 ] || fail "a full disk ended with $status: $(cat "$work/err")"

for svg in "$work/pocket.svg" "$work/svgs/second.svg"; do xmllint --noout "$svg"; done
# The G20 on line 2 is a diagnostic: a marker with its line and sentence,
# in a single run's drawing and in a batch's.
for svg in "$work/pocket.svg" "$work/svgs/pocket.svg"; do
  grep -q '<g class="diag" data-name="units"><title>Line 2, column 1: G20 units' "$svg" ||
    fail "no marker for the units diagnostic of line 2 in $svg"
done

# The pocket fills X 2 to 5, Y 2 to 4; the blank parts of the view are away
# from it, from the hole at X 9 Y 7 and from the rapid moves.
pocket=(--ink 1.9 1.9 5.1 4.1)
blank=(--blank 0.3 4.5 1.7 6.7 --blank 6 0.3 8.7 3.5 --blank 0.3 5 5 6.7)
rsvg-convert "$work/pocket.svg" -o "$work/rsvg.png"
python3 "$here/svg_ink.py" "$work/pocket.svg" "$work/rsvg.png" "${pocket[@]}" "${blank[@]}"
echo "rsvg-convert: ink in the pocket, none elsewhere in the top view"

browser=""
for name in chromium chromium-browser; do
  command -v "$name" >/dev/null && { browser=$name; break; }
done
if [ -z "$browser" ]; then
  echo "SKIPPED the browser check: Chromium is not installed (make browser-deps installs it)"
  exit 0
fi
size=$(sed -n 's/.*<svg [^>]*width="\([0-9]*\)" height="\([0-9]*\)".*/\1,\2/p' "$work/pocket.svg")
flags=(--headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/profile"
       --window-size="$size")
# A document the browser cannot parse shows its parser error in the DOM.
"$browser" "${flags[@]}" --dump-dom "file://$work/pocket.svg" >"$work/dom.txt" 2>"$work/browser.log"
if grep -qi "parsererror\|This page contains the following errors" "$work/dom.txt"; then
  echo "Chromium reports an error in the page:"; cat "$work/dom.txt"; exit 1
fi
grep -q 'id="view-top"' "$work/dom.txt" || fail "Chromium did not load the top view"
"$browser" "${flags[@]}" --screenshot="$work/browser.png" "file://$work/pocket.svg" \
  >>"$work/browser.log" 2>&1
python3 "$here/svg_ink.py" "$work/pocket.svg" "$work/browser.png" "${pocket[@]}" "${blank[@]}"
echo "Chromium: the page loads without errors, ink in the pocket"
