// What converting many files at once asks of the system beside opening
// them: their sizes, how far a reading has got, and whether stderr is a
// terminal for the progress line.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/safe_output.h"
#include "platform/text_file.h"

// The file (bound to its full name) opened as a conversion's output through
// its own safe output, for one thread's file of many. 0 or the error number.
int OpenReplacing(TextFile& file, SafeOutput& output);
// Drains the file's sink and, when everything was written, gives the new
// file its name (synced); otherwise the temporary file goes and an existing
// file stays as it was. 0 or the error number of the first failure.
int CloseReplacing(TextFile& file, SafeOutput& output);

// The size of the file in bytes, or -1 when it cannot be asked.
int64_t FileSizeOf(const char* path);
// The bytes of the file the reader has taken so far (the system's offset
// less what the read buffer still holds).
int64_t BytesTaken(const TextFile& file);
bool StandardErrorIsTerminal();
// Whether the progress line stands on the terminal now: a signal's line
// clears it first. Read by the signal handler.
void NoteProgressLine(bool shown);
bool ProgressLineShown();
// Writes all of the text to stderr at once (the progress line and each
// file's report must not be torn by another thread's).
void WriteToStandardError(std::string_view text);
