#include "app/plot_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/diagnostics.h"
#include "platform/standard_streams.h"

namespace {

int ErrorNumber() {
  return errno != 0 ? errno : EIO;
}

// Keeps the first failure.
void Fail(SvgPlotFile& file, int error) {
  int none = 0;
  file.error.compare_exchange_strong(none, error);
}

void WriteToFile(void* context, const char* bytes, size_t count) {
  auto* sink = static_cast<SvgFileSink*>(context);
  if (sink->owner->error != 0) return;
  if (std::fwrite(bytes, 1, count, sink->file) != count) Fail(*sink->owner, ErrorNumber());
}

// A view's stream: into its memory while that has room, then (everything
// after) into its temporary file.
void WriteToStream(void* context, const char* bytes, size_t count) {
  auto* sink = static_cast<SvgFileSink*>(context);
  if (sink->owner->error != 0) return;
  if (sink->file == nullptr && sink->held + count <= SvgStreamMemory) {
    std::memcpy(sink->memory + sink->held, bytes, count);
    sink->held += count;
    return;
  }
  if (sink->file == nullptr) {
    errno = 0;
    sink->file = std::tmpfile();
    if (sink->file == nullptr) {
      Fail(*sink->owner, ErrorNumber());
      return;
    }
  }
  WriteToFile(context, bytes, count);
}

// The document on its way to the SVG file's descriptor, in pieces of
// DocumentPiece bytes.
constexpr size_t DocumentPiece = size_t{1} << 16;
// Written back from every WriteBackStep bytes on, so that the sync at the
// end waits for the last few only (a 1.5 MB drawing's sync took 2.4 ms).
constexpr uint64_t WriteBackStep = uint64_t{1} << 18;
struct DocumentSink {
  SvgPlotFile* owner = nullptr;
  int fd = -1;
  std::unique_ptr<char[]> bytes{new char[DocumentPiece]};
  size_t used = 0;
  uint64_t written = 0, writtenBack = 0;
};

void WriteAll(DocumentSink& sink, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t put = write(sink.fd, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      Fail(*sink.owner, put < 0 ? ErrorNumber() : EIO);
      return;
    }
    bytes += put, count -= static_cast<size_t>(put);
    sink.written += static_cast<uint64_t>(put);
  }
  if (sink.written - sink.writtenBack >= WriteBackStep) {
    StartWriteBack(sink.fd, sink.writtenBack, sink.written - sink.writtenBack);
    sink.writtenBack = sink.written;
  }
}

void FlushDocument(DocumentSink& sink) {
  if (sink.used > 0 && sink.owner->error == 0) WriteAll(sink, sink.bytes.get(), sink.used);
  sink.used = 0;
}

void WriteToDocument(void* context, const char* bytes, size_t count) {
  auto* sink = static_cast<DocumentSink*>(context);
  if (sink->owner->error != 0) return;
  if (sink->used + count > DocumentPiece) FlushDocument(*sink);
  if (count >= DocumentPiece) {
    WriteAll(*sink, bytes, count);
    return;
  }
  std::memcpy(sink->bytes.get() + sink->used, bytes, count);
  sink->used += count;
}

// The SVG file closed: committed when asked and nothing failed, else its
// temporary file removed.
void CloseDocument(SvgPlotFile& file, bool commit) {
  if (file.output == nullptr) return;
  int fd = file.fd;
  file.fd = -1;
  if (commit && file.error == 0 && fd >= 0) {
    if (int error = CommitSafeOutput(*file.output); error != 0) Fail(file, error);
  } else {
    if (fd >= 0) close(fd);
    AbandonSafeOutput(*file.output);
  }
  file.output = nullptr;
}

void CopyStream(void* context, int stream, const PlotSink& out) {
  SvgPlotFile& file = *static_cast<SvgPlotFile*>(context);
  const SvgFileSink& sink = file.sinks[stream];
  if (file.error != 0) return;
  if (sink.held > 0) out.write(out.context, sink.memory, sink.held);
  std::FILE* source = sink.file;
  if (source == nullptr) return;
  if (std::fflush(source) != 0 || std::fseek(source, 0, SEEK_SET) != 0) {
    Fail(file, ErrorNumber());
    return;
  }
  char buffer[1 << 15];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, source)) > 0) {
    out.write(out.context, buffer, count);
  }
  if (std::ferror(source)) Fail(file, ErrorNumber());
}

