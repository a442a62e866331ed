// Path names: making a full path and splitting it into directory, name and
// extension. Paths are POSIX: "/" separates directories, case is kept, and
// names are not cut to the PC's 8.3 form.
#pragma once

#include <string>
#include <string_view>

#include "base/strings.h"

// An absolute path: relative names are taken from the current directory, a
// leading "~/" from the home directory; "." components are dropped and ".."
// removes the directory before it, never above "/". A name that ends in "/",
// "." or ".." (or is empty) gives a directory path ending in "/".
TextString ExpandPath(const TextString& name);
// The same full path, not cut to a text string's 255 characters, so that a
// caller can refuse a name that would not fit instead of using another.
std::string ExpandPathUncut(std::string_view name);
// The same with the current and home directories given: pure.
std::string ExpandPathUncut(std::string_view name, std::string_view currentDir,
                            std::string_view homeDir);
// A path's parts.
struct PathParts {
  TextString dir;   // up to and including the last "/"
  TextString name;  // from there up to the last "." of the final component
  TextString ext;   // that "." and the rest (empty when there is none)
};
PathParts SplitPath(const TextString& path);
