#include "files/negotiation.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/utf8.h"
#include "files/picker.h"
#include "platform/console.h"
#include "platform/file_probe.h"
#include "platform/keyboard.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"
#include "platform/text_file.h"
#include "tui/input_field.h"
#include "tui/mouse.h"
#include "tui/screen.h"

namespace {

constexpr int NcRow = 5;
constexpr int NciRow = 6;
constexpr int MessageRow = 8;
constexpr int FieldEndColumn = 79;
constexpr std::string_view NcCaption = " NC Filename: ";
constexpr std::string_view NciCaption = "NCI Filename: ";
constexpr std::string_view PressEsc = " Press <ESC>...";

// A name being negotiated. tooLong stays set while the text is a cut of a
// longer name: normalising the cut again would make it look usable.
struct NameInProgress {
  TextString text;
  bool tooLong;
};

// The message line holds columns 2 to 79. A path is often longer than that:
// on screen the name gives up its head (marked "...") so that its end, where
// the file's own name is, and the whole question or notice stay on the row
// instead of running over the frame and the rows below. The report on
// stderr keeps the full name.
void ShowMessage(Ui& ui, std::string_view before, std::string_view name, std::string_view after) {
  constexpr std::string_view Cut = "...";
  const int room = FieldEndColumn - 1;
  std::string shown(name);
  // Cells, not bytes: a UTF-8 name shows as characters and gives up whole ones.
  int nameRoom = room - TextCells(before) - TextCells(after);
  if (TextCells(name) > nameRoom && nameRoom > static_cast<int>(Cut.size())) {
    CellCut tail = TailInCells(name, nameRoom - static_cast<int>(Cut.size()));
    shown =
        std::string(Cut) + std::string(name.substr(name.size() - static_cast<size_t>(tail.bytes)));
  }
  WriteTextAt(ui.screen, 2, MessageRow, ui.colors.message, room,
              std::string(before) + shown + std::string(after));
  if (!TerminalAttached()) {
    ReportMessage(std::string(before) + std::string(name) + std::string(after));
  }
  Beep(ui, 1000, 125);
}

// The end of a negotiation that cannot go on: the message waits for Esc,
// then the program ends (its top level does that).
NegotiationEnd FatalMessage(Ui& ui, std::string_view before, std::string_view name) {
  ShowMessage(ui, before, name, PressEsc);
  if (!WaitForEsc(ui)) return NegotiationEnd::InputEnded;
  ui.screen.outputAttribute = 7;
  ClearOutputWindow(ui.screen);
  return NegotiationEnd::Failed;
}

// The NCI name in its final form has no name part: "folder/" + ".NCI".
bool NciNameMissing(const TextString& nciName) {
  std::string_view name = View(nciName);
  return name.size() > NciExtension.size() && name.ends_with(NciExtension) &&
         name[name.size() - NciExtension.size() - 1] == '/';
}

void Normalise(NameInProgress& name, bool nciForm, bool starForEmpty) {
  if (!NormaliseName(name.text, nciForm, starForEmpty)) name.tooLong = true;
}

// False when the input ended.
bool Prompt(Ui& ui, Negotiation& n, NameInProgress& name, std::string_view caption, int row) {
  // A batch run stops here only for a name it cannot use as given; headless,
  // nothing else would say which name that was.
  if (n.batchMode && !TerminalAttached()) {
    std::string_view shown = caption.substr(caption.find_first_not_of(' '));
    ReportMessage(std::string(shown) + std::string(View(name.text)));
  }
  TextString before = name.text;
  if (!PromptFileName(ui, n, name.text, caption, row)) return false;
  if (!(name.text == before)) name.tooLong = false;
  return true;
}

void ShowAccepted(Ui& ui, const NameInProgress& name, std::string_view caption, int row) {
  TextString shown = MakeText(caption);
  AppendText(shown, View(name.text));
  // A long path would run on into the next rows, over the frame and the
  // separator line that nothing draws again; the row ends at column 79.
  WriteTextAt(ui.screen, 2, row, ui.colors.normal, FieldEndColumn - 1, View(shown));
}

// One name's turn: prompted for when its name part is "*" (typed so, or
// left empty), when the user moved between the prompts, or whenever the run
// is interactive; then put in its final form and shown. False when the
// input ended.
bool NegotiateName(Ui& ui, Negotiation& n, NameInProgress& name, bool nciForm,
                   std::string_view caption, int row) {
  Normalise(name, nciForm, true);
  if (View(SplitPath(name.text).name) == "*" || n.lastKey == ScanUp || n.lastKey == ScanDown ||
      !n.batchMode) {
    if (!Prompt(ui, n, name, caption, row)) return false;
  }
  Normalise(name, nciForm, false);
  ShowAccepted(ui, name, caption, row);
  return true;
}

// The message line names the file only; headless, the system's reason goes
// on its own line too, or a missing folder, a folder in the file's place and
// a write-protected file would all read the same.
NegotiationEnd OpeningFailed(Ui& ui, const TextString& name, int errorNumber) {
  ReportMessage(FailureText(View(name), errorNumber));
  return FatalMessage(ui, "ERROR Opening ", View(name));
}

// -n in the prompts: the file stays, the notice is shown and the names can
// be changed. False when the input ended at the notice.
bool KeepExistingNci(Ui& ui, Negotiation& n, std::string_view name) {
  if (!ShowNotice(ui, name, NciKeptNotice)) return false;
  n.lastKey = ScanUp;
  return true;
}

NegotiationEnd OpenBothFiles(Ui& ui, const Negotiation& n, ConversionFiles& files) {
  BindFile(files.nc, n.ncFileName);
  BindFile(files.nci, n.nciFileName);
  SetFileBuffer(files.nc, 1024);
  SetFileBuffer(files.nci, 1024);
  if (int error = OpenForReading(files.nc); error != 0)
    return OpeningFailed(ui, n.ncFileName, error);
  if (int error = CreateReplacing(files.nci); error != 0)
    return OpeningFailed(ui, n.nciFileName, error);
  return NegotiationEnd::Opened;
}

}  // namespace

