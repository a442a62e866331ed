#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/batch_files.h"
#include "platform/safe_output.h"
#include "platform/terminal.h"

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

const char* SignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGPIPE:
      return "SIGPIPE";
    default:
      return "a signal";
  }
}

// A line put together without allocating (signal safe).
struct Line {
  char chars[1536];
  size_t length = 0;
  void Add(const char* text) {
    size_t count = std::strlen(text);
    if (count > sizeof chars - 1 - length) count = sizeof chars - 1 - length;
    std::memcpy(chars + length, text, count);
    length += count;
  }
};

void OnEndingSignal(int signalNumber) {
  const SafeOutput& shown = ShownOutput();
  OutputKind kind = shown.kind;
  RemoveSafeOutputFromSignal();
  RestoreTerminalFromSignal();
  Line line;
  // Many files: the progress line on the terminal gives way first.
  if (ProgressLineShown()) line.Add("\r\033[K");
  line.Add("millnci: ended by ");
  line.Add(SignalName(signalNumber));
  if (kind == OutputKind::Replacement) {
    line.Add(": ");
    line.Add(shown.shownName);
    line.Add(" was not written; an existing file of that name is unchanged");
  } else if (kind != OutputKind::None) {
    line.Add(": the output ");
    line.Add(shown.shownName);
    line.Add(" is incomplete");
  }
  line.Add("\n");
  ssize_t ignored = write(STDERR_FILENO, line.chars, line.length);
  (void)ignored;
  // Dies by the signal itself: a shell sees it, as it would without the
  // handler.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signalNumber);
  raise(signalNumber);
  sigprocmask(SIG_UNBLOCK, &pending, nullptr);
  _exit(128 + signalNumber);  // not reached
}

}  // namespace

void CatchEndingSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnEndingSignal;
  // One ending at a time: a second signal waits for the first to finish.
  sigemptyset(&action.sa_mask);
  for (int signalNumber : EndingSignals) sigaddset(&action.sa_mask, signalNumber);
  for (int signalNumber : EndingSignals) {
    // A signal ignored when the program started (nohup) stays ignored.
    struct sigaction before;
    if (sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signalNumber, &action, nullptr);
  }
}
