#include "platform/file_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::RunMillnci;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Whether the name check opened the file, seen through inotify: the open and
// close events are queued before open() and close() return.
bool ProbeOpensFile(const std::string& path) {
  int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watcher, 0);
  EXPECT_GE(inotify_add_watch(watcher, path.c_str(), IN_OPEN), 0);
  EXPECT_TRUE(CanOpenForReading(path.c_str()));
  char events[4096];
  bool opened = read(watcher, events, sizeof events) > 0;
  close(watcher);
  return opened;
}

// A writer that "printf ... > fifo" would be: it waits in open() for a
// reader, writes at once and is gone. A name check that opens and closes the
// FIFO releases it too early: its write then breaks (or lands in a pipe that
// nobody reads) and the real opening waits for ever.
TEST(FileProbe, NamedPipeIsCheckedWithoutOpeningIt) {
  TempDir dir;
  std::string fifo = dir.File("in.nc");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(ProbeOpensFile(fifo));
  EXPECT_FALSE(CanOpenForReading(dir.File("missing.nc").c_str()));
  EXPECT_FALSE(CanOpenForReading(dir.path.c_str()));
}

TEST(FileProbe, RegularFileIsStillReadable) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), "G0 X1\n");
  EXPECT_TRUE(CanOpenForReading(dir.File("a.nc").c_str()));
}

TEST(FileProbe, ConvertsFromNamedPipe) {
  TempDir dir;
  std::string fifo = dir.File("in.nc");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    int fd = open(fifo.c_str(), O_WRONLY);
    const char text[] = "G0 X1\n";
    _exit(fd >= 0 && write(fd, text, sizeof text - 1) == sizeof text - 1 ? 0 : 1);
  }
  auto result = RunMillnci("in.nc out 1", "", dir.path);
  if (result.exitCode != 0) kill(writer, SIGKILL);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), "0\r\n0 1. 0. 0. -1.\r\n1003\r\n0. 0. 0.\r\n");
}

}  // namespace
