// The NCI file replaced safely, on the real file system: what the target,
// its folder and its links look like before and after the commit, and
// which outputs are written in place or directly instead.
#include "platform/safe_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_probe.h"
#include "platform/interrupt.h"
#include "platform/report_text.h"
#include "tests/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr uid_t NobodyId = 65534;

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Opens, writes the bytes and commits; the error of the opening or commit.
int Replace(const std::string& name, const std::string& bytes) {
  int fd = -1;
  if (int error = OpenSafeOutput(name.c_str(), fd); error != 0) return error;
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    int error = errno;
    close(fd);
    AbandonSafeOutput();
    return error;
  }
  return CommitSafeOutput();
}

mode_t ModeOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

class SafeOutput : public testing::Test {
 protected:
  void SetUp() override { AbandonSafeOutput(); }
  void TearDown() override { AbandonSafeOutput(); }
  TempDir dir;
};

TEST_F(SafeOutput, TargetStaysAsItWasUntilTheCommitThenTakesTheNewBytesAndItsMode) {
  WriteFileBytes(dir.File("out.NCI"), "old");
  chmod(dir.File("out.NCI").c_str(), 0640);
  int fd = -1;
  ASSERT_EQ(OpenSafeOutput(dir.File("out.NCI").c_str(), fd), 0);
  EXPECT_EQ(SafeOutputKind(), OutputKind::Replacement);
  std::string temporary = SafeOutputTemporaryPath();
  // Beside the target, hidden from the picker.
  EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir.path);
  EXPECT_EQ(std::filesystem::path(temporary).filename().string()[0], '.');
  ASSERT_EQ(write(fd, "new", 3), 3);
  EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), "old");
  EXPECT_EQ(CommitSafeOutput(), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), "new");
  EXPECT_EQ(ModeOf(dir.File("out.NCI")), 0640u);
  EXPECT_EQ(Listing(dir.path), std::vector<std::string>{"out.NCI"});
  EXPECT_EQ(SafeOutputKind(), OutputKind::None);
}

TEST_F(SafeOutput, NewFileGetsTheUsualModeAndAbandonedOutputLeavesNothing) {
  mode_t before = umask(022);
  EXPECT_EQ(Replace(dir.File("new.NCI"), "x"), 0);
  EXPECT_EQ(ModeOf(dir.File("new.NCI")), 0644u);
  umask(before);

  WriteFileBytes(dir.File("kept.NCI"), "old");
  int fd = -1;
  ASSERT_EQ(OpenSafeOutput(dir.File("kept.NCI").c_str(), fd), 0);
  ASSERT_EQ(write(fd, "partial", 7), 7);
  close(fd);
  AbandonSafeOutput();
  EXPECT_EQ(ReadFileBytes(dir.File("kept.NCI")), "old");
  EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{"kept.NCI", "new.NCI"}));
}

TEST_F(SafeOutput, AsRootTheReplacementKeepsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  WriteFileBytes(dir.File("out.NCI"), "old");
  ASSERT_EQ(chown(dir.File("out.NCI").c_str(), NobodyId, NobodyId), 0);
  chmod(dir.File("out.NCI").c_str(), 0604);
  EXPECT_EQ(Replace(dir.File("out.NCI"), "new"), 0);
  struct stat info;
  ASSERT_EQ(stat(dir.File("out.NCI").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, NobodyId);
  EXPECT_EQ(info.st_gid, NobodyId);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
}

TEST_F(SafeOutput, LinksAreKeptAndWhatTheyNameIsReplaced) {
  std::filesystem::create_directory(dir.File("sub"));
  WriteFileBytes(dir.File("sub/real.NCI"), "old");
  // A relative link to a relative link in another folder.
  std::filesystem::create_symlink("real.NCI", dir.File("sub/inner.NCI"));
  std::filesystem::create_symlink("sub/inner.NCI", dir.File("out.NCI"));
  EXPECT_EQ(Replace(dir.File("out.NCI"), "new"), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("out.NCI")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("sub/inner.NCI")));
  EXPECT_EQ(ReadFileBytes(dir.File("sub/real.NCI")), "new");
  EXPECT_EQ(Listing(dir.File("sub")), (std::vector<std::string>{"inner.NCI", "real.NCI"}));

  // A dangling link counts as an existing file (it is asked about) and the
  // file it names is created.
  std::filesystem::create_symlink("made.NCI", dir.File("dangling.NCI"));
  EXPECT_TRUE(ExistsAsFile(dir.File("dangling.NCI").c_str()));
  EXPECT_EQ(Replace(dir.File("dangling.NCI"), "made"), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("dangling.NCI")));
  EXPECT_EQ(ReadFileBytes(dir.File("made.NCI")), "made");

  // A link loop is reported as the system names it.
  std::filesystem::create_symlink("loop2.NCI", dir.File("loop1.NCI"));
  std::filesystem::create_symlink("loop1.NCI", dir.File("loop2.NCI"));
  EXPECT_EQ(Replace(dir.File("loop1.NCI"), "x"), ELOOP);
}

