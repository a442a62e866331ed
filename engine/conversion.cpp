#include "engine/conversion.h"

#include "engine/interpreter.h"

void ConvertLine(Conversion& conversion, const TextString& line, TextSink& sink,
                 const ConversionObserver* observer) {
  ++conversion.line.lineNumber;
  InterpretLine(line, conversion.modal, conversion.line);
  WriteLineRecords(conversion.writer, conversion.modal, conversion.line, sink, observer);
}

void EndConversion(Conversion& conversion, TextSink& sink, const ConversionObserver* observer) {
  WriteEndRecord(conversion.writer, conversion.line, sink, observer);
}

ConversionOutcome ConvertLines(Conversion& conversion, const LineSource& source, TextSink& sink,
                               const ConversionObserver* observer) {
  conversion.line.lineNumber = 0;
  bool watchesLines = observer != nullptr && observer->onLine != nullptr;
  ConversionOutcome outcome;
  // Read into this one line without clearing or copying it for every line.
  TextString text;
  for (;;) {
    bool got = false;
    if (int error = source.read(source.context, text, got); error != 0) {
      outcome.stop = ConversionStop::ReadFailed;
      outcome.errorNumber = error;
      return outcome;
    }
    if (!got) break;
    ++outcome.lines;
    if (watchesLines) observer->onLine(observer->context, text, conversion.line.lineNumber + 1);
    ConvertLine(conversion, text, sink, observer);
    if (sink.error != 0) {
      outcome.stop = ConversionStop::WriteFailed;
      outcome.errorNumber = sink.error;
      return outcome;
    }
  }
  EndConversion(conversion, sink, observer);
  DrainSink(sink);
  if (sink.error != 0) {
    outcome.stop = ConversionStop::WriteFailed;
    outcome.errorNumber = sink.error;
  }
  return outcome;
}
