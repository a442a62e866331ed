// The interactive negotiation flows as a user types them: names edited in
// the real input field, the notices, the overwrite question and the fatal
// open errors, with real files in a temporary current directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/program_run.h"
#include "files/negotiation.h"
#include "platform/clock.h"
#include "platform/text_file.h"
#include "platform/video.h"
#include "tests/test_support.h"
#include "tui/screen.h"

namespace {

using testing_support::QueueKeyScript;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

class NegotiationFlow : public testing::Test {
 protected:
  void SetUp() override {
    UseFakeClock(ui.clock, 2);  // the beeps' delays pass at once
    ChooseColorScheme(ui.colors);
    oldDir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    cwd = std::filesystem::current_path().string();
    DrawTitleScreen(ui);
  }
  void TearDown() override {
    std::filesystem::current_path(oldDir);
    if (ncFile.fd >= 0) CloseFile(ncFile);
    if (nciFile.fd >= 0) CloseFile(nciFile);
  }

  // Runs the negotiation and returns what it reported on stderr (the
  // headless echo of the message line).
  std::string Negotiate(std::string_view nc, std::string_view nci, bool& result) {
    testing::internal::CaptureStderr();
    result = NegotiateFiles(ui, negotiation, files, nc, nci) == NegotiationEnd::Opened;
    return testing::internal::GetCapturedStderr();
  }

  std::string Path(const std::string& name) const { return cwd + "/" + name; }

