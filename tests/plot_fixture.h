// The records of a small pocket program, as a conversion hands them to its
// observers, for the preview tests. In NC words:
//   T1 M6 / G0 X2. Y2. Z1. / G1 Z-.25 F10. / X5. / Y4. / X2. / Y2. /
//   X2.5 Y2.5 / X4.5 / G3 X4.5 Y3.5 I0 J.5 / G1 X2.5 / Y2.5 / G0 Z1. /
//   T2 M6 / G81 X9. Y7. Z-.5 R.1 F5. / G80
// The pocket fills X 2 to 5, Y 2 to 4 of the top view; the one hole sits at
// X 9 Y 7, reached by a rapid move from the pocket. tests/e2e/plot_pocket.nc
// is the same program, converted for real by the end-to-end check.
#pragma once

#include <vector>

#include "engine/nci_record.h"

namespace testing_support {

std::vector<NciRecord> PocketFixtureRecords();

// Helpers for synthetic records.
NciRecord MoveRecord(NciRecordKind kind, int16_t tool, double x0, double y0, double z0, double x,
                     double y, double z);
NciRecord ArcRecord(NciRecordKind kind, NciPlane plane, double x0, double y0, double z0, double x,
                    double y, double z, double cx, double cy, double cz);

}  // namespace testing_support
