// The direction and length of every move in the active plane, and for arcs
// the centre found from the chord, the radius and a side test.
#pragma once

#include "engine/codes.h"

// The angle of (a, b) in radians, 0 <= angle < 2 pi; both must be non-zero.
double VectorAngle(double a, double b);

struct PlaneMove {
  double angle;  // degrees, 0 <= angle < 360; 270 for a move of length zero
  double length;
};
// The line between the two in-plane points.
PlaneMove MoveGeometry(double startA, double startB, double endA, double endB);

// The words of an arc line in its plane's axes: the offsets along the
// plane's first and second axes and R, each 0 when the line does not give it.
struct ArcWords {
  double offsetA = 0;
  double offsetB = 0;
  double radius = 0;
};

struct ArcResult {
  // The motion the line is written with and that stays modal: the other
  // arc direction after the side test (and always in the XZ plane), or
  // Linear for an arc without radius data.
  Motion motion;
  double centre1, centre2;  // on the plane's first and second axes
  double normalStart;       // the start on the axis normal to the plane
};

// The arc from (startA, startB) along move, normalStart being the start on
// the normal axis; motion is the arc code in force before the line.
ArcResult ArcGeometry(double startA, double startB, double startN, const PlaneMove& move,
                      const ArcWords& words, Motion motion, Plane plane);
