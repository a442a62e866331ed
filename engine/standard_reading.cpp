#include "engine/standard_reading.h"

#include <cmath>
#include <string_view>

#include "engine/arc_geometry.h"
#include "engine/block_reader.h"

namespace {

constexpr double MillimetresPerInch = 25.4;

// The G codes of one block that this reading acts on, each read as its
// value times ten (G90.1 is 901).
enum GTenths : int {
  Rapid = 0,
  Linear = 10,
  ArcClockwise = 20,
  ArcCounterClockwise = 30,
  SetOffsets = 100,
  PlaneXY = 170,
  PlaneXZ = 180,
  PlaneYZ = 190,
  Inch = 200,
  Millimetre = 210,
  HomeReturn = 280,
  HomeStore = 281,
  SecondHomeReturn = 300,
  SecondHomeStore = 301,
  CompOff = 400,
  CompLeft = 410,
  CompRight = 420,
  LocalShift = 520,
  MachineCoordinates = 530,
  CycleCancel = 800,
  Absolute = 900,
  AbsoluteCentre = 901,
  Incremental = 910,
  IncrementalCentre = 911,
  Shift = 920,
  ShiftCancel = 921,
  ShiftSuspend = 922,
  ShiftRestore = 923,
  ReturnInitial = 980,
  ReturnR = 990,
};

// What the G and M words of a block say.
struct BlockCodes {
  int motion = -1;      // 0, 1, 2, 3 or a cycle code; -1 when none
  bool cancel = false;  // G80
  int nonModal = -1;    // G10, G28, G30, G52, G53, G92 and their decimals, in tenths
  int plane = -1, comp = -1, distance = -1, centre = -1, units = -1, returnLevel = -1;
  int coolant = -1;    // 2, 1, 0 after M7, M8, M9
  bool end = false;    // M2, M30
  bool other = false;  // a code that is no motion or coolant code: the diagnostics look
};

// Half away from zero; code numbers are small.
long RoundToLong(double value) {
  if (!(value > -1e9 && value < 1e9)) return -1;
  return static_cast<long>(value + (value >= 0 ? 0.5 : -0.5));
}

void ReadCode(char letter, std::string_view text, BlockCodes& codes) {
  double value;
  // Most codes are one or two digits.
  if (text.size() == 1 && IsDigit(text[0])) {
    value = text[0] - '0';
  } else if (text.size() == 2 && IsDigit(text[0]) && IsDigit(text[1])) {
    value = (text[0] - '0') * 10 + (text[1] - '0');
  } else if (!ReadRealText(text, value)) {
    codes.other = true;
    return;
  }
  if (letter == 'M') {
    long code = RoundToLong(value);
    if (code == 2 || code == 30) codes.end = true;
    if (code >= 7 && code <= 9) {
      codes.coolant = static_cast<int>(9 - code);
    } else {
      codes.other = true;
    }
    return;
  }
  long tenths = RoundToLong(value * 10);
  if (!(tenths % 10 == 0 && tenths >= 0 && tenths < 1000 &&
        IsMotionCode(static_cast<int>(tenths / 10)))) {
    codes.other = true;
  }
  switch (tenths) {
    case Rapid:
    case Linear:
    case ArcClockwise:
    case ArcCounterClockwise:
      codes.motion = static_cast<int>(tenths / 10);
      break;
    case CycleCancel:
      codes.cancel = true;
      break;
    case PlaneXY:
    case PlaneXZ:
    case PlaneYZ:
      codes.plane = static_cast<int>(tenths / 10);
      break;
    case CompOff:
    case CompLeft:
    case CompRight:
      codes.comp = static_cast<int>(tenths / 10);
      break;
    case Absolute:
    case Incremental:
      codes.distance = static_cast<int>(tenths);
      break;
    case AbsoluteCentre:
    case IncrementalCentre:
      codes.centre = static_cast<int>(tenths);
      break;
    case Inch:
    case Millimetre:
      codes.units = static_cast<int>(tenths / 10);
      break;
    case ReturnInitial:
    case ReturnR:
      codes.returnLevel = static_cast<int>(tenths);
      break;
    case SetOffsets:
    case HomeReturn:
    case HomeStore:
    case SecondHomeReturn:
    case SecondHomeStore:
    case LocalShift:
    case MachineCoordinates:
    case Shift:
    case ShiftCancel:
    case ShiftSuspend:
    case ShiftRestore:
      codes.nonModal = static_cast<int>(tenths);
      break;
    default:
      if (tenths % 10 == 0 && IsCycle(static_cast<Motion>(tenths / 10)) && tenths / 10 < 256) {
        codes.motion = static_cast<int>(tenths / 10);
      }
      break;
  }
}

// Every G and M word of the block; a block with at most one of each is read
// from its index.
void ReadCodes(const TextString& block, const BlockWords& words, BlockCodes& codes) {
  if (!(words.repeated & (LetterBit('G') | LetterBit('M')))) {
    if (HasWord(words, 'G')) ReadCode('G', WordText(block, words, 'G'), codes);
    if (HasWord(words, 'M')) ReadCode('M', WordText(block, words, 'M'), codes);
    return;
  }
  int i = 0;
  while (i < block.length) {
    char letter = block.chars[i];
    int start = ++i;
    while (i < block.length && !IsCapital(block.chars[i])) ++i;
    if (letter == 'G' || letter == 'M') {
      ReadCode(letter, std::string_view(block.chars + start, i - start), codes);
    }
  }
}

constexpr Motion OtherDirection(Motion motion) {
  return motion == Motion::ArcClockwise ? Motion::ArcCounterClockwise : Motion::ArcClockwise;
}

// The plane's first, second and normal axes as indices of x, y, z.
struct PlaneAxes {
  int a, b, n;
  unsigned char letterA, letterB;
};
PlaneAxes AxesOf(Plane plane) {
  switch (plane) {
    case Plane::XZ:
      return {0, 2, 1, 'I', 'K'};
    case Plane::YZ:
      return {1, 2, 0, 'J', 'K'};
    default:
      return {0, 1, 2, 'I', 'J'};
  }
}

}  // namespace

