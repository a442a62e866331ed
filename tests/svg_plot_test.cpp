#include "preview/svg_plot.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/plot_file.h"
#include "preview/plot_geometry.h"
#include "tests/plot_fixture.h"
#include "tests/test_support.h"

namespace {

using testing_support::ArcRecord;
using testing_support::MoveRecord;
using K = NciRecordKind;

void AppendToString(void* context, const char* bytes, size_t count) {
  static_cast<std::string*>(context)->append(bytes, count);
}

// A plot whose views and document are strings.
struct StringPlot {
  SvgPlot plot;
  std::string views[SvgStreamCount];
  std::string document;
  // Reading or writing a stream's bytes in place before this offset fails
  // (for failStream, with failAccess).
  int failStream = -1;
  StreamAccess failAccess = StreamAccess::Read;
  size_t failBelow = 0;
  StringPlot() {
    PlotSink sinks[SvgStreamCount];
    for (int v = 0; v < SvgStreamCount; ++v) sinks[v] = {&views[v], AppendToString};
    SvgBegin(plot, sinks);
  }
  void Add(const std::vector<NciRecord>& records) {
    for (const NciRecord& record : records) SvgAddRecord(plot, record);
  }
  const std::string& Finish(const char* title = "test", bool oneThread = false) {
    auto copy = [](void* context, int stream, const PlotSink& out) {
      const std::string& text = static_cast<StringPlot*>(context)->views[stream];
      out.write(out.context, text.data(), text.size());
    };
    auto bytes = [](void* context, int stream, size_t offset, char* bytes, size_t count,
                    StreamAccess access) {
      StringPlot& plot = *static_cast<StringPlot*>(context);
      std::string& text = plot.views[stream];
      if (offset + count > text.size()) return false;
      if (stream == plot.failStream && access == plot.failAccess && offset < plot.failBelow) {
        return false;
      }
      if (access == StreamAccess::Read) {
        text.copy(bytes, count, offset);
      } else {
        text.replace(offset, count, bytes, count);
      }
      return true;
    };
    SvgFinish(plot, {&document, AppendToString}, {this, copy, bytes, oneThread}, title);
    return document;
  }
  // The body of one view's group in the finished document.
  std::string View(const char* id) const {
    size_t start = document.find(std::string("<g id=\"view-") + id + "\"");
    size_t end = document.find("</g>", start);
    return start == std::string::npos ? "" : document.substr(start, end - start);
  }
};

// A view's drawing in program units, one line an element: the path's
// class and its commands with absolute ends to two decimals ("t0 M2,2 L5,2
// A0.5,0,1>4.5,3.5"), a hole as "hole 9,7".
std::string Described(const std::string& view) {
  std::smatch m;
  if (!std::regex_search(view, m, std::regex("data-unit=\"([^\"]+)\""))) return "no unit";
  double unit = std::stod(m[1]);
  auto number = [&](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value * unit);
    std::string t = text;
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t == "-0" ? std::string("0") : t;
  };
  std::string out;
  std::regex element(
      "<path class=\"([^\"]+)\" d=\"([^\"]*)\"/>|<use href=\"#hole\" x=\"(-?[0-9]+)\" "
      "y=\"(-?[0-9]+)\"/>");
  for (std::sregex_iterator it(view.begin(), view.end(), element), end; it != end; ++it) {
    const std::smatch& e = *it;
    if (e[3].matched) {
      out += "hole " + number(std::stod(e[3])) + "," + number(std::stod(e[4])) + "\n";
      continue;
    }
    out += e[1].str();
    std::string d = e[2];
    std::regex token("[MmlaL]|-?[0-9]+");
    std::vector<std::string> tokens;
    for (std::sregex_iterator t(d.begin(), d.end(), token), tend; t != tend; ++t) {
      tokens.push_back(t->str());
    }
    char command = 0;
    double h = 0, v = 0;
    for (size_t i = 0; i < tokens.size();) {
      if (std::isalpha(static_cast<unsigned char>(tokens[i][0]))) command = tokens[i++][0];
      if (command == 'M') {
        h = std::stod(tokens[i]), v = std::stod(tokens[i + 1]);
        out += " M" + number(h) + "," + number(v);
        i += 2;
        command = 'L';
      } else if (command == 'a') {
        h += std::stod(tokens[i + 5]), v += std::stod(tokens[i + 6]);
        out += " A" + number(std::stod(tokens[i])) + "," + tokens[i + 3] + "," + tokens[i + 4] +
               ">" + number(h) + "," + number(v);
        i += 7;
      } else {
        h += std::stod(tokens[i]), v += std::stod(tokens[i + 1]);
        out += std::string(command == 'm' ? " M" : " L") + number(h) + "," + number(v);
        i += 2;
        if (command == 'm') command = 'l';
      }
    }
    out += "\n";
  }
  return out;
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(PlotGeometry, ArcSweepsFollowTheRecordsDirectionInEveryPlane) {
  struct Case {
    const char* name;
    NciRecord record;
    double sweepDegrees;
  };
  const Case cases[] = {
      {"QuarterCounterClockwise",
       ArcRecord(K::ArcCounterClockwise, NciPlane::XY, 1, 0, 0, 0, 1, 0, 0, 0, 0), 90},
      {"ThreeQuartersClockwise",
       ArcRecord(K::ArcClockwise, NciPlane::XY, 1, 0, 0, 0, 1, 0, 0, 0, 0), -270},
      {"FullCircle", ArcRecord(K::ArcClockwise, NciPlane::XY, 1, 0, 0, 1, 0, 0, 0, 0, 0), -360},
      // In XZ the record turns from X towards Z; in YZ from Y towards Z.
      {"XZFromXTowardsZ",
       ArcRecord(K::ArcCounterClockwise, NciPlane::XZ, 1, 5, 0, 0, 5, 1, 0, 5, 0), 90},
      {"YZClockwise", ArcRecord(K::ArcClockwise, NciPlane::YZ, 5, 1, 0, 5, 0, 1, 5, 0, 0), -270},
  };
  for (const Case& c : cases) {
    PlotArc arc = ArcFromRecord(c.record);
    EXPECT_NEAR(arc.sweep * 180 / M_PI, c.sweepDegrees, 1e-9) << c.name;
    EXPECT_NEAR(arc.radius, 1, 1e-12) << c.name;
  }
}

TEST(PlotGeometry, QuarterPointsGiveTheArcsExtentAndTheHelixItsDepth) {
  // A half circle from (1,0) counter-clockwise to (-1,0) bulges to y = 1,
  // while Z runs from 0 to -1.
  PlotArc arc =
      ArcFromRecord(ArcRecord(K::ArcCounterClockwise, NciPlane::XY, 1, 0, 0, -1, 0, -1, 0, 0, 0));
  double fractions[8];
  ASSERT_EQ(ArcQuarterFractions(arc, fractions), 1);
  EXPECT_NEAR(fractions[0], 0.5, 1e-12);
  PlotPoint top = ArcPointAt(arc, fractions[0]);
  EXPECT_NEAR(top.x, 0, 1e-12);
  EXPECT_NEAR(top.y, 1, 1e-12);
  EXPECT_NEAR(top.z, -0.5, 1e-12);
  PlotBox box;
  IncludeArc(box, arc);
  EXPECT_NEAR(box.maxY, 1, 1e-12);
  EXPECT_NEAR(box.minY, 0, 1e-12);
  EXPECT_NEAR(box.minZ, -1, 1e-12);
  // A full circle passes all four quarter points.
  PlotArc circle =
      ArcFromRecord(ArcRecord(K::ArcClockwise, NciPlane::XY, 1, 0, 0, 1, 0, 0, 0, 0, 0));
  EXPECT_EQ(ArcQuarterFractions(circle, fractions), 3);  // 270, 180, 90; 0 is the end
}

// The pocket fixture drawn: its elements and their coordinates (in 1e-4
// units of the program under each view's transform).
TEST(SvgPlot, PocketFixtureElementsAndCoordinates) {
  StringPlot plot;
  plot.Add(testing_support::PocketFixtureRecords());
  SvgAddDiagnostic(plot.plot,
                   {5, 7, "comment-word", "Y5 inside a comment <is> not a move & so", {5, 4, 0}});
  const std::string& svg = plot.Finish("POCKET <1>");
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  EXPECT_NE(svg.find("<title>POCKET &lt;1&gt;</title>"), std::string::npos);
  std::string top = plot.View("top"), front = plot.View("front"), side = plot.View("side");
  // One scale: the same matrix factor in all three views.
  std::regex matrix("matrix\\(([0-9.e-]+) 0 0 -([0-9.e-]+) ");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(top, m, matrix));
  std::string factor = m[1];
  EXPECT_EQ(m[2], factor);
  for (const std::string* view : {&front, &side}) {
    ASSERT_TRUE(std::regex_search(*view, m, matrix));
    EXPECT_EQ(m[1], factor);
  }
  // Top view: the rapid moves first (under the rest): from the origin, and
  // to the hole; then the outline, the arc from its centre, the hole.
  EXPECT_EQ(Described(top),
            "r M0,0 L2,2 M2.5,2.5 L9,7\n"
            "t0 M2,2 L5,2 L5,4 L2,4 L2,2 L2.5,2.5 L4.5,2.5 A0.5,0,1>4.5,3.5 L2.5,3.5 L2.5,2.5\n"
            "hole 9,7\n");
  // Front view (X, Z): the plunge to Z -0.25 and the drill from R 0.1 to Z -0.5;
  // the way back along the pocket is left out, drawn already.
  EXPECT_EQ(Described(front),
            "r M0,0 L2,1 M2.5,-0.25 L2.5,1 L9,1 L9,0.1\n"
            "t0 M2,1 L2,-0.25 L5,-0.25\n"
            "t1 M9,0.1 L9,-0.5\n");
  // Side view: Z to the right, Y up.
  EXPECT_NE(Described(side).find("t1 M0.1,7 L-0.5,7\n"), std::string::npos) << Described(side);
  // Legend, markers, extents and scale bar.
  EXPECT_NE(svg.find(">T1: 12 moves<"), std::string::npos);
  EXPECT_NE(svg.find(">T2: 1 move<"), std::string::npos);
  EXPECT_EQ(Count(svg, "<g class=\"mark\"><title>Tool change: T"), 2);
  EXPECT_NE(svg.find("<title>Line 5, column 7: Y5 inside a comment &lt;is&gt; not a move &amp; so "
                     "(comment-word)</title>"),
            std::string::npos);
  EXPECT_NE(svg.find(">X 0 to 9, Y 0 to 7, Z -0.5 to 1</text>"), std::string::npos);
  EXPECT_NE(svg.find("<g id=\"scale-bar\">"), std::string::npos);
  EXPECT_NE(svg.find(".t0{fill:none;stroke:#1f77b4"), std::string::npos);
  EXPECT_NE(svg.find(".r{fill:none;stroke:#808080;stroke-width:"), std::string::npos);
  EXPECT_NE(svg.find("stroke-dasharray"), std::string::npos);
}

