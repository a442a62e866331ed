// The program's end, and the error reports that stop it.
#pragma once

#include <string>
#include <string_view>

#include "base/strings.h"
#include "platform/video.h"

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
