// The second reading of an NC line: the program as current controls and CAM
// post processors mean it (centres from I, J, K, incremental positions, ";"
// comments, G92/G52 shifts, G28/G30 through their intermediate point, canned
// cycles under G91, the program's end, a units switch). It fills the same
// modal state and line results as the first reading, so the NCI records are
// written the way they always are; what only this reading knows lives in a
// StandardState of its own.
#pragma once

#include <cstdint>

#include "base/strings.h"
#include "engine/codes.h"
#include "engine/machine_state.h"

// A position given on the command line (--home, --home2), in the program's
// units.
struct HomePosition {
  bool given = false;
  double x = 0, y = 0, z = 0;
};

struct StandardOptions {
  HomePosition home;   // G28
  HomePosition home2;  // G30
};

enum class LengthUnits : uint8_t { Unknown, Inch = 20, Millimetre = 21 };

// What the standard reading carries from line to line besides the modal
// state. A value-initialised record is the state at the start of a file.
struct StandardState {
  // The motion as programmed (the modal state holds the code a line is
  // written with: an XZ arc's code is exchanged on its line only).
  Motion motion = Motion::Linear;
  bool incremental = false;          // G91
  bool absoluteCentre = false;       // G90.1
  bool returnToR = true;             // G99 (the controls' default), G98 false
  double shift[3] = {0, 0, 0};       // the G92/G52 shift added to every position
  double savedShift[3] = {0, 0, 0};  // kept by G92.2 for G92.3
  LengthUnits startUnits = LengthUnits::Unknown;
  LengthUnits units = LengthUnits::Unknown;
  // The canned cycle's initial level and its R and Z words as given (under
  // G91 they count from the initial level and from R on every hole).
  double cycleInitialZ = 0;
  double cycleR = 0, cycleZ = 0;
  bool cycleRGiven = false, cycleZGiven = false;
  bool ended = false;  // after M2 or M30
  uint32_t linesAfterEnd = 0;
};

// What a line asks of the records beyond the usual ones.
struct StandardLine {
  bool cancelsCycle = false;  // an 80 record before the line's move
  bool hasViaPoint = false;   // G28/G30: a rapid to this point first
  double viaX = 0, viaY = 0, viaZ = 0;
  int16_t holeRepeats = 0;  // L: further holes after the first
  double holeStepX = 0, holeStepY = 0;
  bool hasReturnZ = false;  // where a cycle line leaves the tool
  double returnZ = 0;
};

void InterpretLineStandard(const TextString& line, const StandardOptions& options,
                           StandardState& state, ModalState& modal, LineResult& result,
                           StandardLine& asked);
