// Name normalisation and the negotiation flows, in process, with a scripted
// keyboard and real files in a temporary directory.
#include "files/negotiation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/program_run.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/text_file.h"
#include "platform/video.h"
#include "tests/test_support.h"
#include "tui/screen.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Runs the test body inside a temporary current directory with a known home.
class InTempDir : public testing::Test {
 protected:
  void SetUp() override {
    UseFakeClock(ui.clock, 1);  // the beeps' delays pass at once
    ChooseColorScheme(ui.colors);
    oldDir = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    const char* home = std::getenv("HOME");
    oldHome = home ? home : "";
    setenv("HOME", "/home/cnc", 1);
  }
  void TearDown() override {
    std::filesystem::current_path(oldDir);
    setenv("HOME", oldHome.c_str(), 1);
    if (ncFile.fd >= 0) CloseFile(ncFile);
    if (nciFile.fd >= 0) CloseFile(nciFile);
  }
  TempDir dir;
  std::filesystem::path oldDir;
  std::string oldHome;
  Negotiation negotiation;
  Ui ui;
  // The files each negotiation opens.
  ConversionFiles files;
  TextFile& ncFile = files.nc;
  TextFile& nciFile = files.nci;
};

std::string Row(const Screen& screen, int row) {
  return std::string(View(ScreenText(screen, 1, row, 80)));
}

// --- Normalisation --------------------------------------------------------

struct NameCase {
  const char* typed;
  bool nciForm;
  bool starForEmpty;
  const char* expected;  // "@" stands for the current directory
};

using Normalisation = InTempDir;

TEST_F(Normalisation, NamesBecomeFullPathsWithTheirExtension) {
  const std::string cwd = std::filesystem::current_path().string();
  const NameCase cases[] = {
      {"part.nc", false, false, "@/part.nc"},
      {"Part.Nc", false, false, "@/Part.Nc"},  // case is kept
      {"part", false, false, "@/part"},        // no extension stays none
      {"part.nc", true, false, "@/part.NCI"},  // the typed one is replaced
      {"part", true, false, "@/part.NCI"},
      {"a.b.c", true, false, "@/a.b.NCI"},  // only the last extension
      {".hidden", true, false, "@/.hidden.NCI"},
      {"sub/../x/./y.nc", false, false, "@/x/y.nc"},
      {"/../../etc/p.nc", false, false, "/etc/p.nc"},
      {"~/jobs/p.nc", false, false, "/home/cnc/jobs/p.nc"},
      {"", false, true, "@/*"},
      {"", true, true, "@/*.NCI"},
      {"", false, false, "@/"},
      {"", true, false, "@/.NCI"},
      {"/tmp/", false, true, "/tmp/*"},
      {"longfilename12.nc", false, false, "@/longfilename12.nc"},  // no 8.3 cut
      {"caf\xc3\xa9.nc", false, false, "@/caf\xc3\xa9.nc"},        // bytes pass unchanged
  };
  for (const NameCase& c : cases) {
    TextString name = MakeText(c.typed);
    EXPECT_TRUE(NormaliseName(name, c.nciForm, c.starForEmpty)) << c.typed;
    std::string expected = c.expected;
    if (expected[0] == '@') expected = cwd + expected.substr(1);
    EXPECT_EQ(View(name), expected) << c.typed;
  }
}

TEST_F(Normalisation, ResultsOver255CharactersAreFlagged) {
  const std::string cwd = std::filesystem::current_path().string();
  std::string fits = "/" + std::string(250, 'a') + ".nc";  // 254 characters
  TextString name = MakeText(fits);
  EXPECT_TRUE(NormaliseName(name, false, false));
  EXPECT_EQ(View(name), fits);
  // The ".NCI" form of the same name is one character longer: 255 still fits.
  name = MakeText(fits);
  EXPECT_TRUE(NormaliseName(name, true, false));
  // One more character and the NCI form no longer fits.
  name = MakeText("/" + std::string(252, 'a') + ".nc");
  EXPECT_TRUE(NormaliseName(name, false, false));
  name = MakeText("/" + std::string(252, 'a') + ".nc");
  EXPECT_FALSE(NormaliseName(name, true, false));
  // A relative name that only the current directory makes too long.
  name = MakeText(std::string(255 - cwd.size(), 'b'));
  EXPECT_FALSE(NormaliseName(name, false, false));
  EXPECT_EQ(name.length, 255);
}

