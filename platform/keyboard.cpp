#include "platform/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/program.h"
#include "platform/terminal.h"

namespace {

constexpr int QueueCapacity = 4096;

struct KeyboardState {
  InputEvent queue[QueueCapacity];
  int head;
  int count;
  int fd;
  bool ended;
};

KeyboardState keyboard = {{}, 0, 0, -1, false};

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

// Reads what the source has (waiting up to timeoutMs) into the queue.
void Fill(int timeoutMs) {
  if (keyboard.fd < 0) {
    keyboard.ended = true;
    return;
  }
  pollfd p = {keyboard.fd, POLLIN, 0};
  int ready = poll(&p, 1, timeoutMs);
  if (ready <= 0) return;
  unsigned char bytes[256];
  ssize_t got = read(keyboard.fd, bytes, sizeof bytes);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {
    keyboard.ended = true;
    return;
  }
  for (ssize_t i = 0; i < got; ++i) Push({false, bytes[i], 0, {}});
}

[[noreturn]] void InputEnded() {
  ReportMessage("Input ended while waiting for a key");
  ExitProgram(1);
}

bool KeyAtFront() {
  return keyboard.count > 0 && !Front().isMouse;
}

}  // namespace

void ResetKeyboard() {
  keyboard = {{}, 0, 0, -1, false};
}

void QueueKey(unsigned char code, unsigned char shift) {
  Push({false, code, shift, {}});
}

void QueueExtendedKey(unsigned char scanCode, unsigned char shift) {
  Push({false, 0, shift, {}});
  Push({false, scanCode, shift, {}});
}

void QueueMouse(const MouseReport& report) {
  Push({true, 0, 0, report});
}

void ScriptKeys(std::string_view codes, unsigned char shift) {
  for (char c : codes) QueueKey(static_cast<unsigned char>(c), shift);
}

void InputFromFd(int fd) {
  keyboard.fd = fd;
  keyboard.ended = false;
}

bool KeyWaiting() {
  if (KeyAtFront()) return true;
  if (keyboard.count > 0) return false;  // a mouse report is next
  PresentScreen();
  Fill(10);
  if (keyboard.count == 0 && keyboard.ended) InputEnded();
  return KeyAtFront();
}

unsigned char ReadKeyCode() {
  while (!KeyAtFront()) {
    if (keyboard.count > 0) Pop();  // a key read skips a pending mouse report
    if (keyboard.count == 0) {
      PresentScreen();
      Fill(100);
      if (keyboard.count == 0 && keyboard.ended) InputEnded();
    }
  }
  unsigned char code = Front().code;
  Pop();
  return code;
}

unsigned char ShiftFlags() {
  return KeyAtFront() ? Front().shift : 0;
}

bool TakeMouseReport(MouseReport& report) {
  if (keyboard.count == 0) Fill(0);
  if (keyboard.count == 0 || !Front().isMouse) return false;
  report = Front().mouse;
  Pop();
  return true;
}
