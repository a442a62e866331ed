// The G and M codes the conversion knows, in one table: the modal group each
// belongs to and what it sets. Every question about a code (is it a motion,
// a canned cycle, which cycle type does the record give it) is answered here.
#pragma once

#include <cstdint>
#include <initializer_list>

// The active plane, by its G code.
enum class Plane : uint8_t { XY = 17, XZ = 18, YZ = 19 };

// The modal motion, by its G code; None only in the writer's memory before
// its first move or cycle record.
enum class Motion : uint8_t {
  Rapid = 0,
  Linear = 1,
  ArcClockwise = 2,
  ArcCounterClockwise = 3,
  Cycle73 = 73,
  Cycle74 = 74,
  Cycle75 = 75,
  Cycle76 = 76,
  CycleCancel = 80,
  Cycle81 = 81,
  Cycle82 = 82,
  Cycle83 = 83,
  Cycle84 = 84,
  Cycle85 = 85,
  Cycle86 = 86,
  Cycle87 = 87,
  Cycle88 = 88,
  Cycle89 = 89,
  None = 255,
};

// The cutter compensation, by its G code.
enum class CutterComp : uint8_t { Off = 40, Left = 41, Right = 42 };

enum class CodeGroup : uint8_t { Unknown, Motion, Plane, CutterComp, Coolant };

struct CodeEntry {
  CodeGroup group = CodeGroup::Unknown;
  // Motion: whether the code is a canned cycle, and the cycle type of its
  // record 81. Coolant: the value it sets (2 after M7, 1 after M8, 0 after M9).
  bool cycle = false;
  uint8_t value = 0;
};

// The entries of G0 to G99 and M0 to M99; every other number is unknown.
inline constexpr int CodeTableSize = 100;
struct CodeTable {
  CodeEntry entries[CodeTableSize];
};

constexpr CodeTable MakeGCodeTable() {
  CodeTable table{};
  for (int code : {0, 1, 2, 3, 80}) table.entries[code] = {CodeGroup::Motion, false, 0};
  for (int code : {17, 18, 19}) table.entries[code] = {CodeGroup::Plane, false, uint8_t(code)};
  for (int code : {40, 41, 42}) {
    table.entries[code] = {CodeGroup::CutterComp, false, uint8_t(code)};
  }
  // The canned cycles with the cycle type of their record 81.
  struct Cycle {
    int code;
    uint8_t type;
  };
  constexpr Cycle cycles[] = {{73, 2}, {74, 3}, {75, 4}, {76, 5}, {81, 0}, {82, 0}, {83, 1},
                              {84, 3}, {85, 4}, {86, 5}, {87, 5}, {88, 5}, {89, 5}};
  for (const Cycle& c : cycles) table.entries[c.code] = {CodeGroup::Motion, true, c.type};
  return table;
}

constexpr CodeTable MakeMCodeTable() {
  CodeTable table{};
  table.entries[7] = {CodeGroup::Coolant, false, 2};
  table.entries[8] = {CodeGroup::Coolant, false, 1};
  table.entries[9] = {CodeGroup::Coolant, false, 0};
  return table;
}

inline constexpr CodeTable gCodeTable = MakeGCodeTable();
inline constexpr CodeTable mCodeTable = MakeMCodeTable();
inline constexpr CodeEntry unknownCode{};

constexpr const CodeEntry& GCode(int code) {
  return code >= 0 && code < CodeTableSize ? gCodeTable.entries[code] : unknownCode;
}
constexpr const CodeEntry& MCode(int code) {
  return code >= 0 && code < CodeTableSize ? mCodeTable.entries[code] : unknownCode;
}

constexpr bool IsMotionCode(int code) {
  return GCode(code).group == CodeGroup::Motion;
}
constexpr bool IsCycle(Motion motion) {
  return GCode(static_cast<int>(motion)).cycle;
}
constexpr bool IsArc(Motion motion) {
  return motion == Motion::ArcClockwise || motion == Motion::ArcCounterClockwise;
}
// The cycle type field of a record 81.
constexpr int CycleType(Motion motion) {
  return GCode(static_cast<int>(motion)).value;
}
