#include "platform/file_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool CanOpenForReading(const char* path) {
  struct stat named;
  if (stat(path, &named) != 0 || S_ISDIR(named.st_mode)) return false;
  // A FIFO is asked, not opened: opening and closing it would release a
  // writer waiting for its reader, whose write then breaks or is lost, and
  // the real opening afterwards would wait for a writer that has gone.
  if (S_ISFIFO(named.st_mode)) return access(path, R_OK) == 0;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool readable = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  close(fd);
  return readable;
}

bool ExistsAsFile(const char* path) {
  struct stat info;
  if (stat(path, &info) == 0) return !S_ISDIR(info.st_mode);
  // A dangling symbolic link: writing would create the file it names.
  return lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

bool SameFile(const char* first, const char* second) {
  struct stat a;
  struct stat b;
  if (stat(first, &a) != 0 || stat(second, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int ReadingError(const char* path) {
  struct stat named;
  if (stat(path, &named) != 0) return errno;
  if (S_ISDIR(named.st_mode)) return EISDIR;
  if (S_ISFIFO(named.st_mode)) return access(path, R_OK) == 0 ? 0 : errno;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

namespace {

FileStamp StampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.regular = S_ISREG(info.st_mode);
  stamp.device = static_cast<unsigned long long>(info.st_dev);
  stamp.inode = static_cast<unsigned long long>(info.st_ino);
  stamp.size = static_cast<long long>(info.st_size);
  stamp.modifiedSeconds = static_cast<long long>(info.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<long long>(info.st_mtim.tv_nsec);
  return stamp;
}

}  // namespace

FileStamp StampOfOpenFile(int fd) {
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return FileStamp{};
  return StampOf(info);
}

FileStamp StampOfName(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return FileStamp{};
  return StampOf(info);
}

bool SameStamp(const FileStamp& a, const FileStamp& b) {
  return a.regular && b.regular && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds;
}
