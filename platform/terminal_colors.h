// The colour count of the terminal named by $TERM, from terminfo.
#pragma once

// The entry's colour count, 0 when it names no colours, or -1 when there is
// no terminfo entry to ask.
int TerminalColorCount(int fd);
