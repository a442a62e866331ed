#include "platform/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal.h"

namespace {

int argumentCount = 0;
char** argumentValues = nullptr;

}  // namespace

void SetCommandLine(int argc, char** argv) {
  argumentCount = argc;
  argumentValues = argv;
}

TextString CommandArgument(int n) {
  if (n < 1 || n >= argumentCount || argumentValues == nullptr) return TextString{};
  return MakeText(argumentValues[n]);
}

std::string_view CommandArgumentWhole(int n) {
  if (n < 1 || n >= argumentCount || argumentValues == nullptr) return {};
  return argumentValues[n];
}

void ExitProgram(int code) {
  PresentScreen();
  RestoreTerminal();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

void RunTimeError(int errorNumber, std::string_view fileName) {
  RestoreTerminal();
  std::fprintf(stderr, "millnci: %.*s: %s\n", static_cast<int>(fileName.size()), fileName.data(),
               std::strerror(errorNumber));
  std::fflush(stderr);
  std::_Exit(errorNumber & 0xFF);
}

void ReportMessage(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}
