#include "files/dir_list.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/paths.h"
#include "platform/program.h"
#include "platform/terminal.h"
#include "tui/keys.h"
#include "tui/screen.h"

PickerWindowRect PickerWindow = {5, 10, 75, 19};
DirEntry* listHead = nullptr;
DirEntry* currentEntry = nullptr;
int entryCount = 0;
TextString listMask;
TextString pickedPath;

namespace {

// The head never leaves this storage, so making a list cannot fail.
DirEntry headStorage;

int WindowWidth() {
  return PickerWindow.right - PickerWindow.left;
}

// A directory's kind includes the archive bit, so files with and without it
// sort as one kind.
uint8_t Kind(uint8_t attr) {
  return static_cast<uint8_t>(attr | ArchiveAttr);
}

bool IsDirectory(const DirEntry* entry) {
  return entry->attr == DirectoryAttr;
}

// A text set into the frame's edge: a right tee opens it, a left tee closes it.
TextString FrameText(std::string_view inner) {
  TextString text;
  AppendChar(text, DoubleRightTee);
  AppendText(text, inner);
  AppendChar(text, DoubleLeftTee);
  return text;
}

void WriteCentred(int row, int attribute, const TextString& text) {
  WriteAt(PickerWindow.left + (WindowWidth() - text.length) / 2, row, attribute, 0, text);
}

TextString TwoDigits(int value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", value);
  return MakeText(digits);
}

// The place the walk of the insertion rule finds for e.
DirEntry* WalkedPlace(const DirEntry* e) {
  const bool directory = IsDirectory(e);
  // 1. A directory starts its walk at the first listed directory.
  DirEntry* p = listHead->next;
  if (directory) {
    while (p != listHead && !IsDirectory(p)) p = p->next;
    if (p == listHead) p = listHead->next;
  }
  // 2. Ahead of the first later name of its kind; a directory also ahead of
  //    the first plain archive file.
  const uint8_t kind = Kind(e->attr);
  for (; p != listHead; p = p->next) {
    if (Kind(p->attr) == kind && CompareNames(p->name, e->name) > 0) break;
    if (directory && p->attr == ArchiveAttr) break;
  }
  // 3. Reaching the head appends.
  return p;
}

// The walk is quadratic: 8,192 entries would take a good part of a second.
// While every entry is a directory (16), a file (32) or a read-only file
// (33), which is all the search reports, the rule keeps each of the three
// in name order in the list and every directory ahead of every file of 32;
// so the first later name of a kind is its upper bound among the kind's
// entries, and a directory with no later directory goes ahead of the first
// file of 32. One sorted array per kind finds that place by bisection.
// Any other attribute switches the index off for the rest of the list.
struct ListIndex {
  bool valid;
  bool enabled;  // tests switch it off to compare with the walk
  int count[3];
  DirEntry* sorted[3][DefaultListBlockBudget];
};
ListIndex listIndex = {false, true, {}, {}};

int IndexedKind(uint8_t attr) {
  switch (attr) {
    case DirectoryAttr:
      return 0;
    case ArchiveAttr:
      return 1;
    case ArchiveAttr | ReadOnlyAttr:
      return 2;
    default:
      return -1;
  }
}

// The first position of the kind's array whose name comes after e's.
int UpperBound(int kind, const DirEntry* e) {
  int low = 0;
  int high = listIndex.count[kind];
  while (low < high) {
    int middle = (low + high) / 2;
    if (CompareNames(listIndex.sorted[kind][middle]->name, e->name) > 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

void ClearIndex() {
  listIndex.valid = listIndex.enabled;
  listIndex.count[0] = listIndex.count[1] = listIndex.count[2] = 0;
}

}  // namespace

void ResetDirList() {
  if (listHead != nullptr) FreeList();
  UseListIndex(true);
  PickerWindow = {5, 10, 75, 19};
  currentEntry = nullptr;
  entryCount = 0;
  listMask = TextString{};
  pickedPath = TextString{};
}

void CreateList() {
  if (listHead != nullptr) FreeList();
  listHead = &headStorage;
  listHead->attr = 0;
  listHead->time = 0;
  listHead->size = 0;
  listHead->name = TextString{};
  listHead->next = listHead;
  listHead->prev = listHead;
  currentEntry = listHead;
  ClearIndex();
}

void FreeList() {
  if (listHead == nullptr) return;
  while (listHead->next != listHead) {
    DirEntry* entry = listHead->next;
    entry->next->prev = entry->prev;
    entry->prev->next = entry->next;
    entry->~DirEntry();
    ReleaseMemory(entry);
  }
  listHead = nullptr;
  currentEntry = nullptr;
  ClearIndex();
}

void ReadDirectory() {
  const int w = WindowWidth();
  // 1. The full path; a ".." component that expanding left behind takes the
  //    directory name before it along. Only a whole component counts: "a.."
  //    is an ordinary name here.
  listMask = ExpandPath(listMask);
  int parent = FindText(listMask, "/../");
  if (parent >= 0) {
    ++parent;
    DeleteChars(listMask, parent, 3);
    do {
      if (parent == 0) break;
      DeleteChars(listMask, --parent, 1);
    } while (parent > 0 && listMask.chars[parent - 1] != '/');
  }
  // 2. A bare directory lists everything in it.
  SplitPath(listMask);
  TextString name = pathName.length == 0 ? MakeText("*") : pathName;
  TextString extension = pathExt.length == 0 ? MakeText(".*") : pathExt;
  listMask = pathDir;
  AppendText(listMask, View(name));
  AppendText(listMask, View(extension));
  // 3. The reading title on the frame's top edge.
  const char* title = w < 28   ? " Reading "
                      : w < 42 ? " Reading Directory... "
                               : "           Reading Directory...         ";
  WriteCentred(PickerWindow.top - 1, WhiteOnBlack, FrameText(title));
  // 4, 5. Every accepted result rewrites the count, so it counts up while a
  //    large directory is read.
  SearchResult result;
  bool found = FindFirstEntry(listMask, FilesAndDirectories, result);
  entryCount = 0;
  while (found && AddEntry(result)) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", entryCount);
    TextString count;
    AppendChar(count, DoubleHorizontal);
    AppendChar(count, DoubleRightTee);
    AppendText(count, " ");
    AppendText(count, number);
    AppendText(count, w > 28 ? " Files(s) " : " ");
    AppendChar(count, DoubleLeftTee);
    AppendChar(count, DoubleHorizontal);
    WriteCentred(PickerWindow.bottom + 1, FrameColor, count);
    found = FindNextEntry(result);
  }
  EndDirSearch();
}

bool AddEntry(const SearchResult& result) {
  if (result.name == ".") return true;
  void* block = MemoryNearlyExhausted() ? nullptr : GetMemory(sizeof(DirEntry));
  if (block == nullptr) {
    WriteAt(PickerWindow.left, PickerWindow.top + 1, MessageColor, 0, " Too Many Files ");
    WriteAt(PickerWindow.left, PickerWindow.top + 2, MessageColor, 0, "   Press <ESC>  ");
    if (!TerminalAttached()) ReportMessage("Too Many Files");
    Beep(900, 100);
    WaitForEsc();
    return false;
  }
  DirEntry* entry = new (block) DirEntry;
  entry->attr = result.attr;
  entry->time = result.time;
  entry->size = result.size;
  entry->name = result.name;
  entry->next = entry;
  entry->prev = entry;
  currentEntry = entry;
  InsertSorted();
  ++entryCount;
  return true;
}

void InsertSorted() {
  DirEntry* e = currentEntry;
  const int kind = IndexedKind(e->attr);
  if (kind < 0 || listIndex.count[kind] == DefaultListBlockBudget) listIndex.valid = false;
  if (!listIndex.valid) {
    InsertBefore(WalkedPlace(e), e);
    return;
  }
  const int at = UpperBound(kind, e);
  DirEntry* p = listHead;
  if (at < listIndex.count[kind]) {
    p = listIndex.sorted[kind][at];
  } else if (kind == 0 && listIndex.count[1] > 0) {
    p = listIndex.sorted[1][0];
  }
  InsertBefore(p, e);
  DirEntry** sorted = listIndex.sorted[kind];
  std::memmove(sorted + at + 1, sorted + at,
               static_cast<size_t>(listIndex.count[kind] - at) * sizeof(DirEntry*));
  sorted[at] = e;
  ++listIndex.count[kind];
}

void UseListIndex(bool enabled) {
  listIndex.enabled = enabled;
  ClearIndex();
}

int CompareNames(const TextString& a, const TextString& b) {
  int common = a.length < b.length ? a.length : b.length;
  for (int i = 0; i < common; ++i) {
    int difference = CharAt(a, i) - CharAt(b, i);
    if (difference != 0) return difference;
  }
  return a.length > b.length ? 1 : 0;
}

void InsertBefore(DirEntry* p, DirEntry* e) {
  e->next = p;
  e->prev = p->prev;
  p->prev->next = e;
  p->prev = e;
}

TextString EntryInfoText() {
  // The picker builds pickedPath as the listed directory + the entry's name
  // (+ "/" for a directory), so an entry is matched on exactly that. Matching
  // only the tail of the path would take directory B for a highlighted AB.
  SplitPath(listMask);
  TextString listDir = pathDir;
  SplitPath(pickedPath);
  TextString fileName = pathName;
  AppendText(fileName, View(pathExt));
  const DirEntry* p = currentEntry != nullptr ? currentEntry->prev : nullptr;
  for (; p != nullptr && p != listHead; p = p->prev) {
    if (IsDirectory(p)) {
      TextString wanted = listDir;
      AppendText(wanted, View(p->name));
      AppendChar(wanted, '/');
      if (pathDir == wanted && pathName.length == 0 && pathExt.length == 0) break;
    }
    if (pathDir == listDir && p->name == fileName) break;
  }
  if (p == nullptr || p == listHead) return TextString{};
  // 4. Size, date and time; a size that needs more than 9 characters is
  //    shown whole.
  char size[32];
  std::snprintf(size, sizeof size, "%9lld", static_cast<long long>(p->size));
  const int sizeLength = static_cast<int>(std::strlen(size));
  TimeStamp stamp = UnpackTimeStamp(p->time);
  TextString text = MakeText(size);
  AppendText(text, " : ");
  AppendText(text, View(DateText(stamp)));
  AppendText(text, " : ");
  AppendText(text, View(TimeText(stamp)));
  // 5. The day-half mark goes to the end.
  for (const char* mark : {"(AM)", "(PM)"}) {
    char withBlank[8];
    std::snprintf(withBlank, sizeof withBlank, "%s ", mark);
    if (FindText(text, withBlank) >= 0) {
      DeleteChars(text, FindText(text, mark), 5);
      AppendChar(text, ' ');
      AppendText(text, mark);
    }
  }
  // 6. Narrow windows keep the size and what fits after it. The cut drops
  //    the size field's first character, which is a blank for every size
  //    below 100,000,000; a larger size keeps all its digits.
  const int w = WindowWidth();
  if (w < 42) {
    int first = CharAt(text, 0) == ' ' ? 1 : 0;
    int keep = (w < 28 ? 9 : 22) + (sizeLength - 9) + (1 - first);
    text = SubText(text, first, keep);
  }
  TextString inner = MakeText(" ");
  AppendText(inner, View(text));
  AppendChar(inner, ' ');
  return FrameText(View(inner));
}

TextString DateText(const TimeStamp& stamp) {
  TextString text = TwoDigits(stamp.month);
  AppendChar(text, '/');
  AppendText(text, View(TwoDigits(stamp.day)));
  AppendChar(text, '/');
  char year[16];
  std::snprintf(year, sizeof year, "%d", stamp.year);
  AppendText(text, year);
  return text;
}

TextString TimeText(const TimeStamp& stamp) {
  int hour = stamp.hour;
  const char* mark = (hour >= 1 && hour <= 11) ? "(AM)" : "(PM)";
  if (hour == 0) hour = 12;
  if (hour > 12) hour -= 12;
  char text[32];
  std::snprintf(text, sizeof text, "%s %2d:%02d:%02d", mark, hour, stamp.minute, stamp.second);
  return MakeText(text);
}
