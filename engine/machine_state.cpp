/*
 * Holds the global machine record and quit flag and returns both to their starting values; the
 * full reset clears the arc words through the smaller one, which touches nothing else.
 */
#include "engine/machine_state.h"

#include <numbers>

MachineState machine;
bool quitRequested = false;

void ResetArcWords() {
  machine.arcCentre1 = 0.0;
  machine.arcCentre2 = 0.0;
  machine.arcNormalStart = 0.0;
}

void ResetMachineState() {
  // Must come first, since it replaces the whole record and would wipe values set before it.
  machine = MachineState{};
  machine.plane = 17;
  machine.motion = 1;
  machine.savedMotion = 0;
  machine.cutterComp = 40;
  machine.coolant = 0;
  machine.programNumber = 0;
  machine.diameterOffset = 0;
  machine.lengthOffset = 0;
  machine.spindleSpeed = 0;
  machine.toolNumber = 0;
  machine.x = machine.y = machine.z = 0.0;
  machine.prevX = machine.prevY = machine.prevZ = 0.0;
  machine.feed = 0.0;
  machine.dwellP = 0.0;
  machine.peckQ = 0.0;
  machine.levelR = 0.0;
  machine.moveAngle = 0.0;
  machine.moveLength = 0.0;
  machine.radiansPerDegree = std::numbers::pi / 180.0;
  machine.lastTool = 0;
  machine.firstToolPending = true;
  machine.lastMotionWritten = AbsentValue;
  // Equals the starting cutterComp, so the two agree after a reset.
  machine.lastCompWritten = 40;
  machine.lastFeedWritten = AbsentRealValue;
  machine.lastRapidZ = 0.0;
  ResetArcWords();
  quitRequested = false;
}
