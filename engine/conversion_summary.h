// What one conversion wrote, added up from its records in numbers and its
// diagnostics as they are reported: the figures of the message line, of the
// report and of the summary printed after a run.
#pragma once

#include <cstdint>

#include "engine/diagnostics.h"
#include "engine/nci_record.h"

// Tools kept in the order they were changed to; later changes are counted.
inline constexpr int SummaryToolRoom = 64;

struct ConversionSummary {
  uint64_t linesRead = 0;
  bool standardReading = false;  // read with --standard

  // Records written, by kind (both tool-change records count as one kind,
  // both arc directions as one).
  uint64_t rapidRecords = 0;
  uint64_t linearRecords = 0;
  uint64_t arcRecords = 0;
  uint64_t cycleStartRecords = 0;
  uint64_t cycleRepeatRecords = 0;
  uint64_t cycleCancelRecords = 0;
  uint64_t toolChangeRecords = 0;
  uint64_t endRecords = 0;

  int16_t tools[SummaryToolRoom] = {};
  int toolCount = 0;          // kept in tools
  uint64_t toolsNotKept = 0;  // changes past the room

  // Path lengths in the program's units. Rapids: the rapid records and a
  // cycle's moves between holes and levels; feed: linear and arc records and
  // a cycle's drilling from R to the depth.
  double feedLength = 0;
  double rapidLength = 0;
  // An estimate: feed length divided by the feed in force. The NCI feed
  // field holds only the block's own F, so the feed in force is the last F
  // any record gave; feed moves before the first F count in
  // feedLengthWithoutFeed instead. Rapids and dwells take no time here.
  double cuttingMinutes = 0;
  double feedLengthWithoutFeed = 0;
  double modalFeed = -1;

  // The extents of the toolpath: every record's end point, the levels of the
  // cycles and the arcs' extreme points in their plane. Only valid when
  // hasExtents.
  bool hasExtents = false;
  double minX = 0, minY = 0, minZ = 0;
  double maxX = 0, maxY = 0, maxZ = 0;

  uint64_t diagnosticsByName[DiagnosticNameCount] = {};
  uint64_t warnings = 0;
  uint64_t notes = 0;

  // The path figures above are worked out only when they were asked for
  // (the report); without, they stay 0 and this false.
  bool hasPathFigures = false;

  // Measured by the caller around the conversion.
  double conversionSeconds = 0;
};

// The record's kind counted (and a tool change's tool kept).
void CountRecord(ConversionSummary& summary, const NciRecord& record);
// Its path: lengths, time and extents (hasPathFigures is then set).
void AddRecordPath(ConversionSummary& summary, const NciRecord& record);
// Both.
void AddRecordToSummary(ConversionSummary& summary, const NciRecord& record);
void AddDiagnosticToSummary(ConversionSummary& summary, const Diagnostic& diagnostic);
uint64_t RecordCount(const ConversionSummary& summary);
uint64_t MotionRecordCount(const ConversionSummary& summary);
// The length of the arc record's path (helical where it also moves along the
// plane's normal), and its sweep in radians: a record whose start equals its
// end is a full circle.
double ArcPathLength(const NciRecord& record, double* sweep = nullptr);
