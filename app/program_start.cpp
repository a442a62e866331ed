#include "app/program_start.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/batch_run.h"
#include "app/command_line.h"
#include "app/diagnostic_run.h"
#include "app/plot_file.h"
#include "app/program_run.h"
#include "base/exit_codes.h"
#include "files/negotiation.h"
#include "platform/file_probe.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/report_text.h"
#include "platform/standard_streams.h"
#include "platform/text_file.h"
#include "tui/screen.h"

namespace {

// Before anything is drawn, so plain writes to the standard streams.
[[noreturn]] void EndWithText(std::FILE* stream, const std::string& text, int code) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
  std::exit(code);
}

[[noreturn]] void UsageError(const std::string& message) {
  EndWithText(stderr, "millnci: " + message + "\n" + ShortUsageText(), ExitUsageError);
}

// A one-line report of a run that never draws ("millnci: ..."), then the end.
[[noreturn]] void Stop(const std::string& message, int code) {
  EndWithText(stderr, "millnci: " + EscapeControls(message) + "\n", code);
}

// A file that could not be opened, named with the system's reason.
[[noreturn]] void OpeningFailed(std::string_view name, int error) {
  EndWithText(stderr, EscapeControls(FailureText(name, error)) + "\n", ExitFailure);
}

// A name in its final form (full path; ".NCI" for an NCI name); a name too
// long to hold stops the run.
TextString FinalName(const std::string& given, bool nciForm) {
  TextString name = MakeText(given);
  if (given.size() > MaxTextLength || !NormaliseName(name, nciForm, false)) {
    Stop(given + ": name longer than 255 characters", ExitFailure);
  }
  return name;
}

// The runs that read standard input or write standard output: no interface
// and no question, ever; an existing NCI file needs -y.
[[noreturn]] void RunWithStandardStreams(const CommandLineOptions& options,
                                         DiagnosticRun& diagnostics,
                                         const std::string* plotTarget) {
  // Nothing is drawn, but the conversion's echo has its screen as ever.
  Screen screen;
  ConversionFiles files;
  TextFile& ncFile = files.nc;
  TextFile& nciFile = files.nci;
  ncFile.usesThreads = nciFile.usesThreads = true;
  if (options.ncFromStandardInput) {
    AttachStandardInput(ncFile);
  } else {
    TextString ncName = FinalName(options.ncName, false);
    BindFile(ncFile, ncName);
    if (int error = OpenForReading(ncFile); error != 0) {
      OpeningFailed(View(ncName), error);
    }
  }
  if (options.nciToStandardOutput) {
    AttachStandardOutput(nciFile);
  } else {
    TextString nciName = FinalName(options.nciName, true);
    std::string shown(View(nciName));
    if (shown.ends_with("/.NCI")) Stop("no NCI file name in " + options.nciName, ExitFailure);
    if (StandardInputIs(CText(nciName))) {
      Stop(shown + ": the NCI file is the NC file (standard input)", ExitFailure);
    }
    if (FileExists(nciName) || ExistsAsFile(CText(nciName))) {
      if (options.existingNci == ExistingNciAnswer::Keep) {
        if (options.quiet) std::exit(ExitNciKept);
        Stop(shown + ": exists, not replaced (-n)", ExitNciKept);
      }
      if (options.existingNci == ExistingNciAnswer::Ask) {
        Stop(shown +
                 ": exists; -y replaces it (no question is asked when the NC file is "
                 "standard input)",
             ExitNciKept);
      }
    }
    BindFile(nciFile, nciName);
    if (int error = CreateReplacing(nciFile); error != 0) {
      OpeningFailed(shown, error);
    }
  }
  Conversion conversion;
  conversion.options = ConversionOptionsOf(options);
  ConvertOpenFiles(screen, conversion, files, diagnostics, {plotTarget, nullptr});
  ReportConversion(diagnostics,
                   options.ncFromStandardInput ? std::string("-") : DiagnosticFileName(ncFile),
                   View(nciFile.name), true, nullptr);
  ReportChangedInput(nullptr, ncFile);
  FinishDiagnosticRun(screen, diagnostics);
}

