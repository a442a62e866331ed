// Text files read line by line and written in pieces, through large
// buffers, as the conversion needs them. Reading: a line ends at CR LF, a
// lone CR or a lone LF; at most 255 characters of a line are kept and the
// rest of a longer line is skipped; code 26 ends the input. Writing: text
// and CR LF line ends. Nothing here allocates after the file is opened.
#pragma once

#include "base/strings.h"

inline constexpr int TextFileBufferSize = 64 * 1024;

struct TextFile {
  TextString name;
  int fd = -1;  // none until the file is opened (0 would be standard input)
  bool writing;
  bool ended;  // reading: end of file or code 26 seen
  int position;
  int filled;
  unsigned char buffer[TextFileBufferSize];
};

// The NC input and the NCI output of the current conversion.
extern TextFile ncFile;
extern TextFile nciFile;

void BindFile(TextFile& file, const TextString& name);
// Kept for the PC's call order; every file already has its large buffer.
void SetFileBuffer(TextFile& file, int bytes);
// 0, or the operating system's error number; never stops the program.
int OpenForReading(TextFile& file);
int CreateForWriting(TextFile& file);
// The conversion's output: replaced safely (platform/safe_output), so that
// an existing file stays as it was until CloseFile has written everything.
int CreateReplacing(TextFile& file);
// Failed reads and writes stop the program with the error report.
TextString ReadLine(TextFile& file);
// The same into a line the caller keeps: the conversion reuses one line
// without clearing or copying its 256 bytes for every line read.
void ReadLineInto(TextFile& file, TextString& line);
bool AtEnd(TextFile& file);
void WriteText(TextFile& file, const TextString& text);
void WriteText(TextFile& file, const char* chars, int length);
void WriteLineEnd(TextFile& file);
// For text put together in place: room for up to length bytes (at most
// TextFileBufferSize) at the end of the write buffer, which is written out
// first when it has less; CommitText then adds the bytes that were put there.
char* TextRoom(TextFile& file, int length);
void CommitText(TextFile& file, int length);
// Reading: closes; its failure is ignored. Writing: flushes and closes, and
// a failure there stops the program like any other failed write.
void CloseFile(TextFile& file);
// Closes whatever is still open, unwritten data dropped, and unbinds both
// files (a clean start for tests).
void ResetTextFiles();
