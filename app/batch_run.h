// Many NC files converted at once (-b FILE..., -o FOLDER FILE...): each
// into its own NCI file, beside it or in the folder, without the
// interface, on a number of threads. Each file gets a fresh conversion, so
// its NCI file is the one a single run of that file writes (the files of
// one interactive run instead go on from the state the one before left).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/diagnostic_run.h"

struct BatchItem {
  std::string ncName;   // as given
  std::string ncPath;   // full path
  std::string nciPath;  // full path, ".NCI"; empty when the name has no name part
};

struct BatchPlan {
  std::vector<BatchItem> items;
  // Names that would collide, one line each; nothing is converted then.
  std::vector<std::string> conflicts;
};

// The NCI file of an NC file (a full path): beside it, or in folder (a full
// path ending in "/"), with the name part up to the last "." and ".NCI".
// Empty when the file's name has no name part (".nc").
std::string NciPathFor(std::string_view ncPath, std::string_view folder);

// Pure: the items for the names given and their full paths, and the
// conflicts: two NC files that would write one NCI file (a/p.nc and b/p.nc
// into one folder, p.nc and p.NC beside each other, a file named twice), or
// an NCI file that is one of the NC files.
BatchPlan PlanBatch(const std::vector<std::string>& ncNames,
                    const std::vector<std::string>& ncPaths, std::string_view folder);

// The order in which the files are handed out, given their sizes: with
// one thread the order they were named (their diagnostics follow it), with
// more the largest first (equal sizes in the named order), so that a large
// file named last does not run alone at the end while the other threads
// wait. Each free thread takes the next file.
std::vector<int> HandOutOrder(const std::vector<int64_t>& sizes, int threads);

// "12 of 64 files, 45.1 of 120.0 MB, 350.2 MB/s, 0:03 left": the progress
// line's text for what is done after seconds.
std::string ProgressText(int filesDone, int files, double bytesDone, double bytes, double seconds);

// Runs the batch and ends the program: 0 when every file was converted,
// ExitSomeFilesFailed when one failed or was skipped, ExitUsageError when
// the names collide or -o is no folder. The diagnostics follow settings.
[[noreturn]] void RunBatch(const CommandLineOptions& options, const DiagnosticSettings& settings);
