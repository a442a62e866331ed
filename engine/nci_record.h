// One NCI record as the conversion writes it, in numbers rather than text:
// what an observer of the conversion (a summary, a preview, a check) sees of
// each record beside the text that goes to the NCI file. The values are the
// ones the record's text is made from; where the text holds the "unchanged"
// mark or an absent value, the number here is still the real one, so a
// reader never has to parse NCI text to follow the toolpath.
#pragma once

#include <cstdint>

// The code line of each record.
enum class NciRecordKind : int16_t {
  Rapid = 0,
  Linear = 1,
  ArcClockwise = 2,
  ArcCounterClockwise = 3,
  CycleStart = 81,
  CycleRepeat = 100,
  CycleCancel = 80,
  FirstToolChange = 1001,
  ToolChange = 1002,
  End = 1003,
};

enum class NciPlane : uint8_t { XY = 17, XZ = 18, YZ = 19 };

struct NciRecord {
  NciRecordKind kind = NciRecordKind::End;
  NciPlane plane = NciPlane::XY;
  // The tool in use when the record is written (for a tool change: the new one).
  int16_t tool = 0;
  // Where the record starts and where it ends.
  double startX = 0, startY = 0, startZ = 0;
  double x = 0, y = 0, z = 0;
  // Arcs: the whole centre in the arc's plane (also in XZ and YZ, where one
  // of the record's own centre fields holds a start coordinate instead).
  double centreX = 0, centreY = 0, centreZ = 0;
  // Cycles: the R level, and the level the tool came from.
  double levelR = 0;
  double initialZ = 0;
  int16_t cycleType = 0;
  // The block's own F, or a negative value when the block gives none
  // (hasFeed tells the two apart).
  double feed = -1;
  bool hasFeed = false;
  // The NC line (counted from 1) whose conversion wrote the record; for the
  // end record, the number of lines read.
  uint32_t line = 0;
  // Moves and arcs: the cutter compensation code in force (40, 41, 42).
  int16_t cutterComp = 40;
  // Cycle starts: the dwell as the record writes it, and the peck Q.
  int16_t dwell = 0;
  double peck = 0;
  // Tool changes: the spindle speed and the coolant field (2 after M7, 1
  // after M8, 0 after M9).
  int16_t spindleSpeed = 0;
  int16_t coolant = 0;
};
