#include "engine/interpreter.h"

#include <cstdint>
#include <string_view>

#include "engine/arc_geometry.h"
#include "engine/block_reader.h"
#include "engine/codes.h"
#include "engine/plain_line.h"

namespace {

// G and M numbers are read from at most this many characters of their text.
constexpr int CodeTextLimit = 4;

// The length of the number text after the letter at index, cut to
// CodeTextLimit.
int CodeTextLength(const TextString& block, int index) {
  int end = index + 1;
  int limit = index + 1 + CodeTextLimit;
  while (end < block.length && end < limit && !IsCapital(CharAt(block, end))) ++end;
  return end - index - 1;
}

// A G or M number: an optional sign followed by digits only (at most four
// characters, so it always fits); false when it cannot be read.
[[gnu::always_inline]] inline bool ReadCodeNumber(std::string_view text, int& value) {
  // Most are one digit (G1, G2, M8).
  if (text.size() == 1) {
    unsigned digit = static_cast<unsigned char>(text[0]) - '0';
    if (digit > 9) return false;
    value = static_cast<int>(digit);
    return true;
  }
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  int number = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    number = number * 10 + (text[i] - '0');
  }
  value = negative ? -number : number;
  return true;
}

// What a G word's number text does: a motion code sets the motion. (Plane
// and compensation codes are found by their text, before.)
void ApplyGText(std::string_view text, ModalState& modal) {
  int code;
  if (ReadCodeNumber(text, code) && IsMotionCode(code)) modal.motion = static_cast<Motion>(code);
}

// The same for the usual line with one G word: whether it was a motion code
// is noted for the diagnostics.
void ApplyOneGText(std::string_view text, ModalState& modal, LineResult& result) {
  int code;
  if (ReadCodeNumber(text, code) && IsMotionCode(code)) {
    modal.motion = static_cast<Motion>(code);
    result.motionCode = static_cast<int8_t>(code);
  } else {
    result.marked = true;
  }
}

// What an M word's number text does; a text that cannot be read counts as
// M0. True for a coolant code, whose word leaves the block text.
bool ApplyMText(std::string_view text, ModalState& modal) {
  int code;
  if (!ReadCodeNumber(text, code)) code = 0;
  const CodeEntry& entry = MCode(code);
  if (entry.group != CodeGroup::Coolant) return false;
  modal.coolant = entry.value;
  return true;
}

// For each code text in order: found anywhere, it sets the field and its
// first occurrence goes, so the last one in the list that occurs wins.
template <typename Field>
void ApplyCodeTexts(TextString& block, const std::string_view (&texts)[3], const Field (&values)[3],
                    Field& field) {
  for (int n = 0; n < 3; ++n) {
    int found = FindText(block, texts[n]);
    if (found < 0) continue;
    field = values[n];
    DeleteChars(block, found, 3);
  }
}

// Whether the two characters after a "G" make a plane or compensation code
// text ("G17" to "G19", "G40" to "G42").
bool IsPlaneOrCompensationDigits(char tens, char units) {
  return (tens == '1' && units >= '7' && units <= '9') ||
         (tens == '4' && units >= '0' && units <= '2');
}

// True when some plane or compensation code text occurs in the block.
bool HasPlaneOrCompensationText(const TextString& block) {
  for (int i = 0; i + 2 < block.length; ++i) {
    if (block.chars[i] == 'G' &&
        IsPlaneOrCompensationDigits(block.chars[i + 1], block.chars[i + 2])) {
      return true;
    }
  }
  return false;
}

// Every G word is removed from left to right, each with at most four
// characters of its number text (a longer text's rest joins the word in front
// of it); the last motion code read decides. The first "G" followed by its
// own text is always at the first "G", so one pass that copies everything
// else does the repeated delete.
void ApplyMotionWords(TextString& block, ModalState& modal) {
  int kept = 0;
  int i = 0;
  while (i < block.length) {
    if (block.chars[i] != 'G') {
      block.chars[kept++] = block.chars[i++];
      continue;
    }
    int length = CodeTextLength(block, i);
    ApplyGText(std::string_view(block.chars + i + 1, length), modal);
    i += 1 + length;
  }
  block.length = kept;
}

