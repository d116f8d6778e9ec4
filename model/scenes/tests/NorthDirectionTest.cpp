#include "model/scenes/north_direction.h"

#include <gtest/gtest.h>

// Angles are clockwise from +y; a hair either side of y reads 0, not 360.
TEST(NorthDirectionTest, AngleOfADirection) {
  struct Case {
    double x, y, angle;
  };
  const Case cases[] = {{-1, 0, 270}, {1e-7, 1, 0}, {-1e-7, 1, 0}, {1, 0, 90}, {0, -1, 180}, {1, 1, 45}};
  for (const Case& c : cases) {
    EXPECT_NEAR(NorthAngleFromDirection(mirova::geometry::CUnitVector3d(c.x, c.y, 0)), c.angle, 1e-9) << c.x << ',' << c.y;
  }
  for (double angle : {0.0, 12.5, 90.0, 181.0, 359.9}) {
    EXPECT_NEAR(NorthAngleFromDirection(NorthDirectionFromAngle(angle)), angle, 1e-9);
  }
  EXPECT_NEAR(NorthAngleFromDirection(NorthDirectionFromAngle(-90)), 270, 1e-9);
}
