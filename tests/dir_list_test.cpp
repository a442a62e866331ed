/*
 * Checks the sorted list of directory entries, from single insertions up to a whole directory read
 * and drawn in a window. The first tests hand made-up search results to AddEntry and walk the ring
 * of entries, so they need no disk. The later ones create real files in a temporary directory, run
 * the search or ReadDirectory on them, and then look at both the list and the screen cells. The
 * list belongs to the fixture and is reused inside a test, so each filling starts with CreateList
 * and ends with FreeList before the next one.
 */
#include "files/dir_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "tests/test_support.h"
#include "tui/screen.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Frame characters written as they look; the screen holds code page 437.
std::string Cp437(std::string text) {
  // Each glyph is three bytes in UTF-8 and becomes one byte here. After that the size of a text
  // equals its width in screen columns, which the centring sums and length checks below depend on.
  const std::pair<const char*, char> pieces[] = {{"╣", '\xB9'}, {"╠", '\xCC'}, {"═", '\xCD'}};
  for (const auto& [glyph, code] : pieces) {
    for (size_t at = text.find(glyph); at != std::string::npos; at = text.find(glyph)) {
      text.replace(at, std::string(glyph).size(), 1, code);
    }
  }
  return text;
}

std::string Row(const Screen& screen, int column, int row, int count) {
  return std::string(View(ScreenText(screen, column, row, count)));
}

int AttributeAt(const Screen& screen, int column, int row) {
  return CellAttribute(screen, CellIndex(column, row));
}

// The attribute is a sum of DOS bits: 1 read-only, 16 directory, 32 archive, so 33 is a read-only
// file with the archive bit. Size and time may stay zero where only the order matters.
SearchResult Result(const std::string& name, uint8_t attr, int64_t size = 0, int64_t time = 0) {
  SearchResult result{};
  result.attr = attr;
  result.size = size;
  result.time = time;
  result.name = MakeText(name);
  return result;
}

// The entries form a ring closed by listHead, which is not an entry itself. An empty list is a
// head whose next is the head, and gives no names.
std::vector<std::string> ListedNames(const DirList& list) {
  std::vector<std::string> names;
  for (DirEntry* e = list.listHead->next; e != list.listHead; e = e->next) {
    // Checks the back links along with the names, including the one from the head to the last
    // entry.
    EXPECT_EQ(e->next->prev, e);
    names.emplace_back(View(e->name));
  }
  return names;
}

