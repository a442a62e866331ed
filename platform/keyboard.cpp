#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/key_decoder.h"

namespace {

// Bytes taken from the input source by one read.
constexpr int ReadChunkBytes = 256;
constexpr int QueueCapacity = InputQueueCapacity;

void Push(Input& input, const InputEvent& event) {
  if (input.count == QueueCapacity) return;  // a flood of input drops its tail
  input.queue[(input.head + input.count) % QueueCapacity] = event;
  ++input.count;
}

const InputEvent& Front(const Input& input) {
  return input.queue[input.head];
}

void Pop(Input& input) {
  input.head = (input.head + 1) % QueueCapacity;
  --input.count;
}

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PushDecoded(Input& input, const DecodedKey* keys, int count) {
  for (int i = 0; i < count; ++i) {
    const DecodedKey& key = keys[i];
    if (key.kind == DecodedMouse) {
      QueueMouse(input, key.mouse);
    } else if (key.kind == DecodedExtended) {
      QueueExtendedKey(input, key.code, key.shift);
    } else {
      QueueKey(input, key.code, key.shift);
    }
  }
}

}  // namespace

void FillInput(Input& input, int timeoutMs) {
  if (input.fd < 0) {
    input.ended = true;
    return;
  }
  // The decoder stores up to one key more than the bytes it is given.
  DecodedKey keys[ReadChunkBytes + 1];
  int64_t now = NowMs();
  int escWait = KeyDecoderWaitMs(input.decoder, now);
  if (escWait >= 0 && escWait < timeoutMs) timeoutMs = escWait;
  pollfd p = {input.fd, POLLIN, 0};
  int ready = poll(&p, 1, timeoutMs);
  if (ready <= 0) {
    int settled = FlushKeyDecoder(input.decoder, NowMs(), false, keys);
    PushDecoded(input, keys, settled);
    return;
  }
  unsigned char bytes[ReadChunkBytes];
  ssize_t got = read(input.fd, bytes, sizeof bytes);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {
    int settled = FlushKeyDecoder(input.decoder, NowMs(), true, keys);
    PushDecoded(input, keys, settled);
    input.ended = true;
    return;
  }
  if (input.lineFeedIsEnter) {
    // Such a terminal hands Esc on only with the line end typed after it:
    // that line end belongs to the Esc, which then stands alone.
    ssize_t kept = 0;
    for (ssize_t i = 0; i < got; ++i) {
      if (bytes[i] == '\n' && kept > 0 && bytes[kept - 1] == 0x1B) continue;
      bytes[kept++] = bytes[i] == '\n' ? '\r' : bytes[i];
    }
    got = kept;
  }
  int decoded = DecodeKeyBytes(input.decoder, bytes, static_cast<int>(got), NowMs(), keys);
  PushDecoded(input, keys, decoded);
}

bool KeyQueued(const Input& input) {
  return input.count > 0 && !Front(input).isMouse;
}

bool InputQueued(const Input& input) {
  return input.count > 0;
}

bool InputEnded(const Input& input) {
  return input.count == 0 && input.ended;
}

unsigned char TakeKeyCode(Input& input) {
  unsigned char code = Front(input).code;
  Pop(input);
  return code;
}

void DropFrontInput(Input& input) {
  if (input.count > 0) Pop(input);
}

void QueueKey(Input& input, unsigned char code, unsigned char shift) {
  Push(input, {false, code, shift, {}});
}

void QueueExtendedKey(Input& input, unsigned char scanCode, unsigned char shift) {
  Push(input, {false, 0, shift, {}});
  Push(input, {false, scanCode, shift, {}});
}

void QueueMouse(Input& input, const MouseReport& report) {
  // Pointer motion comes as a stream of reports: one waiting report with the
  // same buttons is moved instead of queueing another, so that motion never
  // floods the queue and no press or release is lost.
  if (input.count > 0) {
    InputEvent& last = input.queue[(input.head + input.count - 1) % QueueCapacity];
    if (last.isMouse && last.mouse.buttons == report.buttons) {
      last.mouse = report;
      return;
    }
  }
  Push(input, {true, 0, 0, report});
}

void ScriptKeys(Input& input, std::string_view codes, unsigned char shift) {
  for (char c : codes) QueueKey(input, static_cast<unsigned char>(c), shift);
}

void InputFromFd(Input& input, int fd, unsigned char eraseChar) {
  input.fd = fd;
  input.ended = false;
  termios mode;
  input.lineFeedIsEnter = fd >= 0 && isatty(fd) && tcgetattr(fd, &mode) == 0 &&
                          (mode.c_lflag & ICANON) != 0 && (mode.c_iflag & ICRNL) != 0;
  ResetKeyDecoder(input.decoder, eraseChar);
}

unsigned char ShiftFlags(const Input& input) {
  return KeyQueued(input) ? Front(input).shift : 0;
}

bool TakeMouseReport(Input& input, MouseReport& report) {
  if (input.count == 0) FillInput(input, 0);
  if (input.count == 0 || !Front(input).isMouse) return false;
  report = Front(input).mouse;
  Pop(input);
  return true;
}
