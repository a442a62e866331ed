#include "platform/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/report_text.h"
#include "platform/safe_output.h"
#include "platform/terminal.h"

namespace {

[[noreturn]] void End(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace

void ExitProgram(int code) {
  AbandonProgramOutputs();
  RestoreTerminal();
  End(code);
}

void ExitProgramShowing(const Screen& screen, int code) {
  AbandonProgramOutputs();
  PresentScreen(screen, NoPointer);
  // A normal end has drawn the closing screen: its title block stays on the
  // terminal's normal screen above the shell's prompt.
  if (code == 0) {
    RestoreTerminalKeepingRows(screen, 5);
  } else {
    RestoreTerminal();
  }
  End(code);
}

std::string FailureText(std::string_view fileName, int errorNumber) {
  return "millnci: " + std::string(fileName) + ": " + std::strerror(errorNumber);
}

void RunTimeError(int errorNumber, std::string_view fileName) {
  // The temporary files go; an existing NCI or SVG file stays as it was.
  AbandonProgramOutputs();
  RestoreTerminal();
  std::string text = EscapeControls(FailureText(fileName, errorNumber));
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(errorNumber & 0xFF);
}

void ReportMessage(std::string_view text) {
  // On the terminal the message line shows it; a line on the same terminal
  // would only scribble over the screen.
  if (TerminalAttached() && isatty(STDERR_FILENO)) return;
  std::string line = EscapeControls(text);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}
