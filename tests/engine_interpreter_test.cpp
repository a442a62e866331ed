#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/interpreter.h"
#include "engine/machine_state.h"
#include "tests/test_support.h"

namespace {

class InterpreterTest : public testing::Test {
 protected:
  void SetUp() override { testing_support::ResetEverything(); }
  void Run(const std::string& line) { InterpretBlock(MakeText(line)); }
};

TEST_F(InterpreterTest, FreshStateHasTheStartValues) {
  EXPECT_EQ(machine.plane, 17);
  EXPECT_EQ(machine.motion, 1);
  EXPECT_EQ(machine.cutterComp, 40);
  EXPECT_EQ(machine.toolNumber, 0);
  EXPECT_EQ(machine.lastMotionWritten, AbsentValue);
  EXPECT_EQ(machine.lastFeedWritten, AbsentRealValue);
  EXPECT_TRUE(machine.firstToolPending);
  EXPECT_EQ(machine.x, 0.0);
}

TEST_F(InterpreterTest, EmptyBlocksOnlyParkTheMotion) {
  for (const char* line : {"", "(COMMENT)", "%", "  \t", "/"}) {
    ResetMachineState();
    Run("G2 X1. Y1. R1. F3. M8 T4");
    MachineState before = machine;
    Run(line);
    EXPECT_EQ(machine.motion, EmptyBlockMarker) << line;
    EXPECT_EQ(machine.savedMotion, before.motion) << line;
    EXPECT_EQ(machine.x, before.x);
    EXPECT_EQ(machine.feed, before.feed);
    EXPECT_EQ(machine.coolant, before.coolant);
    EXPECT_EQ(machine.moveAngle, before.moveAngle);
    EXPECT_EQ(machine.arcCentre1, before.arcCentre1);
  }
}

TEST_F(InterpreterTest, LinearMoveSetsPositionsAndGeometry) {
  Run("G0 X0 Y0");
  Run("G1 X1. Y2.");
  EXPECT_EQ(machine.motion, 1);
  EXPECT_EQ(machine.prevX, 0.0);
  EXPECT_EQ(machine.prevY, 0.0);
  EXPECT_EQ(machine.x, 1.0);
  EXPECT_EQ(machine.y, 2.0);
  EXPECT_DOUBLE_EQ(machine.moveLength, std::sqrt(5.0));
  EXPECT_EQ(machine.feed, AbsentRealValue);
}

struct ModalCase {
  std::string lines;  // ';' separates lines
  int motion, plane, comp, coolant;
};

TEST_F(InterpreterTest, ModalCodes) {
  const ModalCase cases[] = {
      {"G0 G1 X1", 1, 17, 40, 0},       {"G1 G99 X1", 1, 17, 40, 0},
      {"G0;G01.5 X1", 0, 17, 40, 0},    {"G17 G18", 1, 18, 40, 0},
      {"G19 G17", 1, 19, 40, 0},        {"G41 D1", 1, 17, 41, 0},
      {"G42 G41", 1, 17, 42, 0},        {"M8 M9", 1, 17, 40, 0},
      {"M3 M8", 1, 17, 40, 1},          {"M7", 1, 17, 40, 2},
      {"M8;M263", 1, 17, 40, 1},        {"G0;G+3 X1 R1", 3, 17, 40, 0},
      {"G0;G3", 1, 17, 40, 0},  // an arc without radius data is a line
      {"G0;G-1", 0, 17, 40, 0},         {"G0;G", 0, 17, 40, 0},
      {"G83;G80", 80, 17, 40, 0},       {"G0;G73;G76 X1", 76, 17, 40, 0},
      {"G0;G77;G90;G72", 0, 17, 40, 0}, {"G0;G0001", 1, 17, 40, 0},
      {"G1;G00000", 0, 17, 40, 0},                                 // the text is cut to "0000"
      {"M0008", 1, 17, 40, 1},          {"M00008", 1, 17, 40, 0},  // cut to "0000"
  };
  for (const auto& c : cases) {
    ResetMachineState();
    std::string rest = c.lines;
    for (size_t semi; (semi = rest.find(';')) != std::string::npos; rest.erase(0, semi + 1)) {
      Run(rest.substr(0, semi));
    }
    Run(rest);
    EXPECT_EQ(machine.motion, c.motion) << c.lines;
    EXPECT_EQ(machine.plane, c.plane) << c.lines;
    EXPECT_EQ(machine.cutterComp, c.comp) << c.lines;
    EXPECT_EQ(machine.coolant, c.coolant) << c.lines;
  }
}

TEST_F(InterpreterTest, CodeTextsMatchOnCharactersAlone) {
  // "G17" is found at the start of G170; its "0" joins the X word in front.
  Run("X1G170");
  EXPECT_EQ(machine.plane, 17);
  EXPECT_EQ(machine.x, 10.0);
  // Only four characters of a G number go with it; the rest joins X1.
  ResetMachineState();
  Run("X1G00005");
  EXPECT_EQ(machine.x, 15.0);
  EXPECT_EQ(machine.motion, 0);
  // Deleting G17 can make a G18 appear; it counts.
  ResetMachineState();
  Run("G1G178");
  EXPECT_EQ(machine.plane, 18);
}

TEST_F(InterpreterTest, CoolantWordLeavesFromItsOwnPlace) {
  Run("X5M81M8");
  EXPECT_EQ(machine.x, 5.0);
  EXPECT_EQ(machine.coolant, 1);
  ResetMachineState();
  Run("M81 M8 X2");  // M81 stays in the block and is read by nothing
  EXPECT_EQ(machine.x, 2.0);
  EXPECT_EQ(machine.coolant, 1);
  ResetMachineState();
  Run("X1M00082");  // M0008 leaves, its "2" joins X1
  EXPECT_EQ(machine.coolant, 1);
  EXPECT_EQ(machine.x, 12.0);
}

TEST_F(InterpreterTest, WordsKeepOrDropTheirValues) {
  Run("G1 X5. F10. S900 P500 Q.2 R.1 T2 M6 H3 O7");
  EXPECT_EQ(machine.feed, 10.0);
  Run("S900 M3");
  EXPECT_EQ(machine.x, 5.0);
  EXPECT_EQ(machine.prevX, 5.0);
  EXPECT_EQ(machine.moveLength, 0.0);
  EXPECT_EQ(machine.moveAngle, 270.0);
  EXPECT_EQ(machine.feed, AbsentRealValue);
  EXPECT_EQ(machine.spindleSpeed, 900);
  EXPECT_EQ(machine.toolNumber, 2);
  EXPECT_EQ(machine.lengthOffset, 3);
  EXPECT_EQ(machine.programNumber, 7);
  EXPECT_EQ(machine.dwellP, 500.0);
  EXPECT_EQ(machine.peckQ, 0.2);
  EXPECT_EQ(machine.levelR, 0.1);
  Run("G91 X1.");  // no incremental mode
  EXPECT_EQ(machine.x, 1.0);
  Run("X1-2 F1-2 T- N5");
  EXPECT_EQ(machine.x, 1.0);
  EXPECT_EQ(machine.feed, AbsentRealValue);
  EXPECT_EQ(machine.toolNumber, 2);
}

TEST_F(InterpreterTest, CannedCycleBlock) {
  Run("G81 X1 Y1 Z-.5 R.1 F10.");
  EXPECT_EQ(machine.motion, 81);
  EXPECT_EQ(machine.x, 1.0);
  EXPECT_EQ(machine.y, 1.0);
  EXPECT_EQ(machine.z, -0.5);
  EXPECT_EQ(machine.levelR, 0.1);
  EXPECT_EQ(machine.feed, 10.0);
  EXPECT_EQ(machine.arcCentre1, 0.0);
}

TEST_F(InterpreterTest, ArcBlockReadsRIntoTheCycleLevelToo) {
  Run("G2 X1. Y1. R.5");
  EXPECT_EQ(machine.levelR, 0.5);
}

TEST_F(InterpreterTest, PlaneDecidesTheMoveAxes) {
  Run("G18 Y4.");
  EXPECT_EQ(machine.moveLength, 0.0);
  Run("X3. Z4.");
  EXPECT_EQ(machine.moveLength, 5.0);
  Run("G19 Y3. Z0");
  EXPECT_EQ(machine.moveLength, std::sqrt(1.0 + 16.0));
}

TEST_F(InterpreterTest, HugeWordsCountAsNotProgrammed) {
  Run("X1.5");
  Run("X1" + std::string(150, '0'));
  EXPECT_EQ(machine.x, 1.5);
}

}  // namespace
