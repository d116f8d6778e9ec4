/*
 * Checks that a set of pins, each tying a texture point to a model point, is solved into a 3x3
 * matrix that carries the pinned texture points onto their model points. The helpers apply a
 * solved matrix and compare the result with the pins, so a case needs an expected matrix only
 * where its form is fixed. A table covers pin counts and degenerate layouts, random quadrilaterals
 * are compared with a direct solution by numpy, and the last tests cover a very small texture
 * triangle, mirroring and falling back to fewer pins. A failed solve is expected to leave the
 * identity in the output.
 */
#include "model/operations/texture_pin_set.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <random>
#include <sstream>
#include <vector>

#include "testsupport/TestSupport.h"

namespace mirova {
namespace {

using geometry::CMatrix3x3;
using geometry::CPoint2d;

// (u, v, 1) x out, divided by w.
CPoint2d Map(const CMatrix3x3& out, const CPoint2d& t) {
  // The point is a row vector on the left of the matrix, so m[6] and m[7] hold the shift while
  // m[2], m[5] and m[8] make up w. Dividing by w gives the same point for a matrix scaled as a
  // whole.
  const double* m = out.m;
  const double w = t.x * m[2] + t.y * m[5] + m[8];
  return {(t.x * m[0] + t.y * m[3] + m[6]) / w, (t.x * m[1] + t.y * m[4] + m[7]) / w};
}

// Looks at the first n pins only, so a caller can leave a later pin out of the check. The set must
// hold at least n pins.
void ExpectCarriesPins(const TexturePinSet& set, int n, const CMatrix3x3& out, double tol = 1e-9) {
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const CPoint2d p = Map(out, set.pins[i].texturePoint);
    EXPECT_NEAR(p.x, set.pins[i].modelPoint.x, tol);
    EXPECT_NEAR(p.y, set.pins[i].modelPoint.y, tol);
  }
}

void ExpectMatrix(const CMatrix3x3& m, std::initializer_list<double> values, double tol = 1e-12) {
  int i = 0;
  // The index moves on inside the check, so the message steps back by one to name the element just
  // compared.
  for (double v : values) EXPECT_NEAR(m.m[i++], v, tol) << "element " << i - 1;
}

TexturePinSet Pins(std::initializer_list<TexturePin> pins) { return TexturePinSet{pins}; }

// Texture (0,0), (2,0), (0,2), (2,2) onto a turned, scaled and shifted copy.
const TexturePinSet kFourPins = Pins({{{0, 0}, {5, 5}}, {{2, 0}, {5, 11}}, {{0, 2}, {-1, 5}}, {{2, 2}, {-1, 11}}});

TEST(TexturePinSetTest, Solve) {
  enum Shape { kIdentity, kTranslation, kSimilarity, kAffine, kProjective };
  struct Case {
    const char* name;
    TexturePinSet set;
    int count;
    bool ok;
    Shape shape;
  };
  // The three collinear model points span a cross product of 1 * (2 + 1e-11) - 1 * 2 = 1e-11,
  // below the 1e-10 handed to Solve. In general position, an affine map would need the fourth
  // model point at (6, 1) + (0, 4) - (1, 0) = (5, 5); it is (8, 9), so only a projective map fits.
  const Case cases[] = {
      {"no pins", {}, 0, true, kIdentity},
      {"one pin", Pins({{{1, 2}, {4, -3}}}), 1, true, kTranslation},
      {"two pins", Pins({{{0, 0}, {1, 1}}, {{1, 0}, {1, 3}}}), 2, true, kSimilarity},
      {"two pins, turned and scaled", Pins({{{3, 1}, {0, 0}}, {{1, 2}, {4, 3}}}), 2, true, kSimilarity},
      {"two texture points 0.0005 apart", Pins({{{0, 0}, {0, 0}}, {{0.0005, 0}, {1, 0}}}), 2, false, kIdentity},
      {"two model points together", Pins({{{0, 0}, {2, 2}}, {{1, 0}, {2, 2.0009}}}), 2, false, kIdentity},
      {"three pins", Pins({{{0, 0}, {1, 1}}, {{1, 0}, {3, 2}}, {{0, 1}, {0, 4}}}), 3, true, kAffine},
      {"three collinear model points",
       Pins({{{0, 0}, {0, 0}}, {{1, 0}, {1, 1}}, {{0, 1}, {2, 2 + 1e-11}}}),
       3,
       false,
       kIdentity},
      {"two texture points together", Pins({{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}, {{0, 0}, {0, 1}}}), 3, false,
       kIdentity},
      {"four pins, parallelograms", kFourPins, 4, true, kAffine},
      {"four pins, general position",
       Pins({{{0, 0}, {1, 0}}, {{4, 0}, {6, 1}}, {{0, 3}, {0, 4}}, {{4, 3}, {8, 9}}}),
       4,
       true,
       kProjective},
      {"four pins, model points on a line",
       Pins({{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}, {{0, 1}, {2, 0}}, {{1, 1}, {5, 0}}}),
       4,
       false,
       kIdentity},
      {"five pins",
       Pins({{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}, {{0, 1}, {0, 1}}, {{1, 1}, {1, 1}}, {{2, 2}, {2, 2}}}),
       5,
       false,
       kIdentity},
      {"more pins asked for than given", Pins({{{0, 0}, {1, 1}}}), 2, false, kIdentity},
      {"a negative count", Pins({{{0, 0}, {1, 1}}}), -1, false, kIdentity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from a scaling by 7 means an identity afterwards must have been written by Solve,
    // on failure as well as for no pins.
    CMatrix3x3 out = CMatrix3x3::Scaling(7, 7);
    ASSERT_EQ(c.set.Solve(c.count, 1e-10, out), c.ok);
    if (!c.ok) {
      EXPECT_TRUE(out.IsIdentity());
      continue;
    }
    ExpectCarriesPins(c.set, c.count, out);
    const double* m = out.m;
    switch (c.shape) {
      case kIdentity:
        EXPECT_TRUE(out.IsIdentity());
        break;
      case kTranslation: {
        // One pin fixes just a shift: (1, 2) onto (4, -3) gives 3 and -5 in elements 6 and 7.
        const CPoint2d& t = c.set.pins[0].texturePoint;
        const CPoint2d& p = c.set.pins[0].modelPoint;
        ExpectMatrix(out, {1, 0, 0, 0, 1, 0, p.x - t.x, p.y - t.y, 1});
        break;
      }
      case kSimilarity:
        // Turned and scaled alike in both directions, never mirrored.
        EXPECT_NEAR(m[0], m[4], 1e-12);
        EXPECT_NEAR(m[1], -m[3], 1e-12);
        EXPECT_GT(m[0] * m[4] - m[1] * m[3], 0);
        // A similarity is affine too, so its last column has to pass the next check as well.
        [[fallthrough]];
      case kAffine:
        // Six elements are compared with themselves; what this tests is the last column 0, 0, 1,
        // which keeps w at 1.
        ExpectMatrix(out, {m[0], m[1], 0, m[3], m[4], 0, m[6], m[7], 1});
        break;
      case kProjective:
        EXPECT_TRUE(m[2] != 0 || m[5] != 0);
        break;
    }
  }
}

TEST(TexturePinSetTest, FourPinsMatchNumpy) {
  std::mt19937 rng(50133);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3), scale(0.5, 20), offset(-50, 50);
  // Each coordinate moves by at most 0.3, so neighbouring corners stay at least 0.4 apart before
  // scaling, and 0.2 at the smallest scale of 0.5.
  const CPoint2d corners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  std::vector<TexturePinSet> sets;
  std::ostringstream input;
  // Seventeen digits carry a double through text unchanged, so numpy solves the very same pins.
  input << std::setprecision(17);
  for (int k = 0; k < 40; ++k) {
    TexturePinSet set;
    const double ts = scale(rng), ms = scale(rng), ox = offset(rng), oy = offset(rng);
    for (const CPoint2d& c : corners) {
      const CPoint2d t((c.x + jitter(rng)) * ts, (c.y + jitter(rng)) * ts);
      const CPoint2d m(ox + (c.x + jitter(rng)) * ms, oy + (c.y + jitter(rng)) * ms);
      set.pins.push_back({t, m});
      input << t.x << ' ' << t.y << ' ' << m.x << ' ' << m.y << ' ';
    }
    input << '\n';
    sets.push_back(set);
  }
  // The projective map through four pairs, solved directly:
  // (u, v, 1) H = w (x, y, 1) with H[2][2] = 1.
  const char* script = R"(
import sys
import numpy as np
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    if not v:
        continue
    a, b = [], []
    for i in range(4):
        u, w, x, y = v[4 * i:4 * i + 4]
        a.append([u, 0, -u * x, w, 0, -w * x, 1, 0]); b.append(x)
        a.append([0, u, -u * y, 0, w, -w * y, 0, 1]); b.append(y)
    h = np.linalg.solve(np.array(a), np.array(b))
    print(' '.join(repr(float(x)) for x in np.append(h, 1.0)))
)";
  const auto output = testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  for (size_t k = 0; k < sets.size(); ++k) {
    SCOPED_TRACE(k);
    double h[9];
    for (double& v : h) ASSERT_TRUE(results >> v);
    CMatrix3x3 out;
    ASSERT_TRUE(sets[k].Solve(4, 1e-10, out));
    ExpectCarriesPins(sets[k], 4, out, 1e-8);
    // A projective matrix is fixed only up to a factor, so it is divided by its last element to
    // match the script, which sets that element to 1. The tolerance grows with the size of the
    // element.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(out.m[i] / out.m[8], h[i], 1e-8 * (1 + std::fabs(h[i])));
  }
}

