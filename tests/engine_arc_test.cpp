/*
 * Checks the arc geometry at two levels: VectorAngle and MoveGeometry are called directly, while
 * the arc cases go as NC text through InterpretLine and are judged by the motion code, centre and
 * normal start it leaves in the Conversion. Tests that run several lines on one Conversion rely on
 * its modal state carrying position and motion from line to line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "engine/arc_geometry.h"
#include "engine/conversion.h"
#include "engine/interpreter.h"

namespace {

void Interpret(Conversion& c, const std::string& line) {
  InterpretLine(MakeText(line), c.modal, c.line);
}
// The Motion values are the G numbers themselves, so an expected 3 means G3.
int MotionCode(const Conversion& c) {
  return static_cast<int>(c.modal.motion);
}

constexpr double Near = 1e-12;

// The angle is in radians and turns on past pi: (1, -1) gives 7 pi / 4, not -pi / 4. MoveGeometry
// below answers in degrees.
TEST(VectorAngle, CoversTheFourQuadrants) {
  constexpr double pi = std::numbers::pi;
  EXPECT_NEAR(VectorAngle(1, 1), pi / 4, Near);
  EXPECT_NEAR(VectorAngle(-1, 1), 3 * pi / 4, Near);
  EXPECT_NEAR(VectorAngle(-1, -1), 5 * pi / 4, Near);
  EXPECT_NEAR(VectorAngle(1, -1), 7 * pi / 4, Near);
  EXPECT_NEAR(VectorAngle(2, 1), std::atan(0.5), Near);
  EXPECT_NEAR(VectorAngle(1, 2), pi / 2 - std::atan(0.5), Near);
}

TEST(MoveGeometry, AxisDirectionsAreExact) {
  // A move without a first component points at 90 only when the second is positive, so the null
  // move falls to 270 together with the downward one.
  struct {
    double dA, dB, angle;
  } cases[] = {{0, 1, 90}, {0, -1, 270}, {0, 0, 270}, {1, 0, 0}, {-1, 0, 180}};
  for (const auto& c : cases) {
    PlaneMove move = MoveGeometry(5, 5, 5 + c.dA, 5 + c.dB);
    EXPECT_EQ(move.angle, c.angle) << c.dA << " " << c.dB;
    EXPECT_EQ(move.length, std::hypot(c.dA, c.dB));
  }
  PlaneMove move = MoveGeometry(0, 0, -3, -4);
  EXPECT_NEAR(move.angle, 180 + std::atan(4.0 / 3.0) * 180 / std::numbers::pi, 1e-9);
  EXPECT_EQ(move.length, 5.0);
}

// Each line starts at X0 Y0 on a fresh conversion. The motion is the code left afterwards, which
// need not be the programmed one.
struct ArcCase {
  std::string line;
  int motion;
  double centre1, centre2;
};

TEST(ArcGeometry, CentresAndDirectionsInG17) {
  // For I1. J1. the radius is sqrt(2) and half the chord is sqrt(0.5), so the centre lies
  // sqrt(1.5) from the chord's middle, which is sqrt(1.5 * 0.5) = 0.866 along each axis: (1.366,
  // -0.366).
  const ArcCase cases[] = {
      {"G3 X1. Y1. I0 J1.", 3, 0, 1},
      {"G2 X1. Y1. I1. J0", 2, 1, 0},
      {"G2 X2. Y0 R1.", 2, 1, 0},
      {"G2 X1. Y1. R-1.", 3, 0, 1},
      {"G2 X0 Y0 I-1.", 2, -1, 0},
      {"G2 X0 Y0 I1.", 3, 1, 0},
      {"G2 X0 Y0 J1.", 2, -1, 0},
      {"G2 X2. Y0 R.5", 2, 1, -0.8660254037844386},
      {"G3 X0 Y2. I0 J1.", 3, 0, 1},
      // Both offsets give the radius as their length; one offset wins over R.
      {"G2 X1. Y1. I1. J1.", 2, 0.5 + std::sqrt(1.5 * 0.5), 0.5 - std::sqrt(1.5 * 0.5)},
      {"G2 X1. Y1. I3. R1.", 2, 0.5 + std::sqrt(8.5 * 0.5), 0.5 - std::sqrt(8.5 * 0.5)},
  };
  for (const auto& c : cases) {
    Conversion cv;
    Interpret(cv, c.line);
    EXPECT_EQ(MotionCode(cv), c.motion) << c.line;
    EXPECT_NEAR(cv.line.arcCentre1, c.centre1, Near) << c.line;
    EXPECT_NEAR(cv.line.arcCentre2, c.centre2, Near) << c.line;
    EXPECT_EQ(cv.line.arcNormalStart, 0.0);
  }
}

TEST(ArcGeometry, NegativeRadiusChangeOutlivesTheLine) {
  Conversion cv;
  Interpret(cv, "G2 X1. Y1. R-1.");
  EXPECT_EQ(MotionCode(cv), 3);
  // Without a G word the line inherits the stored 3, and a positive R does not turn it back.
  Interpret(cv, "X2. Y0 R1.");
  EXPECT_EQ(MotionCode(cv), 3);
}

TEST(ArcGeometry, WithoutRadiusDataTheArcBecomesALine) {
  Conversion cv;
  Interpret(cv, "G2 X1. Y1. R1.");
  Interpret(cv, "G2 X2. Y0");
  EXPECT_EQ(MotionCode(cv), 1);
  EXPECT_EQ(cv.line.arcCentre1, 0.0);
  EXPECT_EQ(cv.line.arcCentre2, 0.0);
  EXPECT_EQ(cv.line.arcNormalStart, 0.0);
  Interpret(cv, "X3.");
  EXPECT_EQ(MotionCode(cv), 1);
}

TEST(ArcGeometry, G18ExchangesTheDirectionOnEveryArcLine) {
  Conversion cv;
  Interpret(cv, "X0 Y5. Z0");
  Interpret(cv, "G18 G2 X1. Z1. I1. K0");
  EXPECT_EQ(MotionCode(cv), 3);
  EXPECT_NEAR(cv.line.arcCentre1, 0, Near);
  EXPECT_NEAR(cv.line.arcCentre2, 1, Near);
  EXPECT_EQ(cv.line.arcNormalStart, 5.0);
  Interpret(cv, "X2. Z0 I1. K0");
  EXPECT_EQ(MotionCode(cv), 2);
}

TEST(ArcGeometry, G19UsesYAndZWithJAndK) {
  Conversion cv;
  Interpret(cv, "X7.");
  Interpret(cv, "G19 G3 Y1. Z1. J0 K1.");
  EXPECT_EQ(MotionCode(cv), 3);
  EXPECT_NEAR(cv.line.arcCentre1, 0, Near);
  EXPECT_NEAR(cv.line.arcCentre2, 1, Near);
  EXPECT_EQ(cv.line.arcNormalStart, 7.0);
}

// Centres come in the plane's own axis order: X, Z in G18 and Y, Z in G19. The normal start is
// then Y5 or X7.
struct PlaneArcCase {
  std::string line;  // from X7. Y5. Z0
  int motion;
  double centre1, centre2, normalStart;
};

// The side test with the plane's own first offset word; in G18 the code is
// exchanged once per line, also when the side test holds.
TEST(ArcGeometry, SideTestInG18AndG19) {
  const double s = std::sqrt(1.5) * std::sqrt(0.5);
  const PlaneArcCase cases[] = {
      {"G18 G2 X8. Z1. I-1.", 3, 7, 1, 5},
      {"G18 G3 X8. Z-1. K-1.", 2, 7, -1, 5},
      {"G18 G3 X8. Z1. I1.", 2, 8, 0, 5},
      {"G19 G3 Y4. Z1. J-1.", 3, 4, 0, 7},
      {"G19 G2 Y4. Z1. J-1.", 3, 4, 0, 7},
      {"G19 G2 Y4. Z1. J1.", 2, 5, 1, 7},
      {"G19 G2 Y4. Z-1. J1. K1.", 3, 4.5 + s, -0.5 - s, 7},
      {"G19 G2 Y6. Z1. R-1.", 3, 5, 1, 7},
  };
  for (const auto& c : cases) {
    Conversion cv;
    Interpret(cv, "X7. Y5. Z0");
    Interpret(cv, c.line);
    EXPECT_EQ(MotionCode(cv), c.motion) << c.line;
    EXPECT_NEAR(cv.line.arcCentre1, c.centre1, Near) << c.line;
    EXPECT_NEAR(cv.line.arcCentre2, c.centre2, Near) << c.line;
    EXPECT_EQ(cv.line.arcNormalStart, c.normalStart) << c.line;
  }
}

TEST(ArcGeometry, ShortRadiusStillGivesACentre) {
  Conversion cv;
  Interpret(cv, "G3 X4. Y0 R1.");
  EXPECT_EQ(MotionCode(cv), 3);
  // Half the chord is 2 and the radius 1; the expected height sqrt(3) is the root of the magnitude
  // of 1 - 4.
  EXPECT_NEAR(cv.line.arcCentre1, 2, Near);
  EXPECT_NEAR(cv.line.arcCentre2, std::sqrt(3.0), Near);
}

}  // namespace
