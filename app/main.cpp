#include "app/program_start.h"

int main(int argc, char** argv) {
  StartProgram(argc, argv);
}
