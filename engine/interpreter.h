// Applies one NC line to the machine state: modal G codes and coolant M
// codes are taken out of the block text, then the axis words, the move and
// arc geometry, and the remaining words are read.
#pragma once

#include "base/strings.h"

void InterpretBlock(const TextString& line);
// Clears the block text kept from the last line.
void ResetInterpreter();

// The steps that take words out of the block text, each shortening it in
// place.
void ApplyPlaneWords(TextString& block);
void ApplyCompensationWords(TextString& block);
void ApplyMotionWords(TextString& block);
void ApplyCoolantWords(TextString& block);
