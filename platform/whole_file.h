// Whole files written and removed at once, outside the conversion: the
// report of a run, an NCI file that --strict refuses.
#pragma once

#include <string>
#include <string_view>

// Creates or replaces the file with the bytes; 0 or the system's error
// number (of the opening, a write or the close).
int WriteWholeFile(const std::string& name, std::string_view bytes);
// 0 or the system's error number.
int RemoveFile(const std::string& name);
// Seconds on a clock that only goes forward, for timing a conversion.
double MonotonicSeconds();
