/*
 * Converts a list of NC files on several threads, reports on stderr and ends the process with an
 * exit status. RunBatch first plans the whole batch and refuses it if outputs collide, then fills
 * a BatchState and starts the threads. Each thread runs RunWorker, which claims items through a
 * shared atomic counter and passes them to ConvertItem with its own Worker. Meanwhile the main
 * thread redraws the progress line until the last worker has signed off, then joins them and
 * writes the summary and the report. Counters are atomic, while stderr and the progress flag are
 * used under the lock as long as workers run.
 */
#include "app/batch_run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app/diagnostic_output.h"
#include "app/diagnostic_run.h"
#include "app/plot_file.h"
#include "base/exit_codes.h"
#include "engine/conversion.h"
#include "files/negotiation.h"
#include "platform/batch_files.h"
#include "platform/file_probe.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/report_text.h"
#include "platform/safe_output.h"
#include "platform/standard_streams.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// The progress line is drawn at most this often.
constexpr auto ProgressInterval = std::chrono::milliseconds(100);
// A reading thread tells how far it has got every so many lines.
constexpr unsigned LinesPerProgressNote = 4096;
// The size of a cache line: each thread's progress counter has its own.
constexpr size_t CacheLine = 64;

double Seconds(SteadyClock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

std::string FolderPart(std::string_view path) {
  // The slash stays with the folder, "a/p.nc" giving "a/", so a file name can be appended
  // directly; a bare name gives an empty text.
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view()
                                                     : path.substr(0, slash + 1));
}

