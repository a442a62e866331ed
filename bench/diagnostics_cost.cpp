// Converts an NC file into an NCI file the way the unattended run does (the
// file as the line source, the file's sink), with the diagnostics watching
// ("on") or not ("off"), so that bench/diagnostics_cost.sh can count the
// instructions of both under cachegrind. Prints the diagnostics found.
#include <cstdio>
#include <cstring>

#include "app/diagnostic_run.h"
#include "engine/conversion.h"
#include "platform/text_file.h"

namespace {

struct FileLines {
  TextFile& file;
  int Read(TextString& line, bool& got) { return ReadNextLine(file, line, got); }
};

struct NoWatcher {
  const ConversionObserver* observer = nullptr;
  void OnLine(const TextString&, uint32_t) {}
};

DiagnosedConversion run;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 ||
      (std::strcmp(argv[3], "on") != 0 && std::strcmp(argv[3], "off") != 0)) {
    std::fprintf(stderr, "usage: %s IN.NC OUT.NCI on|off [REPORT]\n", argv[0]);
    return 2;
  }
  bool on = std::strcmp(argv[3], "on") == 0;
  ConversionFiles files;
  TextFile& ncFile = files.nc;
  TextFile& nciFile = files.nci;
  BindFile(ncFile, MakeText(argv[1]));
  BindFile(nciFile, MakeText(argv[2]));
  if (OpenForReading(ncFile) != 0 || CreateForWriting(nciFile) != 0) {
    std::perror("millnci_diagnostics_cost");
    return 1;
  }
  Conversion conversion;
  FileLines lines{ncFile};
  NoWatcher plain;
  ConversionOutcome outcome;
  if (on) {
    // --report: the summary's path figures too.
    DiagnosticSettings settings;
    if (argc == 5) settings.reportFile = argv[4];
    PrepareDiagnosticRoom(run);
    ConversionObserver records = StartDiagnosedConversion(run, conversion, {}, &ncFile, settings);
    NoWatcher watcher{&records};
    DiagnosingSource<FileLines> source{lines, run};
    outcome = ConvertLinesWith(conversion, source, FileSink(nciFile), watcher);
    EndDiagnosedConversion(run, InputEnd{static_cast<uint64_t>(BytesAfterEndMark(ncFile))});
  } else {
    outcome = ConvertLinesWith(conversion, lines, FileSink(nciFile), plain);
  }
  CloseFile(ncFile);
  if (outcome.stop != ConversionStop::Finished || CloseFile(nciFile) != 0) return 1;
  if (on) {
    const ConversionSummary& s = run.collector.summary;
    std::printf("%llu lines, %llu records, %llu warnings, %llu notes\n",
                static_cast<unsigned long long>(s.linesRead),
                static_cast<unsigned long long>(RecordCount(s)),
                static_cast<unsigned long long>(s.warnings),
                static_cast<unsigned long long>(s.notes));
  }
  return 0;
}