TEST(TexturePinSetTest, TinyTextureTriangleStillMapsThePins) {
  // The texture triangle's determinant is below the matrix tolerance: the
  // inverse stays an undivided adjugate, which is the same map up to scale.
  const TexturePinSet set = Pins({{{0, 0}, {0, 0}}, {{0.0005, 0}, {1, 0}}, {{0, 0.0005}, {0, 1}}});
  // The determinant is 0.0005 * 0.0005 = 2.5e-7. Two pins this close together are refused in the
  // table above, but three are expected to solve.
  CMatrix3x3 out;
  ASSERT_TRUE(set.Solve(3, 1e-10, out));
  ExpectCarriesPins(set, 3, out);
}

TEST(TexturePinSetTest, MirroredAndBestEffort) {
  const TexturePinSet two = Pins({{{0, 0}, {1, 1}}, {{1, 0}, {1, 3}}});
  CMatrix3x3 plain, mirrored;
  ASSERT_TRUE(two.SolveTwoPins(false, plain));
  ASSERT_TRUE(two.SolveTwoPins(true, mirrored));
  ExpectCarriesPins(two, 2, plain);
  ExpectCarriesPins(two, 2, mirrored);
  // Both maps carry the pins, so only the sign tells them apart. The pins send (1, 0) to (0, 2); a
  // plain turn then sends (0, 1) to (-2, 0), determinant 4, and its mirror image sends it to (2,
  // 0), determinant -4.
  EXPECT_GT(plain.m[0] * plain.m[4] - plain.m[1] * plain.m[3], 0);
  EXPECT_LT(mirrored.m[0] * mirrored.m[4] - mirrored.m[1] * mirrored.m[3], 0);
  CMatrix3x3 out;
  EXPECT_FALSE(Pins({{{0, 0}, {1, 1}}}).SolveTwoPins(false, out));
  EXPECT_TRUE(out.IsIdentity());

  // Model points on a line: neither four nor three pins work, two do.
  const TexturePinSet flat = Pins({{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}, {{0, 1}, {2, 0}}, {{1, 1}, {5, 0}}});
  CMatrix3x3 best, expected;
  ASSERT_TRUE(flat.SolveBest(1e-10, best));
  ASSERT_TRUE(flat.Solve(2, 1e-10, expected));
  // Tolerance 0 asks for the same matrix to the last bit, which shows that the fallback used the
  // first two pins.
  EXPECT_TRUE(CMatrix3x3::IsEqual(best, expected, 0));

  // A fifth pin is left out rather than failing the lot.
  TexturePinSet five = kFourPins;
  five.pins.push_back({{9, 9}, {0, 0}});
  // The first four pins map (u, v) to (5 - 3v, 5 + 3u), which puts (9, 9) at (-22, 32) and not at
  // the fifth pin's (0, 0).
  ASSERT_TRUE(five.SolveBest(1e-10, best));
  ExpectCarriesPins(five, 4, best);

  // The matrix still holds the map of the previous solve, so the identity has to be written even
  // for an empty set.
  EXPECT_TRUE(TexturePinSet().SolveBest(1e-10, best));
  EXPECT_TRUE(best.IsIdentity());
}

}  // namespace
}  // namespace mirova
