#include "engine/nci_writer.h"

#include <cmath>
#include <cstring>

#include "engine/machine_state.h"
#include "engine/nci_number.h"
#include "platform/text_file.h"

namespace {

// The text of the value last written in one field of the records. A value's
// text never changes, and consecutive records mostly repeat the Z level, the
// unchanged-feed mark and often one more axis, so the text is copied instead
// of worked out again. Texts longer than the room are not kept.
constexpr int MemoTextRoom = 16;
struct NumberMemo {
  double value;
  int length;  // 0 while it holds no text
  char chars[MemoTextRoom];
};

NumberMemo xMemo, yMemo, zMemo, feedMemo;

// One record is put together in place at the end of the file's write
// buffer, and counted in when it is complete. Room for the longest record:
// twelve numbers of the longest form, and a memo's whole room past the last
// one.
constexpr int RecordCapacity = 16 * NciNumberMaxLength + MemoTextRoom;

struct RecordText {
  char* const chars = TextRoom(nciFile, RecordCapacity);
  char* end = chars;

  void Literal(const char* text) {
    size_t length = std::strlen(text);
    std::memcpy(end, text, length);
    end += length;
  }
  void Space() { *end++ = ' '; }
  // Line ends are CR LF, as WriteLineEnd writes them.
  void LineEnd() {
    end[0] = '\r';
    end[1] = '\n';
    end += 2;
  }
  void Integer(int value) {
    // Most integers of a record are single digits: motion codes, plane and
    // compensation fields.
    if (value >= 0 && value <= 9) {
      *end++ = static_cast<char>('0' + value);
      return;
    }
    unsigned magnitude =
        value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    if (value < 0) *end++ = '-';
    char digits[12];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) *end++ = digits[--count];
  }
  void Number(double value) { end += NciNumberChars(value, end); }
  void Number(double value, NumberMemo& memo) {
    // The fixed-size copies may carry bytes past the text; the next field
    // or nothing written overwrites them.
    if (memo.length != 0 && value == memo.value) {
      std::memcpy(end, memo.chars, MemoTextRoom);
      end += memo.length;
      return;
    }
    int length = NciNumberChars(value, end);
    if (length <= MemoTextRoom) {
      memo.value = value;
      memo.length = length;
      std::memcpy(memo.chars, end, MemoTextRoom);
    }
    end += length;
  }
  void CodeLine(int recordCode) {
    Integer(recordCode);
    LineEnd();
  }
  void Write() { CommitText(nciFile, static_cast<int>(end - chars)); }
};

bool IsCycleCode(int motion) {
  return (motion >= 73 && motion <= 76) || (motion >= 81 && motion <= 89);
}

// 0 when unchanged since the last move or arc record.
int CompField() {
  return machine.cutterComp == machine.lastCompWritten ? 0 : machine.cutterComp;
}

// -1 when unchanged since the last move or arc record.
double FeedField() {
  return machine.feed == machine.lastFeedWritten ? -1.0 : machine.feed;
}

// The writer memory after a move or arc record, which the unchanged marks
// of the next one compare against.
void NoteMoveWritten() {
  machine.lastCompWritten = machine.cutterComp;
  machine.lastMotionWritten = machine.motion;
  machine.lastFeedWritten = machine.feed;
}

bool BlockMoves() {
  return machine.x != machine.prevX || machine.y != machine.prevY || machine.z != machine.prevZ;
}

}  // namespace

void ResetNciWriter() {
  for (NumberMemo* memo : {&xMemo, &yMemo, &zMemo, &feedMemo}) *memo = NumberMemo{};
}

int CycleType(int motion) {
  switch (motion) {
    case 81:
    case 82:
      return 0;
    case 83:
      return 1;
    case 73:
      return 2;
    case 74:
    case 84:
      return 3;
    case 75:
    case 85:
      return 4;
    default:
      return 5;  // 76, 86 to 89
  }
}

int16_t DwellOf(double dwellP) {
  double rounded = std::round(dwellP);
  double thousands = std::trunc(rounded / 1000.0);
  if (thousands >= 32767.0) return 32767;
  if (thousands <= -32768.0) return -32768;
  // Below 2^53 the rounded P is a whole number and the quotient of an exact
  // division by 1000 is truncated correctly.
  int64_t whole = static_cast<int64_t>(rounded);
  return static_cast<int16_t>(whole / 1000);
}

void WriteToolChangeHeader(int recordCode) {
  RecordText record;
  // 1.
  record.Literal(
      "1011\r\n0. 0. 0. 0. 0. 0. 0. 0. 0. 0.\r\n"
      "1012\r\n0 0 0 0 0 0 0 0 0 0\r\n"
      "1013\r\n0 0. 0. 0 0 0. 0. 0. 0 0\r\n");
  // 2.
  record.CodeLine(recordCode);
  // 3. The feed is the block's own, without the unchanged mark.
  record.Integer(machine.programNumber);
  record.Literal(" 1 1 ");
  record.Integer(machine.toolNumber);
  record.Space();
  record.Integer(machine.diameterOffset);
  record.Space();
  record.Integer(machine.lengthOffset);
  record.Space();
  record.Integer(machine.plane - 17);
  record.Space();
  record.Integer(machine.spindleSpeed);
  record.Space();
  record.Number(machine.feed);
  record.Space();
  record.Integer(machine.coolant);
  record.Space();
  record.Number(machine.x);
  record.Space();
  record.Number(machine.y);
  record.Space();
  record.Number(machine.z);
  record.Literal(" 0. 0. 0. 0 0");
  record.LineEnd();
  record.Write();
  // 4.
  machine.lastRapidZ = machine.z;
}