TEST_F(SafeOutput, HardLinkedTargetGetsANewFileAndTheOtherNameKeepsTheOld) {
  WriteFileBytes(dir.File("out.NCI"), "old");
  std::filesystem::create_hard_link(dir.File("out.NCI"), dir.File("other.NCI"));
  EXPECT_EQ(Replace(dir.File("out.NCI"), "new"), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), "new");
  EXPECT_EQ(ReadFileBytes(dir.File("other.NCI")), "old");
}

TEST_F(SafeOutput, DevicesAreWrittenDirectlyAndFailuresLeaveTheTargetAlone) {
  struct Device {
    std::string path;
    int commitError;  // what the write or the commit reports
  };
  // A pipe as /dev/stdout names it: by a link whose text is no path.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const Device devices[] = {
      {"/dev/null", 0}, {"/dev/full", ENOSPC}, {"/proc/self/fd/" + std::to_string(pipeEnds[1]), 0}};
  for (const Device& device : devices) {
    std::string link = dir.File("device.NCI");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(device.path, link);
    int fd = -1;
    ASSERT_EQ(OpenSafeOutput(link.c_str(), fd), 0) << device.path;
    EXPECT_EQ(SafeOutputKind(), OutputKind::Direct) << device.path;
    EXPECT_STREQ(SafeOutputTemporaryPath(), "") << device.path;
    int error = write(fd, "x", 1) == 1 ? CommitSafeOutput() : errno;
    if (error != 0) {
      close(fd);
      AbandonSafeOutput();
    }
    EXPECT_EQ(error, device.commitError) << device.path;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << device.path;
  }
  char got = 0;
  EXPECT_EQ(read(pipeEnds[0], &got, 1), 1);
  EXPECT_EQ(got, 'x');
  close(pipeEnds[0]);
  close(pipeEnds[1]);

  // A folder in the target's place, a missing folder: today's errors.
  std::filesystem::create_directory(dir.File("folder.NCI"));
  EXPECT_EQ(Replace(dir.File("folder.NCI"), "x"), EISDIR);
  EXPECT_EQ(Replace(dir.File("missing/out.NCI"), "x"), ENOENT);

  // The folder removed while the temporary file is written: the rename
  // fails, nothing is left.
  std::filesystem::create_directory(dir.File("gone"));
  int fd = -1;
  ASSERT_EQ(OpenSafeOutput(dir.File("gone/out.NCI").c_str(), fd), 0);
  std::filesystem::remove_all(dir.File("gone"));
  EXPECT_EQ(CommitSafeOutput(), ENOENT);
  EXPECT_STREQ(SafeOutputTemporaryPath(), "");
}

