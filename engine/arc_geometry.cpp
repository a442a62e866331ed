#include "engine/arc_geometry.h"

#include <cmath>
#include <numbers>

#include "engine/machine_state.h"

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

void MoveGeometry(double startA, double startB, double endA, double endB) {
  double dA = endA - startA;
  double dB = endB - startB;
  double direction;
  if (dA != 0 && dB != 0) {
    direction = VectorAngle(dA, dB) / machine.radiansPerDegree;
  } else if (dA == 0) {
    // A move of length zero points at 270 too.
    direction = dB > 0 ? 90.0 : 270.0;
  } else {
    direction = dA > 0 ? 0.0 : 180.0;
  }
  machine.moveLength = std::sqrt(dA * dA + dB * dB);
  machine.moveAngle = direction;
}

void ComputeArcCentre(double startA, double startB, double endA, double endB, double startN,
                      double offsetA, double offsetB, double radiusWord) {
  (void)endA;
  (void)endB;
  // 1.
  if (radiusWord == AbsentRealValue) radiusWord = 0.0;
  if (offsetA == AbsentRealValue) offsetA = 0.0;
  if (offsetB == AbsentRealValue) offsetB = 0.0;
  // 2.
  machine.arcNormalStart = startN;
  // 3. to 6.: one offset word gives the radius even beside R; two give it
  // only without R; none and no R make the line a linear move.
  double a = std::fabs(offsetA);
  double b = std::fabs(offsetB);
  double r = std::fabs(radiusWord);
  double givenRadius = r;
  if (a == 0) r = b;
  if (b == 0) r = a;
  if (r == 0 && a * a + b * b != 0) r = std::sqrt(a * a + b * b);
  if (r == 0) {
    if (givenRadius == 0) {
      ResetArcWords();
      machine.motion = 1;
      return;
    }
    r = givenRadius;
  }
  // 7. The chord's midpoint.
  double angle = machine.moveAngle * machine.radiansPerDegree;
  double half = machine.moveLength / 2;
  double midA = startA + half * std::cos(angle);
  double midB = startB + half * std::sin(angle);
  // 8. A radius shorter than half the chord still gives a distance.
  double h = std::sqrt(std::fabs(r * r - half * half));
  // 9. and 10. The side test.
  bool lowerHalf = machine.moveAngle >= 180.0;  // quadrants 3 and 4
  bool side;
  if (machine.motion == 2) {
    side = lowerHalf ? offsetA > 0 : offsetA < 0;
  } else {
    side = lowerHalf ? offsetA < 0 : offsetA > 0;
  }
  if (radiusWord < 0) side = true;
  // 11. G18 runs the other way round on every arc line; the change is modal.
  if (machine.plane == 18 || side) machine.motion = machine.motion == 2 ? 3 : 2;
  // 12. and 13.
  double centreDirection =
      (machine.motion == 2 ? machine.moveAngle - 90.0 : machine.moveAngle + 90.0) *
      machine.radiansPerDegree;
  machine.arcCentre1 = midA + h * std::cos(centreDirection);
  machine.arcCentre2 = midB + h * std::sin(centreDirection);
}

void ArcGeometryIndexed(const TextString& block, const BlockWords& words, uint8_t plane) {
  double i = ReadRealText(IndexedWordText(block, words, 'I'));
  double j = ReadRealText(IndexedWordText(block, words, 'J'));
  double k = ReadRealText(IndexedWordText(block, words, 'K'));
  double r = ReadRealText(IndexedWordText(block, words, 'R'));
  switch (plane) {
    case 18:
      ComputeArcCentre(machine.prevX, machine.prevZ, machine.x, machine.z, machine.prevY, i, k, r);
      break;
    case 19:
      ComputeArcCentre(machine.prevY, machine.prevZ, machine.y, machine.z, machine.prevX, j, k, r);
      break;
    default:
      ComputeArcCentre(machine.prevX, machine.prevY, machine.x, machine.y, machine.prevZ, i, j, r);
      break;
  }
}

void ArcGeometry(const TextString& block, uint8_t plane) {
  BlockWords words;
  IndexWords(block, words);
  ArcGeometryIndexed(block, words, plane);
}
