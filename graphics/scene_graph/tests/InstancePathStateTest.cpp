// The instance-path state on a small kernel model: what nested, mirrored,
// tagged, face-camera and image instances pass on, the fades of an editing
// context, and the material a face side resolves to.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/geometry/transform.h"
#include "graphics/scene_graph/group_properties.h"
#include "graphics/scene_graph/instance_path_state.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/custom_line_style.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;

// The root holds a tagged, selected instance of Outer with its own material,
// a face-camera instance and an image; Outer holds a mirrored, locked
// instance of Inner, which holds a mirrored, hidden instance that receives
// no shadows and a plain one.
struct PathModel {
  PathModel() {
    // Listed so that a definition comes after every definition that places
    // it: the model's teardown erases definitions in list order, and an
    // erased instance still tells its definition.
    CDefinitionList* list = m.root->GetDefinitionList();
    for (CComponentDefinition*& definition :
         {std::ref(outer), std::ref(inner), std::ref(faceCamera), std::ref(leafDef), std::ref(picture)}) {
      definition = new CComponentDefinition;
      list->Add(definition);
    }
    faceCamera->GetBehavior()->SetAlwaysFaceCamera(true);

    wall = m.Layers().CreateNamedLayer(u"Wall");
    dash = m.model.GetLineStyleManager()->FindStyleByName(u"Dash");
    wall->SetLineStyle(dash);
    brick = AddMaterial(u"Brick", CColor(200, 80, 60, 255));
    glass = AddMaterial(u"Glass", CColor(20, 80, 200, 255));

    a = Place(new CComponentInstance, outer, m.root);
    a->SetLayer(wall);
    a->SetMaterial(brick);
    a->SetSelectedBit(true);
    second = Place(new CComponentInstance, outer, m.root);
    b = Place(new CComponentInstance, inner, outer);
    b->SetTransform(CTransform::Scaling(-1, 1, 1));
    b->SetFlagBit5(true);
    c = Place(new CComponentInstance, leafDef, inner);
    c->SetTransform(CTransform::Scaling(1, -2, 1));
    c->SetHidden(true);
    c->SetFlagBit2(false);
    c->SetMaterial(glass);
    plain = Place(new CComponentInstance, leafDef, inner);
    facing = Place(new CComponentInstance, faceCamera, m.root);
    insideFacing = Place(new CComponentInstance, leafDef, faceCamera);
    image = Place(new CImage, picture, m.root);
  }
  CMaterial* AddMaterial(const char16_t* name, CColor color) {
    auto* material = new CMaterial;
    material->SetName(name);
    material->SetColor(color);
    m.root->GetMaterialManager()->AddMaterial(material);
    return material;
  }
  static CComponentInstance* Place(CComponentInstance* instance, CComponentDefinition* definition,
                                   CComponent* parent) {
    definition->AddInstance(instance);
    parent->AddEntity(instance);
    return instance;
  }
  CRenderingOptions& Options() { return *m.model.GetRenderingOptions(); }

  testentities::TestModel m;
  CComponentDefinition* outer = nullptr;
  CComponentDefinition* inner = nullptr;
  CComponentDefinition* leafDef = nullptr;
  CComponentDefinition* faceCamera = nullptr;
  CComponentDefinition* picture = nullptr;
  CLayer* wall = nullptr;
  CCustomLineStyle* dash = nullptr;
  CMaterial* brick = nullptr;
  CMaterial* glass = nullptr;
  CComponentInstance* a = nullptr;
  CComponentInstance* second = nullptr;
  CComponentInstance* b = nullptr;
  CComponentInstance* c = nullptr;
  CComponentInstance* plain = nullptr;
  CComponentInstance* facing = nullptr;
  CComponentInstance* insideFacing = nullptr;
  CComponentInstance* image = nullptr;
};

