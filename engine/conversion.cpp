#include "engine/conversion.h"

#include "engine/interpreter.h"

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
