// Choosing the two files of a conversion: the NC and NCI name prompts on the
// title screen, name normalisation with the ".NCI" extension, the checks for
// a missing input, an output that is the input itself and an existing output,
// the three message-line routines, and opening both files.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/strings.h"
#include "platform/text_file.h"
#include "tui/keys.h"
#include "tui/ui.h"

// What an existing NCI file meets: the overwrite question, or the answer
// the command line gave (-y replaces it, -n leaves it and says so; an
// unattended run then ends with ExitNciKept).
enum class NciExistsAnswer { Ask, Replace, Keep };

// One run's negotiations: what the command line decided, the key that ended
// the last prompt or question, and the names negotiated last. The program
// run owns it and hands it to every negotiation, so the second one starts
// from what the first left.
struct Negotiation {
  // The key that ended the last prompt or question. Besides the key codes
  // it carries 72 (Up) to force both prompts to be shown again, and NoKey
  // after a successful negotiation.
  KeyCode lastKey = KeyEnter;
  // Unattended: the prompts are skipped while both names are usable.
  bool batchMode = false;
  NciExistsAnswer nciExistsAnswer = NciExistsAnswer::Ask;
  // -q: the notice of a kept NCI file stays off stderr.
  bool quietRun = false;
  // Full paths. After Opened, ncFileName is the NC file as named (extension
  // kept) and nciFileName ends in ".NCI".
  TextString ncFileName;
  TextString nciFileName;
  // A key the prompts do not use, offered to the program run (the list of
  // the last conversion's diagnostics) with extraKeyContext: true when it
  // took the key; it sets inputEnded when the input ended while it had the
  // keys.
  bool (*extraKey)(void* context, Ui& ui, KeyCode key, bool& inputEnded) = nullptr;
  void* extraKeyContext = nullptr;
};

// How a negotiation ended. Failed and InputEnded end the program with exit
// code 1, NciKept with ExitNciKept; its top level does that (and reports
// the ended input and the kept file).
enum class NegotiationEnd : uint8_t {
  Opened,      // files.nc is open for reading, files.nci created empty; lastKey NoKey
  Cancelled,   // Esc in a prompt (lastKey 27); nothing is open
  Failed,      // a file could not be opened: the message line said so, Esc was pressed
  InputEnded,  // the input ended while a key was awaited
  NciKept      // unattended with -n: the existing NCI file stays (ExitNciKept)
};
// How the message line and the report name an NCI file that -n keeps.
inline constexpr std::string_view NciKeptNotice = "Exists, Not Replaced (-n):";

// Takes the proposed names (command-line arguments, empty when missing),
// prompts as needed and opens both files (the caller's pair, bound to the
// negotiated names).
NegotiationEnd NegotiateFiles(Ui& ui, Negotiation& negotiation, ConversionFiles& files,
                              std::string_view ncName, std::string_view nciName);

// One prompt on row 5 (NC) or row 6 (NCI); leaves its ending key in
// negotiation.lastKey.
// False when the input ended.
bool PromptFileName(Ui& ui, Negotiation& negotiation, TextString& name, std::string_view caption,
                    int row);

// The message-line routines. Each text also goes to stderr as one line, so
// an unattended run says why it stopped. FatalError waits for Esc: Failed,
// or InputEnded; the others return false when the input ended.
NegotiationEnd FatalError(Ui& ui, std::string_view text);
bool ShowNotice(Ui& ui, std::string_view name, std::string_view text);
// The same with the system's reason after the name ("Can Not Read NAME:
// Permission denied").
bool ShowNoticeWithReason(Ui& ui, std::string_view name, std::string_view text, int errorNumber);
// The same with any text after the name.
bool ShowNoticeAfterName(Ui& ui, std::string_view name, std::string_view text,
                         std::string_view after);
bool AskOverwrite(Ui& ui, Negotiation& negotiation, std::string_view name);

bool FileExists(const TextString& name);
bool HasWildcard(const TextString& name);

// The extension every NCI name gets, whatever extension was typed.
inline constexpr std::string_view NciExtension = ".NCI";

// A name in its final form: the full path, its extension as typed (NC form)
// or replaced by ".NCI" (NCI form); with starForEmpty an empty file name part
// becomes "*". False when the result would be longer than 255 characters;
// name then holds the first 255 of them.
bool NormaliseName(TextString& name, bool nciForm, bool starForEmpty);
