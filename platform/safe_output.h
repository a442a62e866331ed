// The NCI file of a conversion (and the SVG file of its preview), replaced
// safely: the bytes go into a new temporary file in the target's folder,
// which takes the target's name only once everything has been written,
// flushed and synced. Until then an existing file of that name stays as it
// was, and a failed or interrupted conversion leaves no temporary file
// behind.
//
// Not every output can be replaced so:
// - a symbolic link: the file it points to is replaced, the link is kept
//   (a dangling link gets the file it points to);
// - a device, named pipe or other special file (/dev/null, /dev/stdout) is
//   written directly, as a stream;
// - a folder that takes no new file while the target itself is writable:
//   the target is emptied and written in place (not protected);
// - a hard-linked target gets a new file: its other names keep the old one.
#pragma once

#include <limits.h>

#include <atomic>
#include <string>

enum class OutputKind {
  None,         // no output open
  Replacement,  // a temporary file renamed over the target at the end
  InPlace,      // the target emptied and written in place
  Direct,       // a device, pipe or other special file, written as a stream
};

// One output being replaced. The functions without one work on the
// program's own output (its NCI file); many files converted at once each
// have their own, one a thread, and each SVG preview has its own beside
// its NCI file's. Every temporary file of every output is removed by
// RemoveSafeOutputFromSignal.
struct SafeOutput {
  static constexpr size_t ShownNameRoom = 1024;
  std::atomic<OutputKind> kind{OutputKind::None};  // read by a signal handler too
  int fd = -1;
  std::string target;  // the file that is replaced (links followed)
  std::string folder;
  // Read by a signal handler: fixed arrays, NUL-terminated; the path counts
  // only while temporaryLive is set.
  char temporaryPath[PATH_MAX] = {};
  char shownName[ShownNameRoom] = {};
  std::atomic<int> temporaryLive{0};
  int registrySlot = -1;  // where the signal handler finds it
};

int OpenSafeOutput(SafeOutput& output, const char* name, int& fd);
int CommitSafeOutput(SafeOutput& output);
// Starts writing back count bytes at offset of a file being written, so
// that the sync of its commit waits for less. A hint: a failure to write
// shows at the sync.
void StartWriteBack(int fd, uint64_t offset, uint64_t count);
void AbandonSafeOutput(SafeOutput& output);

// Opens the output for the name (a full path): fd is the descriptor the
// records are written to. 0, or the system's error number of the opening
// that failed (a write-protected target: that of opening it for writing).
int OpenSafeOutput(const char* name, int& fd);
// An output the caller opened itself (standard output): written directly,
// and named so in the line a signal handler writes.
void NoteDirectOutput(const char* shownName, int fd);
// After the last record has been written and flushed to fd: syncs and
// closes the file and, for a replacement, renames it over the target and
// syncs the folder. 0, or the error number; on a failure the temporary file
// is removed and the target is left as it was.
int CommitSafeOutput();
// Forgets the output; a temporary file is removed (the descriptor is the
// caller's to close). Used on every end that is not a commit.
void AbandonSafeOutput();
// The same for a signal handler: only removes the temporary files, those
// of every output open at the moment (async-signal-safe).
void RemoveSafeOutputFromSignal();

// The program's second output: the SVG preview of its one conversion,
// written beside the NCI file (both are open while the conversion runs).
SafeOutput& ProgramPreviewOutput();
// Forgets both of the program's outputs, removing their temporary files
// (the program's every end that is not a commit).
void AbandonProgramOutputs();
// The output the line of a signal handler names: the program's output
// while it is open, else its preview's (kind None when neither is).
const SafeOutput& ShownOutput();

OutputKind SafeOutputKind();
int SafeOutputFd();
// The target as named (NUL-terminated, control characters escaped), for the
// one line a signal handler writes; empty when no output is open.
const char* SafeOutputShownName();
// The temporary file's path while one exists, else empty (for tests).
const char* SafeOutputTemporaryPath();
