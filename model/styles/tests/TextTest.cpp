// Texts and the text style: where screen and leader texts stand, what hides
// them, how they draw, copy, check and store themselves, and the defaults the
// style supplies.
#include "model/styles/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "model/core/entity_set.h"
#include "model/core/font_manager.h"
#include "model/core/validity_check.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/qd_font.h"
#include "model/styles/tests/annotation_view_fake.h"
#include "model/styles/tests/recording_text_helper.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace {

using annotationtest::AnnotationView;
using annotationtest::RecordingTextHelper;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;
using testentities::TestModel;

// Deleter for std::unique_ptr that ends an entity through Erase. It serves texts and styles that a
// test creates itself and does not add to a model's root.
struct TextEraseEntity {
  void operator()(CEntity* entity) const { entity->Erase(); }
};

// A depth buffer of one value, read back as the view's helper reads it.
class DepthHelper : public mirova::testing::RecordingDrawingHelper {
 public:
  // The arguments are logged as one row of doubles so that a test can compare a whole read at
  // once. Just one float is written, so the answer fits a request for a single pixel of float
  // depth and nothing larger.
  void ReadPixels(uint32_t buffer, int x, int y, int width, int height, uint32_t format, uint32_t type,
                  void* pixels) override {
    reads.push_back({double(buffer), double(x), double(y), double(width), double(height), double(format),
                     double(type)});
    *static_cast<float*>(pixels) = depth;
  }
  // 1.0 is the far end of the depth range, so nothing stands in front of an anchor until a test
  // sets a smaller value.
  float depth = 1.0f;
  std::vector<std::vector<double>> reads;
};

class FoggyTextHelper : public RecordingTextHelper {
 public:
  using RecordingTextHelper::RecordingTextHelper;
  // Fog is reported as on so that a text that switches it off has a state to restore. With fog
  // off, the pair of SetFog calls could not be told from a lone switch-off.
  bool IsFogOn() override { return true; }
};

// The annotation view (100 by 100 pixels, one model unit a pixel) with a
// scripted depth buffer and a drawing mode.
class TextView : public AnnotationView {
 public:
  mirova::gl::IDrawingHelper* GetDrawingHelper() override { return &depthHelper; }
  ITextDrawingHelper* GetTextDrawingHelper() override { return &text; }
  int GetDisplayMode() override { return drawingMode; }

