// The SVG preview's threads: a drawing whose streams go on in temporary
// files, with lines, arcs, holes and several tools, drawn and finished on
// threads of its own gives the document drawn on one thread. Built on its own under
// ThreadSanitizer by tests/tsan/run_tsan.sh, where a data race between the
// threads fails it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/plot_file.h"
#include "tests/plot_fixture.h"

namespace {

using testing_support::ArcRecord;
using testing_support::MoveRecord;
using K = NciRecordKind;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Rings of arcs and spokes at falling depths, a tool each ring, a hole
// between rings: every view has pieces, some hidden, some not.
std::vector<NciRecord> RingsAndSpokes() {
  std::vector<NciRecord> records;
  for (int ring = 0; ring < 40; ++ring) {
    auto tool = static_cast<int16_t>(1 + ring % 5);
    records.push_back(MoveRecord(K::ToolChange, tool, 0, 0, 1, 0, 0, 1));
    double radius = 1 + ring * 0.25, z = -0.01 * ring;
    for (int i = 0; i < 400; ++i) {
      double a0 = i * 0.0157, a1 = (i + 1) * 0.0157;
      double x0 = radius * std::cos(a0), y0 = radius * std::sin(a0);
      double x1 = radius * std::cos(a1), y1 = radius * std::sin(a1);
      NciRecord arc =
          ArcRecord(K::ArcCounterClockwise, NciPlane::XY, x0, y0, z, x1, y1, z, 0, 0, z);
      arc.tool = tool;
      records.push_back(arc);
      records.push_back(MoveRecord(K::Linear, tool, x1, y1, z, 0.3 * x1, 0.3 * y1, z - 0.5));
      records.push_back(MoveRecord(K::Rapid, tool, 0.3 * x1, 0.3 * y1, z - 0.5, x1, y1, z));
    }
    NciRecord hole = MoveRecord(K::CycleStart, tool, 0, 0, 1, radius, -radius, -1);
    hole.levelR = 0.1;
    hole.initialZ = 1;
    hole.cycleType = 81;
    records.push_back(hole);
  }
  records.push_back(MoveRecord(K::End, 5, 0, 0, 1, 0, 0, 1));
  return records;
}

TEST(SvgPlotThreads, GiveTheDocumentOfOneThread) {
  char folder[] = "/tmp/millnci-tsan-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::vector<NciRecord> records = RingsAndSpokes();
  std::string documents[2];
  for (int oneThread = 0; oneThread < 2; ++oneThread) {
    std::string path = std::string(folder) + (oneThread ? "/one.svg" : "/threads.svg");
    SvgPlotFile file;
    file.oneThread = oneThread == 1;
    ASSERT_EQ(BeginSvgPlotFile(file, path.c_str()), 0);
    for (const NciRecord& record : records) AddSvgPlotRecord(file, record);
    DrainSvgPlotFile(file);
    SvgFlushViews(file.plot);
    EXPECT_NE(file.sinks[1].file, nullptr);  // the top view's feed moves: in a temporary file
    ASSERT_EQ(FinishSvgPlotFile(file, "rings"), 0);
    documents[oneThread] = ReadBytes(path);
    unlink(path.c_str());
  }
  rmdir(folder);
  EXPECT_GT(documents[1].size(), size_t{100'000});
  EXPECT_TRUE(documents[0] == documents[1]);
}

}  // namespace