  TempDir dir;
  std::filesystem::path oldDir;
  std::string cwd;
  Negotiation negotiation;
  Ui ui;
  // The files each negotiation opens.
  ConversionFiles files;
  TextFile& ncFile = files.nc;
  TextFile& nciFile = files.nci;
};

// Columns 2 to 79 of a prompt row after the negotiation has shown it.
std::string AcceptedRow(std::string_view caption, const std::string& name) {
  std::string row = std::string(caption) + name;
  row.resize(78, ' ');
  return row;
}

std::string RowText(const Screen& screen, int row) {
  return std::string(View(ScreenText(screen, 2, row, 78)));
}

void ExpectRowColor(const Screen& screen, int row, unsigned char attribute) {
  for (int column = 2; column <= 79; ++column) {
    ASSERT_EQ(CellAttribute(screen, CellIndex(column, row)), attribute) << "column " << column;
  }
}

TEST_F(NegotiationFlow, BothNamesEmptyOfferTheCurrentDirectory) {
  QueueKeyScript(ui.input, "{Down}\033");
  bool result = true;
  Negotiate("", "", result);
  EXPECT_FALSE(result);
  EXPECT_EQ(negotiation.lastKey, KeyEsc);
  EXPECT_EQ(RowText(ui.screen, 5), AcceptedRow(" NC Filename: ", Path("*")));
  EXPECT_EQ(RowText(ui.screen, 6), AcceptedRow("NCI Filename: ", Path("*.NCI")));
  ExpectRowColor(ui.screen, 5, ui.colors.normal);
  ExpectRowColor(ui.screen, 6, ui.colors.normal);
}

TEST_F(NegotiationFlow, NamesTypedIntoEmptyPromptsAreAcceptedAndOpened) {
  WriteFileBytes(dir.File("Part.nc"), "G0 X1.\n");
  // The first typed character replaces the offered "*" names.
  QueueKeyScript(ui.input, "Part.nc\rout.txt\r");
  bool result = false;
  Negotiate("", "", result);
  ASSERT_TRUE(result);
  EXPECT_EQ(negotiation.lastKey, NoKey);
  EXPECT_EQ(View(negotiation.ncFileName), Path("Part.nc"));
  EXPECT_EQ(View(negotiation.nciFileName), Path("out.NCI"));
  EXPECT_EQ(RowText(ui.screen, 5), AcceptedRow(" NC Filename: ", Path("Part.nc")));
  EXPECT_EQ(RowText(ui.screen, 6), AcceptedRow("NCI Filename: ", Path("out.NCI")));
  TextString line;
  bool got = false;
  EXPECT_EQ(ReadNextLine(ncFile, line, got), 0);
  EXPECT_EQ(line, "G0 X1.");
  // The output is a temporary file until it is closed; then it has its name.
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.NCI")));
  CloseFile(nciFile);
  EXPECT_TRUE(std::filesystem::exists(dir.File("out.NCI")));
}

TEST_F(NegotiationFlow, EditingKeepsThePartOfTheNameNotDeleted) {
  WriteFileBytes(dir.File("part2.nc"), "");
  // Backspace keeps the offered name: "part1.nc" loses "1.nc", gains "2.nc".
  QueueKeyScript(ui.input,
                 "\x08\x08\x08\x08"
                 "2.nc\r\r");
  bool result = false;
  Negotiate("part1.nc", "out", result);
  ASSERT_TRUE(result);
  EXPECT_EQ(View(negotiation.ncFileName), Path("part2.nc"));
}

TEST_F(NegotiationFlow, F1PutsTheMaskOfTheRowIntoTheField) {
  std::filesystem::create_directory(dir.File("sub"));
  QueueKeyScript(ui.input, "{F1}\033");
  bool result = true;
  Negotiate("sub/a.nc", "out", result);
  EXPECT_FALSE(result);
  EXPECT_EQ(RowText(ui.screen, 5), AcceptedRow(" NC Filename: ", Path("sub/*.*")));

  QueueKeyScript(ui.input, "{Down}{F1}\033");
  Negotiate("sub/a.nc", "sub/out", result);
  EXPECT_FALSE(result);
  EXPECT_EQ(RowText(ui.screen, 6), AcceptedRow("NCI Filename: ", Path("sub/*.NCI")));

  // Editing goes on after F1, and the mask is replaced by what is typed.
  WriteFileBytes(dir.File("a.nc"), "");
  QueueKeyScript(ui.input, "{F1}a.nc\r\r");
  Negotiate("sub/x.nc", "out", result);
  ASSERT_TRUE(result);
  EXPECT_EQ(View(negotiation.ncFileName), Path("a.nc"));
}

TEST_F(NegotiationFlow, UpAndDownMoveBetweenThePrompts) {
  WriteFileBytes(dir.File("b.nc"), "");
  // NC prompt: Down; NCI prompt: Up back to NC; retype NC; Enter through NCI.
  QueueKeyScript(ui.input, "{Down}{Up}b.nc\r\r");
  bool result = false;
  Negotiate("a.nc", "out", result);
  ASSERT_TRUE(result);
  EXPECT_EQ(View(negotiation.ncFileName), Path("b.nc"));
}

TEST_F(NegotiationFlow, MissingNcFileShowsTheNoticeThenBothPrompts) {
  WriteFileBytes(dir.File("a.nc"), "");
  // Enter, Enter: the notice waits for Esc alone; then the NC prompt takes a
  // new name and the NCI prompt comes up again.
  QueueKeyScript(ui.input, "\r\rxy\033a.nc\r\r");
  bool result = false;
  std::string err = Negotiate("none.nc", "out", result);
  ASSERT_TRUE(result);
  EXPECT_EQ(err, "Can Not Find " + Path("none.nc") + " Press <ESC>...\n");
  EXPECT_EQ(View(negotiation.ncFileName), Path("a.nc"));
  // The notice's snapshot was restored: the message line is a blank title row.
  EXPECT_EQ(RowText(ui.screen, 8), std::string(78, ' '));
}

TEST_F(NegotiationFlow, ClearedNcFieldBecomesTheDirectoryAndIsNotFound) {
  // Ctrl+Backspace at the end of the name deletes all of it.
  QueueKeyScript(ui.input, "\x7f\r\r\033\033");
  bool result = true;
  std::string err = Negotiate("a.nc", "out", result);
  EXPECT_FALSE(result);
  EXPECT_EQ(err, "Can Not Find " + cwd + "/ Press <ESC>...\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.NCI")));
}

