#include "app/program_run.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "app/diagnostic_run.h"
#include "app/plot_file.h"
#include "base/exit_codes.h"
#include "engine/conversion.h"
#include "files/negotiation.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/terminal.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"
#include "tui/screen.h"

namespace {

// What the prompts' extra keys show: the run's backplot (the last
// conversion's top view, for F8) and its diagnostics (the list, F2).
struct ExtraKeyViews {
  Backplot* backplot;  // drawn when its key is first pressed
  const DiagnosticRun* diagnostics;
};

// The context is the run's ExtraKeyViews.
bool HandleExtraKey(void* context, Ui& ui, KeyCode key, bool& inputEnded) {
  ExtraKeyViews& views = *static_cast<ExtraKeyViews*>(context);
  if (key == BackplotKey && views.backplot->ready) {
    inputEnded = !ShowBackplot(ui, *views.backplot);
    return true;
  }
  return HandleDiagnosticListKey(ui, *views.diagnostics, key, inputEnded);
}

constexpr std::string_view TitleText = "Convert NC Mill Code File to Mastercam .NCI File";
constexpr std::string_view CopyrightText = "Copyright (c) the millnci developers";
constexpr std::string_view ShortCopyrightText = "(c) the millnci developers";

// The echo area inside the title screen's frame, between its separators.
constexpr ConsoleWindow EchoWindow = {2, 10, 79, 22};

void SetEchoWindow(Screen& screen) {
  SetOutputWindow(screen, EchoWindow.left, EchoWindow.top, EchoWindow.right, EchoWindow.bottom);
}

// Presenting is the terminal's business; the conversion only offers it a
// frame now and then (the terminal takes one when its frame time has come),
// so a long file shows progress without slowing down.
constexpr unsigned PresentEveryLines = 64;

void WriteVersionLine(Ui& ui) {
  Screen& screen = ui.screen;
  TextString version = MakeText("Version ");
  AppendText(version, ScreenVersionText);
  WriteAt(screen, 33, 3, ui.colors.normal, 0, version);
}

void WriteSeparator(Ui& ui, int row) {
  Screen& screen = ui.screen;
  TextString line;
  AppendChar(line, DoubleLeftTee);
  AppendText(line, View(RepeatChar(78, DoubleHorizontal)));
  AppendChar(line, DoubleRightTee);
  WriteAt(screen, 1, row, ui.colors.frame, 0, line);
}

// Argument n of the run's command line (1 to 3) whole, empty when missing:
// a file name too long to hold must be refused, not cut into another name.
std::string_view CommandArgument(int argc, char** argv, int n) {
  if (n < 1 || n >= argc || argv == nullptr) return {};
  return argv[n];
}

void DrawClosingScreen(Ui& ui) {
  Screen& screen = ui.screen;
  DrawFrame(screen, 2, 1, 1, 80, 5, ui.colors.frame);
  WriteAt(screen, 16, 2, ui.colors.normal, 0, TitleText);
  WriteVersionLine(ui);
  WriteAt(screen, 22, 4, ui.colors.normal, 0, ShortCopyrightText);
  SetOutputWindow(screen, 1, 6, 80, 25);
  screen.outputAttribute = 7;
  ClearOutputWindow(screen);
}

// The NC file as the conversion's source.
struct NcLines {
  const Screen& screen;
  TextFile& ncFile;

  int Read(TextString& line, bool& got) {
    // A read that may wait (a named pipe) waits here instead, so that a
    // resize meanwhile is redrawn.
    if (ReadBufferEmpty(ncFile) && TerminalAttached()) WaitUntilReadable(ncFile.fd, screen);
    return ReadNextLine(ncFile, line, got);
  }
};

// The conversion's watcher of the lines: each line is echoed before it is
// converted, so the screen after a failed write shows the line that failed.
//
// The lines are written into the window only when something reads the
// cells (a frame, a wait for input, the end): until then the last lines are
// kept in a ring. Every line takes at least one row, so once the ring has
// dropped a line, its last ScreenRows lines alone fill the window as all the
// lines would have, cursor included.
struct Echo {
  // A power of two of at least ScreenRows slots: a line's slot is its count
  // masked.
  static constexpr unsigned RingSlots = 32;
  static_assert(RingSlots >= ScreenRows && (RingSlots & (RingSlots - 1)) == 0);

  Screen& screen;
  const TextFile& ncFile;
  unsigned linesSincePresent = 0;
  const ConversionObserver* observer = nullptr;  // no one watches the records
  unsigned keptLines = 0;                        // the lines since the window was written
  TextString kept[RingSlots];
  bool attached = TerminalAttached();  // a terminal shows the echo while it runs

