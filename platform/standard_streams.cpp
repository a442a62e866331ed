/*
 * Binds text files to descriptors 0 and 1 through one shared helper, and answers questions about
 * paths from what stat reports.
 */
#include "platform/standard_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/safe_output.h"

namespace {

void Attach(TextFile& file, int fd, const char* name) {
  BindFile(file, MakeText(name));
  file.fd = fd;
  file.writing = fd == STDOUT_FILENO;
}

}  // namespace

void AttachStandardInput(TextFile& file) {
  Attach(file, STDIN_FILENO, "standard input");
}

void AttachStandardOutput(TextFile& file) {
  Attach(file, STDOUT_FILENO, "standard output");
  NoteDirectOutput("on standard output", STDOUT_FILENO);
}

bool StandardInputIs(const char* path) {
  struct stat input, named;
  if (fstat(STDIN_FILENO, &input) != 0 || stat(path, &named) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return input.st_dev == named.st_dev && input.st_ino == named.st_ino;
}

bool IsFolder(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

int MakeFolder(const char* path) {
  if (mkdir(path, 0777) == 0) return 0;
  // Saved first, because the stat call in IsFolder may overwrite errno.
  int error = errno;
  // A plain file of that name also gives EEXIST, which is then returned.
  return error == EEXIST && IsFolder(path) ? 0 : error;
}
