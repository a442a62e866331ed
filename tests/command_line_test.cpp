// The command line read into its record: each option, the old forms of
// names, combinations, "--", and the errors, as tables of argument lists.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The argument vector has the shape main receives: program name first, a null pointer last, and a
// count that leaves the null out, so {"a.nc", "-y"} gives a count of 3. The pointers borrow from
// the caller's strings, which stay alive through the parse.
CommandLineResult Parse(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"millnci"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
}

// Brackets keep empty arguments and spaces visible in a failure message: {"a.nc", "", "1"} shows
// as [a.nc][][1].
std::string Joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "]";
  return text;
}

// --- The forms of names -----------------------------------------------------

struct NamesCase {
  std::vector<std::string> arguments;
  std::string nc;
  std::string nci;
  std::string third;
  // True where the run needs no prompts: a third name of exactly "1", -o beside an NC name, or "-"
  // as the NC name. "-oout" alone names no NC file and stays false.
  bool unattended;
  bool fromInput;
  // Set by "-o -", and by a lone "-" with no NCI name. It is a separate flag because nciName
  // cannot tell: "a.nc - 1" also has the name "-" yet writes a file.
  bool toOutput;
};

TEST(CommandLine, NamesKeepTheirOldPlacesAndTheNewStreamForms) {
  const NamesCase cases[] = {
      {{}, "", "", "", false, false, false},
      {{"a.nc"}, "a.nc", "", "", false, false, false},
      {{"a.nc", "b"}, "a.nc", "b", "", false, false, false},
      {{"a.nc", "b", "1"}, "a.nc", "b", "1", true, false, false},
      // Only exactly "1" is unattended, as always.
      {{"a.nc", "b", "01"}, "a.nc", "b", "01", false, false, false},
      {{"a.nc", "b", "x"}, "a.nc", "b", "x", false, false, false},
      {{"a.nc", "", "1"}, "a.nc", "", "1", true, false, false},
      // "--" ends the options: names that look like options are names.
      {{"--", "a.nc", "b", "1"}, "a.nc", "b", "1", true, false, false},
      {{"--", "-y.nc", "--help"}, "-y.nc", "--help", "", false, false, false},
      // Options may stand between and after the names.
      {{"a.nc", "-y", "b", "1"}, "a.nc", "b", "1", true, false, false},
      // -o gives the NCI name; one NC file with it needs no prompts.
      {{"-o", "out", "a.nc"}, "a.nc", "out", "", true, false, false},
      {{"a.nc", "--output=out"}, "a.nc", "out", "", true, false, false},
      {{"-oout"}, "", "out", "", false, false, false},
      // Standard input and output.
      {{"-"}, "-", "", "", true, true, true},
      {{"-", "b"}, "-", "b", "", true, true, false},
      {{"-", "-o", "-"}, "-", "-", "", true, true, true},
      {{"a.nc", "-o", "-"}, "a.nc", "-", "", true, false, true},
      {{"-", "-o", "b"}, "-", "b", "", true, true, false},
      // A second name "-" keeps its old meaning: the NCI file "-.NCI".
      {{"a.nc", "-", "1"}, "a.nc", "-", "1", true, false, false},
  };
  for (const NamesCase& c : cases) {
    CommandLineResult result = Parse(c.arguments);
    SCOPED_TRACE(Joined(c.arguments));
    // A failed parse ends the test here, since the fields below would mean nothing; SCOPED_TRACE
    // has already named the row.
    ASSERT_TRUE(result.ok) << result.error;
    const CommandLineOptions& o = result.options;
    EXPECT_EQ(o.form, RunForm::Single);
    EXPECT_EQ(o.ncName, c.nc);
    EXPECT_EQ(o.nciName, c.nci);
    // The third name is kept as typed even when it does not count as "1", so "01" comes back as
    // "01" with unattended false.
    EXPECT_EQ(o.thirdName, c.third);
    EXPECT_EQ(o.unattended, c.unattended);
    EXPECT_EQ(o.ncFromStandardInput, c.fromInput);
    EXPECT_EQ(o.nciToStandardOutput, c.toOutput);
  }
}

