#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "engine/arc_geometry.h"
#include "engine/block_reader.h"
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
  // Each code text goes once: the second G17 is the start of the G word G170,
  // which then leaves whole.
  ResetMachineState();
  Run("X1G17G170");
  EXPECT_EQ(machine.plane, 17);
  EXPECT_EQ(machine.x, 1.0);
  ResetMachineState();
  Run("X1G41G411");
  EXPECT_EQ(machine.cutterComp, 41);
  EXPECT_EQ(machine.x, 1.0);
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

// Reads a G number text: an optional sign and digits only.
bool ReadCode(const TextString& text, int& value) {
  std::string t(View(text));
  size_t digits = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  if (digits == t.size() || t.find_first_not_of("0123456789", digits) != std::string::npos) {
    return false;
  }
  value = std::stoi(t);
  return true;
}

// The G words the long way: find the word, cut its text to four
// characters, delete the first occurrence of "G" and that text, repeat.
void RemoveMotionWordsLiterally(TextString& block) {
  while (FindChar(block, 'G') >= 0) {
    TextString t = WordText('G', block);
    CutText(t, 4);
    std::string word = "G" + std::string(View(t));
    DeleteChars(block, FindText(block, word), static_cast<int>(word.size()));
    int code;
    if (ReadCode(t, code) &&
        ((code >= 0 && code <= 3) || (code >= 73 && code <= 76) || (code >= 80 && code <= 89))) {
      machine.motion = static_cast<uint8_t>(code);
    }
  }
}

// The block's steps one after the other in their plain order, through the
// general word removers and the plain readers, with no shortcut.
void InterpretLiterally(const TextString& line) {
  TextString block = NormaliseBlock(line);
  if (block.length == 0) {
    machine.savedMotion = machine.motion;
    machine.motion = EmptyBlockMarker;
    return;
  }
  ApplyPlaneWords(block);
  ApplyCompensationWords(block);
  RemoveMotionWordsLiterally(block);
  ApplyCoolantWords(block);
  machine.prevX = machine.x;
  machine.prevY = machine.y;
  machine.prevZ = machine.z;
  ReadRealWord('X', block, machine.x);
  ReadRealWord('Y', block, machine.y);
  ReadRealWord('Z', block, machine.z);
  if (machine.plane == 18) {
    MoveGeometry(machine.prevX, machine.prevZ, machine.x, machine.z);
  } else if (machine.plane == 19) {
    MoveGeometry(machine.prevY, machine.prevZ, machine.y, machine.z);
  } else {
    MoveGeometry(machine.prevX, machine.prevY, machine.x, machine.y);
  }
  if (machine.motion == 2 || machine.motion == 3) {
    ArcGeometry(block, machine.plane);
  } else {
    ResetArcWords();
  }
  machine.feed = ReadRealText(View(WordText('F', block)));
  ReadIntegerWord('D', block, machine.diameterOffset);
  ReadIntegerWord('H', block, machine.lengthOffset);
  ReadIntegerWord('O', block, machine.programNumber);
  ReadIntegerWord('S', block, machine.spindleSpeed);
  ReadIntegerWord('T', block, machine.toolNumber);
  ReadRealWord('P', block, machine.dwellP);
  ReadRealWord('Q', block, machine.peckQ);
  ReadRealWord('R', block, machine.levelR);
}

void ExpectSameState(const MachineState& a, const MachineState& b, const std::string& line) {
  EXPECT_EQ(a.plane, b.plane) << line;
  EXPECT_EQ(a.motion, b.motion) << line;
  EXPECT_EQ(a.savedMotion, b.savedMotion) << line;
  EXPECT_EQ(a.cutterComp, b.cutterComp) << line;
  EXPECT_EQ(a.coolant, b.coolant) << line;
  EXPECT_EQ(a.programNumber, b.programNumber) << line;
  EXPECT_EQ(a.diameterOffset, b.diameterOffset) << line;
  EXPECT_EQ(a.lengthOffset, b.lengthOffset) << line;
  EXPECT_EQ(a.spindleSpeed, b.spindleSpeed) << line;
  EXPECT_EQ(a.toolNumber, b.toolNumber) << line;
  for (auto field : {&MachineState::x, &MachineState::y, &MachineState::z, &MachineState::prevX,
                     &MachineState::prevY, &MachineState::prevZ, &MachineState::feed,
                     &MachineState::dwellP, &MachineState::peckQ, &MachineState::levelR,
                     &MachineState::moveAngle, &MachineState::moveLength, &MachineState::arcCentre1,
                     &MachineState::arcCentre2, &MachineState::arcNormalStart}) {
    EXPECT_EQ(a.*field, b.*field) << line;
  }
}

TEST_F(InterpreterTest, AgreesWithTheStepsDoneLiterally) {
  const char* pieces[] = {
      "G0",   "G1",     "G01",   "G2",   "G3",  "G03",   "G17",    "G170", "G18", "G19", "G40",
      "G41",  "G42",    "G80",   "G81",  "G83", "G73",   "G99",    "G4",   "G",   "G+3", "G-1",
      "G1.5", "G00005", "G1234", "M8",   "M81", "M0008", "M00008", "M9",   "M7",  "M",   "M3",
      "M-8",  "X1.5",   "Y-2",   "Z.5",  "X",   "X1-2",  "I1",     "J-1",  "K.5", "I0",  "R1",
      "R-1",  "F10",    "F",     "S900", "T3",  "T",     "N10",    "P500", "Q.2", "D1",  "H2",
      "O7",   " ",      "\t",    "(C)",  "!",   "%",     "x2",     "g2",   "m8",
  };
  std::mt19937 random(7);
  std::uniform_int_distribution<int> count(0, 7);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> space(0, 2);
  for (int n = 0; n < 20000; ++n) {
    std::string line;
    for (int k = count(random); k > 0; --k) {
      line += pieces[pick(random)];
      if (space(random) == 0) line += ' ';
    }
    MachineState before = machine;
    InterpretBlock(MakeText(line));
    MachineState viaShortcuts = machine;
    machine = before;
    InterpretLiterally(MakeText(line));
    ExpectSameState(viaShortcuts, machine, line);
    if (HasFailure()) return;
    // Keep the run going as the writer would.
    if (machine.motion == EmptyBlockMarker) machine.motion = machine.savedMotion;
  }
}

}  // namespace
