/*
 * Builds a fixed list of motion records by hand, so tests get the same input without running a
 * conversion. The two helpers fill in one record each, the arc one building on the move one, and
 * the list is put together from them in program order. No position is carried over between calls,
 * so each record's start must be written to equal the previous record's end.
 */
#include "tests/plot_fixture.h"

namespace testing_support {

NciRecord MoveRecord(NciRecordKind kind, int16_t tool, double x0, double y0, double z0, double x,
                     double y, double z) {
  NciRecord record;
  record.kind = kind;
  record.tool = tool;
  record.startX = x0, record.startY = y0, record.startZ = z0;
  record.x = x, record.y = y, record.z = z;
  return record;
}

NciRecord ArcRecord(NciRecordKind kind, NciPlane plane, double x0, double y0, double z0, double x,
                    double y, double z, double cx, double cy, double cz) {
  // The tool is fixed at 1; a caller needing another must set it on the returned record.
  NciRecord record = MoveRecord(kind, 1, x0, y0, z0, x, y, z);
  record.plane = plane;
  record.centreX = cx, record.centreY = cy, record.centreZ = cz;
  return record;
}

std::vector<NciRecord> PocketFixtureRecords() {
  using K = NciRecordKind;
  std::vector<NciRecord> records;
  NciRecord change = MoveRecord(K::FirstToolChange, 1, 0, 0, 0, 0, 0, 0);
  records.push_back(change);
  records.push_back(MoveRecord(K::Rapid, 1, 0, 0, 0, 2, 2, 1));
  records.push_back(MoveRecord(K::Linear, 1, 2, 2, 1, 2, 2, -0.25));
  double z = -0.25;
  const double outline[][2] = {{2, 2}, {5, 2}, {5, 4}, {2, 4}, {2, 2}, {2.5, 2.5}, {4.5, 2.5}};
  // Seven points give six moves; i starts at 1 because each move begins at point i - 1, the first
  // at (2, 2), where the plunge ended.
  for (int i = 1; i < 7; ++i) {
    records.push_back(MoveRecord(K::Linear, 1, outline[i - 1][0], outline[i - 1][1], z,
                                 outline[i][0], outline[i][1], z));
  }
  // The centre is absolute: start (4.5, 2.5) plus I0 J.5 gives (4.5, 3), a half circle of radius
  // 0.5.
  NciRecord arc =
      ArcRecord(K::ArcCounterClockwise, NciPlane::XY, 4.5, 2.5, z, 4.5, 3.5, z, 4.5, 3, z);
  records.push_back(arc);
  records.push_back(MoveRecord(K::Linear, 1, 4.5, 3.5, z, 2.5, 3.5, z));
  records.push_back(MoveRecord(K::Linear, 1, 2.5, 3.5, z, 2.5, 2.5, z));
  records.push_back(MoveRecord(K::Rapid, 1, 2.5, 2.5, z, 2.5, 2.5, 1));
  change = MoveRecord(K::ToolChange, 2, 2.5, 2.5, 1, 2.5, 2.5, 1);
  records.push_back(change);
  // The record ends at the hole's bottom, -0.5, so the cancel record below starts there and rises
  // to the initial height of 1.
  NciRecord hole = MoveRecord(K::CycleStart, 2, 2.5, 2.5, 1, 9, 7, -0.5);
  hole.levelR = 0.1;
  hole.initialZ = 1;
  hole.cycleType = 81;
  hole.feed = 5;
  records.push_back(hole);
  records.push_back(MoveRecord(K::CycleCancel, 2, 9, 7, -0.5, 9, 7, 1));
  records.push_back(MoveRecord(K::End, 2, 9, 7, 1, 9, 7, 1));
  return records;
}

}  // namespace testing_support