// "1,234,567".
std::string Grouped(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits still to come, this one included, are a multiple
    // of three: with 7 digits that is at i = 1 (6 left) and i = 4 (3 left).
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// The format must take exactly one double; the result is cut at 63 characters.
std::string Formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Failed and Skipped both lead to ExitSomeFilesFailed at the end, but are counted and reported
// differently.
enum class FileEnd { Converted, Failed, Skipped };

// One thread's progress in its current file, alone on its cache line so
// that the threads' notes do not make each other's caches reload.
struct alignas(CacheLine) BytesInFlight {
  std::atomic<int64_t> bytes{0};
};

// What the threads share. Each file's report is written whole under the
// lock, with the progress line cleared first; the progress thread redraws
// it at its next turn.
struct BatchState {
  // The three pointers borrow from RunBatch's arguments and its plan, which outlive the threads
  // because RunBatch joins them.
  const CommandLineOptions* options = nullptr;
  const DiagnosticSettings* diagnostics = nullptr;
  const std::vector<BatchItem>* items = nullptr;
  // Indexed like items, not like order; a size that could not be had counts as 0.
  std::vector<int64_t> sizes;
  int64_t totalBytes = 0;
  // The items in the order they are handed out, one at a time, to the
  // thread that is free next.
  std::vector<int> order;
  // A position in order, not an item index. It runs past the end, since each thread takes one
  // number too many before it stops.
  std::atomic<int> nextItem{0};
  std::atomic<int> filesDone{0};
  std::atomic<int> converted{0};
  std::atomic<int> failed{0};
  std::atomic<int> skipped{0};
  std::atomic<uint64_t> lines{0};
  std::atomic<int64_t> bytesOfDoneFiles{0};
  // Summed over the threads, so it can exceed the elapsed time; the summary divides it by the
  // number of threads.
  std::atomic<int64_t> syncNanoseconds{0};
  // --report: each file's entry in its place (a thread writes only its own).
  std::vector<FileReport> reports;
  // Per thread: the bytes its current file has given so far.
  std::unique_ptr<BytesInFlight[]> bytesInFlight;
  int threads = 0;

  std::mutex lock;  // stderr, progressShown
  bool progress = false;
  bool progressShown = false;
  std::condition_variable finished;
  // Changed by the workers under the lock, which makes the wait in RunBatch reliable.
  int threadsLeft = 0;
};

// Takes the lock itself, so it must not be called with the lock held. Clearing the progress line
// and the text go out in one write.
void Report(BatchState& state, const std::string& text) {
  std::lock_guard<std::mutex> guard(state.lock);
  std::string out;
  // The escape sequence is sent only when a progress line is on the screen, so a stderr that is no
  // terminal never receives it from here.
  if (state.progressShown) {
    out = "\r\033[K";
    state.progressShown = false;
    NoteProgressLine(false);
  }
  out += text;
  WriteToStandardError(out);
}

std::string Shown(std::string_view name) {
  return EscapeControls(name);
}

// A line source that tells the progress how far the file has been read.
struct CountingSource {
  TextFile* file = nullptr;
  std::atomic<int64_t>* bytes = nullptr;
  // Counts calls, including the one that finds the end of the file.
  unsigned lines = 0;
};

int ReadCounting(void* context, TextString& line, bool& got) {
  CountingSource& source = *static_cast<CountingSource*>(context);
  int error = ReadNextLine(*source.file, line, got);
  // Storing on every line would be needless traffic for a figure that is drawn ten times a second
  // at most. The unsigned count may wrap: 4096 divides its range, so the rhythm stays.
  if (++source.lines % LinesPerProgressNote == 0) {
    source.bytes->store(BytesTaken(*source.file), std::memory_order_relaxed);
  }
  return error;
}

// The counting source as the conversion loop's source type.
struct CountingLines {
  // A reference, so that the loop's reads advance the one CountingSource that ConvertItem holds.
  CountingSource& counting;
  int Read(TextString& line, bool& got) { return ReadCounting(&counting, line, got); }
};

// The loop's line watcher: the records go to the diagnostics' observer.
struct RecordWatcher {
  const ConversionObserver* observer = nullptr;
  void OnLine(const TextString&, uint32_t) {}
};

// One thread's own files, conversion and diagnostics, reused from file to
// file.
struct Worker {
  std::unique_ptr<TextFile> input = std::make_unique<TextFile>();
  std::unique_ptr<TextFile> output = std::make_unique<TextFile>();
  std::unique_ptr<Conversion> conversion = std::make_unique<Conversion>();
  std::unique_ptr<DiagnosedConversion> diagnosed = std::make_unique<DiagnosedConversion>();
  SafeOutput safeOutput;
  SafeOutput previewOutput;  // the SVG file's, with --plot
  // The room for diagnostics is prepared once per thread, not once per file.
  Worker() { PrepareDiagnosticRoom(*diagnosed); }
};

// A file's diagnostic lines for stderr, as a single run prints them.
std::string DiagnosticText(const DiagnosedConversion& run, bool strictFailed) {
  // The order is the kept diagnostics, then the note on those beyond the limit, then the --strict
  // line that explains the missing NCI file.
  const FileReport& file = run.file;
  std::string lines = DiagnosticLines(file.ncName, file.diagnostics);
  if (run.notKept > 0) {
    lines += file.ncName + ": note: " + std::to_string(run.notKept) +
             " more diagnostics were not kept\n";
  }
  if (strictFailed) {
    lines += file.ncName + ": error: " + std::to_string(file.summary.warnings) +
             (file.summary.warnings == 1 ? " warning" : " warnings") +
             " with --strict: " + file.nciName + " is not written\n";
  }
  return lines;
}

// Tests the names before anything is opened, then converts and puts the output in place. Once
// OpenReplacing has succeeded, a way out that must not touch the old NCI file sets
// output.output.error before CloseReplacing. For Failed and Skipped problem holds the reason;
// diagnosticText may be filled for a Failed file too, when --strict refuses it.
FileEnd ConvertItem(BatchState& state, Worker& worker, int thread, const BatchItem& item,
                    std::string& problem, std::string& diagnosticText) {
  const CommandLineOptions& options = *state.options;
  // PlanBatch lets such a name (".nc") through, so it fails alone and the other files are still
  // converted.
  if (item.nciPath.empty()) {
    problem = "no NCI file name for it";
    return FileEnd::Failed;
  }
  if (item.ncPath.size() > MaxTextLength || item.nciPath.size() > MaxTextLength) {
    problem = "name longer than 255 characters";
    return FileEnd::Failed;
  }
  if (int error = ReadingError(item.ncPath.c_str()); error != 0) {
    problem = std::strerror(error);
    return FileEnd::Failed;
  }
  // PlanBatch compares paths as text, so one file under two different names is left to this check.
  if (SameFile(item.ncPath.c_str(), item.nciPath.c_str())) {
    problem = "the NCI file is the NC file";
    return FileEnd::Failed;
  }
  // Either test is enough: an existing file that can not be opened for reading also stops the
  // conversion.
  if (options.existingNci != ExistingNciAnswer::Replace &&
      (CanOpenForReading(item.nciPath.c_str()) || ExistsAsFile(item.nciPath.c_str()))) {
    problem = options.existingNci == ExistingNciAnswer::Keep
                  ? Shown(item.nciPath) + " exists, not replaced (-n)"
                  : Shown(item.nciPath) + " exists, skipped (-y replaces it)";
    return FileEnd::Skipped;
  }

  TextFile& input = *worker.input;
  TextFile& output = *worker.output;
  BindFile(input, MakeText(item.ncPath));
  if (int error = OpenForReading(input); error != 0) {
    problem = std::strerror(error);
    return FileEnd::Failed;
  }
  BindFile(output, MakeText(item.nciPath));
  if (int error = OpenReplacing(output, worker.safeOutput); error != 0) {
    CloseFile(input);
    problem = Shown(item.nciPath) + ": " + std::strerror(error);
    return FileEnd::Failed;
  }
  // A fresh conversion for every file.
  *worker.conversion = Conversion{};
  // Set after the reset above, which would otherwise wipe the options.
  worker.conversion->options = ConversionOptionsOf(options);
  // Points at this thread's own slot, the one DrawProgress adds up.
  CountingSource counting{&input, &state.bytesInFlight[thread].bytes, 0};
  CountingLines lines{counting};
  SvgPlotFile svg;
  PlotWatcher watcher;
  ConversionObserver plotObserver;
  std::string svgPath;
  if (options.plotGiven) {
    svgPath = PlotPathFor(item.nciPath, options.plotPath);
    // The NCI output is already open at this point, so a drawing that can not begin has to undo it
    // as well: the error is set first, and the closing then does not replace the old file.
    if (int error = BeginSvgPlotFile(svg, svgPath.c_str(), &worker.previewOutput); error != 0) {
      CloseFile(input);
      output.output.error = error;
      CloseReplacing(output, worker.safeOutput);
      problem = std::string("preview: ") + std::strerror(error);
      return FileEnd::Failed;
    }
    WatchForPlots(watcher, &svg, nullptr);
    plotObserver = watcher.observer;
  }
  // The diagnostics watch the conversion around the plot, as in a single
  // run.
  DiagnosedConversion& diagnosed = *worker.diagnosed;
  // Without --plot the observer handed in is an empty one. What comes back is the observer the
  // loop must call, as it feeds both the diagnostics and the drawing.
  ConversionObserver records = StartDiagnosedConversion(diagnosed, *worker.conversion, plotObserver,
                                                        &input, *state.diagnostics);
  // The file's diagnostics are marked in its drawing too.
  if (options.plotGiven) watcher.diagnostics = &diagnosed.kept;
  // Lines are pulled through a chain: the loop reads from source, that reads from lines, and that
  // from the input while counting. All of these are locals and must live until the loop returns.
  DiagnosingSource<CountingLines> source{lines, diagnosed};
  RecordWatcher recordWatcher{&records};
  ConversionOutcome outcome =
      ConvertLinesWith(*worker.conversion, source, FileSink(output), recordWatcher);
  // Must come before the input is closed, because the bytes after the end mark are asked of it.
  if (outcome.stop == ConversionStop::Finished) {
    EndDiagnosedConversion(diagnosed, InputEnd{static_cast<uint64_t>(BytesAfterEndMark(input))});
  }
  CloseFile(input);
  // Lines of files that fail later on are counted too.
  state.lines += outcome.lines;
  if (outcome.stop == ConversionStop::ReadFailed) {
    // Nothing more goes to the output: its temporary file goes.
    output.output.error = outcome.errorNumber;
    CloseReplacing(output, worker.safeOutput);
    if (options.plotGiven) AbandonSvgPlotFile(svg);
    problem = std::strerror(outcome.errorNumber);
    return FileEnd::Failed;
  }
  // A stop of another kind gets no report entry and goes straight on to CloseReplacing, whose
  // result then decides.
  if (outcome.stop == ConversionStop::Finished) {
    FileReport& file = diagnosed.file;
    file.ncName = DiagnosticFileName(input);
    file.nciName = item.nciPath;
    file.summary = diagnosed.collector.summary;
    file.diagnostics = diagnosed.kept;
    bool strictFailed = StrictFails(diagnosed);
    file.nciWritten = !strictFailed;
    if (!options.quiet) diagnosticText = DiagnosticText(diagnosed, strictFailed);
    // The place in reports is the distance of item from the start of the vector, so item must be a
    // reference into state.items and never a copy. No lock is needed, as no two threads hold the
    // same item.
    if (!state.diagnostics->reportFile.empty()) state.reports[&item - state.items->data()] = file;
    if (strictFailed) {
      // --strict: no NCI file (an existing one stays as it was), no plot.
      output.output.error = ECANCELED;
      CloseReplacing(output, worker.safeOutput);
      if (options.plotGiven) AbandonSvgPlotFile(svg);
      problem = "not converted (--strict)";
      return FileEnd::Failed;
    }
  }
  // Only the closing of a finished output is timed; the closings on the failure paths above are
  // not in the figure.
  SteadyClock::time_point syncStart = SteadyClock::now();
  int error = CloseReplacing(output, worker.safeOutput);
  state.syncNanoseconds +=
      std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - syncStart).count();
  if (error != 0) {
    problem = Shown(item.nciPath) + ": " + std::strerror(error);
    return FileEnd::Failed;
  }
  if (options.plotGiven) {
    // The marks need the complete diagnostics, so they are added after the conversion and before
    // the drawing is finished. By now the NCI file is in place: if the drawing fails, the file
    // counts as failed although its NCI file was written.
    MarkPlotDiagnostics(watcher);
    if (int svgError = FinishSvgPlotFile(svg, item.ncPath.c_str()); svgError != 0) {
      problem = Shown(svgPath) + ": " + std::strerror(svgError);
      return FileEnd::Failed;
    }
  }
  return FileEnd::Converted;
}