TEST(SvgPlot, ArcsInEachPlaneAreArcsInTheirOwnViewAndLinesElsewhere) {
  struct Case {
    const char* name;
    NciRecord record;
    const char* arcView;  // the view that shows it as an arc
    std::string arc;      // its path there
    const char* lineView;
    std::string lines;  // a view that sees it edge on: lines through its extremes (a line
                        // back over one drawn is left out, lines on in one direction are one)
  };
  const Case cases[] = {
      // Half circle from (1,0) to (-1,0) over y = 1, Z from 0 down to -1 (a helix).
      {"HelixInXY", ArcRecord(K::ArcCounterClockwise, NciPlane::XY, 1, 0, 0, -1, 0, -1, 0, 0, 0),
       "top", "t0 M1,0 A1,0,1>-1,0\n", "side", "t0 M0,0 L-0.5,1 L-1,0\n"},
      {"XZ", ArcRecord(K::ArcCounterClockwise, NciPlane::XZ, 1, 0, 0, -1, 0, 0, 0, 0, 0), "front",
       "t0 M1,0 A1,0,1>-1,0\n", "side", "t0 M0,0 L1,0\n"},
      // Drawn Z right and Y up, the YZ plane is mirrored: counter-clockwise
      // becomes the negative sweep.
      {"YZ", ArcRecord(K::ArcCounterClockwise, NciPlane::YZ, 0, 1, 0, 0, -1, 0, 0, 0, 0), "side",
       "t0 M0,1 A1,0,0>0,-1\n", "top", "t0 M0,1 L0,-1\n"},
      {"FullCircleInTwoHalves", ArcRecord(K::ArcClockwise, NciPlane::XY, 1, 0, 0, 1, 0, 0, 0, 0, 0),
       "top", "t0 M1,0 A1,0,0>-1,0 A1,0,0>1,0\n", "front", "t0 M1,0 L-1,0\n"},
  };
  for (const Case& c : cases) {
    StringPlot plot;
    NciRecord record = c.record;
    // A point far off sets a scale where these are many pixels long.
    plot.Add({record, MoveRecord(K::Rapid, 1, 3, 3, 3, 3, 3, 3)});
    plot.Finish();
    std::string arcView = Described(plot.View(c.arcView));
    std::string lineView = Described(plot.View(c.lineView));
    EXPECT_EQ(arcView.substr(0, arcView.find("r M")), c.arc) << c.name;
    EXPECT_EQ(lineView.substr(0, lineView.find("r M")), c.lines) << c.name;
  }
}