// A stretch of a stream read or written in place: its first bytes are in
// memory, the rest in its temporary file.
bool StreamBytes(void* context, int stream, size_t offset, char* bytes, size_t count,
                 StreamAccess access) {
  SvgPlotFile& file = *static_cast<SvgPlotFile*>(context);
  SvgFileSink& sink = file.sinks[stream];
  if (file.error != 0) return false;
  if (offset < sink.held) {
    size_t here = sink.held - offset < count ? sink.held - offset : count;
    if (access == StreamAccess::Read) {
      std::memcpy(bytes, sink.memory + offset, here);
    } else {
      std::memcpy(sink.memory + offset, bytes, here);
    }
    offset += here, bytes += here, count -= here;
  }
  if (count == 0) return true;
  if (sink.file == nullptr) return false;
  errno = 0;
  if (std::fseek(sink.file, static_cast<long>(offset - sink.held), SEEK_SET) != 0) {
    Fail(file, ErrorNumber());
    return false;
  }
  size_t done = access == StreamAccess::Read ? std::fread(bytes, 1, count, sink.file)
                                             : std::fwrite(bytes, 1, count, sink.file);
  if (done != count) {
    Fail(file, ErrorNumber());
    return false;
  }
  return true;
}

void MarkDiagnostic(PlotWatcher& watcher, const Diagnostic& diagnostic) {
  if (watcher.svg->diagnosticsAdded >= SvgMaxDiagnosticMarks) {
    // Past the markers' cap a diagnostic is only counted (here: a long
    // program can have thousands, and a block would go over for every few).
    ++watcher.svg->diagnosticsAdded;
    ++watcher.svg->diagnosticsCounted;
    return;
  }
  char name[32], sentence[160];
  std::string_view nameText = DiagnosticNameText(NameOf(diagnostic));
  std::snprintf(name, sizeof name, "%.*s", static_cast<int>(nameText.size()), nameText.data());
  TextString sentenceText = DiagnosticSentence(diagnostic);
  std::snprintf(sentence, sizeof sentence, "%.*s", static_cast<int>(View(sentenceText).size()),
                View(sentenceText).data());
  PlotDiagnostic marker{static_cast<int32_t>(diagnostic.line), diagnostic.column, name, sentence,
                        watcher.position};
  AddSvgPlotDiagnostic(*watcher.svg, marker);
}

void OnRecord(void* context, const NciRecord& record) {
  PlotWatcher& watcher = *static_cast<PlotWatcher*>(context);
  if (watcher.svg != nullptr) {
    if (watcher.diagnostics != nullptr && watcher.diagnosticsMarked < watcher.diagnostics->size()) {
      MarkPlotDiagnostics(watcher);
    }
    AddSvgPlotRecord(*watcher.svg, record);
  }
  if (watcher.dots != nullptr) DotAddRecord(*watcher.dots, record);
  if (IsMove(record.kind) || IsHole(record.kind)) watcher.position = RecordEnd(record);
}

void OnDiagnostic(void* context, const Diagnostic& diagnostic) {
  PlotWatcher& watcher = *static_cast<PlotWatcher*>(context);
  if (watcher.svg != nullptr) MarkDiagnostic(watcher, diagnostic);
}

// The hidden pass, on the drawing's thread once the last record is drawn;
// the streams' files are left at their ends.
void CullAtEnd(SvgPlotFile& file) {
  SvgCullViews(file.plot, {&file, CopyStream, StreamBytes, false});
  for (SvgFileSink& sink : file.sinks) {
    if (sink.file != nullptr && std::fseek(sink.file, 0, SEEK_END) != 0) Fail(file, ErrorNumber());
  }
}