// The body of each thread: takes items until none are left, then signs off. The Worker is built
// here, so its files and buffers belong to this thread alone.
void RunWorker(BatchState& state, int thread) {
  Worker worker;
  const std::vector<BatchItem>& items = *state.items;
  for (;;) {
    // fetch_add hands a number to one thread only, so no item is converted twice and no lock is
    // taken.
    int next = state.nextItem.fetch_add(1);
    if (next >= static_cast<int>(items.size())) break;
    int index = state.order[next];
    const BatchItem& item = items[index];
    state.bytesInFlight[thread].bytes.store(0, std::memory_order_relaxed);
    std::string problem;
    std::string diagnosticText;
    FileEnd end = ConvertItem(state, worker, thread, item, problem, diagnosticText);
    // Cleared before the size is added to the finished bytes. The other way round the progress
    // could count this file twice; so it can at most fall back for a moment.
    state.bytesInFlight[thread].bytes.store(0, std::memory_order_relaxed);
    // The planned size is added for failed and skipped files too, so that the progress still
    // reaches the total.
    state.bytesOfDoneFiles += state.sizes[index];
    state.filesDone += 1;
    // Everything about one file is written together, when it is done.
    if (end == FileEnd::Converted) {
      state.converted += 1;
      // Nothing to say means no call, which would clear the progress line for no reason.
      if (!diagnosticText.empty()) Report(state, diagnosticText);
    } else if (end == FileEnd::Failed) {
      state.failed += 1;
      // Failures are reported even with quiet set, unlike the skipped files below.
      Report(state, diagnosticText + "millnci: " + Shown(item.ncName) + ": " + problem + "\n");
    } else {
      state.skipped += 1;
      if (!state.options->quiet)
        Report(state, "millnci: " + Shown(item.ncName) + ": " + problem + "\n");
    }
  }
  std::lock_guard<std::mutex> guard(state.lock);
  // Counted down under the lock, so RunBatch can not miss the notice between testing threadsLeft
  // and starting to wait.
  if (--state.threadsLeft == 0) state.finished.notify_all();
}

