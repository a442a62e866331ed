// Text files read line by line and written in pieces, through large
// buffers, as the conversion needs them. Reading: a line ends at CR LF, a
// lone CR or a lone LF; at most 255 characters of a line are kept and the
// rest of a longer line is skipped; code 26 ends the input. Writing: through
// the file's text sink. Nothing here allocates after the file is opened, and
// nothing ends the program: a failed read or write hands back the system's
// error number, and the caller, who knows the file's name, reports it.
#pragma once

#include <cstdint>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/strings.h"
#include "base/text_seams.h"

inline constexpr int TextFileBufferSize = 64 * 1024;
inline constexpr int TextFileLoadRoom = 48;
// The byte that ends the input wherever it stands (code 26).
inline constexpr unsigned char EndOfFileMark = 26;
static_assert(TextFileBufferSize >= TextSinkMinimumCapacity);

// Writing a large regular file: a thread of the file's own that writes the
// filled buffers while the conversion fills the next (platform/text_file.cpp).
struct WriteBehind;
// Reading a large regular file: a thread of the file's own that reads on
// into free buffers while the conversion reads lines from the last one.
struct ReadAhead;

struct TextFile {
  TextFile();
  ~TextFile();
  TextString name;
  int fd = -1;  // none until the file is opened (0 would be standard input)
  bool writing = false;
  bool ended = false;      // reading: end of file or code 26 seen
  int position = 0;        // reading: the next byte in the buffer
  int filled = 0;          // reading: the bytes in the buffer
  bool lineGiven = false;  // reading: a line has been read since the opening
  // Writing: the sink over the same buffer, set up by BindFile.
  TextSink output;
  // Reading a regular file: its size when it was opened, the bytes read
  // since, and whether it was read to its end (not stopped by code 26);
  // sizeAtOpening is -1 for a pipe or device. sizeAtClose is the size
  // CloseFile found.
  long long sizeAtOpening = -1;
  long long sizeAtClose = -1;
  long long bytesRead = 0;
  bool readToEnd = false;
  // Reading: the bytes of the last line read before it was cut to 255.
  long long lastLineLength = 0;
  // Writing a file that is made durable when it is closed (the temporary
  // file of a replacement): the system is asked to start putting its bytes on
  // the disk every few megabytes while the conversion goes on, so that the
  // closing fsync waits for the last few only. The bytes written, and how
  // far that was asked for.
  bool writesBackEarly = false;
  long long bytesWritten = 0;
  long long writtenBackTo = 0;
  // Writing a regular file: from its first full buffer on, the buffers are
  // written on a thread of their own (made once, kept for the file's next
  // openings); none for a pipe, a device or a terminal.
  bool mayWriteBehind = false;
  bool writesBehind = false;
  std::unique_ptr<WriteBehind> behind;
  // Reading a regular file: from its first full buffer on, the next ones are
  // read ahead on a thread of their own, and bytes is the one taken last
  // (else the file's own buffer).
  bool mayReadAhead = false;
  bool readsAhead = false;
  std::unique_ptr<ReadAhead> ahead;
  unsigned char* bytes = buffer;
  // Set by the owner before the opening: the file may be read or written on
  // a thread of its own (a single conversion; the many files of a batch take
  // the cores already).
  bool usesThreads = false;
  // Beyond the bytes a read may fill (all but the buffer's last 16), room
  // for the line reader's wide loads.
  unsigned char buffer[TextFileBufferSize + TextFileLoadRoom];
};

// The NC input and the NCI output of one conversion: the caller's (the
// program run keeps one pair for all its conversions; the negotiation opens
// them, the conversion reads and writes them).
struct ConversionFiles {
  TextFile nc;
  TextFile nci;
};

void BindFile(TextFile& file, const TextString& name);
// Kept for the PC's call order; every file already has its large buffer.
void SetFileBuffer(TextFile& file, int bytes);
// 0, or the operating system's error number.
int OpenForReading(TextFile& file);
int CreateForWriting(TextFile& file);
// The conversion's output: replaced safely (platform/safe_output), so that
// an existing file stays as it was until CloseFile has written everything.
int CreateReplacing(TextFile& file);

