#include "app/program_run.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  // First of all: whether there is a terminal decides the display mode that
  // the screen module's start-up reads, and where the keys come from. Without
  // a terminal the keys are the bytes of standard input, so scripts can
  // answer the prompts; when they run out, a waiting prompt ends the run.
  CatchEndingSignals();
  AttachTerminal();
  RunProgram(argc, argv);
}
