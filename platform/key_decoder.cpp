#include "platform/key_decoder.h"

#include <cstring>

#include "platform/code_page.h"
#include "platform/scan_codes.h"

namespace {

constexpr unsigned char Esc = 27;

// Navigation keys in the order of the tables below.
enum Navigation {
  NavHome,
  NavUp,
  NavPgUp,
  NavLeft,
  NavRight,
  NavEnd,
  NavDown,
  NavPgDn,
  NavIns,
  NavDel
};
constexpr ScanCode NavigationPlain[10] = {ScanHome, ScanUp,   ScanPgUp, ScanLeft, ScanRight,
                                          ScanEnd,  ScanDown, ScanPgDn, ScanIns,  ScanDel};
constexpr ScanCode NavigationCtrl[10] = {ScanCtrlHome,  ScanCtrlUp,  ScanCtrlPgUp, ScanCtrlLeft,
                                         ScanCtrlRight, ScanCtrlEnd, ScanCtrlDown, ScanCtrlPgDn,
                                         ScanCtrlIns,   ScanCtrlDel};
constexpr ScanCode NavigationAlt[10] = {ScanAltHome,  ScanAltUp,  ScanAltPgUp, ScanAltLeft,
                                        ScanAltRight, ScanAltEnd, ScanAltDown, ScanAltPgDn,
                                        ScanAltIns,   ScanAltDel};

// Result of parsing the front of the pending bytes.
struct Parse {
  int consumed;  // 0: the sequence is not complete yet
  bool produced;
  DecodedKey key;
};

// Shift flags from an xterm modifier parameter (1 + bits: 1 Shift, 2 Alt, 4 Ctrl).
unsigned char ModifierFlags(int parameter) {
  if (parameter < 2) return 0;
  int bits = parameter - 1;
  unsigned char flags = 0;
  if (bits & 1) flags |= ShiftFlagShift;
  if (bits & 2) flags |= ShiftFlagAlt;
  if (bits & 4) flags |= ShiftFlagCtrl;
  return flags;
}

DecodedKey Ordinary(unsigned char code, unsigned char shift = 0) {
  return {DecodedOrdinary, code, shift, {}};
}
DecodedKey Extended(unsigned char code, unsigned char shift = 0) {
  return {DecodedExtended, code, shift, {}};
}

Parse Produce(int consumed, const DecodedKey& key) {
  return {consumed, true, key};
}
Parse Swallow(int consumed) {
  return {consumed, false, {}};
}
constexpr Parse Incomplete = {0, false, {}};

DecodedKey NavigationKey(Navigation key, unsigned char flags) {
  if (flags & ShiftFlagAlt) return Extended(NavigationAlt[key], flags);
  if (flags & ShiftFlagCtrl) return Extended(NavigationCtrl[key], flags);
  return Extended(NavigationPlain[key], flags);
}

// F1 to F12 (number 1 to 12) with their Shift, Ctrl and Alt scan codes.
DecodedKey FunctionKey(int number, unsigned char flags) {
  // The scan code of the group's first key, plain and with each modifier;
  // Alt wins over Ctrl, Ctrl over Shift.
  struct Group {
    int first, plain, shift, ctrl, alt;
  };
  static constexpr Group F1ToF10 = {1, ScanF1, ScanShiftF1, ScanCtrlF1, ScanAltF1};
  static constexpr Group F11AndF12 = {11, ScanF11, ScanShiftF11, ScanCtrlF11, ScanAltF11};
  const Group& group = number <= 10 ? F1ToF10 : F11AndF12;
  int base = group.plain;
  if (flags & ShiftFlagAlt) {
    base = group.alt;
  } else if (flags & ShiftFlagCtrl) {
    base = group.ctrl;
  } else if (flags & ShiftFlagShift) {
    base = group.shift;
  }
  return Extended(static_cast<unsigned char>(base + number - group.first), flags);
}

// The final letters that CSI and SS3 sequences share: the arrows, Home, End
// and F1 to F4. False for any other final.
bool LetterFinalKey(unsigned char final, unsigned char flags, DecodedKey& key) {
  switch (final) {
    case 'A':
      key = NavigationKey(NavUp, flags);
      return true;
    case 'B':
      key = NavigationKey(NavDown, flags);
      return true;
    case 'C':
      key = NavigationKey(NavRight, flags);
      return true;
    case 'D':
      key = NavigationKey(NavLeft, flags);
      return true;
    case 'H':
      key = NavigationKey(NavHome, flags);
      return true;
    case 'F':
      key = NavigationKey(NavEnd, flags);
      return true;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      key = FunctionKey(final - 'P' + 1, flags);
      return true;
    default:
      return false;
  }
}

// Alt held with a character: the PC's Alt scan codes; false when it has none.
bool AltCharacter(unsigned int c, unsigned char flags, DecodedKey& key) {
  if (c >= 'a' && c <= 'z') c -= 32;
  if (c >= 'A' && c <= 'Z') {
    key = Extended(ScanAltLetter[c - 'A'], flags | ShiftFlagAlt);
    return true;
  }
  if (c >= '1' && c <= '9') {
    key = Extended(static_cast<unsigned char>(ScanAlt1 + c - '1'), flags | ShiftFlagAlt);
    return true;
  }
  unsigned char scan = 0;
  switch (c) {
    case '0':
      scan = ScanAlt0;
      break;
    case '-':
      scan = ScanAltMinus;
      break;
    case '=':
      scan = ScanAltEquals;
      break;
    case 8:
    case 127:
      scan = ScanAltBackspace;
      break;
    case 13:
      scan = ScanAltEnter;
      break;
    default:
      return false;
  }
  key = Extended(scan, flags | ShiftFlagAlt);
  return true;
}

// A character key reported with its modifiers (modifyOtherKeys, CSI u).
bool CharacterKey(unsigned int c, unsigned char flags, DecodedKey& key) {
  bool ctrl = (flags & ShiftFlagCtrl) != 0;
  if (c == 13) {
    if (flags & ShiftFlagAlt) return AltCharacter(c, flags, key);
    key = Ordinary(ctrl ? 10 : 13, flags);
    return true;
  }
  if (c == 8 || c == 127) {
    if (flags & ShiftFlagAlt) return AltCharacter(c, flags, key);
    key = Ordinary(ctrl ? 127 : 8, flags);
    return true;
  }
  if (c == 9) {
    key = (flags & ShiftFlagShift) ? Extended(ScanShiftTab, flags) : Ordinary(9, flags);
    return true;
  }
  if (c == 27) {
    key = Ordinary(27, flags);
    return true;
  }
  if (flags & ShiftFlagAlt) return AltCharacter(c, flags, key);
  if (c >= 32 && c < 127) {
    if (ctrl && ((c >= '@' && c <= '_') || (c >= 'a' && c <= 'z'))) {
      unsigned char code = static_cast<unsigned char>(c & 0x1F);
      if (code == 0) return false;  // Ctrl+@ would be a lone 0
      key = Ordinary(code, flags);
      return true;
    }
    if ((flags & ShiftFlagShift) && c >= 'a' && c <= 'z') c -= 32;
    key = Ordinary(static_cast<unsigned char>(c), flags);
    return true;
  }
  int character = CodePageFromUnicode(c);
  if (character < 0) return false;
  key = Ordinary(static_cast<unsigned char>(character), flags);
  return true;
}

struct Parameters {
  char prefix;  // '<', '>', '?', '=' or 0
  int count;
  int values[4];
  bool malformed;
};

Parameters ReadParameters(const unsigned char* bytes, int length) {
  Parameters p = {0, 0, {0, 0, 0, 0}, false};
  int i = 0;
  if (length > 0 && bytes[0] >= 0x3C && bytes[0] <= 0x3F) p.prefix = static_cast<char>(bytes[i++]);
  if (i == length) return p;
  p.count = 1;
  bool inSubField = false;
  for (; i < length; ++i) {
    unsigned char b = bytes[i];
    if (b >= '0' && b <= '9') {
      if (inSubField || p.count > 4) continue;
      int& v = p.values[p.count - 1];
      if (v < 100000) v = v * 10 + (b - '0');
    } else if (b == ';') {
      ++p.count;
      inSubField = false;
    } else if (b == ':') {
      inSubField = true;  // only the first sub-field counts
    } else {
      p.malformed = true;
    }
  }
  if (p.count > 4) p.count = 4;
  return p;
}

int Value(const Parameters& p, int n, int absent) {
  return n < p.count && p.values[n] != 0 ? p.values[n] : absent;
}

Parse MouseSgr(KeyDecoder& decoder, const Parameters& p, bool release, int consumed) {
  if (p.count < 3) return Swallow(consumed);
  int b = p.values[0];
  int column = p.values[1];
  int row = p.values[2];
  if (b & 64) {
    // The wheel (reported only while the mouse is on, in the picker) moves
    // as the arrows do: up is Up, down is Down; sideways is nothing.
    if (release || (b & 2)) return Swallow(consumed);
    return Produce(consumed, Extended((b & 1) ? ScanDown : ScanUp));
  }
  static constexpr uint8_t ButtonBit[3] = {1, 4, 2};  // left, middle, right
  int button = b & 3;
  if (!(b & 32) && button < 3) {
    if (release) {
      decoder.mouseButtons = static_cast<uint8_t>(decoder.mouseButtons & ~ButtonBit[button]);
    } else {
      decoder.mouseButtons = static_cast<uint8_t>(decoder.mouseButtons | ButtonBit[button]);
    }
  } else if (!(b & 32) && button == 3) {
    decoder.mouseButtons = 0;
  }
  DecodedKey key = {DecodedMouse, 0, 0, {}};
  key.mouse.buttons = decoder.mouseButtons;
  key.mouse.x = static_cast<int16_t>((column < 1 ? 0 : column - 1 > 4000 ? 4000 : column - 1) * 8);
  key.mouse.y = static_cast<int16_t>((row < 1 ? 0 : row - 1 > 4000 ? 4000 : row - 1) * 8);
  return Produce(consumed, key);
}

// CSI M b x y: the old mouse report with the values as bytes (offset 32),
// for a terminal without the SGR form.
Parameters X10AsSgr(const unsigned char* three, bool& release) {
  Parameters p = {'<', 3, {three[0] - 32, three[1] - 32, three[2] - 32, 0}, false};
  release = (p.values[0] & 3) == 3 && !(p.values[0] & 32);
  return p;
}

Parse FinishCsi(KeyDecoder& decoder, const unsigned char* bytes, int length, int consumed,
                unsigned char final) {
  // bytes: parameters and intermediates between "ESC [" and the final byte.
  Parameters p = ReadParameters(bytes, length);
  if (p.malformed && p.prefix != '<') return Swallow(consumed);
  if (p.prefix == '<') {
    if (final == 'M' || final == 'm') return MouseSgr(decoder, p, final == 'm', consumed);
    return Swallow(consumed);
  }
  if (p.prefix != 0) return Swallow(consumed);
  unsigned char flags = ModifierFlags(Value(p, 1, 1));
  DecodedKey letterKey;
  if (LetterFinalKey(final, flags, letterKey)) return Produce(consumed, letterKey);
  switch (final) {
    case 'Z':
      return Produce(consumed, Extended(ScanShiftTab, ShiftFlagShift));
    case 'u': {
      DecodedKey key;
      if (CharacterKey(static_cast<unsigned int>(Value(p, 0, 0)), flags, key)) {
        return Produce(consumed, key);
      }
      return Swallow(consumed);
    }
    case '~':
      break;
    default:
      return Swallow(consumed);
  }
  int number = Value(p, 0, 0);
  switch (number) {
    case 1:
    case 7:
      return Produce(consumed, NavigationKey(NavHome, flags));
    case 2:
      return Produce(consumed, NavigationKey(NavIns, flags));
    case 3:
      return Produce(consumed, NavigationKey(NavDel, flags));
    case 4:
    case 8:
      return Produce(consumed, NavigationKey(NavEnd, flags));
    case 5:
      return Produce(consumed, NavigationKey(NavPgUp, flags));
    case 6:
      return Produce(consumed, NavigationKey(NavPgDn, flags));
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return Produce(consumed, FunctionKey(number - 10, flags));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return Produce(consumed, FunctionKey(number - 11, flags));
    case 23:
    case 24:
      return Produce(consumed, FunctionKey(number - 12, flags));
    case 27: {
      DecodedKey key;
      if (CharacterKey(static_cast<unsigned int>(Value(p, 2, 0)), flags, key)) {
        return Produce(consumed, key);
      }
      return Swallow(consumed);
    }
    default:
      return Swallow(consumed);
  }
}

Parse ParseEscape(KeyDecoder& decoder, const unsigned char* b, int n) {
  if (n < 2) return Incomplete;
  unsigned char second = b[1];
  if (second == '[') {
    if (n >= 3 && b[2] == 'M') {  // old mouse report: three bytes follow
      if (n < 6) return Incomplete;
      bool release = false;
      Parameters p = X10AsSgr(b + 3, release);
      return MouseSgr(decoder, p, release, 6);
    }
    if (n >= 3 && b[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
      if (n < 4) return Incomplete;
      if (b[3] >= 'A' && b[3] <= 'E') return Produce(4, FunctionKey(b[3] - 'A' + 1, 0));
      return Swallow(b[3] >= 0x40 && b[3] <= 0x7E ? 4 : 3);
    }
    for (int i = 2; i < n; ++i) {
      unsigned char c = b[i];
      if (c >= 0x40 && c <= 0x7E) return FinishCsi(decoder, b + 2, i - 2, i + 1, c);
      if (c < 0x20 || c > 0x3F) return Swallow(i);  // broken off: drop what came so far
    }
    return Incomplete;
  }
  if (second == 'O') {
    for (int i = 2; i < n; ++i) {
      unsigned char c = b[i];
      if (c >= '0' && c <= '9') continue;
      if (c < 0x40 || c > 0x7E) return Swallow(i);
      unsigned char flags = 0;
      if (i > 2) {
        Parameters p = ReadParameters(b + 2, i - 2);
        flags = ModifierFlags(p.values[0]);
      }
      DecodedKey key;
      if (LetterFinalKey(c, flags, key)) return Produce(i + 1, key);
      // The keypad's Enter in application mode.
      if (c == 'M') return Produce(i + 1, Ordinary(13, flags));
      return Swallow(i + 1);
    }
    return Incomplete;
  }
  if (second == Esc) return Produce(1, Ordinary(Esc));
  DecodedKey key;
  if (AltCharacter(second, 0, key)) return Produce(2, key);
  return Swallow(2);
}

Parse ParseFront(KeyDecoder& decoder, const unsigned char* b, int n) {
  unsigned char c = b[0];
  if (c == Esc) return ParseEscape(decoder, b, n);
  // Bytes of typed text beyond ASCII pass as they are: names are byte
  // strings, so a UTF-8 name typed here must reach the file system exactly
  // as the terminal sent it. The input field gathers the bytes of one
  // UTF-8 sequence into one character.
  if (c >= 0x80) return Produce(1, Ordinary(c));
  if (c == 0) return Swallow(1);  // Ctrl+Space: a lone 0 would start an extended key
  if (c == decoder.eraseChar) return Produce(1, Ordinary(8));
  if (c == 8 || c == 127) return Produce(1, Ordinary(127, ShiftFlagCtrl));
  if (c == 9 || c == 10 || c == 13) return Produce(1, Ordinary(c));
  if (c < 32) return Produce(1, Ordinary(c, ShiftFlagCtrl));
  return Produce(1, Ordinary(c));
}

}  // namespace

void ResetKeyDecoder(KeyDecoder& decoder, unsigned char eraseChar) {
  std::memset(&decoder, 0, sizeof decoder);
  decoder.eraseChar = eraseChar;
}

int DecodeKeyBytes(KeyDecoder& decoder, const unsigned char* bytes, int count, int64_t nowMs,
                   DecodedKey* out) {
  // An Esc that has waited its time out is the Esc key, whatever comes now.
  int produced = FlushKeyDecoder(decoder, nowMs, false, out);
  for (int i = 0; i < count; ++i) {
    if (decoder.discarding) {
      if (bytes[i] >= 0x20 && bytes[i] <= 0x7E) {
        if (bytes[i] >= 0x40) decoder.discarding = false;  // its final byte
        continue;
      }
      decoder.discarding = false;
    }
    if (decoder.pendingCount == 0) decoder.pendingSinceMs = nowMs;
    if (decoder.pendingCount == KeyDecoderPendingSize) {
      // A sequence this long is nothing we know: the rest of it goes too.
      decoder.pendingCount = 0;
      if (bytes[i] >= 0x20 && bytes[i] < 0x40) {
        decoder.discarding = true;
        continue;
      }
      if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) continue;
      decoder.pendingSinceMs = nowMs;
    }
    decoder.pending[decoder.pendingCount++] = bytes[i];
    while (decoder.pendingCount > 0) {
      Parse parse = ParseFront(decoder, decoder.pending, decoder.pendingCount);
      if (parse.consumed == 0) break;
      if (parse.produced) out[produced++] = parse.key;
      decoder.pendingCount -= parse.consumed;
      std::memmove(decoder.pending, decoder.pending + parse.consumed,
                   static_cast<size_t>(decoder.pendingCount));
    }
  }
  return produced;
}

int FlushKeyDecoder(KeyDecoder& decoder, int64_t nowMs, bool inputEnded, DecodedKey* out) {
  if (decoder.pendingCount == 0) return 0;
  if (!inputEnded && nowMs - decoder.pendingSinceMs < LoneEscMs) return 0;
  bool loneEsc = decoder.pendingCount == 1 && decoder.pending[0] == Esc;
  decoder.pendingCount = 0;
  if (!loneEsc) return 0;
  out[0] = Ordinary(Esc);
  return 1;
}

int KeyDecoderWaitMs(const KeyDecoder& decoder, int64_t nowMs) {
  if (decoder.pendingCount == 0) return -1;
  int64_t left = decoder.pendingSinceMs + LoneEscMs - nowMs;
  return left < 0 ? 0 : static_cast<int>(left);
}
