// Dimensions and the dimension style: displayed text, colour, visibility, the
// drawing sequence with its hide rules, arrowheads and text gaps, stored
// records, validity checks and the counted uses of fonts.
#include "model/styles/dimension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/transform.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/utils/notification_center.h"
#include "model/components/component_instance.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/font_manager.h"
#include "model/core/tests/ChangeCounter.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/qd_font.h"
#include "model/styles/tests/annotation_view_fake.h"
#include "model/styles/tests/dimension_view_fake.h"
#include "model/styles/tests/recording_text_helper.h"
#include "testsupport/TestSupport.h"

namespace {

using annotationtest::AnnotationView;
using annotationtest::DimensionView;
using annotationtest::RecordingTextHelper;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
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
using testentities::ChangeCounter;
using testentities::TestModel;

// Used as the deleter of a unique_ptr, so a test that holds an entity outside a model ends it
// through Erase. Erase is also the call that gives a dimension's counted font back.
struct EraseEntity {
  void operator()(CEntity* entity) const { entity->Erase(); }
};

// A dimension along x from a to b in its plane: one line, an arrowhead at
// each end and the text at the middle, as the concrete kinds draw.
class TestDimension : public CDimension {
 public:
  // The getters return public fields, so a test can change the plane, association or pixel size
  // between two draws and see how the base class reacts to just that value.
  CPlane3d GetPlane() const override { return plane; }
  CPoint3d GetReferencePoint() const override { return a; }
  bool IsAssociated() const override { return associated; }
  mirova_ustring GetMeasuredText(IDesignView* /*view*/) override { return measured; }
  int32_t GetScreenSize(IDesignView* /*view*/) override { return screenSize; }
  // The solid flag picks what the text shows as. DrawText gets !solid for the frame and solid for
  // the glyphs, so a dashed pass draws only the frame. The line and arrowheads come first and need
  // no font.
  void DrawGeometry(ITextDrawingHelper* helper, IDesignView* view, bool solid) override {
    DrawLine(helper, view, a, b);
    // The direction points from a to b. DrawArrow builds a head from its tip along the given
    // direction, so a gets +along and b gets -along, and both heads lie on the line between the
    // ends: with the default points, a's head runs from x = -20 towards 0 and b's from 20 towards
    // 0.
    const CVector3d along = AsVector(CUnitVector3d(a, b));
    DrawArrow(helper, view, plane, a, along);
    DrawArrow(helper, view, plane, b, -along);
    CQdFont* font = GetFont();
    // Without a font only the text is left out; the line and arrowheads are already drawn. The
    // test without a model relies on this by counting three primitives.
    if (font == nullptr) return;
    bool overridden = false;
    const mirova_ustring text = GetDisplayText(view, overridden);
    // The override colour is a default CColor when the text is not overridden. Its packed value of
    // zero becomes a null pointer in the call below, so the helper gets no colour for such text.
    const CColor color = GetTextOverrideColor(overridden);
    helper->DrawText(view->GetModelView(), font, CPoint3d(0, 0, 0), text, CQdFont::kCentre, 1,
                     color.GetPacked() != 0 ? &color : nullptr, !solid, solid, !Is3dText(),
                     Is3dText() ? &plane : nullptr, IsAlwaysReadable(), GetTextCache());
  }
  static CVector3d AsVector(const CUnitVector3d& u) { return {u.x, u.y, u.z}; }

  // Planes are given as the coefficients of ax + by + cz + d = 0, so this one is z = 0 and faces
  // the default camera.
  CPlane3d plane{0, 0, 1, 0};
  CPoint3d a{-20, 0, 0};
  CPoint3d b{20, 0, 0};
  bool associated = true;
  // Matches the 40 units between the default a and b but is a constant: moving the points does not
  // change the displayed text.
  mirova_ustring measured = u"40";
  // Well above the default small-size limit of 10 pixels, so the rule that hides small dimensions
  // does not hide the default object.
  int32_t screenSize = 100;
};

// A text cache that only answers what a test sets; counts its releases.
class FakeCache : public IGLTextCache {
 public:
  // The counter is borrowed and written at each Release, so it must outlive whatever holds the
  // cache. Tests declare it before the model, because the model's end releases the cache too.
  explicit FakeCache(int* releases, bool valid = true) : releases_(releases), valid_(valid) {}
  void Draw(mirova::gl::IDrawingHelper*) override {}
  int32_t GetWidth() const override { return 0; }
  int32_t GetHeight() const override { return 0; }
  void Build(mirova::gl::IDrawingHelper*, const mirova_ustring&, int32_t, const FontDescription&) override {}
  void Release(mirova::gl::IDrawingHelper*) override { ++*releases_; }
  bool IsValid() const override { return valid_; }
  int32_t GetType() const override { return 0; }
  void SetSmoothing(bool, mirova::gl::IDrawingHelper*) override {}

 private:
  int* releases_;
  bool valid_;
};

// A model with its font pool and dimension style; the model's end erases the
// dimensions added to its root before the pool.
struct DimensionModel : TestModel {
  // The base class builds the model before these members are set. Both pointers belong to the
  // model, so they are valid only as long as this object lives.
  explicit DimensionModel(bool withUndo = false)
      : TestModel(withUndo), fonts(model.GetFontManager()), style(model.GetDimensionStyle()) {}
  // The root takes the new dimension, so the caller gets a borrowed pointer and must not delete
  // it. The persistent id is registered only after the dimension is in the tree.
  TestDimension* Add() {
    auto* dimension = new TestDimension;
    root->AddEntity(dimension);
    dimension->RegisterPersistentId();
    return dimension;
  }
  // The pool returns an existing font when one matches. The result carries no use for the caller:
  // a count appears only when SetFont stores it in a dimension or style, and a font whose last use
  // ends may be erased.
  CQdFont* Font(const char16_t* face, int32_t size = 12) {
    return fonts->FindOrCreateFont(face, false, false, size, 0, false, 1.0);
  }

  CFontManager* fonts;
  CDimensionStyle* style;
};

// Counts one notification while it lives.
class NoticeCounter : public mirova::IObserver {
 public:
  // Registers for one name only, so OnNotification can count without comparing names. The
  // destructor removes the observer again, since the centre is a singleton that outlives this
  // object and would keep a pointer to it.
  explicit NoticeCounter(const char* name) { CNotificationCenter::GetInstance().AddObserver(name, this); }
  ~NoticeCounter() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* payload) override {
    ++count;
    last = payload;
  }
  int count = 0;
  void* last = nullptr;
};

// --- text ------------------------------------------------------------------------------

TEST(DimensionTest, DisplayTextPutsTheMeasuredValueIntoTheTemplate) {
  struct Case {
    const char16_t* text;
    const char16_t* shown;
    bool overridden;
  };
  // Each <> becomes the measured value, even twice in a row, so "<><>" gives 4040. Empty text
  // stands for the value alone. Text without a complete <> counts as overridden, which is why a
  // lone "<" is shown unchanged with the flag set.
  const Case cases[] = {
      {u"", u"40", false}, {u"<> mm", u"40 mm", false}, {u"<><>", u"4040", false},
      {u"L = <>!", u"L = 40!", false}, {u"Note", u"Note", true}, {u"<", u"<", true},
  };
  DimensionModel m;
  DimensionView view;
  TestDimension* dimension = m.Add();
  for (const Case& c : cases) {
    SCOPED_TRACE(mirova_ustring(c.text).ToUtf8());
    dimension->SetText(c.text);
    // Starts with the opposite of the expected answer, so the check fails if GetDisplayText leaves
    // the flag untouched.
    bool overridden = !c.overridden;
    EXPECT_EQ(dimension->GetDisplayText(&view, overridden), mirova_ustring(c.shown));
    EXPECT_EQ(overridden, c.overridden);
    dimension->FormatDisplayText(u"7", overridden);
    EXPECT_EQ(overridden, c.overridden);
  }
}

