#include "app/program_run.h"

#include <unistd.h>

#include <string>

#include "base/exit_codes.h"
#include "engine/conversion.h"
#include "files/negotiation.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/terminal.h"
#include "platform/text_file.h"
#include "tui/screen.h"

TextString versionText;

namespace {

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

void WriteVersionLine(Screen& screen) {
  TextString version = MakeText("Version ");
  AppendText(version, View(versionText));
  WriteAt(screen, 33, 3, NormalColor, 0, version);
}

void WriteSeparator(Screen& screen, int row) {
  TextString line;
  AppendChar(line, DoubleLeftTee);
  AppendText(line, View(RepeatChar(78, DoubleHorizontal)));
  AppendChar(line, DoubleRightTee);
  WriteAt(screen, 1, row, FrameColor, 0, line);
}

void DrawClosingScreen(Screen& screen) {
  DrawFrame(screen, 2, 1, 1, 80, 5, FrameColor);
  WriteAt(screen, 16, 2, NormalColor, 0, TitleText);
  WriteVersionLine(screen);
  WriteAt(screen, 22, 4, NormalColor, 0, ShortCopyrightText);
  SetOutputWindow(screen, 1, 6, 80, 25);
  screen.outputAttribute = 7;
  ClearOutputWindow(screen);
}

// The NC file as the conversion's source.
struct NcLines {
  int Read(TextString& line, bool& got) { return ReadNextLine(ncFile, line, got); }
};

// The conversion's watcher of the lines: each line is echoed before it is
// converted, so the screen after a failed write shows the line that failed.
struct Echo {
  Screen& screen;
  unsigned linesSincePresent = 0;
  const ConversionObserver* observer = nullptr;  // no one watches the records

  void OnLine(const TextString& line, uint32_t) {
    WriteConsoleLine(screen, line);
    // Also before the input is read from the file again: on a pipe that read
    // may wait, and the screen should show what came so far.
    if (++linesSincePresent == PresentEveryLines || ReadBufferEmpty(ncFile)) {
      linesSincePresent = 0;
      // Without a terminal nothing reads the cells before the echo ends.
      if (TerminalAttached()) {
        SyncConsoleCells(screen);
        PresentIfDue(screen);
      }
    }
  }
};

}  // namespace

void ResetProgramRun() {
  versionText = TextString{};
}

void DrawTitleScreen(Screen& screen) {
  SetEchoWindow(screen);
  DrawFrame(screen, 2, 1, 1, 80, 25, FrameColor);
  WriteAt(screen, 16, 2, NormalColor, 0, TitleText);
  WriteVersionLine(screen);
  WriteAt(screen, 20, 24, NormalColor, 0, CopyrightText);
  for (int row : {4, 7, 9, 23}) WriteSeparator(screen, row);
}

void ConvertOpenFiles(Screen& screen, Conversion& conversion) {
  SetEchoWindow(screen);
  ClearOutputWindow(screen);
  HoldConsoleEcho(screen);
  NcLines lines;
  Echo echo{screen};
  ConversionOutcome outcome = ConvertLinesWith(conversion, lines, FileSink(nciFile), echo);
  if (outcome.stop == ConversionStop::ReadFailed) {
    RunTimeError(outcome.errorNumber, View(ncFile.name));
  }
  if (outcome.stop == ConversionStop::WriteFailed) {
    RunTimeError(outcome.errorNumber, View(nciFile.name));
  }
  ReleaseConsoleEcho(screen);
  CloseFile(ncFile);
  if (int error = CloseFile(nciFile); error != 0) RunTimeError(error, View(nciFile.name));
}

void ReportChangedInput(Ui* ui) {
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

void RunProgram(int argc, char** argv, Negotiation negotiation, ConversionOptions options) {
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
  SetCommandLine(argc, argv);
  // The modules' own start-up: the colour decision from the display mode.
  // The picker's defaults and the mouse state start as their records say.
  ScreenInit(screen);

  SetText(versionText, "1.00");
  ChooseColorScheme();
  // A signal that ends the program leaves the closing screen's block too.
  SaveScreen(screen, ui.saved);
  DrawClosingScreen(screen);
  KeepRowsForSignal(screen, 5);
  RestoreScreen(screen, ui.saved);
  DrawTitleScreen(screen);
  screen.outputAttribute = FieldColor;
  negotiation.batchMode = CommandArgument(3) == "1";

  // One conversion for the whole run: a second file goes on from the state
  // the first one left.
  Conversion conversion;
  conversion.options = options;
  bool quitRequested = false;
  do {
    // The command-line names are offered again on every pass.
    NegotiationEnd end =
        NegotiateFiles(ui, negotiation, CommandArgumentWhole(1), CommandArgumentWhole(2));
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
      ConvertOpenFiles(screen, conversion);
      ReportChangedInput(&ui);
    }
    quitRequested = negotiation.lastKey == KeyEsc || negotiation.batchMode;
  } while (!quitRequested);

  DrawClosingScreen(screen);
  ExitProgramShowing(screen, ExitSuccess);
}
