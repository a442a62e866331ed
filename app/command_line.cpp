#include "app/command_line.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <cstring>

#ifndef MILLNCI_VERSION
#error "MILLNCI_VERSION comes from the project's VERSION in CMakeLists.txt"
#endif

namespace {

// Long options without a short letter get codes above any character.
enum LongOnly : int {
  OptionStandard = 256,
  OptionHome,
  OptionHome2,
  OptionReport,
  OptionStrict,
  OptionArcTolerance,
  OptionPlot,
};

// The leading ':' makes a missing value its own answer (':'), told apart
// from an unknown option ('?').
constexpr const char* ShortOptions = ":hVynqo:j:b";

const option LongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"yes", no_argument, nullptr, 'y'},
    {"no-clobber", no_argument, nullptr, 'n'},
    {"quiet", no_argument, nullptr, 'q'},
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"batch", no_argument, nullptr, 'b'},
    {"standard", no_argument, nullptr, OptionStandard},
    {"home", required_argument, nullptr, OptionHome},
    {"home2", required_argument, nullptr, OptionHome2},
    {"report", required_argument, nullptr, OptionReport},
    {"strict", no_argument, nullptr, OptionStrict},
    {"arc-tolerance", required_argument, nullptr, OptionArcTolerance},
    {"plot", optional_argument, nullptr, OptionPlot},
    {nullptr, 0, nullptr, 0},
};

constexpr int MaxJobs = 1024;

// How an option is named in a message: "-o/--output" for one with a letter.
std::string OptionName(int code) {
  for (const option* o = LongOptions; o->name != nullptr; ++o) {
    if (o->val != code) continue;
    std::string name = "--" + std::string(o->name);
    if (code < OptionStandard) return "-" + std::string(1, static_cast<char>(code)) + "/" + name;
    return name;
  }
  return "-" + std::string(1, static_cast<char>(code));
}

// A whole number text of decimal digits, or false.
bool ReadWholeNumber(std::string_view text, int& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

// A finite decimal number, read the same in every locale.
bool ReadNumber(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}

// "X,Y,Z": three numbers separated by commas.
bool ReadPoint(std::string_view text, Point3& point) {
  double* axes[] = {&point.x, &point.y, &point.z};
  for (int i = 0; i < 3; ++i) {
    size_t comma = i < 2 ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return false;
    if (!ReadNumber(text.substr(0, comma), *axes[i])) return false;
    text.remove_prefix(i < 2 ? comma + 1 : comma);
  }
  return true;
}

// "--plot" takes the next argument as its file only when that names an SVG
// file or a folder; otherwise it stands alone and the argument is a name.
bool LooksLikePlotTarget(std::string_view text) {
  if (text.empty() || text.front() == '-') return false;
  if (text.back() == '/') return true;
  if (text.size() < 4) return false;
  std::string_view ext = text.substr(text.size() - 4);
  return ext[0] == '.' && (ext[1] | 0x20) == 's' && (ext[2] | 0x20) == 'v' &&
         (ext[3] | 0x20) == 'g';
}

CommandLineResult Failure(std::string message) {
  CommandLineResult result;
  result.error = std::move(message);
  return result;
}

// Works out the run's form from the names left after the options.
CommandLineResult ApplyNames(CommandLineOptions options, const std::vector<std::string>& names) {
  bool many = options.form == RunForm::Many || (options.outputGiven && names.size() >= 2);
  if (many) {
    options.form = RunForm::Many;
    if (names.empty()) return Failure("no NC files named for -b/--batch");
    for (const std::string& name : names) {
      if (name == "-") return Failure("standard input ('-') cannot be one of many NC files");
    }
    if (options.outputGiven && options.output == "-") {
      return Failure("many NC files cannot all go to standard output ('-o -')");
    }
    options.ncNames = names;
    return {true, std::move(options), {}};
  }

  if (options.outputGiven) {
    // -o gives the NCI name: every name left is an NC file, and one NC file
    // with its NCI name is a run without prompts.
    options.ncName = names.empty() ? std::string() : names[0];
    options.nciName = options.output;
    options.unattended = !names.empty();
    options.nciToStandardOutput = options.output == "-";
    if (options.nciToStandardOutput && names.empty()) {
      return Failure("standard output ('-o -') needs an NC file name");
    }
  } else {
    if (names.size() > 3) {
      return Failure("too many names ('" + names[3] +
                     "'): more than one NC file needs -b/--batch or -o FOLDER");
    }
    options.ncName = names.size() > 0 ? names[0] : std::string();
    options.nciName = names.size() > 1 ? names[1] : std::string();
    options.thirdName = names.size() > 2 ? names[2] : std::string();
    options.unattended = options.thirdName == "1";
  }
  if (options.ncName == "-") {
    // Standard input is the program: there is no one at its keys to ask.
    options.ncFromStandardInput = true;
    options.unattended = true;
    if (options.nciName.empty() && !options.outputGiven) options.nciToStandardOutput = true;
  }
  return {true, std::move(options), {}};
}

}  // namespace

