// Terminal input bytes to the PC's key codes and mouse reports. The decoder
// is pure: bytes go in with the time they arrived, decoded keys come out.
// An escape sequence split over several reads is put together; a lone Esc
// is told from the start of a sequence by the time that passes after it.
#pragma once

#include <cstdint>

// Mouse reports, in the driver's units (8 per cell).
struct MouseReport {
  uint8_t buttons;  // bit 0 left, bit 1 right, bit 2 middle
  int16_t x;
  int16_t y;
};

// Bits of the shift flags byte that the decoder reports.
inline constexpr unsigned char ShiftFlagShift = 0x02;
inline constexpr unsigned char ShiftFlagCtrl = 0x04;
inline constexpr unsigned char ShiftFlagAlt = 0x08;

// How long after an Esc nothing may follow for it to count as the Esc key.
inline constexpr int LoneEscMs = 30;

enum DecodedKind : uint8_t { DecodedOrdinary, DecodedExtended, DecodedMouse };

struct DecodedKey {
  DecodedKind kind;
  unsigned char code;  // the character code, or the scan code of an extended key
  unsigned char shift;
  MouseReport mouse;
};

inline constexpr int KeyDecoderPendingSize = 64;

struct KeyDecoder {
  unsigned char pending[KeyDecoderPendingSize];  // the start of an unfinished sequence
  int pendingCount;
  int64_t pendingSinceMs;
  unsigned char eraseChar;  // the terminal's erase character: Backspace
  uint8_t mouseButtons;     // buttons held, as the mouse reports left them
  bool discarding;          // inside a sequence too long to keep: dropped to its end
};

void ResetKeyDecoder(KeyDecoder& decoder, unsigned char eraseChar = 127);

// Decodes bytes that arrived at nowMs; returns the number of keys stored in
// out, which must have room for count + 1.
int DecodeKeyBytes(KeyDecoder& decoder, const unsigned char* bytes, int count, int64_t nowMs,
                   DecodedKey* out);
// Settles an unfinished sequence once LoneEscMs have passed since it began
// (or at once when the input has ended): a lone Esc becomes 27, anything
// else is dropped. Returns the number of keys stored in out (room for 1).
int FlushKeyDecoder(KeyDecoder& decoder, int64_t nowMs, bool inputEnded, DecodedKey* out);
// Milliseconds until FlushKeyDecoder would settle something, or -1.
int KeyDecoderWaitMs(const KeyDecoder& decoder, int64_t nowMs);
