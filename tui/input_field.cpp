#include "tui/input_field.h"

#include <algorithm>

#include "base/utf8.h"
#include "platform/console.h"
#include "platform/video.h"
#include "tui/screen.h"

// The field edits a line of "logical" cells: cell i of the text (1-based,
// counted in screen cells: a character of the text takes one or two) stands
// at logical column C + i - 1. For a text that fits, logical and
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
  int p{};            // the cell under the cursor (1-based, on a cluster's first cell)
  bool insertMode{};
  bool done{};
  // The first bytes of a UTF-8 sequence being typed.
  char pending[4]{};
  int pendingLength{};
  int pendingNeeded{};
};

int FixedWidth(const Field& f) {
  return f.fixedEndColumn - f.column + 1;
}

// The text is a byte string; on the screen it is clusters (a character with
// its marks, or one byte shown through the code page) of one or two cells.
// The field's positions are cells: p always stands on the first cell of a
// cluster, or past the end of the text, where every cell is a space that
// is not there yet.
std::string_view Text(const Field& f) {
  return View(f.text);
}

int Cells(const Field& f) {
  return TextCells(Text(f));
}

// The byte at which the cluster under cell q starts (past the text: the
// byte a space typed there would take).
int ByteOfCell(const Field& f, int q) {
  std::string_view text = Text(f);
  const int size = static_cast<int>(text.size());
  int cell = 1;
  int byte = 0;
  while (byte < size) {
    TextCluster c = ClusterAt(text, byte);
    if (cell + c.width > q) return byte;
    cell += c.width;
    byte += c.length;
  }
  return byte + std::max(q - cell, 0);
}

// The cell of byte b: of the cluster it starts or lies in, or of the
// cluster after it when after is set and b lies inside one.
int CellOfByte(const Field& f, int b, bool after) {
  std::string_view text = Text(f);
  const int size = static_cast<int>(text.size());
  int cell = 1;
  int byte = 0;
  while (byte < size) {
    if (byte >= b) return cell;
    TextCluster c = ClusterAt(text, byte);
    if (byte + c.length > b) return after ? cell + c.width : cell;
    cell += c.width;
    byte += c.length;
  }
  return cell + (b - byte);
}

int ClusterWidthAt(const Field& f, int q) {
  if (q > Cells(f)) return 1;
  return ClusterAt(Text(f), ByteOfCell(f, q)).width;
}

int PreviousCell(const Field& f, int q) {
  if (q <= 1) return 1;
  if (q > Cells(f) + 1) return q - 1;
  return CellOfByte(f, PreviousClusterStart(Text(f), ByteOfCell(f, q)), false);
}

int NextCell(const Field& f, int q) {
  return q + ClusterWidthAt(f, q);
}

