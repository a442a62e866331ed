// The one-line input field in which file names are edited.
#pragma once

#include "base/strings.h"
#include "tui/keys.h"

// When set, the first typed character replaces the whole text. The field
// only ever clears it; callers set it before each call.
extern bool ClearOnFirstKey;

void ResetInputField();

// Edits text in the field from column to endColumn (0: no fixed end) of row,
// the cursor starting at cursorColumn; returns the edited text and leaves
// the key that ended the field in key; when the input ended instead, key is
// NoKey and ReadEnded(key) holds.
TextString EditField(int column, int row, int attribute, int endColumn, int cursorColumn,
                     const TextString& text, KeyCode& key);
