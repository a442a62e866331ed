#include "tui/input_field.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/video.h"
#include "tui/screen.h"

// The field edits a line of "logical" cells: cell i of the text (1-based)
// stands at logical column C + i - 1. For a text that fits, logical and
// screen columns are the same and every draw lands exactly where the DOS
// field drew it. A text that does not fit (a long path in the 64-cell
// prompt) is shown through a window of the field's own cells, shifted by
// `offset` cells so that the cursor cell stays in view; nothing is ever
// drawn outside columns C to the field's last screen column.
//
// A fixed field that starts with a text (or cursor) beyond its last cell
// edits as a field of the full text capacity (255 cells) until the text is
// shorter than the field again; then the ordinary fixed-width rules resume.
namespace {

struct Field {
  Ui& ui;
  int column{};  // C
  int row{};     // R
  int attribute{};
  bool fixedEnd{};
  int fixedEndColumn{};  // the caller's E for a fixed field
  bool scrolling{};      // a fixed field editing a text longer than itself
  // Per pass: the logical last column E and width W of the field.
  int endColumn{};
  int width{};
  // The screen window: columns column..viewEnd show logical columns
  // column + offset .. viewEnd + offset.
  int viewEnd{};
  int offset{};
  TextString text{};  // L
  int p{};            // the text index of the cell under the cursor
  bool insertMode{};
  bool done{};
};

int FixedWidth(const Field& f) {
  return f.fixedEndColumn - f.column + 1;
}

// E, W and the visible end for the coming pass.
void SetExtent(Field& f) {
  if (!f.fixedEnd) {
    f.endColumn = f.column + f.text.length;
    f.viewEnd = std::min(f.endColumn, ScreenColumns);
  } else if (f.scrolling) {
    f.endColumn = f.column + MaxTextLength - 1;
    f.viewEnd = f.fixedEndColumn;
  } else {
    f.endColumn = f.fixedEndColumn;
    f.viewEnd = f.fixedEndColumn;
  }
  f.width = f.endColumn - f.column + 1;
}

int ViewWidth(const Field& f) {
  return std::max(1, f.viewEnd - f.column + 1);
}

// WriteAt of text at a logical column, padded through padTo (0: no
// padding), clipped to the visible cells of the field.
void FieldWrite(const Field& f, int logicalColumn, int padTo, const TextString& text) {
  int last = logicalColumn + text.length - 1;
  if (padTo > 0) last = std::max(last, padTo);
  int first = std::max(logicalColumn, f.column + f.offset);
  last = std::min(last, f.viewEnd + f.offset);
  if (first > last) return;
  TextString cells;
  for (int logical = first; logical <= last; ++logical) {
    int index = logical - logicalColumn;
    AppendChar(cells, index < text.length ? CharAt(text, index) : ' ');
  }
  WriteAt(first - f.offset, f.row, f.attribute, 0, cells);
}

void RedrawField(const Field& f) {
  FieldWrite(f, f.column, f.endColumn, f.text);
}

// Keeps the cursor cell in view, and shows no more blank cells past the
// text than needed; a field whose cells all fit on screen never shifts.
void ScrollToCursor(Field& f) {
  int view = ViewWidth(f);
  if (f.endColumn <= f.viewEnd) {
    f.offset = 0;
    return;
  }
  int offset = std::clamp(f.offset, f.p - view, f.p - 1);
  offset = std::min(offset, std::max(f.text.length + 1, f.p) - view);
  f.offset = std::max(offset, 0);
}

void PlaceCursor(const Field& f) {
  MoveCursor(f.column + f.p - 1 - f.offset, f.row);
}

unsigned char TextCharAt(const Field& f, int position) {
  // Cells at and beyond the end of the text hold no text; they count as
  // spaces for the word moves.
  if (position < 1 || position > f.text.length) return ' ';
  return CharAt(f.text, position - 1);
}

void Home(Field& f) {
  f.p = 1;
}

void Left(Field& f) {
  f.p = std::max(f.p - 1, 1);
}

void Right(Field& f) {
  if (f.p < f.width) ++f.p;
}

void End(Field& f) {
  f.p = f.text.length + 1;
  if (f.p >= f.width) f.p = f.text.length;
  if (f.p < 1) f.p = 1;
}

void ToggleInsert(Field& f) {
  f.insertMode = !f.insertMode;
  SetCursorShape(f.insertMode ? 3 : 1);
}

void DeleteUnderCursor(Field& f) {
  if (f.p <= f.text.length) DeleteChars(f.text, f.p - 1, 1);
  RedrawField(f);
}

void DeleteToEnd(Field& f) {
  if (f.p <= f.text.length) DeleteChars(f.text, f.p - 1, f.text.length - f.p + 1);
  RedrawField(f);
}

void Backspace(Field& f) {
  --f.p;
  if (f.p < 1) {
    f.p = 1;
    return;
  }
  if (f.p <= f.text.length) DeleteChars(f.text, f.p - 1, 1);
  FieldWrite(f, f.column + f.p - 1, f.endColumn, SubText(f.text, f.p - 1, MaxTextLength));
}

void DeleteToStart(Field& f) {
  if (f.p == 1) return;
  DeleteChars(f.text, 0, f.p - 1);
  f.p = 1;
  RedrawField(f);
}

void WordLeft(Field& f) {
  if (f.p > 1 && TextCharAt(f, f.p - 1) == ' ') --f.p;
  if (TextCharAt(f, f.p) != ' ') {
    while (f.p > 1 && TextCharAt(f, f.p) != ' ') --f.p;
  } else {
    while (f.p > 1 && TextCharAt(f, f.p) == ' ') --f.p;
    while (f.p > 1 && TextCharAt(f, f.p) != ' ') --f.p;
  }
  if (f.p != 1) ++f.p;
}

void WordRight(Field& f) {
  int n = f.text.length;
  while (f.p < n && TextCharAt(f, f.p) != ' ') ++f.p;
  while (f.p < n && TextCharAt(f, f.p) == ' ') ++f.p;
}

void InsertSpace(Field& f) {
  if (f.text.length >= f.width) return;  // a full field overwrites instead
  InsertText(f.text, std::min(f.p - 1, f.text.length), " ");
  RedrawField(f);
}

void PutChar(Field& f, unsigned char ch) {
  // The cursor always stands at column C + p - 1, so the cursor tests on X
  // read as tests on p.
  if (f.p >= f.text.length + 1) {
    while (f.text.length < f.p && f.text.length < MaxTextLength) AppendChar(f.text, ' ');
    f.p = f.text.length;
  }
  f.text.chars[f.p - 1] = static_cast<char>(ch);
  TextString cell;
  AppendChar(cell, ch);
  FieldWrite(f, f.column + f.p - 1, 0, cell);
  // The last cell of a fixed field keeps the cursor: further characters
  // overwrite it.
  if (f.p < f.width || !f.fixedEnd) ++f.p;
}

void Type(Field& f, unsigned char ch) {
  if (f.ui.clearOnFirstKey) {
    f.text = TextString{};
    f.offset = 0;
    FieldWrite(f, f.column, f.endColumn, TextString{});
    f.p = 1;
    PutChar(f, ch);
    f.ui.clearOnFirstKey = false;
  } else {
    // A path may be longer than the field. A full field would drop a
    // character (overwrite the last cell, or insert nothing), so it turns to
    // the wide editing instead; typing at its last character then appends.
    if (f.fixedEnd && !f.scrolling && f.text.length >= FixedWidth(f) &&
        (f.insertMode || f.p >= FixedWidth(f))) {
      f.scrolling = true;
      SetExtent(f);
      if (!f.insertMode) f.p = f.text.length + 1;
    }
    if (f.insertMode) InsertSpace(f);
    PutChar(f, ch);
  }
}

// Returns the key as the ending test sees it.
KeyCode OrdinaryKey(Field& f, KeyCode code) {
  switch (code) {
    case KeyBackspace:
      f.ui.clearOnFirstKey = false;
      Backspace(f);
      return code;
    case KeyCtrlEnter:
      f.ui.clearOnFirstKey = false;
      DeleteToEnd(f);
      return code;
    case KeyCtrlBackspace:
      f.ui.clearOnFirstKey = false;
      DeleteToStart(f);
      return code;
    case KeyEsc:
    case NoKey:
      return code;
    case KeyEnter:
      // Ctrl+M held arrives as 13 too; only then is it a character.
      if (!f.ui.ctrlDown) return code;
      break;
    default:
      break;
  }
  Type(f, code);
  return NoKey;
}

bool EndsField(KeyCode scan) {
  // Alt+letter, the function keys but Shift+F8, and the vertical moves.
  return (scan >= ScanAltQ && scan <= ScanAltP) || (scan >= ScanAltA && scan <= ScanAltL) ||
         (scan >= ScanAltZ && scan <= ScanAltM) || (scan >= ScanF1 && scan <= ScanF10) ||
         (scan >= ScanShiftF1 && scan <= ScanShiftF7) ||
         (scan >= ScanShiftF9 && scan <= ScanAltF10) || scan == ScanUp || scan == ScanPgUp ||
         scan == ScanDown || scan == ScanPgDn || scan == ScanCtrlPgDn || scan == ScanCtrlPgUp;
}

void ExtendedKey(Field& f, KeyCode scan) {
  if (EndsField(scan)) {
    f.done = true;
    return;
  }
  switch (scan) {
    case ScanHome:
      Home(f);
      break;
    case ScanLeft:
      Left(f);
      break;
    case ScanRight:
      Right(f);
      break;
    case ScanEnd:
      End(f);
      break;
    case ScanIns:
      ToggleInsert(f);
      break;
    case ScanDel:
      DeleteUnderCursor(f);
      break;
    case ScanCtrlLeft:
      WordLeft(f);
      break;
    case ScanCtrlRight:
      WordRight(f);
      break;
    case ScanCtrlEnd:
      DeleteToEnd(f);
      break;
    default:
      break;
  }
}

// After each key: leave the wide editing once the text fits again, keep the
// cursor in view, and redraw the window when its contents shifted.
void Settle(Field& f) {
  int oldOffset = f.offset;
  bool redraw = false;
  if (f.scrolling && f.text.length < FixedWidth(f) && f.p <= FixedWidth(f)) {
    f.scrolling = false;
    redraw = true;
  }
  SetExtent(f);
  ScrollToCursor(f);
  if (redraw || f.offset != oldOffset) RedrawField(f);
  PlaceCursor(f);
}

}  // namespace

