// The program's command line, its end, and the error reports that stop it.
#pragma once

#include <string>
#include <string_view>

#include "base/strings.h"
#include "platform/video.h"

void SetCommandLine(int argc, char** argv);
// Argument n (1 to 3), empty when missing.
TextString CommandArgument(int n);
// The same argument whole, not cut to 255 characters (a file name that long
// must be refused, not cut into another file's name).
std::string_view CommandArgumentWhole(int n);

// Restores the terminal and ends with the code.
[[noreturn]] void ExitProgram(int code);
// Presents the screen as the last frame first; a normal end (code 0) leaves
// the closing screen's title rows on the terminal's normal screen.
[[noreturn]] void ExitProgramShowing(const Screen& screen, int code);
// A failed read or write: reports the file and the system's reason on
// stderr and ends with the error number as the exit code.
[[noreturn]] void RunTimeError(int errorNumber, std::string_view fileName);
// "millnci: NAME: REASON" with the system's reason for the error number:
// how a failed opening and a failed read or write name what went wrong.
std::string FailureText(std::string_view fileName, int errorNumber);
// One line on stderr (the headless echo of what the message line shows).
void ReportMessage(std::string_view text);