// Moves that add nothing at the drawing's size are left out: a thousand
// steps within a fraction of a pixel, and the same square drawn again and
// again, where only the last pass shows.
TEST(SvgPlot, MergesMovesBelowAPixelAndLeavesOutWhatIsDrawn) {
  StringPlot plot;
  std::vector<NciRecord> records;
  records.push_back(MoveRecord(K::Linear, 1, 0, 0, 0, 10, 10, 0));
  for (int i = 0; i < 1000; ++i) {
    double x = 5 + 1e-5 * (i % 7), y = 5 + 1e-5 * (i % 3);
    records.push_back(MoveRecord(K::Linear, 1, 5, 5, 0, x, y, 0));
  }
  plot.Add(records);
  SvgPlotCounts counts = SvgCounts(plot.plot);
  EXPECT_LT(counts.pathCommands, 3 * 10);
  EXPECT_GE(counts.mergedMoves, 3 * 1000 - 30);

  StringPlot square;
  const double corners[][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
  for (int pass = 0; pass < 50; ++pass) {
    for (int i = 1; i < 5; ++i) {
      square.Add({MoveRecord(K::Linear, 1, corners[i - 1][0], corners[i - 1][1], 0, corners[i][0],
                             corners[i][1], 0)});
    }
  }
  // Another tool over one side is drawn, and hides the first tool's side
  // under it.
  square.Add({MoveRecord(K::Linear, 2, 0, 0, 0, 4, 0, 0)});
  square.Finish();
  EXPECT_EQ(Described(square.View("top")), "t0 M4,0 L4,4 L0,4 L0,0\nt1 M0,0 L4,0\n");
  EXPECT_GE(SvgCounts(square.plot).hiddenMoves, 49 * 4 + 1);
}

// The top view's raster is walked in an upper and a lower band: a line
// across both is drawn when either shows enough of it, and left out when
// what comes after covers it in each, by one piece or by one in each band.
TEST(SvgPlot, ALineAcrossTheTopViewsBandsIsDrawnWhenEitherShowsIt) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> covers;  // from Y to Y along the line, with another tool
    bool drawn;
  };
  const Case cases[] = {
      {"UpperUncovered", {{0, 6}}, true},
      {"LowerUncovered", {{4, 10}}, true},
      {"CoveredByOne", {{0, 10}}, false},
      {"CoveredInEachBand", {{0, 6}, {4, 10}}, false},
  };
  for (const Case& c : cases) {
    for (bool oneThread : {false, true}) {
      StringPlot plot;
      plot.Add({MoveRecord(K::Linear, 1, 2, 0, 0, 2, 10, 0)});
      for (const auto& [from, to] : c.covers) {
        plot.Add({MoveRecord(K::Rapid, 2, 2, 10, 1, 2, from, 1),
                  MoveRecord(K::Linear, 2, 2, from, 0, 2, to, 0)});
      }
      plot.Add({MoveRecord(K::Rapid, 2, 2, 10, 1, 8, 10, 8)});
      plot.Finish("bands", oneThread);
      const bool drawn = Described(plot.View("top")).find("t0 M2,0 L2,10") != std::string::npos;
      EXPECT_EQ(drawn, c.drawn) << c.name << (oneThread ? " on one thread" : "");
    }
  }
}

