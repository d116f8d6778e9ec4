/*
 * Exercises the 3x4-plus-scale transform and the quaternion against hand-worked values, then
 * against random input and numpy. A transform holds a row-major 3x3 part m, an origin, a uniform
 * scale applied after both, and two flags, isIdentity and isRigid, that choose shortcuts in the
 * arithmetic. The early tests pin down how the flags are set, since point mapping, inversion and
 * box handling depend on them. Later tests build on that with composition, planes,
 * orthonormalizing and interpolation. The last test writes random matrices as text, has a Python
 * script invert them and compares the results in the same order.
 */
#include "common/geometry/transform.h"

#include <gtest/gtest.h>

#include "common/geometry/tests/expect_point.h"

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "common/geometry/quaternion.h"
#include "testsupport/TestSupport.h"

namespace mirova::geometry {
namespace {

// A byte comparison is stricter than ==: 0.0 and -0.0 differ, while a NaN matches a NaN with the
// same bits.
bool SameBits(const CPoint3d& a, const CPoint3d& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every value bit for bit, and the flags.
bool SameTransform(const CTransform& a, const CTransform& b) {
  // The members are compared one at a time so that padding bytes in CTransform cannot affect the
  // result.
  return std::memcmp(a.m, b.m, sizeof a.m) == 0 && SameBits(a.origin, b.origin) &&
         std::memcmp(&a.scale, &b.scale, sizeof a.scale) == 0 && a.isIdentity == b.isIdentity &&
         a.isRigid == b.isRigid;
}

// The scale ends up between 0.4 and 2, because a[15] lies between 0.5 and 2.5 and the constructor
// stores its reciprocal. Keeping it positive matters to the plane test, which reads handedness
// from the sign of the determinant. The random values in a[3], a[7] and a[11] are dropped by the
// constructor.
CTransform RandomTransform(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-2, 2);
  double a[16];
  for (double& v : a) v = u(rng);
  // Index 5 * i hits 0, 5 and 10, the diagonal of the 3x3 part, and shifts those entries from the
  // range -2..2 to 2..6.
  for (int i = 0; i < 3; ++i) a[5 * i] += 4.0;  // well away from singular
  a[15] = 0.5 + std::fabs(u(rng));
  return CTransform(a);
}

// The flags record how a transform was made, not what its values are. An identity matrix passed as
// 16 numbers has neither flag, and axes that are not orthonormal still come out as rigid. Code
// that sets the values must therefore not assume that the flags follow.
TEST(TransformTest, FlagsLeftByEachConstructor) {
  struct Case {
    const char* name;
    CTransform t;
    bool identity, rigid;
  };
  const double identity16[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float identity16f[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Starts from a rotation so that the rigid flag is seen to survive SetTranslation.
  CTransform setTranslation = CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), 1.0);
  setTranslation.SetTranslation(CPoint3d(1, 2, 3));
  CTransform scaled;
  scaled.SetScaling(2);
  // For the products, rigid needs both factors to be rigid: translation times rotation keeps the
  // flag, while a scaling on the right clears it even when the left factor is the identity. A
  // rotation by 0 or a translation by 0 is flagged rigid but not identity.
  const Case cases[] = {
      {"default", CTransform(), true, true},
      {"axes, not orthonormal", CTransform(CVector3d(2, 0, 0), CVector3d(1, 1, 0), CVector3d(0, 0, 3), CPoint3d()), false, true},
      {"origin and normal", CTransform(CPoint3d(1, 2, 3), CUnitVector3d(0, 0, 1)), false, true},
      {"16 doubles", CTransform(identity16), false, false},
      {"16 floats", CTransform(identity16f), false, false},
      {"scaling", CTransform::Scaling(1, 1, 1), false, false},
      {"set scaling", scaled, false, false},
      {"rotation", CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), 0.0), false, true},
      {"translation", CTransform::Translation(CVector3d(0, 0, 0)), false, true},
      {"set translation on a rotation", setTranslation, false, true},
      {"scaling about a point", CTransform::ScalingAboutPoint(CPoint3d(1, 1, 1), 1, 1, 1), false, false},
      {"rigid times rigid", CTransform::Translation(CVector3d(1, 0, 0)) * CTransform::Rotation(CPoint3d(), CVector3d(1, 0, 0), 1), false, true},
      {"rigid times scaling", CTransform::Translation(CVector3d(1, 0, 0)) * CTransform::Scaling(2, 2, 2), false, false},
      {"identity times scaling", CTransform() * CTransform::Scaling(2, 2, 2), false, false},
      {"translation times identity", CTransform::Translation(CVector3d(1, 0, 0)) * CTransform(), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.t.isIdentity, c.identity);
    EXPECT_EQ(c.t.isRigid, c.rigid);
  }
  // Setters that recompute the flags.
  CTransform nearIdentity;
  // The 3x3 part, origin and scale are each off by 0.0005, which is within tolerance, so the flag
  // is set although the stored numbers stay inexact.
  nearIdentity.SetParts(CTransform::Scaling(1.0005, 1, 1), CPoint3d(0.0005, 0, 0), 0.9995);
  EXPECT_TRUE(nearIdentity.isIdentity);
  EXPECT_EQ(nearIdentity.m[0], 1.0005);  // not snapped
  CTransform snapped;
  // The same inputs with the last argument true: the stored values are replaced by exact ones and
  // zeros as well as being flagged.
  snapped.SetFromParts(CTransform::Scaling(1.0005, 1, 1), CPoint3d(0.0005, 0, 0), 0.9995, true);
  EXPECT_TRUE(snapped.isIdentity);
  EXPECT_EQ(snapped.m[0], 1.0);
  EXPECT_EQ(snapped.origin.x, 0.0);
  EXPECT_EQ(snapped.scale, 1.0);
  CTransform turned;
  // The scale of 2 does not clear isRigid; here the flag speaks for the 3x3 part. The next call
  // stretches x by 1.01, which is beyond the tolerance, and the flag goes.
  turned.SetParts(CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), 0.3), CPoint3d(5, 0, 0), 2);
  EXPECT_FALSE(turned.isIdentity);
  EXPECT_TRUE(turned.isRigid);
  turned.SetParts(CTransform::Scaling(1.01, 1, 1), CPoint3d(), 1);
  EXPECT_FALSE(turned.isRigid);
  // Scaling(1, 1, 1) starts with both flags false, so UpdateFlags must have derived them from the
  // values.
  CTransform flagged = CTransform::Scaling(1, 1, 1);
  flagged.UpdateFlags();
  EXPECT_TRUE(flagged.isIdentity);
  EXPECT_TRUE(flagged.isRigid);
}

