/*
 * Checks the conversions between a rectangle of integer edges and one of float position and size,
 * and the point test.
 */
#include "common/utils/int_rect.h"

#include <gtest/gtest.h>

namespace mirova::utils {
namespace {

TEST(IntRectTest, Conversions) {
  // Position and size are cut separately: right is 1 + 3 = 4, while cutting 1.9 + 3.9 = 5.8 would
  // give 5.
  const IntRect r = CRect2f{1.9f, 2.9f, 3.9f, 4.9f}.ToIntRect();
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 4);
  EXPECT_EQ(r.bottom, 6);
  const IntRect n = CRect2f{-1.5f, -0.5f, 1.0f, 1.0f}.ToIntRect();  // toward zero
  EXPECT_EQ(n.left, -1);
  EXPECT_EQ(n.top, 0);

  // Here y takes the bottom edge, 22, not the top.
  const CRect2f f = IntRect(1, 2, 11, 22).ToRect2f();
  EXPECT_EQ(f.x, 1.0f);
  EXPECT_EQ(f.y, 22.0f);
  EXPECT_EQ(f.width, 10.0f);
  EXPECT_EQ(f.height, 20.0f);
}

TEST(IntRectTest, ContainsIncludesEdges) {
  const IntRect r(0, 0, 10, 5);
  struct Case {
    int x, y;
    bool inside;
  };
  const Case cases[] = {{0, 0, true},  {10, 5, true},  {10, 0, true}, {0, 5, true},
                        {5, 3, true},  {11, 3, false}, {5, -1, false}, {-1, 0, false}};
  for (const auto& c : cases) EXPECT_EQ(r.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

}  // namespace
}  // namespace mirova::utils
