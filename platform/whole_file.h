// Whole files written and removed at once, outside the conversion: the
// report of a run, an NCI file that --strict refuses.
#pragma once

#include <string>
#include <string_view>

// Creates or replaces the file with the bytes; 0 or the system's error
// number (of the opening, a write or the close).
int WriteWholeFile(const std::string& name, std::string_view bytes);
// Seconds on a clock that only goes forward, for timing a conversion.
double MonotonicSeconds();

struct TextFile;
// After a conversion that must not leave its NCI file (--strict): closes
// the output without committing it. A safe replacement is abandoned (an
// existing file stays as it was); a file written in place is removed; a
// device, pipe or standard output has had its text already.
void DiscardOutput(TextFile& file);