// The caller must hold state.lock, since this writes to stderr and sets progressShown without
// taking it.
void DrawProgress(BatchState& state, SteadyClock::time_point start) {
  // Finished bytes are read before the threads' own: a reader that sees a file's size added here
  // also sees its slot cleared.
  int64_t bytes = state.bytesOfDoneFiles.load();
  for (int thread = 0; thread < state.threads; ++thread) {
    bytes += state.bytesInFlight[thread].bytes.load(std::memory_order_relaxed);
  }
  std::string text = "\r\033[Kmillnci: " +
                     ProgressText(state.filesDone.load(), static_cast<int>(state.items->size()),
                                  static_cast<double>(bytes), static_cast<double>(state.totalBytes),
                                  Seconds(SteadyClock::now() - start));
  NoteProgressLine(true);
  WriteToStandardError(text);
  // Tells the next Report that there is a line to clear.
  state.progressShown = true;
}

// Ends the process directly, so it is for the time before the threads start; the calls in this
// file all come from there.
[[noreturn]] void Refuse(const std::string& message) {
  std::fprintf(stderr, "millnci: %s\n", message.c_str());
  std::fflush(stderr);
  std::exit(ExitUsageError);
}

// The -o folder as a full path ending in "/", created when the name ends
// in "/"; empty without -o.
std::string OutputFolder(const CommandLineOptions& options) {
  // An empty folder makes NciPathFor put the output beside its NC file.
  if (!options.outputGiven) return {};
  std::string folder = ExpandPathUncut(options.output);
  if (!folder.ends_with('/')) folder += '/';
  // Looks at the name as given, because folder ends in a slash by now in either case. Only a slash
  // the user typed allows a new folder; a plain name must already exist, so a mistyped one is
  // refused.
  if (options.output.ends_with('/')) {
    if (int error = MakeFolder(folder.c_str()); error != 0) {
      Refuse(EscapeControls(options.output) + ": " + std::strerror(error));
    }
  } else if (!IsFolder(folder.c_str())) {
    Refuse("-o " + EscapeControls(options.output) +
           ": many NC files need a folder (an existing one, or a name ending in '/')");
  }
  return folder;
}

}  // namespace

