#include "model/scenes/standard_view_axes.h"

#include <gtest/gtest.h>

#include <numbers>

#include "common/utils/feature_switches.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/design_cs.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

constexpr char kSwitch[] = "StandardViewsUseMainAxes";

void StandardViewAxesExpectUnit(const CUnitVector3d& u, const CUnitVector3d& v, double tol = 1e-9) {
  EXPECT_NEAR(u.x, v.x, tol);
  EXPECT_NEAR(u.y, v.y, tol);
  EXPECT_NEAR(u.z, v.z, tol);
}
void ExpectAxes(const CameraAxes& axes, const CUnitVector3d& x, const CUnitVector3d& y, const CUnitVector3d& z) {
  StandardViewAxesExpectUnit(axes.x, x);
  StandardViewAxesExpectUnit(axes.y, y);
  StandardViewAxesExpectUnit(axes.z, z);
}

// A model whose drawing axes are turned a quarter about z and moved, with the
// switch on or off for the test's lifetime.
struct Fixture {
  explicit Fixture(bool on) {
    FeatureSwitches::Reset();
    if (on) FeatureSwitches::Enable({kSwitch}, {kSwitch});
    model.CopyDesignAxesFrom(CDesignCS({5, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}));
  }
  ~Fixture() {
    model.PopEditPathToRoot();
    FeatureSwitches::Reset();
  }
  // Opens an instance whose definition is edited in a frame lifted by 10 along z.
  void OpenComponent() {
    definition->SetAxesTransform(CTransform::Translation({0, 0, 10}));
    CComponentInstance* instance = definition->CreateInstance();
    model.GetRootComponent()->AddEntity(instance);
    model.PushEditPath(instance);
  }
  CVellomarModel model{true};
  ActiveModelScope scope{&model};
  // The model owns it, so its parts go with the model.
  CComponentDefinition* definition = model.CreateDefinition(u"Lifted");
};

TEST(StandardViewAxes, SwitchOffGivesTheWorldAxesWhateverTheDrawingAxes) {
  Fixture f(false);
  f.OpenComponent();
  ExpectAxes(GetStandardViewAxes(&f.model), {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  ExpectAxes(GetReferenceAxes(&f.model), {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  EXPECT_TRUE(GetStandardViewTransform(&f.model).IsIdentity());
}

TEST(StandardViewAxes, SwitchOnFollowsTheDrawingAxesAndTheOpenComponent) {
  Fixture f(true);
  ExpectAxes(GetStandardViewAxes(&f.model), {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
  ExpectAxes(GetReferenceAxes(&f.model), {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
  const CPoint3d p = GetStandardViewTransform(&f.model).TransformPoint({1, 0, 0});
  EXPECT_NEAR(p.x, 5.0, 1e-9);
  EXPECT_NEAR(p.y, 1.0, 1e-9);

  // The open component's edit transform comes after the drawing axes.
  f.OpenComponent();
  const CPoint3d q = GetStandardViewTransform(&f.model).TransformPoint({1, 0, 0});
  EXPECT_NEAR(q.x, 5.0, 1e-9);
  EXPECT_NEAR(q.y, 1.0, 1e-9);
  EXPECT_NEAR(q.z, 10.0, 1e-9);
  // The reference axes are the outermost open definition's.
  f.definition->SetAxesTransform(CTransform::Rotation({}, {1, 0, 0}, std::numbers::pi / 2));
  ExpectAxes(GetReferenceAxes(&f.model), {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
}

TEST(StandardViewAxes, TransformAxesNormalises) {
  const CameraAxes axes = TransformAxes(CTransform::Scaling(2, 3, 4), CameraAxes{});
  ExpectAxes(axes, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
}

TEST(CameraUpVector, LiesInThePlaneOfTheViewAndTheReferenceZ) {
  Fixture f(false);
  struct Case {
    const char* name;
    CPoint3d eye;
    CVector3d reference;
    CUnitVector3d up;
  };
  const Case cases[] = {
      {"level view", {10, 0, 0}, {0, 0, 1}, {0, 0, 1}},
      {"reference below flips it", {10, 0, 0}, {0, 0, -1}, {0, 0, -1}},
      {"looking down at a slant", {10, 0, 10}, {0, 0, 1}, {-1, 0, 1}},
      // Straight down z the reference y axis decides, whatever the reference.
      {"straight down", {0, 0, 10}, {0, -1, 0}, {0, 1, 0}},
      {"straight up", {0, 0, -10}, {0, -1, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandardViewAxesExpectUnit(ComputeCameraUpVector(&f.model, c.eye, {0, 0, 0}, c.reference), c.up);
  }
}

TEST(CameraUpVector, FollowsTheDrawingAxesWhenTheSwitchIsOn) {
  Fixture f(true);
  f.model.CopyDesignAxesFrom(CDesignCS({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}));
  // Along the drawing z axis (world x) the drawing y axis (world z) decides.
  StandardViewAxesExpectUnit(ComputeCameraUpVector(&f.model, {10, 0, 0}, {0, 0, 0}, {0, 0, -1}), {0, 0, 1});
  StandardViewAxesExpectUnit(ComputeCameraUpVector(&f.model, {0, 0, 10}, {0, 0, 0}, {1, 0, 0}), {1, 0, 0});
}

}  // namespace
