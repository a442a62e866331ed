/*
 * Checks InterpretLine, which takes one NC line and updates the modal state that lasts from line
 * to line and the result of that line. Worked cases fix which codes count, how words are cut out
 * of the block text and which values a line keeps. The last test sends the same random lines
 * through InterpretLine and through InterpretLiterally, a step-by-step reading put together here
 * from the engine's word removers, readers and arc geometry, and compares both states after each
 * line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "engine/arc_geometry.h"
#include "engine/block_reader.h"
#include "engine/conversion.h"
#include "engine/interpreter.h"

namespace {

template <typename Code>
int CodeOf(Code code) {
  return static_cast<int>(code);
}

class InterpreterTest : public testing::Test {
 protected:
  Conversion cv;
  void Run(const std::string& line) { InterpretLine(MakeText(line), cv.modal, cv.line); }
};

TEST_F(InterpreterTest, FreshStateHasTheStartValues) {
  EXPECT_EQ(cv.modal.plane, Plane::XY);
  EXPECT_EQ(cv.modal.motion, Motion::Linear);
  EXPECT_EQ(cv.modal.cutterComp, CutterComp::Off);
  EXPECT_EQ(cv.modal.toolNumber, 0);
  EXPECT_EQ(cv.writer.lastMotionWritten, Motion::None);
  EXPECT_FALSE(cv.writer.lastFeedGiven);
  EXPECT_TRUE(cv.writer.firstToolPending);
  EXPECT_EQ(cv.modal.x, 0.0);
}

TEST_F(InterpreterTest, EmptyBlocksChangeNothing) {
  for (const char* line : {"", "(COMMENT)", "%", "  \t", "/"}) {
    cv = Conversion{};
    // This line moves the compared values away from their starts (the first centre is 1, the angle
    // 45), so a reset by the empty block would show.
    Run("G2 X1. Y1. R1. F3. M8 T4");
    Conversion before = cv;
    Run(line);
    EXPECT_TRUE(cv.line.empty) << line;
    EXPECT_EQ(cv.modal.motion, before.modal.motion) << line;
    EXPECT_EQ(cv.modal.x, before.modal.x);
    EXPECT_EQ(cv.line.feed, before.line.feed);
    EXPECT_EQ(cv.modal.coolant, before.modal.coolant);
    EXPECT_EQ(cv.line.moveAngle, before.line.moveAngle);
    EXPECT_EQ(cv.line.arcCentre1, before.line.arcCentre1);
  }
}

TEST_F(InterpreterTest, LinearMoveSetsPositions) {
  Run("G0 X0 Y0");
  Run("G1 X1. Y2.");
  EXPECT_EQ(cv.modal.motion, Motion::Linear);
  EXPECT_EQ(cv.line.startX, 0.0);
  EXPECT_EQ(cv.line.startY, 0.0);
  EXPECT_EQ(cv.modal.x, 1.0);
  EXPECT_EQ(cv.modal.y, 2.0);
  EXPECT_FALSE(cv.line.hasFeed);
}

struct ModalCase {
  std::string lines;  // ';' separates lines
  int motion, plane, comp, coolant;
};

TEST_F(InterpreterTest, ModalCodes) {
  // Planes and compensation go by a fixed search order, not by place: G19 G17 leaves 19 and G42
  // G41 leaves 42. Motion codes go by place, so the last valid one counts: G0 G1 leaves 1. A text
  // such as 01.5, -1 or nothing at all leaves the motion as it was.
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
    cv = Conversion{};
    std::string rest = c.lines;
    for (size_t semi; (semi = rest.find(';')) != std::string::npos; rest.erase(0, semi + 1)) {
      Run(rest.substr(0, semi));
    }
    Run(rest);
    EXPECT_EQ(CodeOf(cv.modal.motion), c.motion) << c.lines;
    EXPECT_EQ(CodeOf(cv.modal.plane), c.plane) << c.lines;
    EXPECT_EQ(CodeOf(cv.modal.cutterComp), c.comp) << c.lines;
    EXPECT_EQ(cv.modal.coolant, c.coolant) << c.lines;
  }
}

TEST_F(InterpreterTest, CodeTextsMatchOnCharactersAlone) {
  // "G17" is found at the start of G170; its "0" joins the X word in front.
  Run("X1G170");
  EXPECT_EQ(cv.modal.plane, Plane::XY);
  EXPECT_EQ(cv.modal.x, 10.0);
  // Only four characters of a G number go with it; the rest joins X1.
  cv = Conversion{};
  Run("X1G00005");
  EXPECT_EQ(cv.modal.x, 15.0);
  EXPECT_EQ(cv.modal.motion, Motion::Rapid);
  // Each code text goes once: the second G17 is the start of the G word G170,
  // which then leaves whole.
  cv = Conversion{};
  Run("X1G17G170");
  EXPECT_EQ(cv.modal.plane, Plane::XY);
  EXPECT_EQ(cv.modal.x, 1.0);
  cv = Conversion{};
  Run("X1G41G411");
  EXPECT_EQ(cv.modal.cutterComp, CutterComp::Left);
  EXPECT_EQ(cv.modal.x, 1.0);
  // Deleting G17 can make a G18 appear; it counts.
  cv = Conversion{};
  // Without G17 the block reads G18, which is found because G18 is searched for after G17.
  Run("G1G178");
  EXPECT_EQ(cv.modal.plane, Plane::XZ);
}

TEST_F(InterpreterTest, CoolantWordLeavesFromItsOwnPlace) {
  // M8 is also the start of M81. Deleting that first match would leave X51M8 and read X as 51.
  Run("X5M81M8");
  EXPECT_EQ(cv.modal.x, 5.0);
  EXPECT_EQ(cv.modal.coolant, 1);
  cv = Conversion{};
  Run("M81 M8 X2");  // M81 stays in the block and is read by nothing
  EXPECT_EQ(cv.modal.x, 2.0);
  EXPECT_EQ(cv.modal.coolant, 1);
  cv = Conversion{};
  Run("X1M00082");  // M0008 leaves, its "2" joins X1
  EXPECT_EQ(cv.modal.coolant, 1);
  EXPECT_EQ(cv.modal.x, 12.0);
}

TEST_F(InterpreterTest, WordsKeepOrDropTheirValues) {
  Run("G1 X5. F10. S900 P500 Q.2 R.1 T2 M6 H3 O7");
  EXPECT_TRUE(cv.line.hasFeed);
  EXPECT_EQ(cv.line.feed, 10.0);
  // Without an F word hasFeed falls back to false, while the words left out keep their values;
  // startX becomes 5 because the last line ended there.
  Run("S900 M3");
  EXPECT_EQ(cv.modal.x, 5.0);
  EXPECT_EQ(cv.line.startX, 5.0);
  EXPECT_FALSE(cv.line.hasFeed);
  EXPECT_EQ(cv.modal.spindleSpeed, 900);
  EXPECT_EQ(cv.modal.toolNumber, 2);
  EXPECT_EQ(cv.modal.lengthOffset, 3);
  EXPECT_EQ(cv.modal.programNumber, 7);
  EXPECT_EQ(cv.modal.dwellP, 500.0);
  EXPECT_EQ(cv.modal.peckQ, 0.2);
  EXPECT_EQ(cv.modal.levelR, 0.1);
  Run("G91 X1.");  // no incremental mode
  EXPECT_EQ(cv.modal.x, 1.0);
  // A sign inside a number or a lone sign gives no value, so X stays 1, T stays 2 and the F counts
  // as not programmed.
  Run("X1-2 F1-2 T- N5");
  EXPECT_EQ(cv.modal.x, 1.0);
  EXPECT_FALSE(cv.line.hasFeed);
  EXPECT_EQ(cv.modal.toolNumber, 2);
}

TEST_F(InterpreterTest, CannedCycleBlock) {
  Run("G81 X1 Y1 Z-.5 R.1 F10.");
  EXPECT_EQ(cv.modal.motion, Motion::Cycle81);
  EXPECT_EQ(cv.modal.x, 1.0);
  EXPECT_EQ(cv.modal.y, 1.0);
  EXPECT_EQ(cv.modal.z, -0.5);
  EXPECT_EQ(cv.modal.levelR, 0.1);
  EXPECT_TRUE(cv.line.hasFeed);
  EXPECT_EQ(cv.line.feed, 10.0);
  EXPECT_EQ(cv.line.arcCentre1, 0.0);
}

TEST_F(InterpreterTest, ArcBlockReadsRIntoTheCycleLevelToo) {
  Run("G2 X1. Y1. R.5");
  EXPECT_EQ(cv.modal.levelR, 0.5);
}

// The move's direction and length in the plane are worked out on arc lines
// (the arc is built on them) and left as they were on every other line.
TEST_F(InterpreterTest, ArcLinesGiveTheMoveInTheirPlane) {
  struct MoveCase {
    const char* lines;  // ';' separates lines; the last one is looked at
    double length, angle;
  };
  // Angles are in degrees from the plane's first axis, X in G17 and G18 and Y in G19. G18 with X3.
  // Z4. gives a length of 5 and 53.13 degrees; in G18 a Y4. alone is no move in the plane and
  // points at 270.
  const MoveCase cases[] = {
      {"G2 X1. Y2. R3.", std::sqrt(5.0), std::atan2(2.0, 1.0) * 180 / std::numbers::pi},
      {"G2 X5. R3.;G2 R1.", 0, 270},   // no move points at 270
      {"G2 X5. R3.;S900 M3", 0, 270},  // a line of other words
      {"G18 G2 Y4. R1.", 0, 270},      // Y is normal to XZ
      {"G18 G2 X3. Z4. R3.", 5, std::atan2(4.0, 3.0) * 180 / std::numbers::pi},
      {"G19 G3 Y3. Z0 R3.", 3, 0},
      {"G17 G2 X-3. R2.", 3, 180},
      {"G2 X2. Y2. R2.;G1 X7. Y9.", std::sqrt(8.0), 45},  // kept from the arc line
      {"G0 X1.;G3 X1. Y-2. R2.", 2, 270},
  };
  for (const auto& c : cases) {
    cv = Conversion{};
    std::string rest = c.lines;
    for (size_t semi; (semi = rest.find(';')) != std::string::npos; rest.erase(0, semi + 1)) {
      Run(rest.substr(0, semi));
    }
    Run(rest);
    EXPECT_DOUBLE_EQ(cv.line.moveLength, c.length) << c.lines;
    EXPECT_DOUBLE_EQ(cv.line.moveAngle, c.angle) << c.lines;
  }
}

TEST_F(InterpreterTest, HugeWordsCountAsNotProgrammed) {
  Run("X1.5");
  // This is 1e150, the first magnitude the reader refuses, so X keeps 1.5.
  Run("X1" + std::string(150, '0'));
  EXPECT_EQ(cv.modal.x, 1.5);
}

// The number text of the first word with the letter, found the plain way:
// the characters after the letter up to the next capital letter or the end.
TextString PlainWordText(unsigned char letter, const TextString& block) {
  int start = FindChar(block, letter);
  if (start < 0) return TextString{};
  ++start;
  int end = start;
  while (end < block.length && !IsCapital(CharAt(block, end))) ++end;
  return SubText(block, start, end - start);
}

void ReadRealWord(unsigned char letter, const TextString& block, double& field) {
  ReadRealText(View(PlainWordText(letter, block)), field);
}

void ReadIntegerWord(unsigned char letter, const TextString& block, int16_t& field) {
  ReadIntegerText(View(PlainWordText(letter, block)), field);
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
void RemoveMotionWordsLiterally(TextString& block, ModalState& modal) {
  // Each pass deletes at least the G itself, so the loop ends.
  while (FindChar(block, 'G') >= 0) {
    TextString t = PlainWordText('G', block);
    // What lies past the fourth character stays and joins the word in front: X1G00005 loses G0000
    // and becomes X15.
    CutText(t, 4);
    std::string word = "G" + std::string(View(t));
    DeleteChars(block, FindText(block, word), static_cast<int>(word.size()));
    int code;
    // Later codes overwrite earlier ones. The test of code must stay behind ReadCode, which sets
    // it only on success.
    if (ReadCode(t, code) &&
        ((code >= 0 && code <= 3) || (code >= 73 && code <= 76) || (code >= 80 && code <= 89))) {
      modal.motion = static_cast<Motion>(code);
    }
  }
}

// The block's steps one after the other in their plain order, through the
// general word removers and the plain word search, with no shortcut.
void InterpretLiterally(const TextString& line, ModalState& modal, LineResult& result) {
  TextString block;
  BlockWords words;
  IndexBlock(line, block, words);
  if (block.length == 0) {
    result.empty = true;
    return;
  }
  result.empty = false;
  // Plane and compensation come first because the motion step deletes every G word left, G18 or
  // G41 included. The coolant step comes before the coordinates because a deletion can change
  // them: X1M00082 loses M0008 and then reads as X12.
  ApplyPlaneWords(block, modal);
  ApplyCompensationWords(block, modal);
  RemoveMotionWordsLiterally(block, modal);
  ApplyCoolantWords(block, modal);
  // The starts must be taken before the X, Y and Z words overwrite the position.
  result.startX = modal.x;
  result.startY = modal.y;
  result.startZ = modal.z;
  ReadRealWord('X', block, modal.x);
  ReadRealWord('Y', block, modal.y);
  ReadRealWord('Z', block, modal.z);
  double startA = result.startX, startB = result.startY, startN = result.startZ;
  double endA = modal.x, endB = modal.y;
  char letterA = 'I', letterB = 'J';
  if (modal.plane == Plane::XZ) {
    startB = result.startZ, startN = result.startY, endB = modal.z, letterB = 'K';
  } else if (modal.plane == Plane::YZ) {
    startA = result.startY, startB = result.startZ, startN = result.startX;
    endA = modal.y, endB = modal.z, letterA = 'J', letterB = 'K';
  }
  if (modal.motion == Motion::ArcClockwise || modal.motion == Motion::ArcCounterClockwise) {
    PlaneMove move = MoveGeometry(startA, startB, endA, endB);
    result.moveAngle = move.angle;
    result.moveLength = move.length;
    // An arc word that is missing or refused leaves the default of ArcWords; offsets do not carry
    // over from an earlier line.
    ArcWords arcWords;
    ReadRealWord(letterA, block, arcWords.offsetA);
    ReadRealWord(letterB, block, arcWords.offsetB);
    ReadRealWord('R', block, arcWords.radius);
    ArcResult arc = ArcGeometry(startA, startB, startN, move, arcWords, modal.motion, modal.plane);
    // The changed code goes into the modal state: an arc without radius data makes later lines
    // without a G word straight too, and in G18 the next such line starts from the exchanged code.
    modal.motion = arc.motion;
    result.arcCentre1 = arc.centre1;
    result.arcCentre2 = arc.centre2;
    result.arcNormalStart = arc.normalStart;
  } else {
    // Centres are cleared on other lines, but moveAngle and moveLength keep what the last arc
    // gave.
    result.arcCentre1 = result.arcCentre2 = result.arcNormalStart = 0;
  }
  // The feed keeps its old number when F is missing or refused, so it means something only with
  // hasFeed.
  result.hasFeed = ReadRealText(View(PlainWordText('F', block)), result.feed);
  ReadIntegerWord('D', block, modal.diameterOffset);
  ReadIntegerWord('H', block, modal.lengthOffset);
  ReadIntegerWord('O', block, modal.programNumber);
  ReadIntegerWord('S', block, modal.spindleSpeed);
  ReadIntegerWord('T', block, modal.toolNumber);
  ReadRealWord('P', block, modal.dwellP);
  ReadRealWord('Q', block, modal.peckQ);
  ReadRealWord('R', block, modal.levelR);
}

void ExpectSameState(const Conversion& a, const Conversion& b, const std::string& line) {
  EXPECT_EQ(a.modal.plane, b.modal.plane) << line;
  EXPECT_EQ(a.modal.motion, b.modal.motion) << line;
  EXPECT_EQ(a.modal.cutterComp, b.modal.cutterComp) << line;
  EXPECT_EQ(a.modal.coolant, b.modal.coolant) << line;
  EXPECT_EQ(a.modal.programNumber, b.modal.programNumber) << line;
  EXPECT_EQ(a.modal.diameterOffset, b.modal.diameterOffset) << line;
  EXPECT_EQ(a.modal.lengthOffset, b.modal.lengthOffset) << line;
  EXPECT_EQ(a.modal.spindleSpeed, b.modal.spindleSpeed) << line;
  EXPECT_EQ(a.modal.toolNumber, b.modal.toolNumber) << line;
  for (auto field : {&ModalState::x, &ModalState::y, &ModalState::z, &ModalState::dwellP,
                     &ModalState::peckQ, &ModalState::levelR}) {
    EXPECT_EQ(a.modal.*field, b.modal.*field) << line;
  }
  EXPECT_EQ(a.line.empty, b.line.empty) << line;
  if (a.line.empty) return;
  EXPECT_EQ(a.line.hasFeed, b.line.hasFeed) << line;
  if (a.line.hasFeed) {
    EXPECT_EQ(a.line.feed, b.line.feed) << line;
  }
  for (auto field : {&LineResult::startX, &LineResult::startY, &LineResult::startZ,
                     &LineResult::moveAngle, &LineResult::moveLength, &LineResult::arcCentre1,
                     &LineResult::arcCentre2, &LineResult::arcNormalStart}) {
    EXPECT_EQ(a.line.*field, b.line.*field) << line;
  }
}

TEST_F(InterpreterTest, AgreesWithTheStepsDoneLiterally) {
  // Strung together, these give the cases above in new mixtures: G00005 behind X1.5 makes it
  // X1.55, and a comment start hides the pieces after it.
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
  // Neither state is reset between lines, so each line is read on top of what the earlier ones
  // left.
  Conversion literal;
  for (int n = 0; n < 20000; ++n) {
    std::string line;
    for (int k = count(random); k > 0; --k) {
      line += pieces[pick(random)];
      if (space(random) == 0) line += ' ';
    }
    InterpretLine(MakeText(line), cv.modal, cv.line);
    InterpretLiterally(MakeText(line), literal.modal, literal.line);
    ExpectSameState(cv, literal, line);
    // Stops at the first difference, since it could carry over in the state and fail later lines
    // as well.
    if (HasFailure()) return;
  }
}

}  // namespace
