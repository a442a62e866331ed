/*
 * Shows the toolpath of the last converted NC file as a picture in the output window.
 * StartBackplot runs before the conversion and picks one of two paths: either the records go into
 * the dots while the file converts, or a copy of the conversion is kept and the file is converted
 * again when the picture is first asked for. EndBackplot follows the conversion, and ShowBackplot
 * gets the picture through DrawBackplot. The Backplot carries the state between these calls, and
 * its drawn flag makes later calls reuse the dots.
 */
#include "app/backplot_screen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "files/negotiation.h"
#include "platform/video.h"
#include "tui/screen.h"

namespace {

// The output window the echo uses, inside the frame between the separators
// on rows 9 and 23.
constexpr int WindowLeft = 2, WindowTop = 10, WindowRight = 79, WindowBottom = 22;

// Four decimals with the trailing zeros cut: 12.5 prints as "12.5000" and becomes "12.5", 100
// becomes "100" because the point stops the loop before the whole digits. A tiny negative such as
// -0.00001 ends as "-0" and is shown as "0".
std::string Value(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string t = text;
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t == "-0" ? "0" : t;
}

// A code point as UTF-8 (the braille block needs three bytes).
std::string Utf8(uint32_t code) {
  // The fixed three-byte form holds for code points from U+0800 to U+FFFF only: U+2801 gives E2 A0
  // 81.
  std::string text;
  text += static_cast<char>(0xE0 | (code >> 12));
  text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  text += static_cast<char>(0x80 | (code & 0x3F));
  return text;
}

// The records of the conversion drawn on demand go into the dots; its text
// goes nowhere.
void DrawRecord(void* context, const NciRecord& record) {
  DotAddRecord(*static_cast<DotPlot*>(context), record);
}

int DiscardText(void*, const char*, int) {
  return 0;
}

}  // namespace

DotPlot* StartBackplot(Backplot& backplot, const Conversion& conversion, const TextFile& file) {
  backplot.ready = true;
  backplot.drawn = false;
  backplot.changed = false;
  backplot.ncName = file.name;
  // Stamped through the open descriptor, so the stamp belongs to the file being read even if its
  // name is given to another one meanwhile.
  backplot.stamp = StampOfOpenFile(file.fd);
  backplot.onDemand = backplot.stamp.regular;
  if (backplot.onDemand) {
    // Copied before the conversion moves on; afterwards the starting state could not be had again.
    backplot.before = conversion;
    return nullptr;
  }
  DotBegin(backplot.dots);
  backplot.drawn = true;
  return &backplot.dots;
}

void EndBackplot(Backplot& backplot, const TextFile& file) {
  backplot.changed = ChangedWhileRead(file);
}

BackplotDrawing DrawBackplot(Backplot& backplot, int& errorNumber) {
  errorNumber = 0;
  // Tested before changed: a picture drawn during the conversion stands, since its input can not
  // be read a second time.
  if (backplot.drawn) return BackplotDrawing::Drawn;
  if (backplot.changed) return BackplotDrawing::Changed;
  // Looked at by name first: a name that has become a pipe is not opened
  // (opening it would wait for a writer).
  if (!SameStamp(StampOfName(CText(backplot.ncName)), backplot.stamp)) {
    return BackplotDrawing::Changed;
  }
  auto file = std::make_unique<TextFile>();
  BindFile(*file, backplot.ncName);
  if (int error = OpenForReading(*file); error != 0) {
    errorNumber = error;
    return BackplotDrawing::ReadFailed;
  }
  // The name may have passed to another file between the first look and the opening, so the opened
  // file is compared too.
  if (!SameStamp(StampOfOpenFile(file->fd), backplot.stamp)) {
    CloseFile(*file);
    return BackplotDrawing::Changed;
  }
  DotBegin(backplot.dots);
  // Works on a copy, so that before is still the starting state if this attempt fails and the key
  // is pressed again.
  Conversion again = backplot.before;
  char text[TextSinkMinimumCapacity];
  TextSink nowhere;
  nowhere.buffer = text;
  nowhere.capacity = TextSinkMinimumCapacity;
  nowhere.drain = DiscardText;
  ConversionObserver observer;
  observer.context = &backplot.dots;
  observer.onRecord = DrawRecord;
  ConversionOutcome outcome = ConvertLines(again, FileLineSource(*file), nowhere, &observer);
  CloseFile(*file);
  if (outcome.stop == ConversionStop::ReadFailed) {
    errorNumber = outcome.errorNumber;
    return BackplotDrawing::ReadFailed;
  }
  // Only a reading that ended with the file unchanged sets drawn; otherwise the next call starts
  // over.
  if (ChangedWhileRead(*file)) return BackplotDrawing::Changed;
  backplot.drawn = true;
  return BackplotDrawing::Drawn;
}

