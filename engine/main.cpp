#include "engine/program_run.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  // Without a terminal the keys are the bytes of standard input, so scripts
  // can answer the prompts; when they run out, a waiting prompt ends the run.
  if (!TerminalAttached()) InputFromFd(0);
  RunProgram(argc, argv);
}