// Must return void, because ASSERT_EQ leaves the function with a plain return. A failure ends only
// this helper, and the calling test goes on.
void SetFileTime(const std::string& path, const TimeStamp& stamp) {
  timespec times[2];
  // The packed stamp is used directly as seconds since 1970. Access and modification time get the
  // same value.
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(PackTimeStamp(stamp));
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// GoogleTest builds a new fixture for each test, so screen, clock, keys and list state do not
// carry over from one test to another.
class DirListTest : public ::testing::Test {
 protected:
  Ui ui;
  DirList list;
};

// Each case feeds search results in the order given and expects the list.
TEST_F(DirListTest, InsertSortedKeepsKindsAndNameOrder) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, uint8_t>> arrivals;
    std::vector<std::string> expected;
  };
  // Arrival order is part of each case. With b.nc, r2, a.nc, r1, c.nc the read-only pair sorts
  // itself in the middle, and c.nc, arriving last, stays behind it although its name would follow
  // b.nc.
  const Case cases[] = {
      {"directories go ahead of archive files, also when found after them",
       {{"b.nc", 32}, {"SUB", 16}, {"a.nc", 32}, {"ZED", 16}},
       {"SUB", "ZED", "a.nc", "b.nc"}},
      {"\".\" is skipped, \"..\" sorts first among plain names",
       {{".", 16}, {"..", 16}, {"B", 16}, {"A", 16}, {"x", 32}},
       {"..", "A", "B", "x"}},
      {"\"..\" found last still goes first", {{"B", 16}, {"A", 16}, {"..", 16}}, {"..", "A", "B"}},
      {"\"$\" and \"!\" come before \"..\"",
       {{"..", 16}, {"$TMP", 16}, {"!X", 16}, {"0", 16}},
       {"!X", "$TMP", "..", "0"}},
      {"read-only files are ordered among their own kind only",
       {{"b.nc", 32}, {"r2", 33}, {"a.nc", 32}, {"r1", 33}, {"c.nc", 32}},
       {"a.nc", "b.nc", "r1", "r2", "c.nc"}},
      {"a directory is not put ahead of a read-only file", {{"r", 33}, {"SUB", 16}}, {"r", "SUB"}},
      {"a file without the archive bit is not displaced by a directory",
       {{"plain", 0}, {"SUB", 16}},
       {"plain", "SUB"}},
      {"files with and without the archive bit are one kind", {{"b", 32}, {"a", 0}}, {"a", "b"}},
      {"the shorter name first",
       {{"PART.NC", 32}, {"ABC", 32}, {"PART", 32}, {"AB", 32}},
       {"AB", "ABC", "PART", "PART.NC"}},
      {"character codes, not letters: upper case first",
       {{"b", 32}, {"B", 32}, {"a", 32}},
       {"B", "a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CreateList(list);
    list.entryCount = 0;  // as a reading starts
    // AddEntry returns true for the skipped "." as well, so a skip is not a failure. The count
    // checked below leaves it out.
    for (const auto& [name, attr] : c.arrivals) EXPECT_TRUE(AddEntry(list, Result(name, attr)));
    EXPECT_EQ(ListedNames(list), c.expected);
    EXPECT_EQ(list.entryCount, static_cast<int>(c.expected.size()));
    FreeList(list);
  }
}

// The index must find exactly the place the walk finds, for every order of
// arrival of the three kinds the search reports (equal names and prefixes
// included).
TEST_F(DirListTest, IndexedInsertionMatchesTheWalk) {
  // A fixed seed makes a failing round come back on the next run.
  std::mt19937 random(12345);
  const uint8_t attrs[] = {16, 32, 33};
  // Twelve names for up to 40 arrivals make equal names frequent, which is where two ways of
  // finding a place are most likely to differ.
  const char* names[] = {"..",   "$A", "A", "AB",   "ABC",  "B",
                         "B.NC", "a",  "z", "\xE9", "PART", "PART.NC"};
  for (int round = 0; round < 300; ++round) {
    std::vector<SearchResult> arrivals;
    int length = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) {
      arrivals.push_back(Result(names[random() % std::size(names)], attrs[random() % 3]));
    }
    std::vector<std::string> lists[2];
    for (bool indexed : {false, true}) {
      // The mode is chosen before the list is created, so no list is filled partly one way and
      // partly the other. Slot 0 holds the result of the walk, slot 1 that of the index.
      UseListIndex(list, indexed);
      CreateList(list);
      for (const SearchResult& r : arrivals) AddEntry(list, r);
      for (DirEntry* e = list.listHead->next; e != list.listHead; e = e->next) {
        // The attribute is added to the name so that "A/16" and "A/32" in swapped places show up
        // as a difference.
        lists[indexed].push_back(std::string(View(e->name)) + "/" + std::to_string(e->attr));
      }
      FreeList(list);
    }
    ASSERT_EQ(lists[1], lists[0]) << "round " << round;
  }
  // Leaves the list with its index on again.
  UseListIndex(list, true);
}

