// The SVG preview written to a file: the views' streams are held in memory
// while the conversion runs, up to SvgStreamMemory bytes each, and what goes
// beyond that into a temporary file of their own; the finished document
// (header first) is written at the end. The named file is replaced as the
// NCI file is (platform/safe_output.h): the document goes into a hidden
// temporary file beside it, created when the drawing begins, which takes
// its name once it is complete and synced, so an existing SVG file stays as
// it was through a failure or a signal. Also the observer that feeds the
// pictures from a conversion, and where --plot puts each SVG file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <vector>

#include "engine/conversion_seams.h"
#include "engine/diagnostics.h"
#include "engine/nci_record.h"
#include "platform/safe_output.h"
#include "preview/dot_plot.h"
#include "preview/plot_geometry.h"
#include "preview/svg_plot.h"

// The bytes a view's stream keeps in memory before it goes on in a file.
constexpr size_t SvgStreamMemory = size_t{1} << 18;

struct SvgPlotFile;
struct SvgFileSink {
  std::FILE* file = nullptr;  // a stream's: opened once its memory is full
  SvgPlotFile* owner = nullptr;
  char* memory = nullptr;  // a stream's first SvgStreamMemory bytes
  size_t held = 0;
};

// While the conversion runs, the drawing is done on a thread of its own:
// the conversion's thread only copies the records (and the diagnostics)
// into a block, and hands each full block over. PlotBlockCount blocks,
// allocated once, go round: the conversion waits while all are handed over
// (six hold about 1.2 ms of a fast conversion, enough for the drawing's
// thread to catch up after a moment without a core).
// A block holds the records packed, only what the drawing reads of each:
// its kind, tool, plane and end, its start where that is not the end of
// the record before, an arc's centre and a hole's R level, in words of 8
// bytes. A record takes about a quarter of its own size. The words are
// written past the cache where the processor can (x86-64): a block's lines
// were last read on the drawing's core, and taking each back before writing
// it cost the conversion some 15 ms on the 1,000,000-line program.
constexpr size_t PlotBlockBytes = size_t{1} << 16;
constexpr int PlotBlockDiagnostics = 16;
constexpr int PlotBlockCount = 6;
// The drawing's thread, once it has drawn all it was handed, is woken when
// this many blocks wait (or the conversion's last): waking a thread costs
// the conversion's thread a system call, some 20 us on a virtual machine,
// and the drawing's thread draws faster than the conversion fills blocks.
constexpr int PlotWakeBlocks = 3;

// A packed record: this head (in a word of its own), then the end (x, y,
// z), then the parts it has, in this order.
struct PackedRecordHead {
  NciRecordKind kind;
  int16_t tool;
  NciPlane plane;
  uint8_t parts;
};
enum PackedPart : uint8_t { PackedStart = 1, PackedCentre = 2, PackedLevelR = 4 };
constexpr size_t PackedWord = 8;
static_assert(sizeof(PackedRecordHead) <= PackedWord);
constexpr size_t MaxPackedRecord = PackedWord + 10 * sizeof(double);
// What packing and unpacking keep from record to record: the last end.
struct RecordPacking {
  double lastEnd[3] = {0, 0, 0};
};

// A diagnostic's marker as the drawing keeps it (PlotDiagnostic's texts
// copied).
struct PlotHeldDiagnostic {
  int32_t line = 0;
  int32_t column = 0;
  char name[32] = {};
  char sentence[160] = {};
  PlotPoint position;
};

struct PlotBlock {
  alignas(64) uint8_t records[PlotBlockBytes];
  PlotHeldDiagnostic diagnostics[PlotBlockDiagnostics];
  size_t recordBytes = 0;
  int diagnosticCount = 0;
  bool endsConversion = false;  // it holds the conversion's last record
};

// Writes a word of a block (at a multiple of 8 bytes): past the cache
// where the processor can; StreamedWordsDone before the block is handed
// over.
inline void StreamWord(uint8_t* at, uint64_t word) {
#if defined(__x86_64__)
  _mm_stream_si64(reinterpret_cast<long long*>(at), static_cast<long long>(word));
#else
  std::memcpy(at, &word, sizeof word);
#endif
}
inline void StreamNumber(uint8_t* at, double value) {
  uint64_t word;
  std::memcpy(&word, &value, sizeof word);
  StreamWord(at, word);
}
inline void StreamedWordsDone() {
#if defined(__x86_64__)
  _mm_sfence();
#endif
}

