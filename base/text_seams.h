// The two seams through which text flows between a program's rooms without
// either knowing the other: a line source gives lines one by one (a file, a
// test's text), a text sink takes text put together in place in its buffer
// (a file, a string). Plain function pointers and a context the caller owns.
#pragma once

#include "base/strings.h"

// Gives lines one by one.
struct LineSource {
  // Reads the next line into line (at most 255 characters of it) and sets
  // got; got is false when no line follows. The first call always gives a
  // line (an empty input is one empty line). Whether a line follows is only
  // found out here, when the next line is asked for, so a source that may
  // wait (a pipe) waits only then. Returns 0, or the system's error number
  // of a failed read (line and got then mean nothing).
  int (*read)(void* context, TextString& line, bool& got) = nullptr;
  void* context = nullptr;
};

// Takes text. A writer puts its pieces together in place in the buffer, so
// most pieces cost no call; drain is called when the buffer cannot hold the
// next piece and at the end.
struct TextSink {
  char* buffer = nullptr;
  int capacity = 0;  // at least TextSinkMinimumCapacity
  int filled = 0;
  // Takes all length bytes; returns 0, or the system's error number of a
  // failed write.
  int (*drain)(void* context, const char* bytes, int length) = nullptr;
  void* context = nullptr;
  // The first failed drain's error number; from then on nothing more is
  // drained and what is put in the buffer is dropped.
  int error = 0;
};

// The least room a sink's buffer has: every piece a writer asks room for
// fits it.
inline constexpr int TextSinkMinimumCapacity = 8 * 1024;

inline void DrainSink(TextSink& sink) {
  if (sink.filled > 0 && sink.error == 0) {
    sink.error = sink.drain(sink.context, sink.buffer, sink.filled);
  }
  sink.filled = 0;
}
// Room for length bytes (at most capacity) at the end of the buffer, which
// is drained first when it has less; SinkCommit then adds the bytes put there.
inline char* SinkRoom(TextSink& sink, int length) {
  if (sink.filled + length > sink.capacity) DrainSink(sink);
  return sink.buffer + sink.filled;
}
inline void SinkCommit(TextSink& sink, int length) {
  sink.filled += length;
}