TEST_F(NegotiationFlow, OverwriteQuestionTakesOnlyItsAnswers) {
  struct Answer {
    const char* keys;  // after Enter in both prompts
    bool yes;
  };
  const Answer answers[] = {
      {"\r", true},    {"y", true},  {"Y", true},  {"x1 q\ty", true},
      {"\033", false}, {"n", false}, {"N", false}, {"a{F1}{Up}n", false},
  };
  WriteFileBytes(dir.File("a.nc"), "G0\n");
  for (const Answer& answer : answers) {
    WriteFileBytes(dir.File("b.NCI"), "old");
    // After a no both prompts come up again; Esc in the NC prompt ends.
    QueueKeyScript(ui.input, std::string("\r\r") + answer.keys + (answer.yes ? "" : "\033"));
    bool result = !answer.yes;
    std::string err = Negotiate("a.nc", "b", result);
    EXPECT_EQ(result, answer.yes) << answer.keys;
    EXPECT_EQ(err, Path("b.NCI") + " Exists, OverWrite ? <y,n> \n") << answer.keys;
    EXPECT_EQ(RowText(ui.screen, 8), std::string(78, ' ')) << answer.keys;
    // Until the output is closed the old file stays as it was.
    EXPECT_EQ(ReadFileBytes(dir.File("b.NCI")), "old") << answer.keys;
    if (ncFile.fd >= 0) CloseFile(ncFile);
    if (nciFile.fd >= 0) CloseFile(nciFile);
    EXPECT_EQ(ReadFileBytes(dir.File("b.NCI")), answer.yes ? "" : "old") << answer.keys;
  }
}

TEST_F(NegotiationFlow, NoToTheQuestionShowsBothPromptsWithTheEditedNames) {
  WriteFileBytes(dir.File("a.nc"), "G0\n");
  WriteFileBytes(dir.File("b.NCI"), "old");
  // No; the prompts hold the names as accepted; the NCI name is changed.
  QueueKeyScript(ui.input,
                 "\r\rn\r{End}\x08\x08\x08\x08\x08"
                 "c\r");
  bool result = false;
  Negotiate("a.nc", "b", result);
  ASSERT_TRUE(result);
  EXPECT_EQ(View(negotiation.nciFileName), Path("c.NCI"));
  EXPECT_EQ(ReadFileBytes(dir.File("b.NCI")), "old");
}