// Draws a block; true when it ends with the conversion's last record.
bool DrawBlock(SvgPlot& plot, RecordPacking& packing, PlotBlock& block) {
  const bool last = block.endsConversion;
  // One record for the block: each unpacked sets all the drawing reads of
  // it (clearing a whole record for each took longer than the unpacking).
  NciRecord record;
  for (size_t at = 0; at < block.recordBytes;) {
    at += UnpackRecord(packing, block.records + at, record);
    SvgAddRecord(plot, record);
  }
  for (int i = 0; i < block.diagnosticCount; ++i) {
    const PlotHeldDiagnostic& held = block.diagnostics[i];
    SvgAddDiagnostic(plot, {held.line, held.column, held.name, held.sentence, held.position});
  }
  block.recordBytes = 0;
  block.diagnosticCount = 0;
  block.endsConversion = false;
  return last;
}

// The drawing's thread: draws the blocks handed over, oldest first, until
// it is told to end and none is left.
void DrawBlocks(SvgPlotFile& file) {
  PlotDrawer& drawer = *file.drawer;
  RecordPacking packing;
  std::unique_lock<std::mutex> hold(drawer.lock);
  for (;;) {
    drawer.changed.wait(hold, [&] { return drawer.handed > 0 || drawer.ending; });
    if (drawer.handed == 0 || drawer.dropping) return;
    PlotBlock& block = drawer.blocks[drawer.drawing];
    hold.unlock();
    if (DrawBlock(file.plot, packing, block)) CullAtEnd(file);
    hold.lock();
    drawer.drawing = (drawer.drawing + 1) % PlotBlockCount;
    --drawer.handed;
    drawer.changed.notify_all();
  }
}

// Ends the drawing's thread: the block being filled is handed over first
// when draw is set, else what is left undrawn is dropped.
void StopDrawer(SvgPlotFile& file, bool draw) {
  PlotDrawer* drawer = file.drawer.get();
  if (drawer == nullptr) return;
  StreamedWordsDone();  // the block being filled may be handed over
  {
    std::lock_guard<std::mutex> hold(drawer->lock);
    PlotBlock& last = drawer->blocks[drawer->filling];
    if (!draw) {
      drawer->dropping = true;
    } else if (last.recordBytes > 0 || last.diagnosticCount > 0) {
      ++drawer->handed;  // never one handed over: the caller holds it
    }
    drawer->ending = true;
    drawer->changed.notify_all();
  }
  drawer->thread.join();
  file.drawer.reset();
}

// The streams' temporary files and memory let go.
void CloseStreams(SvgPlotFile& file) {
  for (SvgFileSink& sink : file.sinks) {
    if (sink.file != nullptr) std::fclose(sink.file);
    sink = {};
  }
  file.memory.reset();
}

}  // namespace

void HandOverPlotBlock(SvgPlotFile& file, bool last) {
  StreamedWordsDone();
  PlotDrawer& drawer = *file.drawer;
  std::unique_lock<std::mutex> hold(drawer.lock);
  ++drawer.handed;
  if (last || drawer.handed >= PlotWakeBlocks) drawer.changed.notify_all();
  drawer.changed.wait(hold, [&] { return drawer.handed < PlotBlockCount; });
  drawer.filling = (drawer.filling + 1) % PlotBlockCount;
}

void AddSvgPlotDiagnostic(SvgPlotFile& file, const PlotDiagnostic& diagnostic) {
  ++file.diagnosticsAdded;
  PlotDrawer* drawer = file.drawer.get();
  if (drawer == nullptr) {
    SvgAddDiagnostic(file.plot, diagnostic);
    return;
  }
  PlotBlock& block = drawer->blocks[drawer->filling];
  PlotHeldDiagnostic& held = block.diagnostics[block.diagnosticCount++];
  held.line = diagnostic.line;
  held.column = diagnostic.column;
  std::snprintf(held.name, sizeof held.name, "%s", diagnostic.name);
  std::snprintf(held.sentence, sizeof held.sentence, "%s", diagnostic.sentence);
  held.position = diagnostic.position;
  if (block.diagnosticCount == PlotBlockDiagnostics) HandOverPlotBlock(file);
}

