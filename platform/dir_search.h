// Directory search as the PC's DOS offered it, made on a POSIX directory:
// a pattern with PC wildcards, one result per call, the PC attribute byte;
// the local time of a time stamp; and the memory that directory lists take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/strings.h"

inline constexpr uint8_t ReadOnlyAttr = 1;
inline constexpr uint8_t DirectoryAttr = 16;
inline constexpr uint8_t ArchiveAttr = 32;
// Ordinary files and directories: what the program always asks for.
inline constexpr int FilesAndDirectories = DirectoryAttr | ArchiveAttr;

struct SearchResult {
  // 16 a directory, 32 a regular file, 33 a regular file the user cannot write.
  uint8_t attr;
  int64_t time;  // modification time; only UnpackTimeStamp looks inside
  int64_t size;  // bytes; 0 for directories
  TextString name;
};

// One directory search in progress (its directory stays open until the
// search ends, or the value goes).
struct DirSearch {
  void* dir = nullptr;  // the open directory (a DIR)
  bool atRoot = false;  // "/" has no parent to offer as ".."
  int attributes = 0;
  TextString pattern;  // the final component of the search pattern
  int openError = 0;   // the directory could not be read: why

  DirSearch() = default;
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;
  ~DirSearch();
};

// Starts a search of the directory part of pattern (up to its last "/")
// for the names that match its final component. Symbolic links are
// followed; names beginning with "." are hidden except "." and ".." (".."
// is not reported in "/", which has no parent); entries that are neither
// regular files nor directories, and links that lead nowhere, are left out.
// False when the directory cannot be read or nothing matches.
bool FindFirstEntry(DirSearch& search, const TextString& pattern, int attributes,
                    SearchResult& result);
// The next match of the search; false at its end (the search is then over).
bool FindNextEntry(DirSearch& search, SearchResult& result);
// Ends a search that was not read to its end.
void EndDirSearch(DirSearch& search);
// Why FindFirstEntry found nothing: the system's error number when its
// directory could not be read, 0 when it was read (nothing matched).
int DirSearchError(const DirSearch& search);

// PC wildcard matching, case-insensitive: the name part (up to the last ".")
// and the extension part are matched separately; "*" matches the rest of
// its part, "?" one character or the end of the part. A name without "."
// has an empty extension, so "*.*" matches every name.
bool MatchesPattern(std::string_view pattern, std::string_view name);

struct TimeStamp {
  int year, month, day, hour, minute, second;
};
// The local date and time of a time stamp.
TimeStamp UnpackTimeStamp(int64_t packed);
// A time stamp for a local date and time (tests build file times with it).
int64_t PackTimeStamp(const TimeStamp& stamp);

// Memory for the entries of one list. A request that cannot be met returns
// nullptr; the caller asks MemoryNearlyExhausted first, which becomes true
// once blockBudget blocks are held (8,192 list entries; tests set fewer).
inline constexpr int DefaultListBlockBudget = 8192;
struct ListMemory {
  int blocksHeld = 0;
  int blockBudget = DefaultListBlockBudget;
};
void* GetMemory(ListMemory& memory, size_t bytes);
void ReleaseMemory(ListMemory& memory, void* block);
bool MemoryNearlyExhausted(const ListMemory& memory);