// With isIdentity set, the transform functions hand back their input. General arithmetic on this t
// would turn x = 0.1 into 0.1 * 1.0005 + 0.0005 = 0.10055, so a bitwise match shows that the
// shortcut was taken.
TEST(TransformTest, IdentityFastPathsReturnInputsBitForBit) {
  CTransform t;
  // Deviations within the tolerance are ignored once the flag says identity.
  t.SetParts(CTransform::Scaling(1.0005, 1, 1), CPoint3d(0.0005, 0, 0), 1);
  ASSERT_TRUE(t.isIdentity);
  const CPoint3d p(0.1, 1e300, -7.25);
  EXPECT_TRUE(SameBits(t.TransformPoint(p), p));
  const CVector3d v = t.TransformVector(CVector3d(0.1, 0.2, 0.3));
  EXPECT_EQ(v.x, 0.1);
  const CPlane3d plane(0.6, 0.8, 0, 3);
  const CPlane3d moved = t.TransformPlane(plane);
  EXPECT_EQ(moved.a, 0.6);
  EXPECT_EQ(moved.d, 3.0);
  CBoundingBox3d box(0, 1, 0, 1, 0, 1);
  t.TransformBoxInPlace(box);
  EXPECT_EQ(box.xmax, 1.0);
  CLine3d line(CPoint3d(1, 2, 3), CUnitVector3d(0, 1, 0));
  // The return value is the factor by which the direction's length changed, 1 for the identity.
  EXPECT_EQ(t.TransformLineInPlace(line), 1.0);
  EXPECT_EQ(line.origin.x, 1.0);
  // The 16-double identity goes through the general arithmetic.
  const double identity16[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ExpectPoint(CTransform(identity16).TransformPoint(p), 0.1, 1e300, -7.25, 0);
}

TEST(TransformTest, ColumnMajorRoundTrip) {
  // Column-major layout: the translation sits in elements 12 to 14 and the divisor in 15. The 7, 8
  // and 9 fall in the bottom row, which a CTransform cannot hold, so they come back as 0. The
  // divisor 2 becomes scale 0.5, which maps (2, 0, 0) to (1, 0, 0).
  double a[16] = {1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 0, 0, 0, 2};
  const CTransform t(a);
  EXPECT_EQ(t.scale, 0.5);
  ExpectPoint(t.TransformPoint(CPoint3d(2, 0, 0)), 1, 0, 0);
  double back[16];
  t.GetColumnMajor(back);
  EXPECT_EQ(back[15], 2.0);
  EXPECT_EQ(back[3], 0.0);
  EXPECT_EQ(back[7], 0.0);
  EXPECT_EQ(back[11], 0.0);
  // An axis with two nonzero components, off the origin, gives a matrix without symmetry, so
  // swapped rows and columns would show. Since m is row-major and the exported array is
  // column-major, element 1 of one is element 3 of the other.
  const CTransform r = CTransform::Rotation(CPoint3d(1, 2, 3), CVector3d(0, 0.6, 0.8), 0.7);
  r.GetColumnMajor(back);
  EXPECT_EQ(back[1], r.m[3]);  // row 1, column 0
  EXPECT_EQ(back[4], r.m[1]);  // row 0, column 1
  EXPECT_EQ(back[13], r.origin.y);
  float f[16];
  r.GetColumnMajorFloats(f);
  EXPECT_EQ(f[4], static_cast<float>(r.m[1]));
  CTransform again;
  again.SetColumnMajor(back);
  EXPECT_TRUE(again.IsEqual(r, 1e-15));
}

TEST(TransformTest, Queries) {
  const CTransform r = CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), M_PI / 6);
  EXPECT_NEAR(r.GetZRotationAngle(), M_PI / 6, 1e-12);
  EXPECT_EQ(CTransform().GetZRotationAngle(), 0.0);
  // The angle is reported in the range from 0 up to a full turn, so -90 degrees comes back as 270.
  EXPECT_NEAR(CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), -M_PI / 2).GetZRotationAngle(), 1.5 * M_PI, 1e-12);
  EXPECT_TRUE(r.IsOrthonormal());
  EXPECT_TRUE(r.IsOrthogonal());
  EXPECT_FALSE(r.IsMirrored());
  EXPECT_TRUE(CTransform::Scaling(1, -1, 1).IsMirrored());
  EXPECT_FALSE(CTransform::Scaling(2, 1, 1).IsOrthonormal());
  EXPECT_TRUE(CTransform::Scaling(2, 1, 1).IsOrthogonal());
  EXPECT_DOUBLE_EQ(CTransform::Scaling(2, 3, 4).Determinant(), 24);
  const CVector3d s = (CTransform::Scaling(2, 3, 4) * CTransform(CVector3d(0, 0, 0))).GetScaleFactors();
  EXPECT_DOUBLE_EQ(s.y, 3);
  // A zero column has length 0 and must give exactly 0.0, not NaN.
  EXPECT_EQ(CTransform::Scaling(0, 1, 1).GetXScale(), 0.0);
  CTransform scaled = r;
  // The axis scales include the uniform scale: a unit Z column times 2 gives 2.
  scaled.scale = 2;
  ExpectPoint(scaled.GetOrigin(), 0, 0, 0);
  EXPECT_DOUBLE_EQ(scaled.GetZScale(), 2);
  EXPECT_EQ(scaled.GetScale(), 2);
  EXPECT_TRUE(CTransform().IsIdentity());
  // IsIdentity() looks at the values within a tolerance, unlike the isIdentity flag, which
  // Translation leaves false. 0.0009 passes and 0.001 itself no longer does.
  EXPECT_TRUE(CTransform::Translation(CVector3d(0.0009, 0, 0)).IsIdentity());
  EXPECT_FALSE(CTransform::Translation(CVector3d(0.001, 0, 0)).IsIdentity());
  EXPECT_TRUE(r.IsValid());
  CTransform bad;
  bad.origin.x = NAN;
  EXPECT_FALSE(bad.IsValid());
  EXPECT_TRUE(r.IsEqual(r));
  EXPECT_TRUE(r != CTransform());
  CTransform almost = r;
  almost.origin.z = 0.001;  // equality is strict
  EXPECT_TRUE(almost != r);
  // The axes are the columns of the 3x3 part. A turn of 30 degrees has X axis (cos 30, sin 30, 0)
  // and Y axis (-sin 30, cos 30, 0), hence 0.5 and -0.5.
  EXPECT_NEAR(r.GetXAxis().y, 0.5, 1e-12);
  EXPECT_NEAR(r.GetYAxis().x, -0.5, 1e-12);
  EXPECT_NEAR(r.GetZAxis().z, 1, 1e-12);
}