  void OnLine(const TextString& line, uint32_t) {
    TextString& slot = kept[keptLines++ & (RingSlots - 1)];
    slot.length = line.length;
    // Most lines are short: one fixed copy, else the line's own length.
    if (line.length <= 48) {
      std::memcpy(slot.chars, line.chars, 48);
    } else {
      std::memcpy(slot.chars, line.chars, static_cast<size_t>(line.length));
    }
    // Also before the input is read from the file again: on a pipe that read
    // may wait, and the screen should show what came so far. Without a
    // terminal at the start nothing reads the cells before the echo ends, so
    // no line needs these checks.
    if (!attached) return;
    if (++linesSincePresent == PresentEveryLines || ReadBufferEmpty(ncFile)) {
      linesSincePresent = 0;
      // Without a terminal nothing reads the cells before the echo ends;
      // with one, only a frame or a read that may wait does.
      if (TerminalAttached() && (FrameDue() || ReadBufferEmpty(ncFile))) {
        WriteKept();
        SyncConsoleCells(screen);
        PresentIfDue(screen);
      }
    }
  }
  // The last ScreenRows of the kept lines into the window, oldest first.
  void WriteKept() {
    unsigned first = keptLines > ScreenRows ? keptLines - ScreenRows : 0;
    for (unsigned n = first; n < keptLines; ++n) {
      WriteConsoleLine(screen, kept[n & (RingSlots - 1)]);
    }
    keptLines = 0;
  }
};

}  // namespace

void DrawTitleScreen(Ui& ui) {
  Screen& screen = ui.screen;
  SetEchoWindow(screen);
  DrawFrame(screen, 2, 1, 1, 80, 25, ui.colors.frame);
  WriteAt(screen, 16, 2, ui.colors.normal, 0, TitleText);
  WriteVersionLine(ui);
  WriteAt(screen, 20, 24, ui.colors.normal, 0, CopyrightText);
  for (int row : {4, 7, 9, 23}) WriteSeparator(ui, row);
}

void ConvertOpenFiles(Screen& screen, Conversion& conversion, ConversionFiles& files,
                      DiagnosticRun& diagnostics, ConversionPlots plots) {
  TextFile& ncFile = files.nc;
  TextFile& nciFile = files.nci;
  Backplot* backplot = plots.backplot;
  const bool plotWanted = plots.svgTarget != nullptr;
  SetEchoWindow(screen);
  ClearOutputWindow(screen);
  HoldConsoleEcho(screen);
  NcLines lines{screen, ncFile};
  Echo echo{screen, ncFile, 0, nullptr, 0, {}};
  SvgPlotFile svg;
  PlotWatcher plot;
  std::string svgPath;
  ConversionObserver plotObserver;
  if (plotWanted) {
    svgPath = PlotPathFor(View(nciFile.name), *plots.svgTarget);
    // Beside the NCI file's, the program's second output: a signal's line
    // names it once the NCI file is written.
    if (int error = BeginSvgPlotFile(svg, svgPath.c_str(), &ProgramPreviewOutput()); error != 0) {
      RunTimeError(error, svgPath);
    }
  }
  // The backplot is drawn on demand, or for an input that cannot be read
  // again, while converting.
  DotPlot* dots = backplot != nullptr ? StartBackplot(*backplot, conversion, ncFile) : nullptr;
  if (plotWanted || dots != nullptr) {
    WatchForPlots(plot, plotWanted ? &svg : nullptr, dots);
    plotObserver = plot.observer;
  }
  // The diagnostics watch the conversion around the echo and the plot.
  DiagnosedConversion& diagnosed = diagnostics.watched;
  ConversionObserver records = StartWatching(diagnostics, conversion, plotObserver, &ncFile);
  plot.diagnostics = &diagnosed.kept;
  echo.observer = &records;
  DiagnosingSource<NcLines> source{lines, diagnosed};
  ConversionOutcome outcome = ConvertLinesWith(conversion, source, FileSink(nciFile), echo);
  echo.WriteKept();
  if (outcome.stop == ConversionStop::ReadFailed) {
    RunTimeError(outcome.errorNumber, View(ncFile.name));
  }
  if (outcome.stop == ConversionStop::WriteFailed) {
    RunTimeError(outcome.errorNumber, View(nciFile.name));
  }
  ReleaseConsoleEcho(screen);
  EndDiagnosedConversion(diagnosed, InputEnd{static_cast<uint64_t>(BytesAfterEndMark(ncFile))});
  CloseFile(ncFile);
  if (backplot != nullptr) EndBackplot(*backplot, ncFile);
  // --strict: a conversion with warnings leaves no NCI file (an existing
  // one stays as it was), and no plot.
  if (StrictFails(diagnosed)) {
    DiscardOutput(nciFile);
    if (plotWanted) AbandonSvgPlotFile(svg);
    return;
  }
  if (int error = CloseFile(nciFile); error != 0) RunTimeError(error, View(nciFile.name));
  if (plotWanted) {
    MarkPlotDiagnostics(plot);
    std::string title(View(ncFile.name));
    if (int error = FinishSvgPlotFile(svg, title.c_str()); error != 0) {
      RunTimeError(error, svgPath);
    }
  }
}

