/*
 * Checks the two calls that build 3x3 matrices between a square or rectangle and a four-cornered
 * figure. ToQuad and ToRect unpack a Quad into the calls' argument lists, and Map applies the
 * resulting matrix with its perspective divide. The first two tests send corners through the
 * matrix and compare them with the target corners, starting from a sentinel matrix so that a
 * refused input can be seen to leave it alone. The last test compares the coefficients with those
 * numpy solves for. The codes expected are 0 for an affine map, 1 for a projective one and -1 for
 * a refusal.
 */
#include "model/topology/quad_mapping.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "testsupport/TestSupport.h"

namespace mirova::geometry {
namespace {

const double kQuadMappingNaN = std::numeric_limits<double>::quiet_NaN();

struct Quad {
  double x[4], y[4];
};

int ToQuad(const Quad& q, CMatrix3x3& m) {
  return SquareToQuad(q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], m);
}

int ToRect(double umin, double vmin, double umax, double vmax, const Quad& q, CMatrix3x3& m) {
  return QuadToRect(umin, vmin, umax, vmax, q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], m);
}

// (X / W, Y / W) of M * (u, v, 1).
void Map(const CMatrix3x3& m, double u, double v, double& x, double& y) {
  CPoint3d out;
  CMatrix3x3::MultiplyPoint(m, CPoint3d(u, v, 1), out);
  x = out.x / out.z;
  y = out.y / out.z;
}

// The value 42 in all nine places makes a write to the matrix by a failing call visible.
CMatrix3x3 Sentinel() {
  CMatrix3x3 m;
  for (double& v : m.m) v = 42;
  return m;
}

