// The signals that end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE), with or without a terminal: the temporary NCI and SVG files are
// removed, the terminal given back, one line on stderr says what became of the
// output, and the program then dies by the same signal, so that a calling
// shell loop stops too.
#pragma once

// Start-up, before the terminal is attached.
void CatchEndingSignals();