TEST(TransformTest, SingularTransformsStayAsTheyAre) {
  CTransform tiny = CTransform::Scaling(2, 2, 2);
  // The 3x3 part has determinant 8 and could be inverted; it is the tiny scale alone that makes
  // the transform non-invertible. Invert gives no error, so callers that need to know must ask
  // IsInvertible first.
  tiny.scale = 1e-16;
  const CTransform before = tiny;
  EXPECT_FALSE(tiny.IsInvertible());
  tiny.Invert();
  EXPECT_TRUE(SameTransform(tiny, before));

  CTransform flat = CTransform::Scaling(1, 1, 0);
  // A nonzero origin makes a half-done inversion visible, because the origin would change even if
  // the 3x3 part did not.
  flat.origin = CPoint3d(1, 2, 3);
  EXPECT_TRUE(flat.IsSingular());
  EXPECT_FALSE(flat.IsInvertible());
  const CTransform inv = flat.Inverse();
  EXPECT_TRUE(SameTransform(inv, flat));
  EXPECT_FALSE(CTransform::Rotation(CPoint3d(), CVector3d(1, 0, 0), 1).IsSingular());
  EXPECT_TRUE(CTransform().IsInvertible());
}

// The 3x3 part alone: transposed when rigid, adjugate over determinant
// otherwise, untouched when singular; origin and scale never change.
TEST(TransformTest, InvertRotation) {
  // A quarter turn has m[1] = -1 and m[3] = 1; the transpose swaps them. Keeping the origin means
  // the result is not the inverse of the whole transform.
  CTransform turn = CTransform::Rotation(CPoint3d(1, 2, 3), CVector3d(0, 0, 1), M_PI / 2);
  const CTransform turnBefore = turn;
  ASSERT_TRUE(turn.InvertRotation());
  EXPECT_NEAR(turn.m[1], 1, 1e-12);
  EXPECT_NEAR(turn.m[3], -1, 1e-12);
  EXPECT_TRUE(SameBits(turn.origin, turnBefore.origin));

  // Scaling leaves isRigid false, which selects the adjugate path. With m[1] = 1 the determinant
  // is 2 * 4 * 8 = 64 and the adjugate entry for m[1] is -(1 * 8), giving -8 / 64 = -0.125.
  CTransform sheared = CTransform::Scaling(2, 4, 8);
  sheared.m[1] = 1;
  sheared.origin = CPoint3d(5, 6, 7);
  ASSERT_TRUE(sheared.InvertRotation());
  const double expected[9] = {0.5, -0.125, 0, 0, 0.25, 0, 0, 0, 0.125};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(sheared.m[i], expected[i], 1e-15) << i;
  ExpectPoint(sheared.origin, 5, 6, 7, 0);
  EXPECT_EQ(sheared.scale, 1.0);

  CTransform flat = CTransform::Scaling(1, 1, 0);
  const CTransform flatBefore = flat;
  EXPECT_FALSE(flat.InvertRotation());
  EXPECT_TRUE(SameTransform(flat, flatBefore));
}

