#include "app/program_start.h"
#include "platform/interrupt.h"

int main(int argc, char** argv) {
  // Before anything else: a signal from here on removes a temporary NCI
  // file and gives the terminal back.
  CatchEndingSignals();
  StartProgram(argc, argv);
}
