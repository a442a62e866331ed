#include "engine/program_run.h"
#include "platform/program.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  // First of all: whether there is a terminal decides the display mode that
  // the screen module's start-up reads, and where the keys come from.
  AttachTerminal();
  ExitProgram(RunProgram(argc, argv));
}