// The plane goes through the inverse; the equation form keeps the
// coefficients as they come, the plane form brings the normal to unit length.
TEST(TransformTest, PlaneEquationAndPlane) {
  const double halfW[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5};  // scale 2
  struct Case {
    const char* name;
    CTransform transform;
    CPlane3d raw;         // after TransformPlaneEquationInPlace
    CPlane3d normalised;  // after TransformPlane
  };
  // Each case moves the plane z = 1, stored as (0, 0, 1, -1). Scaling by 2 gives the raw form (0,
  // 0, 0.5, -1); dividing by the normal's length 0.5 gives (0, 0, 1, -2), which is z = 2. The
  // scale field acts on d instead of the normal, so there both forms agree.
  const Case cases[] = {
      {"scaling", CTransform::Scaling(2, 2, 2), {0, 0, 0.5, -1}, {0, 0, 1, -2}},
      {"scale field", CTransform(halfW), {0, 0, 1, -2}, {0, 0, 1, -2}},
      {"translation", CTransform::Translation(CVector3d(0, 0, 3)), {0, 0, 1, -4}, {0, 0, 1, -4}},
      {"stretch", CTransform::Scaling(1, 1, 4), {0, 0, 0.25, -1}, {0, 0, 1, -4}},
      {"identity", CTransform(), {0, 0, 1, -1}, {0, 0, 1, -1}},
  };
  for (const Case& c : cases) {
    const CPlane3d z1(0, 0, 1, -1);
    CPlane3d raw = z1;
    c.transform.TransformPlaneEquationInPlace(raw);
    const CPlane3d normalised = c.transform.TransformPlane(z1);
    const double got[2][4] = {{raw.a, raw.b, raw.c, raw.d}, {normalised.a, normalised.b, normalised.c, normalised.d}};
    const double want[2][4] = {{c.raw.a, c.raw.b, c.raw.c, c.raw.d},
                               {c.normalised.a, c.normalised.b, c.normalised.c, c.normalised.d}};
    // Form 0 is the raw equation and form 1 the normalised plane, as printed on failure.
    for (int form = 0; form < 2; ++form) {
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[form][i], want[form][i], 1e-12) << c.name << " " << form << " " << i;
    }
    // The moved plane holds the moved points of the original.
    EXPECT_NEAR(normalised.DistanceTo(c.transform.TransformPoint(CPoint3d(3, -2, 1))), 0, 1e-12) << c.name;
  }
}

