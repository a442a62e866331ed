// Choosing the two files of a conversion: the NC and NCI name prompts on the
// title screen, name normalisation with the ".NCI" extension, the checks for
// a missing input, an output that is the input itself and an existing output,
// the three message-line routines, and opening both files.
#pragma once

#include <cstdint>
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

// How a negotiation ended. Failed and InputEnded end the program with exit
// code 1, NciKept with ExitNciKept; its top level does that (and reports
// the ended input and the kept file).
enum class NegotiationEnd : uint8_t {
  Opened,      // ncFile is open for reading, nciFile created empty; lastKey NoKey
  Cancelled,   // Esc in a prompt (lastKey 27); nothing is open
  Failed,      // a file could not be opened: the message line said so, Esc was pressed
  InputEnded,  // the input ended while a key was awaited
  NciKept      // unattended with -n: the existing NCI file stays (ExitNciKept)
};
// How the message line and the report name an NCI file that -n keeps.
inline constexpr std::string_view NciKeptNotice = "Exists, Not Replaced (-n):";

// Takes the proposed names (command-line arguments, empty when missing),
// prompts as needed and opens both files.
NegotiationEnd NegotiateFiles(std::string_view ncName, std::string_view nciName);

// One prompt on row 5 (NC) or row 6 (NCI); leaves its ending key in lastKey.
// False when the input ended.
bool PromptFileName(TextString& name, std::string_view caption, int row);

// The message-line routines. Each text also goes to stderr as one line, so
// an unattended run says why it stopped. FatalError waits for Esc: Failed,
// or InputEnded; the others return false when the input ended.
NegotiationEnd FatalError(std::string_view text);
bool ShowNotice(std::string_view name, std::string_view text);
bool AskOverwrite(std::string_view name);

bool FileExists(const TextString& name);
bool HasWildcard(const TextString& name);

// A name in its final form: the full path, its extension as typed (NC form)
// or replaced by ".NCI" (NCI form); with starForEmpty an empty file name part
// becomes "*". False when the result would be longer than 255 characters;
// name then holds the first 255 of them.
bool NormaliseName(TextString& name, bool nciForm, bool starForEmpty);
