#include "engine/program_run.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  ExitProgram(RunProgram(argc, argv));
}