// Whether taking the block's code words out leaves every other word's text
// as it is: at most one G and one M word, each with a number text of at most
// four characters (a longer one's rest would join the word in front), and no
// plane or compensation code (whose text search can cut inside a word).
bool CodeWordsLeaveNoTrace(const TextString& block, const BlockWords& words) {
  if (words.repeated & (LetterBit('G') | LetterBit('M'))) return false;
  std::string_view gText = WordText(block, words, 'G');
  std::string_view mText = WordText(block, words, 'M');
  if (gText.size() > CodeTextLimit || mText.size() > CodeTextLimit) return false;
  return !(gText.size() >= 2 && IsPlaneOrCompensationDigits(gText[0], gText[1]));
}

// The one road of the G and M words: plane and compensation codes, then
// every G word, then every M word, each taken out of the block text as it is
// applied. When taking them out cannot change any other word, the words are
// only read and the text and its index stay as they are (no later step reads
// a G or an M word); otherwise they leave the text and the block is indexed
// again.
// The words are read from source: the block text, or the line itself when
// the index gives the words' places there; true when they are read from the
// block text afterwards.
bool ApplyCodeWords(const TextString& line, const TextString& source, TextString& block,
                    BlockWords& words, ModalState& modal, LineResult& result) {
  bool hasG = HasWord(words, 'G');
  bool hasM = HasWord(words, 'M');
  if (!hasG && !hasM) return false;
  if (CodeWordsLeaveNoTrace(source, words)) {
    if (hasG) ApplyOneGText(WordText(source, words, 'G'), modal, result);
    if (hasM && !ApplyMText(WordText(source, words, 'M'), modal)) result.marked = true;
    return false;
  }
  result.marked = true;
  // The removals work on the whole block text, line numbers and all.
  if (&source != &block || words.lineNumbersLeftOut) IndexBlock(line, block, words);
  if (hasG) {
    if (HasPlaneOrCompensationText(block)) {
      ApplyPlaneWords(block, modal);
      ApplyCompensationWords(block, modal);
    }
    ApplyMotionWords(block, modal);
  }
  if (hasM) ApplyCoolantWords(block, modal);
  IndexBlock(block, block, words);
  return true;
}

}  // namespace

void ApplyPlaneWords(TextString& block, ModalState& modal) {
  static constexpr std::string_view texts[3] = {"G17", "G18", "G19"};
  static constexpr Plane planes[3] = {Plane::XY, Plane::XZ, Plane::YZ};
  ApplyCodeTexts(block, texts, planes, modal.plane);
}

void ApplyCompensationWords(TextString& block, ModalState& modal) {
  static constexpr std::string_view texts[3] = {"G40", "G41", "G42"};
  static constexpr CutterComp comps[3] = {CutterComp::Off, CutterComp::Left, CutterComp::Right};
  ApplyCodeTexts(block, texts, comps, modal.cutterComp);
}

// The M words are read from left to right; only the coolant words (M7, M8,
// M9) leave the block text, each from its own place, so a longer M word that
// starts with the same characters is never cut instead (X5M81M8 keeps its
// X5 and M81).
void ApplyCoolantWords(TextString& block, ModalState& modal) {
  int kept = 0;
  int i = 0;
  while (i < block.length) {
    if (block.chars[i] != 'M') {
      block.chars[kept++] = block.chars[i++];
      continue;
    }
    int length = CodeTextLength(block, i);
    if (ApplyMText(std::string_view(block.chars + i + 1, length), modal)) {
      i += 1 + length;
      continue;
    }
    // Not coolant: the word stays, and only its letter has been looked at;
    // the rest is copied as ordinary text.
    block.chars[kept++] = block.chars[i++];
  }
  block.length = kept;
}

