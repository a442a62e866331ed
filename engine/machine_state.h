// What the conversion knows between lines (the modal state) and what one
// line gives (the line's results): two records, each the interpreter's to
// fill and the writer's to read. The writer's own memory lives in the writer
// (engine/nci_writer.h); all three make up a Conversion (engine/conversion.h).
#pragma once

#include <cstdint>

#include "base/strings.h"
#include "engine/codes.h"
#include "engine/nci_number.h"

// The number that stands for "absent": a word whose text reads as exactly
// this value counts as not programmed (so "X-32000." leaves X alone), and the
// NCI text writes it where a record has a field the line did not give.
inline constexpr int16_t AbsentValue = -32000;
inline constexpr double AbsentRealValue = -32000.0;

// Everything a line leaves for the lines after it. A value-initialised
// record is the state before the first line.
struct ModalState {
  Plane plane = Plane::XY;
  Motion motion = Motion::Linear;
  CutterComp cutterComp = CutterComp::Off;
  int16_t coolant = 0;  // 2 after M7, 1 after M8, 0 after M9

  // Integer words, kept when a line does not program them.
  int16_t programNumber = 0;   // O
  int16_t diameterOffset = 0;  // D
  int16_t lengthOffset = 0;    // H
  int16_t spindleSpeed = 0;    // S
  int16_t toolNumber = 0;      // T

  // The position after the last line that was not empty.
  double x = 0, y = 0, z = 0;

  double dwellP = 0;  // P
  double peckQ = 0;   // Q
  double levelR = 0;  // R as the canned-cycle level
};

// What the current line gives beside the modal state. An empty line (no
// block text) changes nothing and leaves the other fields as they were.
struct LineResult {
  bool empty = false;

  // The block text left after the code words were taken out (the
  // interpreter's own: a plain line's words are read where they are in the
  // line, and this then holds what it held).
  TextString block;

  // The position before the line.
  double startX = 0, startY = 0, startZ = 0;

  // F is not modal: hasFeed is false when the line gives none.
  bool hasFeed = false;
  double feed = 0;

  // Direction (degrees, 0 <= a < 360) and length of the move in the plane,
  // set on arc lines only (other lines leave them as they were).
  double moveAngle = 0;
  double moveLength = 0;

  // Arc results; zero on lines whose motion is not an arc.
  double arcCentre1 = 0;      // centre on the plane's first axis
  double arcCentre2 = 0;      // centre on the plane's second axis
  double arcNormalStart = 0;  // start on the axis normal to the plane

  // The NCI texts of the last X, Y, Z and F values read from the words' own
  // digits (where those give the text exactly), for the writer to copy
  // wherever the value is written.
  NumberMemo readX, readY, readZ, readFeed;

  // Counted from 1 in each run of ConvertLines.
  uint32_t lineNumber = 0;

  // For the diagnostics (engine/diagnostic_collector.h), noted on the way at
  // the cost of a test or two: whether the line may hold something to report
  // (a mark the block reader drops, a comment, a code other than a motion or
  // coolant code, an integer or P word, a number that cannot be read), the
  // motion code it programs (-1: none, or not known when the line is
  // marked), and the arc words as the line gives them (0 when not given).
  bool marked = false;
  int8_t motionCode = -1;
  double arcOffsetA = 0, arcOffsetB = 0, arcRadius = 0;
};