TEST_F(DirListTest, CompareNamesByCodeThenLength) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // The result is not symmetric: "ABC" against "AB" is positive, but "AB" against "ABC" is 0.
  // Swapping the arguments is therefore not the same as changing the sign.
  const Case cases[] = {
      {"A", "B", -1}, {"B", "A", 1},    {"X", "X", 0},  {"ABC", "AB", 1},       {"AB", "ABC", 0},
      {"", "", 0},    {"\xE9", "z", 1}, {"..", "$", 1}, {"PART.NC", "PART", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    int result = CompareNames(MakeText(c.a), MakeText(c.b));
    // Reduces the result to -1, 0 or 1, since the cases only fix its sign.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
  // Characters count as unsigned codes: 0xE9 - 'z' is 233 - 122 = 111. As a signed char 0xE9 would
  // be -23 and sort before the letters.
  EXPECT_EQ(CompareNames(MakeText("\xE9"), MakeText("z")), 0xE9 - 'z');
}

TEST_F(DirListTest, DateAndTimeTexts) {
  struct Case {
    int hour, minute, second;
    const char* time;
  };
  // The hour is padded with a blank, minutes and seconds with a zero, so each text is 13
  // characters long.
  const Case cases[] = {
      {0, 30, 0, "(PM) 12:30:00"},   {12, 30, 0, "(PM) 12:30:00"}, {1, 2, 3, "(AM)  1:02:03"},
      {11, 59, 59, "(AM) 11:59:59"}, {13, 0, 9, "(PM)  1:00:09"},  {23, 10, 0, "(PM) 11:10:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(View(TimeText({1996, 1, 15, c.hour, c.minute, c.second})), c.time);
  }
  EXPECT_EQ(View(DateText({1996, 1, 15, 0, 0, 0})), "01/15/1996");
  EXPECT_EQ(View(DateText({2026, 12, 3, 0, 0, 0})), "12/03/2026");
}

TEST_F(DirListTest, EntryInfoTextForFilesDirectoriesAndNarrowWindows) {
  const int64_t stamp = PackTimeStamp({1996, 1, 15, 14, 5, 8});
  CreateList(list);
  // The directory part of the mask is put together with an entry's name to compare with the picked
  // path. That is why the same name under /elsewhere finds nothing.
  list.listMask = MakeText("/work/*.*");
  AddEntry(list, Result("AB", 16, 0, PackTimeStamp({2001, 2, 3, 9, 5, 3})));
  AddEntry(list, Result("B", 16, 0, PackTimeStamp({2002, 4, 5, 0, 30, 0})));
  AddEntry(list, Result("PART.NC", 32, 512, stamp));
  AddEntry(list, Result("HUGE.NC", 32, 12345678901LL, stamp));
  AddEntry(list, Result("NOON.NC", 32, 7, PackTimeStamp({1999, 6, 7, 12, 30, 0})));
  list.currentEntry = list.listHead;  // everything drawn
  struct Case {
    const char* picked;
    int width;
    const char* expected;
  };
  // The window width decides how much is shown: date and time from 42 columns on, the date alone
  // from 28 to 41, and just the size at 27 and below. The full text for a size of up to nine
  // digits is itself 42 columns wide. Directories are picked with a slash at the end.
  const Case cases[] = {
      {"/work/PART.NC", 70, "╣       512 : 01/15/1996 :  2:05:08 (PM) ╠"},
      {"/work/PART.NC", 42, "╣       512 : 01/15/1996 :  2:05:08 (PM) ╠"},
      {"/work/PART.NC", 41, "╣      512 : 01/15/1996  ╠"},
      {"/work/PART.NC", 28, "╣      512 : 01/15/1996  ╠"},
      {"/work/PART.NC", 27, "╣      512  ╠"},
      {"/work/NOON.NC", 70, "╣         7 : 06/07/1999 : 12:30:00 (PM) ╠"},
      {"/work/B/", 70, "╣         0 : 04/05/2002 : 12:30:00 (PM) ╠"},
      {"/work/AB/", 70, "╣         0 : 02/03/2001 :  9:05:03 (AM) ╠"},
      // A size of more than nine digits is shown whole, in every width.
      {"/work/HUGE.NC", 70, "╣ 12345678901 : 01/15/1996 :  2:05:08 (PM) ╠"},
      {"/work/HUGE.NC", 30, "╣ 12345678901 : 01/15/1996  ╠"},
      {"/work/HUGE.NC", 20, "╣ 12345678901  ╠"},
      {"/work/", 70, ""},
      {"/work/MISSING.NC", 70, ""},
      {"/elsewhere/PART.NC", 70, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picked) + " in width " + std::to_string(c.width));
    // The width is the right column minus the left one, here 5 + width - 5.
    list.window = {5, 10, 5 + c.width, 19};
    list.pickedPath = MakeText(c.picked);
    EXPECT_EQ(std::string(View(EntryInfoText(list))), Cp437(c.expected));
  }
  // Only entries before list.currentEntry (those drawn) are found.
  list.window = {5, 10, 75, 19};
  list.currentEntry = list.listHead->next->next;  // AB drawn, B not
  list.pickedPath = MakeText("/work/B/");
  EXPECT_EQ(EntryInfoText(list).length, 0);
  list.pickedPath = MakeText("/work/AB/");
  // 42 is the length of the full text with date and time, each frame character counting as one
  // byte.
  EXPECT_EQ(EntryInfoText(list).length, 42);
}

TEST_F(DirListTest, WildcardsMatchAsOnThePc) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // Name and extension are matched apart, split at the last dot: "*.gz" fits archive.tar.gz and
  // "*.tar" does not. A pattern without a dot fits only names without an extension. A star takes
  // the rest of its part, so the X in "P*X.NC" has no effect, and a question mark may also stand
  // for no character at the end of a part.
  const Case cases[] = {
      {"*.*", "PART.NC", true},
      {"*.*", "Makefile", true},
      {"*.*", "archive.tar.gz", true},
      {"*.nc", "PART.NC", true},
      {"*.NC", "part.nc", true},
      {"*.NC", "part.nc.bak", false},
      {"*.gz", "archive.tar.gz", true},
      {"*.tar", "archive.tar.gz", false},
      {"*.", "Makefile", true},
      {"*.", "a.nc", false},
      {"*", "a.nc", false},
      {"*", "Makefile", true},
      {"PART?.NC", "PART.NC", true},
      {"PART?.NC", "PARTS.NC", true},
      {"PART?.NC", "PARTSX.NC", false},
      {"P*X.NC", "PQQ.NC", true},
      {"?.NC", "AB.NC", false},
      {"A.N?", "a.n", true},
      {"part.nc", "PART.NC", true},
      {"part.nc", "PART.NCI", false},
      {"*.*", "..", true},
      {"*.NC", "..", false},
      {"my *.nc", "my part.nc", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
  }
}

// Of the entries created here the hidden ones, the dangling link and the pipe must not be
// reported. The other two links are reported as what they point to.
TEST_F(DirListTest, SearchReportsKindsSizesAndTimes) {
  TempDir dir;
  WriteFileBytes(dir.File("part.nc"), std::string(512, 'x'));
  WriteFileBytes(dir.File(".hidden.nc"), "x");
  std::filesystem::create_directory(dir.File("SUB"));
  std::filesystem::create_directory(dir.File(".git"));
  std::filesystem::create_symlink(dir.File("SUB"), dir.File("linkdir"));
  std::filesystem::create_symlink(dir.File("part.nc"), dir.File("link.nc"));
  std::filesystem::create_symlink(dir.File("gone"), dir.File("dangling.nc"));
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  SetFileTime(dir.File("part.nc"), {1996, 1, 15, 14, 5, 8});

  std::vector<std::pair<std::string, SearchResult>> found;
  DirSearch search;
  SearchResult result;
  // The same result is filled again on each step, so a copy is stored before the search moves on.
  for (bool ok = FindFirstEntry(search, MakeText(dir.path + "/*.*"), FilesAndDirectories, result);
       ok; ok = FindNextEntry(search, result)) {
    found.emplace_back(std::string(View(result.name)), result);
  }
  // A file system returns entries in no particular order, so they are sorted before the
  // comparison.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (const auto& [name, r] : found) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "SUB", "link.nc", "linkdir", "part.nc"}));
  auto attrOf = [&](const std::string& name) {
    for (const auto& [n, r] : found) {
      // The cast gives both returns of the lambda the same type, int, and leaves -1 free to mean
      // that the name was not found.
      if (n == name) return static_cast<int>(r.attr);
    }
    return -1;
  };
  EXPECT_EQ(attrOf("SUB"), 16);
  EXPECT_EQ(attrOf("linkdir"), 16);
  EXPECT_EQ(attrOf("part.nc"), 32);
  EXPECT_EQ(attrOf("link.nc"), 32);
  for (const auto& [name, r] : found) {
    if (name == "link.nc" || name == "part.nc") {
      // The link has the size and time of part.nc, not those of the link itself.
      EXPECT_EQ(r.size, 512);
      TimeStamp t = UnpackTimeStamp(r.time);
      EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
                (std::vector<int>{1996, 1, 15, 14, 5, 8}));
    }
  }

  // The pattern filters, case-insensitively.
  ASSERT_TRUE(FindFirstEntry(search, MakeText(dir.path + "/PART.*"), FilesAndDirectories, result));
  EXPECT_EQ(View(result.name), "part.nc");
  EXPECT_FALSE(FindNextEntry(search, result));
  // A directory that does not exist finds nothing.
  EXPECT_FALSE(
      FindFirstEntry(search, MakeText(dir.path + "/none/*.*"), FilesAndDirectories, result));
  // "/" has no parent to list.
  for (bool ok = FindFirstEntry(search, MakeText("/*.*"), FilesAndDirectories, result); ok;
       ok = FindNextEntry(search, result)) {
    EXPECT_FALSE(result.name == "..");
  }
}