// A zigzag, a way round back to its start, and the zigzag again: the
// first one is left out, and the pen is where its pieces took it, however
// far they went together (past what 16 bits hold in the far case).
TEST(SvgPlot, PiecesLeftOutMoveThePenAsFarAsTheyWent) {
  struct Case {
    const char* name;
    double step, rise;  // of the zigzag's ten lines
  };
  const Case cases[] = {{"near", 0.2, 0.1}, {"far", 1, 0.5}};
  auto number = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string t = text;
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto x = [&](int i) { return i * c.step; };
    auto y = [&](int i) { return i % 2 == 1 ? c.rise : 0.0; };
    const double end = x(10), high = 6 * c.rise;
    StringPlot plot;
    auto zigzag = [&] {
      for (int i = 1; i <= 10; ++i)
        plot.Add({MoveRecord(K::Linear, 1, x(i - 1), y(i - 1), 0, x(i), y(i), 0)});
    };
    zigzag();
    plot.Add({MoveRecord(K::Linear, 1, end, 0, 0, end, high, 0),
              MoveRecord(K::Linear, 1, end, high, 0, 0, high, 0),
              MoveRecord(K::Linear, 1, 0, high, 0, 0, 0, 0)});
    zigzag();
    plot.Finish();
    std::string expected = "t0 M" + number(end) + ",0 L" + number(end) + "," + number(high) +
                           " L0," + number(high) + " L0,0";
    for (int i = 1; i <= 10; ++i) expected += " L" + number(x(i)) + "," + number(y(i));
    EXPECT_EQ(Described(plot.View("top")), expected + "\n");
    EXPECT_GE(SvgCounts(plot.plot).hiddenMoves, 10);
  }
}

