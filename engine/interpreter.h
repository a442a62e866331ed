// Applies one NC line to the modal state and puts what the line gives into
// its result: the code words are taken out of the block text first, then
// the axis words, the move and arc geometry and the remaining words are read.
#pragma once

#include "base/strings.h"
#include "engine/machine_state.h"

void InterpretLine(const TextString& line, ModalState& modal, LineResult& result);

// The steps that take plane, compensation and coolant words out of a block
// text, each shortening it in place (the text search that finds "G17" also
// inside "G170" and the joins a removal makes are part of what a line means).
void ApplyPlaneWords(TextString& block, ModalState& modal);
void ApplyCompensationWords(TextString& block, ModalState& modal);
void ApplyCoolantWords(TextString& block, ModalState& modal);
