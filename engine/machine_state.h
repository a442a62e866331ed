// The one record that the conversion carries from NC block to NC block: the
// modal codes, the word values, the positions, the move and arc geometry of
// the current block, and what the NCI writer last wrote.
#pragma once

#include <cstdint>

// The value of a word that a block does not program or whose number text
// cannot be read.
inline constexpr int16_t AbsentValue = -32000;
inline constexpr double AbsentRealValue = -32000.0;

// The motion code left by an empty block; savedMotion holds the real one
// until the record writer puts it back.
inline constexpr uint8_t EmptyBlockMarker = 255;

struct MachineState {
  // Modal codes.
  uint8_t plane;        // 17 XY, 18 XZ, 19 YZ
  uint8_t motion;       // 0-3, 73-76, 80, 81-89, or EmptyBlockMarker
  uint8_t savedMotion;  // the motion to restore after an empty block
  int16_t cutterComp;   // 40 off, 41 left, 42 right
  int16_t coolant;      // |M - 9|: 2 after M7, 1 after M8, 0 after M9

  // Integer words, kept when a block does not program them.
  int16_t programNumber;   // O
  int16_t diameterOffset;  // D
  int16_t lengthOffset;    // H
  int16_t spindleSpeed;    // S
  int16_t toolNumber;      // T

  // Positions after and before the current block.
  double x, y, z;
  double prevX, prevY, prevZ;

  // F is not modal: a block without it leaves AbsentRealValue here.
  double feed;
  double dwellP;  // P
  double peckQ;   // Q
  double levelR;  // R as the canned-cycle level

  // Direction (degrees, 0 <= a < 360) and length of the move in the plane.
  double moveAngle;
  double moveLength;
  double radiansPerDegree;

  // Arc results, valid in blocks whose motion is 2 or 3.
  double arcCentre1;      // centre on the plane's first axis
  double arcCentre2;      // centre on the plane's second axis
  double arcNormalStart;  // start on the axis normal to the plane

  // What the NCI writer last wrote.
  int16_t lastTool;
  bool firstToolPending;
  int16_t lastMotionWritten;
  int16_t lastCompWritten;
  double lastFeedWritten;
  double lastRapidZ;
};

extern MachineState machine;

// Ends the program run's main loop; lives here because the machine state's
// reset clears it.
extern bool quitRequested;

// Every field to its start value; also clears the arc words and quitRequested.
void ResetMachineState();
void ResetArcWords();

// Comment starts of the block reader: "!" and "(".
constexpr bool IsCommentStart(unsigned char c) {
  return c == '!' || c == '(';
}
