// The backplot on the text screen: after a conversion in the interface the
// summary on the message line names the key (F8), and the key draws the toolpath's top
// view in the output window, in braille dots where the terminal shows them
// and in '#' and '.' cells where it does not; Esc returns to the prompts.
#pragma once

#include <cstdint>

#include "base/strings.h"
#include "engine/conversion.h"
#include "platform/file_probe.h"
#include "platform/scan_codes.h"
#include "platform/text_file.h"
#include "preview/dot_plot.h"
#include "tui/keys.h"
#include "tui/ui.h"

inline constexpr KeyCode BackplotKey = ScanF1 + 7;  // F8

// The picture costs the conversion nothing: a regular NC file is converted
// once more when the key is pressed, from a copy of the conversion as it
// stood before that file, its text thrown away and its records drawn. An
// input that cannot be read again as it was (a named pipe, a device) has its
// records drawn while it converts instead. A file that changed while it was
// converted or since (its size, modification time or inode) gives no
// picture: the message line says so.
struct Backplot {
  DotPlot dots;
  bool ready = false;     // a conversion has ended: the key shows its picture
  bool braille = true;    // the terminal shows braille (else '#' and '.')
  bool onDemand = false;  // the picture is drawn when the key is first pressed
  bool drawn = false;     // dots hold the picture
  bool changed = false;   // the NC file changed while it was converted
  Conversion before;      // the conversion before the file (on demand)
  TextString ncName;
  FileStamp stamp;  // the NC file when its conversion started
};

// Before the conversion of the open file with the conversion as it stands.
// Returns the dots to draw the records into while converting, or null when
// the picture will be drawn on demand.
DotPlot* StartBackplot(Backplot& backplot, const Conversion& conversion, const TextFile& file);
// After the conversion, once the file is closed.
void EndBackplot(Backplot& backplot, const TextFile& file);

enum class BackplotDrawing : uint8_t { Drawn, Changed, ReadFailed };
// Draws the picture on demand, when it is not drawn yet: the NC file read
// again and converted from the copy. errorNumber is set for ReadFailed.
BackplotDrawing DrawBackplot(Backplot& backplot, int& errorNumber);

// Draws the picture into the output window and its extents on the window's
// frame, waits for Esc and puts the screen back; drawn on demand first
// (DrawBackplot), or the message line says why there is no picture. False
// when the input ended.
bool ShowBackplot(Ui& ui, Backplot& backplot);
// Where braille shows, from the environment (TERM, LC_ALL, LC_CTYPE, LANG).
bool BrailleFromEnvironment();
