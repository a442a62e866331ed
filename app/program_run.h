// The program run: start-up, the title screen, the main loop of
// negotiations and conversions, the conversion loop itself and the closing
// screen.
#pragma once

#include "base/strings.h"
#include "engine/conversion.h"
#include "files/negotiation.h"
#include "platform/video.h"

// Shown after "Version " on the title and closing screens.
extern TextString versionText;

void ResetProgramRun();

// The title screen: frame, title, version, copyright and separator lines;
// the output window is set to the echo area.
void DrawTitleScreen(Screen& screen);
// Converts the open ncFile into nciFile line by line with the conversion,
// echoing each line, then writes the end record and closes both files. A
// failed read or write ends the program with its report.
void ConvertOpenFiles(Screen& screen, Conversion& conversion);
// After a conversion: when the NC file changed size while it was read, says
// so with the bytes read against its size at opening (stderr headless, the
// message line in the terminal, when there is an interface); the conversion
// stands as it is.
void ReportChangedInput(Ui* ui);

// Runs the whole program with its command line and ends it through
// ExitProgram: 0 after a normal end, the negotiation's failures with their
// codes. The negotiation starts from what the command line settled (the
// answer for an existing NCI file, -q); the third argument makes it batch.
[[noreturn]] void RunProgram(int argc, char** argv, Negotiation negotiation,
                             ConversionOptions options = {});