TEST(InstancePathState, WhatEachPushPassesOn) {
  PathModel p;
  InstancePathState state;
  state.Reset(nullptr);
  EXPECT_EQ(state.GetModel(), nullptr);
  state.Reset(&p.m.model);
  ASSERT_TRUE(state.IsAtRoot());
  EXPECT_EQ(state.GetLayer(), p.m.Layers().GetDefaultLayer());
  EXPECT_TRUE(state.IsFrontCounterClockwise());
  EXPECT_TRUE(state.IsReceivingShadows());
  EXPECT_TRUE(state.NeedsFrustumTest());
  EXPECT_EQ(state.GetLeaf(), nullptr);

  struct Step {
    int popsBefore;
    CComponentInstance* entity;
    bool frustum;
    bool toggle;
    // Expected afterwards.
    CMaterial* material;
    CLayer* layer;
    CCustomLineStyle* lineStyle;
    bool ccw, selected, locked, hidden, receives, faceCamera;
  };
  const Step steps[] = {
      // The tag's dash pattern and the material come from a.
      {0, p.a, true, false, p.brick, p.wall, p.dash, true, true, false, false, true, false},
      // A mirror on the default tag inherits tag, dash and material; it winds clockwise.
      {0, p.b, false, false, p.brick, p.wall, p.dash, false, true, true, false, true, false},
      // A mirror in a mirror winds counter-clockwise again; no shadows received.
      {0, p.c, true, false, p.glass, p.wall, p.dash, true, true, true, true, false, false},
      // A toggled winding on a plain instance.
      {1, p.plain, true, true, p.brick, p.wall, p.dash, true, true, true, false, true, false},
      // Face-camera instances receive no shadows, and their contents neither.
      {3, p.facing, true, false, nullptr, p.m.Layers().GetDefaultLayer(), nullptr, true, false, false, false, false,
       true},
      {0, p.insideFacing, true, false, nullptr, p.m.Layers().GetDefaultLayer(), nullptr, true, false, false, false,
       false, true},
  };
  for (const Step& step : steps) {
    for (int i = 0; i < step.popsBefore; ++i) state.Pop();
    state.Push(step.entity, step.frustum, step.toggle, false);
    SCOPED_TRACE(state.GetDepth());
    EXPECT_EQ(state.GetLeaf(), step.entity);
    EXPECT_EQ(state.GetMaterial(), step.material);
    EXPECT_EQ(state.GetLayer(), step.layer);
    EXPECT_EQ(state.GetLineStyle(), step.lineStyle);
    EXPECT_EQ(state.IsFrontCounterClockwise(), step.ccw);
    EXPECT_EQ(state.IsSelectedInherited(), step.selected);
    EXPECT_EQ(state.IsLockedInherited(), step.locked);
    EXPECT_EQ(state.IsHiddenInherited(), step.hidden);
    EXPECT_EQ(state.NeedsFrustumTest(), step.frustum);
    EXPECT_EQ(state.IsReceivingShadows(), step.receives);
    EXPECT_EQ(state.IsInFaceCameraComponent(), step.faceCamera);
  }
  const CInstancePath copy = state.CopyPath();
  EXPECT_EQ(copy.GetInstanceCount(), 2);
  EXPECT_EQ(copy.GetInstance(1), p.insideFacing);

  // The root entry is never popped.
  for (int i = 0; i < 4; ++i) state.Pop();
  EXPECT_TRUE(state.IsAtRoot());
  EXPECT_EQ(state.GetLayer(), p.m.Layers().GetDefaultLayer());
  EXPECT_EQ(state.GetLeaf(), nullptr);
}

TEST(InstancePathState, FadesWithTheEditPathClosedAndOpen) {
  PathModel p;
  InstancePathState state;
  state.Reset(&p.m.model);

  // Closed: nothing fades.
  state.BeginFrameFade();
  EXPECT_EQ(state.GetFadeMode(), 0);
  state.PushInstance(p.a, true, false);
  EXPECT_EQ(state.GetFadeMode(), 0);
  EXPECT_FALSE(state.IsFaded());
  EXPECT_EQ(state.GetFadeFactor(), 1.0);
  state.Pop();
  state.PopFadeMode();

  // Open on a: a is the active context, the other instance of its definition
  // fades by "InstanceFade", everything else by "InactiveFade"; images stay.
  p.m.model.PushEditPath(p.a);
  state.BeginFrameFade();
  EXPECT_EQ(state.GetFadeMode(), 3);
  struct Case {
    std::vector<CComponentInstance*> path;
    int mode;
    double factor;
  };
  const Case cases[] = {
      {{p.a}, 1, 1.0},
      {{p.a, p.b}, 1, 1.0},
      {{p.second}, 2, 0.5},
      {{p.second, p.b}, 2, 0.5},
      {{p.facing}, 3, 0.75},
      {{p.image}, 0, 1.0},
  };
  for (const Case& c : cases) {
    for (CComponentInstance* instance : c.path) state.PushInstance(instance, true, false);
    SCOPED_TRACE(c.path.size());
    EXPECT_EQ(state.GetFadeMode(), c.mode);
    EXPECT_EQ(state.IsFaded(), c.mode >= 2);
    EXPECT_DOUBLE_EQ(state.GetFadeFactor(), c.factor);
    EXPECT_FALSE(state.IsHiddenByFade());
    for (size_t i = 0; i < c.path.size(); ++i) state.Pop();
  }

  // Hiding instead of fading.
  p.Options().SetInactiveHidden(true);
  state.PushInstance(p.image, true, false);
  EXPECT_EQ(state.GetFadeMode(), 3);
  EXPECT_TRUE(state.IsHiddenByFade());
  state.Pop();
  p.Options().SetInactiveHidden(false);
  state.PushInstance(p.facing, true, true);
  EXPECT_TRUE(state.IsHiddenByFade());  // below a hidden instance of the edit path
  state.Pop();
  state.PushInstance(p.second, true, false);
  EXPECT_FALSE(state.IsHiddenByFade());
  p.Options().SetInstanceHidden(true);
  EXPECT_TRUE(state.IsHiddenByFade());
  state.Pop();

  // An unmatched pop of the fade stack takes nothing and breaks nothing.
  state.PopFadeMode();
  state.PopFadeMode();
  EXPECT_EQ(state.GetFadeMode(), 0);
  EXPECT_EQ(state.GetFadeFactor(), 1.0);
  state.PushFadeMode(1);
  EXPECT_EQ(state.GetFadeMode(), 1);
  state.PopFadeMode();

  // With the active-context display off no fades are kept.
  p.Options().SetShowActiveComponentContext(false);
  state.BeginFrameFade();
  state.PushInstance(p.second, true, false);
  EXPECT_EQ(state.GetFadeMode(), 0);
  state.Pop();
}

