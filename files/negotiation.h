// Choosing the two files of a conversion: the NC and NCI name prompts on the
// title screen, name normalisation with the ".NCI" extension, the checks for
// a missing input, an output that is the input itself and an existing output,
// the three message-line routines, and opening both files.
#pragma once

#include <string_view>

#include "base/strings.h"
#include "tui/keys.h"

// The key that ended the last prompt, question or picker. Besides the key
// codes it carries 72 (Up) to force both prompts to be shown again, and
// NoKey after a successful negotiation.
extern KeyCode lastKey;
// Read here to skip the prompts while both names are usable; set by the
// program run from its third argument.
extern bool batchMode;

// What an existing NCI file meets: the overwrite question, or the answer
// the command line gave (-y replaces it, -n leaves it and says so; an
// unattended run then ends with ExitNciKept). quietRun (-q) keeps that
// notice off stderr.
enum class NciExistsAnswer { Ask, Replace, Keep };
extern NciExistsAnswer nciExistsAnswer;
extern bool quietRun;

// Full paths of the current negotiation. On a true return ncFileName is the
// NC file as named (extension kept) and nciFileName ends in ".NCI".
extern TextString ncFileName;
extern TextString nciFileName;

void ResetNegotiation();

// Takes the proposed names (command-line arguments, empty when missing),
// prompts as needed and opens both files. True: ncFile is open for reading
// and nciFile created empty for writing, lastKey is NoKey. False: the user
// pressed Esc in a prompt (lastKey 27) and nothing is open. A file that
// cannot be opened ends the program (FatalError).
bool NegotiateFiles(std::string_view ncName, std::string_view nciName);

// One prompt on row 5 (NC) or row 6 (NCI); leaves its ending key in lastKey.
void PromptFileName(TextString& name, std::string_view caption, int row);

// The message-line routines. Each text also goes to stderr as one line, so
// an unattended run says why it stopped.
[[noreturn]] void FatalError(std::string_view text);
void ShowNotice(std::string_view name, std::string_view text);
void AskOverwrite(std::string_view name);

bool FileExists(const TextString& name);
bool HasWildcard(const TextString& name);

// A name in its final form: the full path, its extension as typed (NC form)
// or replaced by ".NCI" (NCI form); with starForEmpty an empty file name part
// becomes "*". False when the result would be longer than 255 characters;
// name then holds the first 255 of them.
bool NormaliseName(TextString& name, bool nciForm, bool starForEmpty);
