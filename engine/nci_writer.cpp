#include "engine/nci_writer.h"

#include <cmath>
#include <cstring>

#include "engine/nci_number.h"

namespace {

// One record is put together in place at the end of the sink's buffer, and
// counted in when it is complete. Room for the longest record: twelve
// numbers of the longest form, and a memo's whole room past the last one.
// The feed field of a move or arc record whose feed is the last one's.
constexpr double UnchangedFeedMark = -1.0;

constexpr int RecordCapacity = 16 * NciNumberMaxLength + MemoTextRoom;
static_assert(RecordCapacity <= TextSinkMinimumCapacity);

struct RecordText {
  TextSink& sink;
  char* const chars;
  char* end;

  explicit RecordText(TextSink& into)
      : sink(into), chars(SinkRoom(into, RecordCapacity)), end(chars) {}

  void Literal(const char* text) {
    size_t length = std::strlen(text);
    std::memcpy(end, text, length);
    end += length;
  }
  void Space() { *end++ = ' '; }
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
  // A value worked out rather than read, such as an arc's centre.
  void ComputedNumber(double value) { end += NciComputedNumberChars(value, end); }
  // With the field's memo, and the text the line read for the value when
  // its digits gave one.
  void Number(double value, NumberMemo& memo, const NumberMemo& read) {
    // The fixed-size copies may carry bytes past the text; the next field
    // or nothing written overwrites them. The text last read for the field
    // first: it stays until the field is read again, so the field's memo
    // only keeps what no word gave (a value worked out, or an unchanged
    // mark).
    if (read.length != 0 && value == read.value) {
      std::memcpy(end, read.chars, MemoTextRoom);
      end += read.length;
      return;
    }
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
  // The feed field: mostly the unchanged mark or the absent value, whose
  // texts are fixed.
  void Feed(double feed, NumberMemo& memo, const NumberMemo& read) {
    if (feed == UnchangedFeedMark) {
      std::memcpy(end, "-1.\0\0\0\0", 8);
      end += 3;
      return;
    }
    if (feed == AbsentRealValue) {
      std::memcpy(end, "-32000.", 8);
      end += 7;
      return;
    }
    Number(feed, memo, read);
  }
  void CodeLine(int recordCode) {
    Integer(recordCode);
    LineEnd();
  }
  // The code line and the first field of a move record ("1\r\n0 "), as one
  // copy where both are single digits, as they nearly always are.
  void CodeLineAndField(int recordCode, int field) {
    if (static_cast<unsigned>(recordCode) <= 9 && static_cast<unsigned>(field) <= 9) {
      const char head[8] = {static_cast<char>('0' + recordCode), '\r', '\n',
                            static_cast<char>('0' + field), ' '};
      std::memcpy(end, head, sizeof head);
      end += 5;
      return;
    }
    CodeLine(recordCode);
    Integer(field);
    Space();
  }
  // The same with two fields, for arcs ("2\r\n0 0 ").
  void CodeLineAndFields(int recordCode, int first, int second) {
    if (static_cast<unsigned>(recordCode) <= 9 && static_cast<unsigned>(first) <= 9 &&
        static_cast<unsigned>(second) <= 9) {
      const char head[8] = {
          static_cast<char>('0' + recordCode), '\r', '\n', static_cast<char>('0' + first), ' ',
          static_cast<char>('0' + second),     ' '};
      std::memcpy(end, head, sizeof head);
      end += 7;
      return;
    }
    CodeLine(recordCode);
    Integer(first);
    Space();
    Integer(second);
    Space();
  }
  void Write() { SinkCommit(sink, static_cast<int>(end - chars)); }
};

// Everything one line's records are made from. With Observed, each record
// also goes to the observer in numbers; without, none is built.
template <bool Observed>
struct LineWriting {
  NciWriter& writer;
  const ModalState& modal;
  const LineResult& line;
  TextSink& sink;
  const ConversionObserver* observer;

  // The block's own F; the NCI text holds the absent value where it gives none.
  double FeedValue() const { return line.hasFeed ? line.feed : AbsentRealValue; }

  // A record in numbers with what every record shares.
  NciRecord Record(NciRecordKind kind) const {
    // Every field once, in its order; the ones left out keep their defaults.
    return NciRecord{
        .kind = kind,
        .plane = static_cast<NciPlane>(modal.plane),
        .tool = modal.toolNumber,
        .startX = line.startX,
        .startY = line.startY,
        .startZ = line.startZ,
        .x = modal.x,
        .y = modal.y,
        .z = modal.z,
        .levelR = modal.levelR,
        .initialZ = writer.lastRapidZ,
        .feed = line.hasFeed ? line.feed : -1.0,
        .hasFeed = line.hasFeed,
        .line = line.lineNumber,
        .cutterComp = static_cast<int16_t>(modal.cutterComp),
        .spindleSpeed = modal.spindleSpeed,
        .coolant = modal.coolant,
    };
  }
  void Observe(const NciRecord& record) const { observer->onRecord(observer->context, record); }
  void Tally(RecordTally kind) const { ++writer.written[static_cast<int>(kind)]; }