void DrainSvgPlotFile(SvgPlotFile& file) {
  StopDrawer(file, true);
}

SvgPlotFile::~SvgPlotFile() {
  AbandonSvgPlotFile(*this);
}

int BeginSvgPlotFile(SvgPlotFile& file, const char* path, SafeOutput* output) {
  StopDrawer(file, false);
  file.error = 0;
  CloseDocument(file, false);
  file.output = output != nullptr ? output : &file.ownOutput;
  if (int error = OpenSafeOutput(*file.output, path, file.fd); error != 0) Fail(file, error);
  // Reserved, not touched: only the bytes the streams use are ever paged in.
  file.memory.reset(new char[SvgStreamCount * SvgStreamMemory]);
  PlotSink sinks[SvgStreamCount];
  for (int v = 0; v < SvgStreamCount; ++v) {
    file.sinks[v] = {nullptr, &file, file.memory.get() + v * SvgStreamMemory, 0};
    sinks[v] = {&file.sinks[v], WriteToStream};
  }
  SvgBegin(file.plot, sinks);
  file.diagnosticsAdded = 0;
  file.diagnosticsCounted = 0;
  if (!file.oneThread) {
    file.drawer.reset(new PlotDrawer);
    file.drawer->blocks.reset(new PlotBlock[PlotBlockCount]);
    file.drawer->thread = std::thread([&file] { DrawBlocks(file); });
  }
  return 0;
}

int FinishSvgPlotFile(SvgPlotFile& file, const char* title) {
  DrainSvgPlotFile(file);
  SvgCountDiagnostics(file.plot, file.diagnosticsCounted);
  file.diagnosticsCounted = 0;
  SvgFlushViews(file.plot);
  if (file.error == 0 && file.fd >= 0) {
    DocumentSink out;
    out.owner = &file;
    out.fd = file.fd;
    SvgFinish(file.plot, {&out, WriteToDocument}, {&file, CopyStream, StreamBytes, file.oneThread},
              title);
    FlushDocument(out);
  }
  // The streams' files are closed (their pages given back, some 13 MB for
  // the 1,000,000-line program) while the document is synced and named.
  std::thread closing;
  if (!file.oneThread) closing = std::thread([&file] { CloseStreams(file); });
  CloseDocument(file, true);
  if (closing.joinable()) closing.join();
  int error = file.error;
  AbandonSvgPlotFile(file);
  return error;
}

void AbandonSvgPlotFile(SvgPlotFile& file) {
  StopDrawer(file, false);
  CloseDocument(file, false);
  CloseStreams(file);
  file.plot.state.reset();
}

void MarkPlotDiagnostics(PlotWatcher& watcher) {
  if (watcher.svg == nullptr || watcher.diagnostics == nullptr) return;
  const std::vector<Diagnostic>& found = *watcher.diagnostics;
  for (; watcher.diagnosticsMarked < found.size(); ++watcher.diagnosticsMarked) {
    MarkDiagnostic(watcher, found[watcher.diagnosticsMarked]);
  }
}

void WatchForPlots(PlotWatcher& watcher, SvgPlotFile* svg, DotPlot* dots) {
  watcher.diagnostics = nullptr;
  watcher.diagnosticsMarked = 0;
  watcher.svg = svg;
  watcher.dots = dots;
  watcher.position = {};
  watcher.observer.context = &watcher;
  watcher.observer.onRecord = OnRecord;
  watcher.observer.onDiagnostic = OnDiagnostic;
}

bool PlotTargetIsFolder(const std::string& target) {
  return !target.empty() && (target.back() == '/' || IsFolder(target.c_str()));
}

std::string PlotPathFor(std::string_view nciPath, const std::string& target) {
  if (!target.empty() && !PlotTargetIsFolder(target)) return target;
  std::string name(nciPath);
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".NCI") == 0) {
    name.resize(name.size() - 4);
  }
  name += ".svg";
  if (target.empty()) return name;
  size_t slash = name.find_last_of('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string folder = target;
  if (folder.back() != '/') folder += '/';
  return folder + base;
}