CommandLineResult ParseCommandLine(int argc, const char* const* argv) {
  // getopt_long reorders the array it is given; it gets copies.
  std::vector<std::string> copies;
  for (int i = 0; i < argc; ++i) copies.emplace_back(argv[i] != nullptr ? argv[i] : "");
  if (copies.empty()) copies.emplace_back("millnci");
  std::vector<char*> args;
  for (std::string& copy : copies) args.push_back(copy.data());
  args.push_back(nullptr);
  const int count = static_cast<int>(copies.size());

  CommandLineOptions options;
  bool yes = false;
  bool noClobber = false;
  // 0 starts glibc's getopt afresh (its state is the library's own).
  optind = 0;
  opterr = 0;
  for (;;) {
    int code = getopt_long(count, args.data(), ShortOptions, LongOptions, nullptr);
    if (code == -1) break;
    std::string value = optarg != nullptr ? optarg : "";
    switch (code) {
      case 'h':
        options.form = RunForm::Help;
        return {true, std::move(options), {}};
      case 'V':
        options.form = RunForm::Version;
        return {true, std::move(options), {}};
      case 'y':
        yes = true;
        break;
      case 'n':
        noClobber = true;
        break;
      case 'q':
        options.quiet = true;
        break;
      case 'o':
        options.output = value;
        options.outputGiven = true;
        break;
      case 'j':
        if (!ReadWholeNumber(value, options.jobs) || options.jobs < 1 || options.jobs > MaxJobs) {
          return Failure("-j/--jobs needs a number of threads from 1 to " +
                         std::to_string(MaxJobs) + ", not '" + value + "'");
        }
        break;
      case 'b':
        options.form = RunForm::Many;
        break;
      case OptionStandard:
        options.standard = true;
        break;
      case OptionHome:
      case OptionHome2: {
        Point3& point = code == OptionHome ? options.home : options.home2;
        if (!ReadPoint(value, point)) {
          return Failure(OptionName(code) + " needs a position X,Y,Z (three numbers), not '" +
                         value + "'");
        }
        (code == OptionHome ? options.homeGiven : options.home2Given) = true;
        break;
      }
      case OptionReport:
        if (value.empty()) return Failure("--report needs a file name");
        options.reportFile = value;
        options.reportGiven = true;
        break;
      case OptionStrict:
        options.strict = true;
        break;
      case OptionArcTolerance:
        if (!ReadNumber(value, options.arcTolerance) || options.arcTolerance <= 0) {
          return Failure("--arc-tolerance needs a number above 0, not '" + value + "'");
        }
        options.arcToleranceGiven = true;
        break;
      case OptionPlot:
        options.plotGiven = true;
        if (optarg != nullptr) {
          options.plotPath = value;
        } else if (optind < count && LooksLikePlotTarget(args[optind])) {
          // Right after an option getopt_long's index is the next argument
          // as given (it moves names it has passed only on its next call).
          options.plotPath = args[optind];
          ++optind;
        }
        break;
      case ':':
        return Failure(OptionName(optopt) + " needs a value");
      default: {
        // optopt: the letter of an unknown short option; the code of a long
        // option given a value it does not take; 0 for an unknown long
        // option, which is then the argument just read.
        bool known = optopt >= OptionStandard ||
                     (optopt > 0 && std::strchr(ShortOptions + 1, optopt) != nullptr);
        if (known) return Failure(OptionName(optopt) + " does not take a value");
        if (optopt != 0) {
          return Failure("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'");
        }
        std::string given = optind > 0 && optind <= count ? args[optind - 1] : "";
        return Failure("unknown or ambiguous option '" + given + "'");
      }
    }
  }
  if (yes && noClobber) return Failure("-y/--yes and -n/--no-clobber cannot be given together");
  if (yes) options.existingNci = ExistingNciAnswer::Replace;
  if (noClobber) options.existingNci = ExistingNciAnswer::Keep;

  std::vector<std::string> names;
  for (int i = optind; i < count; ++i) names.emplace_back(args[i]);
  return ApplyNames(std::move(options), names);
}

