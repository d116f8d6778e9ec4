/*
 * Checks a face texture mapping that pairs a matrix and a projection vector with one flag bit each
 * and also carries pins. The first test walks a single mapping through setting, clearing and
 * resetting, so its expectations depend on the calls before them. The others build fresh mappings
 * to see what counts as valid and what counts as equal.
 */
#include "model/topology/face_texture_mapping.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using mirova::TexturePin;
using mirova::geometry::CMatrix3x3;
using mirova::geometry::CPoint2d;
using mirova::geometry::CVector3d;

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(FaceTextureMappingTest, SettersKeepTheInverseAndFlags) {
  FaceTextureMapping mapping;
  EXPECT_TRUE(mapping.IsEmpty());
  mapping.SetMatrix(CMatrix3x3::Scaling(2, 4), true);
  EXPECT_EQ(mapping.GetFlags(), 1u);
  EXPECT_DOUBLE_EQ(mapping.GetInverse().m[0], 0.5);
  EXPECT_DOUBLE_EQ(mapping.GetInverse().m[4], 0.25);
  mapping.SetMatrix(CMatrix3x3::Scaling(0, 0), true);  // singular: no inverse to keep
  EXPECT_TRUE(mapping.GetInverse().IsIdentity());
  mapping.SetProjection(CVector3d(0, 0, 1), true);
  // The matrix flag has the value 1 and the projection flag the value 2, so both together read 3.
  EXPECT_EQ(mapping.GetFlags(), 3u);
  mapping.ClearProjection();
  mapping.ResetMatrix();
  EXPECT_TRUE(mapping.IsEmpty());
  // Unset flags with a projection left are not empty.
  mapping.SetProjection(CVector3d(0, 1, 0), false);
  EXPECT_FALSE(mapping.IsEmpty());
  mapping.SetPins({TexturePin{}, TexturePin{}});
  mapping.Reset();
  EXPECT_TRUE(mapping.IsEmpty());
  EXPECT_TRUE(mapping.GetPins().empty());
}

TEST(FaceTextureMappingTest, Validity) {
  struct Case {
    const char* name;
    CMatrix3x3 matrix;
    bool matrixSet;
    CVector3d projection;
    bool projectionSet;
    CPoint2d pin;
    bool valid;
  };
  CMatrix3x3 infinite;
  infinite.m[6] = kInf;
  const Case cases[] = {
      {"fresh", CMatrix3x3(), false, CVector3d(), false, CPoint2d(), true},
      {"non-finite matrix", infinite, true, CVector3d(), false, CPoint2d(), false},
      {"non-finite matrix unset", infinite, false, CVector3d(), false, CPoint2d(), true},
      {"unit projection", CMatrix3x3(), false, CVector3d(0, 0.6, 0.8), true, CPoint2d(), true},
      {"long projection", CMatrix3x3(), false, CVector3d(0, 0, 1.01), true, CPoint2d(), false},
      {"long projection unset", CMatrix3x3(), false, CVector3d(0, 0, 1.01), false, CPoint2d(), true},
      {"nan pin", CMatrix3x3(), false, CVector3d(), false, CPoint2d(1, kNan), false},
  };
  // Each case stores its values whether or not their flags are set, so an infinite matrix or a
  // long vector counts only with its flag. Pins have no flag, so a NaN there is enough to fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceTextureMapping mapping;
    mapping.SetMatrix(c.matrix, c.matrixSet);
    mapping.SetProjection(c.projection, c.projectionSet);
    mapping.SetPins({TexturePin{CPoint2d(), c.pin}});
    EXPECT_EQ(mapping.IsValid(), c.valid);
  }
}

TEST(FaceTextureMappingTest, EqualWithinTheToleranceIgnoringPins) {
  FaceTextureMapping a;
  a.SetMatrix(CMatrix3x3::Translation(1, 2), true);
  a.SetProjection(CVector3d(0, 0, 1), true);
  FaceTextureMapping b = a;
  // The offset differs by 0.0009 here and by 0.002 below, so the tolerance lies between the two.
  b.SetMatrix(CMatrix3x3::Translation(1.0009, 2), true);
  b.SetPins({TexturePin{}});
  EXPECT_TRUE(a == b);
  b.SetMatrix(CMatrix3x3::Translation(1.002, 2), true);
  EXPECT_FALSE(a == b);
  b = a;
  // The vector is the same as in a, so only the flag can make the two differ.
  b.SetProjection(CVector3d(0, 0, 1), false);
  EXPECT_FALSE(a == b);
}

}  // namespace