TEST(FileChecks, WildcardsAndExistence) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), "x");
  WriteFileBytes(dir.File("a*.nc"), "x");  // a real file whose name holds '*'
  EXPECT_TRUE(FileExists(MakeText(dir.File("a.nc"))));
  EXPECT_FALSE(FileExists(MakeText(dir.File("a*.nc"))));
  EXPECT_FALSE(FileExists(MakeText(dir.File("b.nc"))));
  EXPECT_FALSE(FileExists(MakeText(dir.path)));  // a directory
  EXPECT_FALSE(FileExists(MakeText("")));
  EXPECT_TRUE(HasWildcard(MakeText("/x/?.nc")));
  EXPECT_TRUE(HasWildcard(MakeText("*")));
  EXPECT_FALSE(HasWildcard(MakeText("/x/a.nc")));
}

// --- Batch flows ----------------------------------------------------------

using BatchNegotiation = InTempDir;

TEST_F(BatchNegotiation, GoodNamesOpenBothFilesWithoutPrompt) {
  WriteFileBytes(dir.File("a.nc"), "G0 X1.\n");
  negotiation.batchMode = true;
  DrawTitleScreen(ui);
  EXPECT_EQ(NegotiateFiles(ui, negotiation, files, "a.nc", "out.txt"), NegotiationEnd::Opened);
  EXPECT_EQ(negotiation.lastKey, NoKey);
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(View(negotiation.ncFileName), cwd + "/a.nc");
  EXPECT_EQ(View(negotiation.nciFileName), cwd + "/out.NCI");
  // Rows 5 and 6 show the accepted full names in ui.colors.normal, padded to 79.
  EXPECT_EQ(Row(ui.screen, 5).substr(1, 78),
            (" NC Filename: " + cwd + "/a.nc").append(78, ' ').substr(0, 78));
  EXPECT_EQ(Row(ui.screen, 6).substr(1, 78),
            ("NCI Filename: " + cwd + "/out.NCI").append(78, ' ').substr(0, 78));
  for (int column = 2; column <= 79; ++column) {
    EXPECT_EQ(CellAttribute(ui.screen, CellIndex(column, 5)), ui.colors.normal) << column;
    EXPECT_EQ(CellAttribute(ui.screen, CellIndex(column, 6)), ui.colors.normal) << column;
  }
  TextString line;
  bool got = false;
  EXPECT_EQ(ReadNextLine(ncFile, line, got), 0);
  EXPECT_EQ(line, "G0 X1.");
  CloseFile(ncFile);
  CloseFile(nciFile);
  EXPECT_TRUE(std::filesystem::exists(dir.File("out.NCI")));
}

TEST_F(BatchNegotiation, LongNamesStayInsideTheirRows) {
  const std::string longDir = std::string(120, 'd');
  std::filesystem::create_directory(dir.File(longDir));
  WriteFileBytes(dir.File(longDir + "/a.nc"), "");
  negotiation.batchMode = true;
  DrawTitleScreen(ui);
  const std::string frameRow6 = Row(ui.screen, 6), separator = Row(ui.screen, 7);
  EXPECT_EQ(NegotiateFiles(ui, negotiation, files, longDir + "/a.nc", longDir + "/b"),
            NegotiationEnd::Opened);
  CloseFile(ncFile);
  CloseFile(nciFile);
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(Row(ui.screen, 5).substr(1, 78),
            (" NC Filename: " + cwd + "/" + longDir).substr(0, 78));
  EXPECT_EQ(Row(ui.screen, 6)[0], frameRow6[0]);
  EXPECT_EQ(Row(ui.screen, 6)[79], frameRow6[79]);
  EXPECT_EQ(Row(ui.screen, 7), separator);
}

