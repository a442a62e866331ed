#include "platform/safe_output.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/report_text.h"

namespace {

constexpr int MaxLinksFollowed = 40;
// The temporary file's name is the target's, hidden and marked; a long name
// gives up its end so that the temporary name stays within the system's
// limit of 255 bytes.
constexpr size_t TemporaryNameKept = 200;

// Many outputs at once: a signal handler finds each live temporary file
// here. A slot holds an output from its temporary file's creation until the
// file is renamed or removed; the outputs outlive the threads that use them.
// Room for the NCI file and the preview of each of up to 1,024 threads
// converting at once, and the program's own two.
constexpr int RegistrySlots = 2100;
std::atomic<SafeOutput*> registry[RegistrySlots];

// A signal handler reads them: they must need no lock.
static_assert(std::atomic<OutputKind>::is_always_lock_free);
static_assert(std::atomic<SafeOutput*>::is_always_lock_free);

SafeOutput programOutput;
SafeOutput previewOutput;
std::atomic<unsigned> temporaryCounter{0};

void Register(SafeOutput& output) {
  if (output.registrySlot >= 0) return;
  for (int slot = 0; slot < RegistrySlots; ++slot) {
    SafeOutput* empty = nullptr;
    if (registry[slot].compare_exchange_strong(empty, &output)) {
      output.registrySlot = slot;
      return;
    }
  }
}

void Unregister(SafeOutput& output) {
  if (output.registrySlot < 0) return;
  registry[output.registrySlot].store(nullptr);
  output.registrySlot = -1;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a name finally stands for: a symbolic link in the last place is
// followed, again and again, a relative link text taken from the link's
// folder. False for a loop, which the direct opening then reports.
bool FollowLinks(std::string& path) {
  for (int followed = 0; followed <= MaxLinksFollowed; ++followed) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    char text[PATH_MAX];
    ssize_t length = readlink(path.c_str(), text, sizeof text - 1);
    if (length <= 0) return true;
    std::string linked(text, static_cast<size_t>(length));
    if (linked[0] == '/') {
      path = linked;
    } else {
      std::string folder = FolderOf(path);
      path = (folder == "/" ? "" : folder) + "/" + linked;
    }
  }
  return false;
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A new file beside the target, created exclusively. -1 with errno set when
// the folder takes none.
int CreateTemporary(SafeOutput& output) {
  std::string base = output.target.substr(output.target.rfind('/') + 1);
  if (base.size() > TemporaryNameKept) base.resize(TemporaryNameKept);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char mark[48];
    std::snprintf(mark, sizeof mark, ".%ld-%u.tmp", static_cast<long>(getpid()),
                  temporaryCounter.fetch_add(1));
    // One allocation, whatever the mark's length.
    std::string path;
    path.reserve(output.folder.size() + base.size() + sizeof mark + 2);
    path.append(output.folder == "/" ? "" : output.folder).append("/.").append(base).append(mark);
    if (path.size() >= sizeof output.temporaryPath) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(output.temporaryPath, path.c_str(), path.size() + 1);
    // Registered before it exists: a signal between the two removes at
    // most a name that is not there.
    Register(output);
    output.temporaryLive = 1;
    int fd = OpenRetrying(output.temporaryPath, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) return fd;
    int error = errno;
    output.temporaryLive = 0;
    output.temporaryPath[0] = '\0';
    errno = error;
    if (error != EEXIST) return -1;
  }
  return -1;
}

void RemoveTemporary(SafeOutput& output) {
  if (!output.temporaryLive) return;
  unlink(output.temporaryPath);
  output.temporaryLive = 0;
  output.temporaryPath[0] = '\0';
}

void Forget(SafeOutput& output) {
  Unregister(output);
  output.kind = OutputKind::None;
  output.fd = -1;
  // Their memory goes too: every opening allocates alike.
  std::string().swap(output.target);
  std::string().swap(output.folder);
  output.shownName[0] = '\0';
}

int Opened(SafeOutput& output, OutputKind kind, int fd, int& result) {
  output.kind = kind;
  output.fd = fd;
  result = fd;
  return 0;
}

// Today's opening: the name created or emptied and written directly.
int OpenDirect(SafeOutput& output, OutputKind kind, int& result) {
  int fd = OpenRetrying(output.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    int error = errno;
    Forget(output);
    return error;
  }
  return Opened(output, kind, fd, result);
}

}  // namespace

