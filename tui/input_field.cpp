#include "tui/input_field.h"

#include "platform/keyboard.h"

bool ClearOnFirstKey = false;

void ResetInputField() {
  ClearOnFirstKey = false;
}

// Placeholder until the field lands: accepts the text as it stands.
TextString EditField(int, int, int, int, int, const TextString& text, KeyCode& key) {
  key = ReadKeyCode();
  return text;
}
