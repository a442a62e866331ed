// The three seams of a conversion: where its lines come from (a line
// source), where its NCI text goes (a text sink), both in base/text_seams.h,
// and who watches it (an observer). Each is a record of plain function
// pointers and a context the caller owns; the engine knows no file, no
// terminal and no screen.
#pragma once

#include <cstdint>

#include "base/strings.h"
#include "base/text_seams.h"
#include "engine/diagnostics.h"
#include "engine/nci_record.h"

// Watches a conversion. Every pointer may be null; with no observer at all
// (or no onRecord) the conversion builds no NciRecord.
struct ConversionObserver {
  void* context = nullptr;
  // Each line before it is converted (so a failed write leaves the line
  // seen); lineNumber counts from 1.
  void (*onLine)(void* context, const TextString& line, uint32_t lineNumber) = nullptr;
  // Each record as its text goes to the sink.
  void (*onRecord)(void* context, const NciRecord& record) = nullptr;
  // Reserved for what the engine reports about a line it reads differently
  // from what its programmer may have meant.
  void (*onDiagnostic)(void* context, const Diagnostic& diagnostic) = nullptr;
};
