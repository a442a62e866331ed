// Kept apart from the terminal code: the terminfo header defines macros
// with common names (lines, columns) that must not leak anywhere else.
#include "platform/terminal_colors.h"

#ifdef MILLNCI_HAVE_TINFO
#include <curses.h>
#include <term.h>
#endif

int TerminalColorCount(int fd) {
#ifdef MILLNCI_HAVE_TINFO
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) return -1;
  int colors = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  return colors > 0 ? colors : 0;
#else
  (void)fd;
  return -1;
#endif
}