void WriteMoveRecord() {
  // 1.
  if (!BlockMoves()) return;
  // 2.
  int comp = CompField();
  double feed = FeedField();
  // 3. A rapid straight after a cycle cancels the cycle instead of moving.
  if (machine.motion == 0 && IsCycleCode(machine.lastMotionWritten)) {
    WriteCodeOnlyRecord(80);
  } else {
    RecordText record;
    record.CodeLine(machine.motion);
    record.Integer(comp);
    record.Space();
    record.Number(machine.x, xMemo);
    record.Space();
    record.Number(machine.y, yMemo);
    record.Space();
    record.Number(machine.z, zMemo);
    record.Space();
    record.Number(feed, feedMemo);
    record.LineEnd();
    record.Write();
  }
  // 4.
  if (machine.motion == 0) machine.lastRapidZ = machine.z;
  NoteMoveWritten();
}

void WriteArcRecord() {
  // 1. An arc that does not move is still written.
  int comp = CompField();
  double feed = FeedField();
  // 2.
  double centre1 = machine.plane == 18 ? machine.arcNormalStart : machine.arcCentre1;
  double centre2 = machine.plane == 19 ? machine.arcNormalStart : machine.arcCentre2;
  // 3.
  RecordText record;
  record.CodeLine(machine.motion);
  record.Integer(machine.plane - 17);
  record.Space();
  record.Integer(comp);
  record.Space();
  record.Number(machine.x, xMemo);
  record.Space();
  record.Number(machine.y, yMemo);
  record.Space();
  record.Number(centre1);
  record.Space();
  record.Number(centre2);
  record.Space();
  record.Number(machine.z, zMemo);
  record.Space();
  record.Number(feed, feedMemo);
  record.LineEnd();
  record.Write();
  // 4.
  NoteMoveWritten();
}

void WriteCycleRecord() {
  // 1. and 2.
  int type = CycleType(machine.motion);
  int dwell = DwellOf(machine.dwellP);
  RecordText record;
  if (machine.motion == machine.lastMotionWritten) {
    // 3. A repetition drills again only where the line moves to a new
    // position; a line such as M9 while the cycle is modal writes nothing.
    if (!BlockMoves()) return;
    record.CodeLine(100);
    record.Literal("0 ");
    record.Number(machine.x, xMemo);
    record.Space();
    record.Number(machine.y, yMemo);
    record.Space();
    record.Number(machine.z, zMemo);
    record.Space();
    record.Number(machine.levelR);
  } else {
    // 4. The feed is the block's own, without the unchanged mark.
    record.CodeLine(81);
    record.Integer(type);
    record.Space();
    record.Number(machine.x);
    record.Space();
    record.Number(machine.y);
    record.Space();
    record.Number(machine.z);
    record.Space();
    record.Integer(dwell);
    record.Space();
    record.Number(machine.feed);
    record.Space();
    record.Number(machine.peckQ);
    record.Space();
    record.Number(machine.peckQ);
    record.Literal(" 0. 0. ");
    record.Number(machine.lastRapidZ);
    record.Space();
    record.Number(machine.levelR);
  }
  record.LineEnd();
  record.Write();
  // 5.
  machine.lastMotionWritten = machine.motion;
}

void WriteCodeOnlyRecord(int recordCode) {
  RecordText record;
  record.CodeLine(recordCode);
  record.LineEnd();
  record.Write();
}

void WriteBlockRecords() {
  // 1. A tool change writes its header and nothing else for the line.
  if (machine.toolNumber != machine.lastTool) {
    machine.lastTool = machine.toolNumber;
    if (machine.firstToolPending) {
      WriteToolChangeHeader(1001);
      machine.firstToolPending = false;
    } else {
      WriteToolChangeHeader(1002);
    }
    return;
  }
  // 2.
  switch (machine.motion) {
    case EmptyBlockMarker:
      machine.motion = machine.savedMotion;
      break;
    case 0:
    case 1:
      WriteMoveRecord();
      break;
    case 2:
    case 3:
      WriteArcRecord();
      break;
    case 80:
      WriteCodeOnlyRecord(80);
      machine.lastMotionWritten = 80;
      break;
    default:
      if (IsCycleCode(machine.motion)) WriteCycleRecord();
      break;
  }
}

void WriteEndRecord() {
  RecordText record;
  record.CodeLine(1003);
  record.Literal("0. 0. 0.");
  record.LineEnd();
  record.Write();
}
