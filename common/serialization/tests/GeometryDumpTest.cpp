/*
 * Checks that points are dumped to standard error with two decimals and vectors with four.
 */
#include "common/serialization/geometry_dump.h"

#include <gtest/gtest.h>

namespace mirova::mfc {
namespace {

TEST(GeometryDump, PointsAndVectorsGoToTheTraceWithTheirPrecision) {
  CDumpContext context;
  ::testing::internal::CaptureStderr();
  CDumpContext& afterPoint = FormatPoint3d(context, mirova::geometry::CPoint3d(1, -2.5, 3.14159));
  CDumpContext& afterVector = FormatVector3d(context, mirova::geometry::CVector3d(0.1, 0.2, -0.3));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "(1.00, -2.50, 3.14)[0.1000, 0.2000, -0.3000]");
  // Each call returns the context it was given, so calls can be chained.
  EXPECT_EQ(&afterPoint, &context);
  EXPECT_EQ(&afterVector, &context);
}

}  // namespace
}  // namespace mirova::mfc