TEST(TransformTest, CompositionAndInversion) {
  const CTransform move = CTransform::Translation(CVector3d(1, 0, 0));
  const CTransform turn = CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), M_PI / 2);
  ExpectPoint(turn.TransformPoint(CPoint3d(1, 0, 0)), 0, 1, 0);
  ExpectPoint((move * turn).TransformPoint(CPoint3d(1, 0, 0)), 1, 1, 0);  // turn first
  // The right-hand factor acts first: (1, 0, 0) moves to (2, 0, 0), and the quarter turn takes
  // that to (0, 2, 0).
  ExpectPoint((turn * move).TransformPoint(CPoint3d(1, 0, 0)), 0, 2, 0);
  // Rotation about an axis off the origin.
  ExpectPoint(CTransform::Rotation(CPoint3d(1, 1, 0), CVector3d(0, 0, 1), M_PI).TransformPoint(CPoint3d(0, 0, 5)), 2, 2, 5);
  // Rigid inversion transposes.
  CTransform inv = move * turn;
  // Undoing a product reverses its order: (1, 1, 0) first loses the translation, giving (0, 1, 0),
  // and is then turned back to (1, 0, 0).
  inv.Invert();
  ExpectPoint(inv.TransformPoint(CPoint3d(1, 1, 0)), 1, 0, 0);
  // Scaling about a point.
  ExpectPoint(CTransform::ScalingAboutPoint(CPoint3d(1, 1, 1), 2, 3, 4).TransformPoint(CPoint3d(2, 2, 2)), 3, 4, 5);
  // The uniform scale follows through composition and inversion.
  double a[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 4};
  // The scale applies to the sum of the rotated point and the origin, so the origin is stored
  // unscaled. For (1, 1, 1) the sum is (3, 3, 4), and a quarter of it is (0.75, 0.75, 1).
  const CTransform w(a);
  ExpectPoint(w.TransformPoint(CPoint3d(1, 1, 1)), 0.75, 0.75, 1);
  ExpectPoint(w.Inverse().TransformPoint(CPoint3d(0.75, 0.75, 1)), 1, 1, 1);
  ExpectPoint((w * w).TransformPoint(CPoint3d(1, 1, 1)), w.TransformPoint(w.TransformPoint(CPoint3d(1, 1, 1))).x,
              w.TransformPoint(w.TransformPoint(CPoint3d(1, 1, 1))).y,
              w.TransformPoint(w.TransformPoint(CPoint3d(1, 1, 1))).z);
}

