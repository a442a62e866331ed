// The direction and length of every move in the active plane, and for arcs
// the centre found from the chord, the radius and a side test.
#pragma once

#include <cstdint>

#include "engine/block_reader.h"
#include "base/strings.h"

// The angle of (a, b) in radians, 0 <= angle < 2 pi; both must be non-zero.
double VectorAngle(double a, double b);

// Sets moveAngle (degrees) and moveLength for the line between the two
// in-plane points.
void MoveGeometry(double startA, double startB, double endA, double endB);

// Reads the block's own I, J, K and R words and works out the arc results;
// may change motion (to the other direction, or to 1 for an arc without
// radius data).
void ArcGeometry(const TextString& block, uint8_t plane);
// The same with the block's words already indexed.
void ArcGeometryIndexed(const TextString& block, const BlockWords& words, uint8_t plane);

void ComputeArcCentre(double startA, double startB, double endA, double endB, double startN,
                      double offsetA, double offsetB, double radiusWord);