void FinishDiagnosticRun(const Screen& screen, DiagnosticRun& diagnostics) {
  // The closing screen stays on the terminal; lines held while it was
  // drawn come below it.
  PresentScreen(screen, NoPointer);
  RestoreTerminalKeepingRows(screen, 5);
  PrintHeldDiagnostics(diagnostics);
  if (int error = WriteDiagnosticReport(diagnostics); error != 0) {
    RunTimeError(error, diagnostics.settings.reportFile);
  }
  ExitProgramShowing(screen, AnyStrictFailure(diagnostics) ? ExitStrictWarnings : ExitSuccess);
}

void ReportChangedInput(Ui* ui, const TextFile& ncFile) {
  if (!ChangedWhileRead(ncFile)) return;
  // The conversion stands as it is; the user is told that the NC file
  // changed under it (written to while it was read, or cut short).
  constexpr std::string_view Notice = "NC File Changed While Converted:";
  std::string figures = " (" + std::to_string(ncFile.bytesRead) + " bytes read, " +
                        std::to_string(ncFile.sizeAtOpening) + " at opening";
  if (ncFile.sizeAtClose >= 0 && ncFile.sizeAtClose != ncFile.sizeAtOpening) {
    figures += ", " + std::to_string(ncFile.sizeAtClose) + " now";
  }
  figures += ")";
  if (ui != nullptr && TerminalAttached()) {
    ShowNoticeAfterName(*ui, View(ncFile.name), Notice, figures);
  } else {
    ReportMessage(std::string(Notice) + " " + std::string(View(ncFile.name)) + figures);
  }
}

void RunProgram(int argc, char** argv, Negotiation negotiation, DiagnosticRun& diagnostics,
                ConversionOptions options, const std::string* plotTarget) {
  // First of all for the run: whether there is a terminal decides the
  // display mode that the screen module's start-up reads, and where the keys
  // come from. Without a terminal the keys are the bytes of standard input,
  // so scripts can answer the prompts; when they run out, a waiting prompt
  // ends the run. The run's screen, input and mouse live here, for all its prompts.
  Ui ui;
  Screen& screen = ui.screen;
  if (AttachTerminal()) {
    TerminalKeys keys = TerminalKeySource();
    InputFromFd(ui.input, keys.fd, keys.eraseChar);
    screen.monochromeMode = TerminalMonochrome();
  } else {
    InputFromFd(ui.input, STDIN_FILENO);
  }
  // The modules' own start-up: the colour decision from the display mode.
  // The picker's defaults and the mouse state start as their records say.
  ScreenInit(ui.colors, screen);

  ChooseColorScheme(ui.colors);
  // A signal that ends the program leaves the closing screen's block too.
  SaveScreen(screen, ui.saved);
  DrawClosingScreen(ui);
  KeepRowsForSignal(screen, 5);
  RestoreScreen(screen, ui.saved);
  DrawTitleScreen(ui);
  screen.outputAttribute = ui.colors.field;
  negotiation.batchMode = CommandArgument(argc, argv, 3) == "1";

  // One conversion for the whole run: a second file goes on from the state
  // the first one left. Its files are opened by each negotiation.
  Conversion conversion;
  conversion.options = options;
  ConversionFiles files;
  // A large file is read and written on threads of its own while it is
  // converted.
  files.nc.usesThreads = files.nci.usesThreads = true;
  // F2 at a prompt lists the last conversion's diagnostics; with a terminal
  // F8 draws its top view.
  bool attached = TerminalAttached();
  Backplot backplot;
  backplot.braille = BrailleFromEnvironment();
  ExtraKeyViews views{&backplot, &diagnostics};
  negotiation.extraKey = HandleExtraKey;
  negotiation.extraKeyContext = &views;
  bool quitRequested = false;
  do {
    // The command-line names are offered again on every pass.
    NegotiationEnd end = NegotiateFiles(ui, negotiation, files, CommandArgument(argc, argv, 1),
                                        CommandArgument(argc, argv, 2));
    if (end == NegotiationEnd::InputEnded) {
      ReportMessage("Input ended while waiting for a key");
      ExitProgramShowing(screen, ExitFailure);
    }
    if (end == NegotiationEnd::Failed) ExitProgramShowing(screen, ExitFailure);
    if (end == NegotiationEnd::NciKept) {
      // The screen goes first, so that a terminal keeps the line too.
      RestoreTerminal();
      if (!negotiation.quietRun)
        ReportMessage(std::string(NciKeptNotice) + " " +
                      std::string(View(negotiation.nciFileName)));
      ExitProgramShowing(screen, ExitNciKept);
    }
    if (end == NegotiationEnd::Opened) {
      ConvertOpenFiles(screen, conversion, files, diagnostics,
                       {plotTarget, attached ? &backplot : nullptr});
      // With a terminal the summary on the message line names the
      // backplot's key; the prompts that follow take it.
      ReportConversion(diagnostics, DiagnosticFileName(files.nc), View(files.nci.name),
                       negotiation.batchMode, &ui, attached);
      ReportChangedInput(&ui, files.nc);
    }
    quitRequested = negotiation.lastKey == KeyEsc || negotiation.batchMode;
  } while (!quitRequested);

  DrawClosingScreen(ui);
  FinishDiagnosticRun(screen, diagnostics);
}
