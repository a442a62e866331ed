#include "engine/arc_geometry.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double RadiansPerDegree = std::numbers::pi / 180.0;

constexpr Motion OtherDirection(Motion motion) {
  return motion == Motion::ArcClockwise ? Motion::ArcCounterClockwise : Motion::ArcClockwise;
}

}  // namespace

double VectorAngle(double a, double b) {
  constexpr double pi = std::numbers::pi;
  double p = std::fabs(a);
  double q = std::fabs(b);
  double t = p > q ? std::atan(q / p) : pi / 2 - std::atan(p / q);
  if (a < 0 && b < 0) return pi + t;
  if (a < 0) return pi - t;
  if (b < 0) return 2 * pi - t;
  return t;
}

PlaneMove MoveGeometry(double startA, double startB, double endA, double endB) {
  double dA = endA - startA;
  double dB = endB - startB;
  double direction;
  if (dA != 0 && dB != 0) {
    direction = VectorAngle(dA, dB) / RadiansPerDegree;
  } else if (dA == 0) {
    // A move of length zero points at 270 too.
    direction = dB > 0 ? 90.0 : 270.0;
  } else {
    direction = dA > 0 ? 0.0 : 180.0;
  }
  return {direction, std::sqrt(dA * dA + dB * dB)};
}

ArcResult ArcGeometry(double startA, double startB, double startN, const PlaneMove& move,
                      const ArcWords& words, Motion motion, Plane plane) {
  double offsetA = words.offsetA;
  double radiusWord = words.radius;
  // One offset word gives the radius even beside R; two give it only
  // without R; none and no R make the line a linear move.
  double a = std::fabs(offsetA);
  double b = std::fabs(words.offsetB);
  double r = std::fabs(radiusWord);
  double givenRadius = r;
  if (a == 0) r = b;
  if (b == 0) r = a;
  if (r == 0 && a * a + b * b != 0) r = std::sqrt(a * a + b * b);
  if (r == 0) {
    if (givenRadius == 0) return {Motion::Linear, 0.0, 0.0, 0.0};
    r = givenRadius;
  }
  // The chord's midpoint.
  double angle = move.angle * RadiansPerDegree;
  double half = move.length / 2;
  double midA = startA + half * std::cos(angle);
  double midB = startB + half * std::sin(angle);
  // A radius shorter than half the chord still gives a distance.
  double h = std::sqrt(std::fabs(r * r - half * half));
  // The side test.
  bool lowerHalf = move.angle >= 180.0;  // quadrants 3 and 4
  bool side;
  if (motion == Motion::ArcClockwise) {
    side = lowerHalf ? offsetA > 0 : offsetA < 0;
  } else {
    side = lowerHalf ? offsetA < 0 : offsetA > 0;
  }
  if (radiusWord < 0) side = true;
  // XZ runs the other way round on every arc line; the change is modal.
  if (plane == Plane::XZ || side) motion = OtherDirection(motion);
  double centreDirection =
      (motion == Motion::ArcClockwise ? move.angle - 90.0 : move.angle + 90.0) * RadiansPerDegree;
  return {motion, midA + h * std::cos(centreDirection), midB + h * std::sin(centreDirection),
          startN};
}