// Either -b or an -o with two or more NC files selects RunForm::Many. One file with -b is still
// Many, while one file with -o is Single, as the names table above shows. Under Many a trailing
// "1" is one more NC file, not the mark for an unattended run.
TEST(CommandLine, ManyFilesWithBatchOrAnOutputFolder) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> files;
    // The value of -o as typed, so "out/" keeps its slash; empty when -o is absent. In "-bo" the o
    // comes last and takes the next argument, "out".
    std::string output;
  };
  const Case cases[] = {
      {{"-b", "a.nc"}, {"a.nc"}, ""},
      {{"--batch", "a.nc", "b.nc", "c.nc", "d.nc"}, {"a.nc", "b.nc", "c.nc", "d.nc"}, ""},
      {{"-o", "out/", "a.nc", "b.nc"}, {"a.nc", "b.nc"}, "out/"},
      {{"a.nc", "-bo", "out", "b.nc"}, {"a.nc", "b.nc"}, "out"},
      {{"-b", "--", "-a.nc", "1"}, {"-a.nc", "1"}, ""},
  };
  for (const Case& c : cases) {
    CommandLineResult result = Parse(c.arguments);
    SCOPED_TRACE(Joined(c.arguments));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.options.form, RunForm::Many);
    EXPECT_EQ(result.options.ncNames, c.files);
    EXPECT_EQ(result.options.output, c.output);
  }
}

// --- Each option --------------------------------------------------------------

TEST(CommandLine, EachOptionSetsItsField) {
  struct Case {
    std::vector<std::string> arguments;
    // Lambdas without captures convert to this plain function pointer, so a row carries its own
    // check, limited to the fields that row is about.
    bool (*holds)(const CommandLineOptions&);
  };
  const Case cases[] = {
      {{"-y"},
       [](const CommandLineOptions& o) { return o.existingNci == ExistingNciAnswer::Replace; }},
      {{"--yes"},
       [](const CommandLineOptions& o) { return o.existingNci == ExistingNciAnswer::Replace; }},
      {{"-n"},
       [](const CommandLineOptions& o) { return o.existingNci == ExistingNciAnswer::Keep; }},
      {{"--no-clobber"},
       [](const CommandLineOptions& o) { return o.existingNci == ExistingNciAnswer::Keep; }},
      {{}, [](const CommandLineOptions& o) { return o.existingNci == ExistingNciAnswer::Ask; }},
      {{"-q"}, [](const CommandLineOptions& o) { return o.quiet; }},
      {{"--quiet"}, [](const CommandLineOptions& o) { return o.quiet; }},
      {{"-j", "8"}, [](const CommandLineOptions& o) { return o.jobs == 8; }},
      {{"-j1"}, [](const CommandLineOptions& o) { return o.jobs == 1; }},
      {{"--jobs=1024"}, [](const CommandLineOptions& o) { return o.jobs == 1024; }},
      {{}, [](const CommandLineOptions& o) { return o.jobs == 0; }},
      {{"--standard"}, [](const CommandLineOptions& o) { return o.standard; }},
      {{"--home", "1,-2.5,3e1"},
       [](const CommandLineOptions& o) {
         // Exact comparison works because 1, -2.5 and 30 have exact binary forms; 3e1 shows that
         // exponents are accepted.
         return o.homeGiven && o.home.x == 1 && o.home.y == -2.5 && o.home.z == 30;
       }},
      {{"--home2=+0,0,.5"},
       [](const CommandLineOptions& o) {
         // A second home position does not imply a first, hence !homeGiven. The row also covers a
         // leading plus and a fraction without a leading zero.
         return o.home2Given && !o.homeGiven && o.home2.x == 0 && o.home2.z == 0.5;
       }},
      {{"--report", "r.json"},
       [](const CommandLineOptions& o) { return o.reportGiven && o.reportFile == "r.json"; }},
      {{"--strict"}, [](const CommandLineOptions& o) { return o.strict; }},
      {{"--arc-tolerance", "0.002"},
       [](const CommandLineOptions& o) { return o.arcToleranceGiven && o.arcTolerance == 0.002; }},
      // --plot takes the next argument only when it names an SVG file or a
      // folder; otherwise that argument is the NC name.
      {{"--plot", "p.svg", "a.nc"},
       [](const CommandLineOptions& o) {
         return o.plotGiven && o.plotPath == "p.svg" && o.ncName == "a.nc";
       }},
      {{"--plot", "plots/", "a.nc"},
       [](const CommandLineOptions& o) { return o.plotPath == "plots/" && o.ncName == "a.nc"; }},
      {{"--plot", "a.nc"},
       [](const CommandLineOptions& o) {
         // "a.nc" is neither an SVG name nor a folder, so --plot goes without a path, which
         // plotGiven with an empty plotPath records.
         return o.plotGiven && o.plotPath.empty() && o.ncName == "a.nc";
       }},
      {{"a.nc", "--plot=p"},
       [](const CommandLineOptions& o) { return o.plotPath == "p" && o.ncName == "a.nc"; }},
      {{"--plot", "P.SVG"}, [](const CommandLineOptions& o) { return o.plotPath == "P.SVG"; }},
      {{"--plot"}, [](const CommandLineOptions& o) { return o.plotGiven && o.plotPath.empty(); }},
      // Combined short options, and a value glued to its letter.
      {{"-yqj4", "a.nc"},
       [](const CommandLineOptions& o) {
         // "-yqj4" is read letter by letter: y and q take no value, then j takes the rest, "4".
         return o.existingNci == ExistingNciAnswer::Replace && o.quiet && o.jobs == 4 &&
                o.ncName == "a.nc";
       }},
      // A unique prefix of a long option is that option.
      {{"--no-c"},
       [](const CommandLineOptions& o) { return o.existingNci == ExistingNciAnswer::Keep; }},
  };
  for (const Case& c : cases) {
    CommandLineResult result = Parse(c.arguments);
    SCOPED_TRACE(Joined(c.arguments));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(c.holds(result.options));
  }
}