// A line along a row within the lines just drawn along it is left out
// while converting; once anything else is drawn over the row in between,
// it is drawn again (it shows over that).
TEST(SvgPlot, ALineBackAlongARowIsDrawnAgainOverWhatCameBetween) {
  struct Case {
    const char* name;
    NciRecord between;
    std::string top;
  };
  const Case cases[] = {
      {"Nothing", MoveRecord(K::Linear, 1, 4, 0, 0, 4, 0, 0), "t0 M0,0 L4,0\n"},
      {"Line", MoveRecord(K::Linear, 1, 2, 1, 0, 2, -1, 0), "t0 M0,0 L4,0 M2,1 L2,-1 M1,0 L3,0\n"},
      {"Arc", ArcRecord(K::ArcClockwise, NciPlane::XY, 1, 1, 0, 3, 1, 0, 2, 1, 0),
       "t0 M0,0 L4,0 M1,1 A1,0,0>3,1 M1,0 L3,0\n"},
  };
  for (const Case& c : cases) {
    StringPlot plot;
    plot.Add({MoveRecord(K::Linear, 1, 0, 0, 0, 4, 0, 0), c.between,
              MoveRecord(K::Linear, 1, 1, 0, 0, 3, 0, 0),
              // A point far off sets a scale where these are many pixels long.
              MoveRecord(K::Rapid, 1, 8, 8, 8, 8, 8, 8)});
    plot.Finish();
    std::string top = Described(plot.View("top"));
    EXPECT_EQ(top.substr(0, top.find("r M")), c.top) << c.name;
  }
}

// Feed lines that go back and forth along one row, nothing else drawn
// between them, are drawn as what they cover: from where they began to the
// nearer end, then to the other (the same ink in fewer, longer pieces; the
// first of the two is then hidden under the second).
TEST(SvgPlot, LinesBackAndForthAlongARowAreDrawnAsWhatTheyCover) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> points;  // along X at Y 0, or along Y at X 0
    std::string top;
  };
  const Case cases[] = {
      {"Outwards", {{0, 0}, {4, 0}, {1, 0}, {6, 0}, {2, 0}}, "t0 M0,0 L6,0\n"},
      {"BothWays", {{3, 0}, {5, 0}, {0, 0}, {4, 0}}, "t0 M5,0 L0,0\n"},
      {"AlongAColumn", {{0, 0}, {0, 4}, {0, 1}, {0, 6}}, "t0 M0,0 L0,6\n"},
  };
  for (const Case& c : cases) {
    StringPlot plot;
    for (size_t i = 1; i < c.points.size(); ++i) {
      const auto [fromX, fromY] = c.points[i - 1];
      const auto [x, y] = c.points[i];
      plot.Add({MoveRecord(K::Linear, 1, fromX, fromY, 0, x, y, 0)});
    }
    plot.Add({MoveRecord(K::Rapid, 1, 8, 8, 8, 8, 8, 8)});
    plot.Finish();
    std::string top = Described(plot.View("top"));
    EXPECT_EQ(top.substr(0, top.find("r M")), c.top) << c.name;
  }
}

TEST(SvgPlot, MarkersAreCappedAndTheLegendCountsThemAll) {
  StringPlot plot;
  plot.Add({MoveRecord(K::Linear, 1, 0, 0, 0, 1, 1, 0)});
  for (int i = 0; i < SvgMaxDiagnosticMarks + 100; ++i) {
    SvgAddDiagnostic(plot.plot, {i + 1, 1, "n", "s", {0.5, 0.5, 0}});
  }
  for (int i = 0; i < SvgMaxToolChangeMarks + 10; ++i) {
    plot.Add({MoveRecord(K::ToolChange, static_cast<int16_t>(i % 40 + 1), 0, 0, 0, 0, 0, 0),
              MoveRecord(K::Linear, static_cast<int16_t>(i % 40 + 1), 0, 0, 0, 1, 0, 0)});
  }
  const std::string& svg = plot.Finish();
  EXPECT_EQ(Count(svg, "<g class=\"diag\""), SvgMaxDiagnosticMarks);
  EXPECT_NE(svg.find("Diagnostic (600, first 500 marked)"), std::string::npos);
  EXPECT_EQ(Count(svg, "<g class=\"mark\""), SvgMaxToolChangeMarks);
  EXPECT_NE(svg.find("Tool change (266, first 256 marked)"), std::string::npos);
  EXPECT_NE(svg.find("and later tools"), std::string::npos);
}

