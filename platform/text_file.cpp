#include "platform/text_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/safe_output.h"

namespace {

constexpr unsigned char CarriageReturn = 13;
constexpr unsigned char LineFeed = 10;
// How many bytes of a replacement are written before the system is asked to
// start putting them on the disk.
constexpr long long WriteBackStep = 4 << 20;

// Reads into bytes (all but the last 16 of a buffer's size): the bytes read,
// 0 at the end of the file, or minus the error number of a failed read.
int ReadSome(int fd, unsigned char* bytes, int size = TextFileBufferSize) {
  for (;;) {
    ssize_t got = read(fd, bytes, static_cast<size_t>(size - 16));
    if (got >= 0) return static_cast<int>(got);
    if (errno != EINTR) return -errno;
  }
}

bool StartReadAhead(TextFile& file);
int TakeReadAhead(TextFile& file, unsigned char*& bytes);

// Refills an emptied read buffer; false at the end of the file and after a
// failed read, whose error number goes to error. A regular file whose first
// read fills the buffer is read on ahead by a thread of its own.
bool Fill(TextFile& file, int& error) {
  if (file.ended) return false;
  unsigned char* bytes = file.buffer;
  int got;
  if (file.readsAhead) {
    got = TakeReadAhead(file, bytes);
  } else {
    got = ReadSome(file.fd, bytes);
    if (got == TextFileBufferSize - 16 && file.mayReadAhead) {
      file.mayReadAhead = false;
      file.readsAhead = StartReadAhead(file);
    }
  }
  if (got > 0) {
    file.bytes = bytes;
    file.position = 0;
    file.filled = got;
    file.bytesRead += got;
    return true;
  }
  if (got == 0) {
    file.readToEnd = true;
    file.ended = true;
    file.position = file.filled = 0;
    return false;
  }
  error = -got;
  return false;
}

// The next byte without taking it, or -1 at the end of the file (or after a
// failed read).
int Peek(TextFile& file, int& error) {
  if (file.position >= file.filled && !Fill(file, error)) return -1;
  return file.bytes[file.position];
}

// Every byte to the file, and every few megabytes of a replacement the ask
// to start putting them on the disk.
int WriteAll(TextFile& file, const char* bytes, int length) {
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
      StartWriteBack(file.fd, static_cast<uint64_t>(file.writtenBackTo),
                     static_cast<uint64_t>(file.bytesWritten - file.writtenBackTo));
      file.writtenBackTo = file.bytesWritten;
    }
  }
  return 0;
}

// Starts a thread of the file's with the signals that end the program
// blocked on it, so that they are taken on the other threads.
bool StartThread(pthread_t& thread, void* (*run)(void*), void* context) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = pthread_create(&thread, nullptr, run, context) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace

// The buffers go round: the thread reads on into the free ones, in order,
// while the conversion reads lines from the one it took last. Only the
// thread reads the file from its start to its end. Each side wakes the
// other only when it sleeps and half the buffers wait for it (or it would
// sleep itself): a wake-up costs the waker more than the bytes of a buffer.
struct ReadAhead {
  static constexpr int BufferCount = 8;
  // Each read takes what a read into the file's own buffer takes (so the
  // bytes read at any line are the same), and the load room lies beyond.
  static constexpr int BufferSize = TextFileBufferSize;
  static constexpr int BufferBytes = BufferSize + TextFileLoadRoom;
  std::unique_ptr<unsigned char[]> storage;
  pthread_t thread{};
  bool running = false;
  std::mutex mutex;
  std::condition_variable readIn;  // to the conversion: a buffer read
  std::condition_variable freed;   // to the thread: a buffer free, or stop
  long long read = 0;              // buffers read so far (the last may be the end)
  long long taken = 0;             // of which taken; the last taken is in use
  int lengths[BufferCount] = {};   // as ReadSome gives them
  bool stopping = false;
  bool threadSleeps = false;
  bool conversionSleeps = false;
  // The end or a failed read, once taken: the thread has stopped, and a
  // read after it gives the same again.
  bool endTaken = false;
  int endResult = 0;
  unsigned char* Buffer(long long index) {
    return storage.get() + (index % BufferCount) * BufferBytes;
  }
};

