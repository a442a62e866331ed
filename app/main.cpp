#include "app/program_start.h"
#include "platform/interrupt.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
  // Before anything else: no file may become standard input, output or
  // error, and a signal from here on removes a temporary NCI file and gives
  // the terminal back.
  FillClosedStandardDescriptors();
  CatchEndingSignals();
  StartProgram(argc, argv);
}