  // Looking along +y from (0, -100, 0), z up: the right axis is x.
  void LookHorizontally() {
    definition.SetCameraLookAt(CPoint3d(0, -100, 0), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
  }
  // The window point of a point of the current frame.
  CPoint3d Window(const CPoint3d& p) { return ProjectToScreen(p); }

  DepthHelper depthHelper;
  FoggyTextHelper text{this};
  int drawingMode = 0;
};

// A model with its font pool and text style; texts added to its root go
// with it.
struct TextModel : TestModel {
  // The base class has built the model by the time these are read. Both pointers are borrowed from
  // it and stay usable only as long as this fixture.
  TextModel() : fonts(model.GetFontManager()), style(model.GetTextStyle()) {}
  CText* Add(CText* text) {
    root->AddEntity(text);
    return text;
  }
  CQdFont* Font(const char16_t* face, int32_t size = 12) {
    // The pool hands back the same font for the same arguments, so tests may compare fonts by
    // pointer. The third argument asks for bold, and a font fresh from the pool has no uses
    // counted yet.
    return fonts->FindOrCreateFont(face, false, false, size, 0, false, 1.0);
  }
  CFontManager* fonts;
  CTextStyle* style;
};

void TextExpectNear(const CPoint3d& actual, const CPoint3d& expected, double tolerance = 1e-6) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// --- placement ------------------------------------------------------------------------------------

TEST(TextPlacementTest, ScreenTextsStandAtTheirViewportFractions) {
  TextModel m;
  TextView view;
  struct Case {
    double x, y;
    CPoint3d window;
  };
  const Case cases[] = {{0.5, 0.5, {50, 50, 0}}, {0, 0, {0, 0, 0}}, {1, 1, {100, 100, 0}}, {0.25, 0.75, {25, 75, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
    CText* text = m.Add(new CText(u"note", c.x, c.y));
    const CText::TextPoints points = text->ComputeTextPoints(&view);
    // A screen text has no leader, so its points all fall on one spot: the fraction times the
    // viewport size, for example 0.25 and 0.75 of 100 pixels giving (25, 75).
    for (const CPoint3d& p : points.points) {
      const CPoint3d window = view.Window(p);
      EXPECT_NEAR(window.x, c.window.x, 1e-6);
      EXPECT_NEAR(window.y, c.window.y, 1e-6);
    }
    EXPECT_EQ(points.anchorCode, CQdFont::kFirstLineLeft);
  }
}

TEST(TextPlacementTest, AModelLeaderRunsToItsEndThenOneTextHeightSideways) {
  TextModel m;
  TextView view;
  view.LookHorizontally();
  // Tahoma 12 pt at 96 pixels an inch: 16 pixels, 16 model units here.
  const double h = 16.0;
  struct Case {
    const char* name;
    CVector3d leader;
    int32_t extension;
    double side;  // +1 right, -1 left
  };
  // Extension 0 follows the leader's direction on screen, 1 forces the right side and 2 the left.
  // A leader that goes straight up leans to neither side and counts as right; one with x of -5
  // goes left unless it is forced.
  const Case cases[] = {
      {"up, by direction", {0, 0, 10}, 0, 1},
      {"up, to the left", {0, 0, 10}, 2, -1},
      {"leaning left, by direction", {-5, 0, 10}, 0, -1},
      {"leaning left, to the right", {-5, 0, 10}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CText* text = m.Add(new CText(u"leader", CText::kModelLeader, AnchorPoint(CPoint3d(0, 0, 0)), c.leader, true));
    text->SetLeaderExtDirection(c.extension);
    const CText::TextPoints points = text->ComputeTextPoints(&view);
    const CPoint3d end = CPoint3d(0, 0, 0) + c.leader;
    // The points run from the anchor over the leader's end and the end of the short line to where
    // the text starts. For the first case they are (0, 0, 0), (0, 0, 10), (16, 0, 10) and (24, 0,
    // 10): one text height of line, then half a height of gap.
    TextExpectNear(points.points[0], CPoint3d(0, 0, 0));
    TextExpectNear(points.points[1], end);
    TextExpectNear(points.points[2], end + CVector3d(c.side * h, 0, 0));
    TextExpectNear(points.points[3], end + CVector3d(1.5 * c.side * h, 0, 0));
    EXPECT_EQ(points.anchorCode, c.side > 0 ? CQdFont::kFirstLineLeft : CQdFont::kFirstLineRight);
    // A text on the left is anchored and aligned by its right edge, so that it grows away from the
    // leader and not across it.
    EXPECT_EQ(points.alignment, c.side > 0 ? 0 : 2);
  }
  // A leader of no length puts everything at the anchor.
  CText* none = m.Add(new CText(u"x", CText::kModelLeader, AnchorPoint(CPoint3d(1, 2, 3)), CVector3d(), true));
  // Without a direction there is no short line either, so even the text's starting point stays on
  // the anchor.
  for (const CPoint3d& p : none->ComputeTextPoints(&view).points) TextExpectNear(p, CPoint3d(1, 2, 3));
}

TEST(TextPlacementTest, AViewBasedLeaderKeepsItsScreenOffsetInEveryView) {
  TextModel m;
  TextView view;
  CText* text =
      m.Add(new CText(u"leader", CText::kViewBasedLeader, AnchorPoint(CPoint3d(3, 4, 5)), CVector3d(5, 3, 0), true));
  // The same text is measured first from above and then from the front. Its stored vector (5, 3,
  // 0) is an offset on the screen, so the leader's end has to be worked out anew from the view
  // passed in.
  for (bool horizontal : {false, true}) {
    SCOPED_TRACE(horizontal ? "front view" : "top view");
    if (horizontal) view.LookHorizontally();
    const CPoint3d anchor = view.Window(CPoint3d(3, 4, 5));
    const CPoint3d end = view.Window(text->GetLeaderEnd(&view));
    // Window y runs downward.
    EXPECT_NEAR(end.x - anchor.x, 5.0, 1e-6);
    EXPECT_NEAR(end.y - anchor.y, -3.0, 1e-6);
  }
}

TEST(TextPlacementTest, WindowHelpersOfToolsRoundTrip) {
  TextModel m;
  TextView view;
  CText* text = m.Add(new CText(u"t", CText::kViewBasedLeader, AnchorPoint(CPoint3d(10, 20, 5)), CVector3d(), true));
  int x = 0;
  int y = 0;
  ASSERT_TRUE(CText::ModelToWindow(&view, CPoint3d(10, 20, 5), x, y));
  // The model origin stands at the window's centre, (50, 50), at one pixel a unit. So x is 50 + 10
  // = 60, and y is 50 - 20 = 30 because window y runs downward.
  EXPECT_EQ(x, 60);
  EXPECT_EQ(y, 30);
  // A window point fixes just two coordinates. (70, 40) gives x 20 and y 10, and the depth is
  // taken from the anchor, whose z is 5.
  TextExpectNear(text->ProjectAnchorToViewPlane(&view, CPoint3d(70, 40, 0)), CPoint3d(20, 10, 5));
  // The two conversions differ in the sign of y. A window offset counts downward, so -3 becomes
  // +3; a screen offset already counts upward and keeps its sign.
  const CVector3d offset = text->WindowOffsetToModelVector(&view, 5, -3);
  EXPECT_TRUE(offset == CVector3d(5, 3, 0));
  EXPECT_TRUE(text->ScreenToModelVector(&view, 5, 3) == CVector3d(5, 3, 0));
  CText screen(u"s", 0.5, 0.25);
  TextExpectNear(screen.GetOffsetsWindowPoint(&view), CPoint3d(50, 25, 0));
  // Without a view there is nothing to project with, and the call reports failure.
  EXPECT_FALSE(CText::ModelToWindow(nullptr, CPoint3d(), x, y));
}

TEST(TextPlacementTest, LeaderTypesConvertThroughTheViewAndScreenTextsStay) {
  TextModel m;
  TextView view;
  view.LookHorizontally();
  CText* text =
      m.Add(new CText(u"leader", CText::kViewBasedLeader, AnchorPoint(CPoint3d(0, 0, 0)), CVector3d(5, 3, 0), true));
  // In the front view the screen's right is model x and its up is model z, so the offset (5, 3)
  // becomes (5, 0, 3). The conversion also records the direction the camera looks in, here +y.
  // Converting back through the same view has to return the original offset.
  text->SetLeaderType(CText::kModelLeader, &view);
  EXPECT_EQ(text->GetLeaderType(), CText::kModelLeader);
  EXPECT_TRUE(text->GetLeaderVec() == CVector3d(5, 0, 3));
  EXPECT_TRUE(text->GetViewDirection() == CUnitVector3d(0, 1, 0));
  text->SetLeaderType(CText::kViewBasedLeader, &view);
  EXPECT_TRUE(text->GetLeaderVec() == CVector3d(5, 3, 0));

  // Without a view the type stays; a screen text never becomes a leader.
  text->SetLeaderType(CText::kModelLeader, nullptr);
  EXPECT_EQ(text->GetLeaderType(), CText::kViewBasedLeader);
  CText* screen = m.Add(new CText(u"screen", 0.5, 0.5));
  // A view is passed here, so it is the kind of text and not a lack of view that blocks the
  // change.
  screen->SetLeaderType(CText::kModelLeader, &view);
  EXPECT_EQ(screen->GetLeaderType(), CText::kScreenText);

  // Turning the leader off fixes the short end's side by the screen direction.
  CText* left =
      m.Add(new CText(u"l", CText::kModelLeader, AnchorPoint(CPoint3d(0, 0, 0)), CVector3d(-4, 0, 1), true));
  // The vector (-4, 0, 1) points left on screen, which becomes the fixed side 2. Once the line is
  // hidden there is no visible direction to choose by. Showing the leader again returns the choice
  // to 0, by direction.
  left->SetDisplayLeader(false, &view);
  EXPECT_EQ(left->GetLeaderExtDirection(), 2);
  left->SetDisplayLeader(true, &view);
  EXPECT_EQ(left->GetLeaderExtDirection(), 0);
}

TEST(TextPlacementTest, TransformsMoveLeadersAndTheTransformersIdentityLeavesScreenTexts) {
  TextModel m;
  TextView view;
  const CTransform shift = CTransform::Translation(CVector3d(10, 0, 0));
  // acos(-1) is pi, so this is a quarter turn about the z axis.
  const CTransform turn = CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(0, 0, 1), std::acos(-1.0) / 2);

  CText* screen = m.Add(new CText(u"s", 0.25, 0.5));
  // The set transformer hands screen texts the identity: nothing moves.
  screen->TransformWithMode(CTransform(), 2, &view);
  EXPECT_EQ(screen->GetXOffset(), 0.25);
  EXPECT_EQ(screen->GetYOffset(), 0.5);
  // Other kinds move the offsets as a point.
  screen->TransformWithMode(CTransform::Translation(CVector3d(0.5, 0, 0)), 1, &view);
  // The offset is moved like any point: 0.25 + 0.5 = 0.75. The values are fractions of the
  // viewport, not model units.
  EXPECT_DOUBLE_EQ(screen->GetXOffset(), 0.75);

  CText* model =
      m.Add(new CText(u"m", CText::kModelLeader, AnchorPoint(CPoint3d(1, 0, 0)), CVector3d(0, 0, 10), true));
  model->Transform(shift);
  // A translation moves the anchor, while the leader is a vector and keeps its value.
  EXPECT_TRUE(model->GetAnchorPosition() == CPoint3d(11, 0, 0));
  EXPECT_TRUE(model->GetLeaderVec() == CVector3d(0, 0, 10));
  // The leader lies along the axis of the turn, so a turn applied to it as a direction leaves it
  // unchanged.
  model->TransformWithMode(turn, 1, &view);  // as a direction
  EXPECT_TRUE(model->GetLeaderVec() == CVector3d(0, 0, 10));

  // Kind 2 keeps a view-based leader view-based, with the offset it shows.
  CText* viewBased =
      m.Add(new CText(u"v", CText::kViewBasedLeader, AnchorPoint(CPoint3d(0, 0, 0)), CVector3d(5, 3, 0), true));
  viewBased->TransformWithMode(shift, 2, &view);
  EXPECT_EQ(viewBased->GetLeaderType(), CText::kViewBasedLeader);
  EXPECT_TRUE(viewBased->GetLeaderVec() == CVector3d(5, 3, 0));
  EXPECT_TRUE(viewBased->GetAnchorPosition() == CPoint3d(10, 0, 0));
}

// --- visibility and drawing ------------------------------------------------------------------------

TEST(TextVisibilityTest, TheDepthReadBackHidesAnchorsBehindFaces) {
  TextModel m;
  CVertex vertex(CPoint3d(0, 0, 0));
  // The top view's eye is 100 above the anchor; near 10, far 210.
  const float faceAt50 = static_cast<float>((50.0 - 10.0) / 200.0);
  struct Case {
    const char* name;
    bool freeAnchor;
    int32_t leaderType;
    bool displayLeader;
    int drawingMode;
    float depth;
    bool visible;
    bool read;
  };
  // The anchor's own depth is (100 - 10) / 200 = 0.45. A face at 0.2 is clearly in front and hides
  // it. One at 0.445 is a single unit nearer and has to count as the surface the anchor sits on.
  // The buffer is consulted just for an anchor attached to an entity, and not for a model leader
  // whose line is shown, nor in drawing mode 4.
  const Case cases[] = {
      {"behind a face", false, CText::kViewBasedLeader, true, 0, faceAt50, false, true},
      {"nothing in front", false, CText::kViewBasedLeader, true, 0, 1.0f, true, true},
      {"just behind its own surface", false, CText::kViewBasedLeader, true, 0, float((99.0 - 10.0) / 200.0), true, true},
      {"model leader shown", false, CText::kModelLeader, true, 0, faceAt50, true, false},
      {"model leader without its line", false, CText::kModelLeader, false, 0, faceAt50, false, true},
      {"free anchor", true, CText::kViewBasedLeader, true, 0, faceAt50, true, false},
      {"drawing mode 4", false, CText::kViewBasedLeader, true, 4, faceAt50, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextView view;
    view.drawingMode = c.drawingMode;
    view.depthHelper.depth = c.depth;
    const AnchorPoint anchor = c.freeAnchor ? AnchorPoint(CPoint3d(0, 0, 0)) : AnchorPoint(&vertex);
    CText* text = m.Add(new CText(u"t", c.leaderType, anchor, CVector3d(5, 3, 0), true));
    text->SetDisplayLeader(c.displayLeader, nullptr);
    EXPECT_EQ(text->IsVisible(&view), c.visible);
    // The number of reads is part of the expectation: a text whose visibility does not depend on
    // depth must not ask for a read-back at all.
    ASSERT_EQ(view.depthHelper.reads.size(), c.read ? 1u : 0u);
    if (c.read) {
      // One float of depth from the front buffer at the anchor's pixel, y from the bottom.
      const std::vector<double> expected = {0x0404, 50, 50, 1, 1, 0x1902, 0x1406};
      EXPECT_EQ(view.depthHelper.reads[0], expected);
    }
    // The vertex was declared after the model and is destroyed before it, while the text lives on
    // in the model's root. It has to let go of the vertex first, or it would keep a reference to
    // an object that is gone.
    text->DetachReferences();
  }
}

TEST(TextVisibilityTest, AnchorsOutsideTheViewportTheEyeAndDisplayTextOffHide) {
  TextModel m;
  TextView view;
  // The window shows 50 units to each side of the origin, so x of 70 lies outside it.
  CText* outside =
      m.Add(new CText(u"t", CText::kModelLeader, AnchorPoint(CPoint3d(70, 0, 0)), CVector3d(0, 0, 1), true));
  EXPECT_FALSE(outside->IsVisible(&view));
  // This anchor coincides with the camera position of the top view, where it cannot be projected
  // in front of the eye.
  CText* atEye =
      m.Add(new CText(u"t", CText::kModelLeader, AnchorPoint(CPoint3d(0, 0, 100)), CVector3d(0, 0, 1), true));
  EXPECT_FALSE(atEye->IsVisible(&view));
  CText* screen = m.Add(new CText(u"s", 0.5, 0.5));
  EXPECT_TRUE(screen->IsVisible(&view));
  // The option applies to screen texts as well, although they have no anchor that could be out of
  // sight.
  view.options.SetDisplayText(false);
  EXPECT_FALSE(screen->IsVisible(&view));
}

TEST(TextDrawingTest, HideOutOfPlaneHidesOrDashesTheOutline) {
  TextModel m;
  TextView view;
  view.LookHorizontally();
  CText* text =
      m.Add(new CText(u"label", CText::kModelLeader, AnchorPoint(CPoint3d(0, 0, 0)), CVector3d(0, 0, 10), true));
  text->SetHideOutOfPlane(true);
  // The text belongs to the plane seen along z, while the camera looks along +y. The two
  // directions are perpendicular, so the text counts as out of plane. If the default direction
  // changed, the rest of this test would no longer exercise the rule.
  ASSERT_TRUE(text->GetViewDirection() == CUnitVector3d(0, 0, 1));
  text->DrawAnnotation(&view);
  EXPECT_TRUE(view.text.calls.empty());

  // With hidden geometry shown, the text is not dropped but reduced to its frame, with no letters.
  view.options.SetDrawHiddenGeometry(true);
  text->DrawAnnotation(&view);
  ASSERT_EQ(view.text.texts.size(), 1u);
  EXPECT_TRUE(view.text.texts[0].drawFrame);
  EXPECT_FALSE(view.text.texts[0].drawText);
  const auto stipples = view.text.Named("SetLineStipple");
  // Two calls are expected: one sets the dash pattern, the other puts back 0xFFFF, a solid line,
  // so that whatever is drawn next is not dashed. The frame has width 1 whatever the text's own
  // line weight is.
  ASSERT_EQ(stipples.size(), 2u);
  EXPECT_EQ(stipples[0].args[0], 0x3333);
  EXPECT_EQ(stipples[1].args[0], 0xFFFF);
  EXPECT_EQ(view.text.Named("SetLineWidth")[0].args[0], 1.0);

  // Seen from above the rule lets the text draw solid at its own weight.
  view.text.Clear();
  // A second view with its camera still above the model looks along the text's own direction, so
  // the rule does not apply to it although the flag remains set.
  TextView top;
  text->SetLineWeight(3);
  text->DrawAnnotation(&top);
  ASSERT_EQ(top.text.texts.size(), 1u);
  EXPECT_TRUE(top.text.texts[0].drawText);
  EXPECT_FALSE(top.text.texts[0].drawFrame);
  EXPECT_TRUE(top.text.Named("SetLineStipple").empty());
  EXPECT_EQ(top.text.Named("SetLineWidth")[0].args[0], 3.0);
}

TEST(TextDrawingTest, LeaderLinesArrowheadAndTextInTheirOrder) {
  TextModel m;
  TextView view;
  view.LookHorizontally();
  CText* text =
      m.Add(new CText(u"label", CText::kModelLeader, AnchorPoint(CPoint3d(0, 0, 0)), CVector3d(0, 0, 10), true));
  text->SetArrowType(3);
  text->DrawAnnotation(&view);
  const auto primitives = view.text.Primitives();
  ASSERT_GE(primitives.size(), 2u);
  // Anchor to leader end, then the short end one text height to the right.
  ASSERT_EQ(primitives[0].size(), 5u);
  // The first entry of a primitive is the call that opens it and carries the mode, so points start
  // at index 1. Entries 1 and 2 form the leader, 3 and 4 the short line, whose end lies 16 units,
  // one text height, to the right.
  TextExpectNear(primitives[0][1].world, CPoint3d(0, 0, 0));
  TextExpectNear(primitives[0][2].world, CPoint3d(0, 0, 10));
  TextExpectNear(primitives[0][4].world, CPoint3d(16, 0, 10));
  EXPECT_EQ(primitives[1][0].args[0], ITextDrawingHelper::kTriangleFan);  // the closed arrowhead
  ASSERT_EQ(view.text.texts.size(), 1u);
  EXPECT_EQ(view.text.texts[0].text, mirova_ustring(u"label"));
  EXPECT_FALSE(view.text.texts[0].hasColor);
  // The text was given no font of its own, so it draws with the one the model's style supplies.
  EXPECT_EQ(view.text.textFont, m.style->GetFont());
  // Leader texts keep the fog as it is.
  EXPECT_TRUE(view.text.Named("SetFog").empty());

  // A screen text draws with the fog off and puts it back.
  view.text.Clear();
  CText* screen = m.Add(new CText(u"screen", 0.5, 0.5));
  screen->DrawAnnotation(&view);
  // The helper reports fog as on, so the second call has to switch it on again. Without it,
  // everything drawn after a screen text would lose its fog.
  const auto fog = view.text.Named("SetFog");
  ASSERT_EQ(fog.size(), 2u);
  EXPECT_EQ(fog[0].args[0], 0.0);
  EXPECT_EQ(fog[1].args[0], 1.0);
  EXPECT_TRUE(view.text.Primitives().empty());
}

TEST(TextDrawingTest, WithoutAnyFontTheLeaderDrawsAloneAndNothingDereferencesAFont) {
  TextView view;
  view.LookHorizontally();
  // No active model, so no style to take a font from.
  std::unique_ptr<CText, TextEraseEntity> text(
      new CText(u"label", CText::kModelLeader, AnchorPoint(CPoint3d(0, 0, 0)), CVector3d(0, 0, 10), true));
  // The arrow type is the one that draws a closed arrowhead in the test above, so the absence of
  // an arrowhead here is due to the lack of a font.
  text->SetArrowType(3);
  ASSERT_EQ(text->GetFont(), nullptr);
  text->DrawAnnotation(&view);
  EXPECT_EQ(view.text.Primitives().size(), 1u);  // the leader lines, no arrowhead
  EXPECT_TRUE(view.text.texts.empty());
}

// A pick helper with scripted answers that logs the screen-space switch.
class ScriptedPicker : public annotationtest::RecordingPickHelper {
 public:
  using RecordingPickHelper::RecordingPickHelper;
  int GetPickKind() override { return mode; }
  bool AcceptsElement(CEntity*) override { return accepts; }
  int TestSegment(const CPoint3d&, const CPoint3d&) override { return segment; }
  // Calls are counted as well as answered, because a window pick is expected to test a fixed
  // number of points.
  int TestPoint(const CPoint3d&) override {
    ++pointTests;
    return point;
  }
  bool IsCutAwayBySection(const CPoint3d&) override { return cut; }
  void SetScreenSpace(bool on) override { screenSpace.push_back(on); }

  // The defaults describe a plain pick that is accepted, misses the leader line and finds points
  // inside; a case overrides what it needs.
  int mode = 1;
  bool accepts = true;
  int segment = 0;
  int point = 1;
  bool cut = false;
  int pointTests = 0;
  std::vector<bool> screenSpace;
};

TEST(TextPickTest, LeadersTextsAndTheirRules) {
  TextModel m;
  TextView view;
  CText* leader =
      m.Add(new CText(u"label", CText::kModelLeader, AnchorPoint(CPoint3d(0, 0, 0)), CVector3d(10, 10, 0), true));
  CText* screen = m.Add(new CText(u"screen", 0.5, 0.5));
  struct Case {
    const char* name;
    CText* text;
    int mode;
    bool accepts;
    int segment;
    int point;
    bool cut;
    int drawingMode;
    // 0 means not picked, 1 picked, and 2 that the section cuts the anchor away even though the
    // leader line itself was hit.
    int expected;
  };
  // The text's own rectangle answers 1 through the quad pick.
  const Case cases[] = {
      {"leader line hit", leader, 1, true, 1, 1, false, 0, 1},
      {"text hit", leader, 3, true, 0, 1, false, 0, 1},
      {"rejected", leader, 1, false, 1, 1, false, 0, 0},
      {"anchor cut away", leader, 1, true, 1, 1, true, 0, 2},
      {"window: all inside", leader, 2, true, 0, 1, false, 0, 1},
      {"window: a point outside", leader, 2, true, 0, 0, false, 0, 0},
      {"screen text", screen, 1, true, 0, 1, false, 0, 1},
      {"screen text in drawing mode 4", screen, 1, true, 0, 1, false, 4, 0},
  };
  // With no segment hit, the second case can succeed through the text's rectangle alone. The
  // window cases demand that everything lies inside, so a failing point turns 1 into 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.drawingMode = c.drawingMode;
    ScriptedPicker picker(view);
    picker.mode = c.mode;
    picker.accepts = c.accepts;
    picker.segment = c.segment;
    picker.point = c.point;
    picker.cut = c.cut;
    EXPECT_EQ(c.text->Pick(&picker, 0), c.expected);
    // Ten tests are the two ends of the leader plus eight corners of the box. The case with a
    // point outside expects ten as well, so Pick has to test them all and not stop at the first
    // failure.
    if (c.mode == 2) {
      EXPECT_EQ(picker.pointTests, 10);  // anchor, leader end and the box's corners
    }
    if (c.text == screen && c.drawingMode == 0) {
      // Screen space has to be switched off again after the pick, or the next entity tested with
      // this helper would be measured in the wrong space.
      EXPECT_EQ(picker.screenSpace, (std::vector<bool>{true, false}));
    }
  }
}

// --- entity behaviour -----------------------------------------------------------------------------

TEST(TextEntityTest, ClonesStartLookingDownAndFontCountsStayBalanced) {
  TextModel m;
  CQdFont* font = m.Font(u"Verdana");
  CText* text = m.Add(new CText(u"t", CText::kModelLeader, AnchorPoint(CPoint3d(1, 2, 3)), CVector3d(0, 0, 4), false));
  text->SetFont(font);
  text->SetViewDirection(CUnitVector3d(0, 1, 0));
  text->SetLineWeight(4);
  // The pool itself holds no counted use, so the one use belongs to the text.
  EXPECT_EQ(font->GetReferenceCount(), 1);

  auto* copy = static_cast<CText*>(text->Clone());
  // The clone takes over the font, line weight and face side but not the view direction, which
  // goes back to +z, and it starts without a text cache.
  EXPECT_TRUE(copy->GetViewDirection() == CUnitVector3d(0, 0, 1));
  EXPECT_EQ(copy->GetOwnFont(), font);
  EXPECT_EQ(copy->GetLineWeight(), 4);
  EXPECT_FALSE(copy->GetFaceFront());
  EXPECT_EQ(copy->GetTextCache(), nullptr);
  copy->Erase();
  EXPECT_EQ(font->GetReferenceCount(), 1);  // the copy held no use to give back

  // Swaps exchange everything but the conversion flag.
  CText other(u"other", 0.1, 0.2);
  // The flag is set on one side only, so the check after the swap can tell that it stayed with its
  // object.
  other.SetConvertToScreenOnExplode(true);
  text->Swap(&other);
  EXPECT_EQ(text->GetText(), mirova_ustring(u"other"));
  EXPECT_EQ(text->GetLeaderType(), CText::kScreenText);
  EXPECT_FALSE(text->GetConvertToScreenOnExplode());
  EXPECT_EQ(other.GetOwnFont(), font);
  // The second swap returns the font to the text in the model before the local object goes out of
  // scope. Swapping moves the use from one text to the other, so the count is 1 throughout.
  text->Swap(&other);
  EXPECT_EQ(font->GetReferenceCount(), 1);
  // Neither the clone nor the swapped text may have entered the root's list along the way.
  EXPECT_EQ(m.root->GetEntityList().Count(), 1u);
}

TEST(TextEntityTest, ApplyStyleTakesTheLeaderOrTheScreenDefaults) {
  TextModel m;
  TextView view;
  CQdFont* leaderFont = m.Font(u"Verdana");
  CQdFont* screenFont = m.Font(u"Courier");
  // Fonts and colours differ between the two sets of defaults, so a text that picked the wrong set
  // would show it.
  m.style->SetFont(leaderFont);
  m.style->SetScreenFont(screenFont);
  m.style->SetColor(CColor(200, 0, 0, 255));
  m.style->SetScreenColor(CColor(0, 0, 200, 255));
  m.style->SetArrowType(2);
  m.style->SetLineWeight(3);
  m.style->SetLeaderType(CText::kViewBasedLeader);

  CText* leader =
      m.Add(new CText(u"l", CText::kModelLeader, AnchorPoint(CPoint3d(0, 0, 0)), CVector3d(0, 10, 0), true));
  CText* screen = m.Add(new CText(u"s", 0.5, 0.5));
  leader->ApplyStyle(m.style, &view);
  screen->ApplyStyle(m.style, &view);
  EXPECT_EQ(leader->GetOwnFont(), leaderFont);
  EXPECT_EQ(leader->GetMaterialColor(), CColor(200, 0, 0, 255));
  EXPECT_EQ(leader->GetArrowType(), 2);
  EXPECT_EQ(leader->GetLineWeight(), 3);
  EXPECT_EQ(leader->GetLeaderType(), CText::kViewBasedLeader);
  EXPECT_TRUE(leader->GetLeaderVec() == CVector3d(0, 10, 0));  // y in the top view
  EXPECT_EQ(screen->GetOwnFont(), screenFont);
  EXPECT_EQ(screen->GetMaterialColor(), CColor(0, 0, 200, 255));
  // The style asks for view-based leaders, but a screen text takes font and colour from it and
  // remains a screen text.
  EXPECT_EQ(screen->GetLeaderType(), CText::kScreenText);
  // Applying no style has to leave the text as it is.
  leader->ApplyStyle(nullptr, &view);
  EXPECT_EQ(leader->GetOwnFont(), leaderFont);
}

TEST(TextEntityTest, AnErasedAnchorEntityLeavesTheLeaderWhereItWas) {
  TextModel m;
  CVertex vertex(CPoint3d(2, 3, 4));
  CText* text = m.Add(new CText(u"t", CText::kViewBasedLeader, AnchorPoint(&vertex), CVector3d(1, 1, 0), true));
  EXPECT_TRUE(text->ReferencesEntity(&vertex));
  TextExpectNear(text->GetAnchorPosition(), CPoint3d(2, 3, 4));
  // Event 2 tells the text that its entity is gone. The text turns the anchor into a free point at
  // the last position, so moving the vertex afterwards has no effect on it.
  text->OnReferenceEvent(2, &vertex, nullptr);
  EXPECT_TRUE(text->GetAnchor().IsFreePoint());
  EXPECT_FALSE(text->ReferencesEntity(&vertex));
  vertex.SetPosition(CPoint3d(9, 9, 9));
  TextExpectNear(text->GetAnchorPosition(), CPoint3d(2, 3, 4));

  // An erase set takes a text only with what its anchor stands on.
  CVertex other(CPoint3d(0, 0, 0));
  CText* attached = m.Add(new CText(u"a", CText::kViewBasedLeader, AnchorPoint(&other), CVector3d(1, 1, 0), true));
  CEntitySet set;
  // The call returns true when the text joins the set. At first the anchor's vertex is not in it,
  // so the text stays out; once the vertex is, it joins; the third call finds it there already and
  // returns false.
  EXPECT_FALSE(attached->CollectForErase(&set));
  set.Insert(&other);
  EXPECT_TRUE(attached->CollectForErase(&set));
  EXPECT_FALSE(attached->CollectForErase(&set));
  attached->DetachReferences();
}

TEST(TextEntityTest, FaceNoticesKeepTheAnchorAndTurnTheTextsSide) {
  TextModel m;
  topologytest::Topology t;
  // The corners run counter-clockwise seen from above, so this face points to +z. The ceiling
  // lists its corners the other way round and points to -z.
  CFace* floor = t.Face({t.Vertex(0, 0), t.Vertex(1, 0), t.Vertex(1, 1), t.Vertex(0, 1)});
  // Above it, facing down.
  CFace* ceiling = t.Face({t.Vertex(0, 0, 1), t.Vertex(0, 1, 1), t.Vertex(1, 1, 1), t.Vertex(1, 0, 1)});
  CText* text = m.Add(new CText(u"t", CText::kViewBasedLeader, AnchorPoint(floor, CPoint3d(0.25, 0.5, 0)),
                                CVector3d(1, 1, 0), true));
  TextExpectNear(text->GetAnchorPosition(), CPoint3d(0.25, 0.5, 0));
  // Reversing the face does not move the anchor but swaps which side of the face the text is on,
  // so the flag flips to false.
  text->OnReferenceEvent(7, floor, nullptr);  // the face was reversed
  EXPECT_FALSE(text->GetFaceFront());
  TextExpectNear(text->GetAnchorPosition(), CPoint3d(0.25, 0.5, 0));
  // The target face points the opposite way, so the flag flips a second time and is true again.
  // Had both faces pointed the same way, it would have had to stay false.
  text->OnReferenceEvent(3, floor, ceiling);  // merged into a face that faces the other way
  EXPECT_TRUE(text->ReferencesEntity(ceiling));
  EXPECT_TRUE(text->GetFaceFront());
  // A reversal of the new face flips the flag to false, which also shows that the text now listens
  // to the ceiling. The unknown event after it has to leave that value alone.
  text->OnReferenceEvent(7, ceiling, nullptr);
  text->OnReferenceEvent(9, ceiling, nullptr);  // unknown notices change nothing
  EXPECT_FALSE(text->GetFaceFront());
  text->DetachReferences();
}

TEST(TextValidityTest, AMissingRegistrationWithTheAnchorsEntityIsRestored) {
  TextModel m;
  // The anchored vertex lies in the text's component.
  auto* vertex = new CVertex(CPoint3d(0, 0, 0));
  m.root->AddEntity(new CEdge(vertex, new CVertex(CPoint3d(1, 0, 0))));
  CText* text = m.Add(new CText(u"t", CText::kViewBasedLeader, AnchorPoint(vertex), CVector3d(1, 1, 0), true));
  // A text without a font of its own is reported too, so one is set to keep the results below down
  // to the broken registration.
  text->SetFont(m.Font(u"Verdana"));
  // A new context is made for each run, so nothing found in one check can carry over into the
  // next.
  auto check = [&](int mode) {
    ValidityContext context;
    return text->CheckValidity(mode, &context);
  };
  EXPECT_EQ(check(ValidityMode::kReport), 0);
  // This breaks one half of the link: the text still points at the vertex, but the vertex no
  // longer knows the text. It would then not be told when the vertex is erased.
  RemoveBackReference(vertex, text);
  EXPECT_EQ(check(ValidityMode::kReport), 2);
  EXPECT_EQ(check(ValidityMode::kRepair), 0);
  // A second report after the repair shows that the registration was really restored and not just
  // passed over.
  EXPECT_EQ(check(ValidityMode::kReport), 0);
  text->DetachReferences();
}

TEST(TextValidityTest, FieldsOutsideTheirRangesAreRepairedOrReported) {
  TextModel m;
  struct Case {
    const char* name;
    void (*spoil)(CText*);
    const char* message;
    int reported;
    int afterRepair;
    void (*repaired)(CText*);
  };
  // Both ends of the offset range, 0 and 1, are valid. Where a sensible value exists, repair sets
  // it and the result drops to 0: offsets go to the middle, 0.5, and the type fields to 0.
  // Infinite or zero vectors and an absent font have no such value, so the result is the same
  // after repair.
  const Case cases[] = {
      {"offsets 0 and 1", [](CText* t) { t->SetOffsets(0.0, 1.0); }, nullptr, 0, 0, nullptr},
      {"x 1.5", [](CText* t) { t->SetOffsets(1.5, 0.2); }, "The X offset value for", 1, 0,
       [](CText* t) { EXPECT_EQ(t->GetXOffset(), 0.5); }},
      {"y below", [](CText* t) { t->SetOffsets(0.2, -0.01); }, "The Y offset valid for", 1, 0,
       [](CText* t) { EXPECT_EQ(t->GetYOffset(), 0.5); }},
      {"y not finite", [](CText* t) { t->SetOffsets(0.2, NAN); }, "The Y offset valid for", 1, 0, nullptr},
      {"leader vector", [](CText* t) { t->SetLeaderVec(CVector3d(INFINITY, 0, 0)); },
       "The leader direction for", 2, 2, nullptr},
      {"view direction", [](CText* t) { t->SetViewDirection(CUnitVector3d::FromRaw(0, 0, 0)); },
       "The original view direction for", 2, 2, nullptr},
      {"arrow 5", [](CText* t) { t->SetArrowType(5); }, "The arrow type for", 1, 0,
       [](CText* t) { EXPECT_EQ(t->GetArrowType(), 0); }},
      {"leader type -1", [](CText* t) { t->SetLeaderTypeValue(-1); }, "The leader type for", 1, 0,
       [](CText* t) { EXPECT_EQ(t->GetLeaderType(), 0); }},
      {"extension 3", [](CText* t) { t->SetLeaderExtDirection(3); }, "The leader extension direction for", 1, 0,
       [](CText* t) { EXPECT_EQ(t->GetLeaderExtDirection(), 0); }},
      {"no font", [](CText* t) { t->SetFont(nullptr); }, "The font for", 3, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CText* text = m.Add(new CText(u"t", 0.5, 0.5));
    // A font is set first so that the field a case spoils is the only thing wrong with the text.
    text->SetFont(m.Font(u"Verdana"));
    c.spoil(text);
    // The log is shared by all checks, so it is emptied before each case; otherwise a message from
    // the case before could satisfy this one.
    ValidityLog::Clear();
    {
      ValidityContext context;
      EXPECT_EQ(text->CheckValidity(ValidityMode::kReport, &context), c.reported);
    }
    // The log is read after the context's scope has closed and before the repair run adds messages
    // of its own.
    const std::string log = ValidityLog::GetText().ToUtf8();
    if (c.message != nullptr) {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    } else {
      EXPECT_TRUE(log.empty()) << log;
    }
    {
      ValidityContext context;
      EXPECT_EQ(text->CheckValidity(ValidityMode::kRepair, &context), c.afterRepair);
    }
    if (c.repaired != nullptr) c.repaired(text);
    // The pass after loading skips the field checks.
    c.spoil(text);
    ValidityContext context;
    // The absent font, the one case reported as 3, is left out of this expectation.
    if (c.reported < 3) {
      EXPECT_EQ(text->CheckValidity(ValidityMode::kAfterLoad, &context), 0);
    }
  }
  ValidityLog::Clear();
  // The style's check is the entity's.
  ValidityContext context;
  EXPECT_EQ(m.style->CheckValidity(ValidityMode::kReport, &context), 0);
}

// --- the text style -------------------------------------------------------------------------------

TEST(TextStyleTest, DefaultsAndTheTahomaFontMadeOnFirstUse) {
  TextModel m;
  EXPECT_EQ(m.style->GetModel(), &m.model);
  // This getter does not create a font, so it has to be asked before GetFont or GetScreenFont,
  // which do.
  EXPECT_EQ(m.style->GetFontIfAny(), nullptr);
  EXPECT_EQ(m.style->GetArrowType(), 3);
  EXPECT_EQ(m.style->GetLineWeight(), 1);
  EXPECT_FALSE(m.style->GetHideOutOfPlane());
  EXPECT_EQ(m.style->GetLeaderType(), 2);
  EXPECT_TRUE(m.style->GetDisplayLeader());
  EXPECT_EQ(m.style->GetColor(), CColor(0, 0, 0, 255));
  EXPECT_EQ(m.style->GetScreenColor(), CColor(0, 0, 0, 255));

  // Asking for the screen font alone fills both roles with one font, which is why its use count is
  // 2: one for leader texts and one for screen texts.
  CQdFont* font = m.style->GetScreenFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(m.style->GetFont(), font);
  EXPECT_EQ(font->GetFaceName(), mirova_ustring(u"Tahoma"));
  EXPECT_EQ(font->GetPointSize(), 12);
  EXPECT_FALSE(font->IsBold());
  EXPECT_EQ(font->GetReferenceCount(), 2);
  // A text without a font of its own takes the style's.
  CText* text = m.Add(new CText(u"t", 0.5, 0.5));
  EXPECT_EQ(text->GetFont(), font);

  auto* copy = static_cast<CTextStyle*>(m.style->Clone());
  // A clone belongs to no model, and the swap exchanges the settings but leaves each style with
  // the model it had. The clone is therefore not owned by anything and has to be deleted here.
  EXPECT_EQ(copy->GetModel(), nullptr);
  copy->SetArrowType(1);
  m.style->Swap(copy);
  EXPECT_EQ(m.style->GetArrowType(), 1);
  EXPECT_EQ(m.style->GetModel(), &m.model);
  delete copy;
}

// --- stored records ---------------------------------------------------------------------------------

// A text of class version 6 (view-based leader (1, 1, 0), k 2); a text style
// of version 3 with an inline Verdana 10 pt bold; one of version 1.
std::vector<std::string> TextPythonRecords() {
  // The bytes are packed by a script and not by the archive code under test, so a mistake made
  // alike in writing and reading cannot hide. The numbers are little-endian without padding. A
  // string is the marker ff fe ff, a one-byte count and UTF-16 characters, the form MFC archives
  // use for short Unicode strings.
  return mirova::testing::HexLines(mirova::testing::RunPython(R"(
import struct
def text(s):
    return b'\xff\xfe\xff' + struct.pack('<B', len(s)) + s.encode('utf-16-le')
null = struct.pack('<H', 0)
base = struct.pack('<H', 0)  # no attribute container
element = base + null + struct.pack('<BBBBBB', 0, 1, 1, 0, 0, 0) + null
anchor = struct.pack('<ii3d', 1, 4, 7, 8, 9) + null + null + struct.pack('<ii', 0, 0)
v6 = element + null + struct.pack('<dd', 0.0, 0.0) + anchor
v6 += struct.pack('<3d3dd', 1, 1, 0, 0, 0, 1, 2.0)
v6 += struct.pack('<iiBBiB', 1, 2, 1, 1, 4, 1) + text('two\\nlines')
style3 = base + text('Verdana') + struct.pack('<iBB', 10, 1, 0) + text('ignored')
style3 += struct.pack('<iiBiB', 1, 3, 1, 2, 0) + bytes([10, 20, 30, 255])
style1 = base + null + struct.pack('<iiBiB', 2, 1, 0, 3, 1)
for record in [v6, style3, style1]:
    print(record.hex())
)"));
}

TEST(TextArchiveTest, OldRecordsConvertTheirLeadersAndFonts) {
  const std::vector<std::string> records = TextPythonRecords();
  ASSERT_EQ(records.size(), 3u);
  TextModel m;
  {
    std::unique_ptr<CText, TextEraseEntity> text(new CText);
    // The scope makes the reader treat the record as class version 6; without it the fields would
    // be read in the order of another version.
    ScopedFormatVersions versions(6000, {{"CText", 6}});
    Load(records[0], [&](CArchive& archive) { text->Serialize(archive); });
    EXPECT_EQ(text->GetLeaderType(), CText::kViewBasedLeader);
    // The stored direction (1, 1, 0) is multiplied by its length factor 2 and its y is turned
    // round, which gives (2, -2, 0). Newer records hold the finished offset.
    EXPECT_TRUE(text->GetLeaderVec() == CVector3d(2, -2, 0));
    EXPECT_TRUE(text->GetAnchorPosition() == CPoint3d(7, 8, 9));
    EXPECT_EQ(text->GetLineWeight(), 2);
    EXPECT_FALSE(text->GetHideOutOfPlane());  // stored on, read off
    EXPECT_EQ(text->GetArrowType(), 4);
    EXPECT_EQ(text->GetText(), mirova_ustring(u"two\nlines"));
    EXPECT_EQ(text->GetLeaderExtDirection(), 0);
    // A null font reference takes the style's font.
    EXPECT_EQ(text->GetOwnFont(), m.style->GetFont());
  }
  {
    std::unique_ptr<CTextStyle, TextEraseEntity> style(new CTextStyle(&m.model));
    ScopedFormatVersions versions(6000, {{"CTextStyle", 3}});
    Load(records[1], [&](CArchive& archive) { style->Serialize(archive); });
    CQdFont* font = style->GetFontIfAny();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFaceName(), mirova_ustring(u"Verdana"));
    EXPECT_EQ(font->GetPointSize(), 10);
    EXPECT_TRUE(font->IsBold());
    // Found through the model's pool: asking again gives the same font.
    EXPECT_EQ(m.fonts->FindOrCreateFont(u"Verdana", false, true, 10, 0, false, 1.0), font);
    // The version 3 record carries one font and one colour, and both serve leader texts and screen
    // texts alike.
    EXPECT_EQ(style->GetScreenFontIfAny(), font);
    EXPECT_EQ(style->GetLeaderType(), 1);
    EXPECT_EQ(style->GetLineWeight(), 3);
    EXPECT_TRUE(style->GetHideOutOfPlane());
    EXPECT_EQ(style->GetArrowType(), 2);
    EXPECT_FALSE(style->GetDisplayLeader());
    EXPECT_EQ(style->GetColor(), CColor(10, 20, 30, 255));
    EXPECT_EQ(style->GetScreenColor(), CColor(10, 20, 30, 255));
    // The screen colour is changed on purpose, so that black after the next load shows that
    // reading a version 1 record, which has no colours, resets both.
    style->SetScreenColor(CColor(1, 1, 1, 255));
    {
      ScopedFormatVersions older(6000, {{"CTextStyle", 1}});
      Load(records[2], [&](CArchive& archive) { style->Serialize(archive); });
    }
    EXPECT_EQ(style->GetFontIfAny(), nullptr);
    EXPECT_EQ(style->GetColor(), CColor(0, 0, 0, 255));
    EXPECT_EQ(style->GetScreenColor(), CColor(0, 0, 0, 255));
  }
}

// A text record of class version 4, attached to an element the archive
// already knows, with a model leader ending at `end`.
std::string Version4Record(CEntity* attached, const CPoint3d& at, const CPoint3d& end) {
  ScopedGeneration generation(6000);
  return Store([&](CArchive& archive) {
    // Mapping the entity first makes WriteObject store a mere reference to it. The reader has to
    // map the same entity at the same point, before anything else, or the reference would lead to
    // another object.
    archive.MapObject(attached);
    CDrawingElement element;
    element.Serialize(archive);
    archive.WriteObject(nullptr);  // font
    archive.WriteObject(attached);
    // The order and widths here are the version 4 layout and must match what Serialize reads for
    // it. The leader is stored twice, as an offset (3, 3, 0) and as an end point; for a model
    // leader the end point decides.
    archive << 0.0 << 0.0 << at << CVector3d(3, 3, 0) << end << CUnitVector3d(0, 0, 1) << 1.0;
    archive << int32_t{CText::kModelLeader} << int32_t{1} << true << false << int32_t{3} << true << mirova_ustring(u"old");
  });
}

TEST(TextArchiveTest, Version4AttachmentsBecomeEdgeAndFaceAnchors) {
  TextModel m;
  topologytest::Square square;  // the unit square about +z
  // The edge from a to b runs along x from 0 to 1, so moving b stretches it.
  CEdge* edge = square.a->FindEdgeTo(square.b);
  struct Case {
    const char* name;
    CEntity* attached;
    int32_t kind;
  };
  const Case cases[] = {{"edge", edge, AnchorPoint::kOnEdge}, {"face", square.face, AnchorPoint::kOnFace}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The points lie on the entity itself, a quarter along the edge or inside the face, so the
    // converted anchor can reproduce the position.
    const CPoint3d at = c.kind == AnchorPoint::kOnEdge ? CPoint3d(0.25, 0, 0) : CPoint3d(0.25, 0.5, 0);
    const std::string bytes = Version4Record(c.attached, at, at + CVector3d(0, 0, 2));
    std::unique_ptr<CText, TextEraseEntity> text(new CText);
    {
      ScopedFormatVersions versions(6000, {{"CText", 4}});
      Load(bytes, [&](CArchive& archive) {
        archive.MapObject(c.attached);
        text->Serialize(archive);
      });
    }
    EXPECT_EQ(text->GetAnchor().GetKind(), c.kind);
    EXPECT_TRUE(text->ReferencesEntity(c.attached));
    TextExpectNear(text->GetAnchorPosition(), at);
    // The old leader end is kept as a model vector from the anchor.
    EXPECT_TRUE(text->GetLeaderVec() == CVector3d(0, 0, 2));
    EXPECT_EQ(text->GetText(), mirova_ustring(u"old"));
    // The anchor follows its geometry.
    square.b->SetPosition(CPoint3d(2, 0, 0));
    // The edge is now 2 long and the anchor keeps its place at a quarter of it, which moves it
    // from 0.25 to 0.5.
    if (c.kind == AnchorPoint::kOnEdge) TextExpectNear(text->GetAnchorPosition(), CPoint3d(0.5, 0, 0));
    // The corner goes back because the next case uses the same square and expects its unit shape.
    square.b->SetPosition(CPoint3d(1, 0, 0));
    text->DetachReferences();
  }
}

TEST(TextArchiveTest, CurrentRecordsReadBackAndAnOldClassNameReadsAsText) {
  TextModel m;
  CQdFont* font = m.Font(u"Verdana");
  CText* text =
      m.Add(new CText(u"a\nb", CText::kModelLeader, AnchorPoint(CPoint3d(1, 2, 3)), CVector3d(0, 0, 5), false));
  text->SetFont(font);
  text->SetArrowType(4);
  text->SetLineWeight(2);
  text->SetHideOutOfPlane(true);
  text->SetConvertToScreenOnExplode(true);
  text->SetLeaderExtDirection(2);
  text->SetViewDirection(CUnitVector3d(0, 1, 0));
  std::string bytes;
  {
    ScopedGeneration generation(20000);
    // WriteObject puts the class name before the fields, which lets ReadObject create the object
    // from the record and gives the last part of this test a name to replace.
    bytes = Store([&](CArchive& archive) { archive.WriteObject(text); });
  }
  auto check = [&](const std::string& record) {
    ScopedFormatVersions versions(20000);
    CText* read = nullptr;
    Load(record, [&](CArchive& archive) {
      read = static_cast<CText*>(archive.ReadObject(&CText::classCText));
    });
    // A failed assertion leaves just this lambda, so the second record is still checked when the
    // first one fails.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetText(), mirova_ustring(u"a\nb"));
    EXPECT_EQ(read->GetLeaderType(), CText::kModelLeader);
    EXPECT_TRUE(read->GetLeaderVec() == CVector3d(0, 0, 5));
    EXPECT_TRUE(read->GetAnchorPosition() == CPoint3d(1, 2, 3));
    EXPECT_TRUE(read->GetViewDirection() == CUnitVector3d(0, 1, 0));
    EXPECT_FALSE(read->GetFaceFront());
    EXPECT_EQ(read->GetArrowType(), 4);
    EXPECT_EQ(read->GetLineWeight(), 2);
    EXPECT_FALSE(read->GetHideOutOfPlane());  // never kept through a read
    EXPECT_TRUE(read->GetConvertToScreenOnExplode());
    EXPECT_EQ(read->GetLeaderExtDirection(), 2);
    ASSERT_NE(read->GetOwnFont(), nullptr);
    EXPECT_EQ(read->GetOwnFont()->GetFaceName(), mirova_ustring(u"Verdana"));
    // The font came in with the record, and the text that was read is its single user.
    EXPECT_EQ(read->GetOwnFont()->GetReferenceCount(), 1);
    read->Erase();  // lets go of the font it brought, which goes with it
  };
  check(bytes);
  // The name is preceded by its length as two little-endian bytes, 5 for CText. The explicit size
  // of 2 is needed because a plain string literal would end at the zero byte.
  const std::string current = std::string("\x05\x00", 2) + "CText";
  const size_t at = bytes.find(current);
  ASSERT_NE(at, std::string::npos);
  // Name and length are replaced together, 11 for CAnnotation, and the remaining bytes stay as
  // they were. The same checks have to pass, so the old name must lead to the same class and the
  // same layout.
  check(bytes.substr(0, at) + std::string("\x0b\x00", 2) + "CAnnotation" + bytes.substr(at + current.size()));
}

TEST(TextArchiveTest, TruncatedRecordsFailAndChangeNothing) {
  TextModel m;
  CText* text =
      m.Add(new CText(u"label", CText::kModelLeader, AnchorPoint(CPoint3d(1, 2, 3)), CVector3d(0, 0, 5), true));
  text->SetFont(m.Font(u"Verdana"));
  std::string bytes;
  {
    ScopedGeneration generation(20000);
    bytes = Store([&](CArchive& archive) { text->Serialize(archive); });
  }
  ScopedFormatVersions versions(20000);
  // The cuts fall early, in the middle and one byte before the end. The last one is the strictest:
  // nearly every field has been read by then, and still none may have reached the text.
  for (size_t length : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(length);
    std::unique_ptr<CText, TextEraseEntity> read(new CText(u"kept", 0.25, 0.75));
    EXPECT_EQ(mirova::serialization::testing::CauseOf(bytes.substr(0, length),
                                                        [&](CArchive& archive) { read->Serialize(archive); }),
              mirova::mfc::CArchiveException::endOfFile);
    // The values from the constructor have to survive, so Serialize may change the text only once
    // the whole record has been read without an exception.
    EXPECT_EQ(read->GetText(), mirova_ustring(u"kept"));
    EXPECT_EQ(read->GetXOffset(), 0.25);
    EXPECT_EQ(read->GetLeaderType(), CText::kScreenText);
  }
}

}  // namespace
