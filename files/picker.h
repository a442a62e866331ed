// The directory picker: lists a directory's entries matching a mask in
// columns inside a framed window and lets the user pick one.
#pragma once

#include "base/strings.h"

void ResetPicker();

// Returns the chosen path, or with cancelled set, the path of the entry that
// was highlighted when the picker was closed.
TextString PickFile(int left, int top, int right, int bottom, int echoColumn, int echoRightColumn,
                    int echoRow, bool& cancelled, const TextString& mask);
