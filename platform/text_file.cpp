#include "platform/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/program.h"
#include "platform/safe_output.h"

TextFile ncFile;
TextFile nciFile;

namespace {

constexpr unsigned char CarriageReturn = 13;
constexpr unsigned char LineFeed = 10;
constexpr unsigned char EndOfFileMark = 26;

[[noreturn]] void Fail(const TextFile& file, int errorNumber) {
  RunTimeError(errorNumber, View(file.name));
}

// Refills an emptied read buffer; false at the end of the file.
bool Fill(TextFile& file) {
  if (file.ended) return false;
  for (;;) {
    // The last 16 bytes stay free for the line scanner's wide loads.
    ssize_t got = read(file.fd, file.buffer, sizeof file.buffer - 16);
    if (got > 0) {
      file.position = 0;
      file.filled = static_cast<int>(got);
      return true;
    }
    if (got == 0) {
      file.ended = true;
      file.position = file.filled = 0;
      return false;
    }
    if (errno != EINTR) Fail(file, errno);
  }
}

// The next byte without taking it, or -1 at the end of the file.
int Peek(TextFile& file) {
  if (file.position >= file.filled && !Fill(file)) return -1;
  return file.buffer[file.position];
}

void Flush(TextFile& file) {
  int done = 0;
  while (done < file.filled) {
    ssize_t put = write(file.fd, file.buffer + done, static_cast<size_t>(file.filled - done));
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(file, errno);
    }
    done += static_cast<int>(put);
  }
  file.filled = 0;
}

int Open(TextFile& file, int flags) {
  if (file.fd >= 0) close(file.fd);
  file.position = file.filled = 0;
  file.ended = false;
  file.writing = (flags & O_WRONLY) != 0;
  int fd;
  do {
    fd = open(CText(file.name), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    file.fd = -1;
    return errno;
  }
  file.fd = fd;
  return 0;
}

}  // namespace

void BindFile(TextFile& file, const TextString& name) {
  file.name = name;
  file.fd = -1;
  file.writing = false;
  file.ended = false;
  file.position = file.filled = 0;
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
  return OpenSafeOutput(CText(file.name), file.fd);
}

// The index of the first byte from i on that is 26 or below (the line ends
// and the end mark are among them; other controls are rare), or filled.
int FindControl(const unsigned char* bytes, int i, int filled) {
#if defined(__SSE2__)
  // Sixteen bytes at a time; the buffer's last 16 bytes are never filled, so
  // the loads stay inside it (bytes past filled are ignored).
  const __m128i limit = _mm_set1_epi8(EndOfFileMark);
  while (i < filled) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // Unsigned c <= 26 exactly where min(c, 26) == c.
    int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, limit), chunk));
    if (mask != 0) {
      int found = i + __builtin_ctz(static_cast<unsigned>(mask));
      return found < filled ? found : filled;
    }
    i += 16;
  }
  return filled;
#else
  while (i < filled && bytes[i] > EndOfFileMark) ++i;
  return i;
#endif
}

// A line ends at CR LF, a lone CR or a lone LF; code 26 ends it too and stays
// unread, so that AtEnd sees it. Other control characters are ordinary
// characters of the line.
void ReadLineInto(TextFile& file, TextString& line) {
  int length = 0;
  for (;;) {
    if (file.position >= file.filled && !Fill(file)) break;
    int i = file.position;
    int filled = file.filled;
    int stop = i;
    unsigned char c = 0;
    for (;;) {
      stop = FindControl(file.buffer, stop, filled);
      if (stop == filled) break;
      c = file.buffer[stop];
      if (c == CarriageReturn || c == LineFeed || c == EndOfFileMark) break;
      ++stop;  // another control character: part of the line
    }
    // At most 255 characters are kept; the rest of a longer line is skipped.
    int take = stop - i;
    if (take > MaxTextLength - length) take = MaxTextLength - length;
    std::memcpy(line.chars + length, file.buffer + i, static_cast<size_t>(take));
    length += take;
    file.position = stop;
    if (stop == filled) continue;
    if (c == EndOfFileMark) break;
    ++file.position;
    if (c == CarriageReturn && Peek(file) == LineFeed) ++file.position;
    break;
  }
  line.length = length;
}

TextString ReadLine(TextFile& file) {
  TextString line;
  ReadLineInto(file, line);
  return line;
}

bool AtEnd(TextFile& file) {
  int next = Peek(file);
  return next < 0 || next == EndOfFileMark;
}

void WriteText(TextFile& file, const char* chars, int length) {
  if (file.filled + length > TextFileBufferSize) {
    Flush(file);
    if (length > TextFileBufferSize) {
      // Larger than the buffer: straight through.
      int done = 0;
      while (done < length) {
        int piece = length - done < TextFileBufferSize ? length - done : TextFileBufferSize;
        std::memcpy(file.buffer, chars + done, static_cast<size_t>(piece));
        file.filled = piece;
        Flush(file);
        done += piece;
      }
      return;
    }
  }
  std::memcpy(file.buffer + file.filled, chars, static_cast<size_t>(length));
  file.filled += length;
}

char* TextRoom(TextFile& file, int length) {
  if (file.filled + length > TextFileBufferSize) Flush(file);
  return reinterpret_cast<char*>(file.buffer) + file.filled;
}

void CommitText(TextFile& file, int length) {
  file.filled += length;
}

void WriteText(TextFile& file, const TextString& text) {
  WriteText(file, text.chars, text.length);
}

void WriteLineEnd(TextFile& file) {
  WriteText(file, "\r\n", 2);
}

void CloseFile(TextFile& file) {
  if (file.fd < 0) return;
  int fd = file.fd;
  if (file.writing) {
    Flush(file);
    file.fd = -1;
    if (fd == SafeOutputFd()) {
      if (int error = CommitSafeOutput(); error != 0) Fail(file, error);
      return;
    }
    // A failed close of a written file can mean a lost tail: a write error.
    if (close(fd) != 0 && errno != EINTR) Fail(file, errno);
    return;
  }
  file.fd = -1;
  close(fd);
}

void ResetTextFiles() {
  if (ncFile.fd >= 0) close(ncFile.fd);
  if (nciFile.fd >= 0) close(nciFile.fd);
  AbandonSafeOutput();
  BindFile(ncFile, TextString{});
  BindFile(nciFile, TextString{});
}
