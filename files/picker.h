// The directory picker: lists a directory's entries matching a mask in
// columns inside a framed window and lets the user pick one.
#pragma once

#include "base/strings.h"
#include "tui/keys.h"
#include "tui/ui.h"

// How the picker ended: the chosen path, or with cancelled set, the path of
// the entry that was highlighted when it was closed; and the key it ended
// with: Enter (also for a right click), Esc (also for a middle click), or 68
// for F10 and "D".
// inputEnded: the input ended while the picker waited; nothing else counts.
struct PickedFile {
  TextString path;
  bool cancelled;
  KeyCode key;
  bool inputEnded;
};

PickedFile PickFile(Ui& ui, int left, int top, int right, int bottom, int echoColumn,
                    int echoRightColumn, int echoRow, const TextString& mask);
