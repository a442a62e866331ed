// Turns the modal state and the results after each NC line into NCI
// records (a code line and a parameter line each, CR LF ends) put into a
// text sink. What the writer remembers between records is its own record.
#pragma once

#include <cstdint>

#include "engine/codes.h"
#include "engine/conversion_seams.h"
#include "engine/machine_state.h"
#include "engine/nci_number.h"

// The kinds of record the writer counts (both arc directions as one, both
// tool-change records as one).
enum class RecordTally : uint8_t {
  Rapid,
  Linear,
  Arc,
  CycleStart,
  CycleRepeat,
  CycleCancel,
  ToolChange,
  End,
};
inline constexpr int RecordTallyCount = 8;

struct NciWriter {
  // The tool of the last header; the first header is a 1001, later ones 1002.
  int16_t lastTool = 0;
  bool firstToolPending = true;
  // What the unchanged marks of the next move or arc record compare against.
  Motion lastMotionWritten = Motion::None;
  CutterComp lastCompWritten = CutterComp::Off;
  bool lastFeedGiven = false;  // none before the first move
  double lastFeed = 0;
  // The initial level of the next cycle.
  double lastRapidZ = 0;

  // The text of the value last written in one field of the records:
  // consecutive records mostly repeat the Z level, the unchanged-feed mark
  // and often one more axis, so the text is copied instead of worked out
  // again.
  NumberMemo xMemo, yMemo, zMemo, feedMemo;

  // The records written so far, by RecordTally: an observer that needs
  // only how many there were of a kind reads them here, without taking
  // the records in numbers.
  uint64_t written[RecordTallyCount] = {};
};

// After every NC line, empty ones included.
void WriteLineRecords(NciWriter& writer, const ModalState& modal, const LineResult& line,
                      TextSink& sink, const ConversionObserver* observer);
// Once, after the last line.
void WriteEndRecord(NciWriter& writer, const LineResult& line, TextSink& sink,
                    const ConversionObserver* observer);

// P rounded half away from zero, then whole thousands toward zero, held in
// 16 bits (saturating: huge P words give the largest dwell, not a wrapped one).
int16_t DwellOf(double dwellP);