bool NormaliseName(TextString& name, bool nciForm, bool starForEmpty) {
  std::string full = ExpandPathUncut(View(name));
  if (full.size() > MaxTextLength) {
    SetText(name, full);
    return false;
  }
  const PathParts parts = SplitPath(MakeText(full));
  std::string result(View(parts.dir));
  if (parts.name.length == 0 && starForEmpty) {
    result += '*';
  } else {
    result += View(parts.name);
  }
  result += nciForm ? NciExtension : View(parts.ext);
  SetText(name, result);
  return result.size() <= MaxTextLength;
}

bool HasWildcard(const TextString& name) {
  return FindChar(name, '*') >= 0 || FindChar(name, '?') >= 0;
}

bool FileExists(const TextString& name) {
  if (name.length == 0 || HasWildcard(name)) return false;
  TextString path = name;
  return CanOpenForReading(CText(path));
}

bool PromptFileName(Ui& ui, Negotiation& n, TextString& name, std::string_view caption, int row) {
  const int fieldColumn = static_cast<int>(caption.size()) + 2;
  for (;;) {
    WriteAt(ui.screen, 2, row, ui.colors.normal, 0, caption);
    ui.clearOnFirstKey = true;
    KeyCode key = NoKey;
    name = EditField(ui, fieldColumn, row, ui.colors.field, FieldEndColumn,
                     fieldColumn + name.length, name, key);
    if (ReadEnded(ui, key)) return false;
    if (n.extraKey != nullptr) {
      bool inputEnded = false;
      if (n.extraKey(n.extraKeyContext, ui, key, inputEnded)) {
        if (inputEnded) return false;
        continue;
      }
    }
    n.lastKey = key;
    if (n.lastKey == ScanF1) {
      name = SplitPath(name).dir;
      AppendText(name, row == NcRow ? "*.*" : "*.NCI");
    }
    if (HasWildcard(name) && n.lastKey == KeyEnter) {
      SaveScreen(ui.screen, ui.saved);
      PickedFile picked = PickFile(ui, 5, 10, 75, 19, fieldColumn, FieldEndColumn, row, name);
      if (picked.inputEnded) return false;
      name = picked.path;
      n.lastKey = picked.cancelled ? NoKey : KeyEnter;
      RestoreScreen(ui.screen, ui.saved);
      DisableMouse(ui.mouse);
    }
    if (n.lastKey == KeyEnter || n.lastKey == KeyEsc || n.lastKey == ScanUp ||
        n.lastKey == ScanDown)
      break;
  }
  // The NCI prompt always follows the NC prompt, also in batch mode.
  if (row == NcRow && n.lastKey == KeyEnter) n.lastKey = ScanUp;
  return true;
}

NegotiationEnd FatalError(Ui& ui, std::string_view text) {
  return FatalMessage(ui, "ERROR ", text);
}

bool ShowNotice(Ui& ui, std::string_view name, std::string_view text) {
  SaveScreen(ui.screen, ui.saved);
  ShowMessage(ui, std::string(text) + " ", name, PressEsc);
  if (!WaitForEsc(ui)) return false;
  RestoreScreen(ui.screen, ui.saved);
  return true;
}

