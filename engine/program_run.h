// The program's start-up, main loop and closing screen.
#pragma once

// Runs the whole program with its command line; returns the exit code of a
// normal end (the fatal ends leave through ExitProgram).
int RunProgram(int argc, char** argv);
