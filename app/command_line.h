// The command line read into a record: options by getopt_long, then the
// names. Pure: it reads only the arguments it is handed (no files, no
// environment, nothing printed), so every form can be tested as a table.
//
// The names keep the forms the program has always had:
//   millnci                 prompts, starting from the current folder
//   millnci IN              prompts with IN offered
//   millnci IN OUT          prompts with both offered
//   millnci IN OUT 1        converts once unattended (exactly "1")
// and add the new ones: "-" as the NC name (standard input), "-o OUT" (the
// NCI name, "-" for standard output, or a folder), "-b FILE..." and
// "-o FOLDER FILE..." for many files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion.h"

// What an existing NCI file meets.
enum class ExistingNciAnswer {
  Ask,      // the question, as always
  Replace,  // -y: replaced without asking
  Keep,     // -n: left as it is and reported
};

// How the run goes, worked out from the names and the options.
enum class RunForm {
  Help,     // -h: the usage on standard output
  Version,  // -V: "millnci X.Y.Z"
  Single,   // one NC file (or none: the prompts), the forms above
  Many,     // -b, or -o with more than one NC file
};

struct Point3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

struct CommandLineOptions {
  RunForm form = RunForm::Single;

  // Single: the NC and NCI names as the old forms give them (empty when
  // missing) and whether the run is unattended (the third name "1", or an
  // NCI name given by -o).
  std::string ncName;
  std::string nciName;
  bool unattended = false;
  // The third name as it stands: only exactly "1" is unattended, anything
  // else keeps the interactive run, as it always has.
  std::string thirdName;
  // "-" as the NC name: standard input. Standard output: "-o -", or "-" as
  // the NC name with no NCI name.
  bool ncFromStandardInput = false;
  bool nciToStandardOutput = false;

  // Many: the NC files in the order given.
  std::vector<std::string> ncNames;

  // -o: an NCI name (Single) or a folder (Many); outputGiven tells an
  // empty name apart from none.
  std::string output;
  bool outputGiven = false;

  ExistingNciAnswer existingNci = ExistingNciAnswer::Ask;
  bool quiet = false;
  // -j: threads for many files; 0 is the number of cores.
  int jobs = 0;

  // The reading of the NC program and what is reported about it.
  bool standard = false;
  bool homeGiven = false;
  Point3 home;
  bool home2Given = false;
  Point3 home2;
  std::string reportFile;
  bool reportGiven = false;
  bool strict = false;
  // A relative tolerance for the arc checks; 0 keeps the default.
  double arcTolerance = 0;
  bool arcToleranceGiven = false;
  // --plot: an SVG file or a folder; plotGiven with an empty plotPath is
  // "--plot" alone (beside each NCI file).
  std::string plotPath;
  bool plotGiven = false;
};

struct CommandLineResult {
  bool ok = false;
  CommandLineOptions options;
  // When !ok: one line without the program's name, e.g.
  // "unknown option '--frobnicate'".
  std::string error;
};

// argv[0] is the program's name and is not read. The arguments are copied
// before getopt_long sees them, so argv stays as it is.
CommandLineResult ParseCommandLine(int argc, const char* const* argv);

// The full help (standard output, -h) and the short usage that follows a
// usage error on stderr.
std::string HelpText();
std::string ShortUsageText();
// "millnci X.Y.Z".
std::string VersionText();

// The first option in options that names a feature this build does not
// have yet, as the user spelled it ("--report"), or empty. The run refuses
// such an option instead of ignoring it; a feature that lands takes its
// line out of this one function.
std::string_view UnavailableOption(const CommandLineOptions& options);

// How the conversion reads the NC program, from the command line
// (--standard, --home, --home2).
ConversionOptions ConversionOptionsOf(const CommandLineOptions& options);