TEST(DimensionTest, OverriddenTextDrawsInTheHighlightColourOnlyWhileTheStyleAsks) {
  DimensionModel m;
  DimensionView view;
  TestDimension* dimension = m.Add();
  const CColor pink(255, 0, 255, 255);
  m.style->SetHighlightNonAssocColor(pink);
  // Four combinations run, and only the switch on together with "Note" should give a colour. "<>
  // mm" still shows the measured value, so it does not count as overridden even while the style
  // asks for highlighting.
  for (bool highlight : {false, true}) {
    for (const char16_t* text : {u"Note", u"<> mm"}) {
      SCOPED_TRACE(std::to_string(highlight) + mirova_ustring(text).ToUtf8());
      m.style->SetHighlightNonAssoc(highlight);
      dimension->SetText(text);
      // The view is shared by the four draws, so the recorder is emptied first; otherwise the
      // count of exactly one text would fail from the second round on.
      view.text.Clear();
      dimension->DrawAnnotation(&view);
      ASSERT_EQ(view.text.texts.size(), 1u);
      const bool expected = highlight && mirova_ustring(text) == "Note";
      EXPECT_EQ(view.text.texts[0].hasColor, expected);
      if (expected) {
        EXPECT_EQ(view.text.texts[0].color, pink);
      }
      // Whatever the style says, text that is not overridden gets the default colour, which
      // DrawGeometry passes on as no colour.
      EXPECT_EQ(dimension->GetTextOverrideColor(false), CColor());
    }
  }
}

TEST(DimensionTest, SetTextAnnouncesOnlyAChange) {
  DimensionModel m;
  TestDimension* dimension = m.Add();
  // Both counters start after Add, so nothing announced while the dimension is added can enter the
  // counts. The second, equal SetText must then leave both at one.
  ChangeCounter changes;
  NoticeCounter texts(kDimensionTextChangedNotification);
  dimension->SetText(u"<> mm");
  dimension->SetText(u"<> mm");
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(texts.count, 1);
  // The payload of the notification is the dimension whose text changed.
  EXPECT_EQ(texts.last, dimension);
}

// --- colour and visibility ---------------------------------------------------------------

TEST(DimensionTest, DisplayColourOrder) {
  // The test stores the material and non-associated colours itself. The highlight, locked and
  // style colours are not set anywhere below, so they must equal what the model and view supply on
  // their own.
  const CColor highlight(255, 255, 0, 255), locked(255, 0, 0, 255), material(0, 0, 255, 255),
      nonAssoc(0, 255, 0, 255), styleColor(64, 64, 64, 255);
  struct Case {
    const char* name;
    bool selected, locked, pathSelected, highlightSwitch, material, associated, highlightNonAssoc, force;
    CColor expected;
  };
  // The cases fix the order of precedence. A selected dimension takes the highlight colour, or the
  // locked one if locked. Next comes a selected path while the switch is on, then the
  // non-associated colour unless hidden geometry is shown by force, then the material, and last
  // the style colour. For example, the selected path with its switch off falls through to the
  // material.
  const Case cases[] = {
      {"selected", true, false, false, true, true, false, true, false, highlight},
      {"selected and locked", true, true, false, true, true, true, false, false, locked},
      {"selected path, switch on", false, false, true, true, true, true, false, false, highlight},
      {"selected path, switch off", false, false, true, false, true, true, false, false, material},
      {"material", false, false, false, true, true, true, true, false, material},
      {"non-associated", false, false, false, true, true, false, true, false, nonAssoc},
      {"non-associated, shown by force", false, false, false, true, true, false, true, true, material},
      {"non-associated, rule off", false, false, false, true, false, false, false, false, styleColor},
      {"nothing", false, false, false, true, false, true, true, false, styleColor},
  };
  // A new model and view for each case keep a style setting, flag or material from reaching the
  // next one. Only the selection highlight switch lives outside the model.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DimensionModel m;
    DimensionView view;
    SetSelectionHighlightEnabled(c.highlightSwitch);
    m.style->SetHighlightNonAssoc(c.highlightNonAssoc);
    m.style->SetHighlightNonAssocColor(nonAssoc);
    TestDimension* dimension = m.Add();
    auto* instance = new CComponentInstance;
    m.root->AddEntity(instance);
    // The instance goes on the path before the dimension, as its container. Setting its selected
    // bit therefore tests a selection higher up the path while the dimension itself stays
    // unselected.
    view.path.PushInstance(instance);
    view.path.Push(dimension);
    instance->SetSelectedBit(c.pathSelected);
    dimension->SetSelectedBit(c.selected);
    dimension->SetFlagBit5(c.locked);
    if (c.material) dimension->SetMaterial(m.root->GetMaterialManager()->GetOrCreateColorMaterial(material));
    dimension->associated = c.associated;
    dimension->SetForceShowHidden(c.force);
    EXPECT_EQ(dimension->GetDisplayColor(&view), c.expected);
    // The drawing colour is the display colour.
    dimension->DrawAnnotation(&view);
    EXPECT_EQ(view.drawColor, c.expected);
  }
  // The switch is global and the last case may leave it in either state, so it is set back for the
  // tests that follow.
  SetSelectionHighlightEnabled(true);
}

TEST(DimensionTest, EdgeOnPlanesAndDisplayDimsOffHideDimensions) {
  DimensionModel m;
  DimensionView view;
  TestDimension* dimension = m.Add();
  // The camera looks down -z at the origin.
  EXPECT_TRUE(dimension->IsVisible(&view));
  // A normal along x is at right angles to the view direction, so the plane is seen as a line and
  // the dimension cannot be read.
  dimension->plane = CPlane3d(1, 0, 0, 0);
  EXPECT_FALSE(dimension->IsVisible(&view));
  // The z part is nearly the cosine between normal and view: 0.002 here is still visible while
  // 0.0009 below is not, so the limit lies between the two.
  dimension->plane = CPlane3d(CPoint3d(), CUnitVector3d(1, 0, 0.002));
  EXPECT_TRUE(dimension->IsVisible(&view));
  dimension->plane = CPlane3d(CPoint3d(), CUnitVector3d(1, 0, 0.0009));
  EXPECT_FALSE(dimension->IsVisible(&view));
  // The current transform turns the plane before the test.
  view.stack.Push(CTransform::Rotation(CPoint3d(), CVector3d(0, 1, 0), std::acos(-1.0) / 2));
  // A quarter turn about y carries the x normal onto the z axis, so the same plane that was hidden
  // a moment ago now faces the eye.
  EXPECT_TRUE(dimension->IsVisible(&view));
  // The rotation is removed and the plane turned back to face the camera, so that only the display
  // option can be the reason for the hiding checked next.
  view.stack.Pop();
  dimension->plane = CPlane3d(0, 0, 1, 0);
  view.options.SetDisplayDims(false);
  EXPECT_FALSE(dimension->IsVisible(&view));
  dimension->DrawAnnotation(&view);
  // Not even a line width or stipple call is recorded: the option stops the draw before any state
  // is touched.
  EXPECT_TRUE(view.text.calls.empty());
}

TEST(DimensionTest, DepthRangeIsWhereTheEyeLineMeetsThePlane) {
  TestDimension dimension;
  dimension.plane = CPlane3d(0, 0, 1, -5);  // z = 5
  double nearest = 0.0;
  double farthest = 0.0;
  // The eye at z = 100 looks down and meets the plane z = 5 after 95 units. A flat dimension has a
  // single depth along the line, so both ends of the range get that value.
  EXPECT_TRUE(dimension.GetDepthRange(CLine3d(CPoint3d(1, 2, 100), CUnitVector3d(0, 0, -1)), nearest, farthest));
  EXPECT_DOUBLE_EQ(nearest, 95.0);
  EXPECT_DOUBLE_EQ(farthest, 95.0);
  // This line runs parallel to the plane and never meets it, so there is no depth and the call
  // reports false.
  EXPECT_FALSE(dimension.GetDepthRange(CLine3d(CPoint3d(0, 0, 100), CUnitVector3d(1, 0, 0)), nearest, farthest));
}

// --- the drawing sequence ---------------------------------------------------------------------

