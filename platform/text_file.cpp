#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/safe_output.h"

namespace {

constexpr unsigned char CarriageReturn = 13;
constexpr unsigned char LineFeed = 10;
// How many bytes of a replacement are written before the system is asked to
// start putting them on the disk.
constexpr long long WriteBackStep = 4 << 20;

// Refills an emptied read buffer; false at the end of the file and after a
// failed read, whose error number goes to error.
bool Fill(TextFile& file, int& error) {
  if (file.ended) return false;
  for (;;) {
    // The last 16 bytes of the buffer's size (and the room beyond it) stay
    // free for the line scanners' wide loads.
    ssize_t got = read(file.fd, file.buffer, TextFileBufferSize - 16);
    if (got > 0) {
      file.position = 0;
      file.filled = static_cast<int>(got);
      file.bytesRead += got;
      return true;
    }
    if (got == 0) {
      file.readToEnd = true;
      file.ended = true;
      file.position = file.filled = 0;
      return false;
    }
    if (errno != EINTR) {
      error = errno;
      return false;
    }
  }
}

// The next byte without taking it, or -1 at the end of the file (or after a
// failed read).
int Peek(TextFile& file, int& error) {
  if (file.position >= file.filled && !Fill(file, error)) return -1;
  return file.buffer[file.position];
}

// The sink's drain: every byte to the file.
int DrainToFile(void* context, const char* bytes, int length) {
  auto& file = *static_cast<TextFile*>(context);
  int done = 0;
  while (done < length) {
    ssize_t put = write(file.fd, bytes + done, static_cast<size_t>(length - done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<int>(put);
  }
  if (file.writesBackEarly) {
    file.bytesWritten += length;
    if (file.bytesWritten - file.writtenBackTo >= WriteBackStep) {
      // A hint: a failure to write shows again at the fsync.
      (void)sync_file_range(file.fd, file.writtenBackTo, file.bytesWritten - file.writtenBackTo,
                            SYNC_FILE_RANGE_WRITE);
      file.writtenBackTo = file.bytesWritten;
    }
  }
  return 0;
}

int ReadFromFile(void* context, TextString& line, bool& got) {
  return ReadNextLine(*static_cast<TextFile*>(context), line, got);
}

void SetUpSink(TextFile& file) {
  file.output = TextSink{};
  file.output.buffer = reinterpret_cast<char*>(file.buffer);
  file.output.capacity = TextFileBufferSize;
  file.output.drain = DrainToFile;
  file.output.context = &file;
  file.writesBackEarly = false;
  file.bytesWritten = file.writtenBackTo = 0;
}

int Open(TextFile& file, int flags) {
  if (file.fd >= 0) close(file.fd);
  file.position = file.filled = 0;
  file.ended = false;
  file.writing = (flags & O_WRONLY) != 0;
  file.lineGiven = false;
  SetUpSink(file);
  int fd;
  do {
    fd = open(CText(file.name), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    file.fd = -1;
    return errno;
  }
  file.fd = fd;
  file.bytesRead = 0;
  file.readToEnd = false;
  file.sizeAtOpening = file.sizeAtClose = -1;
  struct stat info;
  if (!file.writing && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    file.sizeAtOpening = info.st_size;
  }
  return 0;
}

}  // namespace

void BindFile(TextFile& file, const TextString& name) {
  file.name = name;
  file.fd = -1;
  file.writing = false;
  file.ended = false;
  file.position = file.filled = 0;
  file.sizeAtOpening = file.sizeAtClose = -1;
  file.bytesRead = 0;
  file.readToEnd = false;
  file.lineGiven = false;
  SetUpSink(file);
}

void SetFileBuffer(TextFile&, int) {}

int OpenForReading(TextFile& file) {
  return Open(file, O_RDONLY);
}

int CreateForWriting(TextFile& file) {
  return Open(file, O_WRONLY | O_CREAT | O_TRUNC);
}

int CreateReplacing(TextFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.position = file.filled = 0;
  file.ended = false;
  file.writing = true;
  file.lineGiven = false;
  SetUpSink(file);
  int error = OpenSafeOutput(CText(file.name), file.fd);
  file.writesBackEarly = error == 0 && SafeOutputKind() == OutputKind::Replacement;
  return error;
}

namespace {

#if defined(__SSE2__)
// The index of the first byte from i on whose lane of its 16-byte chunk the
// test sets, or filled: sixteen bytes at a time. The buffer's last 16 bytes
// are never filled, so the loads stay inside it (bytes past filled are
// ignored).
template <typename ChunkTest>
int FindInChunks(const unsigned char* bytes, int i, int filled, ChunkTest test) {
  while (i < filled) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    int mask = _mm_movemask_epi8(test(chunk));
    if (mask != 0) {
      int found = i + __builtin_ctz(static_cast<unsigned>(mask));
      return found < filled ? found : filled;
    }
    i += 16;
  }
  return filled;
}
#endif

// The index of the first byte from i on that is 26 or below (the line ends
// and the end mark are among them; other controls are rare), or filled.
int FindControl(const unsigned char* bytes, int i, int filled) {
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(EndOfFileMark);
  // Unsigned c <= 26 exactly where min(c, 26) == c.
  return FindInChunks(bytes, i, filled, [limit](__m128i chunk) {
    return _mm_cmpeq_epi8(_mm_min_epu8(chunk, limit), chunk);
  });
#else
  while (i < filled && bytes[i] > EndOfFileMark) ++i;
  return i;
#endif
}

// The index of the first line end (CR, LF) or end mark (26) from i on, or
// filled: the scan for the rest of a line that holds other control
// characters, so that a long run of them (NUL, tabs) costs what ordinary
// characters cost instead of a stop at every byte.
int FindLineEnd(const unsigned char* bytes, int i, int filled) {
#if defined(__SSE2__)
  const __m128i carriageReturn = _mm_set1_epi8(CarriageReturn);
  const __m128i lineFeed = _mm_set1_epi8(LineFeed);
  const __m128i endMark = _mm_set1_epi8(EndOfFileMark);
  return FindInChunks(bytes, i, filled, [=](__m128i chunk) {
    return _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, carriageReturn), _mm_cmpeq_epi8(chunk, lineFeed)),
        _mm_cmpeq_epi8(chunk, endMark));
  });
#else
  while (i < filled && bytes[i] != CarriageReturn && bytes[i] != LineFeed &&
         bytes[i] != EndOfFileMark) {
    ++i;
  }
  return i;
#endif
}

}  // namespace