TEST_F(BatchNegotiation, ExistingNciIsAskedAboutAndNoShowsThePrompts) {
  WriteFileBytes(dir.File("a.nc"), "G0 X1.\n");
  WriteFileBytes(dir.File("b.NCI"), "old");
  negotiation.batchMode = true;
  DrawTitleScreen(ui);
  // n: no; then the NC prompt comes up again and Esc ends the negotiation.
  ScriptKeys(ui.input, "xn\033");
  EXPECT_EQ(NegotiateFiles(ui, negotiation, files, "a.nc", "b"), NegotiationEnd::Cancelled);
  EXPECT_EQ(negotiation.lastKey, KeyEsc);
  EXPECT_EQ(ReadFileBytes(dir.File("b.NCI")), "old");
  EXPECT_EQ(ncFile.fd, -1);
  // The question's snapshot is restored: the message line is a blank title row.
  EXPECT_EQ(Row(ui.screen, 8).substr(1, 78), std::string(78, ' '));

  ScriptKeys(ui.input, "\r");  // Enter answers yes
  EXPECT_EQ(NegotiateFiles(ui, negotiation, files, "a.nc", "b"), NegotiationEnd::Opened);
  CloseFile(ncFile);
  CloseFile(nciFile);
  EXPECT_EQ(ReadFileBytes(dir.File("b.NCI")), "");
}

TEST_F(BatchNegotiation, UnansweredOverwriteQuestionEndsWithOne) {
  WriteFileBytes(dir.File("a.nc"), "G0 X1.\n");
  WriteFileBytes(dir.File("b.NCI"), "old");
  negotiation.batchMode = true;
  DrawTitleScreen(ui);
  // No answer at all: the question is reported and the run ends with 1.
  EXPECT_EXIT(
      {
        std::_Exit(NegotiateFiles(ui, negotiation, files, "a.nc", "b") == NegotiationEnd::InputEnded
                       ? 1
                       : 99);
      },
      testing::ExitedWithCode(1), "b.NCI Exists, OverWrite \\? <y,n> ");
}

TEST_F(BatchNegotiation, LongNameInTheQuestionIsReportedWhole) {
  // The screen shows only the end of a name too long for the message line;
  // the report on stderr names the file in full.
  const std::string longDir = std::string(90, 'd');
  std::filesystem::create_directory(dir.File(longDir));
  WriteFileBytes(dir.File("a.nc"), "G0 X1.\n");
  WriteFileBytes(dir.File(longDir + "/b.NCI"), "old");
  negotiation.batchMode = true;
  DrawTitleScreen(ui);
  EXPECT_EXIT(
      {
        std::_Exit(NegotiateFiles(ui, negotiation, files, "a.nc", longDir + "/b") ==
                           NegotiationEnd::InputEnded
                       ? 1
                       : 99);
      },
      testing::ExitedWithCode(1), "/" + longDir + "/b.NCI Exists, OverWrite \\? <y,n> ");
}

TEST_F(BatchNegotiation, MissingNcFileShowsNoticeThenBothPrompts) {
  negotiation.batchMode = true;
  DrawTitleScreen(ui);
  // Esc after the notice, then Esc in the NC prompt that follows.
  ScriptKeys(ui.input, "\033\033");
  EXPECT_EQ(NegotiateFiles(ui, negotiation, files, "none.nc", "b"), NegotiationEnd::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(dir.File("b.NCI")));
}

TEST_F(BatchNegotiation, EmptyNcNameForcesBothPrompts) {
  WriteFileBytes(dir.File("a.nc"), "");
  negotiation.batchMode = true;
  DrawTitleScreen(ui);
  // The "*" put in for the empty name forces the NC prompt; Esc there.
  ScriptKeys(ui.input, "\033");
  EXPECT_EQ(NegotiateFiles(ui, negotiation, files, "", "b"), NegotiationEnd::Cancelled);
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(Row(ui.screen, 5).substr(1, 14 + cwd.size() + 2), " NC Filename: " + cwd + "/*");
}

TEST_F(BatchNegotiation, OpenFailuresAreFatal) {
  WriteFileBytes(dir.File("a.nc"), "");
  negotiation.batchMode = true;
  DrawTitleScreen(ui);
  EXPECT_EXIT(
      {
        ScriptKeys(ui.input, "x\033");
        std::_Exit(NegotiateFiles(ui, negotiation, files, "a.nc", "missing/b") ==
                           NegotiationEnd::Failed
                       ? 1
                       : 99);
      },
      testing::ExitedWithCode(1), "ERROR Opening .*/missing/b.NCI Press <ESC>...");
}

