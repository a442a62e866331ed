/*
 * Opens and closes a conversion's output through a SafeOutput, and answers questions of size,
 * reading progress and stderr. OpenReplacing comes first, the TextFile's sink then takes the data,
 * and CloseReplacing commits or abandons it. One atomic flag holds the progress line's state
 * between calls.
 */
#include "platform/batch_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> progressLineShown{false};

}  // namespace

void NoteProgressLine(bool shown) {
  progressLineShown.store(shown);
}

bool ProgressLineShown() {
  return progressLineShown.load();
}

int OpenReplacing(TextFile& file, SafeOutput& output) {
  BindFile(file, file.name);
  file.writing = true;
  int error = OpenSafeOutput(output, CText(file.name), file.fd);
  file.writesBackEarly = error == 0 && output.kind == OutputKind::Replacement;
  return error;
}

int CloseReplacing(TextFile& file, SafeOutput& output) {
  DrainSink(file.output);
  int error = file.output.error;
  int fd = file.fd;
  // Cleared before either outcome, so BytesTaken returns 0 from here on.
  file.fd = -1;
  if (error != 0) {
    close(fd);
    AbandonSafeOutput(output);
    return error;
  }
  return CommitSafeOutput(output);
}

int64_t FileSizeOf(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

int64_t BytesTaken(const TextFile& file) {
  if (file.fd < 0) return 0;
  off_t offset = lseek(file.fd, 0, SEEK_CUR);
  if (offset < 0) return 0;
  // With offset 4096, filled 4096 and position 100, 3996 bytes are still unread, so 100 are taken.
  return static_cast<int64_t>(offset) - (file.filled - file.position);
}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) != 0;
}

void WriteToStandardError(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(STDERR_FILENO, text.data() + done, text.size() - done);
    // An interrupted write is retried; another failure drops the rest of the text.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}