// A signal while several outputs are open at once (the program's NCI file,
// its preview's SVG file, and one of the many a batch has): every
// temporary file goes, every old file stays, and the line names the NCI
// file while it is open, else the SVG file.
TEST_F(SafeOutput, ASignalRemovesTheTemporaryFileOfEveryOpenOutput) {
  struct Case {
    bool nciOpen;
    const char* named;
  };
  for (const Case& c : {Case{true, "out.NCI"}, Case{false, "out.svg"}}) {
    SCOPED_TRACE(c.named);
    for (const char* name : {"out.NCI", "out.svg", "other.svg"})
      WriteFileBytes(dir.File(name), "old");
    std::string said = dir.File("said");
    pid_t child = fork();
    if (child == 0) {
      CatchEndingSignals();
      int fd = -1;
      int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(100);
      static ::SafeOutput other;
      if (c.nciOpen && OpenSafeOutput(dir.File("out.NCI").c_str(), fd) != 0) _exit(101);
      if (OpenSafeOutput(ProgramPreviewOutput(), dir.File("out.svg").c_str(), fd) != 0) _exit(102);
      if (OpenSafeOutput(other, dir.File("other.svg").c_str(), fd) != 0) _exit(103);
      if (write(fd, "partial", 7) != 7) _exit(104);
      raise(SIGTERM);
      _exit(105);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(Listing(dir.path),
              (std::vector<std::string>{"other.svg", "out.NCI", "out.svg", "said"}));
    for (const char* name : {"out.NCI", "out.svg", "other.svg"}) {
      EXPECT_EQ(ReadFileBytes(dir.File(name)), "old") << name;
    }
    EXPECT_EQ(ReadFileBytes(said),
              "millnci: ended by SIGTERM: " + dir.File(c.named) +
                  " was not written; an existing file of that name is unchanged\n");
  }
}

// Runs the body in a child process as an ordinary user (when the tests run
// as root, who writes through any permission bits); the child's exit code.
template <typename Body>
int AsOrdinaryUser(Body body) {
  pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(NobodyId) != 0 || setuid(NobodyId) != 0)) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SafeOutput, WriteProtectedTargetIsRefusedAndAClosedFolderIsWrittenInPlace) {
  chmod(dir.path.c_str(), 0777);
  WriteFileBytes(dir.File("protected.NCI"), "old");
  chmod(dir.File("protected.NCI").c_str(), 0444);
  EXPECT_EQ(AsOrdinaryUser([&] { return Replace(dir.File("protected.NCI"), "new"); }), EACCES);
  EXPECT_EQ(ReadFileBytes(dir.File("protected.NCI")), "old");

  // A folder that takes no new file, with a target that may be written:
  // emptied and written in place, as before.
  std::filesystem::create_directory(dir.File("closed"));
  WriteFileBytes(dir.File("closed/out.NCI"), "old old old");
  chmod(dir.File("closed/out.NCI").c_str(), 0666);
  if (geteuid() != 0) chmod(dir.File("closed").c_str(), 0555);
  int result = AsOrdinaryUser([&] {
    int fd = -1;
    if (OpenSafeOutput(dir.File("closed/out.NCI").c_str(), fd) != 0) return 1;
    if (SafeOutputKind() != OutputKind::InPlace) return 2;
    if (write(fd, "new", 3) != 3) return 3;
    return CommitSafeOutput();
  });
  chmod(dir.File("closed").c_str(), 0755);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("closed/out.NCI")), "new");
}

TEST_F(SafeOutput, AnNcFileThatCannotBeReadSaysWhy) {
  chmod(dir.path.c_str(), 0777);
  WriteFileBytes(dir.File("locked.nc"), "G0\n");
  chmod(dir.File("locked.nc").c_str(), 0);
  std::filesystem::create_directory(dir.File("folder.nc"));
  WriteFileBytes(dir.File("plain.nc"), "G0\n");
  EXPECT_EQ(AsOrdinaryUser([&] { return ReadingError(dir.File("locked.nc").c_str()); }), EACCES);
  EXPECT_EQ(ReadingError(dir.File("folder.nc").c_str()), EISDIR);
  EXPECT_EQ(ReadingError(dir.File("missing.nc").c_str()), ENOENT);
  EXPECT_EQ(ReadingError(dir.File("plain.nc").c_str()), 0);
}

TEST(ReportText, ControlCharactersAreEscapedSoAMessageStaysOneLine) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {"plain /a b/é.NCI", "plain /a b/é.NCI"},
      {std::string("a\nb\rc\td\x1b[2J\x7f") + '\0' + "e", "a\\nb\\rc\\td\\x1b[2J\\x7f\\x00e"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.text), c.escaped);
}

}  // namespace