bool ShowNoticeAfterName(Ui& ui, std::string_view name, std::string_view text,
                         std::string_view after) {
  SaveScreen(ui.screen, ui.saved);
  ShowMessage(ui, std::string(text) + " ", name, std::string(after) + std::string(PressEsc));
  if (!WaitForEsc(ui)) return false;
  RestoreScreen(ui.screen, ui.saved);
  return true;
}

bool ShowNoticeWithReason(Ui& ui, std::string_view name, std::string_view text, int errorNumber) {
  return ShowNoticeAfterName(ui, name, text, ": " + std::string(std::strerror(errorNumber)));
}

bool AskOverwrite(Ui& ui, Negotiation& n, std::string_view name) {
  SaveScreen(ui.screen, ui.saved);
  ShowMessage(ui, "", name, " Exists, OverWrite ? <y,n> ");
  KeyCode key = NoKey;
  Answer answer = AskYesNo(ui, key);
  if (answer == Answer::InputEnded) return false;
  n.lastKey = answer == Answer::Yes ? KeyEnter : ScanUp;
  RestoreScreen(ui.screen, ui.saved);
  return true;
}

NegotiationEnd NegotiateFiles(Ui& ui, Negotiation& n, ConversionFiles& files,
                              std::string_view ncName, std::string_view nciName) {
  // Names the command line gives whole; only those too long to hold are
  // marked, and such a name is refused rather than cut into another name.
  NameInProgress nc = {MakeText(ncName), ncName.size() > MaxTextLength};
  NameInProgress nci = {MakeText(nciName), nciName.size() > MaxTextLength};
  n.lastKey = KeyEnter;
  for (;;) {
    if (!NegotiateName(ui, n, nc, false, NcCaption, NcRow)) return NegotiationEnd::InputEnded;
    if (n.lastKey == KeyEsc) return NegotiationEnd::Cancelled;
    if (!NegotiateName(ui, n, nci, true, NciCaption, NciRow)) return NegotiationEnd::InputEnded;
    n.ncFileName = nc.text;
    n.nciFileName = nci.text;
    if (n.lastKey == KeyEsc) return NegotiationEnd::Cancelled;
    if (n.lastKey != KeyEnter) continue;
    // The NC data must never answer a question: a standard input that is
    // the NC file itself gives no more keys.
    if (!TerminalAttached() && StandardInputIs(CText(nc.text))) InputFromFd(ui.input, -1);

    bool answered = true;
    if (nc.tooLong || nci.tooLong) {
      answered =
          ShowNotice(ui, View(nc.tooLong ? nc.text : nci.text), "Name Longer Than 255 Characters:");
      n.lastKey = ScanUp;
    } else if (!FileExists(nc.text)) {
      // A file that is there but cannot be read says why; a name left
      // empty (the folder alone) is still not found.
      bool noName = HasWildcard(nc.text) || View(nc.text).ends_with('/');
      int error = noName ? ENOENT : ReadingError(CText(nc.text));
      answered = error == ENOENT || error == 0
                     ? ShowNotice(ui, View(nc.text), "Can Not Find")
                     : ShowNoticeWithReason(ui, View(nc.text), "Can Not Read", error);
      n.lastKey = ScanUp;
    } else if (NciNameMissing(nci.text)) {
      // A bare folder would be written as the hidden file "folder/.NCI",
      // which neither the picker nor a plain listing shows.
      TextString folder = nci.text;
      CutText(folder, folder.length - static_cast<int>(NciExtension.size()));
      answered = ShowNotice(ui, View(folder), "No NCI File Name In");
      n.lastKey = ScanUp;
    } else if (SameFile(CText(nc.text), CText(nci.text))) {
      // Creating the NCI file would empty the very file about to be read.
      answered = ShowNotice(ui, View(nci.text), "NCI File Is The NC File:");
      n.lastKey = ScanUp;
    } else if (FileExists(nci.text) || ExistsAsFile(CText(nci.text))) {
      // A file the user may write but not read would otherwise be emptied
      // without the question.
      if (n.nciExistsAnswer == NciExistsAnswer::Ask) answered = AskOverwrite(ui, n, View(nci.text));
      if (n.nciExistsAnswer == NciExistsAnswer::Keep) {
        // Unattended, the run ends saying so.
        if (n.batchMode) return NegotiationEnd::NciKept;
        answered = KeepExistingNci(ui, n, View(nci.text));
      }
    }
    if (!answered) return NegotiationEnd::InputEnded;
    if (n.lastKey != KeyEnter) continue;

    if (NegotiationEnd opened = OpenBothFiles(ui, n, files); opened != NegotiationEnd::Opened)
      return opened;
    n.lastKey = NoKey;
    return NegotiationEnd::Opened;
  }
}
