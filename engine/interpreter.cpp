#include "engine/interpreter.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/arc_geometry.h"
#include "engine/block_reader.h"
#include "engine/machine_state.h"

namespace {

// The block text of the line being interpreted, reused from line to line so
// that no 256 bytes are cleared for every line.
TextString blockText;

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
bool ReadCodeNumber(std::string_view text, int& value) {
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

bool IsMotionCode(int code) {
  return (code >= 0 && code <= 3) || (code >= 73 && code <= 76) || code == 80 ||
         (code >= 81 && code <= 89);
}

// For each code text in order: found anywhere, it sets the field and its
// first occurrence goes, so the last one in the list that occurs wins.
template <typename Field>
void ApplyCodeTexts(TextString& block, const std::string_view (&texts)[3], const int (&codes)[3],
                    Field& field) {
  for (int n = 0; n < 3; ++n) {
    int found = FindText(block, texts[n]);
    if (found < 0) continue;
    field = static_cast<Field>(codes[n]);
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
// Without one the two steps cannot change anything, and most blocks have
// none.
bool HasPlaneOrCompensationText(const TextString& block) {
  for (int i = 0; i + 2 < block.length; ++i) {
    if (block.chars[i] == 'G' &&
        IsPlaneOrCompensationDigits(block.chars[i + 1], block.chars[i + 2])) {
      return true;
    }
  }
  return false;
}

constexpr uint32_t LetterBit(unsigned char letter) {
  return 1u << (letter - 'A');
}

// Steps 3 to 6 for the usual block with at most one G and one M word, each
// with a number text of at most four characters, and no plane or
// compensation code: the steps would only take those words out whole, and no
// later step reads a G or an M word, so the block text and its index stay as
// they are. Returns false, changing nothing, for any other block.
bool ApplySingleCodeWords(const TextString& block, const BlockWords& words) {
  if (words.repeated & (LetterBit('G') | LetterBit('M'))) return false;
  std::string_view gText = IndexedWordText(block, words, 'G');
  std::string_view mText = IndexedWordText(block, words, 'M');
  if (gText.size() > CodeTextLimit || mText.size() > CodeTextLimit) return false;
  if (gText.size() >= 2 && IsPlaneOrCompensationDigits(gText[0], gText[1])) return false;
  int code;
  if (HasWord(words, 'G') && ReadCodeNumber(gText, code) && IsMotionCode(code)) {
    machine.motion = static_cast<uint8_t>(code);
  }
  if (HasWord(words, 'M')) {
    if (!ReadCodeNumber(mText, code)) code = 0;
    if (code >= 7 && code <= 9) machine.coolant = static_cast<int16_t>(std::abs(code - 9));
  }
  return true;
}

}  // namespace

void ApplyPlaneWords(TextString& block) {
  static constexpr std::string_view texts[3] = {"G17", "G18", "G19"};
  static constexpr int codes[3] = {17, 18, 19};
  ApplyCodeTexts(block, texts, codes, machine.plane);
}

void ApplyCompensationWords(TextString& block) {
  static constexpr std::string_view texts[3] = {"G40", "G41", "G42"};
  static constexpr int codes[3] = {40, 41, 42};
  ApplyCodeTexts(block, texts, codes, machine.cutterComp);
}

// Every G word is removed from left to right, each with at most four
// characters of its number text (a longer text's rest joins the word in front
// of it); the last motion code read decides. The first "G" followed by its
// own text is always at the first "G", so one pass that copies everything
// else does the repeated delete.
void ApplyMotionWords(TextString& block) {
  int kept = 0;
  int i = 0;
  while (i < block.length) {
    if (block.chars[i] != 'G') {
      block.chars[kept++] = block.chars[i++];
      continue;
    }
    int length = CodeTextLength(block, i);
    int code;
    if (ReadCodeNumber(std::string_view(block.chars + i + 1, length), code) && IsMotionCode(code)) {
      machine.motion = static_cast<uint8_t>(code);
    }
    i += 1 + length;
  }
  block.length = kept;
}

// The M words are read from left to right; only the coolant words (M7, M8,
// M9) leave the block text, each from its own place, so a longer M word that
// starts with the same characters is never cut instead (X5M81M8 keeps its
// X5 and M81). A text that cannot be read counts as M0.
void ApplyCoolantWords(TextString& block) {
  int kept = 0;
  int i = 0;
  while (i < block.length) {
    if (block.chars[i] != 'M') {
      block.chars[kept++] = block.chars[i++];
      continue;
    }
    int length = CodeTextLength(block, i);
    int code = 0;
    if (!ReadCodeNumber(std::string_view(block.chars + i + 1, length), code)) code = 0;
    if (code >= 7 && code <= 9) {
      machine.coolant = static_cast<int16_t>(std::abs(code - 9));
      i += 1 + length;
      continue;
    }
    // Not coolant: the word stays, and only its letter has been looked at;
    // the rest is copied as ordinary text.
    block.chars[kept++] = block.chars[i++];
  }
  block.length = kept;
}

void ResetInterpreter() {
  blockText = TextString{};
}

void InterpretBlock(const TextString& line) {
  // 1. The block text, and where its words are.
  TextString& block = blockText;
  BlockWords words;
  NormaliseAndIndexBlock(line, block, words);
  // 2. An empty block only parks the motion code for the record writer.
  if (block.length == 0) {
    machine.savedMotion = machine.motion;
    machine.motion = EmptyBlockMarker;
    return;
  }
  // 3. to 6. Most blocks hold no G or M word, or one of each.
  bool hasG = HasWord(words, 'G');
  bool hasM = HasWord(words, 'M');
  if ((hasG || hasM) && !ApplySingleCodeWords(block, words)) {
    if (hasG) {
      if (HasPlaneOrCompensationText(block)) {
        ApplyPlaneWords(block);
        ApplyCompensationWords(block);
      }
      ApplyMotionWords(block);
    }
    if (hasM) ApplyCoolantWords(block);
    IndexWords(block, words);
  }

  auto readReal = [&](unsigned char letter, double& field) {
    if (!HasWord(words, letter)) return;
    double value = ReadRealText(IndexedWordText(block, words, letter));
    if (value != AbsentRealValue) field = value;
  };
  auto readInteger = [&](unsigned char letter, int16_t& field) {
    if (!HasWord(words, letter)) return;
    int16_t value = ReadIntegerText(IndexedWordText(block, words, letter));
    if (value != AbsentValue) field = value;
  };

  // 7.
  machine.prevX = machine.x;
  machine.prevY = machine.y;
  machine.prevZ = machine.z;
  // 8.
  readReal('X', machine.x);
  readReal('Y', machine.y);
  readReal('Z', machine.z);
  // 9.
  switch (machine.plane) {
    case 18:
      MoveGeometry(machine.prevX, machine.prevZ, machine.x, machine.z);
      break;
    case 19:
      MoveGeometry(machine.prevY, machine.prevZ, machine.y, machine.z);
      break;
    default:
      MoveGeometry(machine.prevX, machine.prevY, machine.x, machine.y);
      break;
  }
  // 10.
  if (machine.motion == 2 || machine.motion == 3) {
    ArcGeometryIndexed(block, words, machine.plane);
  } else {
    ResetArcWords();
  }
  // 11. F is not modal.
  machine.feed =
      HasWord(words, 'F') ? ReadRealText(IndexedWordText(block, words, 'F')) : AbsentRealValue;
  // 12. (N is not used.) Most blocks hold none of these words, nor of the
  // next step's, so one test passes over each step.
  constexpr uint32_t integerLetters =
      LetterBit('D') | LetterBit('H') | LetterBit('O') | LetterBit('S') | LetterBit('T');
  if (words.present & integerLetters) {
    readInteger('D', machine.diameterOffset);
    readInteger('H', machine.lengthOffset);
    readInteger('O', machine.programNumber);
    readInteger('S', machine.spindleSpeed);
    readInteger('T', machine.toolNumber);
  }
  // 13. R is the canned-cycle level in arc blocks too.
  if (words.present & (LetterBit('P') | LetterBit('Q') | LetterBit('R'))) {
    readReal('P', machine.dwellP);
    readReal('Q', machine.peckQ);
    readReal('R', machine.levelR);
  }
}