// E, W and the visible end for the coming pass.
void SetExtent(Field& f) {
  if (!f.fixedEnd) {
    f.endColumn = f.column + Cells(f);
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

// The text (from a cluster boundary on) at a logical column, padded through
// padTo (0: no padding), clipped to the visible cells of the field. A wide
// character cut by the window's left edge leaves a blank there.
void FieldWrite(const Field& f, int logicalColumn, int padTo, std::string_view text) {
  int last = logicalColumn + TextCells(text) - 1;
  if (padTo > 0) last = std::max(last, padTo);
  int first = std::max(logicalColumn, f.column + f.offset);
  last = std::min(last, f.viewEnd + f.offset);
  if (first > last) return;
  const int size = static_cast<int>(text.size());
  int logical = logicalColumn;
  int byte = 0;
  while (byte < size && logical < first) {
    TextCluster c = ClusterAt(text, byte);
    if (logical + c.width > first) {
      WriteAt(f.ui.screen, first - f.offset, f.row, f.attribute, 0, " ");
      first = logical + c.width;
    }
    logical += c.width;
    byte += c.length;
  }
  if (first > last) return;
  WriteTextAt(f.ui.screen, first - f.offset, f.row, f.attribute, last - first + 1,
              text.substr(static_cast<size_t>(byte)));
}

void RedrawField(const Field& f) {
  FieldWrite(f, f.column, f.endColumn, Text(f));
}

// Keeps the cursor cell in view, and shows no more blank cells past the
// text than needed; a field whose cells all fit on screen never shifts.
void ScrollToCursor(Field& f) {
  int view = ViewWidth(f);
  if (f.endColumn <= f.viewEnd) {
    f.offset = 0;
    return;
  }
  // All of the character under the cursor is in view, a wide one too.
  int offset = std::clamp(f.offset, f.p + ClusterWidthAt(f, f.p) - 1 - view, f.p - 1);
  offset = std::min(offset, std::max(Cells(f) + 1, f.p) - view);
  f.offset = std::max(offset, 0);
}

void PlaceCursor(const Field& f) {
  MoveCursor(f.ui.screen, f.column + f.p - 1 - f.offset, f.row);
}

unsigned char TextCharAt(const Field& f, int position) {
  // Cells at and beyond the end of the text hold no text; they count as
  // spaces for the word moves.
  if (position < 1 || position > Cells(f)) return ' ';
  return CharAt(f.text, ByteOfCell(f, position));
}

void Home(Field& f) {
  f.p = 1;
}

void Left(Field& f) {
  f.p = PreviousCell(f, f.p);
}

void Right(Field& f) {
  if (f.p < f.width && NextCell(f, f.p) <= f.width) f.p = NextCell(f, f.p);
}

void End(Field& f) {
  int n = Cells(f);
  f.p = n + 1;
  if (f.p >= f.width) f.p = n > 0 ? PreviousCell(f, n + 1) : n;
  if (f.p < 1) f.p = 1;
}

void ToggleInsert(Field& f) {
  f.insertMode = !f.insertMode;
  SetCursorShape(f.ui.screen, f.ui.colors, f.insertMode ? 3 : 1);
}

void DeleteUnderCursor(Field& f) {
  if (f.p <= Cells(f)) {
    int b = ByteOfCell(f, f.p);
    DeleteChars(f.text, b, ClusterAt(Text(f), b).length);
  }
  RedrawField(f);
}

void DeleteToEnd(Field& f) {
  if (f.p <= Cells(f)) {
    int b = ByteOfCell(f, f.p);
    DeleteChars(f.text, b, f.text.length - b);
  }
  RedrawField(f);
}

void Backspace(Field& f) {
  if (f.p <= 1) {
    f.p = 1;
    return;
  }
  if (f.p > Cells(f) + 1) {
    --f.p;  // a space not there yet: nothing to delete
  } else {
    int b = ByteOfCell(f, f.p);
    int start = PreviousClusterStart(Text(f), b);
    f.p = CellOfByte(f, start, false);
    DeleteChars(f.text, start, b - start);
  }
  FieldWrite(f, f.column + f.p - 1, f.endColumn,
             Text(f).substr(static_cast<size_t>(std::min(ByteOfCell(f, f.p), f.text.length))));
}

void DeleteToStart(Field& f) {
  if (f.p == 1) return;
  DeleteChars(f.text, 0, std::min(ByteOfCell(f, f.p), f.text.length));
  f.p = 1;
  RedrawField(f);
}

void WordLeft(Field& f) {
  if (f.p > 1 && TextCharAt(f, PreviousCell(f, f.p)) == ' ') f.p = PreviousCell(f, f.p);
  if (TextCharAt(f, f.p) != ' ') {
    while (f.p > 1 && TextCharAt(f, f.p) != ' ') f.p = PreviousCell(f, f.p);
  } else {
    while (f.p > 1 && TextCharAt(f, f.p) == ' ') f.p = PreviousCell(f, f.p);
    while (f.p > 1 && TextCharAt(f, f.p) != ' ') f.p = PreviousCell(f, f.p);
  }
  if (f.p != 1) f.p = NextCell(f, f.p);
}

void WordRight(Field& f) {
  int n = Cells(f);
  // Never past the start of the last character.
  while (NextCell(f, f.p) <= n && TextCharAt(f, f.p) != ' ') f.p = NextCell(f, f.p);
  while (NextCell(f, f.p) <= n && TextCharAt(f, f.p) == ' ') f.p = NextCell(f, f.p);
}

// Makes room for extra more bytes by dropping whole characters from the end
// of the text, none of those before keep; false when that is not enough.
bool MakeRoom(Field& f, int keep, int extra) {
  while (f.text.length + extra > MaxTextLength) {
    int last = PreviousClusterStart(Text(f), f.text.length);
    if (last < keep) return false;
    DeleteChars(f.text, last, f.text.length - last);
  }
  return true;
}

void InsertSpace(Field& f) {
  if (Cells(f) >= f.width) return;  // a full field overwrites instead
  int b = std::min(ByteOfCell(f, f.p), f.text.length);
  if (!MakeRoom(f, b, 1)) return;
  InsertText(f.text, b, " ");
  RedrawField(f);
}

// Puts one character (its bytes, or a single byte) in the cell under the
// cursor, in place of the cluster there.
void PutChar(Field& f, std::string_view ch) {
  // The cursor always stands at column C + p - 1, so the cursor tests on X
  // read as tests on p.
  const int lengthBefore = f.text.length;
  const int cursorBefore = f.p;
  int n = Cells(f);
  if (f.p >= n + 1) {
    while (n < f.p && f.text.length < MaxTextLength) {
      AppendChar(f.text, ' ');
      ++n;
    }
    f.p = PreviousCell(f, n + 1);
  }
  const int b = ByteOfCell(f, f.p);
  const TextCluster old =
      b < f.text.length ? ClusterAt(Text(f), b) : TextCluster{b, 0, 1, true, false};
  const int grow = static_cast<int>(ch.size()) - old.length;
  if (grow > 0 && !MakeRoom(f, b + old.length, grow)) {
    // No room for the whole character: nothing is typed (and no spaces
    // are left before it).
    CutText(f.text, lengthBefore);
    f.p = cursorBefore;
    return;
  }
  const bool plainCell = ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x80 &&
                         old.length == 1 && CharAt(f.text, b) < 0x80 &&
                         (b + 1 >= f.text.length || CharAt(f.text, b + 1) < 0x80);
  DeleteChars(f.text, b, old.length);
  InsertText(f.text, b, ch);
  if (plainCell) {
    FieldWrite(f, f.column + f.p - 1, 0, ch);
  } else {
    // Widths may change, or a typed mark joins the character before it:
    // the rest of the field is drawn again from that character on.
    int from = CellOfByte(f, b, false);
    FieldWrite(f, f.column + from - 1, f.endColumn,
               Text(f).substr(static_cast<size_t>(ByteOfCell(f, from))));
  }
  // A wide character that made the text wider than a fixed field turns it
  // to the wide editing, as a full field does before a character is typed.
  if (f.fixedEnd && !f.scrolling && Cells(f) > FixedWidth(f)) {
    f.scrolling = true;
    SetExtent(f);
  }
  // The last cell of a fixed field keeps the cursor: further characters
  // overwrite it (a wide character ending there keeps it on its first cell).
  const int next = CellOfByte(f, b + static_cast<int>(ch.size()), true);
  if (next <= f.width || !f.fixedEnd) f.p = next;
}

void Type(Field& f, std::string_view ch) {
  if (f.ui.clearOnFirstKey) {
    f.text = TextString{};
    f.offset = 0;
    FieldWrite(f, f.column, f.endColumn, std::string_view());
    f.p = 1;
    PutChar(f, ch);
    f.ui.clearOnFirstKey = false;
  } else {
    // A path may be longer than the field. A full field would drop a
    // character (overwrite the last cell, or insert nothing), so it turns to
    // the wide editing instead; typing at its last character then appends.
    int n = Cells(f);
    if (f.fixedEnd && !f.scrolling && n >= FixedWidth(f) &&
        (f.insertMode || f.p >= FixedWidth(f))) {
      f.scrolling = true;
      SetExtent(f);
      if (!f.insertMode) f.p = n + 1;
    }
    if (f.insertMode) InsertSpace(f);
    PutChar(f, ch);
  }
}

// A character typed as UTF-8 arrives a byte a key: the bytes of one
// sequence are gathered and typed as one character. Bytes that make no
// valid sequence are typed one by one, as the bytes they are.
void FlushPending(Field& f) {
  const int count = f.pendingLength;
  f.pendingLength = 0;
  for (int i = 0; i < count; ++i) Type(f, std::string_view(f.pending + i, 1));
}

void TypeByte(Field& f, unsigned char byte) {
  if (f.pendingLength > 0) {
    if (IsUtf8Continuation(byte)) {
      f.pending[f.pendingLength++] = static_cast<char>(byte);
      if (f.pendingLength < f.pendingNeeded) return;
      std::string_view sequence(f.pending, static_cast<size_t>(f.pendingLength));
      if (DecodeUtf8(sequence, 0).valid) {
        f.pendingLength = 0;
        Type(f, sequence);
      } else {
        FlushPending(f);
      }
      return;
    }
    FlushPending(f);
  }
  if (int needed = Utf8SequenceLength(byte); needed > 1) {
    f.pending[0] = static_cast<char>(byte);
    f.pendingLength = 1;
    f.pendingNeeded = needed;
    return;
  }
  const char one = static_cast<char>(byte);
  Type(f, std::string_view(&one, 1));
}

// Returns the key as the ending test sees it.
KeyCode OrdinaryKey(Field& f, KeyCode code) {
  const bool typed = !(code == KeyBackspace || code == KeyCtrlEnter || code == KeyCtrlBackspace ||
                       code == KeyEsc || code == NoKey || (code == KeyEnter && !f.ui.ctrlDown));
  if (!typed) FlushPending(f);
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
      // Ctrl+M held arrives as 13 too; it is no Enter then, and no
      // character either (below).
      if (!f.ui.ctrlDown) return code;
      break;
    default:
      break;
  }
  // Other control characters (Tab, Ctrl+A, Ctrl+U ...) are no part of a
  // name: they are ignored, and the first-key flag stays.
  if (code < 32) return NoKey;
  TypeByte(f, code);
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
  if (f.scrolling && Cells(f) < FixedWidth(f) && f.p <= FixedWidth(f)) {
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
  SetOutputWindow(f.ui.screen, 1, 1, ScreenColumns, ScreenRows);
  f.done = false;
  f.insertMode = false;
  SetCursorShape(f.ui.screen, f.ui.colors, 1);
  int n = Cells(f);
  f.p = column + n < cursorColumn ? n + 1 : cursorColumn - column + 1;
  f.p = std::clamp(f.p, 1, n + 1);  // a cursor left of the field starts at its first cell
  f.p = CellOfByte(f, ByteOfCell(f, f.p), false);  // not inside a wide character
  f.scrolling = f.fixedEnd && (n > FixedWidth(f) || f.p > FixedWidth(f));
  SetExtent(f);
  ScrollToCursor(f);
  RedrawField(f);
  PlaceCursor(f);

  key = NoKey;
  for (;;) {
    SetExtent(f);
    // A lone first byte of a sequence is typed as it is once no more keys come.
    if (f.pendingLength > 0 && !KeyWaiting(ui)) {
      FlushPending(f);
      Settle(f);
      continue;
    }
    if (!WaitForKey(ui)) {
      key = NoKey;
      return f.text;
    }
    KeyCode code = ReadKeyCode(ui);
    if (code != 0) {
      key = OrdinaryKey(f, code);
    } else {
      FlushPending(f);
      f.ui.clearOnFirstKey = false;
      key = ReadKeyCode(ui);
      if (ReadEnded(ui, key)) return f.text;
      ExtendedKey(f, key);
    }
    Settle(f);
    if (key == KeyEnter || key == KeyEsc || f.done) return f.text;
  }
}
