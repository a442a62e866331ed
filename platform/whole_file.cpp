/*
 * Writes a buffer to a file with direct system calls, reads a clock for timing, and throws away a
 * conversion's output.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/safe_output.h"
#include "platform/text_file.h"

int WriteWholeFile(const std::string& name, std::string_view bytes) {
  int fd;
  do {
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may change errno.
      int error = errno;
      close(fd);
      return error;
    }
    done += static_cast<size_t>(put);
  }
  // An interrupted close counts as done; closing again could hit a descriptor number already
  // reused.
  if (close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void DiscardOutput(TextFile& file) {
  if (file.fd < 0) return;
  int fd = file.fd;
  // A second call now returns at once, and the buffered text is forgotten rather than written.
  file.fd = -1;
  file.output.filled = 0;
  close(fd);
  if (fd != SafeOutputFd()) return;
  // The kind is taken before the output is abandoned, since it decides whether the name is
  // removed.
  OutputKind kind = SafeOutputKind();
  AbandonSafeOutput();
  if (kind == OutputKind::InPlace) unlink(CText(file.name));
}
