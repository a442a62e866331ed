// The program's start: the command line read, then the help, the version
// or a usage error answered at once, or the run it asks for started.
#pragma once

// Never returns: every path ends through ExitProgram or std::exit.
[[noreturn]] void StartProgram(int argc, char** argv);
