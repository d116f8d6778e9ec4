/*
 * Checks the label GetViewNameFor gives for a view direction: directions along an axis get a
 * standard name, turned design axes move those names with them, and the perspective flag and a
 * background image take precedence over both. Each test builds its own model, so no axes or image
 * carry over.
 */
#include "viewer/view/view_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/components/background_image.h"
#include "model/components/design_cs.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"

namespace {

using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

TEST(ViewNameTest, StandardDirectionsOfTheDrawingAxesHaveNames) {
  // One degree in radians. Its sine, about 0.0175, is already too far from Top, while the slope of
  // 0.0005 in the last case still counts as Top.
  const double off = std::numbers::pi / 180.0;
  struct Case {
    CVector3d direction;
    const char16_t* name;
  };
  const Case cases[] = {
      {{0, 0, -1}, u"Top"},  {{0, 0, 1}, u"Bottom"}, {{1, 0, 0}, u"Left"},
      {{-1, 0, 0}, u"Right"}, {{0, 1, 0}, u"Front"},  {{0, -1, 0}, u"Back"},
      {{0, std::sin(off), -std::cos(off)}, u""},  // one degree off Top
      {{0, 0.0005, -1}, u"Top"},                  // within the tolerance
  };
  CVellomarModel model(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(mirova::utils::mirova_ustring(c.name).ToUtf8());
    EXPECT_EQ(GetViewNameFor(&model, c.direction, false), c.name);
    EXPECT_EQ(GetViewNameFor(nullptr, c.direction, false), c.name);
  }
}

TEST(ViewNameTest, TurnedDrawingAxesTurnTheNames) {
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  CDesignCS* axes = model.GetDesignAxes();
  ASSERT_NE(axes, nullptr);
  axes->SetXAxis(CUnitVector3d(0, 1, 0));
  axes->SetYAxis(CUnitVector3d(-1, 0, 0));
  // (0, 1, 0) now runs along the turned X axis, which the table above calls Left; (1, 0, 0) is the
  // reverse of the turned Y axis, hence Back.
  EXPECT_EQ(GetViewNameFor(&model, CVector3d(0, 1, 0), false), u"Left");
  EXPECT_EQ(GetViewNameFor(&model, CVector3d(1, 0, 0), false), u"Back");
}

TEST(ViewNameTest, AMatchedPhotoAndTwoPointPerspectiveComeFirst) {
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  EXPECT_EQ(GetViewNameFor(&model, CVector3d(0.6, 0.8, 0), true), u"Two Point\nPerspective");
  auto* photo = new CBackgroundImage;
  model.SetBackgroundImage(photo);
  EXPECT_EQ(GetViewNameFor(&model, CVector3d(0, 0, -1), true), u"Match Photo");
  model.SetBackgroundImage(nullptr);
}

}  // namespace
