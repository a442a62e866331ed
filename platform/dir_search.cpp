/*
 * Walks one directory and returns the entries that match a wildcard pattern, and also converts
 * file times and hands out memory blocks against a budget. FindFirstEntry splits the path, opens
 * the directory and stores the search's state in DirSearch; it and FindNextEntry then share
 * NextMatch, which reads on to the next acceptable entry. The directory is closed when the entries
 * run out, when the search is started again or when the DirSearch is destroyed.
 */
#include "platform/dir_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

unsigned char Lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// One part (name or extension) against its pattern part, as the PC's
// fixed-width fields did it: "*" fills the rest of the field with "?", and
// "?" also matches the blanks that padded a short name.
bool MatchPart(std::string_view pattern, std::string_view part) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    unsigned char p = static_cast<unsigned char>(pattern[i]);
    if (p == '*') return true;
    if (i >= part.size()) {
      if (p != '?') return false;
      continue;
    }
    if (p != '?' && Lower(p) != Lower(static_cast<unsigned char>(part[i]))) return false;
  }
  // Without a "*", a part longer than its pattern fails. An empty extension pattern therefore
  // accepts only names without an extension: "*" rejects "part.nc", while "*.*" accepts both
  // "part.nc" and "part".
  return part.size() <= pattern.size();
}

// Name part and extension (without its dot); a leading "." belongs to the
// name, and "." and ".." have no extension.
void SplitName(std::string_view name, std::string_view& base, std::string_view& extension) {
  // The last dot splits the name: "a.tar.gz" gives "a.tar" and "gz".
  size_t dot = name.rfind('.');
  if (name == "." || name == ".." || dot == std::string_view::npos || dot == 0) {
    base = name;
    extension = {};
    return;
  }
  base = name.substr(0, dot);
  extension = name.substr(dot + 1);
}

// Reads entries until one matches; fills result from it.
bool NextMatch(DirSearch& search, SearchResult& result) {
  if (search.dir == nullptr) return false;
  DIR* dir = static_cast<DIR*>(search.dir);
  int fd = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    bool dots = name == "." || name == "..";
    if (name[0] == '.' && !dots) continue;  // hidden
    if (name == ".." && search.atRoot) continue;
    if (!MatchesPattern(View(search.pattern), name)) continue;
    struct stat info;
    // Asked relative to the open directory, so the working directory does not matter. Links are
    // followed: a link to a directory is listed as a directory.
    if (fstatat(fd, entry->d_name, &info, 0) != 0) continue;  // a link to nothing
    if (S_ISDIR(info.st_mode)) {
      if ((search.attributes & DirectoryAttr) == 0) continue;
      result.attr = DirectoryAttr;
      result.size = 0;
    } else if (S_ISREG(info.st_mode)) {
      bool writable = faccessat(fd, entry->d_name, W_OK, 0) == 0;
      result.attr = writable ? ArchiveAttr : ArchiveAttr | ReadOnlyAttr;
      result.size = static_cast<int64_t>(info.st_size);
    } else {
      continue;  // devices, pipes and sockets are not files to convert
    }
    result.time = static_cast<int64_t>(info.st_mtim.tv_sec);
    result.name = MakeText(name);
    return true;
  }
  // Closes the directory at once; further calls then stop at the null check above and return
  // false.
  EndDirSearch(search);
  return false;
}

}  // namespace

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  std::string_view patternBase, patternExtension, base, extension;
  SplitName(pattern, patternBase, patternExtension);
  SplitName(name, base, extension);
  return MatchPart(patternBase, base) && MatchPart(patternExtension, extension);
}

DirSearch::~DirSearch() {
  EndDirSearch(*this);
}

bool FindFirstEntry(DirSearch& search, const TextString& pattern, int attributes,
                    SearchResult& result) {
  EndDirSearch(search);
  std::string_view whole = View(pattern);
  size_t slash = whole.rfind('/');
  std::string directory =
      slash == std::string_view::npos ? "." : std::string(whole.substr(0, slash + 1));
  search.pattern = MakeText(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
  search.atRoot = directory == "/";
  search.attributes = attributes;
  search.dir = opendir(directory.c_str());
  // Taken right after opendir, before another call can change errno. A false result with openError
  // 0 means that nothing matched, not that the directory failed to open.
  search.openError = search.dir == nullptr ? errno : 0;
  return NextMatch(search, result);
}

bool FindNextEntry(DirSearch& search, SearchResult& result) {
  return NextMatch(search, result);
}

int DirSearchError(const DirSearch& search) {
  return search.openError;
}

void EndDirSearch(DirSearch& search) {
  if (search.dir != nullptr) closedir(static_cast<DIR*>(search.dir));
  // Nulling the handle makes a second call harmless, as when the destructor runs after the entries
  // ran out.
  search.dir = nullptr;
}

TimeStamp UnpackTimeStamp(int64_t packed) {
  time_t seconds = static_cast<time_t>(packed);
  tm local = {};
  // A time whose year does not fit the calendar fields comes back as the start of 1970.
  if (localtime_r(&seconds, &local) == nullptr) return {1970, 1, 1, 0, 0, 0};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

int64_t PackTimeStamp(const TimeStamp& stamp) {
  tm local = {};
  local.tm_year = stamp.year - 1900;
  local.tm_mon = stamp.month - 1;
  local.tm_mday = stamp.day;
  local.tm_hour = stamp.hour;
  local.tm_min = stamp.minute;
  local.tm_sec = stamp.second;
  // A negative value lets mktime work out whether daylight saving time applies on that date, as
  // the stamp does not say.
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

void* GetMemory(ListMemory& memory, size_t bytes) {
  // The budget counts blocks, not bytes, and only a successful allocation uses it up.
  if (memory.blocksHeld >= memory.blockBudget) return nullptr;
  void* block = std::malloc(bytes);
  if (block != nullptr) ++memory.blocksHeld;
  return block;
}

void ReleaseMemory(ListMemory& memory, void* block) {
  // Null returns before the count is lowered, so releasing the result of a failed GetMemory leaves
  // the budget right.
  if (block == nullptr) return;
  std::free(block);
  --memory.blocksHeld;
}

bool MemoryNearlyExhausted(const ListMemory& memory) {
  // True exactly when the next GetMemory would be refused by the budget.
  return memory.blocksHeld >= memory.blockBudget;
}