// Corner k here pairs with corner k of a Quad, so a quad's corners have to be given in this same
// walking order.
const double kSquare[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TEST(QuadMappingTest, SquareToQuadKinds) {
  struct Case {
    const char* name;
    Quad quad;
    int code;
  };
  // The code follows from x0 - x1 + x2 - x3 and the same sum in y. For the parallelogram both are
  // 0 (1 - 4 + 5 - 2), so the map is affine; for the trapezoid the x sum is 0 - 4 + 3 - 1 = -2,
  // which needs a perspective term.
  const Case cases[] = {
      {"unit square", {{0, 1, 1, 0}, {0, 0, 1, 1}}, 0},
      {"parallelogram", {{1, 4, 5, 2}, {1, 1, 3, 3}}, 0},
      {"trapezoid", {{0, 4, 3, 1}, {0, 0, 2, 2}}, 1},
      {"general quad", {{0, 5, 6, -1}, {0, -1, 4, 3}}, 1},
      {"corners 1, 2, 3 on one line", {{0, 1, 2, 3}, {5, 0, 0, 0}}, -1},
      {"all corners on one line", {{0, 1, 2, 4}, {0, 0, 0, 0}}, -1},
      {"corner not a number", {{0, 1, kQuadMappingNaN, 0}, {0, 0, 1, 1}}, -1},
      {"corner infinite", {{0, 1, 1, 0}, {0, 0, std::numeric_limits<double>::infinity(), 1}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMatrix3x3 m = Sentinel();
    ASSERT_EQ(ToQuad(c.quad, m), c.code);
    if (c.code == -1) {
      for (double v : m.m) EXPECT_EQ(v, 42);
      continue;
    }
    EXPECT_EQ(m.m[8], 1);
    if (c.code == 0) {
      // Elements 2 and 5 are the factors of u and v in W. With both 0 and element 8 equal to 1, W
      // is 1 everywhere and the map is affine.
      EXPECT_EQ(m.m[2], 0);
      EXPECT_EQ(m.m[5], 0);
    }
    for (int k = 0; k < 4; ++k) {
      double x, y;
      Map(m, kSquare[k][0], kSquare[k][1], x, y);
      EXPECT_NEAR(x, c.quad.x[k], 1e-12);
      EXPECT_NEAR(y, c.quad.y[k], 1e-12);
    }
  }
}

TEST(QuadMappingTest, QuadToRectTakesTheQuadOntoTheRectangle) {
  struct Case {
    const char* name;
    double umin, vmin, umax, vmax;
    Quad quad;
    int code;
  };
  const Quad trapezoid = {{0, 4, 3, 1}, {0, 0, 2, 2}};
  // The kind depends on the quad alone, so a reversed rectangle (umin 5, umax 2) still gives 1.
  // Equal limits are refused, because they leave no width or height to map onto.
  const Case cases[] = {
      {"parallelogram onto a rectangle", -1, 2, 3, 7, {{1, 4, 5, 2}, {1, 1, 3, 3}}, 0},
      {"trapezoid onto the unit square", 0, 0, 1, 1, trapezoid, 1},
      {"trapezoid onto a reversed rectangle", 5, 1, 2, -3, trapezoid, 1},
      {"empty in u", 2, 0, 2, 1, trapezoid, -1},
      {"empty in v", 0, 1, 2, 1, trapezoid, -1},
      {"degenerate quad", 0, 0, 1, 1, {{0, 1, 2, 3}, {5, 0, 0, 0}}, -1},
      {"rectangle not a number", 0, 0, kQuadMappingNaN, 1, trapezoid, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMatrix3x3 m = Sentinel();
    ASSERT_EQ(ToRect(c.umin, c.vmin, c.umax, c.vmax, c.quad, m), c.code);
    if (c.code == -1) {
      for (double v : m.m) EXPECT_EQ(v, 42);
      continue;
    }
    const double corners[4][2] = {{c.umin, c.vmin}, {c.umax, c.vmin}, {c.umax, c.vmax}, {c.umin, c.vmax}};
    for (int k = 0; k < 4; ++k) {
      double u, v;
      // Map divides by W, so this check holds whatever the overall scale of the matrix.
      Map(m, c.quad.x[k], c.quad.y[k], u, v);
      EXPECT_NEAR(u, corners[k][0], 1e-12);
      EXPECT_NEAR(v, corners[k][1], 1e-12);
    }
  }
}

// Random convex quads against the homography that numpy solves from the
// four corner pairs (eight equations, h33 = 1), and the rectangle's inverse.
TEST(QuadMappingTest, AgreesWithNumpyHomographies) {
  std::mt19937 rng(77);
  // With a side of 3 and a shift of at most 0.8 per coordinate, neighbouring corners stay at least
  // 3 - 1.6 = 1.4 apart along their side.
  std::uniform_real_distribution<double> jitter(-0.8, 0.8);
  std::uniform_real_distribution<double> rect(-5.0, 5.0);
  struct Trial {
    Quad quad;
    double umin, vmin, umax, vmax;
  };
  std::vector<Trial> trials;
  std::ostringstream input;
  // Seventeen significant digits carry a double through text without loss, so numpy works on the
  // same numbers.
  input << std::setprecision(17);
  for (int i = 0; i < 25; ++i) {
    Trial t;
    for (int k = 0; k < 4; ++k) {
      t.quad.x[k] = 3 * kSquare[k][0] + jitter(rng);
      t.quad.y[k] = 3 * kSquare[k][1] + jitter(rng);
      input << t.quad.x[k] << ' ' << t.quad.y[k] << ' ';
    }
    t.umin = rect(rng);
    t.vmin = rect(rng);
    // The width is 1 + 5 plus a value from -5 to 5, so it runs from 1 to 11 and the rectangle is
    // never empty.
    t.umax = t.umin + 1 + rect(rng) + 5;
    t.vmax = t.vmin + 1 + rect(rng) + 5;
    input << t.umin << ' ' << t.vmin << ' ' << t.umax << ' ' << t.vmax << '\n';
    trials.push_back(t);
  }
  const char* script = R"(
import sys, numpy as np
def homography(src, dst):
    a, b = [], []
    for (u, v), (x, y) in zip(src, dst):
        a.append([u, v, 1, 0, 0, 0, -u * x, -v * x]); b.append(x)
        a.append([0, 0, 0, u, v, 1, -u * y, -v * y]); b.append(y)
    h = np.linalg.solve(np.array(a), np.array(b))
    return np.append(h, 1.0).reshape(3, 3)
for row in sys.stdin:
    v = [float(x) for x in row.split()]
    quad = [(v[0], v[1]), (v[2], v[3]), (v[4], v[5]), (v[6], v[7])]
    u0, v0, u1, v1 = v[8:12]
    s = homography([(0, 0), (1, 0), (1, 1), (0, 1)], quad)
    r = homography(quad, [(u0, v0), (u1, v0), (u1, v1), (u0, v1)])
    print(' '.join(repr(float(x)) for x in np.concatenate([s.flatten(), r.flatten()])))
)";
  const auto output = testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  for (const Trial& t : trials) {
    double s[9], r[9];
    // Each trial has 18 numbers in the output, the nine of the square's matrix first; a short or
    // unreadable output stops the test here.
    for (double& v : s) ASSERT_TRUE(results >> v);
    for (double& v : r) ASSERT_TRUE(results >> v);
    CMatrix3x3 toQuad, toRect;
    ASSERT_EQ(ToQuad(t.quad, toQuad), 1);
    ASSERT_EQ(ToRect(t.umin, t.vmin, t.umax, t.vmax, t.quad, toRect), 1);
    // numpy's rows are our columns; the adjugate is right up to scale.
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        EXPECT_NEAR(toQuad.m[3 * col + row], s[3 * row + col], 1e-9);
        EXPECT_NEAR(toRect.m[3 * col + row] / toRect.m[8], r[3 * row + col], 1e-9);
      }
    }
  }
}

}  // namespace
}  // namespace mirova::geometry
