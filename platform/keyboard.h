// The key source and the mouse reports, as the PC's keyboard BIOS and mouse
// driver delivered them. Codes come from one queue, filled by the terminal's
// key decoder, by standard input when there is no terminal (headless), or by
// a script that a test sets up. An ordinary key arrives as its character
// code, an extended key as 0 followed by its scan code.
//
// The queue never waits on its own and never touches the screen: FillInput
// reads the source when the caller asks, and the caller (tui/keys) presents
// the screen before it does, so there is one place that waits for input.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/key_decoder.h"

// Queue entries: a key code with the shift flags it arrived with, or a
// mouse report that the next read of the mouse takes.
struct InputEvent {
  bool isMouse;
  unsigned char code;
  unsigned char shift;
  MouseReport mouse;
};

inline constexpr int InputQueueCapacity = 4096;

// One input: its queue, where further input comes from, and the decoder of
// that source's bytes. A value: the program has one, a test makes its own.
struct Input {
  InputEvent queue[InputQueueCapacity];
  int head = 0;
  int count = 0;
  int fd = -1;  // -1: no source (a script that has run out ends the input)
  bool ended = false;
  // The source is a terminal left in its line mode, which hands Enter (CR)
  // on as LF: such an LF is Enter, never a key of its own.
  bool lineFeedIsEnter = false;
  KeyDecoder decoder = {{}, 0, 0, 127, 0, false};
};

// A key code is at the front of the queue.
bool KeyQueued(const Input& input);
// Anything (a key code or a mouse report) is queued.
bool InputQueued(const Input& input);
// Nothing is queued and the source has no more to give.
bool InputEnded(const Input& input);
// Reads what the source has into the queue, waiting up to timeoutMs for it
// (0: only what is there now).
void FillInput(Input& input, int timeoutMs);
// Takes the key code at the front (KeyQueued must hold).
unsigned char TakeKeyCode(Input& input);
// Drops the entry at the front (a key read skips a pending mouse report).
void DropFrontInput(Input& input);
// The shift flags byte of the key about to be read (bit 2: Ctrl held).
unsigned char ShiftFlags(const Input& input);

// Adds a decoded key or mouse report to the queue (the decoder's output).
void QueueKey(Input& input, unsigned char code, unsigned char shift = 0);
void QueueExtendedKey(Input& input, unsigned char scanCode, unsigned char shift = 0);
void QueueMouse(Input& input, const MouseReport& report);

// Tests: every byte of codes becomes one queued code with these flags.
void ScriptKeys(Input& input, std::string_view codes, unsigned char shift = 0);

// The next queue entry is a mouse report: takes it and returns true.
bool TakeMouseReport(Input& input, MouseReport& report);

// Where further input comes from once the queue is empty: a file descriptor
// read through the key decoder, or nothing (-1). The erase character is the
// byte that the source sends for Backspace (a terminal's VERASE).
void InputFromFd(Input& input, int fd, unsigned char eraseChar = 127);