std::string NciPathFor(std::string_view ncPath, std::string_view folder) {
  size_t slash = ncPath.rfind('/');
  // The folder is split off first, so that a dot in it is not taken for the extension: "/a.b/part"
  // gives "/a.b/part.NCI". Only the last dot counts, "/w/p.1.nc" giving "/w/p.1.NCI".
  std::string_view file = slash == std::string_view::npos ? ncPath : ncPath.substr(slash + 1);
  size_t dot = file.rfind('.');
  std::string_view namePart = dot == std::string_view::npos ? file : file.substr(0, dot);
  if (namePart.empty()) return {};
  std::string path = folder.empty() ? FolderPart(ncPath) : std::string(folder);
  path += namePart;
  path += NciExtension;
  return path;
}

// The two lists must be equally long and in the same order. Two passes are needed: an output can
// hit an NC file named later, so inputs must be complete before the first output is looked up.
BatchPlan PlanBatch(const std::vector<std::string>& ncNames,
                    const std::vector<std::string>& ncPaths, std::string_view folder) {
  BatchPlan plan;
  std::map<std::string, size_t> writers;
  std::map<std::string, size_t> inputs;
  for (size_t i = 0; i < ncNames.size(); ++i) {
    BatchItem item{ncNames[i], ncPaths[i], NciPathFor(ncPaths[i], folder)};
    // For a path named twice the first index is kept.
    inputs.emplace(item.ncPath, i);
    plan.items.push_back(std::move(item));
  }
  for (size_t i = 0; i < plan.items.size(); ++i) {
    const BatchItem& item = plan.items[i];
    if (item.nciPath.empty()) continue;
    // emplace leaves an existing entry alone, so found is the first item with this output, and a
    // third one is again reported against the first.
    auto [found, added] = writers.emplace(item.nciPath, i);
    if (!added) {
      const BatchItem& first = plan.items[found->second];
      plan.conflicts.push_back(first.ncName == item.ncName
                                   ? item.ncName + " is named twice"
                                   : first.ncName + " and " + item.ncName + " would both write " +
                                         item.nciPath);
    }
    if (auto input = inputs.find(item.nciPath); input != inputs.end()) {
      plan.conflicts.push_back(item.ncName + " would write " + item.nciPath +
                               ", which is the NC file " + plan.items[input->second].ncName);
    }
  }
  return plan;
}

