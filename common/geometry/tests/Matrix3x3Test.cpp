/*
 * Checks the 3x3 matrix that moves points of the plane in homogeneous form, with z as the third
 * coordinate. The nine values are stored column by column, and a translation sits in m[6] and
 * m[7]. Points are transformed as columns, and the two kinds of product differ in order:
 * Concatenate applies this matrix first, Multiply applies the other one first. Concatenate also
 * divides by m[8] when the result is affine, which several expected values below rely on.
 */
#include "common/geometry/matrix3x3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mirova::geometry {
namespace {

// Fills the values in storage order, so each group of three is a column, not a row. The list must
// hold at most nine values; with fewer, the rest keep their identity defaults.
CMatrix3x3 FromValues(std::initializer_list<double> values) {
  CMatrix3x3 m;
  int i = 0;
  for (double v : values) m.m[i++] = v;
  return m;
}

// Takes the point by value because TransformPoint changes its argument in place.
CPoint3d Apply(const CMatrix3x3& m, CPoint3d p) {
  m.TransformPoint(p);
  return p;
}

TEST(Matrix3x3Test, Builders) {
  struct Case {
    const char* name;
    CMatrix3x3 m;
    CPoint3d in, out;
  };
  // In the shear row both results use the original coordinates: x = 2 + 0.5 * 4 = 4 and y = 4 + 2
  // * 2 = 8. In the last row z becomes 2 + 1 = 3, and x and y are not divided by it.
  const Case cases[] = {
      {"rotation", CMatrix3x3::Rotation(M_PI / 2), {1, 0, 1}, {0, 1, 1}},
      {"scaling", CMatrix3x3::Scaling(2, 3), {1, 1, 1}, {2, 3, 1}},
      {"translation", CMatrix3x3::Translation(2, 3), {1, 1, 1}, {3, 4, 1}},
      {"translation leaves directions", CMatrix3x3::Translation(2, 3), {1, 1, 0}, {1, 1, 0}},
      {"shear", CMatrix3x3::Shear(0.5, 2), {2, 4, 1}, {4, 8, 1}},
      {"no division by w", FromValues({1, 0, 1, 0, 1, 0, 0, 0, 1}), {2, 3, 1}, {2, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CPoint3d p = Apply(c.m, c.in);
    EXPECT_NEAR(p.x, c.out.x, 1e-12);
    EXPECT_NEAR(p.y, c.out.y, 1e-12);
    EXPECT_NEAR(p.z, c.out.z, 1e-12);
  }
  CPoint3d out;
  CPoint3d(1, 2, 3).TransformByMatrix3x3(FromValues({1, 2, 3, 4, 5, 6, 7, 8, 9}), out);
  EXPECT_EQ(out.x, 1 + 8 + 21.0);
  EXPECT_EQ(out.y, 2 + 10 + 24.0);
  EXPECT_EQ(out.z, 3 + 12 + 27.0);
}

TEST(Matrix3x3Test, MultiplyPointTakesThePointAsAColumn) {
  // Stored column by column: x' = m00 x + m01 y + m02 z reads m[0], m[3], m[6].
  const CMatrix3x3 m = FromValues({1, 2, 3, 4, 5, 6, 7, 8, 9});
  CPoint3d out(-1, -1, -1);
  CMatrix3x3::MultiplyPoint(m, CPoint3d(1, 10, 100), out);
  EXPECT_EQ(out.x, 1 + 40 + 700.0);
  EXPECT_EQ(out.y, 2 + 50 + 800.0);
  EXPECT_EQ(out.z, 3 + 60 + 900.0);
  // The point itself may be the output.
  CPoint3d p(1, 10, 100);
  // Each result needs all three old coordinates, so writing x early would spoil y and z.
  CMatrix3x3::MultiplyPoint(m, p, p);
  EXPECT_EQ(p.x, out.x);
  EXPECT_EQ(p.z, out.z);
}

TEST(Matrix3x3Test, ConcatenateAppliesThisFirst) {
  const CMatrix3x3 c = CMatrix3x3::Translation(1, 0).Concatenate(CMatrix3x3::Scaling(2, 2));
  const CPoint3d p = Apply(c, CPoint3d(1, 0, 1));
  // Shift first, then scale: (1 + 1) * 2 = 4. The other order would give 1 * 2 + 1 = 3.
  EXPECT_DOUBLE_EQ(p.x, 4);
  EXPECT_DOUBLE_EQ(p.z, 1);
  // Normalised as affine: a uniform homogeneous scale is divided out.
  const CMatrix3x3 w = CMatrix3x3::Scaling(1, 1).Concatenate(FromValues({2, 0, 0, 0, 2, 0, 0, 0, 2}));
  EXPECT_TRUE(w.IsIdentity());
  // Projective terms keep the matrix as it is.
  const CMatrix3x3 projective = FromValues({1, 0, 0.5, 0, 1, 0, 0, 0, 2});
  EXPECT_EQ(CMatrix3x3().Concatenate(projective).m[8], 2.0);

  CMatrix3x3 d;
  const CMatrix3x3 a = FromValues({1, 2, 3, 4, 5, 6, 7, 8, 10});
  const CMatrix3x3 b = FromValues({0, 1, 0, -1, 0, 0, 0, 0, 1});
  a.ConcatenateInto(b, d);
  for (int c2 = 0; c2 < 3; ++c2) {
    for (int r = 0; r < 3; ++r) {
      double sum = 0;
      // The product is b times a, with b on the left because a acts first. Small whole numbers
      // keep the sums exact, so EXPECT_EQ is enough.
      for (int k = 0; k < 3; ++k) sum += b.m[3 * k + r] * a.m[3 * c2 + k];
      EXPECT_EQ(d.m[3 * c2 + r], sum);
    }
  }
}

TEST(Matrix3x3Test, AdjugateAndInverse) {
  const CMatrix3x3 a = FromValues({2, 0, 1, 1, 3, 0, 0, 1, 4});
  CMatrix3x3 adj;
  const double det = a.Adjugate(adj);
  EXPECT_DOUBLE_EQ(det, 25);
  const CMatrix3x3 product = a.Concatenate(adj);  // adj * a
  // The adjugate times the matrix is 25 times the identity; Concatenate divides out the 25 in
  // m[8], which leaves ones on the diagonal, at indices 0, 4 and 8.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(product.m[i], (i % 4 == 0) ? 1.0 : 0.0, 1e-12);

  const CMatrix3x3 inv = CMatrix3x3::Translation(2, 3).Inverse();
  EXPECT_TRUE(CMatrix3x3::IsEqual(inv, CMatrix3x3::Translation(-2, -3), 1e-15));
  EXPECT_EQ(inv.m[8], 1.0);
  CMatrix3x3 zero = FromValues({0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(CMatrix3x3::IsEqual(zero.Inverse(), zero, 0));
  // A singular matrix yields its adjugate.
  const CMatrix3x3 flat = FromValues({1, 0, 0, 0, 0, 0, 0, 0, 1});
  EXPECT_TRUE(CMatrix3x3::IsEqual(flat.Inverse(), FromValues({0, 0, 0, 0, 1, 0, 0, 0, 0}), 0));
  CMatrix3x3 r = CMatrix3x3::Rotation(0.3).Concatenate(CMatrix3x3::Translation(1, 2));
  const CMatrix3x3 original = r;
  r.Invert();
  EXPECT_TRUE(original.Concatenate(r).IsIdentity());
}

TEST(Matrix3x3Test, Predicates) {
  EXPECT_TRUE(CMatrix3x3().IsIdentity());
  // In doubles, 1 + 1e-6 lies slightly less than 1e-6 away from 1, so it passes, while a plain
  // 1e-6 off the diagonal in the next line does not.
  EXPECT_TRUE(FromValues({1 + 1e-6, 0, 0, 0, 1, 0, 9e-7, 0, 1}).IsIdentity());
  EXPECT_FALSE(FromValues({1, 0, 0, 0, 1, 0, 1e-6, 0, 1}).IsIdentity());
  EXPECT_TRUE(CMatrix3x3::Translation(5, 5).IsAffine2D());
  EXPECT_FALSE(FromValues({1, 0, 1e-6, 0, 1, 0, 0, 0, 1}).IsAffine2D());
  EXPECT_FALSE(FromValues({1, 0, 0, 0, 1, 0, 0, 0, 9e-7}).IsAffine2D());
  // A difference equal to the tolerance still counts as equal.
  EXPECT_TRUE(CMatrix3x3::IsEqual(CMatrix3x3(), CMatrix3x3::Translation(0.001, 0), 0.001));
  EXPECT_FALSE(CMatrix3x3::IsEqual(CMatrix3x3(), CMatrix3x3::Translation(0.0011, 0), 0.001));
  EXPECT_TRUE(CMatrix3x3().IsValid());
  EXPECT_FALSE(CMatrix3x3::Translation(std::numeric_limits<double>::infinity(), 0).IsValid());

  // Normalize divides everything by m[8]: 4 / 2 and 6 / 2 give the translation (2, 3). When m[8]
  // is as small as 9e-7 it returns false and leaves the matrix alone.
  CMatrix3x3 w = FromValues({2, 0, 0, 0, 2, 0, 4, 6, 2});
  EXPECT_TRUE(w.Normalize());
  EXPECT_TRUE(CMatrix3x3::IsEqual(w, CMatrix3x3::Translation(2, 3), 0));
  CMatrix3x3 vanishing = FromValues({1, 0, 0, 0, 1, 0, 0, 0, 9e-7});
  EXPECT_FALSE(vanishing.Normalize());
  EXPECT_EQ(vanishing.m[0], 1.0);
}

TEST(Matrix3x3Test, MultiplyIsThisTimesOther) {
  const CMatrix3x3 a = FromValues({1, 2, 3, 4, 5, 6, 7, 8, 10});
  const CMatrix3x3 b = FromValues({0, 1, 0, -1, 0, 0, 2, 3, 1});
  CMatrix3x3 d;
  a.Multiply(b, d);
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      double sum = 0;
      // Here this matrix stands on the left, so b acts on a point first, the reverse of
      // ConcatenateInto.
      for (int k = 0; k < 3; ++k) sum += a.m[3 * k + r] * b.m[3 * c + k];
      EXPECT_EQ(d.m[3 * c + r], sum);
    }
  }
  CMatrix3x3 inPlace = a;
  // The output may be the matrix itself; the result must not depend on entries already
  // overwritten.
  inPlace.Multiply(b, inPlace);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(inPlace.m[i], d.m[i]);
}

}  // namespace
}  // namespace mirova::geometry
