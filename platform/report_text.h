// Texts for the one-line reports on stderr.
#pragma once

#include <string>
#include <string_view>

// The text with every control character (below 32, and 127) written as an
// escape (\n, \r, \t, \xHH), so that a name holding a line end still gives
// one line.
std::string EscapeControls(std::string_view text);
