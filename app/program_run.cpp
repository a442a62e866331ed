#include "app/program_run.h"

#include <string>

#include "base/exit_codes.h"
#include "engine/interpreter.h"
#include "engine/machine_state.h"
#include "engine/nci_writer.h"
#include "files/negotiation.h"
#include "platform/console.h"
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

// The line being converted. Kept here, not on the stack, like the other
// program-wide records, and reused for every line.
TextString currentLine;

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

}  // namespace

void ResetProgramRun() {
  versionText = TextString{};
  currentLine = TextString{};
}

void DrawTitleScreen() {
  SetEchoWindow();
  DrawFrame(2, 1, 1, 80, 25, FrameColor);
  WriteAt(16, 2, NormalColor, 0, TitleText);
  WriteVersionLine();
  WriteAt(20, 24, NormalColor, 0, CopyrightText);
  for (int row : {4, 7, 9, 23}) WriteSeparator(row);
}

void ConvertOpenFiles() {
  SetEchoWindow();
  ClearOutputWindow();
  HoldConsoleEcho();
  // The end test follows each line, so an empty file still converts one
  // empty line.
  unsigned linesSincePresent = 0;
  do {
    ReadLineInto(ncFile, currentLine);
    WriteConsoleLine(currentLine);
    InterpretBlock(currentLine);
    WriteBlockRecords();
    // Also before the input is read from the file again: on a pipe that
    // read may wait, and the screen should show what came so far.
    if (++linesSincePresent == PresentEveryLines || ncFile.position >= ncFile.filled) {
      linesSincePresent = 0;
      // Without a terminal nothing reads the cells before the echo ends.
      if (TerminalAttached()) {
        SyncConsoleCells();
        PresentIfDue();
      }
    }
  } while (!AtEnd(ncFile));
  ReleaseConsoleEcho();
  WriteEndRecord();
  CloseFile(ncFile);
  CloseFile(nciFile);
}

void RunProgram(int argc, char** argv, Negotiation negotiation) {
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
  ResetMachineState();
  negotiation.batchMode = CommandArgument(3) == "1";
  machine.firstToolPending = true;

  do {
    // The command-line names are offered again on every pass.
    NegotiationEnd end =
        NegotiateFiles(negotiation, CommandArgumentWhole(1), CommandArgumentWhole(2));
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
    if (end == NegotiationEnd::Opened) ConvertOpenFiles();
    quitRequested = negotiation.lastKey == KeyEsc || negotiation.batchMode;
  } while (!quitRequested);

  DrawClosingScreen();
  ExitProgram(ExitSuccess);
}