TEST(TransformTest, TransformingLinesUnitVectorsAndBoxes) {
  const CTransform stretch = CTransform::Scaling(3, 1, 1);
  CLine3d line(CPoint3d(1, 0, 0), CUnitVector3d(1, 0, 0));
  // The direction (1, 0, 0) becomes (3, 0, 0). It is stored again at unit length and the lost
  // factor 3 is returned, so that a caller can convert distances along the line.
  EXPECT_DOUBLE_EQ(stretch.TransformLineInPlace(line), 3);
  ExpectPoint(line.origin, 3, 0, 0);
  EXPECT_EQ(line.direction.x, 1.0);
  const CLine3d copy = stretch.TransformLine(CLine3d(CPoint3d(), CUnitVector3d(1, 1, 0)));
  EXPECT_NEAR(copy.direction.x, 3 / std::sqrt(10.0), 1e-12);
  CUnitVector3d u(1, 1, 0);
  // The result is brought back to unit length: (1, 1, 0) stretches to (3, 1, 0), whose length is
  // the square root of 10.
  stretch.TransformUnitVector(u);
  EXPECT_NEAR(u.x, 3 / std::sqrt(10.0), 1e-12);
  CLine3d moved(CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0));
  // Relative to the pivot (1, 0, 0) the origin is (-1, 0, 0), which turns to (0, -1, 0) and lands
  // at (1, -1, 0).
  moved.Transform(CTransform::Rotation(CPoint3d(1, 0, 0), CVector3d(0, 0, 1), M_PI / 2));
  ExpectPoint(moved.origin, 1, -1, 0);
  EXPECT_NEAR(moved.direction.x, -1, 1e-12);

  // An empty box has its minimum above its maximum. Mapping its corners would produce a huge box
  // that contains everything nearby, so the limits must pass through unchanged.
  CBoundingBox3d empty;
  CTransform::Scaling(2, 2, 2).TransformBoxInPlace(empty);
  EXPECT_EQ(empty.xmin, 1e30);
  EXPECT_EQ(empty.xmax, -1e30);
  CTransform flip;
  // SetScaling clears the identity flag. Writing the scale field directly does not touch the
  // flags, and on a default transform the shortcut would ignore the -1.
  flip.SetScaling(1);
  flip.scale = -1;
  // A negative scale reverses the order of the limits: x from 1 to 2 becomes -2 to -1, so minimum
  // and maximum must be worked out afresh.
  const CBoundingBox3d flipped = flip.TransformBox(CBoundingBox3d(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(flipped.xmin, -2);
  EXPECT_EQ(flipped.xmax, -1);
  EXPECT_EQ(flipped.zmin, -6);
}

TEST(TransformTest, Orthonormalize) {
  CTransform drifted(CVector3d(1, 0.01, 0), CVector3d(0.02, 1.1, 0), CVector3d(0, 0.01, 0.9), CPoint3d(1, 2, 3));
  drifted.Orthonormalize();
  EXPECT_TRUE(drifted.IsOrthonormal());
  EXPECT_FALSE(drifted.IsMirrored());
  EXPECT_NEAR(drifted.GetZAxis().y, CUnitVector3d(0, 0.01, 0.9).y, 1e-15);  // z keeps its direction
  EXPECT_EQ(drifted.origin.y, 2);
  // The negative Y axis gives a negative determinant. Orthonormalizing has to keep that
  // handedness, not turn the frame into a right-handed one.
  CTransform mirrored(CVector3d(1, 0.01, 0), CVector3d(0.02, -1.1, 0), CVector3d(0, 0.01, 0.9), CPoint3d());
  ASSERT_TRUE(mirrored.IsMirrored());
  mirrored.Orthonormalize();
  EXPECT_TRUE(mirrored.IsMirrored());
  EXPECT_TRUE(mirrored.IsOrthonormal());
  // An error of 1e-11 is too small for most comparisons here but is still corrected to exactly 1.
  CTransform almost = CTransform::Scaling(1 + 1e-11, 1, 1);
  almost.Orthonormalize();
  EXPECT_EQ(almost.m[0], 1.0);
  CTransform scaled = CTransform::Scaling(2, 2, 2);
  scaled.OrthonormalizeIfRigid();  // not rigid: untouched
  EXPECT_EQ(scaled.m[0], 2.0);
}

TEST(TransformTest, Interpolate) {
  const CTransform first = CTransform::Translation(CVector3d(0, 0, 0));
  const CTransform second = CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), M_PI / 2) *
                            CTransform::Translation(CVector3d(0, 0, 0));
  CTransform out;
  // Close to either end the result is that endpoint, bits and flags included, so no rounding from
  // the blending creeps in.
  CTransform::Interpolate(out, first, second, 0.0005);
  EXPECT_TRUE(SameTransform(out, first));
  CTransform::Interpolate(out, first, second, 0.9995);
  EXPECT_TRUE(SameTransform(out, second));
  CTransform::Interpolate(out, first, second, 0.5);
  EXPECT_TRUE(out.IsEqual(CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), M_PI / 4), 1e-12));
  EXPECT_EQ(out.isRigid, second.isRigid);
  CTransform shifted = CTransform::Translation(CVector3d(4, 0, 0));
  // The origin is blended linearly: a quarter of the way from 0 to 4 is 1.
  CTransform::Interpolate(out, first, shifted, 0.25);
  ExpectPoint(out.origin, 1, 0, 0);
}