  // 0 when unchanged since the last move or arc record.
  int CompField() const {
    return modal.cutterComp == writer.lastCompWritten ? 0 : static_cast<int>(modal.cutterComp);
  }
  // The unchanged mark when unchanged since the last move or arc record.
  double FeedField() const {
    bool same =
        line.hasFeed == writer.lastFeedGiven && (!line.hasFeed || line.feed == writer.lastFeed);
    return same ? UnchangedFeedMark : FeedValue();
  }
  // The writer's memory after a move or arc record, which the unchanged
  // marks of the next one compare against.
  void NoteMoveWritten() const {
    writer.lastCompWritten = modal.cutterComp;
    writer.lastMotionWritten = modal.motion;
    writer.lastFeedGiven = line.hasFeed;
    writer.lastFeed = line.feed;
  }
  bool LineMoves() const {
    return modal.x != line.startX || modal.y != line.startY || modal.z != line.startZ;
  }

  void CodeOnlyRecord(int recordCode) const {
    RecordText record(sink);
    record.CodeLine(recordCode);
    record.LineEnd();
    record.Write();
    Tally(RecordTally::CycleCancel);  // the one record of a code alone
    if constexpr (Observed) Observe(Record(static_cast<NciRecordKind>(recordCode)));
  }

  void ToolChangeHeader(int recordCode) const {
    RecordText record(sink);
    record.Literal(
        "1011\r\n0. 0. 0. 0. 0. 0. 0. 0. 0. 0.\r\n"
        "1012\r\n0 0 0 0 0 0 0 0 0 0\r\n"
        "1013\r\n0 0. 0. 0 0 0. 0. 0. 0 0\r\n");
    record.CodeLine(recordCode);
    // The feed is the block's own, without the unchanged mark.
    record.Integer(modal.programNumber);
    record.Literal(" 1 1 ");
    record.Integer(modal.toolNumber);
    record.Space();
    record.Integer(modal.diameterOffset);
    record.Space();
    record.Integer(modal.lengthOffset);
    record.Space();
    record.Integer(static_cast<int>(modal.plane) - 17);
    record.Space();
    record.Integer(modal.spindleSpeed);
    record.Space();
    record.Number(FeedValue());
    record.Space();
    record.Integer(modal.coolant);
    record.Space();
    record.Number(modal.x);
    record.Space();
    record.Number(modal.y);
    record.Space();
    record.Number(modal.z);
    record.Literal(" 0. 0. 0. 0 0");
    record.LineEnd();
    record.Write();
    Tally(RecordTally::ToolChange);
    if constexpr (Observed) Observe(Record(static_cast<NciRecordKind>(recordCode)));
    writer.lastRapidZ = modal.z;
  }

  void MoveRecord() const {
    if (!LineMoves()) return;
    int comp = CompField();
    double feed = FeedField();
    // A rapid straight after a cycle cancels the cycle instead of moving.
    if (modal.motion == Motion::Rapid && IsCycle(writer.lastMotionWritten)) {
      CodeOnlyRecord(80);
    } else {
      RecordText record(sink);
      record.CodeLineAndField(static_cast<int>(modal.motion), comp);
      record.Number(modal.x, writer.xMemo, line.readX);
      record.Space();
      record.Number(modal.y, writer.yMemo, line.readY);
      record.Space();
      record.Number(modal.z, writer.zMemo, line.readZ);
      record.Space();
      record.Feed(feed, writer.feedMemo, line.readFeed);
      record.LineEnd();
      record.Write();
      Tally(modal.motion == Motion::Rapid ? RecordTally::Rapid : RecordTally::Linear);
      if constexpr (Observed) Observe(Record(static_cast<NciRecordKind>(modal.motion)));
    }
    if (modal.motion == Motion::Rapid) writer.lastRapidZ = modal.z;
    NoteMoveWritten();
  }

