#include "files/dir_list.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/paths.h"
#include "platform/program.h"
#include "platform/terminal.h"
#include "tui/keys.h"
#include "tui/screen.h"

namespace {

int WindowWidth(const DirList& list) {
  return list.window.right - list.window.left;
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

void WriteCentred(Ui& ui, const DirList& list, int row, int attribute, const TextString& text) {
  WriteAt(ui.screen, list.window.left + (WindowWidth(list) - text.length) / 2, row, attribute, 0,
          text);
}

TextString TwoDigits(int value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", value);
  return MakeText(digits);
}

// The place the walk of the insertion rule finds for e.
DirEntry* WalkedPlace(const DirList& list, const DirEntry* e) {
  const bool directory = IsDirectory(e);
  // 1. A directory starts its walk at the first listed directory.
  DirEntry* p = list.listHead->next;
  if (directory) {
    while (p != list.listHead && !IsDirectory(p)) p = p->next;
    if (p == list.listHead) p = list.listHead->next;
  }
  // 2. Ahead of the first later name of its kind; a directory also ahead of
  //    the first plain archive file.
  const uint8_t kind = Kind(e->attr);
  for (; p != list.listHead; p = p->next) {
    if (Kind(p->attr) == kind && CompareNames(p->name, e->name) > 0) break;
    if (directory && p->attr == ArchiveAttr) break;
  }
  // 3. Reaching the head appends.
  return p;
}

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
int UpperBound(const DirList& list, int kind, const DirEntry* e) {
  int low = 0;
  int high = list.index.count[kind];
  while (low < high) {
    int middle = (low + high) / 2;
    if (CompareNames(list.index.sorted[kind][middle]->name, e->name) > 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

void ClearIndex(DirList& list) {
  list.index.valid = list.index.enabled;
  list.index.count[0] = list.index.count[1] = list.index.count[2] = 0;
}

}  // namespace

DirList::~DirList() {
  FreeList(*this);
}

void CreateList(DirList& list) {
  if (list.listHead != nullptr) FreeList(list);
  list.listHead = &list.head;
  list.listHead->attr = 0;
  list.listHead->time = 0;
  list.listHead->size = 0;
  list.listHead->name = TextString{};
  list.listHead->next = list.listHead;
  list.listHead->prev = list.listHead;
  list.currentEntry = list.listHead;
  ClearIndex(list);
}

void FreeList(DirList& list) {
  if (list.listHead == nullptr) return;
  while (list.listHead->next != list.listHead) {
    DirEntry* entry = list.listHead->next;
    entry->next->prev = entry->prev;
    entry->prev->next = entry->next;
    entry->~DirEntry();
    ReleaseMemory(list.memory, entry);
  }
  list.listHead = nullptr;
  list.currentEntry = nullptr;
  ClearIndex(list);
}

bool ReadDirectory(DirList& list, Ui& ui) {
  const int w = WindowWidth(list);
  // 1. The full path; a ".." component that expanding left behind takes the
  //    directory name before it along. Only a whole component counts: "a.."
  //    is an ordinary name here.
  list.listMask = ExpandPath(list.listMask);
  int parent = FindText(list.listMask, "/../");
  if (parent >= 0) {
    ++parent;
    DeleteChars(list.listMask, parent, 3);
    do {
      if (parent == 0) break;
      DeleteChars(list.listMask, --parent, 1);
    } while (parent > 0 && list.listMask.chars[parent - 1] != '/');
  }
  // 2. A bare directory lists everything in it.
  const PathParts mask = SplitPath(list.listMask);
  TextString name = mask.name.length == 0 ? MakeText("*") : mask.name;
  TextString extension = mask.ext.length == 0 ? MakeText(".*") : mask.ext;
  list.listMask = mask.dir;
  AppendText(list.listMask, View(name));
  AppendText(list.listMask, View(extension));
  // 3. The reading title on the frame's top edge.
  const char* title = w < 28   ? " Reading "
                      : w < 42 ? " Reading Directory... "
                               : "           Reading Directory...         ";
  WriteCentred(ui, list, list.window.top - 1, WhiteOnBlack, FrameText(title));
  // 4, 5. Every accepted result rewrites the count, so it counts up while a
  //    large directory is read.
  auto writeCount = [&ui, &list, w] {
    char number[16];
    std::snprintf(number, sizeof number, "%d", list.entryCount);
    TextString count;
    AppendChar(count, DoubleHorizontal);
    AppendChar(count, DoubleRightTee);
    AppendText(count, " ");
    AppendText(count, number);
    AppendText(count, w > 28 ? " Files(s) " : " ");
    AppendChar(count, DoubleLeftTee);
    AppendChar(count, DoubleHorizontal);
    WriteCentred(ui, list, list.window.bottom + 1, ui.colors.frame, count);
  };
  DirSearch search;
  SearchResult result;
  bool found = FindFirstEntry(search, list.listMask, FilesAndDirectories, result);
  list.entryCount = 0;
  bool added = true;
  while (found && (added = AddEntry(list, result))) {
    writeCount();
    found = FindNextEntry(search, result);
  }
  EndDirSearch(search);
  if (list.entryCount == 0) {
    // Nothing to highlight, so no entry's line replaces the reading title:
    // the count says 0, and the title gives way to the frame, or to the
    // reason when the folder could not be read.
    writeCount();
    TextString edge = RepeatChar(static_cast<int16_t>(std::strlen(title) + 2), DoubleHorizontal);
    WriteCentred(ui, list, list.window.top - 1, ui.colors.frame, edge);
    if (int error = DirSearchError(search); error != 0) {
      TextString reason = MakeText(" ");
      AppendText(reason, std::strerror(error));
      AppendText(reason, " ");
      CutText(reason, w - 4);
      WriteCentred(ui, list, list.window.top - 1, WhiteOnBlack, FrameText(View(reason)));
    }
  }
  if (added) return true;
  WriteAt(ui.screen, list.window.left, list.window.top + 1, ui.colors.message, 0,
          " Too Many Files ");
  WriteAt(ui.screen, list.window.left, list.window.top + 2, ui.colors.message, 0,
          "   Press <ESC>  ");
  if (!TerminalAttached()) ReportMessage("Too Many Files");
  Beep(ui, 900, 100);
  return WaitForEsc(ui);
}

bool AddEntry(DirList& list, const SearchResult& result) {
  if (result.name == ".") return true;
  void* block =
      MemoryNearlyExhausted(list.memory) ? nullptr : GetMemory(list.memory, sizeof(DirEntry));
  if (block == nullptr) return false;
  DirEntry* entry = new (block) DirEntry;
  entry->attr = result.attr;
  entry->time = result.time;
  entry->size = result.size;
  entry->name = result.name;
  entry->next = entry;
  entry->prev = entry;
  list.currentEntry = entry;
  InsertSorted(list);
  ++list.entryCount;
  return true;
}

void InsertSorted(DirList& list) {
  DirEntry* e = list.currentEntry;
  const int kind = IndexedKind(e->attr);
  if (kind < 0 || list.index.count[kind] == DefaultListBlockBudget) list.index.valid = false;
  if (!list.index.valid) {
    InsertBefore(WalkedPlace(list, e), e);
    return;
  }
  const int at = UpperBound(list, kind, e);
  DirEntry* p = list.listHead;
  if (at < list.index.count[kind]) {
    p = list.index.sorted[kind][at];
  } else if (kind == 0 && list.index.count[1] > 0) {
    p = list.index.sorted[1][0];
  }
  InsertBefore(p, e);
  DirEntry** sorted = list.index.sorted[kind];
  std::memmove(sorted + at + 1, sorted + at,
               static_cast<size_t>(list.index.count[kind] - at) * sizeof(DirEntry*));
  sorted[at] = e;
  ++list.index.count[kind];
}

void UseListIndex(DirList& list, bool enabled) {
  list.index.enabled = enabled;
  ClearIndex(list);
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

TextString EntryInfoText(const DirList& list) {
  // The picker builds list.pickedPath as the listed directory + the entry's name
  // (+ "/" for a directory), so an entry is matched on exactly that. Matching
  // only the tail of the path would take directory B for a highlighted AB.
  TextString listDir = SplitPath(list.listMask).dir;
  const PathParts picked = SplitPath(list.pickedPath);
  TextString fileName = picked.name;
  AppendText(fileName, View(picked.ext));
  const DirEntry* p = list.currentEntry != nullptr ? list.currentEntry->prev : nullptr;
  for (; p != nullptr && p != list.listHead; p = p->prev) {
    if (IsDirectory(p)) {
      TextString wanted = listDir;
      AppendText(wanted, View(p->name));
      AppendChar(wanted, '/');
      if (picked.dir == wanted && picked.name.length == 0 && picked.ext.length == 0) break;
    }
    if (picked.dir == listDir && p->name == fileName) break;
  }
  if (p == nullptr || p == list.listHead) return TextString{};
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
  const int w = WindowWidth(list);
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