std::vector<int> HandOutOrder(const std::vector<int64_t>& sizes, int threads) {
  std::vector<int> order(sizes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  if (threads > 1) {
    // Equal sizes in the named order; a plain sort with the index as the
    // tie-break (stable_sort's temporary buffer trips the address sanitizer
    // of this standard library).
    std::sort(order.begin(), order.end(), [&sizes](int a, int b) {
      // Falling back on the index leaves no two items equal, so the order is fully determined:
      // sizes 5, 9, 5 with two threads give 1, 0, 2.
      return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b;
    });
  }
  return order;
}

std::string ProgressText(int filesDone, int files, double bytesDone, double bytes, double seconds) {
  constexpr double Mega = 1e6;
  std::string text = std::to_string(filesDone) + " of " + std::to_string(files) + " files, " +
                     Formatted("%.1f", bytesDone / Mega) + " of " +
                     Formatted("%.1f MB", bytes / Mega);
  // Without time or bytes there is no rate to divide by, and the text ends after the sizes.
  if (seconds > 0 && bytesDone > 0) {
    double rate = bytesDone / seconds;
    text += ", " + Formatted("%.1f MB/s", rate / Mega);
    // Rounded to the nearest second: 45 of 120 MB after 3 s is 15 MB/s, the other 75 MB take 5 s,
    // and "0:05 left" is shown.
    long left = static_cast<long>((bytes - bytesDone) / rate + 0.5);
    // More bytes can be read than were planned, when a file grew or its size counted as 0; the
    // remainder is then negative.
    if (left < 0) left = 0;
    char time[32];
    // Minutes are not split into hours: 3700 s shows as 61:40.
    std::snprintf(time, sizeof time, ", %ld:%02ld left", left / 60, left % 60);
    text += time;
  }
  return text;
}

// Whatever can refuse the batch comes before the first thread starts, so a refusal leaves no NCI
// file half done. It does not return: the exit status is given here.
void RunBatch(const CommandLineOptions& options, const DiagnosticSettings& settings) {
  SteadyClock::time_point start = SteadyClock::now();
  std::string folder = OutputFolder(options);
  std::vector<std::string> paths;
  for (const std::string& name : options.ncNames) paths.push_back(ExpandPathUncut(name));
  // With an empty plotPath this test is passed over.
  if (options.plotGiven && !options.plotPath.empty() && !PlotTargetIsFolder(options.plotPath)) {
    Refuse("--plot " + options.plotPath + " names one file for many NC files (name a folder)");
  }
  BatchPlan plan = PlanBatch(options.ncNames, paths, folder);
  if (options.plotGiven && !options.plotPath.empty()) {
    // The drawings in one folder collide where the NCI files, beside their
    // NC files in different folders, do not.
    std::map<std::string, size_t> drawings;
    for (size_t i = 0; i < plan.items.size(); ++i) {
      if (plan.items[i].nciPath.empty()) continue;
      std::string svg = PlotPathFor(plan.items[i].nciPath, options.plotPath);
      auto [found, added] = drawings.emplace(svg, i);
      // Two items with the same NCI path are already among the conflicts from PlanBatch and are
      // not listed again.
      if (!added && plan.items[found->second].nciPath != plan.items[i].nciPath) {
        plan.conflicts.push_back(plan.items[found->second].ncName + " and " + plan.items[i].ncName +
                                 " would both draw " + svg);
      }
    }
  }
  if (!plan.conflicts.empty()) {
    // The whole list is printed before Refuse ends the program, so the user sees the collisions in
    // one go.
    for (const std::string& conflict : plan.conflicts) {
      std::fprintf(stderr, "millnci: %s\n", EscapeControls(conflict).c_str());
    }
    Refuse("nothing was converted");
  }

  BatchState state;
  state.options = &options;
  state.diagnostics = &settings;
  state.items = &plan.items;
  for (const BatchItem& item : plan.items) {
    int64_t size = FileSizeOf(item.ncPath.c_str());
    state.sizes.push_back(size > 0 ? size : 0);
    state.totalBytes += state.sizes.back();
  }
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  // The number asked for wins; otherwise the cores are used, or one thread, as
  // hardware_concurrency may return 0. The next line caps it: 8 threads for 3 files become 3.
  int threads = options.jobs > 0 ? options.jobs : (cores > 0 ? cores : 1);
  if (threads > static_cast<int>(plan.items.size())) threads = static_cast<int>(plan.items.size());
  state.threads = threads;
  state.threadsLeft = threads;
  state.bytesInFlight = std::make_unique<BytesInFlight[]>(threads);
  state.order = HandOutOrder(state.sizes, threads);
  state.progress = !options.quiet && StandardErrorIsTerminal();
  // Sized before the threads start, so the entries stay where they are while several threads write
  // to them.
  if (!settings.reportFile.empty()) state.reports.resize(plan.items.size());

  std::vector<std::thread> pool;
  for (int thread = 0; thread < threads; ++thread) {
    // std::ref is needed because std::thread copies its arguments and BatchState, with its mutex
    // and atomics, can not be copied.
    pool.emplace_back(RunWorker, std::ref(state), thread);
  }
  {
    std::unique_lock<std::mutex> guard(state.lock);
    while (state.threadsLeft > 0) {
      // The lock is released while waiting, which lets the workers report and sign off. A wake
      // without cause does no harm: the loop tests the count again and at most draws once more.
      state.finished.wait_for(guard, ProgressInterval);
      if (state.progress && state.threadsLeft > 0) DrawProgress(state, start);
    }
    if (state.progressShown) {
      WriteToStandardError("\r\033[K");
      state.progressShown = false;
      NoteProgressLine(false);
    }
  }
  // A count of zero says the work is done, not that the threads have ended; the last one may still
  // be leaving RunWorker.
  for (std::thread& thread : pool) thread.join();

  double seconds = Seconds(SteadyClock::now() - start);
  if (!options.quiet) {
    std::string summary =
        "millnci: " + std::to_string(state.converted.load()) + " converted, " +
        std::to_string(state.failed.load()) + " failed, " + std::to_string(state.skipped.load()) +
        " skipped; " + Grouped(state.lines.load()) + " lines in " + Formatted("%.2f s", seconds) +
        " (sync " +
        Formatted("%.2f s", static_cast<double>(state.syncNanoseconds.load()) / 1e9 / threads) +
        ")\n";
    WriteToStandardError(summary);
  }
  if (!settings.reportFile.empty()) {
    // One report with an entry for every file that was converted (or
    // refused by --strict), in the order the files were named.
    std::vector<FileReport> entries;
    // An empty ncName marks a place that was never filled, as for a file that could not be read or
    // was skipped.
    for (FileReport& file : state.reports) {
      if (!file.ncName.empty()) entries.push_back(std::move(file));
    }
    if (int error = WriteWholeFile(settings.reportFile, ReportJson(entries)); error != 0) {
      RunTimeError(error, settings.reportFile);
    }
  }
  // A skipped file spoils the result as much as a failed one, so a script can tell that an output
  // was not renewed.
  bool allWell = state.failed == 0 && state.skipped == 0;
  std::fflush(stderr);
  std::exit(allWell ? ExitSuccess : ExitSomeFilesFailed);
}
