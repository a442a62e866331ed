#include <unistd.h>

#include "app/program_run.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  // First of all: whether there is a terminal decides the display mode that
  // the screen module's start-up reads, and where the keys come from. Without
  // a terminal the keys are the bytes of standard input, so scripts can
  // answer the prompts; when they run out, a waiting prompt ends the run.
  if (AttachTerminal()) {
    TerminalKeys keys = TerminalKeySource();
    InputFromFd(keys.fd, keys.eraseChar);
  } else {
    InputFromFd(STDIN_FILENO);
  }
  RunProgram(argc, argv);
}
