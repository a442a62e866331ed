// What the user interface works on besides the screen: the input (keys and
// mouse reports from one queue) and the mouse. A value: the program run
// owns one and hands it to every prompt, question and picker; a test makes
// its own.
#pragma once

#include "platform/keyboard.h"
#include "tui/mouse.h"

struct Ui {
  Input input;
  Mouse mouse;
  // Whether Ctrl was held while the key arrived, as last sampled by WaitForKey.
  bool ctrlDown = false;
  // The input field: when set, the first typed character replaces the whole
  // text. The field only ever clears it; callers set it before each call.
  bool clearOnFirstKey = false;
};
