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

void SetEchoWindow() {
  SetOutputWindow(EchoWindow.left, EchoWindow.top, EchoWindow.right, EchoWindow.bottom);
}

// Presenting is the terminal's business; the conversion only offers it a
// frame now and then (the terminal takes one when its frame time has come),
// so a long file shows progress without slowing down.
constexpr unsigned PresentEveryLines = 64;

void WriteVersionLine() {
  TextString version = MakeText("Version ");
  AppendText(version, View(versionText));
  WriteAt(33, 3, NormalColor, 0, version);
}

void WriteSeparator(int row) {
  TextString line;
  AppendChar(line, DoubleLeftTee);
  AppendText(line, View(RepeatChar(78, DoubleHorizontal)));
  AppendChar(line, DoubleRightTee);
  WriteAt(1, row, FrameColor, 0, line);
}

void DrawClosingScreen() {
  DrawFrame(2, 1, 1, 80, 5, FrameColor);
  WriteAt(16, 2, NormalColor, 0, TitleText);
  WriteVersionLine();
  WriteAt(22, 4, NormalColor, 0, ShortCopyrightText);
  SetOutputWindow(1, 6, 80, 25);
  OutputAttribute = 7;
  ClearOutputWindow();
}

// The NC file as the conversion's source.
struct NcLines {
  int Read(TextString& line, bool& got) { return ReadNextLine(ncFile, line, got); }
};

// The conversion's watcher of the lines: each line is echoed before it is
// converted, so the screen after a failed write shows the line that failed.
struct Echo {
  unsigned linesSincePresent = 0;
  const ConversionObserver* observer = nullptr;  // no one watches the records

  void OnLine(const TextString& line, uint32_t) {
    WriteConsoleLine(line);
    // Also before the input is read from the file again: on a pipe that read
    // may wait, and the screen should show what came so far.
    if (++linesSincePresent == PresentEveryLines || ReadBufferEmpty(ncFile)) {
      linesSincePresent = 0;
      // Without a terminal nothing reads the cells before the echo ends.
      if (TerminalAttached()) {
        SyncConsoleCells();
        PresentIfDue();
      }
    }
  }
};

}  // namespace

void ResetProgramRun() {
  versionText = TextString{};
}

void DrawTitleScreen() {
  SetEchoWindow();
  DrawFrame(2, 1, 1, 80, 25, FrameColor);
  WriteAt(16, 2, NormalColor, 0, TitleText);
  WriteVersionLine();
  WriteAt(20, 24, NormalColor, 0, CopyrightText);
  for (int row : {4, 7, 9, 23}) WriteSeparator(row);
}

void ConvertOpenFiles(Conversion& conversion) {
  SetEchoWindow();
  ClearOutputWindow();
  HoldConsoleEcho();
  NcLines lines;
  Echo echo;
  ConversionOutcome outcome = ConvertLinesWith(conversion, lines, FileSink(nciFile), echo);
  if (outcome.stop == ConversionStop::ReadFailed) {
    RunTimeError(outcome.errorNumber, View(ncFile.name));
  }
  if (outcome.stop == ConversionStop::WriteFailed) {
    RunTimeError(outcome.errorNumber, View(nciFile.name));
  }
  ReleaseConsoleEcho();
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
  // ends the run. The run's input and mouse live here, for all its prompts.
  Ui ui;
  if (AttachTerminal()) {
    TerminalKeys keys = TerminalKeySource();
    InputFromFd(ui.input, keys.fd, keys.eraseChar);
  } else {
    InputFromFd(ui.input, STDIN_FILENO);
  }
  SetCommandLine(argc, argv);
  // The modules' own start-up: the colour decision from the display mode.
  // The picker's defaults and the mouse state start as their records say.
  ScreenInit();

  SetText(versionText, "1.00");
  ChooseColorScheme();
  // A signal that ends the program leaves the closing screen's block too.
  SaveScreen();
  DrawClosingScreen();
  KeepRowsForSignal(5);
  RestoreScreen();
  DrawTitleScreen();
  OutputAttribute = FieldColor;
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
      ExitProgram(ExitFailure);
    }
    if (end == NegotiationEnd::Failed) ExitProgram(ExitFailure);
    if (end == NegotiationEnd::NciKept) {
      // The screen goes first, so that a terminal keeps the line too.
      RestoreTerminal();
      if (!negotiation.quietRun)
        ReportMessage(std::string(NciKeptNotice) + " " +
                      std::string(View(negotiation.nciFileName)));
      ExitProgram(ExitNciKept);
    }
    if (end == NegotiationEnd::Opened) {
      ConvertOpenFiles(conversion);
      ReportChangedInput(&ui);
    }
    quitRequested = negotiation.lastKey == KeyEsc || negotiation.batchMode;
  } while (!quitRequested);

  DrawClosingScreen();
  ExitProgram(ExitSuccess);
}
