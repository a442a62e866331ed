#include "files/picker.h"

void ResetPicker() {}

// Placeholder until the picker lands: cancels at once.
TextString PickFile(int, int, int, int, int, int, int, bool& cancelled, const TextString& mask) {
  cancelled = true;
  return mask;
}