TEST(DimensionTest, HideRulesDashesAndLineWeight) {
  struct Case {
    const char* name;
    bool outOfPlane;
    double cosine;
    bool small;
    int32_t screenSize;
    bool drawHidden, force, hiddenFlag;
    int passMask;
    bool drawn, dashed;
  };
  // The out-of-plane cosines 0.39 and 0.41 bracket 0.4, which is 1 minus the style's default 0.6;
  // the pixel sizes 9 and 10 bracket the default 10, which itself still counts as large enough.
  // What a rule or the hidden flag would remove comes back dashed once hidden geometry is drawn.
  // The plain cases have a size of 0, which shows that the size is ignored while its rule is off.
  const Case cases[] = {
      {"plain", false, 1.0, false, 0, false, false, false, 4, true, false},
      {"out of plane at 0.39", true, 0.39, false, 100, false, false, false, 4, false, false},
      {"out of plane at 0.41", true, 0.41, false, 100, false, false, false, 4, true, false},
      {"out of plane, hidden geometry shown", true, 0.39, false, 100, true, false, false, 4, true, true},
      {"out of plane, shown by force", true, 0.39, false, 100, false, true, false, 4, true, true},
      {"9 pixels", false, 1.0, true, 9, false, false, false, 4, false, false},
      {"10 pixels", false, 1.0, true, 10, false, false, false, 4, true, false},
      {"9 pixels, hidden geometry shown", false, 1.0, true, 9, true, false, false, 4, true, true},
      {"hidden, hidden geometry shown", false, 1.0, false, 0, true, false, true, 4, true, true},
      {"hidden", false, 1.0, false, 0, false, false, true, 4, false, false},
      {"another pass", false, 1.0, false, 0, false, false, false, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DimensionModel m;
    DimensionView view;
    // A weight other than 1 makes the two styles of drawing distinguishable: solid lines use the
    // 3, dashed ones are always checked to be 1 wide.
    m.style->SetLineWeight(3);
    m.style->SetHideOutOfPlane(c.outOfPlane);
    m.style->SetHideSmall(c.small);
    TestDimension* dimension = m.Add();
    // Builds a unit normal whose z part is the wanted cosine: for 0.39 the x part is sqrt(1 -
    // 0.1521), about 0.921. The camera looks along z, so that z part is what the rule sees.
    dimension->plane = CPlane3d(CPoint3d(), CUnitVector3d(std::sqrt(1 - c.cosine * c.cosine), 0, c.cosine));
    dimension->screenSize = c.screenSize;
    dimension->SetForceShowHidden(c.force);
    dimension->SetHidden(c.hiddenFlag);
    view.options.SetDrawHiddenGeometry(c.drawHidden);
    // The dimension draws when the mask is 4 and not when it is 3, which holds the bits 1 and 2
    // but lacks 4.
    view.passMask = c.passMask;
    dimension->DrawAnnotation(&view);
    const std::vector<RecordingTextHelper::Call> stipples = view.text.Named("SetLineStipple");
    if (!c.drawn) {
      // A skipped dimension leaves the recorder wholly empty, so a stipple that was set and never
      // put back would show up here.
      EXPECT_TRUE(view.text.calls.empty());
      continue;
    }
    ASSERT_EQ(view.text.texts.size(), 1u);
    const std::vector<RecordingTextHelper::Call> widths = view.text.Named("SetLineWidth");
    ASSERT_FALSE(widths.empty());
    if (c.dashed) {
      ASSERT_EQ(stipples.size(), 2u);
      // The stipple must be set before anything else is drawn and restored after the last call. If
      // it were not, the dashes would spread to whatever the helper draws next. 0x3333 alternates
      // two set and two clear bits; 0xFFFF is an unbroken line.
      EXPECT_EQ(view.text.calls.front().name, "SetLineStipple");
      EXPECT_EQ(stipples[0].args[0], 0x3333);
      EXPECT_EQ(widths[0].args[0], 1.0);
      // The text shows as its frame, and the stipple goes back last.
      EXPECT_TRUE(view.text.texts[0].drawFrame);
      EXPECT_FALSE(view.text.texts[0].drawText);
      EXPECT_EQ(view.text.calls.back().name, "SetLineStipple");
      EXPECT_EQ(stipples[1].args[0], 0xFFFF);
    } else {
      EXPECT_TRUE(stipples.empty());
      EXPECT_EQ(widths[0].args[0], 3.0);
      EXPECT_FALSE(view.text.texts[0].drawFrame);
      EXPECT_TRUE(view.text.texts[0].drawText);
    }
  }
}

TEST(DimensionTest, TheCacheIsPreparedSmoothForInPlaneTextSeenAtAnAngle) {
  struct Case {
    bool is3d;
    CUnitVector3d normal;
    bool smooth;
  };
  // Smoothing is wanted only for text lying in its plane and seen at an angle. Text facing the
  // screen is not smoothed even on a tilted plane, and in-plane text seen straight from the front
  // or back is not either.
  const Case cases[] = {
      {false, CUnitVector3d(0, 1, 1), false},
      {true, CUnitVector3d(0, 1, 1), true},
      {true, CUnitVector3d(0, 0, 1), false},   // facing the eye
      {true, CUnitVector3d(0, 0, -1), false},  // facing away
  };
  for (const Case& c : cases) {
    DimensionModel m;
    DimensionView view;
    TestDimension* dimension = m.Add();
    dimension->SetIs3dText(c.is3d);
    dimension->plane = CPlane3d(CPoint3d(), c.normal);
    dimension->DrawAnnotation(&view);
    const std::vector<RecordingTextHelper::Call> prepared = view.text.Named("PrepareTextCache");
    ASSERT_EQ(prepared.size(), 1u);
    // The first argument recorded for the preparation is the smoothing flag, stored as a number.
    EXPECT_EQ(prepared[0].args[0], c.smooth ? 1.0 : 0.0);
    // The style's font, made on demand, and a cache of its kind.
    EXPECT_EQ(view.text.preparedFont, m.style->GetFontIfAny());
    ASSERT_NE(dimension->GetTextCache(), nullptr);
    EXPECT_EQ(dimension->GetTextCache()->GetType(), 0);
  }
}

TEST(DimensionTest, WithoutAnyFontTheTextIsSkippedAndArrowheadsHaveNoSize) {
  ActiveModelScope none(nullptr);  // no model: no dimension style and no font pool
  DimensionView view;
  std::unique_ptr<TestDimension, EraseEntity> owned(new TestDimension);
  TestDimension* dimension = owned.get();
  dimension->SetArrow(ArrowKind::kClosed);
  EXPECT_EQ(dimension->GetFont(), nullptr);
  // Without a font the text has no height, and as arrowheads are sized from the text height, both
  // triangles below collapse to a point.
  EXPECT_EQ(dimension->GetTextHeight(&view, CPoint3d()), 0.0);
  dimension->DrawAnnotation(&view);
  EXPECT_TRUE(view.text.Named("PrepareTextCache").empty());
  EXPECT_TRUE(view.text.texts.empty());
  const auto primitives = view.text.Primitives();
  ASSERT_EQ(primitives.size(), 3u);  // the line and two triangles
  // Index 0 is the dimension line, which keeps its real length and is skipped. Within a primitive
  // the first entry is not a vertex, so the inner loop starts at 1 as well.
  for (size_t index = 1; index < primitives.size(); ++index)
    for (size_t vertex = 1; vertex < primitives[index].size(); ++vertex)
      for (double coordinate : primitives[index][vertex].args) EXPECT_EQ(coordinate, 0.0);
  // Lines around text need a font for their gap: the whole line is drawn.
  view.text.Clear();
  CDimension::DrawLineAroundText(&view.text, &view, CPoint3d(-5, 0, 0), CPoint3d(5, 0, 0), CPoint3d(), nullptr,
                                 u"x", CQdFont::kCentre, false);
  // Two vertices mean one uncut line, although the text position lies in the middle of it; a gap
  // would have given four.
  EXPECT_EQ(view.text.Named("Vertex").size(), 2u);
}

// --- arrowheads --------------------------------------------------------------------------------

// The frame coordinates of each primitive's vertices.
std::vector<std::vector<CPoint3d>> Shapes(const RecordingTextHelper& helper) {
  std::vector<std::vector<CPoint3d>> shapes;
  for (const auto& primitive : helper.Primitives()) {
    shapes.emplace_back();
    // The first entry of a primitive carries no coordinates and is skipped. The points are the
    // arguments as drawn, before the transform stack is applied; the world position is kept
    // separately in each call.
    for (size_t index = 1; index < primitive.size(); ++index)
      shapes.back().emplace_back(primitive[index].args[0], primitive[index].args[1], primitive[index].args[2]);
  }
  return shapes;
}

void ExpectPoints(const std::vector<CPoint3d>& actual, const std::vector<CPoint3d>& expected) {
  // A differing size ends only this helper, not the calling test, but it keeps the loop from
  // reading past the end of the shorter vector.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t index = 0; index < actual.size(); ++index) {
    SCOPED_TRACE(index);
    EXPECT_NEAR(actual[index].x, expected[index].x, 1e-9);
    EXPECT_NEAR(actual[index].y, expected[index].y, 1e-9);
    EXPECT_NEAR(actual[index].z, expected[index].z, 1e-9);
  }
}