TextString EditField(Ui& ui, int column, int row, int attribute, int endColumn, int cursorColumn,
                     const TextString& text, KeyCode& key) {
  Field f{ui};
  f.column = column;
  f.row = row;
  f.attribute = attribute;
  f.fixedEnd = endColumn != 0;
  f.fixedEndColumn = endColumn;
  f.text = text;
  SetOutputWindow(1, 1, ScreenColumns, ScreenRows);
  f.done = false;
  f.insertMode = false;
  SetCursorShape(1);
  int n = f.text.length;
  f.p = column + n < cursorColumn ? n + 1 : cursorColumn - column + 1;
  f.p = std::clamp(f.p, 1, n + 1);  // a cursor left of the field starts at its first cell
  f.scrolling = f.fixedEnd && (n > FixedWidth(f) || f.p > FixedWidth(f));
  SetExtent(f);
  ScrollToCursor(f);
  RedrawField(f);
  PlaceCursor(f);

  key = NoKey;
  for (;;) {
    SetExtent(f);
    if (!WaitForKey(ui)) {
      key = NoKey;
      return f.text;
    }
    KeyCode code = ReadKeyCode(ui);
    if (code != 0) {
      key = OrdinaryKey(f, code);
    } else {
      f.ui.clearOnFirstKey = false;
      key = ReadKeyCode(ui);
      if (ReadEnded(ui, key)) return f.text;
      ExtendedKey(f, key);
    }
    Settle(f);
    if (key == KeyEnter || key == KeyEsc || f.done) return f.text;
  }
}
