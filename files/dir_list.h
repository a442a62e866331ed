// The directory list behind the picker: the entries of one directory that
// match the picker's mask, in a circular doubly linked list (DirList) kept
// in display order as they arrive, and the size, date and time line shown
// for the highlighted entry.
#pragma once

#include <cstdint>

#include "base/strings.h"
#include "platform/dir_search.h"
#include "tui/ui.h"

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

// The walk of the insertion rule is quadratic: 8,192 entries would take a
// good part of a second. While every entry is a directory (16), a file (32)
// or a read-only file (33), which is all the search reports, the rule keeps
// each of the three in name order in the list and every directory ahead of
// every file of 32; so the first later name of a kind is its upper bound
// among the kind's entries, and a directory with no later directory goes
// ahead of the first file of 32. One sorted array per kind finds that place
// by bisection. Any other attribute switches the index off for the rest of
// the list.
struct ListIndex {
  bool valid = false;
  bool enabled = true;  // tests switch it off to compare with the walk
  int count[3] = {};
  DirEntry* sorted[3][DefaultListBlockBudget];
};

// One directory list and what the picker shows of it. Large (the index):
// the picker makes one for each time it runs.
struct DirList {
  PickerWindowRect window = {5, 10, 75, 19};
  // The never-shown head entry (empty name, size 0) and its circle; null
  // while no list is made.
  DirEntry* listHead = nullptr;
  // While reading: the entry being inserted. While shown: the entry after
  // the last one drawn (listHead when the drawing reached the end).
  DirEntry* currentEntry = nullptr;
  // Entries added by the latest reading.
  int entryCount = 0;
  // The directory and wildcard pattern being listed. Linux paths run to 255
  // characters, so it holds as much as a path does.
  TextString listMask;
  // The path of the highlighted entry (set by the picker).
  TextString pickedPath;
  DirEntry head = {};  // the head never leaves here, so making a list cannot fail
  ListIndex index;
  ListMemory memory;  // the entries' blocks

  DirList() = default;
  DirList(const DirList&) = delete;
  DirList& operator=(const DirList&) = delete;
  ~DirList();  // frees the entries
};

void CreateList(DirList& list);
void FreeList(DirList& list);
// Normalises listMask, shows the reading title, reads the matching entries
// with a running count on the frame's bottom edge. When memory runs short
// the reading stops with the "Too Many Files" notice, which waits for Esc:
// false when the input ended there.
bool ReadDirectory(DirList& list, Ui& ui);
// False only when memory ran short; true also for a result that is skipped.
bool AddEntry(DirList& list, const SearchResult& result);
// Puts currentEntry, just filled, at its place in the list.
void InsertSorted(DirList& list);
// Tests: false makes every insertion walk the list from its start;
// true lets it find the same place through an index.
void UseListIndex(DirList& list, bool enabled);
// Positive exactly when a comes after b: character codes, then length.
int CompareNames(const TextString& a, const TextString& b);
// Links e in ahead of p.
void InsertBefore(DirEntry* p, DirEntry* e);
// The information line for pickedPath, or empty when no listed entry is it.
TextString EntryInfoText(const DirList& list);
TextString DateText(const TimeStamp& stamp);
TextString TimeText(const TimeStamp& stamp);
