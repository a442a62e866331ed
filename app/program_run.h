// The program run: start-up, the title screen, the main loop of
// negotiations and conversions, the conversion loop itself and the closing
// screen.
#pragma once

#include <string>
#include <string_view>

#include "app/backplot_screen.h"
#include "app/diagnostic_run.h"
#include "base/strings.h"
#include "engine/conversion.h"
#include "files/negotiation.h"
#include "platform/text_file.h"
#include "platform/video.h"
#include "tui/ui.h"

// Shown after "Version " on the title and closing screens.
inline constexpr std::string_view ScreenVersionText = "1.00";

// The title screen: frame, title, version, copyright and separator lines;
// the output window is set to the echo area.
void DrawTitleScreen(Ui& ui);
// What a conversion draws besides its NCI file: with svgTarget (--plot)
// its SVG preview (see PlotPathFor in app/plot_file.h for where), with a
// backplot its picture made ready (see StartBackplot).
struct ConversionPlots {
  const std::string* svgTarget = nullptr;
  Backplot* backplot = nullptr;
};

// Converts the open files.nc into files.nci line by line with the
// conversion, echoing each line, then writes the end record and closes both
// files. A failed read or write ends the program with its report. The
// run's diagnostics watch it (DiagnosticRun::watched).
void ConvertOpenFiles(Screen& screen, Conversion& conversion, ConversionFiles& files,
                      DiagnosticRun& diagnostics, ConversionPlots plots = {});
// After a conversion: when the NC file changed size while it was read, says
// so with the bytes read against its size at opening (stderr headless, the
// message line in the terminal, when there is an interface); the conversion
// stands as it is.
void ReportChangedInput(Ui* ui, const TextFile& ncFile);

// The end of a run that converted: the held diagnostics printed once the
// terminal is restored, the --report file written, and the exit code (the
// one of --strict when a conversion failed by it).
[[noreturn]] void FinishDiagnosticRun(const Screen& screen, DiagnosticRun& diagnostics);

// Runs the whole program with its command line and ends it through
// ExitProgram: 0 after a normal end, the negotiation's failures with their
// codes. The negotiation starts from what the command line settled (the
// answer for an existing NCI file, -q); the third argument makes it batch.
// With plotTarget (--plot) every conversion also writes its SVG preview.
// The diagnostics of every conversion go to the run's diagnostics.
[[noreturn]] void RunProgram(int argc, char** argv, Negotiation negotiation,
                             DiagnosticRun& diagnostics, ConversionOptions options = {},
                             const std::string* plotTarget = nullptr);
