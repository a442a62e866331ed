#include "engine/conversion.h"

#include "engine/interpreter.h"

// One line of the standard reading: beside its own records, the rapid to a
// G28/G30 intermediate point first, the cycle's cancel before a rapid after
// it, and the further holes of an L word.
void ConvertLineStandard(Conversion& conversion, const TextString& text, TextSink& sink,
                         const ConversionObserver* observer) {
  ModalState& modal = conversion.modal;
  LineResult& line = conversion.line;
  NciWriter& writer = conversion.writer;
  StandardLine asked;
  InterpretLineStandard(text, conversion.options.standardOptions, conversion.standard, modal, line,
                        asked);
  if (line.empty) return;
  if (asked.hasViaPoint) {
    double endX = modal.x, endY = modal.y, endZ = modal.z;
    modal.x = asked.viaX, modal.y = asked.viaY, modal.z = asked.viaZ;
    WriteLineRecords(writer, modal, line, sink, observer);
    line.startX = modal.x, line.startY = modal.y, line.startZ = modal.z;
    modal.x = endX, modal.y = endY, modal.z = endZ;
  }
  bool moves = modal.x != line.startX || modal.y != line.startY || modal.z != line.startZ;
  if (modal.motion == Motion::Rapid &&
      (asked.cancelsCycle || (moves && IsCycle(writer.lastMotionWritten)))) {
    modal.motion = Motion::CycleCancel;
    WriteLineRecords(writer, modal, line, sink, observer);
    modal.motion = Motion::Rapid;
  }
  WriteLineRecords(writer, modal, line, sink, observer);
  for (int16_t hole = 0; hole < asked.holeRepeats; ++hole) {
    line.startX = modal.x, line.startY = modal.y;
    modal.x += asked.holeStepX;
    modal.y += asked.holeStepY;
    WriteLineRecords(writer, modal, line, sink, observer);
  }
  // After its holes the tool is at the cycle's return level.
  if (asked.hasReturnZ) modal.z = asked.returnZ;
}

// A file starts in G90 with no shift and not yet ended; the rest goes on.
void StartStandardFile(StandardState& state) {
  state.incremental = false;
  for (int k = 0; k < 3; ++k) state.shift[k] = state.savedShift[k] = 0.0;
  state.startUnits = state.units = LengthUnits::Unknown;
  state.ended = false;
  state.linesAfterEnd = 0;
}

void EndConversion(Conversion& conversion, TextSink& sink, const ConversionObserver* observer) {
  WriteEndRecord(conversion.writer, conversion.line, sink, observer);
}

namespace {

struct PointerSource {
  const LineSource& source;
  int Read(TextString& line, bool& got) { return source.read(source.context, line, got); }
};

struct PointerWatcher {
  const ConversionObserver* observer;
  bool watchesLines;
  void OnLine(const TextString& line, uint32_t lineNumber) {
    if (watchesLines) observer->onLine(observer->context, line, lineNumber);
  }
};

}  // namespace

ConversionOutcome ConvertLines(Conversion& conversion, const LineSource& source, TextSink& sink,
                               const ConversionObserver* observer) {
  PointerSource lines{source};
  PointerWatcher watcher{observer, observer != nullptr && observer->onLine != nullptr};
  return ConvertLinesWith(conversion, lines, sink, watcher);
}