TEST(DimensionTest, ArrowheadShapesOfEachKind) {
  DimensionModel m;
  m.style->SetLineWeight(2);
  const CPlane3d plane(0, 0, 1, 0);
  const CPoint3d tip(10, 5, 0);
  // Runs one step beyond the named kinds: the numbers without a case of their own, 0 and 5 among
  // them, must reach the default branch and leave no trace in the recorder or the view.
  for (int32_t kind = 0; kind <= 5; ++kind) {
    SCOPED_TRACE(kind);
    DimensionView view;
    TestDimension* dimension = m.Add();
    dimension->SetArrow(kind);
    // The arrowhead size is three quarters of the text height at the tip, so heads scale along
    // with the text. The shapes below are expressed in this s.
    const double s = 0.75 * dimension->GetTextHeight(&view, tip);
    ASSERT_GT(s, 0.0);
    dimension->DrawArrow(&view.text, &view, plane, tip, CVector3d(1, 0, 0));
    const auto shapes = Shapes(view.text);
    const auto modes = view.text.Named("Begin");
    const auto widths = view.text.Named("SetLineWidth");
    std::vector<double> widthValues;
    for (const auto& width : widths) widthValues.push_back(width.args[0]);
    // Filled shapes are drawn inside one polygon offset that is pushed and popped. Outlined ones
    // use line widths instead and must not touch the offset.
    const bool filled = kind == ArrowKind::kDot || kind == ArrowKind::kClosed;
    EXPECT_EQ(view.Count("offset 1"), filled ? 1 : 0);
    EXPECT_EQ(view.Count("offset pop"), filled ? 1 : 0);
    EXPECT_EQ(view.stack.Depth(), 0u);
    switch (kind) {
      case ArrowKind::kSlash:
        ASSERT_EQ(shapes.size(), 2u);
        EXPECT_EQ(modes[0].args[0], ITextDrawingHelper::kLines);
        // The stroke crosses the tip diagonally as two segments that meet there. The second shape
        // is a short piece at negative x, which is the side away from the direction, so the line
        // runs s/2 past the tip.
        ExpectPoints(shapes[0], {{-s / 2, -s / 2, 0}, {0, 0, 0}, {0, 0, 0}, {s / 2, s / 2, 0}});
        ExpectPoints(shapes[1], {{0, 0, 0}, {-s / 2, 0, 0}});
        // The thick part uses twice the style's weight of 2, then the normal width is put back.
        // The open arrowhead does the same.
        EXPECT_EQ(widthValues, (std::vector<double>{4, 2}));
        break;
      case ArrowKind::kDot: {
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(modes[0].args[0], ITextDrawingHelper::kTriangleFan);
        // The dot is a ten-sided polygon of radius s/3: steps of pi/5, or 36 degrees, starting on
        // the frame's x axis.
        std::vector<CPoint3d> gon;
        for (int k = 0; k < 10; ++k)
          gon.emplace_back(s / 3 * std::cos(k * std::acos(-1.0) / 5), s / 3 * std::sin(k * std::acos(-1.0) / 5), 0);
        ExpectPoints(shapes[0], gon);
        break;
      }
      case ArrowKind::kClosed:
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(modes[0].args[0], ITextDrawingHelper::kTriangleFan);
        // The tip is the origin of the frame, the base lies s along the direction and reaches s/3
        // to either side.
        ExpectPoints(shapes[0], {{0, 0, 0}, {s, -s / 3, 0}, {s, s / 3, 0}});
        // In model space the frame sits at the tip.
        EXPECT_NEAR(view.text.Named("Vertex")[1].world.x, tip.x + s, 1e-9);
        EXPECT_NEAR(view.text.Named("Vertex")[1].world.y, tip.y - s / 3, 1e-9);
        break;
      case ArrowKind::kOpen:
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(modes[0].args[0], ITextDrawingHelper::kLineStrip);
        ExpectPoints(shapes[0], {{0.75 * s, -0.75 * s, 0}, {0, 0, 0}, {0.75 * s, 0.75 * s, 0}});
        EXPECT_EQ(widthValues, (std::vector<double>{4, 2}));
        break;
      default:
        EXPECT_TRUE(view.text.calls.empty());
        EXPECT_TRUE(view.log.empty());
    }
  }
  // Without a drawing context filled shapes get no polygon offset.
  DimensionView view;
  view.context = false;
  // Called as a static function with an explicit size and weight, so neither a dimension nor a
  // style takes part from here on.
  CDimension::DrawArrowShape(&view.text, &view, plane, tip, CVector3d(1, 0, 0), ArrowKind::kClosed, 3.0, 1);
  EXPECT_EQ(view.Count("offset"), 0);
  EXPECT_EQ(Shapes(view.text).size(), 1u);
  // An invalid direction draws nothing.
  view.text.Clear();
  CDimension::DrawArrowShape(&view.text, &view, plane, tip, CVector3d(), ArrowKind::kClosed, 3.0, 1);
  EXPECT_TRUE(view.text.calls.empty());
  // The outline form is a loop without an offset.
  view.context = true;
  // The last argument asks for the outline. The same closed shape then goes out as a loop, and
  // since nothing is filled, no offset is needed even with a drawing context.
  CDimension::DrawArrowShape(&view.text, &view, plane, tip, CVector3d(1, 0, 0), ArrowKind::kClosed, 3.0, 1, true);
  EXPECT_EQ(view.text.Named("Begin")[0].args[0], ITextDrawingHelper::kLineLoop);
  EXPECT_EQ(view.Count("offset"), 0);
}

TEST(DimensionTest, ASlashIsMirroredWhenExactlyOneAxisTurnsAgainstTheScreen) {
  struct Case {
    CVector3d direction;
    CUnitVector3d normal;
    bool flipped;
  };
  // The screen's right is +x and its up +y; the frame's y is normal x direction.
  const Case cases[] = {
      {CVector3d(1, 0, 0), CUnitVector3d(0, 0, 1), false},    // both positive
      {CVector3d(-1, 0, 0), CUnitVector3d(0, 0, 1), false},   // both negative
      {CVector3d(1, 0, 0), CUnitVector3d(0, 0, -1), true},    // up against y
      {CVector3d(-1, 0, 0), CUnitVector3d(0, 0, -1), true},   // right against x
  };
  for (const Case& c : cases) {
    DimensionView view;
    const double s = 4.0;
    CDimension::DrawArrowShape(&view.text, &view, CPlane3d(CPoint3d(), c.normal), CPoint3d(), c.direction,
                               ArrowKind::kSlash, s, 1);
    const auto shapes = Shapes(view.text);
    ASSERT_EQ(shapes.size(), 2u);
    // Mirroring the frame's y keeps the slash rising to the right on the screen. In the third case
    // the frame's y points down, so with s = 4 the drawn end (2, -2) lands at model (2, 2), the
    // same place as in the first case.
    const double f = c.flipped ? -1.0 : 1.0;
    ExpectPoints(shapes[0], {{-s / 2, -f * s / 2, 0}, {0, 0, 0}, {0, 0, 0}, {s / 2, f * s / 2, 0}});
  }
}

TEST(DimensionTest, ArrowheadsKeepTheirShapeInScaledInstances) {
  DimensionView view;
  // The instance stretches x threefold, which is the direction across this arrowhead. Without
  // compensation its half width of s/3 would come out as s.
  view.stack.Push(CTransform::Scaling(3.0, 1.0, 1.0));
  const double s = 2.0;
  CDimension::DrawArrowShape(&view.text, &view, CPlane3d(0, 0, 1, 0), CPoint3d(1, 1, 0), CVector3d(0, 1, 0),
                             ArrowKind::kClosed, s, 1);
  const auto vertices = view.text.Named("Vertex");
  ASSERT_EQ(vertices.size(), 3u);
  // The tip moves with the instance; the triangle keeps its size: along +y
  // by s and across by s/3.
  EXPECT_NEAR(vertices[0].world.x, 3.0, 1e-9);
  EXPECT_NEAR(vertices[0].world.y, 1.0, 1e-9);
  EXPECT_NEAR(vertices[1].world.y, 1.0 + s, 1e-9);
  EXPECT_NEAR(std::fabs(vertices[1].world.x - 3.0), s / 3, 1e-9);
  // The one level left is the test's own scaling: the pushes made while drawing are matched by as
  // many pops.
  EXPECT_EQ(view.stack.Depth(), 1u);
  EXPECT_EQ(view.Count("push apply"), 2);
  EXPECT_EQ(view.Count("pop apply"), 2);
}

