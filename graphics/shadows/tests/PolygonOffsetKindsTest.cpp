/*
 * Checks that GetPolygonOffsetForKind gives factor and units the same value for each kind in its
 * table, with -1 and 1000 among them.
 */
#include <gtest/gtest.h>

#include "graphics/shadows/polygon_offset_kinds.h"

namespace {

TEST(PolygonOffsetKinds, EveryKindGivesEqualFactorAndUnits) {
  struct Case {
    int kind;
    float value;
  };
  const Case cases[] = {{0, 4.0f}, {1, 3.0f},  {2, 2.0f},  {3, 1.0f},  {4, -1.5f},
                        {5, -2.5f}, {6, 1.0f}, {7, 1.0f}, {-1, 1.0f}, {1000, 1.0f}};
  for (const Case& c : cases) {
    // Differ from each other and from every expected value, so an output left unwritten fails.
    float factor = 99.0f;
    float units = -99.0f;
    vellomar::graphics::GetPolygonOffsetForKind(c.kind, factor, units);
    EXPECT_EQ(factor, c.value) << "kind " << c.kind;
    EXPECT_EQ(units, c.value) << "kind " << c.kind;
  }
}

}  // namespace
