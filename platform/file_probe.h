// Questions about files that the name checks ask before anything is opened
// for good: whether a name can be read, and whether two names are one file.
#pragma once

// True when the file can be opened for reading and is not a directory; it is
// closed again at once. Opening never waits; a FIFO is not opened at all (a
// FIFO without a writer counts when its permissions allow reading).
bool CanOpenForReading(const char* path);
// True when the name exists and is not a directory, whether or not it can
// be read (an output that cannot be read is still a file to ask about); a
// dangling symbolic link counts too (writing would create what it names).
bool ExistsAsFile(const char* path);
// Why CanOpenForReading says no: ENOENT for a name that is not there, else
// the system's error number (EACCES, ELOOP, EISDIR for a folder ...); 0
// when the file can be read after all.
int ReadingError(const char* path);
// True when both names exist and name the same file (device and inode), also
// through symbolic or hard links.
bool SameFile(const char* first, const char* second);

// What tells whether a file is still the one that was read: its device and
// inode, size and modification time. Only a regular file can be read again
// as it was (a pipe, a terminal or a device gives other bytes next time).
struct FileStamp {
  bool regular = false;
  unsigned long long device = 0, inode = 0;
  long long size = -1;
  long long modifiedSeconds = 0, modifiedNanoseconds = 0;
};
// Of an open file, or of a name (links followed); regular is false when the
// file cannot be asked about.
FileStamp StampOfOpenFile(int fd);
FileStamp StampOfName(const char* path);
// True when both are regular files and the same in every field.
bool SameStamp(const FileStamp& a, const FileStamp& b);