namespace {

void* ReadBuffers(void* context) {
  auto& file = *static_cast<TextFile*>(context);
  ReadAhead& ahead = *file.ahead;
  std::unique_lock lock(ahead.mutex);
  for (;;) {
    // A buffer is free once the conversion has taken the one after it.
    while (!ahead.stopping && ahead.read >= ahead.taken - 1 + ReadAhead::BufferCount) {
      ahead.threadSleeps = true;
      ahead.freed.wait(lock);
      ahead.threadSleeps = false;
    }
    if (ahead.stopping) break;
    long long index = ahead.read;
    lock.unlock();
    int got = ReadSome(file.fd, ahead.Buffer(index), ReadAhead::BufferSize);
    lock.lock();
    ahead.lengths[index % ReadAhead::BufferCount] = got;
    ++ahead.read;
    if (ahead.conversionSleeps) ahead.readIn.notify_one();
    if (got <= 0) break;
  }
  return nullptr;
}

bool StartReadAhead(TextFile& file) {
  if (!file.ahead) {
    auto ahead = std::unique_ptr<ReadAhead>(new (std::nothrow) ReadAhead);
    if (!ahead) return false;
    ahead->storage.reset(
        new (std::nothrow) unsigned char[ReadAhead::BufferCount * ReadAhead::BufferBytes]);
    if (!ahead->storage) return false;
    file.ahead = std::move(ahead);
  }
  ReadAhead& ahead = *file.ahead;
  ahead.read = ahead.taken = 0;
  ahead.stopping = false;
  ahead.endTaken = false;
  ahead.running = StartThread(ahead.thread, ReadBuffers, &file);
  return ahead.running;
}

// The next buffer the thread read, once it is there: its bytes, and what
// ReadSome gave for it.
int TakeReadAhead(TextFile& file, unsigned char*& bytes) {
  ReadAhead& ahead = *file.ahead;
  if (ahead.endTaken) return ahead.endResult;
  std::unique_lock lock(ahead.mutex);
  while (ahead.read == ahead.taken) {
    if (ahead.threadSleeps) ahead.freed.notify_one();
    ahead.conversionSleeps = true;
    ahead.readIn.wait(lock);
    ahead.conversionSleeps = false;
  }
  long long index = ahead.taken++;
  long long free = ahead.taken - 1 + ReadAhead::BufferCount - ahead.read;
  if (ahead.threadSleeps && free >= ReadAhead::BufferCount / 2) ahead.freed.notify_one();
  bytes = ahead.Buffer(index);
  int got = ahead.lengths[index % ReadAhead::BufferCount];
  if (got <= 0) {
    ahead.endTaken = true;
    ahead.endResult = got;
  }
  return got;
}

// Stops the thread (it may have read on past a code 26 that ended the
// input) and waits for it; the buffer in use stays readable.
void EndReadAhead(TextFile& file) {
  ReadAhead& ahead = *file.ahead;
  {
    std::lock_guard lock(ahead.mutex);
    ahead.stopping = true;
    ahead.freed.notify_one();
  }
  pthread_join(ahead.thread, nullptr);
  ahead.running = false;
  file.readsAhead = false;
}

}  // namespace

// The buffers go round: the conversion fills one while the thread writes
// the ones handed to it, in order. Only the thread touches the file (its
// descriptor and write-back counts) from its start to its end. Wake-ups as
// in ReadAhead.
struct WriteBehind {
  static constexpr int BufferCount = 8;
  static constexpr int BufferBytes = 128 * 1024;
  std::unique_ptr<char[]> storage;
  pthread_t thread{};
  bool running = false;
  std::mutex mutex;
  std::condition_variable handedOver;  // to the thread: a buffer, or the end
  std::condition_variable writtenOut;  // to the conversion: a buffer free
  long long handed = 0;                // buffers handed over so far
  long long written = 0;               // of which written (or dropped)
  int lengths[BufferCount] = {};
  bool ending = false;
  bool threadSleeps = false;
  bool conversionSleeps = false;
  int error = 0;  // the first failed write's
  char* Buffer(long long index) { return storage.get() + (index % BufferCount) * BufferBytes; }
};