// Text from the NC file (comments, names) may hold any bytes.
TEST(SvgPlot, TextIsEscapedAndNonUtf8BytesReplaced) {
  StringPlot plot;
  plot.Add({MoveRecord(K::Linear, 1, 0, 0, 0, 1, 1, 0)});
  SvgAddDiagnostic(plot.plot, {1, 1, "x\"y", "caf\xc3\xa9 \x82\xff<\x01>", {0, 0, 0}});
  const std::string& svg = plot.Finish("a&b");
  EXPECT_NE(svg.find("caf\xc3\xa9 ??&lt; &gt;"), std::string::npos);
  EXPECT_NE(svg.find("data-name=\"x&quot;y\""), std::string::npos);
  EXPECT_NE(svg.find("<title>a&amp;b</title>"), std::string::npos);
}

// The real file: written, then read by xmllint; a full disk is reported.
TEST(SvgPlotFile, WritesAWellFormedFileAndReportsAFullDisk) {
  testing_support::TempDir dir;
  std::string path = dir.File("pocket.svg");
  SvgPlotFile file;
  ASSERT_EQ(BeginSvgPlotFile(file, path.c_str()), 0);
  for (const NciRecord& record : testing_support::PocketFixtureRecords()) {
    AddSvgPlotRecord(file, record);
  }
  ASSERT_EQ(FinishSvgPlotFile(file, "pocket"), 0);
  std::string svg = testing_support::ReadFileBytes(path);
  EXPECT_NE(svg.find("<g id=\"view-top\""), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);

  SvgPlotFile full;
  ASSERT_EQ(BeginSvgPlotFile(full, "/dev/full"), 0);
  for (const NciRecord& record : testing_support::PocketFixtureRecords()) {
    AddSvgPlotRecord(full, record);
  }
  EXPECT_EQ(FinishSvgPlotFile(full, "pocket"), ENOSPC);
  SvgPlotFile missing;
  ASSERT_EQ(BeginSvgPlotFile(missing, dir.File("no/such/dir.svg").c_str()), 0);
  EXPECT_EQ(FinishSvgPlotFile(missing, "x"), ENOENT);
}