std::string VersionText() {
  return std::string("millnci ") + MILLNCI_VERSION;
}

std::string ShortUsageText() {
  return "Usage: millnci [OPTION]... [NC-FILE [NCI-FILE [1]]]\n"
         "       millnci [OPTION]... -b NC-FILE...\n"
         "       millnci [OPTION]... -o FOLDER NC-FILE...\n"
         "Try 'millnci --help' for more information.\n";
}

std::string HelpText() {
  return "Usage: millnci [OPTION]... [NC-FILE [NCI-FILE [1]]]\n"
         "       millnci [OPTION]... -b NC-FILE...\n"
         "       millnci [OPTION]... -o FOLDER NC-FILE...\n"
         "Converts CNC mill programs (NC files of G-code) into Mastercam NCI files.\n"
         "\n"
         "Without names the prompts start from the current folder; the names given are\n"
         "offered in the prompts. A third name of exactly 1 converts once without prompts.\n"
         "The NCI name always gets the extension .NCI. NC-FILE '-' reads standard input\n"
         "and, without an NCI name, writes standard output; neither shows the interface.\n"
         "\n"
         "Options:\n"
         "  -h, --help             show this help and exit\n"
         "  -V, --version          show the version and exit\n"
         "  -y, --yes              replace an existing NCI file without asking\n"
         "  -n, --no-clobber       leave an existing NCI file as it is and say so\n"
         "  -o, --output=NAME      the NCI file ('-' for standard output), or a folder\n"
         "                         (an existing one, or a name ending in '/') for the\n"
         "                         NCI files; one NC file with -o converts without prompts\n"
         "  -q, --quiet            no notes or warnings on stderr, only errors\n"
         "  -b, --batch            every name is an NC file, each converted beside itself\n"
         "                         (or into the -o folder) without the interface\n"
         "  -j, --jobs=N           convert many files on N threads (default: the cores)\n"
         "      --standard         read the program as current controls do\n"
         "      --home=X,Y,Z       the G28 home position for --standard\n"
         "      --home2=X,Y,Z      the G30 home position for --standard\n"
         "      --report=FILE      write a JSON report of the conversion to FILE\n"
         "      --strict           warnings fail the run; the NCI file is not written\n"
         "      --arc-tolerance=N  relative tolerance of the arc checks\n"
         "      --plot[=FILE|FOLDER]  an SVG drawing of the toolpath (--plot FILE.svg too)\n"
         "  --                     end of the options: every later argument is a name\n"
         "\n"
         "Exit status:\n"
         "  0    converted (or ended with Esc at a prompt)\n"
         "  1    a file could not be opened, or the input ended while a key was awaited\n"
         "  1-133  a read or write failed: the system's error number\n"
         "  129-192  ended by a signal (128 + its number)\n"
         "  193  usage error\n"
         "  194  --strict: warnings, the NCI file not written\n"
         "  195  an existing NCI file left as it is (-n, or '-' without -y)\n"
         "  196  many files: some failed or were skipped\n"
         "\n"
         "See millnci(1) for the interface, its keys and examples.\n";
}

std::string_view UnavailableOption(const CommandLineOptions&) {
  // Every option's feature is in the program now. One still being built
  // adds its line here ("if (options.x) return "--x";"), so that the run
  // refuses it instead of ignoring it, and takes the line out once the run
  // honours it.
  return {};
}

ConversionOptions ConversionOptionsOf(const CommandLineOptions& options) {
  ConversionOptions conversion;
  conversion.standard = options.standard;
  auto home = [](bool given, const Point3& point) {
    return HomePosition{given, point.x, point.y, point.z};
  };
  conversion.standardOptions.home = home(options.homeGiven, options.home);
  conversion.standardOptions.home2 = home(options.home2Given, options.home2);
  return conversion;
}
