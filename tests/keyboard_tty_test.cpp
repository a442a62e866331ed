// Standard input a terminal, standard output not (output sent to a log or a
// pipe): the run is headless and reads the terminal's bytes as keys, with the
// terminal still in its own line mode.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

struct TtyRun {
  int exitCode = -1;  // -1: still waiting when the time ran out
  std::string err;
};

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Runs millnci in dir with a pseudo-terminal as standard input and files as
// standard output and error, and types the keys on the terminal.
TtyRun RunWithTerminalInput(const TempDir& dir, const char* nc, const char* nci, const char* third,
                            const std::string& typed) {
  TtyRun run;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(master, 0);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(slave, 0);
  pid_t child = fork();
  if (child == 0) {
    int out = open(dir.File("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(slave, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.path.c_str()) != 0) {
      _exit(127);
    }
    if (third != nullptr) {
      execl(MILLNCI_EXECUTABLE, MILLNCI_EXECUTABLE, nc, nci, third, static_cast<char*>(nullptr));
    } else {
      execl(MILLNCI_EXECUTABLE, MILLNCI_EXECUTABLE, nc, nci, static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(slave);
  // What a terminal sends for the keys: Enter is CR, which the terminal's
  // line mode hands on as LF.
  EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  int status = 0;
  int64_t deadline = NowMs() + 10000;
  for (;;) {
    if (waitpid(child, &status, WNOHANG) == child) {
      run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (NowMs() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    // Drain the terminal's echo so that it never blocks the child.
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char echo[256];
      if (read(master, echo, sizeof echo) <= 0) poll(nullptr, 0, 20);
    }
  }
  close(master);
  run.err = ReadFileBytes(dir.File("stderr"));
  return run;
}

const char SmallProgram[] = "G0 X1\n";
const char SmallNci[] = "0\r\n0 1. 0. 0. -1.\r\n1003\r\n0. 0. 0.\r\n";

TEST(TerminalInputHeadless, EnterAnswersTheOverwriteQuestion) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), SmallProgram);
  WriteFileBytes(dir.File("out.NCI"), "old");
  TtyRun run = RunWithTerminalInput(dir, "a.nc", "out", "1", "\r");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir.File("out.NCI")), SmallNci);
}

TEST(TerminalInputHeadless, EnterEndsTheNamePrompts) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), SmallProgram);
  // NC name kept, NCI name typed, then Ctrl+D at the next pass's prompt ends
  // the input (exit 1 by the headless rule) after the conversion.
  TtyRun run = RunWithTerminalInput(dir, "a.nc", "", nullptr, "\rnew\r\x04");
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(ReadFileBytes(dir.File("new.NCI")), SmallNci) << run.err;
}

TEST(TerminalInputHeadless, EscThenEnterIsEsc) {
  TempDir dir;
  WriteFileBytes(dir.File("a.nc"), SmallProgram);
  // A terminal in line mode hands Esc on only with the Enter that ends its
  // line: the pair is the Esc key, which ends the prompts (exit 0) and
  // converts nothing.
  TtyRun run = RunWithTerminalInput(dir, "a.nc", "out", nullptr, "\x1b\r");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(access(dir.File("out.NCI").c_str(), F_OK), -1);
}

}  // namespace
