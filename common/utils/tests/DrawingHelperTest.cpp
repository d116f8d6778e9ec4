// The process-wide current drawing helper: set, cleared when that helper is
// destroyed, and the texture release that goes through it.
#include "common/utils/gl/drawing_helper.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "testsupport/NullDrawingHelper.h"

namespace mirova::gl {
namespace {

class DeletingHelper : public mirova::testing::NullDrawingHelper {
 public:
  void DeleteTexture(int handle) override { deleted.push_back(handle); }
  std::vector<int> deleted;
};

TEST(DrawingHelperTest, DestroyingTheCurrentHelperLeavesNone) {
  auto current = std::make_unique<DeletingHelper>();
  auto other = std::make_unique<DeletingHelper>();
  EXPECT_EQ(SetDrawingHelper(current.get()), nullptr);
  // Another helper going away leaves the current one alone.
  other.reset();
  EXPECT_EQ(GetDrawingHelper(), current.get());
  current.reset();
  EXPECT_EQ(GetDrawingHelper(), nullptr);
}

TEST(DrawingHelperTest, ReleaseTextureGoesThroughTheCurrentHelper) {
  ASSERT_EQ(GetDrawingHelper(), nullptr);
  EXPECT_FALSE(ReleaseTexture(7));
  DeletingHelper helper;
  SetDrawingHelper(&helper);
  EXPECT_TRUE(ReleaseTexture(7));
  EXPECT_TRUE(ReleaseTexture(-3));
  EXPECT_EQ(helper.deleted, (std::vector<int>{7, -3}));
  EXPECT_EQ(SetDrawingHelper(nullptr), &helper);
}

}  // namespace
}  // namespace mirova::gl
