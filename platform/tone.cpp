#include "platform/tone.h"

void ToneOn(int, int) {}
void ToneOff() {}
