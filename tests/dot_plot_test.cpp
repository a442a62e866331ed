#include "preview/dot_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/plot_fixture.h"

namespace {

using testing_support::ArcRecord;
using testing_support::MoveRecord;
using K = NciRecordKind;

struct Painted {
  DotPlot plot;
  DotPicture picture;
  Painted() { DotBegin(plot); }
  void Add(const std::vector<NciRecord>& records) {
    for (const NciRecord& record : records) DotAddRecord(plot, record);
  }
};

std::vector<NciRecord> Square(double low, double high, K kind = K::Linear) {
  const double corners[][2] = {{low, low}, {high, low}, {high, high}, {low, high}, {low, low}};
  std::vector<NciRecord> records;
  for (int i = 1; i < 5; ++i) {
    records.push_back(MoveRecord(kind, 1, corners[i - 1][0], corners[i - 1][1], 0, corners[i][0],
                                 corners[i][1], 0));
  }
  return records;
}

int InkedCells(const DotPicture& picture) {
  int count = 0;
  for (int r = 0; r < picture.rows; ++r) {
    for (int c = 0; c < picture.columns; ++c) count += picture.cells[r][c].dots != 0;
  }
  return count;
}

// A square fills a 40 x 20 cell window (80 x 80 dots): its corners are the
// window's corner dots, whether the raster started small and grew a long
// way (the first move is a thousandth of the square) or not.
TEST(DotPlot, SquareCornersLandInTheCornerCells) {
  struct Case {
    const char* name;
    std::vector<NciRecord> records;
    double size;
  };
  std::vector<NciRecord> grown = {MoveRecord(K::Linear, 1, 0, 0, 0, 0.001, 0, 0)};
  for (const NciRecord& record : Square(0, 1000)) grown.push_back(record);
  const Case cases[] = {{"Square", Square(0, 10), 10}, {"GrownFromATinyStart", grown, 1000}};
  for (const Case& c : cases) {
    Painted painted;
    painted.Add(c.records);
    DrawDotPicture(painted.plot, 40, 20, painted.picture);
    const DotPicture& p = painted.picture;
    ASSERT_FALSE(p.empty) << c.name;
    EXPECT_EQ(p.maxX, c.size) << c.name;
    // Top left is dot 1 of cell (0, 0), bottom right dot 8 of cell (39, 19).
    EXPECT_TRUE(p.cells[0][0].dots & DotBit(0, 0)) << c.name;
    EXPECT_TRUE(p.cells[0][39].dots & DotBit(1, 0)) << c.name;
    EXPECT_TRUE(p.cells[19][0].dots & DotBit(0, 3)) << c.name;
    EXPECT_TRUE(p.cells[19][39].dots & DotBit(1, 3)) << c.name;
    // The outline only: every border cell inked, the inside empty.
    EXPECT_EQ(InkedCells(p), 2 * 40 + 2 * 18) << c.name;
    EXPECT_EQ(p.cells[10][20].dots, 0) << c.name;
    EXPECT_EQ(p.cells[0][20].ink, DotFeed) << c.name;
  }
}

TEST(DotPlot, RapidsAreMarkedApartAndFeedsWinTheirCells) {
  Painted painted;
  painted.Add(Square(0, 10));
  painted.Add({MoveRecord(K::Rapid, 1, 0, 0, 0, 10, 10, 5)});
  DrawDotPicture(painted.plot, 40, 20, painted.picture);
  const DotPicture& p = painted.picture;
  EXPECT_EQ(p.cells[9][20].ink, DotRapid);  // the diagonal, through the middle
  EXPECT_EQ(FallbackChar(p.cells[9][20]), '.');
  EXPECT_EQ(p.cells[19][0].ink, DotFeed);  // a corner holds both
  EXPECT_EQ(FallbackChar(p.cells[19][0]), '#');
  EXPECT_EQ(FallbackChar(p.cells[5][30]), ' ');
}

// A circle's dots lie within half a cell of it (a dot across, two down) and
// every cell the circle passes through has dots.
TEST(DotPlot, ArcDotsLieWithinHalfACellOfTheCircle) {
  for (NciPlane plane : {NciPlane::XY, NciPlane::XZ}) {
    Painted painted;
    if (plane == NciPlane::XY) {
      painted.Add({ArcRecord(K::ArcClockwise, NciPlane::XY, 13, 2, 0, 13, 2, 0, 3, 2, 0)});
    } else {
      // Seen edge on from above, an XZ circle is the line through its extremes.
      painted.Add({ArcRecord(K::ArcClockwise, NciPlane::XZ, 13, 2, 0, 13, 2, 0, 3, 2, 0),
                   MoveRecord(K::Rapid, 1, 3, -8, 0, 3, 12, 0)});
    }
    DrawDotPicture(painted.plot, 50, 25, painted.picture);
    const DotPicture& p = painted.picture;
    ASSERT_FALSE(p.empty);
    EXPECT_NEAR(p.minX, -7, 1e-9);
    EXPECT_NEAR(p.maxX, 13, 1e-9);
    if (plane == NciPlane::XZ) {
      // X -7 to 13 at Y 2, across the window's 100 dots; nothing above it.
      EXPECT_EQ(p.cells[12][0].ink, DotFeed);
      EXPECT_EQ(p.cells[12][49].ink, DotFeed);
      EXPECT_EQ(p.cells[3][10].ink, DotNone);
      continue;
    }
    EXPECT_NEAR(p.minY, -8, 1e-9);
    // 100 x 100 dots over 20 x 20 units: 99 / 20 dots a unit, centred.
    double scale = 99.0 / 20;
    for (int r = 0; r < p.rows; ++r) {
      for (int c = 0; c < p.columns; ++c) {
        for (int dx = 0; dx < 2; ++dx) {
          for (int dy = 0; dy < 4; ++dy) {
            if (!(p.cells[r][c].dots & DotBit(dx, dy))) continue;
            double x = -7 + (c * 2 + dx) / scale, y = 12 - (r * 4 + dy) / scale;
            double angle = std::atan2(y - 2, x - 3);
            double ex = (x - (3 + 10 * std::cos(angle))) * scale;
            double ey = (y - (2 + 10 * std::sin(angle))) * scale;
            EXPECT_LE(std::fabs(ex), 1.0) << "cell " << c << "," << r;
            EXPECT_LE(std::fabs(ey), 2.0) << "cell " << c << "," << r;
          }
        }
      }
    }
    // No gaps: every point of the circle has a dot within half a cell.
    for (int i = 0; i < 720; ++i) {
      double angle = i * M_PI / 360;
      double x = (3 + 10 * std::cos(angle) + 7) * scale,
             y = (12 - 2 - 10 * std::sin(angle)) * scale;
      bool near = false;
      for (int dx = static_cast<int>(x) - 1; dx <= static_cast<int>(x) + 2; ++dx) {
        for (int dy = static_cast<int>(y) - 2; dy <= static_cast<int>(y) + 3; ++dy) {
          if (dx < 0 || dy < 0 || dx >= 100 || dy >= 100) continue;
          if (std::fabs(dx - x) > 1 || std::fabs(dy - y) > 2) continue;
          near |= (p.cells[dy / 4][dx / 2].dots & DotBit(dx % 2, dy % 4)) != 0;
        }
      }
      EXPECT_TRUE(near) << "no dot near the circle at " << i / 2.0 << " degrees";
    }
  }
}

TEST(DotPlot, EmptyPlotAndHoles) {
  Painted painted;
  DrawDotPicture(painted.plot, 40, 20, painted.picture);
  EXPECT_TRUE(painted.picture.empty);
  NciRecord hole = MoveRecord(K::CycleStart, 1, 0, 0, 1, 4, 2, -1);
  painted.Add({hole, MoveRecord(K::Rapid, 1, 4, 2, 1, 4, 0, 1)});
  DrawDotPicture(painted.plot, 40, 20, painted.picture);
  EXPECT_FALSE(painted.picture.empty);
  EXPECT_EQ(painted.picture.maxX, 4);
  EXPECT_EQ(painted.picture.maxY, 2);
}

TEST(DotPlot, BrailleCharactersAndWhereTheyShow) {
  EXPECT_EQ(BrailleCodePoint(0), 0x2800u);
  EXPECT_EQ(BrailleCodePoint(DotBit(0, 0) | DotBit(1, 3)), 0x2881u);
  EXPECT_EQ(DotBit(1, 2), 0x20);
  EXPECT_EQ(DotBit(0, 3), 0x40);
  struct Case {
    const char *term, *lcAll, *lcCtype, *lang;
    bool shows;
  };
  const Case cases[] = {
      {"xterm-256color", nullptr, nullptr, "C.UTF-8", true},
      {"linux", nullptr, nullptr, "C.UTF-8", false},
      {"tmux-256color", "C", nullptr, "en_US.UTF-8", false},
      {"xterm", "", "de_DE.utf8", "C", true},
      {"xterm", nullptr, nullptr, "en_US.ISO-8859-1", false},
      {"xterm", nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BrailleShows(c.term, c.lcAll, c.lcCtype, c.lang), c.shows)
        << (c.term ? c.term : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
        << (c.lcCtype ? c.lcCtype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