TEST(InstancePathState, ApplyFadeBlendsTowardTheBackgroundKeepingAlpha) {
  PathModel p;
  p.Options().SetBackgroundColor(CColor(0, 40, 255, 255));
  InstancePathState state;
  state.Reset(&p.m.model);
  p.m.model.PushEditPath(p.a);
  state.BeginFrameFade();

  const CColor original(200, 100, 50, 128);
  CColor unchanged = original;
  state.PushInstance(p.a, true, false);
  state.ApplyFade(unchanged);
  EXPECT_EQ(unchanged, original);
  state.Pop();

  for (auto [instance, f] : {std::pair<CComponentInstance*, double>{p.second, 0.5}, {p.facing, 0.75}}) {
    state.PushInstance(instance, true, false);
    CColor faded = original;
    state.ApplyFade(faded);
    const int expected[3] = {static_cast<int>(std::lround(200 * f + 0 * (1 - f))),
                             static_cast<int>(std::lround(100 * f + 40 * (1 - f))),
                             static_cast<int>(std::lround(50 * f + 255 * (1 - f)))};
    EXPECT_NEAR(faded.GetRed(), expected[0], 1);
    EXPECT_NEAR(faded.GetGreen(), expected[1], 1);
    EXPECT_NEAR(faded.GetBlue(), expected[2], 1);
    EXPECT_EQ(faded.GetAlpha(), 128);
    state.Pop();
  }
}

TEST(InstancePathState, ResolveFaceMaterialByColourMode) {
  PathModel p;
  MaterialAttrCache cache;
  cache.AttachModel(&p.m.model);
  InstancePathState state;
  state.Reset(&p.m.model);
  FaceProperty record;
  record.frontMaterial = p.glass;

  struct Case {
    int mode;
    bool byTag;
    int side;
    bool insideA;
    MaterialAttr* expected;
  };
  MaterialAttr* front = cache.GetDefault(1);
  MaterialAttr* back = cache.GetDefault(0);
  const Case cases[] = {
      {0, false, 0, false, nullptr},
      {6, false, 0, false, nullptr},
      {5, false, 0, true, front},
      {5, false, 1, true, back},
      {1, false, 0, false, cache.Get(p.glass)},   // the side's material
      {1, false, 1, false, back},                 // nothing on the back: the default
      {2, false, 1, true, cache.Get(p.brick)},    // the inherited material
      {1, true, 0, false, cache.Get(p.m.Layers().GetDefaultLayer()->GetMaterial())},
      {3, true, 1, true, cache.Get(p.wall->GetMaterial())},  // the inherited tag
  };
  state.PushInstance(p.a, true, false);
  for (const Case& c : cases) {
    if (!c.insideA) state.Pop();
    const FaceColorMode mode{c.mode, c.byTag};
    SCOPED_TRACE(::testing::Message() << c.mode << " " << c.byTag << " " << c.side);
    EXPECT_EQ(state.ResolveFaceMaterial(cache, &mode, &record, c.side), c.expected);
    if (!c.insideA) state.PushInstance(p.a, true, false);
  }
  // The record's own tag wins over the inherited one.
  record.layer = p.m.Layers().GetDefaultLayer();
  const FaceColorMode byTag{1, true};
  EXPECT_EQ(state.ResolveFaceMaterial(cache, &byTag, &record, 0),
            cache.Get(p.m.Layers().GetDefaultLayer()->GetMaterial()));
  EXPECT_EQ(state.ResolveFaceMaterial(cache, nullptr, &record, 0), nullptr);
  EXPECT_EQ(FaceColorMode::FromOptions(p.Options()).colorMode, p.Options().GetRenderMode());
}

}  // namespace
}  // namespace vellomar::graphics