void InterpretLine(const TextString& line, ModalState& modal, LineResult& result) {
  // The block text, and where its words are. An empty block changes nothing.
  TextString& block = result.block;
  BlockWords words;
  // A plain line's words are read where they are in the line (its block
  // text is never made); any other line's from its block text.
  const TextString* source = &block;
#if defined(__SSE2__)
  if (IndexPlainLine<true, true>(line, block, words)) {
    source = &line;
  } else {
    IndexBlock(line, block, words);
  }
#else
  IndexBlock(line, block, words);
#endif
  result.marked = words.marked;
  result.motionCode = -1;
  // (A line of line numbers alone is no empty block.)
  result.empty =
      (source == &line ? words.present == 0 : block.length == 0) && !words.lineNumbersLeftOut;
  if (result.empty) return;
  if (ApplyCodeWords(line, *source, block, words, modal, result)) source = &block;
  const TextString& text = *source;
  // The index as plain locals: the number readers store characters, which
  // could alias any field read back through a reference.
  const uint32_t present = words.present;
  const char* const chars = text.chars;
  auto has = [present](unsigned char letter) { return ((present >> (letter - 'A')) & 1u) != 0; };
  // The number text of a letter that has a word.
  auto wordText = [&](unsigned char letter) {
    int n = letter - 'A';
    return std::string_view(chars + words.start[n], words.length[n]);
  };

  auto readReal = [&](unsigned char letter, double& field) {
    if (!has(letter)) return;
    RealReading reading = ReadWordValue(wordText(letter));
    if (reading.present) {
      field = reading.value;
    } else {
      result.marked = true;
    }
  };
  // An axis word also keeps its NCI text, for the writer.
  auto readAxis = [&](unsigned char letter, double& field, NumberMemo& nciText)
      __attribute__((always_inline)) {
    if (!has(letter)) return;
    RealReading reading = ReadReal<true, true>(wordText(letter), &nciText);
    if (reading.present) {
      field = reading.value;
    } else {
      result.marked = true;
    }
  };
  auto readInteger = [&](unsigned char letter, int16_t& field) {
    if (has(letter)) ReadIntegerText(wordText(letter), field);
  };

  // The axis words.
  result.startX = modal.x;
  result.startY = modal.y;
  result.startZ = modal.z;
  readAxis('X', modal.x, result.readX);
  readAxis('Y', modal.y, result.readY);
  readAxis('Z', modal.z, result.readZ);
  // The arc, on the plane's axes.
  if (IsArc(modal.motion)) {
    double startA, startB, startN, endA, endB;
    unsigned char letterA, letterB;
    switch (modal.plane) {
      case Plane::XZ:
        startA = result.startX, startB = result.startZ, startN = result.startY;
        endA = modal.x, endB = modal.z, letterA = 'I', letterB = 'K';
        break;
      case Plane::YZ:
        startA = result.startY, startB = result.startZ, startN = result.startX;
        endA = modal.y, endB = modal.z, letterA = 'J', letterB = 'K';
        break;
      default:
        startA = result.startX, startB = result.startY, startN = result.startZ;
        endA = modal.x, endB = modal.y, letterA = 'I', letterB = 'J';
        break;
    }
    // The move's direction (an arc tangent) is only needed for the arc.
    PlaneMove move = MoveGeometry(startA, startB, endA, endB);
    result.moveAngle = move.angle;
    result.moveLength = move.length;
    ArcWords arcWords;
    readReal(letterA, arcWords.offsetA);
    readReal(letterB, arcWords.offsetB);
    readReal('R', arcWords.radius);
    result.arcOffsetA = arcWords.offsetA;
    result.arcOffsetB = arcWords.offsetB;
    result.arcRadius = arcWords.radius;
    ArcResult arc = ArcGeometry(startA, startB, startN, move, arcWords, modal.motion, modal.plane);
    // The arc's direction (or the line it became) stays modal.
    modal.motion = arc.motion;
    result.arcCentre1 = arc.centre1;
    result.arcCentre2 = arc.centre2;
    result.arcNormalStart = arc.normalStart;
  } else {
    result.arcCentre1 = result.arcCentre2 = result.arcNormalStart = 0.0;
  }
  // F is not modal.
  result.hasFeed = has('F') && ReadWordTextWithNci(wordText('F'), result.feed, result.readFeed);
  // (N is not used.) Most blocks hold none of these words, nor of the next
  // step's, so one test passes over each step.
  constexpr uint32_t integerLetters =
      LetterBit('D') | LetterBit('H') | LetterBit('O') | LetterBit('S') | LetterBit('T');
  if (present & integerLetters) {
    result.marked = true;
    readInteger('D', modal.diameterOffset);
    readInteger('H', modal.lengthOffset);
    readInteger('O', modal.programNumber);
    readInteger('S', modal.spindleSpeed);
    readInteger('T', modal.toolNumber);
  }
  // R is the canned-cycle level in arc blocks too.
  if (present & (LetterBit('P') | LetterBit('Q') | LetterBit('R'))) {
    if (has('P')) result.marked = true;
    readReal('P', modal.dwellP);
    readReal('Q', modal.peckQ);
    readReal('R', modal.levelR);
  }
}