TEST(QuaternionTest, RoundTripsAndSlerp) {
  const CVector3d axis = CVector3d(1, 2, 2) / 3.0;
  // The trace of a rotation is 1 + 2 cos(angle). It is positive for 0.3 and 2.0 but negative for
  // 3.1 and pi, where w is close to 0 and dividing by it would ruin the result.
  for (double angle : {0.3, 2.0, 3.1, M_PI}) {
    SCOPED_TRACE(angle);
    const CTransform r = CTransform::Rotation(CPoint3d(), axis, angle);
    const CQuaternion q(r);
    CTransform back;
    q.ToRotation(back);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(back.m[i], r.m[i], 1e-12);
    CVector3d gotAxis;
    double gotAngle;
    CQuaternion(angle, axis).GetAxisAngle(gotAxis, gotAngle);
    EXPECT_NEAR(gotAngle, angle, 1e-9);
    EXPECT_NEAR(gotAxis.y, axis.y, 1e-9);
  }
  CVector3d a;
  // Starting at -1 proves that the angle is written. A zero rotation has no definite axis, so the
  // axis is merely required to be finite.
  double angle = -1;
  CQuaternion().GetAxisAngle(a, angle);
  EXPECT_EQ(angle, 0.0);
  EXPECT_TRUE(std::isfinite(a.x));

  // The dot product with q2 is about -0.707. Without flipping one sign, the interpolation would
  // take the long way round. Slerp flips its first input, which is why q1 is not const.
  CQuaternion q1(0, 0, 0, -1);  // the same rotation as the identity, other hemisphere
  const CQuaternion q2(M_PI / 2, CVector3d(0, 0, 1));
  CQuaternion out;
  CQuaternion::Slerp(out, q1, q2, 0.5);
  EXPECT_EQ(q1.w, 1.0);  // negated in place
  const CQuaternion expected(M_PI / 4, CVector3d(0, 0, 1));
  EXPECT_NEAR(out.z, expected.z, 1e-12);
  EXPECT_NEAR(out.w, expected.w, 1e-12);
}

