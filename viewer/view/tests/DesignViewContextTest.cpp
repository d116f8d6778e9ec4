/*
 * Checks view state that is edited in steps or changed for a while and then put back. The
 * typed-text test runs a single buffer through a sequence of keys, and the model-context test
 * pairs each begin with an end and compares the state before, between and after. The selection
 * tests share a fixture with one hidden and one visible edge and follow what the drawing options
 * do to the selection. The size-override test enlarges the viewport for a moment and expects size,
 * scales and field of view to return.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/geometry/transform.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/layer_manager.h"
#include "model/core/selection_set.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"
#include "viewer/view/design_view.h"
#include "viewer/view/tests/support/RecordingRenderer.h"
#include "viewer/view/view_size_override.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::testing::RecordingDesignView;

// The rows work on the same buffer, so each expects the text and cursor left by the one before;
// inserting or moving a row changes those after it. The answer is true exactly when the text
// changed: moving the cursor, or deleting where there is nothing to delete, gives false.
TEST(DesignViewTypedTextTest, EditsFollowTheKeyTable) {
  RecordingDesignView view;
  EXPECT_EQ(view.GetTypedFlag(), 1);
  struct Step {
    const char* what;
    int key;            // a virtual key, or 0 to insert `character`
    char16_t character;
    bool answer;
    const char16_t* text;
    int cursor;
  };
  // Setting the text puts the cursor behind its last character, here at 2.
  view.SetTypedText(u"bc");
  EXPECT_EQ(view.GetTypedCursor(), 2);
  // For example, from "abc" with the cursor at 2, backspace removes the b and steps back to 1,
  // then delete removes the c and leaves the cursor at 1.
  const Step steps[] = {
      {"home", 36, 0, false, u"bc", 0},
      {"backspace at 0", 8, 0, false, u"bc", 0},
      {"insert at 0", 0, u'a', true, u"abc", 1},
      {"control character", 0, u'\t', false, u"abc", 1},
      {"right", 39, 0, false, u"abc", 2},
      {"backspace", 8, 0, true, u"ac", 1},
      {"delete", 46, 0, true, u"a", 1},
      {"delete at the end", 46, 0, false, u"a", 1},
      {"right at the end", 39, 0, false, u"a", 1},
      {"left", 37, 0, false, u"a", 0},
      {"left at 0", 37, 0, false, u"a", 0},
      {"end", 35, 0, false, u"a", 1},
      {"append", 0, u'7', true, u"a7", 2},
      {"other key", 65, 0, false, u"a7", 2},
  };
  for (const Step& step : steps) {
    // A key of 0 selects insertion, so 0 cannot itself be tested as a key.
    const bool answer = step.key != 0 ? view.HandleTypedKey(step.key) : view.InsertTypedChar(step.character);
    EXPECT_EQ(answer, step.answer) << step.what;
    EXPECT_EQ(std::u16string(view.GetTypedText()), std::u16string(step.text)) << step.what;
    EXPECT_EQ(view.GetTypedCursor(), step.cursor) << step.what;
  }
  // Clearing also takes the cursor back to 0, but leaves the typed flag at 1.
  view.ClearTypedText();
  EXPECT_TRUE(view.GetTypedText().empty());
  EXPECT_EQ(view.GetTypedCursor(), 0);
  EXPECT_EQ(view.GetTypedFlag(), 1);
}

TEST(DesignViewModelContextTest, EntersTheEditPathAndLeavesEverythingAsItWas) {
  RecordingDesignView view;
  // A value other than the 3 that the context sets, so that both the switch and the return to 4
  // can be seen.
  view.SetDisplayMode(4);
  // Without a model only the display mode changes.
  view.BeginModelContext(false);
  EXPECT_EQ(view.GetDisplayMode(), 3);
  view.EndModelContext(false);
  EXPECT_EQ(view.GetDisplayMode(), 4);

  // Declared after the view and so destroyed before it, which is why the test detaches the model
  // at the end.
  CVellomarModel model{true};
  CComponent* root = model.GetRootComponent();
  CComponentDefinition* outer = CComponentDefinition::CreateNamed(u"Outer", DefinitionKind::kComponent);
  CComponentDefinition* inner = CComponentDefinition::CreateNamed(u"Inner", DefinitionKind::kComponent);
  root->GetDefinitionList()->Add(outer);
  root->GetDefinitionList()->Add(inner);
  auto* first = new CComponentInstance;
  root->AddEntity(first);
  outer->AddInstance(first);
  first->SetTransform(CTransform::Translation(CVector3d(1, 0, 0)));
  auto* second = new CComponentInstance;
  outer->AddEntity(second);
  inner->AddInstance(second);
  second->SetTransform(CTransform::Translation(CVector3d(0, 2, 0)));
  // Pushed from the outside in: the first instance sits in the root, the second inside the first
  // one's definition.
  model.PushEditPath(first);
  model.PushEditPath(second);
  view.SetModel(&model);

  view.BeginModelContext(false);
  EXPECT_EQ(view.GetDisplayMode(), 3);
  EXPECT_EQ(view.GetEditPathDepth(), 2);
  EXPECT_EQ(view.GetCurrentLayer(), root->GetLayerManager()->GetDefaultLayer());
  // The open component is the active context.
  EXPECT_EQ(view.GetDrawState(), 1);
  // The path's transforms combine: the inner instance moves the origin by (0, 2, 0) and the outer
  // by (1, 0, 0), giving (1, 2, 0).
  EXPECT_TRUE(view.GetTransform().TransformPoint(CPoint3d(0, 0, 0)).IsEqual(CPoint3d(1, 2, 0), 1e-12));
  view.EndModelContext(false);
  // The end must undo everything the begin set: mode, path depth, layer and transform.
  EXPECT_EQ(view.GetDisplayMode(), 4);
  EXPECT_EQ(view.GetEditPathDepth(), 0);
  EXPECT_EQ(view.GetCurrentLayer(), nullptr);
  EXPECT_FALSE(view.HasTransform());

  // Keeping the path: the tag and the draw state only.
  view.BeginModelContext(true);
  // The model still has two instances on its edit path, but this form does not enter them, so the
  // view's depth stays 0 and the draw state is 3 instead of 1.
  EXPECT_EQ(view.GetEditPathDepth(), 0);
  EXPECT_EQ(view.GetDrawState(), 3);
  EXPECT_FALSE(view.HasTransform());
  view.EndModelContext(true);
  EXPECT_EQ(view.GetCurrentLayer(), nullptr);
  model.PopEditPath();
  model.PopEditPath();
  view.SetModel(nullptr);
}


// Puts two edges in the root, one of them hidden by its own flag. The destructor empties the
// selection and detaches the model before the members go.
class DesignViewSelectionTest : public ::testing::Test {
 protected:
  DesignViewSelectionTest() {
    view.renderer.definition.SetViewportSize(400, 300);
    view.SetModel(&model);
    hidden = new CEdge(new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)));
    shown = new CEdge(new CVertex(CPoint3d(0, 1, 0)), new CVertex(CPoint3d(1, 1, 0)));
    model.GetRootComponent()->AddEntity(hidden);
    model.GetRootComponent()->AddEntity(shown);
    hidden->SetHidden(true);
  }
  ~DesignViewSelectionTest() override {
    model.GetSelectionSet()->Clear();
    view.SetModel(nullptr);
  }
  CSelectionSet& Selection() { return *model.GetSelectionSet(); }

  CVellomarModel model{true};
  RecordingDesignView view;
  CEdge* hidden = nullptr;
  CEdge* shown = nullptr;
};

TEST_F(DesignViewSelectionTest, RefreshRemovesHiddenSelectedElementsOnlyWhileAHiddenFlagIsOff) {
  struct Case {
    bool geometry;
    bool objects;
    bool kept;
  };
  // The hidden edge is geometry: hidden objects alone do not hide it.
  for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, true},
                        Case{false, false, false}}) {
    // Both options are switched on again for each row, so that the setters below are what turns
    // them off while the hidden edge is already selected.
    model.GetRenderingOptions()->SetDrawHiddenGeometry(true);
    model.GetRenderingOptions()->SetDrawHiddenObjects(true);
    Selection().Add(hidden);
    Selection().Add(shown);
    // With objects off and geometry on, this call alone must not drop the edge; in the rows where
    // geometry is off, the next call does.
    view.SetDrawHiddenObjects(c.objects);
    view.SetDrawHiddenGeometry(c.geometry);
    EXPECT_EQ(Selection().Contains(hidden), c.kept) << c.geometry << c.objects;
    EXPECT_TRUE(Selection().Contains(shown)) << c.geometry << c.objects;
    Selection().Clear();
  }
}

TEST_F(DesignViewSelectionTest, SelectionRows) {
  view.SelectAll();
  EXPECT_TRUE(Selection().Contains(shown));
  // Selecting everything skips the hidden edge, while selecting the active component's entities
  // further down takes both, hence the size of 2.
  EXPECT_FALSE(Selection().Contains(hidden));
  EXPECT_FALSE(view.IsSingleFaceSelected());
  view.ClearSelection();
  EXPECT_EQ(Selection().Size(), 0u);
  view.SelectActiveComponentEntities();
  EXPECT_EQ(Selection().Size(), 2u);

  const int before = view.invalidations;
  // Setting the mode already in use must not ask for a redraw. The next call asks for exactly one,
  // which relies on the model not starting in mode 0.
  view.SetRenderMode(model.GetRenderingOptions()->GetRenderMode());
  EXPECT_EQ(view.invalidations, before);
  view.SetRenderMode(0);
  EXPECT_EQ(view.GetRenderMode(), 0);
  EXPECT_EQ(view.invalidations, before + 1);
}

// The expected ratio is the smaller of the two growth factors: 1600 x 600 is 4 times the width but
// 2 times the height, giving 2, and 400 x 600 gives 1.
TEST(ViewSizeOverrideTest, ScalesAndViewportComeBackAfterEnd) {
  struct Case {
    int width;
    int height;
    double outputScale;
    bool exact;
    double ratio;
  };
  // From 400 × 300 (aspect 4:3).
  for (const Case& c : {Case{800, 600, 0.0, true, 2.0}, Case{1600, 600, 0.0, true, 2.0},
                        Case{800, 1200, 3.0, true, 2.0}, Case{1200, 900, 0.0, false, 3.0},
                        Case{400, 600, 0.0, false, 1.0}}) {
    RecordingDesignView view;
    CViewDefinition& definition = view.renderer.definition;
    definition.SetViewportSize(400, 300);
    definition.SetCamera(CCamera(CPoint3d(0, -10, 0), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1)));
    const double fov = definition.GetCamera().FOV;
    view.SetPixelScale(1.0);
    // Different from the pixel scale, so that swapping the two on restore would show.
    view.SetOutputScale(1.5);
    {
      // The inner block ends the override's life before the checks below, so they also cover its
      // destructor running after an explicit End.
      ViewSizeOverride override;
      override.Begin(&view, c.width, c.height, c.outputScale, c.exact);
      int width = 0, height = 0;
      view.GetViewportSize(width, height);
      EXPECT_EQ(width, c.width);
      EXPECT_EQ(height, c.height);
      EXPECT_DOUBLE_EQ(view.GetPixelScale(), c.ratio) << c.width << "x" << c.height;
      // An output scale of 0 means that the ratio is used. It replaces the old 1.5 instead of
      // multiplying it: the first row expects 2, not 3.
      EXPECT_DOUBLE_EQ(view.GetOutputScale(), c.outputScale != 0.0 ? c.outputScale : c.ratio);
      override.End();
      EXPECT_FALSE(override.IsActive());
    }
    int width = 0, height = 0;
    view.GetViewportSize(width, height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
    EXPECT_DOUBLE_EQ(view.GetPixelScale(), 1.0);
    EXPECT_DOUBLE_EQ(view.GetOutputScale(), 1.5);
    EXPECT_DOUBLE_EQ(definition.GetCamera().FOV, fov);
  }
}

}  // namespace
