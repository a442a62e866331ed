// The directory list behind the picker: the entries of one directory that
// match the picker's mask, in a circular doubly linked list (DirList) kept
// in display order as they arrive, and the size, date and time line shown
// for the highlighted entry.
#pragma once

#include <cstdint>

#include "base/strings.h"
#include "platform/dir_search.h"

struct DirEntry {
  uint8_t attr;  // DirectoryAttr (16) exactly: a directory; anything else a file
  int64_t time;  // as the search reported it
  int64_t size;
  TextString name;  // the real name, however long; the picker shortens it for display
  DirEntry* next;   // listHead after the last entry
  DirEntry* prev;   // listHead before the first entry
};

// The list area, inclusive; the frame lies one cell outside it.
struct PickerWindowRect {
  int left, top, right, bottom;
};
extern PickerWindowRect PickerWindow;

// DirList: the never-shown head entry (empty name, size 0) and its circle.
extern DirEntry* listHead;
// While reading: the entry being inserted. While shown: the entry after the
// last one drawn (listHead when the drawing reached the end).
extern DirEntry* currentEntry;
// Entries added by the latest reading.
extern int entryCount;
// The directory and wildcard pattern being listed. Linux paths run to 255
// characters, so it holds as much as a path does.
extern TextString listMask;
// The path of the highlighted entry (set by the picker).
extern TextString pickedPath;

// Frees any list and puts the list state back to its start.
void ResetDirList();

void CreateList();
void FreeList();
// Normalises listMask, shows the reading title, reads the matching entries
// with a running count on the frame's bottom edge.
void ReadDirectory();
// False only when memory ran short (reading stops); true also for a
// result that is skipped.
bool AddEntry(const SearchResult& result);
// Puts currentEntry, just filled, at its place in the list.
void InsertSorted();
// Tests: false makes every insertion walk the list from its start;
// true lets it find the same place through an index.
void UseListIndex(bool enabled);
// Positive exactly when a comes after b: character codes, then length.
int CompareNames(const TextString& a, const TextString& b);
// Links e in ahead of p.
void InsertBefore(DirEntry* p, DirEntry* e);
// The information line for pickedPath, or empty when no listed entry is it.
TextString EntryInfoText();
TextString DateText(const TimeStamp& stamp);
TextString TimeText(const TimeStamp& stamp);