TEST_F(NegotiationFlow, EscInEitherPromptEndsWithTheEditsShown) {
  WriteFileBytes(dir.File("a.nc"), "");
  QueueKeyScript(ui.input, "x.nc\033");
  bool result = true;
  Negotiate("a.nc", "out", result);
  EXPECT_FALSE(result);
  EXPECT_EQ(negotiation.lastKey, KeyEsc);
  EXPECT_EQ(RowText(ui.screen, 5), AcceptedRow(" NC Filename: ", Path("x.nc")));
  // The NCI prompt was never shown: row 6 is still the blank title row.
  EXPECT_EQ(RowText(ui.screen, 6), std::string(78, ' '));

  QueueKeyScript(ui.input, "\rzz\033");
  Negotiate("a.nc", "out", result);
  EXPECT_FALSE(result);
  EXPECT_EQ(RowText(ui.screen, 5), AcceptedRow(" NC Filename: ", Path("a.nc")));
  EXPECT_EQ(RowText(ui.screen, 6), AcceptedRow("NCI Filename: ", Path("zz.NCI")));
  EXPECT_EQ(ncFile.fd, -1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("zz.NCI")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.NCI")));
}

TEST_F(NegotiationFlow, SameFileUnderAnotherNameIsRefused) {
  WriteFileBytes(dir.File("a.NCI"), "G0 X1.\n");
  ASSERT_EQ(symlink("a.NCI", dir.File("link.nc").c_str()), 0);
  // Refused; Esc closes the notice; the NCI name is changed in the prompts.
  QueueKeyScript(ui.input, "\r\r\033\rb\r");
  bool result = false;
  std::string err = Negotiate("link.nc", "a", result);
  ASSERT_TRUE(result);
  EXPECT_EQ(err, "NCI File Is The NC File: " + Path("a.NCI") + " Press <ESC>...\n");
  EXPECT_EQ(View(negotiation.nciFileName), Path("b.NCI"));
  EXPECT_EQ(ReadFileBytes(dir.File("a.NCI")), "G0 X1.\n");
}

// Input that ends while a key is awaited is the negotiation's outcome, from
// whichever wait it happens in: nothing is opened and nothing goes on.
TEST_F(NegotiationFlow, InputEndedInAnyWaitIsTheOutcome) {
  struct Case {
    const char* what;
    std::string keys;
    const char* nci;
  };
  const Case cases[] = {
      {"the prompt", "", ""},
      {"the scan code of an extended key", std::string("\0", 1), ""},
      {"the notice", "none.nc\r\r", "b"},
      {"the overwrite question", "\r\r", "old"},
      {"the picker", "*\r", ""},
      {"the fatal message", "\rnodir/out\r", ""},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir.File("a.nc"), "G0 X1.\n");
    WriteFileBytes(dir.File("old.NCI"), "old");
    CloseFile(ncFile);
    CloseFile(nciFile);
    negotiation = Negotiation{};
    ui = Ui{};
    UseFakeClock(ui.clock, 2);
    DrawTitleScreen(ui);
    testing_support::QueueKeyScript(ui.input, c.keys);
    testing::internal::CaptureStderr();
    EXPECT_EQ(NegotiateFiles(ui, negotiation, files, "a.nc", c.nci), NegotiationEnd::InputEnded)
        << c.what;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(nciFile.fd, -1) << c.what;
    EXPECT_EQ(ReadFileBytes(dir.File("old.NCI")), "old") << c.what;
  }
}

using NegotiationFlowDeathTest = NegotiationFlow;

TEST_F(NegotiationFlowDeathTest, TypedNameInAMissingDirectoryIsFatal) {
  WriteFileBytes(dir.File("a.nc"), "");
  EXPECT_EXIT(
      {
        QueueKeyScript(ui.input, "\rnodir/out\rx\033");
        std::_Exit(
            NegotiateFiles(ui, negotiation, files, "a.nc", "") == NegotiationEnd::Failed ? 1 : 99);
      },
      testing::ExitedWithCode(1), "ERROR Opening .*/nodir/out.NCI Press <ESC>...");
}

TEST_F(NegotiationFlowDeathTest, NciNameThatIsADirectoryIsFatal) {
  WriteFileBytes(dir.File("a.nc"), "");
  std::filesystem::create_directory(dir.File("d.NCI"));
  // A directory is no existing file: no question, the creation fails.
  EXPECT_EXIT(
      {
        QueueKeyScript(ui.input, "\r\r\033");
        std::_Exit(
            NegotiateFiles(ui, negotiation, files, "a.nc", "d") == NegotiationEnd::Failed ? 1 : 99);
      },
      testing::ExitedWithCode(1), "ERROR Opening .*/d.NCI Press <ESC>...");
}

TEST_F(NegotiationFlowDeathTest, WriteProtectedNciIsFatalAfterYes) {
  WriteFileBytes(dir.File("a.nc"), "");
  WriteFileBytes(dir.File("ro.NCI"), "old");
  ASSERT_EQ(chmod(dir.File("ro.NCI").c_str(), 0444), 0);
  // Root writes through permission bits, so the child gives up root first.
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(98);
        QueueKeyScript(ui.input, "\r\ry\033");
        std::_Exit(NegotiateFiles(ui, negotiation, files, "a.nc", "ro") == NegotiationEnd::Failed
                       ? 1
                       : 99);
      },
      testing::ExitedWithCode(1), "ERROR Opening .*/ro.NCI Press <ESC>...");
  EXPECT_EQ(ReadFileBytes(dir.File("ro.NCI")), "old");
}

}  // namespace