namespace {

void* WriteBuffers(void* context) {
  auto& file = *static_cast<TextFile*>(context);
  WriteBehind& behind = *file.behind;
  std::unique_lock lock(behind.mutex);
  for (;;) {
    while (behind.written == behind.handed && !behind.ending) {
      behind.threadSleeps = true;
      behind.handedOver.wait(lock);
      behind.threadSleeps = false;
    }
    if (behind.written == behind.handed) break;
    long long index = behind.written;
    bool failed = behind.error != 0;
    lock.unlock();
    // After a failure the rest is dropped, as the sink drops it.
    int error = failed ? 0
                       : WriteAll(file, behind.Buffer(index),
                                  behind.lengths[index % WriteBehind::BufferCount]);
    lock.lock();
    if (error != 0) behind.error = error;
    ++behind.written;
    if (behind.conversionSleeps) behind.writtenOut.notify_one();
  }
  return nullptr;
}

// From here on the sink fills the thread's buffers; false (and the file is
// written as before) when there is no memory or thread for it.
bool StartWriteBehind(TextFile& file) {
  if (!file.behind) {
    auto behind = std::unique_ptr<WriteBehind>(new (std::nothrow) WriteBehind);
    if (!behind) return false;
    behind->storage.reset(
        new (std::nothrow) char[WriteBehind::BufferCount * WriteBehind::BufferBytes]);
    if (!behind->storage) return false;
    file.behind = std::move(behind);
  }
  WriteBehind& behind = *file.behind;
  behind.handed = behind.written = 0;
  behind.ending = false;
  behind.error = 0;
  behind.running = StartThread(behind.thread, WriteBuffers, &file);
  if (!behind.running) return false;
  file.output.buffer = behind.Buffer(0);
  file.output.capacity = WriteBehind::BufferBytes;
  return true;
}

// Hands the sink's buffer to the thread and gives the sink the next one once
// it is free; the error of a write that failed before, if any.
int HandOver(TextFile& file, int length) {
  WriteBehind& behind = *file.behind;
  std::unique_lock lock(behind.mutex);
  behind.lengths[behind.handed % WriteBehind::BufferCount] = length;
  ++behind.handed;
  if (behind.threadSleeps && behind.handed - behind.written >= WriteBehind::BufferCount / 2) {
    behind.handedOver.notify_one();
  }
  while (behind.handed - behind.written == WriteBehind::BufferCount) {
    if (behind.threadSleeps) behind.handedOver.notify_one();
    behind.conversionSleeps = true;
    behind.writtenOut.wait(lock);
    behind.conversionSleeps = false;
  }
  file.output.buffer = behind.Buffer(behind.handed);
  return behind.error;
}

// Waits for the thread to write what it was handed and end; the first failed
// write's error number. The sink is back on the file's own buffer.
int EndWriteBehind(TextFile& file) {
  WriteBehind& behind = *file.behind;
  {
    std::lock_guard lock(behind.mutex);
    behind.ending = true;
    behind.handedOver.notify_one();
  }
  pthread_join(behind.thread, nullptr);
  behind.running = false;
  file.writesBehind = false;
  file.output.buffer = reinterpret_cast<char*>(file.buffer);
  file.output.capacity = TextFileBufferSize;
  return behind.error;
}

// The sink's drain: every byte to the file, the first full buffer of a
// regular file directly and the next ones through its thread.
int DrainToFile(void* context, const char* bytes, int length) {
  auto& file = *static_cast<TextFile*>(context);
  if (file.writesBehind) return HandOver(file, length);
  int error = WriteAll(file, bytes, length);
  if (error == 0 && file.mayWriteBehind) {
    file.mayWriteBehind = false;
    file.writesBehind = StartWriteBehind(file);
  }
  return error;
}

int ReadFromFile(void* context, TextString& line, bool& got) {
  return ReadNextLine(*static_cast<TextFile*>(context), line, got);
}

void SetUpSink(TextFile& file) {
  if (file.writesBehind) EndWriteBehind(file);
  file.output = TextSink{};
  file.output.buffer = reinterpret_cast<char*>(file.buffer);
  file.output.capacity = TextFileBufferSize;
  file.output.drain = DrainToFile;
  file.output.context = &file;
  file.writesBackEarly = false;
  file.bytesWritten = file.writtenBackTo = 0;
  file.mayWriteBehind = false;
}

// Output to a regular file may be written behind the conversion.
void AllowWriteBehind(TextFile& file) {
  struct stat info;
  file.mayWriteBehind = file.usesThreads && fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Reading: the thread that reads on stops, and the file's own buffer is the
// one read into again.
void StopReading(TextFile& file) {
  if (file.readsAhead) EndReadAhead(file);
  file.mayReadAhead = false;
  file.bytes = file.buffer;
}

int Open(TextFile& file, int flags) {
  StopReading(file);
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
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (!file.writing) file.sizeAtOpening = info.st_size;
    file.mayWriteBehind = file.writing && file.usesThreads;
    file.mayReadAhead = !file.writing && file.usesThreads;
  }
  return 0;
}

}  // namespace