bool ShowBackplot(Ui& ui, Backplot& backplot) {
  int errorNumber = 0;
  BackplotDrawing drawing = DrawBackplot(backplot, errorNumber);
  if (drawing == BackplotDrawing::Changed) {
    return ShowNotice(ui, View(backplot.ncName), "No Backplot, Changed Since Converted:");
  }
  if (drawing == BackplotDrawing::ReadFailed) {
    return ShowNoticeWithReason(ui, View(backplot.ncName), "No Backplot, Can Not Read",
                                errorNumber);
  }
  DotPicture picture;
  // Both edges count: 79 - 2 + 1 = 78 columns and 22 - 10 + 1 = 13 rows.
  const int columns = WindowRight - WindowLeft + 1, rows = WindowBottom - WindowTop + 1;
  DrawDotPicture(backplot.dots, columns, rows, picture);
  Screen& screen = ui.screen;
  SaveScreen(screen, ui.saved);
  // Feeds bright, rapids in the normal (dimmer) attribute: in colour and in
  // monochrome alike.
  const unsigned char feed = ui.colors.message, rapid = ui.colors.normal;
  for (int r = 0; r < rows; ++r) {
    CellRow row = ScreenCellRow(screen, WindowTop + r);
    for (int c = 0; c < columns; ++c) {
      const DotCell& cell = picture.cells[r][c];
      int index = CellIndex(WindowLeft + c, WindowTop + r);
      unsigned char attribute = cell.ink == DotFeed ? feed : rapid;
      // Cells without dots take the plain character too, even where braille shows.
      if (!backplot.braille || cell.dots == 0) {
        StoreCellByte(screen, index, static_cast<unsigned char>(FallbackChar(cell)), attribute);
        continue;
      }
      int used = 0;
      // The column is counted from 0 here but from 1 in CellIndex, hence the - 1.
      StoreRowText(row, WindowLeft - 1 + c, 1, attribute, Utf8(BrailleCodePoint(cell.dots)), used);
    }
  }
  std::string top = picture.empty
                        ? std::string(" Top View: No Moves ")
                        : " Top View  X " + Value(picture.minX) + " to " + Value(picture.maxX) +
                              "  Y " + Value(picture.minY) + " to " + Value(picture.maxY) + " ";
  // On the frame's edges, as long as the texts are (the rest of the edge stays).
  WriteTextAt(screen, 4, WindowTop - 1, ui.colors.frame, static_cast<int>(top.size()), top);
  std::string bottom = backplot.braille ? " Feed Bright, Rapid Dim    Esc Returns "
                                        : " # Feed  . Rapid    Esc Returns ";
  WriteTextAt(screen, 4, WindowBottom + 1, ui.colors.frame, static_cast<int>(bottom.size()),
              bottom);
  bool answered = WaitForEsc(ui);
  // The screen is put back also when the input ended, before that is passed on to the caller.
  RestoreScreen(screen, ui.saved);
  return answered;
}

bool BrailleFromEnvironment() {
  return BrailleShows(std::getenv("TERM"), std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                      std::getenv("LANG"));
}
