// The backplot of the top view for the text screen: every record is drawn
// into a fine raster of dots while the conversion runs, and the finished
// picture is scaled to fit a window of character cells, 2 x 4 dots a cell
// (Unicode braille), feed moves marked apart from rapid moves.
//
// The extents are known only at the end, so the fine raster follows them:
// when the toolpath leaves it, the raster moves (by whole dots) or doubles
// its dot size (each new dot the union of four), kept centred on the
// extents. Its DotFineSide dots a side stay at least twice as fine as a
// window of up to DotMaxColumns x DotMaxRows cells needs. Memory is fixed;
// nothing touches the operating system.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/nci_record.h"
#include "preview/plot_geometry.h"

constexpr int DotFineSide = 640;
constexpr int DotMaxColumns = 80;
constexpr int DotMaxRows = 25;

// What a dot or a cell shows; a feed move over a rapid move shows as feed.
enum DotInk : uint8_t { DotNone = 0, DotRapid = 1, DotFeed = 2 };

struct DotPlot {
  std::unique_ptr<uint8_t[]> fine, spare;  // DotFineSide squared, DotInk bits
  bool started = false;
  double originX = 0, originY = 0;  // the lower left corner of dot (0, 0)
  double dotSize = 1, inverseDotSize = 1;
  PlotBox box;  // X and Y of everything drawn
};

void DotBegin(DotPlot& plot);
void DotAddRecord(DotPlot& plot, const NciRecord& record);

// One cell of the picture: the braille dot bits (bit 0 to 7 are the dots
// 1 to 8: the left column top down 0, 1, 2, the right 3, 4, 5, the bottom
// row 6 and 7) and the strongest ink among them.
struct DotCell {
  uint8_t dots = 0;
  uint8_t ink = DotNone;
};

struct DotPicture {
  int columns = 0, rows = 0;
  bool empty = true;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;  // the extents drawn
  DotCell cells[DotMaxRows][DotMaxColumns];
};

// The toolpath scaled to fit columns x rows cells (one scale for X and Y,
// a dot as wide as it is high for cells twice as high as wide), centred.
void DrawDotPicture(const DotPlot& plot, int columns, int rows, DotPicture& picture);

// The dot bit of dot (column 0 or 1, row 0 to 3) within a cell.
uint8_t DotBit(int column, int row);
// The braille character of a cell's dots: U+2800 plus the bits.
inline uint32_t BrailleCodePoint(uint8_t dots) {
  return 0x2800u + dots;
}
// Where braille cannot show: '#' for a cell with feed moves, '.' for one
// with rapid moves only, a blank for none.
inline char FallbackChar(const DotCell& cell) {
  return cell.ink == DotFeed ? '#' : cell.ink == DotRapid ? '.' : ' ';
}

// Whether the terminal shows braille: not on the Linux console (TERM=linux)
// and only with a UTF-8 locale (the first set of LC_ALL, LC_CTYPE, LANG).
// Null stands for an unset variable.
bool BrailleShows(const char* term, const char* lcAll, const char* lcCtype, const char* lang);
