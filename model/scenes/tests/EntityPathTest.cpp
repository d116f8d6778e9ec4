/*
 * Checks how a path of entities answers for its entries and for the transform they add up to, both
 * as stored and as seen through a view. The first two tests build paths from objects on the stack
 * or from nothing. The last one needs a live model, because turning towards the camera is set on a
 * definition and reaches the instance through it. Transforms are compared within tolerances, since
 * the rotations leave rounding residue.
 */
#include "model/scenes/entity_path.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/instance_path.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/camera.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

void EntityPathExpectPoint(const CPoint3d& p, const CPoint3d& q) {
  EXPECT_NEAR(p.x, q.x, 1e-9);
  EXPECT_NEAR(p.y, q.y, 1e-9);
  EXPECT_NEAR(p.z, q.z, 1e-9);
}

TEST(EntityPath, EmptyPathAnswersNothing) {
  const EntityPathVector path;
  EXPECT_EQ(path.Count(), 0);
  EXPECT_EQ(path.GetAt(0), nullptr);
  EXPECT_EQ(path.First(), nullptr);
  EXPECT_EQ(path.Last(), nullptr);
  // With no entries there is nothing to multiply, so the result is the identity, and the instance
  // path below is an empty object and not a null pointer.
  EXPECT_TRUE(path.GetTransform().IsIdentity());
  std::unique_ptr<CInstancePath> instances(path.ToInstancePath());
  EXPECT_TRUE(instances->IsEmpty());
}

// Instances, groups and images place what follows them; the last entry's own
// placement is not part of the path's transform.
TEST(EntityPath, TransformIsTheProductOfThePlacementsBeforeTheLastEntry) {
  CComponentInstance instance;
  instance.SetTransform(CTransform::Translation({10, 0, 0}));
  CGroup group;
  group.SetTransform(CTransform::Rotation({}, {0, 0, 1}, std::numbers::pi / 2));
  CImage image;
  image.SetTransform(CTransform::Translation({0, 0, 5}));
  CComponentInstance last;
  last.SetTransform(CTransform::Translation({100, 100, 100}));

  // Traced from the right, (1, 0, 0) becomes (1, 0, 5), then (0, 1, 5) after the quarter turn
  // about z, then (10, 1, 5). Any other order of the factors gives another point.
  const EntityPathVector path{&instance, &group, &image, &last};
  EXPECT_EQ(path.Count(), 4);
  EXPECT_EQ(path.First(), &instance);
  EXPECT_EQ(path.GetAt(2), &image);
  EXPECT_EQ(path.Last(), &last);
  // (1, 0, 0) lifted by the image, turned by the group, moved by the instance.
  EntityPathExpectPoint(path.GetTransform().TransformPoint({1, 0, 0}), {10, 1, 5});
  // The only entry is also the last, so its shift by 100 on each axis must not show.
  EntityPathExpectPoint(EntityPathVector{&last}.GetTransform().TransformPoint({1, 0, 0}), {1, 0, 0});

  std::unique_ptr<CInstancePath> instances(path.ToInstancePath());
  ASSERT_EQ(instances->GetLength(), 4);
  EXPECT_EQ(instances->GetInstance(0), &instance);
  EXPECT_EQ(instances->GetInstance(1), &group);
  EXPECT_EQ(instances->GetEntityAt(3), &last);
}

// A view that looks from the side at a slant.
class CameraView : public testentities::TestView {
 public:
  CCamera* GetCamera() override { return &camera; }
  // The direction lies halfway between the x and y axes, so facing it needs a real turn; the
  // inequality in the test below depends on that.
  CCamera camera{CPoint3d(0, -10, 0), CUnitVector3d(1, 1, 0), CUnitVector3d(0, 0, 1)};
};

TEST(EntityPath, ViewFormTurnsFaceCameraComponents) {
  testentities::TestModel m;
  CComponentDefinition* tree = CComponentDefinition::CreateNamed(u"Tree", DefinitionKind::kComponent);
  m.root->GetDefinitionList()->Add(tree);
  tree->GetBehavior()->SetAlwaysFaceCamera(true);
  auto* facing = new CComponentInstance;
  m.root->AddEntity(facing);
  // This ties the instance to the definition whose behavior asks for facing the camera.
  tree->AddInstance(facing);
  facing->SetTransform(CTransform::Translation({3, 4, 0}));
  CComponentInstance leaf;

  // The leaf closes the path, so the placement of the facing instance is the only one that counts.
  const EntityPathVector path{facing, &leaf};
  CameraView view;
  const CTransform turned = path.GetTransform(&view);
  EXPECT_TRUE(turned.IsEqual(facing->GetEffectiveTransform(&view), 1e-12));
  // Shows that the view made a difference; without it the equality above could hold with no turn
  // at all.
  EXPECT_FALSE(turned.IsEqual(path.GetTransform(), 1e-6));
  EXPECT_TRUE(path.GetTransform(nullptr).IsEqual(facing->GetTransform(), 1e-12));
}

}  // namespace