TextFile::TextFile() = default;

TextFile::~TextFile() {
  if (writesBehind) EndWriteBehind(*this);
  if (readsAhead) EndReadAhead(*this);
}

void BindFile(TextFile& file, const TextString& name) {
  StopReading(file);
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
  StopReading(file);
  if (file.fd >= 0) close(file.fd);
  file.position = file.filled = 0;
  file.ended = false;
  file.writing = true;
  file.lineGiven = false;
  SetUpSink(file);
  int error = OpenSafeOutput(CText(file.name), file.fd);
  file.writesBackEarly = error == 0 && SafeOutputKind() == OutputKind::Replacement;
  if (error == 0) AllowWriteBehind(file);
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
    stop = FindControl(file.bytes, stop, filled);
    if (stop < filled) {
      c = file.bytes[stop];
      if (c != CarriageReturn && c != LineFeed && c != EndOfFileMark) {
        // Another control character, part of the line: from here on only
        // the line's end is looked for.
        stop = FindLineEnd(file.bytes, stop + 1, filled);
        if (stop < filled) c = file.bytes[stop];
      }
    }
    // At most 255 characters are kept; the rest of a longer line is skipped.
    int take = stop - i;
    whole += take;
    if (take > MaxTextLength - length) take = MaxTextLength - length;
    std::memcpy(line.chars + length, file.bytes + i, static_cast<size_t>(take));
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
    // The buffer taken last stays readable (BytesAfterEndMark).
    if (file.readsAhead) EndReadAhead(file);
    struct stat info;
    if (file.sizeAtOpening >= 0 && fstat(file.fd, &info) == 0) file.sizeAtClose = info.st_size;
    close(file.fd);
    file.fd = -1;
    return 0;
  }
  DrainSink(file.output);
  int error = file.output.error;
  if (file.writesBehind) {
    int behindError = EndWriteBehind(file);
    if (error == 0) error = behindError;
  }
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
  if (file.writing || file.position >= file.filled || file.bytes[file.position] != EndOfFileMark) {
    return 0;
  }
  long long buffered = file.filled - file.position - 1;
  if (file.sizeAtOpening < 0) return buffered;
  long long consumed = file.bytesRead - (file.filled - file.position);
  long long after = file.sizeAtOpening - consumed - 1;
  return after > 0 ? after : 0;
}