int OpenSafeOutput(SafeOutput& output, const char* name, int& fd) {
  AbandonSafeOutput(output);
  fd = -1;
  std::string shown = EscapeControls(name);
  if (shown.size() >= SafeOutput::ShownNameRoom) shown.resize(SafeOutput::ShownNameRoom - 1);
  std::memcpy(output.shownName, shown.c_str(), shown.size() + 1);
  output.target = name;
  // A device or pipe, whatever its links look like (/dev/stdout names a
  // pipe by a link whose text is no path), is opened by its name.
  struct stat info;
  if (stat(name, &info) == 0 && !S_ISREG(info.st_mode)) {
    return OpenDirect(output, OutputKind::Direct, fd);
  }
  if (!FollowLinks(output.target)) output.target = name;
  output.folder = FolderOf(output.target);

  if (stat(output.target.c_str(), &info) != 0) {
    // A new file; where the folder takes no new file, or the name cannot
    // be reached, the direct opening reports why as it always did.
    if (errno != ENOENT) return OpenDirect(output, OutputKind::Direct, fd);
    int created = CreateTemporary(output);
    if (created < 0) return OpenDirect(output, OutputKind::InPlace, fd);
    return Opened(output, OutputKind::Replacement, created, fd);
  }
  if (!S_ISREG(info.st_mode)) return OpenDirect(output, OutputKind::Direct, fd);

  // An existing file: it must be writable, as it had to be when it was
  // emptied in place; opening it so changes nothing yet.
  int existing = OpenRetrying(output.target.c_str(), O_WRONLY, 0);
  if (existing < 0) {
    int error = errno;
    Forget(output);
    return error;
  }
  int created = CreateTemporary(output);
  if (created < 0) {
    if (ftruncate(existing, 0) != 0) {
      int error = errno;
      close(existing);
      Forget(output);
      return error;
    }
    return Opened(output, OutputKind::InPlace, existing, fd);
  }
  close(existing);
  // The replacement keeps the replaced file's permissions and, where the
  // program may give them (as root), its owner and group. Owner first: a
  // change of owner clears the set-user and set-group bits.
  if (geteuid() == 0 && fchown(created, info.st_uid, info.st_gid) != 0) {
    // Not every file system has owners (a FAT stick); the file stays ours.
  }
  fchmod(created, info.st_mode & 07777);
  return Opened(output, OutputKind::Replacement, created, fd);
}

void NoteDirectOutput(const char* shownName, int fd) {
  SafeOutput& output = programOutput;
  AbandonSafeOutput(output);
  std::string shown = EscapeControls(shownName);
  if (shown.size() >= SafeOutput::ShownNameRoom) shown.resize(SafeOutput::ShownNameRoom - 1);
  std::memcpy(output.shownName, shown.c_str(), shown.size() + 1);
  output.kind = OutputKind::Direct;
  output.fd = fd;
}

void StartWriteBack(int fd, uint64_t offset, uint64_t count) {
  (void)sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(count),
                        SYNC_FILE_RANGE_WRITE);
}

int CommitSafeOutput(SafeOutput& output) {
  if (output.kind == OutputKind::None) return 0;
  int fd = output.fd;
  OutputKind kind = output.kind;
  output.fd = -1;
  if (kind != OutputKind::Replacement) {
    Forget(output);
    // A failed close of a written file can mean a lost tail: a write error.
    if (close(fd) != 0 && errno != EINTR) return errno;
    return 0;
  }
  int error = 0;
  if (fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && errno != EINTR && error == 0) error = errno;
  if (error == 0 && rename(output.temporaryPath, output.target.c_str()) != 0) error = errno;
  if (error != 0) {
    RemoveTemporary(output);
    Forget(output);
    return error;
  }
  output.temporaryLive = 0;
  output.temporaryPath[0] = '\0';
  // The new name lasts only once the folder holding it is on the disk.
  int folder = OpenRetrying(output.folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (folder >= 0) {
    if (fsync(folder) != 0 && errno != EINVAL) error = errno;
    close(folder);
  }
  Forget(output);
  return error;
}

void AbandonSafeOutput(SafeOutput& output) {
  RemoveTemporary(output);
  Forget(output);
}

int OpenSafeOutput(const char* name, int& fd) {
  return OpenSafeOutput(programOutput, name, fd);
}

int CommitSafeOutput() {
  return CommitSafeOutput(programOutput);
}

void AbandonSafeOutput() {
  AbandonSafeOutput(programOutput);
}

void RemoveSafeOutputFromSignal() {
  for (std::atomic<SafeOutput*>& slot : registry) {
    SafeOutput* output = slot.load();
    if (output != nullptr && output->temporaryLive) unlink(output->temporaryPath);
  }
}

OutputKind SafeOutputKind() {
  return programOutput.kind;
}

int SafeOutputFd() {
  return programOutput.fd;
}

const char* SafeOutputShownName() {
  return programOutput.shownName;
}

SafeOutput& ProgramPreviewOutput() {
  return previewOutput;
}

void AbandonProgramOutputs() {
  AbandonSafeOutput(programOutput);
  AbandonSafeOutput(previewOutput);
}

const SafeOutput& ShownOutput() {
  return programOutput.kind != OutputKind::None ? programOutput : previewOutput;
}

const char* SafeOutputTemporaryPath() {
  return programOutput.temporaryLive ? programOutput.temporaryPath : "";
}
