#include "platform/video.h"

#include <cstring>

VideoState video;

void ResetVideo() {
  std::memset(video.cells, 0, sizeof video.cells);
  video.cursorColumn = 1;
  video.cursorRow = 1;
  video.cursorStartLine = 6;
  video.cursorEndLine = 7;
  video.monochromeMode = false;
}