// Four tools in turn over the same hundred lines, two hundred times each:
// the top view's feed stream outgrows its memory.
std::vector<NciRecord> FourToolsOverOneHundredLines() {
  std::vector<NciRecord> records;
  for (int i = 0; i < 80'000; ++i) {
    double x = (i % 100) * 0.1;
    records.push_back(
        MoveRecord(K::Linear, static_cast<int16_t>(1 + i / 20'000), x, 0, 0, x + 0.05, 5, 0));
  }
  return records;
}

// A drawing whose streams outgrow their memory goes on in temporary files,
// and what later moves hide is left out there too: the file is the same
// as the drawing held in memory.
TEST(SvgPlotFile, StreamsPastTheirMemoryGiveTheSameDrawing) {
  std::vector<NciRecord> records = FourToolsOverOneHundredLines();
  StringPlot memory;
  memory.Add(records);
  ASSERT_GT(memory.views[1].size(), 2 * SvgStreamMemory);
  std::string expected = memory.Finish("same");
  // All but the last tool's last pass, in the top and the front view (the
  // side view sees them all along one line: merged while converting).
  EXPECT_GE(SvgCounts(memory.plot).hiddenMoves, 2 * 79'000);

  testing_support::TempDir dir;
  std::string path = dir.File("large.svg");
  SvgPlotFile file;
  ASSERT_EQ(BeginSvgPlotFile(file, path.c_str()), 0);
  for (const NciRecord& record : records) AddSvgPlotRecord(file, record);
  ASSERT_EQ(FinishSvgPlotFile(file, "same"), 0);
  EXPECT_TRUE(testing_support::ReadFileBytes(path) == expected);
  EXPECT_EQ(Count(expected, "<path class=\"t0\""), 0);  // the first tool is hidden everywhere
}

// A stream whose chunks cannot all be read back: the hidden pass leaves the
// chunk that fails and the ones before it as they are, on one thread and on
// many alike; one whose chunks cannot all be written back: the pass stops.
// Either way the document is written, and no thread waits for ever.
TEST(SvgPlot, TheHiddenPassStopsWhereAStreamCannotBeReadOrWrittenBack) {
  const std::vector<NciRecord> records = FourToolsOverOneHundredLines();
  StringPlot whole;
  whole.Add(records);
  whole.Finish("whole");
  const int64_t allHidden = SvgCounts(whole.plot).hiddenMoves;
  const int topFeeds = 2 * static_cast<int>(PlotView::Top) + 1;
  for (StreamAccess access : {StreamAccess::Read, StreamAccess::Write}) {
    SCOPED_TRACE(access == StreamAccess::Read ? "read" : "write");
    std::string documents[2];
    for (bool oneThread : {false, true}) {
      SCOPED_TRACE(oneThread ? "one thread" : "threads");
      StringPlot plot;
      plot.Add(records);
      ASSERT_GT(plot.views[topFeeds].size(), 2 * SvgStreamMemory);
      plot.failStream = topFeeds;
      plot.failAccess = access;
      plot.failBelow = plot.views[topFeeds].size() / 2;
      documents[oneThread] = plot.Finish("failing", oneThread);
      const std::string& document = documents[oneThread];
      EXPECT_EQ(document.substr(document.size() - 7), "</svg>\n");
      const int64_t hidden = SvgCounts(plot.plot).hiddenMoves;
      EXPECT_LT(hidden, allHidden);
      if (access == StreamAccess::Read) {
        EXPECT_GT(hidden, 0);
      }
    }
    if (access == StreamAccess::Read) {
      EXPECT_TRUE(documents[0] == documents[1]);
    }
  }
}

// Short slanted strokes on a grid in the front view (XZ), none over
// another: its text outgrows what is held for a view finished on a thread
// of its own, while the top view is still being written.
std::vector<NciRecord> StrokesSeenFromTheFront() {
  std::vector<NciRecord> records;
  for (int i = 0; i < 200; ++i) {
    for (int j = 0; j < 200; ++j) {
      double x = i * 0.05, z = j * 0.05;
      records.push_back(MoveRecord(K::Linear, 1, x, 0, z, x + 0.02, 0, z + 0.02));
    }
  }
  return records;
}

// The views are finished on threads of their own (in a file from the
// conversion's last record on): the document and the counts are those of
// one thread, in memory and in files alike.
TEST(SvgPlotFile, ViewsFinishedOnThreadsGiveTheDrawingOfOneThread) {
  struct Case {
    const char* name;
    std::vector<NciRecord> records;
    const char* largeView;  // whose text is past SvgViewTextMemory
  };
  const Case cases[] = {
      {"streams in temporary files", FourToolsOverOneHundredLines(), nullptr},
      {"a view's text past what is held", StrokesSeenFromTheFront(), "front"},
  };
  testing_support::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<NciRecord> records = c.records;
    records.push_back(MoveRecord(K::End, 1, 0, 0, 0, 0, 0, 0));
    StringPlot one;
    one.Add(records);
    const std::string expected = one.Finish("same", true);
    const SvgPlotCounts counts = SvgCounts(one.plot);
    if (c.largeView != nullptr) {
      ASSERT_GT(one.View(c.largeView).size(), SvgViewTextMemory);
    }
    StringPlot threaded;
    threaded.Add(records);
    EXPECT_TRUE(threaded.Finish("same") == expected);
    EXPECT_EQ(SvgCounts(threaded.plot).hiddenMoves, counts.hiddenMoves);
    for (bool oneThread : {false, true}) {
      std::string path = dir.File(oneThread ? "one.svg" : "threads.svg");
      SvgPlotFile file;
      file.oneThread = oneThread;
      ASSERT_EQ(BeginSvgPlotFile(file, path.c_str()), 0);
      for (const NciRecord& record : records) AddSvgPlotRecord(file, record);
      ASSERT_EQ(FinishSvgPlotFile(file, "same"), 0);
      EXPECT_TRUE(testing_support::ReadFileBytes(path) == expected) << path;
    }
  }
}

// The records go to the drawing's thread packed: what the drawing reads of
// each comes back bit for bit, in a row of records that starts where the
// last ended, where it does not (by a sign only, too), arcs, holes and a
// tool change.
TEST(SvgPlotFile, PackedRecordsComeBackAsTheDrawingReadsThem) {
  std::vector<NciRecord> records = {
      MoveRecord(K::Rapid, 1, 0, 0, 0, 1, 2, 3),
      MoveRecord(K::Linear, 1, 1, 2, 3, 4, 5, 6),
      MoveRecord(K::Linear, 1, 9, 9, 9, -1.5, 2.25, 1e-9),
      ArcRecord(K::ArcCounterClockwise, NciPlane::XZ, -1.5, 2.25, 1e-9, 0.5, 2.25, 1e-9, -0.5, 2.25,
                1e-9),
      MoveRecord(K::CycleStart, 2, 0.5, 2.25, 1e-9, 3, 4, -1),
      MoveRecord(K::CycleRepeat, 2, 3, 4, -1, 5, 4, -1),
      MoveRecord(K::ToolChange, 7, 5, 4, -1, 5, 4, 2),
      MoveRecord(K::Linear, 7, 0, 0, 0, 0, 0, 0),
      MoveRecord(K::Linear, 7, -0.0, 0, 0, 1, 1, 1),
      MoveRecord(K::End, 7, 1, 1, 1, 1, 1, 1),
  };
  records[4].levelR = 0.1;
  records[5].levelR = -0.2;
  PlotBlock block;
  RecordPacking packing;
  for (const NciRecord& record : records) PackRecord(packing, block, record);
  EXPECT_LT(block.recordBytes, records.size() * sizeof(NciRecord) / 2);
  RecordPacking unpacking;
  size_t at = 0;
  for (const NciRecord& sent : records) {
    SCOPED_TRACE(static_cast<int>(sent.kind));
    NciRecord got;
    at += UnpackRecord(unpacking, block.records + at, got);
    EXPECT_EQ(got.kind, sent.kind);
    EXPECT_EQ(got.tool, sent.tool);
    EXPECT_EQ(got.plane, sent.plane);
    const double sentNumbers[] = {sent.startX, sent.startY, sent.startZ, sent.x, sent.y, sent.z};
    const double gotNumbers[] = {got.startX, got.startY, got.startZ, got.x, got.y, got.z};
    EXPECT_EQ(std::memcmp(sentNumbers, gotNumbers, sizeof sentNumbers), 0);
    if (IsArc(sent.kind)) {
      const double sentCentre[] = {sent.centreX, sent.centreY, sent.centreZ};
      const double gotCentre[] = {got.centreX, got.centreY, got.centreZ};
      EXPECT_EQ(std::memcmp(sentCentre, gotCentre, sizeof sentCentre), 0);
    }
    if (IsHole(sent.kind)) {
      EXPECT_EQ(got.levelR, sent.levelR);
    }
  }
  EXPECT_EQ(at, block.recordBytes);
}

// A long program's diagnostics come through the file's watcher: past the
// markers' cap they are only counted, and the legend still counts them all.
TEST(SvgPlotFile, DiagnosticsPastTheMarkersAreCountedInTheLegend) {
  testing_support::TempDir dir;
  for (bool oneThread : {false, true}) {
    SCOPED_TRACE(oneThread ? "one thread" : "threads");
    std::string path = dir.File("diagnostics.svg");
    SvgPlotFile file;
    file.oneThread = oneThread;
    ASSERT_EQ(BeginSvgPlotFile(file, path.c_str()), 0);
    PlotWatcher watcher;
    WatchForPlots(watcher, &file, nullptr);
    const ConversionObserver& observer = watcher.observer;
    observer.onRecord(observer.context, MoveRecord(K::Linear, 1, 0, 0, 0, 1, 1, 0));
    for (int i = 0; i < SvgMaxDiagnosticMarks + 200; ++i) {
      Diagnostic diagnostic;
      diagnostic.line = static_cast<uint32_t>(i + 2);
      diagnostic.column = 1;
      observer.onDiagnostic(observer.context, diagnostic);
    }
    observer.onRecord(observer.context, MoveRecord(K::End, 1, 1, 1, 0, 1, 1, 0));
    ASSERT_EQ(FinishSvgPlotFile(file, "diagnostics"), 0);
    const std::string svg = testing_support::ReadFileBytes(path);
    EXPECT_EQ(Count(svg, "<g class=\"diag\""), SvgMaxDiagnosticMarks);
    EXPECT_NE(svg.find("Diagnostic (700, first 500 marked)"), std::string::npos);
    EXPECT_NE(svg.find("<title>Line 501, column 1: "), std::string::npos);
    EXPECT_EQ(svg.find("<title>Line 502, column 1: "), std::string::npos);
  }
}

}  // namespace