// Packs a record at the end of the block (which has room for it).
inline void PackRecord(RecordPacking& packing, PlotBlock& block, const NciRecord& record) {
  uint8_t* at = block.records + block.recordBytes;
  uint8_t* p = at + PackedWord;
  auto put = [&p](double a, double b, double c) {
    StreamNumber(p, a), StreamNumber(p + 8, b), StreamNumber(p + 16, c);
    p += 24;
  };
  put(record.x, record.y, record.z);
  uint8_t parts = 0;
  // Compared bit for bit: a start of -0 after an end of 0 is kept.
  const double start[3] = {record.startX, record.startY, record.startZ};
  if (std::memcmp(start, packing.lastEnd, sizeof start) != 0) {
    put(record.startX, record.startY, record.startZ);
    parts |= PackedStart;
  }
  if (IsArc(record.kind)) {
    put(record.centreX, record.centreY, record.centreZ);
    parts |= PackedCentre;
  }
  if (IsHole(record.kind)) {
    StreamNumber(p, record.levelR);
    p += sizeof record.levelR;
    parts |= PackedLevelR;
  }
  const PackedRecordHead head{record.kind, record.tool, record.plane, parts};
  uint64_t word = 0;
  std::memcpy(&word, &head, sizeof head);
  StreamWord(at, word);
  packing.lastEnd[0] = record.x, packing.lastEnd[1] = record.y, packing.lastEnd[2] = record.z;
  block.recordBytes = static_cast<size_t>(p - block.records);
}

// Unpacks the record at `at` (packed by PackRecord) into record, whose
// other fields are left as they are; returns the bytes it took.
inline size_t UnpackRecord(RecordPacking& packing, const uint8_t* at, NciRecord& record) {
  PackedRecordHead head;
  std::memcpy(&head, at, sizeof head);
  const uint8_t* p = at + PackedWord;
  record.kind = head.kind;
  record.tool = head.tool;
  record.plane = head.plane;
  double end[3], start[3];
  std::memcpy(end, p, sizeof end);
  p += sizeof end;
  if ((head.parts & PackedStart) != 0) {
    std::memcpy(start, p, sizeof start);
    p += sizeof start;
  } else {
    std::memcpy(start, packing.lastEnd, sizeof start);
  }
  record.x = end[0], record.y = end[1], record.z = end[2];
  record.startX = start[0], record.startY = start[1], record.startZ = start[2];
  if ((head.parts & PackedCentre) != 0) {
    double centre[3];
    std::memcpy(centre, p, sizeof centre);
    p += sizeof centre;
    record.centreX = centre[0], record.centreY = centre[1], record.centreZ = centre[2];
  }
  if ((head.parts & PackedLevelR) != 0) {
    std::memcpy(&record.levelR, p, sizeof record.levelR);
    p += sizeof record.levelR;
  }
  std::memcpy(packing.lastEnd, end, sizeof end);
  return static_cast<size_t>(p - at);
}

struct PlotDrawer {
  std::unique_ptr<PlotBlock[]> blocks;  // PlotBlockCount
  std::mutex lock;
  std::condition_variable changed;
  int handed = 0;         // blocks handed over and not yet drawn
  int drawing = 0;        // the oldest of them (the drawing thread's)
  bool ending = false;    // draw what is handed over, then end
  bool dropping = false;  // end after the block being drawn
  int filling = 0;        // the block the conversion's thread fills
  RecordPacking packing;  // the conversion's thread's
  std::thread thread;
};

