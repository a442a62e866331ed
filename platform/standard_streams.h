// Standard input and output as the NC and NCI files of a conversion run
// from the command line ("-" and "-o -"), and the folder questions of -o.
#pragma once

#include "platform/text_file.h"

// Binds the file to descriptor 0 for reading or 1 for writing, named for
// the error reports ("standard input", "standard output"). Closing it
// closes the descriptor.
void AttachStandardInput(TextFile& file);
void AttachStandardOutput(TextFile& file);

// True when standard input is the file of that name (device and inode).
bool StandardInputIs(const char* path);

// True when the name is an existing folder (links followed).
bool IsFolder(const char* path);
// Creates the folder (not its parents); 0 when it exists afterwards, or the
// system's error number.
int MakeFolder(const char* path);