// A line ends at CR LF, a lone CR or a lone LF; code 26 ends it too and stays
// unread, so that the end test sees it. Other control characters are
// ordinary characters of the line.
int ReadNextLineInFull(TextFile& file, TextString& line, bool& got) {
  int error = 0;
  if (file.lineGiven) {
    int next = Peek(file, error);
    if (error != 0) return error;
    if (next < 0 || next == EndOfFileMark) {
      got = false;
      return 0;
    }
  }
  file.lineGiven = true;
  got = true;
  int length = 0;
  long long whole = 0;
  for (;;) {
    if (file.position >= file.filled && !Fill(file, error)) break;
    int i = file.position;
    int filled = file.filled;
    int stop = i;
    unsigned char c = 0;
    stop = FindControl(file.buffer, stop, filled);
    if (stop < filled) {
      c = file.buffer[stop];
      if (c != CarriageReturn && c != LineFeed && c != EndOfFileMark) {
        // Another control character, part of the line: from here on only
        // the line's end is looked for.
        stop = FindLineEnd(file.buffer, stop + 1, filled);
        if (stop < filled) c = file.buffer[stop];
      }
    }
    // At most 255 characters are kept; the rest of a longer line is skipped.
    int take = stop - i;
    whole += take;
    if (take > MaxTextLength - length) take = MaxTextLength - length;
    std::memcpy(line.chars + length, file.buffer + i, static_cast<size_t>(take));
    length += take;
    file.position = stop;
    if (stop == filled) continue;
    if (c == EndOfFileMark) break;
    ++file.position;
    if (c == CarriageReturn && Peek(file, error) == LineFeed) ++file.position;
    break;
  }
  line.length = length;
  file.lastLineLength = whole;
  return error;
}

LineSource FileLineSource(TextFile& file) {
  return LineSource{ReadFromFile, &file};
}

int CloseFile(TextFile& file) {
  if (file.fd < 0) return 0;
  if (!file.writing) {
    struct stat info;
    if (file.sizeAtOpening >= 0 && fstat(file.fd, &info) == 0) file.sizeAtClose = info.st_size;
    close(file.fd);
    file.fd = -1;
    return 0;
  }
  DrainSink(file.output);
  int error = file.output.error;
  int fd = file.fd;
  file.fd = -1;
  if (fd == SafeOutputFd()) {
    // A failed write leaves the target as it was: the temporary file goes.
    if (error != 0) {
      close(fd);
      AbandonSafeOutput();
      return error;
    }
    return CommitSafeOutput();
  }
  // A failed close of a written file can mean a lost tail: a write error.
  if (close(fd) != 0 && errno != EINTR && error == 0) error = errno;
  return error;
}

bool ChangedWhileRead(const TextFile& file) {
  if (file.sizeAtOpening < 0) return false;
  if (file.readToEnd && file.bytesRead != file.sizeAtOpening) return true;
  return file.sizeAtClose >= 0 && file.sizeAtClose != file.sizeAtOpening;
}

long long BytesAfterEndMark(const TextFile& file) {
  if (file.writing || file.position >= file.filled || file.buffer[file.position] != EndOfFileMark) {
    return 0;
  }
  long long buffered = file.filled - file.position - 1;
  if (file.sizeAtOpening < 0) return buffered;
  long long consumed = file.bytesRead - (file.filled - file.position);
  long long after = file.sizeAtOpening - consumed - 1;
  return after > 0 ? after : 0;
}
