// The program's exit codes. A failed read or write exits with the system's
// error number (1 to 133) and a signal ends it with 128 + the signal (129 to
// 192), so the program's own codes lie above those, from 193 on. The README
// and the manual page list them; keep the three in step.
#pragma once

enum ExitCode : int {
  ExitSuccess = 0,
  // A file could not be opened, or the input ended while a key was awaited.
  ExitFailure = 1,
  // The command line could not be read: an unknown option, a bad value,
  // a name too many, or an option whose feature this build does not have.
  ExitUsageError = 193,
  // --strict: the conversion raised warnings and its NCI file was not written.
  ExitStrictWarnings = 194,
  // An existing NCI file was left as it is (-n, or standard input as the NC
  // file without -y): nothing was converted.
  ExitNciKept = 195,
  // Many files: at least one file failed or was skipped, the others were
  // converted.
  ExitSomeFilesFailed = 196,
};
