// The conversion as a value: everything one NC-to-NCI conversion knows
// lives in a Conversion the caller creates, runs and throws away. Nothing
// here is program-wide, so two Conversions may run on two threads at once.
//
// The road of one line:
//
//   LineSource.read ─▶ observer.onLine ─▶ InterpretLine ─▶ WriteLineRecords ─▶ TextSink
//                      (before the line    (modal state,    (writer's memory,   (its buffer,
//                       is converted)       line's results)  observer.onRecord)  drained when full)
//
// Under --standard (options.standard) the line is read by
// InterpretLineStandard instead and may write more records (see
// ConvertLineStandard).
//
// ConvertLines (and the template under it, ConvertLinesWith) runs that road
// for every line of a source and ends with the end record; ConvertLine is
// one step of it for a caller that has its lines some other way. A second
// program converted with the same Conversion goes on from the state the
// first one left (the tool, the positions, the writer's memory), as one
// interactive run converts file after file.
//
// A failed read or write is handed back, never reported here: the caller
// knows which file each seam stands for.
#pragma once

#include <cstdint>

#include "base/strings.h"
#include "engine/conversion_seams.h"
#include "engine/interpreter.h"
#include "engine/machine_state.h"
#include "engine/nci_writer.h"
#include "engine/standard_reading.h"

// How a conversion reads its lines: by the conversion's own rules (the
// default), or with standard as current controls read them
// (engine/standard_reading.h); the NCI records are written alike.
struct ConversionOptions {
  bool standard = false;
  StandardOptions standardOptions;
};

struct Conversion {
  ConversionOptions options;
  ModalState modal;        // what the lines so far leave for the next one
  LineResult line;         // what the current line gives
  NciWriter writer;        // what the writer remembers between records
  StandardState standard;  // what only the standard reading carries
};

// One line of the standard reading, and the start of a file in it.
void ConvertLineStandard(Conversion& conversion, const TextString& line, TextSink& sink,
                         const ConversionObserver* observer);
void StartStandardFile(StandardState& state);

// Converts one NC line: the modal state and the line's results change, and
// the line's records (none, or one, or a tool-change header; the standard
// reading's extra ones) go into the sink and, in numbers, to the observer.
// The line number counts up by one.
inline void ConvertLine(Conversion& conversion, const TextString& line, TextSink& sink,
                        const ConversionObserver* observer = nullptr) {
  ++conversion.line.lineNumber;
  if (conversion.options.standard) {
    ConvertLineStandard(conversion, line, sink, observer);
    return;
  }
  InterpretLine(line, conversion.modal, conversion.line);
  WriteLineRecords(conversion.writer, conversion.modal, conversion.line, sink, observer);
}
// The end record, after the last line.
void EndConversion(Conversion& conversion, TextSink& sink,
                   const ConversionObserver* observer = nullptr);

enum class ConversionStop : uint8_t { Finished, ReadFailed, WriteFailed };
struct ConversionOutcome {
  ConversionStop stop = ConversionStop::Finished;
  int errorNumber = 0;  // the system's error number of the failed read or write
  uint32_t lines = 0;   // lines read
};

// Every line of the source until it gives no more (an empty source still
// gives one empty line), then the end record, then the sink drained.
// Each line goes to observer.onLine before it is converted. Stops at the
// first failed read, or after the line whose records could not be written.
ConversionOutcome ConvertLines(Conversion& conversion, const LineSource& source, TextSink& sink,
                               const ConversionObserver* observer = nullptr);

// The loop itself, for a caller whose source and line watcher are known
// types (the program run: its file and its echo; the batch run), so that neither costs an
// indirect call per line; ConvertLines is this loop over the function
// pointers. Source has int Read(TextString& line, bool& got) as
// LineSource.read; Watcher has void OnLine(const TextString& line,
// uint32_t lineNumber) and a member observer (null, or the observer of the
// records).
template <typename Source, typename Watcher>
ConversionOutcome ConvertLinesWith(Conversion& conversion, Source& source, TextSink& sink,
                                   Watcher& watcher) {
  conversion.line.lineNumber = 0;
  if (conversion.options.standard) StartStandardFile(conversion.standard);
  ConversionOutcome outcome;
  // Read into this one line without clearing or copying it for every line.
  TextString text;
  for (;;) {
    bool got = false;
    if (int error = source.Read(text, got); error != 0) {
      outcome.stop = ConversionStop::ReadFailed;
      outcome.errorNumber = error;
      return outcome;
    }
    if (!got) break;
    ++outcome.lines;
    watcher.OnLine(text, outcome.lines);
    ConvertLine(conversion, text, sink, watcher.observer);
    if (sink.error != 0) {
      outcome.stop = ConversionStop::WriteFailed;
      outcome.errorNumber = sink.error;
      return outcome;
    }
  }
  EndConversion(conversion, sink, watcher.observer);
  DrainSink(sink);
  if (sink.error != 0) {
    outcome.stop = ConversionStop::WriteFailed;
    outcome.errorNumber = sink.error;
  }
  return outcome;
}