void InterpretLineStandard(const TextString& line, const StandardOptions& options,
                           StandardState& state, ModalState& modal, LineResult& result,
                           StandardLine& asked) {
  asked = StandardLine{};
  if (state.ended) {
    ++state.linesAfterEnd;
    result.empty = true;
    return;
  }
  TextString& block = result.block;
  BlockWords words;
  IndexBlockClosedComments(line, block, words);
  result.empty = block.length == 0;
  if (result.empty) return;

  // The hints for the diagnostics, as the first reading gives them.
  result.marked = words.marked;
  result.motionCode = -1;
  result.arcOffsetA = result.arcOffsetB = result.arcRadius = 0.0;
  BlockCodes codes;
  if (words.present & (LetterBit('G') | LetterBit('M'))) {
    ReadCodes(block, words, codes);
    if (codes.other || (words.repeated & (LetterBit('G') | LetterBit('M')))) result.marked = true;
    if (codes.motion >= 0) result.motionCode = static_cast<int8_t>(codes.motion);
    if (codes.cancel) result.motionCode = static_cast<int8_t>(Motion::CycleCancel);
  }
  if (codes.plane >= 0) modal.plane = static_cast<Plane>(codes.plane);
  if (codes.comp >= 0) modal.cutterComp = static_cast<CutterComp>(codes.comp);
  if (codes.coolant >= 0) modal.coolant = static_cast<int16_t>(codes.coolant);
  if (codes.distance >= 0) state.incremental = codes.distance == Incremental;
  if (codes.centre >= 0) state.absoluteCentre = codes.centre == AbsoluteCentre;
  if (codes.returnLevel >= 0) state.returnToR = codes.returnLevel == ReturnR;
  if (codes.units >= 0) {
    state.units = static_cast<LengthUnits>(codes.units);
    if (state.startUnits == LengthUnits::Unknown) state.startUnits = state.units;
  }
  // Lengths in the units the program started in.
  double scale = 1.0;
  if (state.startUnits == LengthUnits::Millimetre && state.units == LengthUnits::Inch) {
    scale = MillimetresPerInch;
  } else if (state.startUnits == LengthUnits::Inch && state.units == LengthUnits::Millimetre) {
    scale = 1.0 / MillimetresPerInch;
  }

  Motion previous = state.motion;
  if (codes.motion >= 0) state.motion = static_cast<Motion>(codes.motion);
  // G0 and G80 in one block: the cancel, then the rapid.
  if (codes.cancel) {
    if (codes.motion == 0) {
      asked.cancelsCycle = true;
    } else if (codes.motion < 0) {
      state.motion = Motion::CycleCancel;
    }
  }

  auto readLength = [&](unsigned char letter, double& value) {
    if (!HasWord(words, letter)) return false;
    if (!ReadRealText(WordText(block, words, letter), value)) {
      result.marked = true;
      return false;
    }
    value *= scale;
    return true;
  };
  // An axis word also keeps its NCI text, which the writer takes where the
  // position it writes is the word's value.
  auto readAxis = [&](unsigned char letter, double& value, NumberMemo& nciText) {
    if (!HasWord(words, letter)) return false;
    if (!ReadRealTextWithNci(WordText(block, words, letter), value, nciText)) {
      result.marked = true;
      return false;
    }
    value *= scale;
    return true;
  };
  auto readInteger = [&](unsigned char letter, int16_t& field) {
    if (HasWord(words, letter)) ReadIntegerText(WordText(block, words, letter), field);
  };

  double start[3] = {modal.x, modal.y, modal.z};
  result.startX = start[0];
  result.startY = start[1];
  result.startZ = start[2];
  double given[3] = {0, 0, 0};
  bool has[3] = {readAxis('X', given[0], result.readX), readAxis('Y', given[1], result.readY),
                 readAxis('Z', given[2], result.readZ)};
  bool anyAxis = has[0] || has[1] || has[2];
  double end[3] = {start[0], start[1], start[2]};
  Motion written = state.motion;

  switch (codes.nonModal) {
    case SetOffsets:
    case HomeStore:
    case SecondHomeStore:
      written = Motion::Linear;  // sets, moves nothing
      break;
    case Shift:
      for (int k = 0; k < 3; ++k) {
        if (has[k]) state.shift[k] = start[k] - given[k];
      }
      written = Motion::Linear;
      break;
    case ShiftCancel:
    case ShiftSuspend:
      for (int k = 0; k < 3; ++k) {
        state.savedShift[k] = codes.nonModal == ShiftSuspend ? state.shift[k] : 0.0;
        state.shift[k] = 0.0;
      }
      written = Motion::Linear;
      break;
    case ShiftRestore:
      for (int k = 0; k < 3; ++k) state.shift[k] = state.savedShift[k];
      written = Motion::Linear;
      break;
    case LocalShift:
      for (int k = 0; k < 3; ++k) {
        if (has[k]) state.shift[k] = given[k];
      }
      written = Motion::Linear;
      break;
    case HomeReturn:
    case SecondHomeReturn: {
      const HomePosition& home = codes.nonModal == HomeReturn ? options.home : options.home2;
      written = Motion::Linear;
      if (!home.given) break;
      // Through the intermediate point of the named axes (all without any).
      double homeAt[3] = {home.x, home.y, home.z};
      double via[3] = {start[0], start[1], start[2]};
      for (int k = 0; k < 3; ++k) {
        bool moves = has[k] || !anyAxis;
        if (has[k]) via[k] = state.incremental ? start[k] + given[k] : given[k] + state.shift[k];
        if (moves) end[k] = homeAt[k];
      }
      asked.hasViaPoint = true;
      asked.viaX = via[0];
      asked.viaY = via[1];
      asked.viaZ = via[2];
      written = Motion::Rapid;
      break;
    }
    case MachineCoordinates:
      // Without known offsets the machine's coordinates are the starting
      // frame's.
      for (int k = 0; k < 3; ++k) {
        if (has[k]) end[k] = given[k];
      }
      break;
    default:
      if (IsCycle(state.motion)) {
        if (!IsCycle(previous)) {
          state.cycleInitialZ = start[2];
          state.cycleRGiven = state.cycleZGiven = false;
        }
        if (readLength('R', state.cycleR)) state.cycleRGiven = true;
        if (has[2]) {
          state.cycleZ = given[2];
          state.cycleZGiven = true;
        }
        if (!has[0] && !has[1] && !has[2] && codes.motion < 0) {
          // No hole on this line.
          written = Motion::Linear;
          break;
        }
        double levelR = state.cycleRGiven ? state.cycleR : start[2];
        double bottom = state.cycleZGiven ? state.cycleZ : start[2];
        if (state.incremental) {
          levelR = state.cycleInitialZ + (state.cycleRGiven ? state.cycleR : 0.0);
          bottom = levelR + (state.cycleZGiven ? state.cycleZ : 0.0);
          if (has[0]) end[0] = start[0] + given[0];
          if (has[1]) end[1] = start[1] + given[1];
          asked.holeStepX = has[0] ? given[0] : 0.0;
          asked.holeStepY = has[1] ? given[1] : 0.0;
        } else {
          if (state.cycleRGiven) levelR += state.shift[2];
          if (state.cycleZGiven) bottom += state.shift[2];
          for (int k = 0; k < 2; ++k) {
            if (has[k]) end[k] = given[k] + state.shift[k];
          }
        }
        end[2] = bottom;
        modal.levelR = levelR;
        int16_t repeats = 1;
        readInteger('L', repeats);
        if (repeats > 1) asked.holeRepeats = static_cast<int16_t>(repeats - 1);
        asked.hasReturnZ = true;
        asked.returnZ = state.returnToR ? levelR : std::fmax(state.cycleInitialZ, levelR);
        break;
      }
      for (int k = 0; k < 3; ++k) {
        if (has[k]) end[k] = state.incremental ? start[k] + given[k] : given[k] + state.shift[k];
      }
      break;
  }
  modal.x = end[0];
  modal.y = end[1];
  modal.z = end[2];

  // The move in the plane, and the arc.
  // (The move's direction and length in the plane only on arc lines.)
  result.arcCentre1 = result.arcCentre2 = result.arcNormalStart = 0.0;
  if (IsArc(written) && codes.nonModal < 0) {
    PlaneAxes axes = AxesOf(modal.plane);
    PlaneMove move = MoveGeometry(start[axes.a], start[axes.b], end[axes.a], end[axes.b]);
    result.moveAngle = move.angle;
    result.moveLength = move.length;
    double offsetA = 0, offsetB = 0, radius = 0;
    bool hasA = readLength(axes.letterA, offsetA);
    bool hasB = readLength(axes.letterB, offsetB);
    bool hasR = readLength('R', radius);
    result.arcOffsetA = hasA ? offsetA : 0.0;
    result.arcOffsetB = hasB ? offsetB : 0.0;
    result.arcRadius = hasR ? radius : 0.0;
    result.arcNormalStart = start[axes.n];
    bool closed = start[axes.a] == end[axes.a] && start[axes.b] == end[axes.b];
    if (hasA || hasB) {
      if (state.absoluteCentre) {
        result.arcCentre1 = offsetA + state.shift[axes.a];
        result.arcCentre2 = offsetB + state.shift[axes.b];
        // The diagnostics read the centre as offsets from the start.
        result.arcOffsetA = result.arcCentre1 - start[axes.a];
        result.arcOffsetB = result.arcCentre2 - start[axes.b];
      } else {
        result.arcCentre1 = start[axes.a] + offsetA;
        result.arcCentre2 = start[axes.b] + offsetB;
      }
    } else if (hasR && !closed && radius != 0) {
      // The centre on the side that gives at most 180 degrees for R > 0,
      // more for R < 0.
      double dA = end[axes.a] - start[axes.a];
      double dB = end[axes.b] - start[axes.b];
      double chord = std::sqrt(dA * dA + dB * dB);
      double half = chord / 2;
      double h = std::sqrt(std::fmax(0.0, radius * radius - half * half));
      bool left = (written == Motion::ArcCounterClockwise) == (radius > 0);
      double side = left ? 1.0 : -1.0;
      // (+ 0.0 makes a centre of -0 a 0, as the record writes it.)
      result.arcCentre1 = start[axes.a] + dA / 2 - side * h * dB / chord + 0.0;
      result.arcCentre2 = start[axes.b] + dB / 2 + side * h * dA / chord + 0.0;
    } else if (hasR && radius != 0) {
      // An R arc that ends where it starts has no one centre: as the first
      // reading writes it.
      ArcWords arcWords;
      arcWords.radius = radius;
      ArcResult arc = ArcGeometry(start[axes.a], start[axes.b], start[axes.n], move, arcWords,
                                  written, modal.plane);
      written = arc.motion;
      result.arcCentre1 = arc.centre1;
      result.arcCentre2 = arc.centre2;
    } else {
      // No radius data: a linear move.
      written = Motion::Linear;
    }
    // The NCI's own convention for the XZ plane: the written code is the
    // other one, on this line only.
    if (IsArc(written) && modal.plane == Plane::XZ && (hasA || hasB || !closed)) {
      written = OtherDirection(written);
    }
  }
  modal.motion = written;

  // F is not modal.
  result.hasFeed = HasWord(words, 'F') &&
                   ReadRealTextWithNci(WordText(block, words, 'F'), result.feed, result.readFeed);
  if (result.hasFeed) result.feed *= scale;
  constexpr uint32_t integerLetters =
      LetterBit('D') | LetterBit('H') | LetterBit('O') | LetterBit('S') | LetterBit('T');
  if (words.present & (integerLetters | LetterBit('P'))) result.marked = true;
  if (words.present & integerLetters) {
    readInteger('D', modal.diameterOffset);
    readInteger('H', modal.lengthOffset);
    readInteger('O', modal.programNumber);
    readInteger('S', modal.spindleSpeed);
    readInteger('T', modal.toolNumber);
  }
  if (HasWord(words, 'P')) ReadRealText(WordText(block, words, 'P'), modal.dwellP);
  readLength('Q', modal.peckQ);
  if (codes.end) state.ended = true;
}