// Help and version win over errors around them: four names before --help would otherwise be too
// many, and --bogus after --version is not reported. After "--" the word --help is a name, so that
// row stays Single.
TEST(CommandLine, HelpAndVersionAnswerAtOnce) {
  struct Case {
    std::vector<std::string> arguments;
    RunForm form;
  };
  const Case cases[] = {
      {{"-h"}, RunForm::Help},
      {{"--help"}, RunForm::Help},
      {{"a.nc", "b", "c", "d", "--help"}, RunForm::Help},
      {{"-V"}, RunForm::Version},
      {{"--version"}, RunForm::Version},
      {{"-y", "--version", "--bogus"}, RunForm::Version},
      {{"--", "--help"}, RunForm::Single},
  };
  for (const Case& c : cases) {
    CommandLineResult result = Parse(c.arguments);
    SCOPED_TRACE(Joined(c.arguments));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.options.form, c.form);
  }
  EXPECT_EQ(VersionText(), std::string("millnci ") + MILLNCI_VERSION);
  EXPECT_NE(HelpText().find("--no-clobber"), std::string::npos);
}

// The search is for plain substrings, so "--home=" carries its equals sign: "--home" alone would
// also be found inside "--home2". A new option must be added to this list by hand to be checked.
TEST(CommandLine, EveryLongOptionIsInTheHelp) {
  for (const char* name :
       {"--help", "--version", "--yes", "--no-clobber", "--output", "--quiet", "--jobs", "--batch",
        "--standard", "--home=", "--home2", "--report", "--strict", "--arc-tolerance", "--plot"}) {
    EXPECT_NE(HelpText().find(name), std::string::npos) << name;
  }
  // The help fits a terminal of 80 columns.
  std::string help = HelpText();
  size_t start = 0;
  while (start < help.size()) {
    size_t end = help.find('\n', start);
    // Here end stands on the newline, so the length leaves it out and a line of exactly 80 bytes
    // passes.
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
}

// --- Errors -------------------------------------------------------------------

TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // a part of the message
  };
  // Some rows sit just outside a limit, as 0 and 1025 do for the jobs range. "-j" with nothing
  // after it is a missing value, while "--jobs=" has an empty value and fails as a number. With
  // surplus names the first one is reported, so "a b c d e" names 'd', not 'e'.
  const Case cases[] = {
      {{"--frobnicate"}, "unknown or ambiguous option '--frobnicate'"},
      {{"-x"}, "unknown option '-x'"},
      {{"a.nc", "-Z"}, "unknown option '-Z'"},
      // --h could be --help, --home or --home2.
      {{"--h"}, "ambiguous option '--h'"},
      {{"--yes=1"}, "-y/--yes does not take a value"},
      {{"--strict=x"}, "--strict does not take a value"},
      {{"a.nc", "b", "1", "d"}, "too many names ('d')"},
      {{"a", "b", "c", "d", "e"}, "too many names ('d')"},
      {{"--", "a", "b", "c", "-d"}, "too many names ('-d')"},
      {{"-o"}, "-o/--output needs a value"},
      {{"-j"}, "-j/--jobs needs a value"},
      {{"-j", "0"}, "from 1 to 1024, not '0'"},
      {{"-j", "1025"}, "not '1025'"},
      {{"-j", "two"}, "not 'two'"},
      {{"-j", "4x"}, "not '4x'"},
      {{"--jobs="}, "not ''"},
      {{"--home", "1,2"}, "--home needs a position X,Y,Z"},
      {{"--home", "1,2,3,4"}, "not '1,2,3,4'"},
      {{"--home2", "1,,3"}, "--home2 needs a position"},
      {{"--home", "1,2,nan"}, "not '1,2,nan'"},
      {{"--report"}, "--report needs a value"},
      {{"--report="}, "--report needs a file name"},
      {{"--arc-tolerance", "0"}, "above 0"},
      {{"--arc-tolerance", "-1"}, "above 0"},
      {{"--arc-tolerance=x"}, "not 'x'"},
      {{"-y", "-n"}, "cannot be given together"},
      {{"-b"}, "no NC files"},
      {{"-b", "a.nc", "-"}, "standard input ('-') cannot be one of many"},
      {{"-o", "-", "a.nc", "b.nc"}, "cannot all go to standard output"},
      {{"-o", "-"}, "needs an NC file name"},
  };
  for (const Case& c : cases) {
    CommandLineResult result = Parse(c.arguments);
    SCOPED_TRACE(Joined(c.arguments));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
  }
}