// The next line into a line the caller keeps (the conversion reuses one line
// without clearing it for every line read; the bytes past its length are
// anything); got is false at the end of the file or at code 26, except for
// the first line: an empty file is one empty line. 0, or the error number of
// a failed read.
inline int ReadNextLine(TextFile& file, TextString& line, bool& got);
// The same for every line: what ReadNextLine does where its quick road
// does not go (the first line, a refill, a line longer than 255, control
// characters in it, code 26, the end of the file).
int ReadNextLineInFull(TextFile& file, TextString& line, bool& got);
// The file as the line source of a conversion.
LineSource FileLineSource(TextFile& file);
// True when the read buffer holds no more bytes: the next read may wait
// (on a pipe or a terminal).
inline bool ReadBufferEmpty(const TextFile& file) {
  return file.position >= file.filled;
}

// Most lines lie whole in the buffer with their line end: after the first
// line, a line of at most 255 characters and no control characters, ended
// by an LF, or by a CR whose next byte is read too. Such a line is found
// sixty-four bytes at a time (four chunks of sixteen, copied into the line as
// they are looked at; the 256 bytes of the line's room take four steps), so
// that the lines most programs are made of end in the first step, whatever
// their length.
inline int ReadNextLine(TextFile& file, TextString& line, bool& got) {
#if defined(__SSE2__)
  int start = file.position;
  if (file.lineGiven && start < file.filled) {
    const unsigned char* bytes = file.bytes + start;
    int available = file.filled - start;
    const __m128i limit = _mm_set1_epi8(static_cast<char>(EndOfFileMark));
    // The steps start before the bytes read end, and within the line's room.
    constexpr int StepBytes = 64;
    static_assert((MaxTextLength + 1) % StepBytes == 0);
    int stepsEnd = available < MaxTextLength + 1 ? available : MaxTextLength + 1;
    // Unsigned c <= 26 exactly where min(c, 26) == c: the line ends, the end
    // mark and the other control characters.
    auto controls = [&](int offset) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + offset));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line.chars + offset), chunk);
      return static_cast<uint64_t>(static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, limit), chunk))));
    };
    for (int offset = 0; offset < stepsEnd; offset += StepBytes) {
      uint64_t mask = controls(offset) | controls(offset + 16) << 16 | controls(offset + 32) << 32 |
                      controls(offset + 48) << 48;
      if (mask == 0) continue;
      int length = offset + __builtin_ctzll(mask);
      if (length >= available) break;  // past the bytes read
      int end = length + 1;
      if (bytes[length] == '\r') {
        if (end == available) break;  // the byte after the CR is still to be read
        end += bytes[end] == '\n';
      } else if (bytes[length] != '\n') {
        break;
      }
      file.position = start + end;
      file.lastLineLength = length;
      line.length = length;
      got = true;
      return 0;
    }
  }
#endif
  return ReadNextLineInFull(file, line, got);
}

// The file's sink: text put into it reaches the file when the buffer is
// full and when the file is closed.
inline TextSink& FileSink(TextFile& file) {
  return file.output;
}

// Reading: closes; its failure is ignored. Writing: drains the sink and
// closes; returns the error number of the first failed write (also of one
// before, through the sink) or of a failed close, which can mean a lost tail.
// A replaced output (CreateReplacing) takes its name only then; after a
// failed write the temporary file goes and the target stays as it was.
int CloseFile(TextFile& file);
// After CloseFile of a file read: true when it changed size while it was
// read (grew or shrank against its size at opening).
bool ChangedWhileRead(const TextFile& file);
// The bytes of the file read after a code 26 that ended the input: counted
// against the size at opening for a regular file, and the bytes already
// buffered for a pipe or device (which are never read on, so the count
// never waits). 0 when no code 26 ended it.
long long BytesAfterEndMark(const TextFile& file);