struct SvgPlotFile {
  SvgPlot plot;
  std::unique_ptr<char[]> memory;  // SvgStreamCount * SvgStreamMemory
  SvgFileSink sinks[SvgStreamCount];
  // The first failed read or write (an errno value): the streams are
  // written on the drawing's thread, the views finished on threads of
  // their own.
  std::atomic<int> error{0};
  // Everything on the caller's thread (set before BeginSvgPlotFile).
  bool oneThread = false;
  // The drawing's thread, while it runs.
  std::unique_ptr<PlotDrawer> drawer;
  int32_t diagnosticsAdded = 0;  // on the caller's thread
  // Of them, those past the markers' cap: only counted, on the caller's
  // thread, and added to the drawing's count at the end.
  int32_t diagnosticsCounted = 0;
  // The SVG file being replaced, opened and committed on the caller's
  // thread: ownOutput, or the caller's (set by BeginSvgPlotFile).
  SafeOutput ownOutput;
  SafeOutput* output = nullptr;
  int fd = -1;  // the document's, while it is open
  SvgPlotFile() = default;
  SvgPlotFile(const SvgPlotFile&) = delete;
  SvgPlotFile& operator=(const SvgPlotFile&) = delete;
  ~SvgPlotFile();
};

// Starts the drawing, its thread and its streams' memory, and opens the SVG
// file at path through output (the file's own when null): a temporary file
// beside it, or the file itself when it is a device or pipe. Returns 0: an
// opening that failed, like a temporary file that cannot be opened later,
// is reported by FinishSvgPlotFile.
int BeginSvgPlotFile(SvgPlotFile& file, const char* path, SafeOutput* output = nullptr);
// Hands a full block to the drawing's thread and takes the next.
void HandOverPlotBlock(SvgPlotFile& file, bool last = false);
inline void AddSvgPlotRecord(SvgPlotFile& file, const NciRecord& record) {
  PlotDrawer* drawer = file.drawer.get();
  if (drawer == nullptr) {
    SvgAddRecord(file.plot, record);
    return;
  }
  PlotBlock& block = drawer->blocks[drawer->filling];
  PackRecord(drawer->packing, block, record);
  // After the last record the hidden pass begins at once (while the NCI
  // file is closed).
  if (record.kind == NciRecordKind::End) {
    block.endsConversion = true;
    HandOverPlotBlock(file, true);
  } else if (block.recordBytes + MaxPackedRecord > PlotBlockBytes) {
    HandOverPlotBlock(file);
  }
}
void AddSvgPlotDiagnostic(SvgPlotFile& file, const PlotDiagnostic& diagnostic);
// Waits until everything added is drawn and ends the drawing's thread
// (then file.plot may be read); FinishSvgPlotFile begins with it.
void DrainSvgPlotFile(SvgPlotFile& file);
// Writes the document, syncs it and gives it its name, and closes
// everything; returns 0 or the errno of the first failure (the temporary
// file is then removed and an existing file left as it was; a device or
// pipe has an incomplete document).
int FinishSvgPlotFile(SvgPlotFile& file, const char* title);
// Ends the drawing's thread and closes the temporary files without writing
// a document, the SVG file's removed (also when the file goes out of
// scope).
void AbandonSvgPlotFile(SvgPlotFile& file);

// Feeds the pictures a conversion is drawn into (either may be null): each
// record, and each diagnostic at the point the tool had reached.
struct PlotWatcher {
  SvgPlotFile* svg = nullptr;
  DotPlot* dots = nullptr;
  PlotPoint position;
  ConversionObserver observer;
  // Diagnostics found beside the conversion (a line's come when the next
  // line arrives): each new one is marked where the tool was at the end of
  // its line, taken before the next record is drawn.
  const std::vector<Diagnostic>* diagnostics = nullptr;
  size_t diagnosticsMarked = 0;
};
void WatchForPlots(PlotWatcher& watcher, SvgPlotFile* svg, DotPlot* dots);
// Marks the diagnostics not yet marked (after the conversion, for the last line's).
void MarkPlotDiagnostics(PlotWatcher& watcher);

// Where --plot puts the SVG file of an NCI file: beside it when target is
// empty, into target when it names a folder (ends in "/" or is one), else
// target itself. The name is the NCI file's with ".svg" for ".NCI".
std::string PlotPathFor(std::string_view nciPath, const std::string& target);
// True when target names a folder (see above).
bool PlotTargetIsFolder(const std::string& target);
