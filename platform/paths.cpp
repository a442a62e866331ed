#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

std::string ExpandPathUncut(std::string_view name, std::string_view currentDir,
                            std::string_view homeDir) {
  std::string full;
  if (name.substr(0, 2) == "~/" || name == "~") {
    full = std::string(homeDir) + "/" + std::string(name.substr(name.size() > 1 ? 2 : 1));
  } else if (!name.empty() && name[0] == '/') {
    full = std::string(name);
  } else {
    full = std::string(currentDir) + "/" + std::string(name);
  }
  // Walk the components, keeping a stack of directory names in `result`.
  std::string result = "/";
  bool endsAsDirectory = full.empty() || full.back() == '/';
  size_t position = 0;
  while (position <= full.size()) {
    size_t slash = full.find('/', position);
    if (slash == std::string::npos) slash = full.size();
    std::string_view part(full.data() + position, slash - position);
    bool last = slash == full.size();
    if (part.empty() || part == ".") {
      if (last) endsAsDirectory = true;
    } else if (part == "..") {
      if (result.size() > 1) {
        result.pop_back();
        result.erase(result.rfind('/') + 1);
      }
      if (last) endsAsDirectory = true;
    } else {
      result += part;
      if (!last) result += '/';
    }
    position = slash + 1;
  }
  if (endsAsDirectory && result.back() != '/') result += '/';
  return result;
}

std::string ExpandPathUncut(std::string_view name) {
  char current[PATH_MAX];
  // A current directory without a name (removed, or deeper than PATH_MAX)
  // is still reachable through the kernel's link to it: a file made in a
  // removed folder then fails as it should, instead of landing in "/".
  const char* cwd = getcwd(current, sizeof current) ? current : "/proc/self/cwd";
  // Without HOME the shell takes the home from the password database.
  const char* home = std::getenv("HOME");
  if (home == nullptr) {
    const passwd* user = getpwuid(getuid());
    home = user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "/";
  }
  return ExpandPathUncut(name, cwd, home);
}

TextString ExpandPath(const TextString& name) {
  return MakeText(ExpandPathUncut(View(name)));
}

PathParts SplitPath(const TextString& path) {
  PathParts parts;
  int lastSlash = -1;
  for (int i = 0; i < path.length; ++i) {
    if (path.chars[i] == '/') lastSlash = i;
  }
  parts.dir = SubText(path, 0, lastSlash + 1);
  TextString final = SubText(path, lastSlash + 1, path.length);
  int dot = -1;
  for (int i = final.length - 1; i > 0; --i) {  // a leading "." belongs to the name
    if (final.chars[i] == '.') {
      dot = i;
      break;
    }
  }
  if (dot < 0) {
    parts.name = final;
  } else {
    parts.name = SubText(final, 0, dot);
    parts.ext = SubText(final, dot, final.length);
  }
  return parts;
}