// --- the line around the text ----------------------------------------------------------------------

TEST(DimensionTest, LineAroundTextLeavesAGapForTheGrownBox) {
  DimensionModel m;
  CQdFont* font = m.Font(u"DejaVu Sans");
  DimensionView probe;
  // The box is measured here with the same font and text rather than written as numbers, so the
  // expected gap follows whatever font the machine supplies.
  const auto measured = font->MeasureText(&probe, u"123", CPoint3d());
  ASSERT_TRUE(measured.IsValid());
  // One model unit a pixel: the centred box grown by 3 on every side.
  const double halfWidth = (measured.xmax - measured.xmin) / 2 + 3;
  const double halfHeight = (measured.ymax - measured.ymin) / 2 + 3;
  // The margin alone makes 3, so a larger value proves that the text really has a width. An empty
  // box would make the gap checks meaningless.
  ASSERT_GT(halfWidth, 3.0);
  struct Case {
    const char* name;
    CPoint3d start, end;
    bool is3d;
    std::vector<std::vector<CPoint3d>> lines;
  };
  const double y = halfHeight + 5;
  // The diagonal y = x leaves the box through whichever side is nearer the centre, so both
  // coordinates of the cut equal the smaller half extent.
  const double d = std::min(halfWidth, halfHeight);
  // A line that crosses the box is cut into two pieces, one that misses it stays whole, and one
  // that ends inside it is not drawn, not even the part outside. The on-screen case expects the
  // same cut as the in-plane ones because one pixel equals one model unit here.
  const Case cases[] = {
      {"an end inside", {-100, 0, 0}, {1, 0, 0}, true, {}},
      {"beside, above", {-100, y, 0}, {100, y, 0}, true, {{{-100, y, 0}, {100, y, 0}}}},
      {"beside, left", {-halfWidth - 1, -50, 0}, {-halfWidth - 1, 50, 0}, true,
       {{{-halfWidth - 1, -50, 0}, {-halfWidth - 1, 50, 0}}}},
      {"through", {-100, 0, 0}, {100, 0, 0}, true,
       {{{-100, 0, 0}, {-halfWidth, 0, 0}}, {{halfWidth, 0, 0}, {100, 0, 0}}}},
      {"through, on the screen", {-40, 0, 0}, {40, 0, 0}, false,
       {{{-40, 0, 0}, {-halfWidth, 0, 0}}, {{halfWidth, 0, 0}, {40, 0, 0}}}},
      {"diagonally through", {-100, -100, 0}, {100, 100, 0}, true,
       {{{-100, -100, 0}, {-d, -d, 0}}, {{d, d, 0}, {100, 100, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DimensionView view;
    CDimension::DrawLineAroundText(&view.text, &view, c.start, c.end, CPoint3d(), font, u"123", CQdFont::kCentre,
                                   c.is3d);
    const auto shapes = Shapes(view.text);
    ASSERT_EQ(shapes.size(), c.lines.size());
    for (size_t index = 0; index < shapes.size(); ++index) {
      ASSERT_EQ(shapes[index].size(), 2u);
      for (int end = 0; end < 2; ++end) {
        EXPECT_NEAR(shapes[index][end].x, c.lines[index][end].x, 1e-6);
        EXPECT_NEAR(shapes[index][end].y, c.lines[index][end].y, 1e-6);
      }
    }
  }
  // Anchors move the box: lower left puts the text above and right of the point.
  DimensionView view;
  // With the lower-left anchor the text starts at x = 0, so the grown box runs from -3 to the text
  // width plus 3. As the width is 2 * (halfWidth - 3), the right edge is at 2 * halfWidth - 3. The
  // line at y = 1 passes through that box.
  CDimension::DrawLineAroundText(&view.text, &view, CPoint3d(-100, 1, 0), CPoint3d(100, 1, 0), CPoint3d(), font,
                                 u"123", CQdFont::kLowerLeft, true);
  const auto shapes = Shapes(view.text);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_NEAR(shapes[0][1].x, -3.0, 1e-6);
  EXPECT_NEAR(shapes[1][0].x, 2 * halfWidth - 3.0, 1e-6);
}

// --- copies and counted fonts ----------------------------------------------------------------------

TEST(DimensionTest, FontUsesStayBalancedThroughSetCloneSwapAndErase) {
  DimensionModel m;
  CQdFont* first = m.Font(u"First");
  CQdFont* second = m.Font(u"Second");
  TestDimension* dimension = m.Add();
  dimension->SetFont(first);
  EXPECT_EQ(first->GetReferenceCount(), 1);
  dimension->SetFont(second);
  // Nothing has asked the style for its font yet, so the pool holds just the fonts of this test.
  // The pointer in first is dangling from here and is fetched anew before it is used again.
  EXPECT_EQ(m.fonts->Count(), 1);  // the first font's last use went: erased
  first = m.Font(u"First");
  dimension->SetFont(first);
  EXPECT_EQ(first->GetReferenceCount(), 1);

  // An erased copy gives back nothing: the font stays for the original.
  auto* copy = static_cast<CDimension*>(dimension->Clone());
  EXPECT_EQ(copy->GetOwnFont(), first);
  EXPECT_EQ(copy->GetTextCache(), nullptr);
  copy->Erase();
  EXPECT_EQ(first->GetReferenceCount(), 1);
  EXPECT_EQ(first->GetParent(), m.fonts);

  // A copy's new font is a use of its own; swaps move fonts and keep the uses.
  copy = static_cast<CDimension*>(dimension->Clone());
  second = m.Font(u"Second");
  // The copy held no use of the first font, so replacing it takes nothing from the original's
  // count; only the new font gains one.
  copy->SetFont(second);
  EXPECT_EQ(first->GetReferenceCount(), 1);
  EXPECT_EQ(second->GetReferenceCount(), 1);
  // The copy now has a counted use of the second font. It is given back before the delete, so that
  // the pool is empty once the original is erased too.
  copy->SetFont(nullptr);
  delete copy;

  // Erasing the original gives back its use.
  m.root->EraseEntity(dimension);
  EXPECT_EQ(m.fonts->Count(), 0);
}

TEST(DimensionTest, UndoingChangesAndErasesKeepFontCountsWithTheirHolders) {
  DimensionModel m(true);
  CUndoManager& undo = *m.model.GetUndoManager();
  CQdFont* first = m.Font(u"First");
  // A loose dimension: the erase is undone on the entity alone.
  undo.StartOperation(1, u"Add");
  // It is not added to the root, so the model's end will not erase it and the test has to do so
  // itself at the end.
  auto* dimension = new TestDimension;
  dimension->SetFont(first);
  undo.CommitOperation();

  // Changing the font and undoing it: the snapshots hold no uses.
  undo.StartOperation(1, u"Font");
  dimension->SetFont(m.Font(u"Second"));
  undo.CommitOperation();
  // After the undo the first font must be at exactly one: two would mean that the stored state
  // also counted, zero that the dimension came back without its use.
  undo.Undo();
  EXPECT_EQ(dimension->GetOwnFont(), first);
  EXPECT_EQ(first->GetReferenceCount(), 1);

  // Erasing and undoing it: the dimension comes back holding its font.
  undo.StartOperation(1, u"Erase");
  dimension->Erase();
  undo.CommitOperation();
  // Unlike in the test without undo, the font survives its last use while the history can still
  // bring the dimension back, so the pointer may be read at a count of zero.
  EXPECT_EQ(first->GetReferenceCount(), 0);
  undo.Undo();
  EXPECT_EQ(dimension->GetOwnFont(), first);
  EXPECT_EQ(first->GetReferenceCount(), 1);

  // So the next change gives the use back.
  undo.StartOperation(1, u"Font");
  CQdFont* third = m.Font(u"Third");
  dimension->SetFont(third);
  undo.CommitOperation();
  EXPECT_EQ(third->GetReferenceCount(), 1);
  // The pointer is only looked up in the pool here and not followed, as the font is expected to be
  // gone.
  EXPECT_FALSE(m.fonts->Contains(first));
  // The history goes first, so that the erase below is not kept for an undo and the third font
  // leaves the pool with its last use.
  undo.ClearHistory();
  dimension->Erase();
  EXPECT_FALSE(m.fonts->Contains(third));
}

TEST(DimensionTest, ApplyStyleTakesColourFontTextPlaneAndArrow) {
  DimensionModel m;
  TestDimension* dimension = m.Add();
  // A null style is accepted and changes nothing, not even the material.
  dimension->ApplyStyle(nullptr);
  EXPECT_EQ(dimension->GetMaterial(), nullptr);
  m.style->SetIs3dText(true);
  m.style->SetColor(CColor(1, 2, 3, 255));
  dimension->ApplyStyle(m.style);
  EXPECT_EQ(dimension->GetMaterialColor(), CColor(1, 2, 3, 255));
  EXPECT_EQ(dimension->GetOwnFont(), m.style->GetFontIfAny());
  // One use belongs to the style, which made the font when it was applied, and one to the
  // dimension, which now holds the same font as its own.
  EXPECT_EQ(m.style->GetFontIfAny()->GetReferenceCount(), 2);
  EXPECT_TRUE(dimension->Is3dText());
  EXPECT_EQ(dimension->GetArrow(), ArrowKind::kClosed);
  ChangeCounter changes;
  dimension->ApplyStyle(m.style);
  // Applying the same style again finds equal values throughout and so announces nothing.
  EXPECT_EQ(changes.count, 0);
}

TEST(DimensionTest, ChangesOfTextPlaneFontAndTheStyleFontReleaseTheCache) {
  int releases = 0;  // outlives the model, whose end releases the cache once more
  DimensionModel m;
  TestDimension* dimension = m.Add();
  DimensionView view;
  // The helper hands this object out as the dimension's cache at the next draw. Releasing frees
  // its content but keeps the object, so the later changes can be counted without drawing again.
  view.text.injected = new FakeCache(&releases);
  dimension->DrawAnnotation(&view);
  ASSERT_NE(dimension->GetTextCache(), nullptr);
  dimension->SetIs3dText(true);
  EXPECT_EQ(releases, 1);
  dimension->SetFont(m.Font(u"Other"));
  EXPECT_EQ(releases, 2);
  // The dimension has its own font by now, yet a change of the style's font still releases its
  // cache: the style does not pick out only the dimensions that use its font.
  m.style->SetFont(m.Font(u"Third"));
  EXPECT_EQ(releases, 3);
  // The arrow kind has no part in the image of the text, so the cache stays as it is.
  dimension->SetArrow(2);
  EXPECT_EQ(releases, 3);
}

// --- the style ---------------------------------------------------------------------------------------

TEST(DimensionStyleTest, DefaultsAndTheFontMadeOnFirstUse) {
  DimensionModel m;
  CDimensionStyle& style = *m.style;
  EXPECT_EQ(style.GetType(), 43);
  EXPECT_EQ(style.GetModel(), &m.model);
  EXPECT_FALSE(style.Is3dText());
  EXPECT_TRUE(style.IsAlwaysReadable());
  EXPECT_EQ(style.GetExtenOffset(), 5);
  EXPECT_EQ(style.GetExtenOvershoot(), 10);
  EXPECT_EQ(style.GetLineWeight(), 1);
  EXPECT_EQ(style.GetArrowType(), 3);
  EXPECT_EQ(style.GetArrowSize(), 10);
  EXPECT_EQ(style.GetHighlightNonAssocColor(), CColor(255, 0, 0, 255));
  EXPECT_TRUE(style.GetShowRadialDiamPrefix());
  EXPECT_EQ(style.GetHideOutOfPlaneValue(), 0.6);
  EXPECT_EQ(style.GetHideSmallValue(), 10.0);
  EXPECT_EQ(style.GetColor(), CColor(64, 64, 64, 255));
  EXPECT_EQ(style.GetTextColor(), CColor());
  EXPECT_EQ(style.GetTextPosition(), 1);

  // GetFontIfAny only looks, while GetFont makes the default font on first use and holds it with
  // one count.
  EXPECT_EQ(style.GetFontIfAny(), nullptr);
  CQdFont* font = style.GetFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetFaceName(), mirova_ustring(u"Arial"));
  EXPECT_EQ(font->GetPointSize(), 12);
  EXPECT_EQ(font->GetReferenceCount(), 1);
  // Face names match without regard to case, so this request ends at the style's own font.
  EXPECT_EQ(m.Font(u"arial"), font);  // found again, not made twice
  // A dimension without its own font uses the style's without holding it.
  TestDimension* dimension = m.Add();
  EXPECT_EQ(dimension->GetFont(), font);
  EXPECT_EQ(font->GetReferenceCount(), 1);

  // Without a model, active or own, there is nothing to make a font in.
  CDimensionStyle loose;
  {
    ActiveModelScope none(nullptr);
    EXPECT_EQ(loose.GetFont(), nullptr);
  }
}

TEST(DimensionStyleTest, SettersAnnounceChangesByTheirRules) {
  DimensionModel m;
  CDimensionStyle& style = *m.style;
  ChangeCounter changes;
  // Repeating the default values must stay silent, so these three calls leave the counter at zero.
  style.SetLineWeight(1);
  style.SetHideSmallValue(10.0);
  style.SetTextPosition(1);
  EXPECT_EQ(changes.count, 0);
  style.SetLineWeight(2);
  // The comparison has no tolerance: a difference of one ten-millionth is stored and announced.
  style.SetHideSmallValue(10.0000001);
  EXPECT_EQ(changes.count, 2);
  // Colours announce even when unchanged.
  style.SetColor(style.GetColor());
  style.SetTextColor(style.GetTextColor());
  EXPECT_EQ(changes.count, 4);

  struct Case {
    double value, stored;
  };
  // Values are held between 0.001 and 0.999, except that an exact zero is stored as zero. So -1
  // becomes 0.001 and 2 becomes 0.999.
  const Case cases[] = {{-1.0, 0.001}, {0.0, 0.0}, {0.5, 0.5}, {0.999, 0.999}, {2.0, 0.999}};
  for (const Case& c : cases) {
    style.SetHideOutOfPlaneValue(c.value);
    EXPECT_EQ(style.GetHideOutOfPlaneValue(), c.stored);
  }
  EXPECT_EQ(changes.count, 4);  // unannounced
  EXPECT_EQ(CDimensionStyle::GetMinHideOutOfPlaneValue(), 0.001);
  EXPECT_EQ(CDimensionStyle::GetMaxHideOutOfPlaneValue(), 0.999);
}

TEST(DimensionStyleTest, CloneAndSwapLeaveTheModel) {
  DimensionModel m;
  m.style->SetLineWeight(4);
  auto* copy = static_cast<CDimensionStyle*>(m.style->Clone());
  EXPECT_EQ(copy->GetModel(), nullptr);
  EXPECT_EQ(copy->GetLineWeight(), 4);
  copy->SetArrowType(1);
  // Swap exchanges the settings but not the ties to a model: the arrow type comes over from the
  // copy, while the style stays in its model.
  m.style->Swap(copy);
  EXPECT_EQ(m.style->GetArrowType(), 1);
  EXPECT_EQ(m.style->GetModel(), &m.model);
  delete copy;
}

// --- stored records ---------------------------------------------------------------------------------

// Generation 6000 records of a dimension (hidden, text "a\nb" with a
// backslash, arrow 4, 3D text) and of a style with every field changed,
// both without fonts; then a style record of class version 2.
std::vector<std::string> PythonRecords() {
  // The format prefix < gives little-endian values without padding, so the records hold just the
  // listed bytes. Text is a marker, a length byte and UTF-16 units. The older style record has
  // three integers where the newer has five, lacking overshoot and arrow size, and it ends without
  // the text position.
  return mirova::testing::HexLines(mirova::testing::RunPython(R"(
import struct
def text(s):
    return b'\xff\xfe\xff' + struct.pack('<B', len(s)) + s.encode('utf-16-le')
null = struct.pack('<H', 0)
base = struct.pack('<H', 0)  # no attribute container
element = base + null + struct.pack('<BBBBBB', 1, 1, 1, 0, 0, 0) + null
dimension = element + text('a\\nb') + null + struct.pack('<Bi', 1, 4)
style = base + struct.pack('<i', 0) + null + struct.pack('<BBiiiiiB', 1, 0, 6, 7, 2, 4, 9, 1)
style += bytes([9, 8, 7, 255]) + struct.pack('<BBdBd', 0, 1, 0.25, 1, 12.5)
style += bytes([1, 2, 3, 255]) + bytes([4, 5, 6, 255]) + struct.pack('<i', 3)
v2 = base + struct.pack('<i', 0) + null + struct.pack('<BBiiiB', 1, 0, 6, 5, 2, 1)
v2 += bytes([9, 8, 7, 255]) + struct.pack('<BBdBd', 0, 1, 0.25, 1, 12.5) + bytes([1, 2, 3, 255]) + bytes([4, 5, 6, 255])
for record in [dimension, style, v2]:
    print(record.hex())
)"));
}

TEST(DimensionArchiveTest, RecordsMatchPythonsStructAndReadBack) {
  const std::vector<std::string> expected = PythonRecords();
  ASSERT_EQ(expected.size(), 3u);
  TestModel m;

  std::unique_ptr<CDimension, EraseEntity> dimension(new CDimension);
  dimension->SetHidden(true);
  // In C++ this is a backslash followed by the letter n, not a line break. It is stored as those
  // two characters and turned into a break only when read.
  dimension->SetText(u"a\\nb");
  dimension->SetArrow(4);
  dimension->SetIs3dText(true);
  // ExtenOffset has no setter: the style record is read first, then written back.
  std::string styleBytes;
  {
    ScopedFormatVersions versions(6000);
    std::unique_ptr<CDimensionStyle, EraseEntity> read(new CDimensionStyle);
    Load(expected[1], [&](CArchive& archive) { read->Serialize(archive); });
    EXPECT_EQ(read->GetExtenOffset(), 6);
    EXPECT_TRUE(read->Is3dText());
    EXPECT_FALSE(read->IsAlwaysReadable());
    EXPECT_EQ(read->GetExtenOvershoot(), 7);
    EXPECT_EQ(read->GetLineWeight(), 2);
    EXPECT_EQ(read->GetArrowType(), 4);
    EXPECT_EQ(read->GetArrowSize(), 9);
    EXPECT_TRUE(read->GetHighlightNonAssoc());
    EXPECT_EQ(read->GetHighlightNonAssocColor(), CColor(9, 8, 7, 255));
    EXPECT_FALSE(read->GetShowRadialDiamPrefix());
    EXPECT_TRUE(read->GetHideOutOfPlane());
    EXPECT_EQ(read->GetHideOutOfPlaneValue(), 0.25);
    EXPECT_TRUE(read->GetHideSmall());
    EXPECT_EQ(read->GetHideSmallValue(), 12.5);
    EXPECT_EQ(read->GetColor(), CColor(1, 2, 3, 255));
    EXPECT_EQ(read->GetTextColor(), CColor(4, 5, 6, 255));
    EXPECT_EQ(read->GetTextPosition(), 3);
    // Reading and writing take their versions from separate scopes, so the generation is set here
    // too before the record is written back and compared byte for byte.
    ScopedGeneration generation(6000);
    styleBytes = Store([&](CArchive& archive) { read->Serialize(archive); });
  }
  EXPECT_EQ(styleBytes, expected[1]);

  std::string dimensionBytes;
  {
    ScopedGeneration generation(6000);
    dimensionBytes = Store([&](CArchive& archive) { dimension->Serialize(archive); });
  }
  EXPECT_EQ(dimensionBytes, expected[0]);
  ScopedFormatVersions versions(6000);
  std::unique_ptr<CDimension, EraseEntity> read(new CDimension);
  Load(dimensionBytes, [&](CArchive& archive) { read->Serialize(archive); });
  EXPECT_EQ(read->GetText(), mirova_ustring(u"a\nb"));  // the backslash-n became a break
  EXPECT_TRUE(read->IsHiddenFlagSet());
  EXPECT_TRUE(read->Is3dText());
  EXPECT_EQ(read->GetArrow(), 4);
  EXPECT_EQ(read->GetOwnFont(), nullptr);
}

TEST(DimensionArchiveTest, OlderGenerationsHoldOnlyTheText) {
  TestModel m;
  // A pool of the test's own, since this model is used without the dimension fixture. The font
  // must be let go by the dimension before the pool is emptied at the end.
  CFontManager fonts(m.root);
  CQdFont* font = fonts.FindOrCreateFont(u"Arial", false, false, 12, 0, false, 1.0);
  std::unique_ptr<CDimension, EraseEntity> dimension(new CDimension);
  dimension->SetText(u"<> mm");
  dimension->SetFont(font);
  dimension->SetIs3dText(true);
  dimension->SetArrow(2);
  std::string old;
  std::string current;
  {
    // The dimension is stored with a font, 3D text and an arrow set, so their absence after
    // reading shows that the record of this generation does not carry them.
    ScopedGeneration generation(5000);
    old = Store([&](CArchive& archive) { dimension->Serialize(archive); });
  }
  {
    ScopedGeneration generation(20000);
    current = Store([&](CArchive& archive) { dimension->Serialize(archive); });
  }
  {
    ScopedFormatVersions versions(5000);
    std::unique_ptr<CDimension, EraseEntity> read(new CDimension);
    Load(old, [&](CArchive& archive) { read->Serialize(archive); });
    EXPECT_EQ(read->GetText(), mirova_ustring(u"<> mm"));
    EXPECT_EQ(read->GetOwnFont(), nullptr);
    EXPECT_FALSE(read->Is3dText());
    EXPECT_EQ(read->GetArrow(), 0);
  }
  {
    // The current record brings its own copy of the font, which the reader holds.
    ScopedFormatVersions versions(20000);
    std::unique_ptr<CDimension, EraseEntity> read(new CDimension);
    Load(current, [&](CArchive& archive) { read->Serialize(archive); });
    ASSERT_NE(read->GetOwnFont(), nullptr);
    EXPECT_EQ(read->GetOwnFont()->GetFaceName(), mirova_ustring(u"Arial"));
    // The only use is the reader's own, so the copied font is not shared with the dimension that
    // was stored.
    EXPECT_EQ(read->GetOwnFont()->GetReferenceCount(), 1);
    EXPECT_TRUE(read->Is3dText());
    EXPECT_EQ(read->GetArrow(), 2);
  }
  dimension->SetFont(nullptr);
  fonts.EraseAll();
}

TEST(DimensionArchiveTest, AVersion2StyleForcesItsLineWeightAndKeepsNewerFields) {
  const std::vector<std::string> expected = PythonRecords();
  ASSERT_EQ(expected.size(), 3u);
  TestModel m;
  CFontManager fonts(m.root);
  std::unique_ptr<CDimensionStyle, EraseEntity> style(new CDimensionStyle);
  // The font is made with cache kind 2, so that a later change of the kind to 0 can be seen.
  CQdFont* font = fonts.FindOrCreateFont(u"Arial", false, false, 12, 2, false, 1.0);
  style->SetFont(font);
  {
    ScopedFormatVersions versions(6000, {{"CDimensionStyle", 2}});
    Load(expected[2], [&](CArchive& archive) { style->Serialize(archive); });
  }
  // The overshoot, arrow size and text position checked below are not in this record and keep
  // their defaults of 10, 10 and 1, whereas the line weight is in it but is replaced by 1.
  EXPECT_EQ(style->GetLineWeight(), 1);  // 5 was stored
  EXPECT_EQ(style->GetExtenOffset(), 6);
  EXPECT_EQ(style->GetExtenOvershoot(), 10);
  EXPECT_EQ(style->GetArrowType(), 2);
  EXPECT_EQ(style->GetArrowSize(), 10);
  EXPECT_EQ(style->GetTextPosition(), 1);
  EXPECT_EQ(style->GetColor(), CColor(1, 2, 3, 255));
  EXPECT_EQ(style->GetTextColor(), CColor(4, 5, 6, 255));
  EXPECT_EQ(style->GetFontIfAny(), nullptr);  // the record's null font replaced it

  // Version 0 has no font row and no colours: the font kept loses its cache kind.
  font = fonts.FindOrCreateFont(u"Arial", false, false, 12, 2, false, 1.0);
  style->SetFont(font);
  // Cuts a version 0 record out of the version 2 one: bytes 0 to 5 are the base and an integer,
  // bytes 6 and 7 are the null font and are dropped, and the last 8 bytes are the two colours of 4
  // bytes each. Hence the length of size - 16 counted from byte 8.
  const std::string v0 = expected[2].substr(0, 6) + expected[2].substr(8, expected[2].size() - 16);
  {
    ScopedFormatVersions versions(6000, {{"CDimensionStyle", 0}});
    Load(v0, [&](CArchive& archive) { style->Serialize(archive); });
  }
  EXPECT_EQ(style->GetFontIfAny(), font);
  EXPECT_EQ(font->GetTextCacheType(), 0);
  EXPECT_EQ(style->GetHideSmallValue(), 12.5);
  style->SetFont(nullptr);
  fonts.EraseAll();
}

TEST(DimensionArchiveTest, TruncatedRecordsFailAndChangeNothing) {
  TestModel m;
  CFontManager fonts(m.root);
  std::unique_ptr<CDimension, EraseEntity> dimension(new CDimension);
  // Font, arrow and line weight all differ from the defaults, so a value that slipped out of a
  // half-read record would be noticed below.
  dimension->SetText(u"<> mm");
  dimension->SetFont(fonts.FindOrCreateFont(u"Arial", false, false, 12, 0, false, 1.0));
  dimension->SetArrow(3);
  std::unique_ptr<CDimensionStyle, EraseEntity> style(new CDimensionStyle);
  style->SetFont(fonts.FindOrCreateFont(u"Verdana", false, false, 12, 0, false, 1.0));
  style->SetLineWeight(4);
  std::string dimensionBytes;
  std::string styleBytes;
  {
    ScopedGeneration generation(20000);
    dimensionBytes = Store([&](CArchive& archive) { dimension->Serialize(archive); });
    styleBytes = Store([&](CArchive& archive) { style->Serialize(archive); });
  }
  ScopedFormatVersions versions(20000);
  // Cuts the record at each length from empty to one byte short. Each cut must end in an archive
  // error, for which CauseOf gives something other than -1, and must leave the new object at its
  // defaults.
  for (size_t length = 0; length < dimensionBytes.size(); ++length) {
    SCOPED_TRACE(length);
    std::unique_ptr<CDimension, EraseEntity> read(new CDimension);
    EXPECT_NE(mirova::serialization::testing::CauseOf(dimensionBytes.substr(0, length),
                                                      [&](CArchive& archive) { read->Serialize(archive); }),
              -1);
    EXPECT_EQ(read->GetOwnFont(), nullptr);
    EXPECT_EQ(read->GetArrow(), 0);
  }
  for (size_t length = 0; length < styleBytes.size(); ++length) {
    SCOPED_TRACE(length);
    std::unique_ptr<CDimensionStyle, EraseEntity> read(new CDimensionStyle);
    EXPECT_NE(mirova::serialization::testing::CauseOf(styleBytes.substr(0, length),
                                                      [&](CArchive& archive) { read->Serialize(archive); }),
              -1);
    EXPECT_EQ(read->GetFontIfAny(), nullptr);
    EXPECT_EQ(read->GetLineWeight(), 1);
  }
  // Both uses are given back while the fonts still exist; after EraseAll the holders would be left
  // with pointers to erased fonts.
  dimension->SetFont(nullptr);
  style->SetFont(nullptr);
  fonts.EraseAll();
}

// --- validity ---------------------------------------------------------------------------------------

TEST(DimensionValidityTest, AnInvalidTextCacheMakesTheDimensionUnusable) {
  struct Case {
    bool cache, valid;
    int mode;
    int result;
  };
  // An invalid cache gives result 2 in modes 0 and 1, so asking for repairs does not help here,
  // while mode 2 does not report it. A dimension that was never drawn has no cache and passes.
  const Case cases[] = {
      {false, true, 0, 0}, {true, true, 0, 0}, {true, false, 0, 2}, {true, false, 1, 2}, {true, false, 2, 0},
  };
  for (const Case& c : cases) {
    int releases = 0;
    DimensionModel m;
    TestDimension* dimension = m.Add();
    if (c.cache) {
      // The view lives only for this block. The cache it handed over stays with the dimension and
      // is there for the check.
      DimensionView view;
      view.text.injected = new FakeCache(&releases, c.valid);
      dimension->DrawAnnotation(&view);
    }
    // The log is shared by the whole program, so it is emptied before each check and again after
    // the last one.
    ValidityLog::Clear();
    ValidityContext context;
    const int result = dimension->CheckValidity(c.mode, &context);
    SCOPED_TRACE(ValidityLog::GetText().ToUtf8());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(ValidityLog::GetText().ToUtf8().find("The image cache for") != std::string::npos, c.result == 2);
  }
  ValidityLog::Clear();
}

TEST(DimensionValidityTest, StyleFaultsAreRepairedOrReported) {
  struct Case {
    const char* name;
    bool dropFont;
    int32_t arrow;
    double hide;
    int32_t position;
    const char* message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"sound", false, 3, 0.6, 1, nullptr},
      {"no font yet: made on first use", true, 3, 0.6, 1, nullptr},
      {"arrow 5", false, 5, 0.6, 1, "The arrow type for"},
      {"arrow -1", false, -1, 0.6, 1, "The arrow type for"},
      {"hide value not finite", false, 3, nan, 1, "The hide out of plane value for"},
      {"text position 5", false, 3, 0.6, 5, "The text position for"},
  };
  for (const Case& c : cases) {
    // Mode 0 only reports and returns 1 for a fault, while mode 1 repairs the value, marks the
    // entry as fixed and returns 0.
    for (int mode : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
      DimensionModel m;
      CDimensionStyle& style = *m.style;
      if (!c.dropFont) style.GetFont();
      style.SetArrowType(c.arrow);
      style.SetTextPosition(c.position);
      // Only a record can bring a value the setter would keep finite.
      if (std::isnan(c.hide)) {
        // A NaN has to get past the setter's limits for this case to work, since the check is
        // expected to find it in the style.
        style.SetHideOutOfPlaneValue(c.hide);
      }
      ValidityLog::Clear();
      ValidityContext context;
      // Counts from here, after the setters above, so a change can only come from a repair made by
      // the check.
      ChangeCounter changes;
      const int result = style.CheckValidity(mode, &context);
      const std::string log = ValidityLog::GetText().ToUtf8();
      if (c.message == nullptr) {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(changes.count, 0);
        // A missing font is no fault while it can still be made on demand, and the check itself
        // must not make it.
        EXPECT_EQ(style.GetFontIfAny() == nullptr, c.dropFont);  // the check makes nothing
        continue;
      }
      EXPECT_NE(log.find(c.message), std::string::npos);
      EXPECT_EQ(result, mode == 1 ? 0 : 1);
      if (mode == 1) {
        EXPECT_NE(log.find(" - fixed"), std::string::npos);
        // The cast turns -1 into a huge unsigned number, so one comparison covers both ends of the
        // range: -1 and 5 are expected to become 0, while the 3 of the other cases stays.
        EXPECT_EQ(style.GetArrowType(), static_cast<uint32_t>(c.arrow) > 4 ? 0 : c.arrow);
        EXPECT_TRUE(std::isfinite(style.GetHideOutOfPlaneValue()));
        EXPECT_EQ(style.GetTextPosition(), 1);
        EXPECT_GT(changes.count, 0);
      }
    }
  }
  // Without any font pool a missing font cannot be made: that is reported.
  ActiveModelScope none(nullptr);
  // It belongs to no model, and the scope above takes the active one away until the end of the
  // test, so neither way to a font pool is left. A null context is accepted by the check.
  CDimensionStyle loose;
  ValidityLog::Clear();
  EXPECT_EQ(loose.CheckValidity(0, nullptr), 1);
  EXPECT_NE(ValidityLog::GetText().ToUtf8().find("The font for"), std::string::npos);
  ValidityLog::Clear();
}

}  // namespace