// -o naming a folder for one NC file: the NCI file goes there under the NC
// file's own name. A name ending in "/" is created when missing.
std::string NciNameInFolder(const CommandLineOptions& options) {
  const std::string& output = options.output;
  std::string folder = ExpandPathUncut(output);
  bool isFolder = output.ends_with('/') || IsFolder(folder.c_str());
  if (!isFolder || options.ncName.empty()) return output;
  if (options.ncFromStandardInput) {
    UsageError("standard input has no name for an NCI file in the folder " + output);
  }
  if (int error = MakeFolder(folder.c_str()); error != 0) {
    OpeningFailed(output, error);
  }
  std::string nc = options.ncName;
  size_t slash = nc.find_last_of('/');
  std::string base = slash == std::string::npos ? nc : nc.substr(slash + 1);
  if (!folder.ends_with('/')) folder += '/';
  return folder + base;
}

}  // namespace

void StartProgram(int argc, char** argv) {
  CommandLineResult parsed = ParseCommandLine(argc, argv);
  if (!parsed.ok) UsageError(parsed.error);
  CommandLineOptions options = std::move(parsed.options);
  if (options.form == RunForm::Help) EndWithText(stdout, HelpText(), ExitSuccess);
  if (options.form == RunForm::Version) EndWithText(stdout, VersionText() + "\n", ExitSuccess);
  DiagnosticSettings settings;
  settings.quiet = options.quiet;
  settings.strict = options.strict;
  if (options.reportGiven) settings.reportFile = ExpandPathUncut(options.reportFile);
  if (options.arcToleranceGiven && options.arcTolerance > 0) {
    settings.arcTolerance = options.arcTolerance;
  }
  if (std::string_view missing = UnavailableOption(options); !missing.empty()) {
    Stop(std::string(missing) + " is not yet available in this version", ExitUsageError);
  }

  // --plot: where every conversion's SVG preview goes.
  std::string plotTarget = options.plotPath;
  const std::string* plot = options.plotGiven ? &plotTarget : nullptr;
  if (options.plotGiven) {
    // A folder named with a final "/" is made when it is missing.
    if (options.plotPath.ends_with('/')) {
      std::string folder = ExpandPathUncut(options.plotPath);
      if (int error = MakeFolder(folder.c_str()); error != 0)
        OpeningFailed(options.plotPath, error);
    }
    // NCI text on standard output has no name to put the drawing beside: it
    // goes beside the NC file (or into the folder) under the NC file's name.
    if (options.nciToStandardOutput && options.form != RunForm::Many &&
        (options.plotPath.empty() || PlotTargetIsFolder(options.plotPath))) {
      if (options.ncFromStandardInput) {
        UsageError("--plot needs a file name when both NC and NCI text are standard streams");
      }
      std::string nc = ExpandPathUncut(options.ncName);
      size_t dot = nc.find_last_of('.');
      if (dot != std::string::npos && dot > nc.find_last_of('/') + 1) nc.resize(dot);
      plotTarget = PlotPathFor(nc + ".NCI", options.plotPath);
    }
  }
  if (options.form == RunForm::Many) RunBatch(options, settings);
  // The diagnostics of the run's one conversion, or of the interface's
  // conversions one after another.
  DiagnosticRun diagnostics;
  PrepareDiagnosticRun(diagnostics, settings);
  if (options.outputGiven && !options.nciToStandardOutput) {
    options.nciName = NciNameInFolder(options);
  }
  if (options.ncFromStandardInput || options.nciToStandardOutput) {
    RunWithStandardStreams(options, diagnostics, plot);
  }

  // The prompts and the unattended form run as they always have, from the
  // names in the places the old command line had them.
  Negotiation negotiation;
  negotiation.nciExistsAnswer =
      options.existingNci == ExistingNciAnswer::Replace ? NciExistsAnswer::Replace
      : options.existingNci == ExistingNciAnswer::Keep  ? NciExistsAnswer::Keep
                                                        : NciExistsAnswer::Ask;
  negotiation.quietRun = options.quiet;
  std::string third = options.unattended ? std::string("1") : options.thirdName;
  std::vector<char*> names = {argv[0], options.ncName.data(), options.nciName.data(), third.data(),
                              nullptr};
  RunProgram(4, names.data(), negotiation, diagnostics, ConversionOptionsOf(options), plot);
}
