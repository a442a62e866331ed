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

// Back to the start: empty queue, the input source detached.
void ResetKeyboard();

// A key code is at the front of the queue.
bool KeyQueued();
// Anything (a key code or a mouse report) is queued.
bool InputQueued();
// Nothing is queued and the source has no more to give.
bool InputEnded();
// Reads what the source has into the queue, waiting up to timeoutMs for it
// (0: only what is there now).
void FillInput(int timeoutMs);
// Takes the key code at the front (KeyQueued must hold).
unsigned char TakeKeyCode();
// Drops the entry at the front (a key read skips a pending mouse report).
void DropFrontInput();
// The shift flags byte of the key about to be read (bit 2: Ctrl held).
unsigned char ShiftFlags();

// Adds a decoded key or mouse report to the queue (the decoder's output).
void QueueKey(unsigned char code, unsigned char shift = 0);
void QueueExtendedKey(unsigned char scanCode, unsigned char shift = 0);
void QueueMouse(const MouseReport& report);

// Tests: every byte of codes becomes one queued code with these flags.
void ScriptKeys(std::string_view codes, unsigned char shift = 0);

// The next queue entry is a mouse report: takes it and returns true.
bool TakeMouseReport(MouseReport& report);

// Where further input comes from once the queue is empty: a file descriptor
// read through the key decoder, or nothing (a script that has run out ends
// the input). InputFromFd(-1) detaches. The erase character is the byte
// that the source sends for Backspace (a terminal's VERASE).
void InputFromFd(int fd, unsigned char eraseChar = 127);