TEST_F(DirListTest, FilesTheUserCannotWriteAreReadOnly) {
  TempDir dir;
  DirSearch search;
  SearchResult result;
  if (geteuid() != 0) {
    WriteFileBytes(dir.File("locked.nc"), "x");
    ASSERT_EQ(chmod(dir.File("locked.nc").c_str(), 0444), 0);
    ASSERT_TRUE(
        FindFirstEntry(search, MakeText(dir.path + "/locked.nc"), FilesAndDirectories, result));
  } else {
    // The super-user may write any file of a disk; the kernel's read-only
    // settings it may not.
    ASSERT_TRUE(FindFirstEntry(search, MakeText("/proc/sys/kernel/osrelease"), FilesAndDirectories,
                               result));
  }
  // 33 is the archive bit 32 plus the read-only bit 1.
  EXPECT_EQ(result.attr, 33);
  // This search was left after its first hit, so it is ended explicitly. The searches in the test
  // before run until a call returns false.
  EndDirSearch(search);
}

class ReadDirectoryTest : public DirListTest {
 protected:
  TempDir dir;
  // Fills the list and leaves it for the caller to check. The caller must free it before reading
  // again, because CreateList starts a new one. Window and mask are set first, as ReadDirectory
  // works from them and rewrites the mask into its full form.
  void ReadWith(int width, const std::string& mask) {
    // The window covers rows 10 to 19, so the title is expected on row 9 and the count on row 20.
    list.window = {5, 10, 5 + width, 19};
    list.listMask = MakeText(mask);
    CreateList(list);
    ReadDirectory(list, ui);
  }
};

