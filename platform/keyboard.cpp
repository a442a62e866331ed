#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/key_decoder.h"

namespace {

constexpr int QueueCapacity = 4096;
// Bytes taken from the input source by one read.
constexpr int ReadChunkBytes = 256;

struct KeyboardState {
  InputEvent queue[QueueCapacity];
  int head;
  int count;
  int fd;
  bool ended;
  // The source is a terminal left in its line mode, which hands Enter (CR)
  // on as LF: such an LF is Enter, never a key of its own.
  bool lineFeedIsEnter;
  KeyDecoder decoder;
};

KeyboardState keyboard = {{}, 0, 0, -1, false, false, {{}, 0, 0, 127, 0, false}};

void Push(const InputEvent& event) {
  if (keyboard.count == QueueCapacity) return;  // a flood of input drops its tail
  keyboard.queue[(keyboard.head + keyboard.count) % QueueCapacity] = event;
  ++keyboard.count;
}

const InputEvent& Front() {
  return keyboard.queue[keyboard.head];
}

void Pop() {
  keyboard.head = (keyboard.head + 1) % QueueCapacity;
  --keyboard.count;
}

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PushDecoded(const DecodedKey* keys, int count) {
  for (int i = 0; i < count; ++i) {
    const DecodedKey& key = keys[i];
    if (key.kind == DecodedMouse) {
      QueueMouse(key.mouse);
    } else if (key.kind == DecodedExtended) {
      QueueExtendedKey(key.code, key.shift);
    } else {
      QueueKey(key.code, key.shift);
    }
  }
}

}  // namespace

void FillInput(int timeoutMs) {
  if (keyboard.fd < 0) {
    keyboard.ended = true;
    return;
  }
  // The decoder stores up to one key more than the bytes it is given.
  DecodedKey keys[ReadChunkBytes + 1];
  int64_t now = NowMs();
  int escWait = KeyDecoderWaitMs(keyboard.decoder, now);
  if (escWait >= 0 && escWait < timeoutMs) timeoutMs = escWait;
  pollfd p = {keyboard.fd, POLLIN, 0};
  int ready = poll(&p, 1, timeoutMs);
  if (ready <= 0) {
    int settled = FlushKeyDecoder(keyboard.decoder, NowMs(), false, keys);
    PushDecoded(keys, settled);
    return;
  }
  unsigned char bytes[ReadChunkBytes];
  ssize_t got = read(keyboard.fd, bytes, sizeof bytes);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {
    int settled = FlushKeyDecoder(keyboard.decoder, NowMs(), true, keys);
    PushDecoded(keys, settled);
    keyboard.ended = true;
    return;
  }
  if (keyboard.lineFeedIsEnter) {
    // Such a terminal hands Esc on only with the line end typed after it:
    // that line end belongs to the Esc, which then stands alone.
    ssize_t kept = 0;
    for (ssize_t i = 0; i < got; ++i) {
      if (bytes[i] == '\n' && kept > 0 && bytes[kept - 1] == 0x1B) continue;
      bytes[kept++] = bytes[i] == '\n' ? '\r' : bytes[i];
    }
    got = kept;
  }
  int decoded = DecodeKeyBytes(keyboard.decoder, bytes, static_cast<int>(got), NowMs(), keys);
  PushDecoded(keys, decoded);
}

bool KeyQueued() {
  return keyboard.count > 0 && !Front().isMouse;
}

bool InputQueued() {
  return keyboard.count > 0;
}

bool InputEnded() {
  return keyboard.count == 0 && keyboard.ended;
}

unsigned char TakeKeyCode() {
  unsigned char code = Front().code;
  Pop();
  return code;
}

void DropFrontInput() {
  if (keyboard.count > 0) Pop();
}

void ResetKeyboard() {
  keyboard.head = 0;
  keyboard.count = 0;
  keyboard.fd = -1;
  keyboard.ended = false;
  keyboard.lineFeedIsEnter = false;
  ResetKeyDecoder(keyboard.decoder);
}

void QueueKey(unsigned char code, unsigned char shift) {
  Push({false, code, shift, {}});
}

void QueueExtendedKey(unsigned char scanCode, unsigned char shift) {
  Push({false, 0, shift, {}});
  Push({false, scanCode, shift, {}});
}

void QueueMouse(const MouseReport& report) {
  // Pointer motion comes as a stream of reports: one waiting report with the
  // same buttons is moved instead of queueing another, so that motion never
  // floods the queue and no press or release is lost.
  if (keyboard.count > 0) {
    InputEvent& last = keyboard.queue[(keyboard.head + keyboard.count - 1) % QueueCapacity];
    if (last.isMouse && last.mouse.buttons == report.buttons) {
      last.mouse = report;
      return;
    }
  }
  Push({true, 0, 0, report});
}

void ScriptKeys(std::string_view codes, unsigned char shift) {
  for (char c : codes) QueueKey(static_cast<unsigned char>(c), shift);
}

void InputFromFd(int fd, unsigned char eraseChar) {
  keyboard.fd = fd;
  keyboard.ended = false;
  termios mode;
  keyboard.lineFeedIsEnter = fd >= 0 && isatty(fd) && tcgetattr(fd, &mode) == 0 &&
                             (mode.c_lflag & ICANON) != 0 && (mode.c_iflag & ICRNL) != 0;
  ResetKeyDecoder(keyboard.decoder, eraseChar);
}

unsigned char ShiftFlags() {
  return KeyQueued() ? Front().shift : 0;
}

bool TakeMouseReport(MouseReport& report) {
  if (keyboard.count == 0) FillInput(0);
  if (keyboard.count == 0 || !Front().isMouse) return false;
  report = Front().mouse;
  Pop();
  return true;
}
