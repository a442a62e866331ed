// Standard input, output and error at start-up.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, before
// anything else is opened: a file opened later would otherwise become
// "standard error" and take the error reports (or standard input, and give
// the keys). Reads from /dev/null end at once; writes go nowhere.
void FillClosedStandardDescriptors();