// Random invertible transforms: a * a^-1 is the identity, planes move with their
// points, boxes hold their moved corners, and the inverse agrees with numpy's.
TEST(TransformTest, RandomTransformProperties) {
  // The fixed seed repeats the same engine sequence on each run, so a failure can be reproduced.
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> u(-5, 5);
  std::ostringstream input;
  // 17 significant digits are enough for a double to survive the trip through text unchanged.
  input.precision(17);
  std::vector<CTransform> transforms;
  for (int n = 0; n < 100; ++n) {
    const CTransform a = RandomTransform(rng);
    transforms.push_back(a);
    const CTransform product = a * a.Inverse();
    EXPECT_TRUE(product.IsEqual(CTransform(), 1e-9));

    const CPoint3d p1(u(rng), u(rng), u(rng)), p2(u(rng), u(rng), u(rng)), p3(u(rng), u(rng), u(rng));
    const CPlane3d plane(p1, p2, p3);
    const CPlane3d moved = a.TransformPlane(plane);
    // A normal taken from the moved points is a cross product, which equals the determinant times
    // the inverse-transpose normal. The two planes therefore coincide, but their normals oppose
    // each other when the determinant is negative.
    const CPlane3d fromPoints(a.TransformPoint(p1), a.TransformPoint(p2), a.TransformPoint(p3));
    EXPECT_TRUE(moved.IsEqual(fromPoints, false, 1e-9)) << "plane " << n;
    // The orientation follows the handedness of the 3x3 part.
    EXPECT_EQ(moved.a * fromPoints.a + moved.b * fromPoints.b + moved.c * fromPoints.c > 0,
              a.Determinant() > 0);

    CBoundingBox3d box;
    box.Add(p1);
    box.Add(p2);
    const CBoundingBox3d movedBox = a.TransformBox(box);
    for (int bits = 0; bits < 8; ++bits) {
      const CPoint3d corner = a.TransformPoint(box.GetCorner(bits));
      EXPECT_TRUE(movedBox.Contains(corner));
    }

    double m[16];
    a.GetColumnMajor(m);
    for (double v : m) input << v << ' ';
    input << '\n';
  }
  // Each input row is column-major, so it is reshaped and transposed to get the matrix, and the
  // inverse is transposed again before printing. repr keeps full precision.
  const char* script = R"(
import sys, numpy as np
for row in sys.stdin:
    m = np.array([float(x) for x in row.split()]).reshape(4, 4).T
    inv = np.linalg.inv(m)
    print(' '.join(repr(float(x)) for x in inv.T.reshape(16)))
)";
  const auto output = testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  for (const CTransform& a : transforms) {
    double expected[16], got[16];
    // Rows are matched to transforms by order alone, so the assertion stops the test as soon as
    // the output runs short.
    for (double& v : expected) ASSERT_TRUE(results >> v);
    // Comparing all 16 elements also checks the scale: the inverse must carry the reciprocal of
    // m[15], not just describe the same mapping up to a factor.
    a.Inverse().GetColumnMajor(got);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
  }
}

}  // namespace
}  // namespace mirova::geometry
