/*
 * Stores the command line through the platform layer, then returns exit code 0.
 */
#include "engine/program_run.h"

#include "platform/program.h"

int RunProgram(int argc, char** argv) {
  SetCommandLine(argc, argv);
  return 0;
}
