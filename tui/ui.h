// What the user interface works on: the screen (with the snapshot and the
// cursor slots kept for it), the input (keys and mouse reports from one
// queue) and the mouse. A value: the program run owns one and hands it to
// every screen, prompt, question and picker; a test makes its own.
#pragma once

#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "tui/mouse.h"
#include "tui/screen.h"

struct Ui {
  Screen screen;
  ScreenModule saved;
  ColorScheme colors;
  Input input;
  Mouse mouse;
  // What the beeps and delays wait on (tests make it a fake one).
  Clock clock;
  // Whether Ctrl was held while the key arrived, as last sampled by WaitForKey.
  bool ctrlDown = false;
  // The input field: when set, the first typed character replaces the whole
  // text. The field only ever clears it; callers set it before each call.
  bool clearOnFirstKey = false;
  // The entries a directory list of the picker may hold (tests set fewer).
  int listEntryBudget = DefaultListBlockBudget;
};
