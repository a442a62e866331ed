#!/usr/bin/env bash
# The SVG preview of the pocket fixture (tests/plot_fixture.h) as a reader
# sees it: well-formed XML (xmllint), rendered to PNG (rsvg-convert) with ink
# where the pocket lies in the top view and none in the view's empty parts,
# and opened in headless Chromium: the page loads without errors and the
# screenshot has ink where the pocket is. Chromium is large and optional
# (`make browser-deps`): without it that part is skipped with a message.
#
#   svg_render_test.sh MILLNCI SOURCE_DIR PLOT_FIXTURE
set -euo pipefail
fixture=$3
here=$(dirname "${BASH_SOURCE[0]}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$fixture" "$work/pocket.svg"

xmllint --noout "$work/pocket.svg"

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
grep -q 'id="view-top"' "$work/dom.txt" || { echo "Chromium did not load the top view"; exit 1; }
"$browser" "${flags[@]}" --screenshot="$work/browser.png" "file://$work/pocket.svg" \
  >>"$work/browser.log" 2>&1
python3 "$here/svg_ink.py" "$work/pocket.svg" "$work/browser.png" "${pocket[@]}" "${blank[@]}"
echo "Chromium: the page loads without errors, ink in the pocket"
