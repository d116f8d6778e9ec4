/*
 * Checks 4x4 matrix inversion, projection, multiplication and conversion against worked values,
 * and random inverses against numpy. The sixteen elements lie column by column, so a translation
 * sits in a[12] to a[14], and the literal tables below are written in that order. Tables enter
 * through FromColumnMajor and results are compared element by element in ExpectMatrix. The tests
 * share only these helpers and kIdentity, so they can run in any order.
 */
#include "common/geometry/matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "common/geometry/matrix3x3.h"
#include "common/geometry/matrix_stack.h"
#include "testsupport/TestSupport.h"

namespace mirova::geometry {
namespace {

// The vector must hold at least sixteen values, since the loop indexes it without a check.
CMatrix4x4 FromColumnMajor(const std::vector<double>& values) {
  CMatrix4x4 m;
  for (int i = 0; i < 16; ++i) m.a[i] = values[i];
  return m;
}

void ExpectMatrix(const CMatrix4x4& m, const std::vector<double>& expected, double tol = 1e-12) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.a[i], expected[i], tol) << "element " << i;
}

const std::vector<double> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(Matrix4x4Test, InvertEdgeCases) {
  struct Case {
    const char* name;
    std::vector<double> m;
    bool ok;
    std::vector<double> inverse;
  };
  const Case cases[] = {
      {"zero", std::vector<double>(16, 0.0), false, kIdentity},
      {"diagonal", {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1}, true,
       {0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.125, 0, 0, 0, 0, 1}},
      // Exchanges rows 0 and 3: the first pivot comes from the bottom row.
      {"permutation", {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0}, true,
       {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0}},
      // Equal values in a column: the upper row stays the pivot.
      {"tie", {1, 1, 0, 0, 1, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true,
       {0.5, 0.5, 0, 0, 0.5, -0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"rank two", {1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false, kIdentity},
      {"translation", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, true,
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from sevens shows that Invert overwrites the whole destination even when it fails:
    // a singular matrix returns false and leaves the identity there.
    CMatrix4x4 out = FromColumnMajor(std::vector<double>(16, 7.0));
    EXPECT_EQ(FromColumnMajor(c.m).Invert(out), c.ok);
    ExpectMatrix(out, c.inverse);
  }
}

TEST(Matrix4x4Test, Projections) {
  const CMatrix4x4 frustum = CMatrix4x4::Frustum(-1, 1, -1, 1, 1, 100);
  struct Case {
    double z;
    double depth;
  };
  // The near plane z = -1 maps to depth -1 and the far plane z = -100 to depth 1. For the far one,
  // clip z is (101 * 100 - 200) / 99 = 100 and w is 100, which gives 1 after the division.
  for (const Case& c : {Case{-1, -1}, Case{-100, 1}}) {
    CHomogeneous4d v = MakeHomogeneousPoint(CPoint3d(0, 0, c.z));
    frustum.TransformInPlace(v);
    DivideByW(v);
    EXPECT_NEAR(v.z, c.depth, 1e-12);
    EXPECT_EQ(v.w, 1.0);
  }
  // With a[11] = -1 and a[15] = 0 the transformed w is -z, which is what makes the later division
  // shrink distant points.
  EXPECT_EQ(frustum.a[11], -1.0);
  EXPECT_EQ(frustum.a[15], 0.0);
  // The corner of the near plane goes to the corner of clip space.
  CPoint3d corner(1, 1, -1);
  // On the near plane w is -z = 1, so x / w and y / w are both 1.
  double w = 1;
  frustum.TransformPoint4(corner, w);
  EXPECT_NEAR(corner.x / w, 1, 1e-12);
  EXPECT_NEAR(corner.y / w, 1, 1e-12);

  const CMatrix4x4 ortho = CMatrix4x4::Ortho(0, 4, 0, 2, 1, 3);
  // x = 4 is the right edge, y = 0 the bottom and z = -3 the far plane, hence 1, -1 and 1. No
  // division follows because an orthographic matrix keeps w at 1.
  CHomogeneous4d p = MakeHomogeneousPoint(CPoint3d(4, 0, -3));
  ortho.TransformInPlace(p);
  EXPECT_NEAR(p.x, 1, 1e-12);
  EXPECT_NEAR(p.y, -1, 1e-12);
  EXPECT_NEAR(p.z, 1, 1e-12);
  EXPECT_EQ(p.w, 1.0);
}

TEST(Matrix4x4Test, ProductsAndBuilders) {
  CMatrix4x4 product;
  // The right operand acts on the point first: 1 is scaled to 2, then moved to 3. Multiply takes
  // its destination first, MultiplyInto takes it last.
  CMatrix4x4::Translation(1, 0, 0).Multiply(product, CMatrix4x4::Scaling(2, 2, 2));
  CHomogeneous4d v = MakeHomogeneousPoint(CPoint3d(1, 0, 0));
  product.TransformInPlace(v);
  EXPECT_DOUBLE_EQ(v.x, 3);
  EXPECT_DOUBLE_EQ(v.w, 1);
  CMatrix4x4 into;
  CMatrix4x4::Translation(1, 0, 0).MultiplyInto(CMatrix4x4::Scaling(2, 2, 2), into);
  // The translation stays 1. In the opposite order it would be scaled to 2.
  ExpectMatrix(into, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1});
  // A destination that is also an operand still receives the product.
  CMatrix4x4 self = CMatrix4x4::Translation(1, 2, 3);
  self.Multiply(self, CMatrix4x4::Translation(1, 2, 3));
  EXPECT_DOUBLE_EQ(self.a[14], 6);

  // A vector carries w = 0, so the translation column is multiplied by zero.
  CHomogeneous4d dir = MakeHomogeneousVector(CVector3d(1, 0, 0));
  CMatrix4x4::Translation(5, 5, 5).TransformInPlace(dir);
  EXPECT_EQ(dir.x, 1.0);  // directions do not move
  EXPECT_EQ(dir.w, 0.0);

  CMatrix4x4 t = CMatrix4x4::Translation(1, 2, 3);
  t.Transpose();
  EXPECT_EQ(t.a[3], 1.0);
  EXPECT_EQ(t.a[12], 0.0);
  float f[16];
  CMatrix4x4::Scaling(0.1, 2, 3).ToFloats(f);
  EXPECT_EQ(f[0], 0.1f);

  EXPECT_TRUE(CMatrix4x4().IsIdentity());
  CMatrix4x4 nearly;
  // 1 + 1e-6 rounds to a double slightly less than 1e-6 away from 1, so it still passes the strict
  // limit, whereas exactly 1e-6 off the diagonal fails.
  nearly.a[5] = 1 + 1e-6;
  nearly.a[3] = 9e-7;
  EXPECT_TRUE(nearly.IsIdentity());
  nearly.a[3] = 1e-6;
  EXPECT_FALSE(nearly.IsIdentity());
}

TEST(Matrix4x4Test, HomogeneousHelpers) {
  CHomogeneous4d out;
  SubtractHomogeneous({5, 6, 7, 1}, out, {1, 2, 3, 1});
  EXPECT_EQ(out.x, 4.0);
  EXPECT_EQ(out.w, 0.0);
  // Computes first + factor * last in all four components: z = 1 + 2 * 3 and w = 1 + 2 * 4.
  AddScaledHomogeneous(out, {1, 1, 1, 1}, 2, {1, 2, 3, 4});
  EXPECT_EQ(out.z, 7.0);
  EXPECT_EQ(out.w, 9.0);
  // A w this close to zero is replaced by +1e-10 and loses its sign, so x = 1 / 1e-10 stays
  // positive. The ordinary w of -2 below keeps its sign.
  CHomogeneous4d tiny{1, 2, 3, -1e-12};
  DivideByWGuarded(tiny);
  EXPECT_DOUBLE_EQ(tiny.x, 1e10);
  EXPECT_DOUBLE_EQ(tiny.z, 3e10);
  EXPECT_EQ(tiny.w, 1.0);
  CHomogeneous4d plain{2, 4, 6, -2};
  DivideByWGuarded(plain);
  EXPECT_EQ(plain.x, -1.0);
}

TEST(Matrix4x4Test, MatrixStackStartsWithOneIdentity) {
  CMatrixStack stack = {CMatrix4x4::Scaling(2, 2, 2), CMatrix4x4::Scaling(3, 3, 3)};
  InitMatrixStack(stack);
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_TRUE(stack[0].IsIdentity());
  EXPECT_GE(stack.capacity(), 128u);
}

TEST(Matrix4x4Test, ConversionWithThreeByThree) {
  const CMatrix3x3 shear = CMatrix3x3::Shear(0.5, 0.25).Concatenate(CMatrix3x3::Translation(3, 4));
  const CMatrix4x4 wide = CMatrix4x4::FromMatrix3x3(shear);
  ExpectMatrix(wide, {1, 0.25, 0, 0, 0.5, 1, 0, 0, 0, 0, 1, 0, 3, 4, 0, 1});
  const CMatrix3x3 back = CMatrix3x3::FromMatrix4x4(shear.ToMatrix4x4());
  EXPECT_TRUE(CMatrix3x3::IsEqual(back, shear, 0));
  // m[8] comes back as 1.
  CMatrix4x4 scaled = wide;
  // Doubling every element describes the same planar map, so the conversion has to take the common
  // factor out: 6 in a[12] comes back as 3.
  for (double& v : scaled.a) v *= 2;
  EXPECT_TRUE(CMatrix3x3::IsEqual(CMatrix3x3::FromMatrix4x4(scaled), shear, 1e-15));
}

// Random well-conditioned matrices: the inverse times the matrix is the
// identity, and the inverse agrees with numpy's.
TEST(Matrix4x4Test, RandomInversesAgreeWithNumpy) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<CMatrix4x4> matrices;
  std::ostringstream input;
  input.precision(17);
  for (int n = 0; n < 100; ++n) {
    CMatrix4x4 m;
    for (double& v : m.a) v = u(rng);
    // Elements 0, 5, 10 and 15 form the diagonal. Their size becomes at least 3 while the others
    // stay within 1, which keeps the matrices well away from singular; odd rounds use negative
    // diagonals.
    for (int i = 0; i < 4; ++i) m.a[5 * i] += (n % 2 ? -4.0 : 4.0);
    matrices.push_back(m);
    for (double v : m.a) input << v << ' ';
    input << '\n';
  }
  // Each line holds one matrix by columns, while reshape fills rows, so the script transposes on
  // the way in and again on the way out.
  const char* script = R"(
import sys, numpy as np
for row in sys.stdin:
    m = np.array([float(x) for x in row.split()]).reshape(4, 4).T
    print(' '.join(repr(float(x)) for x in np.linalg.inv(m).T.reshape(16)))
)";
  const auto output = testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  // Results are read in the order the matrices were written, so this loop must consume exactly
  // sixteen numbers per matrix.
  for (const CMatrix4x4& m : matrices) {
    CMatrix4x4 inverse, product;
    ASSERT_TRUE(m.Invert(inverse));
    inverse.Multiply(product, m);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.a[i], kIdentity[i], 1e-12);
    for (int i = 0; i < 16; ++i) {
      double expected;
      ASSERT_TRUE(results >> expected);
      EXPECT_NEAR(inverse.a[i], expected, 1e-12);
    }
  }
}

}  // namespace
}  // namespace mirova::geometry