TEST(CommandLine, ParsingAgainStartsAfreshAndLeavesTheArgumentsAlone) {
  // getopt_long keeps its place between calls; each parse starts anew.
  EXPECT_FALSE(Parse({"-x"}).ok);
  // This parse fails at the end of its list, after a name and an option, so a kept position would
  // make the next parse miss "a.nc".
  EXPECT_FALSE(Parse({"a", "-j"}).ok);
  CommandLineResult result = Parse({"a.nc", "-y", "b"});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.options.ncName, "a.nc");
  EXPECT_EQ(result.options.nciName, "b");

  // getopt_long may reorder the argument array to bring options forward. Here that would put "-y"
  // ahead of "a.nc", so slots 1 and 2 show whether the caller's array was touched.
  const char* argv[] = {"millnci", "a.nc", "-y", "b", nullptr};
  ParseCommandLine(4, argv);
  EXPECT_STREQ(argv[1], "a.nc");
  EXPECT_STREQ(argv[2], "-y");
}

TEST(CommandLine, OptionsWhoseFeatureIsMissingAreNamed) {
  struct Case {
    std::vector<std::string> arguments;
    // Part of the name UnavailableOption should return; empty when every option in the row is
    // available, which is the case for each row here.
    std::string named;
  };
  const Case cases[] = {
      {{"a.nc"}, ""},
      {{"-yq", "-j2", "a.nc"}, ""},
      {{"-b", "a.nc"}, ""},
      {{"-o", "out/", "a.nc", "b.nc"}, ""},
      {{"-b", "--report=r", "--strict", "a.nc"}, ""},
      {{"--standard", "--home=0,0,0", "--home2=1,2,3", "a.nc"}, ""},
      {{"--report=r", "--strict", "--arc-tolerance=1", "a.nc"}, ""},
      {{"--plot"}, ""},
  };
  for (const Case& c : cases) {
    CommandLineResult result = Parse(c.arguments);
    SCOPED_TRACE(Joined(c.arguments));
    ASSERT_TRUE(result.ok) << result.error;
    std::string_view named = UnavailableOption(result.options);
    // The empty case needs its own branch: find("") succeeds in any text, so the other check would
    // pass whatever was returned.
    if (c.named.empty()) {
      EXPECT_TRUE(named.empty()) << named;
    } else {
      EXPECT_NE(named.find(c.named), std::string_view::npos) << named;
    }
  }
}

}  // namespace