  void ArcRecord() const {
    // An arc that does not move is still written.
    int comp = CompField();
    double feed = FeedField();
    double centre1 = modal.plane == Plane::XZ ? line.arcNormalStart : line.arcCentre1;
    double centre2 = modal.plane == Plane::YZ ? line.arcNormalStart : line.arcCentre2;
    RecordText record(sink);
    record.CodeLineAndFields(static_cast<int>(modal.motion), static_cast<int>(modal.plane) - 17,
                             comp);
    record.Number(modal.x, writer.xMemo, line.readX);
    record.Space();
    record.Number(modal.y, writer.yMemo, line.readY);
    record.Space();
    record.ComputedNumber(centre1);
    record.Space();
    record.ComputedNumber(centre2);
    record.Space();
    record.Number(modal.z, writer.zMemo, line.readZ);
    record.Space();
    record.Feed(feed, writer.feedMemo, line.readFeed);
    record.LineEnd();
    record.Write();
    Tally(RecordTally::Arc);
    if constexpr (Observed) {
      NciRecord numbers = Record(static_cast<NciRecordKind>(modal.motion));
      double* centre[3] = {&numbers.centreX, &numbers.centreY, &numbers.centreZ};
      // The plane's first and second axes, and its normal.
      int first = modal.plane == Plane::YZ ? 1 : 0;
      int second = modal.plane == Plane::XY ? 1 : 2;
      int normal = 3 - first - second;
      *centre[first] = line.arcCentre1;
      *centre[second] = line.arcCentre2;
      *centre[normal] = line.arcNormalStart;
      Observe(numbers);
    }
    NoteMoveWritten();
  }

  void CycleRecord() const {
    int type = CycleType(modal.motion);
    int dwell = DwellOf(modal.dwellP);
    RecordText record(sink);
    NciRecordKind kind;
    if (modal.motion == writer.lastMotionWritten) {
      // A repetition drills again only where the line moves to a new
      // position; a line such as M9 while the cycle is modal writes nothing.
      if (!LineMoves()) return;
      kind = NciRecordKind::CycleRepeat;
      record.CodeLine(100);
      record.Literal("0 ");
      record.Number(modal.x, writer.xMemo, line.readX);
      record.Space();
      record.Number(modal.y, writer.yMemo, line.readY);
      record.Space();
      record.Number(modal.z, writer.zMemo, line.readZ);
      record.Space();
      record.Number(modal.levelR);
    } else {
      // The feed is the block's own, without the unchanged mark.
      kind = NciRecordKind::CycleStart;
      record.CodeLine(81);
      record.Integer(type);
      record.Space();
      record.Number(modal.x);
      record.Space();
      record.Number(modal.y);
      record.Space();
      record.Number(modal.z);
      record.Space();
      record.Integer(dwell);
      record.Space();
      record.Number(FeedValue());
      record.Space();
      record.Number(modal.peckQ);
      record.Space();
      record.Number(modal.peckQ);
      record.Literal(" 0. 0. ");
      record.Number(writer.lastRapidZ);
      record.Space();
      record.Number(modal.levelR);
    }
    record.LineEnd();
    record.Write();
    Tally(kind == NciRecordKind::CycleRepeat ? RecordTally::CycleRepeat : RecordTally::CycleStart);
    if constexpr (Observed) {
      NciRecord numbers = Record(kind);
      numbers.cycleType = static_cast<int16_t>(type);
      numbers.dwell = static_cast<int16_t>(dwell);
      numbers.peck = modal.peckQ;
      Observe(numbers);
    }
    writer.lastMotionWritten = modal.motion;
  }

  void Records() const {
    if (line.empty) return;
    // A tool change writes its header and nothing else for the line.
    if (modal.toolNumber != writer.lastTool) {
      writer.lastTool = modal.toolNumber;
      if (writer.firstToolPending) {
        ToolChangeHeader(1001);
        writer.firstToolPending = false;
      } else {
        ToolChangeHeader(1002);
      }
      return;
    }
    switch (modal.motion) {
      case Motion::Rapid:
      case Motion::Linear:
        MoveRecord();
        break;
      case Motion::ArcClockwise:
      case Motion::ArcCounterClockwise:
        ArcRecord();
        break;
      case Motion::CycleCancel:
        CodeOnlyRecord(80);
        writer.lastMotionWritten = Motion::CycleCancel;
        break;
      default:
        if (IsCycle(modal.motion)) CycleRecord();
        break;
    }
  }
};

bool ObservesRecords(const ConversionObserver* observer) {
  return observer != nullptr && observer->onRecord != nullptr;
}

}  // namespace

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

void WriteLineRecords(NciWriter& writer, const ModalState& modal, const LineResult& line,
                      TextSink& sink, const ConversionObserver* observer) {
  if (ObservesRecords(observer)) {
    LineWriting<true>{writer, modal, line, sink, observer}.Records();
  } else {
    LineWriting<false>{writer, modal, line, sink, observer}.Records();
  }
}

void WriteEndRecord(NciWriter& writer, const LineResult& line, TextSink& sink,
                    const ConversionObserver* observer) {
  RecordText record(sink);
  record.CodeLine(1003);
  record.Literal("0. 0. 0.");
  record.LineEnd();
  record.Write();
  ++writer.written[static_cast<int>(RecordTally::End)];
  if (ObservesRecords(observer)) {
    NciRecord numbers;
    numbers.kind = NciRecordKind::End;
    numbers.line = line.lineNumber;
    observer->onRecord(observer->context, numbers);
  }
}