TEST_F(ReadDirectoryTest, ListsSubdirectoryWithParentFirstAndNeverDot) {
  std::filesystem::create_directories(dir.File("work/SUB"));
  WriteFileBytes(dir.File("work/b.nc"), "1");
  WriteFileBytes(dir.File("work/a.nc"), "1");
  WriteFileBytes(dir.File("work/notes.txt"), "1");
  WriteFileBytes(dir.File("work/.hidden"), "1");
  ReadWith(70, dir.path + "/work/");
  // A mask that ends in a slash gets "*.*" added.
  EXPECT_EQ(View(list.listMask), dir.path + "/work/*.*");
  EXPECT_EQ(ListedNames(list),
            (std::vector<std::string>{"..", "SUB", "a.nc", "b.nc", "notes.txt"}));
  FreeList(list);
  // A pattern lists only its matches; ".." does not match "*.nc".
  ReadWith(70, dir.path + "/work/sub/../*.NC");
  EXPECT_EQ(View(list.listMask), dir.path + "/work/*.NC");
  EXPECT_EQ(ListedNames(list), (std::vector<std::string>{"a.nc", "b.nc"}));
  FreeList(list);
  // A name ending in ".." is a name like any other.
  std::filesystem::create_directories(dir.File("work/v2.."));
  WriteFileBytes(dir.File("work/v2../c.nc"), "1");
  // Only a path step that is exactly ".." goes up. "v2.." must stay in the mask, and its own
  // parent entry is listed.
  ReadWith(70, dir.path + "/work/v2../");
  EXPECT_EQ(View(list.listMask), dir.path + "/work/v2../*.*");
  EXPECT_EQ(ListedNames(list), (std::vector<std::string>{"..", "c.nc"}));
  FreeList(list);
}

