// The one-line input field in which file names are edited.
#pragma once

#include "base/strings.h"
#include "tui/keys.h"

// Edits text in the field from column to endColumn (0: no fixed end) of row,
// the cursor starting at cursorColumn; returns the edited text and leaves
// the key that ended the field in key; when the input ended instead, key is
// NoKey and ReadEnded(key) holds.
TextString EditField(Ui& ui, int column, int row, int attribute, int endColumn, int cursorColumn,
                     const TextString& text, KeyCode& key);
