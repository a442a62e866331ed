// The PC speaker's tone generator, as far as a terminal can give it.
#pragma once

void ToneOn(int frequencyHz, int durationMs);
void ToneOff();