TEST_F(BatchNegotiation, FatalErrorWaitsForEscAndExitsOne) {
  DrawTitleScreen(ui);
  EXPECT_EXIT(
      {
        ScriptKeys(ui.input, "\033");
        std::_Exit(FatalError(ui, "Opening x") == NegotiationEnd::Failed ? 1 : 99);
      },
      testing::ExitedWithCode(1), "ERROR Opening x Press <ESC>...");
}

// --- Interactive flows (keys that need no editing) -------------------------

using InteractiveNegotiation = InTempDir;

TEST_F(InteractiveNegotiation, EnterInBothPromptsAcceptsAndEscEnds) {
  WriteFileBytes(dir.File("a.nc"), "G0 X1.\n");
  DrawTitleScreen(ui);
  ScriptKeys(ui.input, "\r\r");
  EXPECT_EQ(NegotiateFiles(ui, negotiation, files, "a.nc", "a"), NegotiationEnd::Opened);
  CloseFile(ncFile);
  CloseFile(nciFile);
  // Esc in the NCI prompt also ends, with the NC name accepted on row 5.
  ScriptKeys(ui.input, "\r\033");
  EXPECT_EQ(NegotiateFiles(ui, negotiation, files, "a.nc", "c"), NegotiationEnd::Cancelled);
  EXPECT_EQ(negotiation.lastKey, KeyEsc);
  EXPECT_FALSE(std::filesystem::exists(dir.File("c.NCI")));
}

TEST_F(InteractiveNegotiation, SameFileIsRefusedThenThePromptsReturn) {
  WriteFileBytes(dir.File("a.NCI"), "G0 X1.\n");
  DrawTitleScreen(ui);
  // Enter, Enter: refused with a notice; Esc closes it; Esc in the NC prompt.
  ScriptKeys(ui.input, "\r\r\033\033");
  EXPECT_EQ(NegotiateFiles(ui, negotiation, files, "a.NCI", "a"), NegotiationEnd::Cancelled);
  EXPECT_EQ(ReadFileBytes(dir.File("a.NCI")), "G0 X1.\n");
}

TEST_F(InteractiveNegotiation, NciFolderWithoutAFileNameIsRefused) {
  // The NCI field left holding a bare folder (so Esc in the picker on an
  // empty cell leaves it) would write the hidden file "folder/.NCI"; it is
  // refused like a missing NC file: notice, Esc, then the prompts again.
  WriteFileBytes(dir.File("a.nc"), "G0 X1.\n");
  std::filesystem::create_directory(dir.File("sub"));
  DrawTitleScreen(ui);
  // NC: Enter. NCI offers sub/*.NCI: End, five Backspaces leave sub/, Enter.
  ScriptKeys(ui.input, "\r");
  QueueExtendedKey(ui.input, ScanEnd);
  ScriptKeys(ui.input, "\b\b\b\b\b\r\033\033");
  EXPECT_EQ(NegotiateFiles(ui, negotiation, files, "a.nc", "sub/"), NegotiationEnd::Cancelled);
  EXPECT_EQ(ncFile.fd, -1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("sub/.NCI")));
}

TEST_F(InteractiveNegotiation, TooLongNameIsRefusedUntilItIsEdited) {
  WriteFileBytes(dir.File("a.nc"), "G0 X1.\n");
  DrawTitleScreen(ui);
  // A relative name that the current directory makes longer than 255: the
  // prompt holds its first 255 characters. Enter: refused; Enter again on the
  // same cut name: refused again; a short name typed over it is accepted.
  const std::string longName(250, 'b');
  ScriptKeys(ui.input, "\r\r\033\r\r\033a.nc\r\r");
  testing::internal::CaptureStderr();
  bool opened = NegotiateFiles(ui, negotiation, files, longName, "b") == NegotiationEnd::Opened;
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(opened);
  size_t first = messages.find("Name Longer Than 255 Characters: ");
  ASSERT_NE(first, std::string::npos) << messages;
  EXPECT_NE(messages.find("Name Longer Than 255 Characters: ", first + 1), std::string::npos)
      << messages;
  EXPECT_EQ(messages.find("Can Not Find"), std::string::npos) << messages;
  EXPECT_EQ(View(negotiation.ncFileName), std::filesystem::current_path().string() + "/a.nc");
}

}  // namespace
