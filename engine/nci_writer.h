// Turns the machine state after each NC line into NCI records (a code line
// and a parameter line each, CR LF ends) appended to nciFile.
#pragma once

#include <cstdint>

// Forgets the number texts kept from earlier records.
void ResetNciWriter();

// After every NC line, empty ones included.
void WriteBlockRecords();
// Once, after the last line.
void WriteEndRecord();

void WriteToolChangeHeader(int recordCode);
void WriteMoveRecord();
void WriteArcRecord();
void WriteCycleRecord();
void WriteCodeOnlyRecord(int recordCode);

// The cycle type field of a record 81 for a canned-cycle motion code.
int CycleType(int motion);
// P rounded half away from zero, then whole thousands toward zero, held in
// 16 bits (saturating: huge P words give the largest dwell, not a wrapped one).
int16_t DwellOf(double dwellP);