TEST_F(ReadDirectoryTest, TitleAndCountFitTheWindowWidth) {
  WriteFileBytes(dir.File("a.nc"), "1");
  WriteFileBytes(dir.File("b.nc"), "1");
  WriteFileBytes(dir.File("c.nc"), "1");
  struct Case {
    int width;
    const char* title;
    const char* count;
  };
  // The widths sit on both sides of each change: the wide title needs 42 columns and the short one
  // 28, while the count drops its words below 29.
  const Case cases[] = {
      {70, "╣           Reading Directory...         ╠", "═╣ 3 Files(s) ╠═"},
      {42, "╣           Reading Directory...         ╠", "═╣ 3 Files(s) ╠═"},
      {41, "╣ Reading Directory... ╠", "═╣ 3 Files(s) ╠═"},
      {29, "╣ Reading Directory... ╠", "═╣ 3 Files(s) ╠═"},
      {28, "╣ Reading Directory... ╠", "═╣ 3 ╠═"},
      {27, "╣ Reading ╠", "═╣ 3 ╠═"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // A blank screen for each case, or text left by a wider one would spoil the check for
    // untouched cells.
    ui = Ui{};
    ReadWith(c.width, dir.path + "/*.NC");
    std::string title = Cp437(c.title);
    std::string count = Cp437(c.count);
    // Centres by columns, which works because the text is already in one-byte characters. At width
    // 70 the title of 42 starts at 5 + 28 / 2 = 19.
    int titleColumn = 5 + (c.width - static_cast<int>(title.size())) / 2;
    int countColumn = 5 + (c.width - static_cast<int>(count.size())) / 2;
    EXPECT_EQ(Row(ui.screen, titleColumn, 9, static_cast<int>(title.size())), title);
    EXPECT_EQ(AttributeAt(ui.screen, titleColumn, 9), 15);
    EXPECT_EQ(Row(ui.screen, countColumn, 20, static_cast<int>(count.size())), count);
    EXPECT_EQ(AttributeAt(ui.screen, countColumn, 20), ui.colors.frame);
    // Code 0 marks a cell that nothing has written to since the screen was made.
    EXPECT_EQ(ScreenChar(ui.screen, countColumn - 1, 20), 0);  // nothing written beyond the text
    EXPECT_EQ(list.entryCount, 3);
    FreeList(list);
  }
}

TEST_F(ReadDirectoryTest, NothingFoundWritesNoCount) {
  // Row 20 is the row of the count. The text put there beforehand must outlast a reading that
  // finds nothing.
  WriteAt(ui.screen, 5, 20, 0x1E, 0, "old count");
  ReadWith(70, dir.path + "/*.NC");
  EXPECT_EQ(list.listHead->next, list.listHead);
  EXPECT_EQ(list.entryCount, 0);
  EXPECT_EQ(Row(ui.screen, 5, 20, 9), "old count");
  FreeList(list);
  // A missing directory gives an empty list, just as a pattern without matches does.
  ReadWith(70, dir.path + "/missing/*.*");
  EXPECT_EQ(list.listHead->next, list.listHead);
  FreeList(list);
}

TEST_F(ReadDirectoryTest, TooManyFilesStopsWithTheEntriesReadSoFar) {
  for (int i = 0; i < 6; ++i) WriteFileBytes(dir.File("f" + std::to_string(i) + ".nc"), "1");
  // With the fake clock the beep passes without real waiting, and its ticks can be checked
  // afterwards.
  UseFakeClock(ui.clock, 1);
  // Without a limit seven entries would be listed, ".." and the six files. Which four get in
  // depends on the order of the file system, so only their number is checked.
  list.memory.blockBudget = 4;
  // The keys must be queued before the reading starts, because ReadDirectory itself waits for the
  // Esc.
  ScriptKeys(ui.input, "x\x1b");  // WaitForEsc swallows every key up to the Esc
  ReadWith(70, dir.path + "/*.*");
  EXPECT_EQ(list.entryCount, 4);
  EXPECT_EQ(ListedNames(list).size(), 4u);
  EXPECT_EQ(Row(ui.screen, 5, 11, 16), " Too Many Files ");
  EXPECT_EQ(Row(ui.screen, 5, 12, 16), "   Press <ESC>  ");
  EXPECT_EQ(AttributeAt(ui.screen, 5, 11), ui.colors.message);
  EXPECT_GT(FakeClockTicks(ui.clock), 0u);  // the beep took its time
  // The exhausted state lasts beyond the reading, and FreeList clears it so the list can be filled
  // again.
  EXPECT_TRUE(MemoryNearlyExhausted(list.memory));
  FreeList(list);
  EXPECT_FALSE(MemoryNearlyExhausted(list.memory));
}

}  // namespace
