// Linear dimensions: what they measure, where their lines and text go, how
// they pick, follow their anchors, move, store and check themselves.
#include "model/styles/dimension_linear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "model/core/back_reference_map.h"
#include "model/core/entity_set.h"
#include "model/core/font_manager.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/scenes/units_formatters.h"
#include "model/styles/qd_font.h"
#include "model/styles/tests/dimension_view_fake.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace {

using annotationtest::DimensionView;
using annotationtest::RecordingPickHelper;
using annotationtest::RecordingTextHelper;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::mirova_ustring;
using testentities::TestModel;

// Fixture of the linear tests: a model whose dimension style is reached through `style`, so a test
// can change it for the dimensions it adds. The base TestModel is built first, so the initializer
// may already ask `model` for the style.
struct LinearModel : TestModel {
  LinearModel() : style(model.GetDimensionStyle()) {}
  // Both ends become free points, so these dimensions refer to no vertex. The dimension goes under
  // the root; callers keep a plain pointer and do not delete it.
  CDimensionLinear* Add(const CPoint3d& a, const CPoint3d& b, int32_t type = CDimensionLinear::kAligned,
                        double yPos = 0.0) {
    auto* dimension = new CDimensionLinear(AnchorPoint(a), AnchorPoint(b));
    root->AddEntity(dimension);
    dimension->SetType(type);
    dimension->SetYPos(yPos);
    return dimension;
  }
  // The measured text of a length as the model's units show it.
  mirova_ustring Shown(double length) {
    // Formatting with the model's own units lets the expected texts hold whatever the unit
    // settings are. Leading tildes and blanks are cut, as the tests compare against a measured
    // text without them.
    mirova_ustring text = LengthFormatterFromModel(&model).FormatLength(length);
    text.TrimLeft(u"~ ");
    return text;
  }
  CDimensionStyle* style;
};

void ExpectNear(const CPoint3d& actual, const CPoint3d& expected, double tolerance = 1e-6) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The segments drawn as lines, in model space.
std::vector<std::pair<CPoint3d, CPoint3d>> Segments(const RecordingTextHelper& helper) {
  std::vector<std::pair<CPoint3d, CPoint3d>> out;
  // A line is recorded as three entries: the first holds the kind in args[0], the other two its
  // ends. Primitives with more points have another size and are skipped.
  for (const auto& primitive : helper.Primitives())
    if (primitive.size() == 3 && static_cast<int>(primitive[0].args[0]) == ITextDrawingHelper::kLines)
      out.emplace_back(primitive[1].world, primitive[2].world);
  return out;
}

// Matches in either direction, but both ends have to agree. A line cut in two around its text has
// no piece with both outer ends, so this also tells a whole line from one with a gap.
bool HasSegment(const RecordingTextHelper& helper, const CPoint3d& a, const CPoint3d& b) {
  for (const auto& [s, e] : Segments(helper))
    if ((s.IsWithin(a, 1e-6) && e.IsWithin(b, 1e-6)) || (s.IsWithin(b, 1e-6) && e.IsWithin(a, 1e-6))) return true;
  return false;
}

// --- measuring and the frame -----------------------------------------------------------------------------

TEST(DimensionLinearTest, MeasuresAlongItsTypeAndDrawsItsLineAtTheOffset) {
  LinearModel m;
  DimensionView view;
  view.drawingMode = 3;  // the dimension line drawn whole
  // The ends lie on y = 0 and YPos is 2, so the line is expected at y = 2, from x 0 to 10, in one
  // piece.
  CDimensionLinear* aligned = m.Add(CPoint3d(0, 0, 0), CPoint3d(10, 0, 0), CDimensionLinear::kAligned, 2.0);
  EXPECT_EQ(aligned->GetMeasuredText(&view), m.Shown(10.0));
  aligned->DrawAnnotation(&view);
  EXPECT_TRUE(HasSegment(view.text, CPoint3d(0, 2, 0), CPoint3d(10, 2, 0)));

  struct Case {
    const char* name;
    CPoint3d end;
    int32_t type;
    double measured;
  };
  // The offset (3, 4, 0) gives each type a length of its own: 5 on the slant, 3 along x and 4
  // across it. The last row has no extent across x and must measure 0.
  const Case cases[] = {
      {"aligned on a slant", {3, 4, 0}, CDimensionLinear::kAligned, 5.0},
      {"along x", {3, 4, 0}, CDimensionLinear::kAlongXAxis, 3.0},
      {"across x", {3, 4, 0}, CDimensionLinear::kAcrossXAxis, 4.0},
      {"across x of a line along it", {10, 0, 0}, CDimensionLinear::kAcrossXAxis, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Subtracting the origin turns the stored point into a vector, so {3, 4, 0} ends at (4, 5, 0).
    // With a start off the origin, reading the end's coordinates as the length would fail.
    CDimensionLinear* dimension = m.Add(CPoint3d(1, 1, 0), CPoint3d(1, 1, 0) + (c.end - CPoint3d()), c.type);
    EXPECT_EQ(dimension->GetMeasuredText(&view), m.Shown(c.measured));
  }
  // An unknown type has no frame of its own.
  CDimensionLinear* unknown = m.Add(CPoint3d(1, 1, 0), CPoint3d(4, 5, 0), 7);
  EXPECT_TRUE(unknown->GetFrame().IsIdentity());
}

TEST(DimensionLinearTest, AMeasureOfNothingIsHiddenByHideSmall) {
  LinearModel m;
  DimensionView view;
  CDimensionLinear* dimension = m.Add(CPoint3d(0, 0, 0), CPoint3d(10, 0, 0), CDimensionLinear::kAcrossXAxis, 2.0);
  EXPECT_EQ(dimension->GetScreenSize(&view), 0);
  // The setting belongs to the style and stays on for the second dimension below, which must be
  // large enough to be drawn in spite of it.
  m.style->SetHideSmall(true);
  dimension->DrawAnnotation(&view);
  EXPECT_TRUE(view.text.Primitives().empty());
  EXPECT_TRUE(view.text.texts.empty());

  // Ten units are ten pixels in this view.
  CDimensionLinear* shown = m.Add(CPoint3d(0, 0, 0), CPoint3d(40, 0, 0), CDimensionLinear::kAligned, 2.0);
  EXPECT_EQ(shown->GetScreenSize(&view), 40);
  shown->DrawAnnotation(&view);
  EXPECT_EQ(view.text.texts.size(), 1u);
}

TEST(DimensionLinearTest, APointOffThePlaneGetsALegUnlessSeenEndOn) {
  LinearModel m;
  for (bool perspective : {false, true}) {
    SCOPED_TRACE(perspective ? "perspective" : "parallel, straight down the normal");
    DimensionView view;
    view.definition.SetPerspective(perspective);
    // Measured along x, the far point lies 5 above the plane of the dimension, and its foot in
    // that plane is (10, 0, 0). The leg runs from the foot up towards the point.
    CDimensionLinear* dimension = m.Add(CPoint3d(0, 0, 0), CPoint3d(10, 0, 5), CDimensionLinear::kAlongXAxis, 2.0);
    dimension->DrawAnnotation(&view);
    bool leg = false;
    for (const auto& [s, e] : Segments(view.text)) {
      // Keeps segments that begin at the foot and stay at x = 10 and y = 0, which passes over the
      // extension line. The order of the ends matters: a leg is expected to start at the foot.
      if (!s.IsWithin(CPoint3d(10, 0, 0), 1e-6) || std::fabs(e.x - 10) > 1e-6 || std::fabs(e.y) > 1e-6) continue;
      // Up from the foot, stopping short of the point.
      EXPECT_GT(e.z, 0.0);
      EXPECT_LT(e.z, 5.0);
      leg = true;
    }
    // Seen straight down the normal, the leg would shrink to a point on screen, so it is left out.
    EXPECT_EQ(leg, perspective);
    // With a leg the extension line starts at the foot itself.
    bool fromFoot = false;
    // The extension line stays in the plane and runs towards the dimension line at y = 2; asking
    // for y above 1 keeps the leg from counting as one.
    for (const auto& [s, e] : Segments(view.text))
      if (s.IsWithin(CPoint3d(10, 0, 0), 1e-6) && std::fabs(e.z) < 1e-6 && e.y > 1.0) fromFoot = true;
    EXPECT_EQ(fromFoot, perspective);
  }
}

// --- the text -------------------------------------------------------------------------------------------

TEST(DimensionLinearTest, TextBeyondTheStartStandsOneTextHeightOutAndLeavesTheLineWhole) {
  LinearModel m;
  DimensionView view;
  std::vector<CPoint3d> placed;
  // One position is far before the start and one just before it, yet both must put the text in the
  // same place: a negative XPos tells the side, not a distance.
  for (double xPos : {-3.5, -0.1}) {
    SCOPED_TRACE(xPos);
    view.text.Clear();
    CDimensionLinear* dimension = m.Add(CPoint3d(0, 0, 0), CPoint3d(10, 0, 0), CDimensionLinear::kAligned, 2.0);
    dimension->SetXPos(xPos);
    const double h = dimension->GetTextHeight(&view, CPoint3d(0, 2, 0));
    ASSERT_GT(h, 0.0);
    dimension->DrawAnnotation(&view);
    ASSERT_EQ(view.text.texts.size(), 1u);
    // The text stands one height left of the start at x = 0. Anchored at its right middle, it
    // grows away from the line and does not run over it.
    ExpectNear(view.text.texts[0].world, CPoint3d(-h, 2, 0));
    EXPECT_EQ(view.text.texts[0].anchor, CQdFont::kMiddleRight);
    placed.push_back(view.text.texts[0].world);
    // The dimension line runs whole, and on to the text.
    EXPECT_TRUE(HasSegment(view.text, CPoint3d(0, 2, 0), CPoint3d(10, 2, 0)));
    EXPECT_TRUE(HasSegment(view.text, CPoint3d(0, 2, 0), CPoint3d(-h, 2, 0)));
  }
  ExpectNear(placed[0], placed[1]);
  CDimensionLinear* dimension = m.Add(CPoint3d(0, 0, 0), CPoint3d(10, 0, 0), CDimensionLinear::kAligned, 2.0);
  // A side of 1 is kept as the position 1.0, and asking for 5 still reads back as side 1.
  dimension->SetXPosSide(1);
  EXPECT_EQ(dimension->GetXPos(), 1.0);
  dimension->SetXPosSide(5);
  EXPECT_EQ(dimension->GetXPosSide(), 1);
}

TEST(DimensionLinearTest, TextPositionsAcrossTheLine) {
  LinearModel m;
  DimensionView view;
  // LineWeight 1: int(0.5 + 2 + 0.5) = 3 pixels, 3 units here.
  struct Case {
    int32_t textPos;
    bool is3d;
    double offset;
    int32_t anchor;
    bool gap;  // the line is cut around the text
  };
  // Position 1 sits in the line and cuts it. For 3D text, 0 and 3 stand 3 units above on their
  // lower edge, 2 and 4 hang 3 units below on their upper edge, and the line stays whole. Screen
  // text at position 0 is centred in the line like position 1.
  const Case cases[] = {
      {1, false, 0, CQdFont::kCentre, true},      {1, true, 0, CQdFont::kCentre, true},
      {0, true, 3, CQdFont::kLowerCentre, false}, {2, true, -3, CQdFont::kUpperCentre, false},
      {3, true, 3, CQdFont::kLowerCentre, false}, {4, true, -3, CQdFont::kUpperCentre, false},
      {0, false, 0, CQdFont::kCentre, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.textPos) + (c.is3d ? " 3d" : " screen"));
    view.text.Clear();
    CDimensionLinear* dimension = m.Add(CPoint3d(0, 0, 0), CPoint3d(40, 0, 0), CDimensionLinear::kAligned, 2.0);
    dimension->SetTextPos(c.textPos);
    dimension->SetIs3dText(c.is3d);
    dimension->DrawAnnotation(&view);
    ASSERT_EQ(view.text.texts.size(), 1u);
    ExpectNear(view.text.texts[0].world, CPoint3d(20, 2 + c.offset, 0));
    EXPECT_EQ(view.text.texts[0].anchor, c.anchor);
    EXPECT_EQ(HasSegment(view.text, CPoint3d(0, 2, 0), CPoint3d(40, 2, 0)), !c.gap);
  }
  // A 3D text placed under a flipped line reads the other way round.
  view.text.Clear();
  // With the line at y = -2, position 3 lands at y = -5, where above the points it gave 2 + 3 = 5.
  // It moves the text away from the measured points, not towards a fixed side.
  CDimensionLinear* below = m.Add(CPoint3d(0, 0, 0), CPoint3d(40, 0, 0), CDimensionLinear::kAligned, -2.0);
  below->SetTextPos(3);
  below->SetIs3dText(true);
  below->DrawAnnotation(&view);
  ASSERT_EQ(view.text.texts.size(), 1u);
  ExpectNear(view.text.texts[0].world, CPoint3d(20, -2 - 3, 0));
}

TEST(DimensionLinearTest, TextPlacementAndBoundsFollowTheFrame) {
  LinearModel m;
  DimensionView view;
  CDimensionLinear* dimension = m.Add(CPoint3d(1, 1, 0), CPoint3d(1, 11, 0), CDimensionLinear::kAligned, 2.0);
  CPoint3d point;
  int32_t anchor = -1;
  int32_t alignment = -1;
  dimension->GetTextPlacement(&view, point, anchor, alignment);
  // The line runs along +y, its offset to the left of it.
  ExpectNear(point, CPoint3d(-1, 6, 0));
  EXPECT_EQ(anchor, CQdFont::kCentre);
  EXPECT_EQ(alignment, 1);
  // The view's transform stack must be as it was before the call, or whatever is drawn next would
  // be displaced.
  EXPECT_TRUE(view.stack.Top().IsIdentity());
  mirova::geometry::CBoundingBox3d box;
  dimension->ExtendBounds(CTransform(), box);
  // The box holds the measured points at x = 1 and the line at x = 1 - 2 = -1. The text is centred
  // on the line and would reach past -1, so it is not counted.
  EXPECT_NEAR(box.xmin, -1, 1e-9);
  EXPECT_NEAR(box.xmax, 1, 1e-9);
  EXPECT_NEAR(box.ymin, 1, 1e-9);
  EXPECT_NEAR(box.ymax, 11, 1e-9);
}

TEST(DimensionLinearTest, ACutAwayFootHidesTheWholeDimension) {
  LinearModel m;
  DimensionView view;
  view.cutting = true;
  view.cutBelow = 1.0;
  m.Add(CPoint3d(0, 0, 0), CPoint3d(10, 0, 5), CDimensionLinear::kAlongXAxis, 2.0)->DrawAnnotation(&view);
  // The text has to go as well as the lines, and the transform stack must be back at the identity
  // on this path too.
  EXPECT_TRUE(view.text.Primitives().empty());
  EXPECT_TRUE(view.stack.Top().IsIdentity());
}

// --- picking ---------------------------------------------------------------------------------------------

class LinearPicker : public RecordingPickHelper {
 public:
  using RecordingPickHelper::RecordingPickHelper;
  // The overrides answer from public fields, so a case chooses the outcome of each question and
  // can see afterwards what was asked.
  int GetPickKind() override { return mode; }
  bool AcceptsElement(CEntity*) override { return accepts; }
  int TestSegment(const CPoint3d& a, const CPoint3d& b) override {
    segments.emplace_back(a, b);
    // The segment is stored before the count is compared, so hitSegment 2 hits on the second call,
    // and 0 matches no call because the size is at least 1 by then.
    return segments.size() == hitSegment ? 1 : 0;
  }
  int TestPoint(const CPoint3d&) override { return point; }
  bool IsCutAwayBySection(const CPoint3d&) override { return cut; }
  void SetAnnotationState(bool on) override { annotation.push_back(on); }

  // In the cases below, 1 is a point pick, 2 a window and 3 a crossing pick.
  int mode = 1;
  bool accepts = true;
  size_t hitSegment = 0;  // 1-based; 0 none
  int point = 1;
  bool cut = false;
  std::vector<std::pair<CPoint3d, CPoint3d>> segments;
  std::vector<bool> annotation;
};

TEST(DimensionLinearTest, PickingTestsTheLinesThenTheText) {
  LinearModel m;
  CDimensionLinear* dimension = m.Add(CPoint3d(0, 0, 0), CPoint3d(40, 0, 0), CDimensionLinear::kAligned, 2.0);
  struct Case {
    const char* name;
    int mode;
    bool accepts;
    size_t hitSegment;
    int point;
    bool cut;
    int quadAnswer;
    int expected;
    bool textTested;
  };
  // The results show the order of the questions. A rejected element gives 0 and one cut away gives
  // 2, both without the text being tested. A hit line gives 1 at once; otherwise the text's answer
  // is returned, except that a window with a point outside gives 0 first.
  const Case cases[] = {
      {"rejected", 1, false, 0, 1, false, 1, 0, false},
      {"cut away", 1, true, 0, 1, true, 1, 2, false},
      {"second segment", 1, true, 2, 1, false, 7, 1, false},
      {"crossing, text", 3, true, 0, 1, false, 7, 7, true},
      {"window, all inside", 2, true, 0, 1, false, 7, 7, true},
      {"window, a point outside", 2, true, 0, 0, false, 7, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DimensionView view;
    LinearPicker picker(view);
    picker.mode = c.mode;
    picker.accepts = c.accepts;
    picker.hitSegment = c.hitSegment;
    picker.point = c.point;
    picker.cut = c.cut;
    // The line and point tests of this picker answer 0 or 1, so a result of 7 can be traced to the
    // text.
    picker.answer = c.quadAnswer;
    EXPECT_EQ(dimension->Pick(&picker, 0), c.expected);
    EXPECT_EQ(picker.picked != nullptr, c.textTested);
    EXPECT_TRUE(view.stack.Top().IsIdentity());
    // The annotation state has to be switched off again on each way out, also when a line is hit
    // or a window fails before the text is reached.
    if (c.accepts && !c.cut) {
      EXPECT_EQ(picker.annotation, (std::vector<bool>{true, false}));
    }
  }
  // Point picks test the legs and the line in order.
  DimensionView view;
  LinearPicker picker(view);
  dimension->Pick(&picker, 0);
  // With hitSegment at 0 no line stops the search. The three form one path: up from the start,
  // along the line at y = 2 and down to the end at (40, 0, 0).
  ASSERT_EQ(picker.segments.size(), 3u);
  ExpectNear(picker.segments[0].first, CPoint3d(0, 0, 0));
  ExpectNear(picker.segments[0].second, CPoint3d(0, 2, 0));
  ExpectNear(picker.segments[1].second, CPoint3d(40, 2, 0));
  ExpectNear(picker.segments[2].second, CPoint3d(40, 0, 0));
}

// --- anchors -----------------------------------------------------------------------------------------------

TEST(DimensionLinearTest, AnchorsThatComeToOnePointEraseTheDimension) {
  LinearModel m;
  auto* a = new CVertex(CPoint3d(0, 0, 0));
  auto* b = new CVertex(CPoint3d(10, 0, 0));
  // Anchored to the vertices themselves, not to their positions, so the dimension follows them and
  // is entered in the back reference map for both.
  auto* dimension = new CDimensionLinear(AnchorPoint(a), AnchorPoint(b));
  m.root->AddEntity(dimension);
  CBackReferenceMap* map = m.model.GetBackReferenceMap();
  EXPECT_TRUE(map->HasReferences(a, dimension));
  EXPECT_TRUE(map->HasReferences(b, dimension));
  EXPECT_TRUE(dimension->IsAssociated());
  ExpectNear(dimension->GetReferencePoint(), CPoint3d(5, 0, 0));

  // Moving one end alone changes nothing but the measure.
  b->SetPosition(CPoint3d(0, 0, 0));
  // Both vertices now share a position, yet the dimension stays: what ends it is a shared vertex,
  // not a length of 0.
  ASSERT_TRUE(m.root->Contains(dimension));
  const int before = m.root->Count();
  // Merged into the other, both anchors stand on one vertex.
  EXPECT_TRUE(CVertex::MergeVertex(a, b));
  // The count falls by the dimension alone, as the vertices were not added to the root. For the
  // same reason the test erases `a` by hand at the end.
  EXPECT_EQ(m.root->Count(), before - 1);
  EXPECT_FALSE(map->HasReferences(a, dimension));
  a->Erase();
}

TEST(DimensionLinearTest, AnErasedEndLeavesAFreePointAndCopiesHoldNoReferences) {
  LinearModel m;
  auto* a = new CVertex(CPoint3d(0, 0, 0));
  auto* b = new CVertex(CPoint3d(10, 0, 0));
  auto* dimension = new CDimensionLinear(AnchorPoint(a), AnchorPoint(b));
  m.root->AddEntity(dimension);
  dimension->SetYPos(3.0);
  dimension->GetEndPosition();

  // The copy keeps the offset and the same vertex anchors but is in no model, so it is not entered
  // as a referrer. It can therefore be deleted directly without leaving a stale entry in the map.
  auto* copy = static_cast<CDimensionLinear*>(dimension->Clone());
  EXPECT_EQ(copy->GetYPos(), 3.0);
  EXPECT_EQ(copy->GetEndRef().GetLeaf(), b);
  CBackReferenceMap* map = m.model.GetBackReferenceMap();
  const auto* entry = map->FindEntry(b);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->referrers.size(), 1u);
  delete copy;

  // The end becomes a free point at the vertex's last position. The start is still on `a`, so one
  // free end is enough for the dimension to count as not associated.
  b->Erase();
  EXPECT_FALSE(dimension->IsAssociated());
  EXPECT_TRUE(dimension->GetEndRef().IsFreePoint());
  ExpectNear(dimension->GetEndPosition(), CPoint3d(10, 0, 0));

  // Erase sets: the dimension joins once both its ends are in the set.
  CEntitySet set;
  EXPECT_FALSE(dimension->CollectForErase(&set));
  // The free end does not hold the dimension back, so `a` alone is enough here. The second call
  // gives false because the dimension is already in the set.
  set.Insert(a);
  EXPECT_TRUE(dimension->CollectForErase(&set));
  EXPECT_FALSE(dimension->CollectForErase(&set));
  a->Erase();
}

TEST(DimensionLinearTest, SetRefMovesTheRegistration) {
  LinearModel m;
  auto* a = new CVertex(CPoint3d(0, 0, 0));
  auto* b = new CVertex(CPoint3d(10, 0, 0));
  CDimensionLinear* dimension = m.Add(CPoint3d(0, 0, 0), CPoint3d(5, 0, 0));
  CBackReferenceMap* map = m.model.GetBackReferenceMap();
  dimension->SetStartRef(AnchorPoint(a));
  EXPECT_TRUE(map->HasReferences(a, dimension));
  // Changing the anchor has to take out the old entry as well as add the new one; an entry left on
  // `a` would name a dimension that no longer stands on it.
  dimension->SetStartRef(AnchorPoint(b));
  EXPECT_FALSE(map->HasReferences(a, dimension));
  EXPECT_TRUE(map->HasReferences(b, dimension));
  EXPECT_TRUE(dimension->ReferencesEntity(b));
  dimension->SetStartRef(AnchorPoint(CPoint3d(1, 1, 1)));
  EXPECT_FALSE(map->HasReferences(b, dimension));
  a->Erase();
  b->Erase();
}

TEST(DimensionLinearTest, UndoBringsBackTheAnchorsAndTheirRegistrations) {
  // TestModel is built directly with its argument set, while LinearModel leaves it at the default.
  // The model must have an undo manager here, as the next line dereferences it.
  TestModel m(true);
  CUndoManager& undo = *m.model.GetUndoManager();
  CBackReferenceMap* map = m.model.GetBackReferenceMap();
  // Adding is an operation of its own, so the first Undo below takes back the attachment and
  // leaves the dimension in the model.
  undo.StartOperation(1, u"Add");
  auto* a = new CVertex(CPoint3d(0, 0, 0));
  auto* dimension = new CDimensionLinear(AnchorPoint(CPoint3d(1, 0, 0)), AnchorPoint(CPoint3d(5, 0, 0)));
  m.root->AddEntity(dimension);
  undo.CommitOperation();

  undo.StartOperation(1, u"Attach");
  // Anchor and offset change in one operation, so a single Undo must restore both, along with the
  // entry in the map.
  dimension->SetStartRef(AnchorPoint(a));
  dimension->SetYPos(4.0);
  undo.CommitOperation();
  EXPECT_TRUE(map->HasReferences(a, dimension));
  undo.Undo();
  EXPECT_TRUE(dimension->GetStartRef().IsFreePoint());
  EXPECT_EQ(dimension->GetYPos(), 0.0);
  EXPECT_FALSE(map->HasReferences(a, dimension));
  undo.Redo();
  EXPECT_EQ(dimension->GetStartRef().GetLeaf(), a);
  EXPECT_TRUE(map->HasReferences(a, dimension));

  // An erased dimension is no referrer until its erase is undone.
  undo.StartOperation(1, u"Erase");
  // The pointer is used again after the undo, so an erase within an operation has to keep the
  // object alive.
  m.root->EraseEntity(dimension);
  undo.CommitOperation();
  EXPECT_FALSE(map->HasReferences(a, dimension));
  undo.Undo();
  EXPECT_TRUE(map->HasReferences(a, dimension));
  // The history goes before `a` is erased outside any operation, so that no stored step is left
  // that names the vertex.
  undo.ClearHistory();
  a->Erase();
  EXPECT_TRUE(dimension->GetStartRef().IsFreePoint());
}

// --- moving ------------------------------------------------------------------------------------------------

TEST(DimensionLinearTest, TransformsMoveFreeEndsAndTheOffsetByKindAndMode) {
  LinearModel m;
  struct Case {
    const char* name;
    int mode;
    int kind;
    double yPos;
  };
  // Scaled by 2 about the origin: the offset doubles where it follows.
  const Case cases[] = {
      {"kind 2 follows", 0, 2, 4.0},
      {"kind 2 in mode 2 stays", 2, 2, 2.0},
      {"kind 3 in mode 3 as a direction", 3, 3, 4.0},
      {"mode 4 as a direction", 4, 0, 4.0},
      {"other kinds stay", 0, 1, 2.0},
  };
  const CTransform scale = CTransform::Scaling(2.0, 2.0, 2.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDimensionLinear* dimension = m.Add(CPoint3d(1, 0, 0), CPoint3d(5, 0, 0), CDimensionLinear::kAligned, 2.0);
    dimension->SetXPos(-1.0);
    // The free ends double in each row, while YPos goes from 2 to 4 just where the row expects it.
    // XPos is -1, which marks a side, and has to come through unscaled.
    dimension->TransformWithMode(scale, c.mode, c.kind);
    ExpectNear(dimension->GetStartPosition(), CPoint3d(2, 0, 0));
    ExpectNear(dimension->GetEndPosition(), CPoint3d(10, 0, 0));
    EXPECT_NEAR(dimension->GetYPos(), c.yPos, 1e-9);
    EXPECT_EQ(dimension->GetXPos(), -1.0);
  }
  // The identity changes nothing, and announces nothing.
  CDimensionLinear* still = m.Add(CPoint3d(1, 0, 0), CPoint3d(5, 0, 0), CDimensionLinear::kAligned, 2.0);
  still->TransformWithMode(CTransform(), 0, 2);
  EXPECT_EQ(still->GetYPos(), 2.0);
  // A quarter turn turns the plane's axes with it.
  CDimensionLinear* turned = m.Add(CPoint3d(1, 0, 0), CPoint3d(5, 0, 0), CDimensionLinear::kAlongXAxis, 2.0);
  // The ends move to (0, 1, 0) and (0, 5, 0). A turn changes no lengths, so the offset stays 2.
  turned->TransformWithMode(CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), M_PI / 2), 0, 1);
  EXPECT_TRUE(turned->GetXAxis() == CUnitVector3d(0, 1, 0));
  EXPECT_NEAR(turned->GetYPos(), 2.0, 1e-9);
  // The y of a point in the frame.
  turned->SetYPosFromPoint(CPoint3d(-7, 3, 0));
  // After the turn the frame's x axis points along +y and its y axis along -x. The point (-7, 3,
  // 0) is therefore 7 away from the measured line, and its 3 along the line plays no part.
  EXPECT_NEAR(turned->GetYPos(), 7.0, 1e-9);
}

// --- stored records -----------------------------------------------------------------------------------------

namespace archive {

using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;

// Linear records of class versions 0 to 6 (generation 6000 base records):
// free points (1, 2, 3) and (11, 2, 3), normal z, an angle of 0.5 or the x
// axis (0, 1, 0), type 2, YPos 1.5, XPos -2 and TextPos 3. Version 0 holds
// two vertex references in place of the anchors, which the test puts first.
std::vector<std::string> PythonRecords() {
  // The bytes are built by a script, apart from the class under test, so an error shared by its
  // writer and reader would still show. The order of the list matters, because the class version
  // serves as the index. `<` makes struct pack little-endian and without padding.
  return mirova::testing::HexLines(mirova::testing::RunPython(R"(
import struct
null = struct.pack('<H', 0)
element = struct.pack('<H', 0) + null + struct.pack('<BBBBBB', 0, 1, 1, 0, 0, 0) + null
base = element + b'\xff\xfe\xff\x00' + null + struct.pack('<Bi', 0, 0)
def anchor(x, y, z):
    return struct.pack('<ii3d', 1, 4, x, y, z) + null + null + struct.pack('<ii', 0, 0)
anchors = anchor(1, 2, 3) + anchor(11, 2, 3)
normal = struct.pack('<3d', 0, 0, 1)
angle = struct.pack('<d', 0.5)
axis = struct.pack('<3d', 0, 1, 0)
tail = struct.pack('<id', 2, 1.5)
xpos = struct.pack('<d', -2.0)
records = [
    normal + angle + tail,
    anchors + normal + angle + tail,
    base + anchors + normal + angle + tail,
    base + anchors + normal + angle + tail + xpos,
    base + anchors + normal + axis + tail + xpos,
    base + anchors + normal + axis + tail + xpos,
    base + anchors + normal + axis + tail + xpos + struct.pack('<i', 3),
]
for record in records:
    print(record.hex())
)"));
}

// Deleter for dimensions that stand outside a model. Reading a record can create vertices that
// nothing else holds, so these have to go with the dimension; entities with a parent are left to
// it.
struct Discard {
  void operator()(CDimensionLinear* dimension) const {
    CEntitySet referenced;
    // Must come before the erase, while the dimension can still tell what it refers to.
    dimension->CollectReferencedEntities(&referenced, true);
    dimension->Erase();
    for (CEntity* entity : referenced)
      if (entity->GetParent() == nullptr) entity->Erase();
  }
};
using LinearPtr = std::unique_ptr<CDimensionLinear, Discard>;

TEST(DimensionLinearArchiveTest, RecordsOfEveryClassVersion) {
  const std::vector<std::string> records = PythonRecords();
  ASSERT_EQ(records.size(), 7u);
  LinearModel m;
  // Differs from the 3 in the newest record, so a TextPos of 4 after reading shows that the value
  // was taken from the style.
  m.style->SetTextPosition(4);

  // The current record is what the writer gives from generation 6000 on.
  LinearPtr written(new CDimensionLinear(AnchorPoint(CPoint3d(1, 2, 3)), AnchorPoint(CPoint3d(11, 2, 3))));
  // The normal is not set here, so the bytes can match only if a new dimension between these
  // points has the normal (0, 0, 1).
  written->SetXAxis(CUnitVector3d(0, 1, 0));
  written->SetType(2);
  written->SetYPos(1.5);
  written->SetXPos(-2.0);
  written->SetTextPos(3);
  {
    ScopedGeneration generation(6000);
    EXPECT_EQ(Store([&](CArchive& archive) { written->Serialize(archive); }), records[6]);
  }

  // Two vertices as the oldest record refers to them.
  auto* a = new CVertex(CPoint3d(1, 2, 3));
  auto* b = new CVertex(CPoint3d(11, 2, 3));
  ScopedGeneration generation(6000);
  // The start vertex is written before the end vertex, the order in which the oldest record is
  // read. The bytes are all that is needed, so both vertices can be erased right after.
  const std::string vertices = Store([&](CArchive& archive) {
    archive.WriteObject(a);
    archive.WriteObject(b);
  });
  a->Erase();
  b->Erase();

  // The older records store the x axis as an angle in the plane: 0.5 gives about (0.878, 0.479, 0)
  // for the normal z.
  const CUnitVector3d fromAngle(std::cos(0.5), std::sin(0.5), 0);
  struct Case {
    int32_t version;
    CUnitVector3d xAxis;
    double xPos;
    int32_t textPos;
  };
  const Case cases[] = {
      {0, fromAngle, 0.0, 4}, {1, fromAngle, 0.0, 4}, {2, fromAngle, 0.0, 4},        {3, fromAngle, 0.0, 4},
      {4, {0, 1, 0}, 0.0, 4}, {5, {0, 1, 0}, -2.0, 4}, {6, {0, 1, 0}, -2.0, 3},
  };
  // The rows mark where the format changes. Versions up to 3 turn the angle into an axis, and 4 on
  // reads the axis itself. Records 3 and 4 contain -2 for XPos, yet it is expected as 0 until
  // version 5. TextPos comes from the record in version 6 and from the style before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ScopedFormatVersions versions(6000, {{"CDimensionLinear", c.version}});
    LinearPtr read(new CDimensionLinear);
    const std::string bytes = (c.version == 0 ? vertices : std::string()) + records[c.version];
    Load(bytes, [&](CArchive& archive) { read->Serialize(archive); });
    EXPECT_EQ(read->GetStartRef().GetKind(), c.version == 0 ? AnchorPoint::kVertex : AnchorPoint::kPoint);
    ExpectNear(read->GetStartPosition(), CPoint3d(1, 2, 3));
    ExpectNear(read->GetEndPosition(), CPoint3d(11, 2, 3));
    EXPECT_TRUE(read->GetNormal() == CUnitVector3d(0, 0, 1));
    EXPECT_TRUE(read->GetXAxis() == c.xAxis);
    EXPECT_EQ(read->GetDimensionType(), 2);
    EXPECT_EQ(read->GetYPos(), 1.5);
    EXPECT_EQ(read->GetXPos(), c.xPos);
    EXPECT_EQ(read->GetTextPos(), c.textPos);
  }
}

TEST(DimensionLinearArchiveTest, RoundTripsAndDamagedRecords) {
  LinearModel m;
  auto* a = new CVertex(CPoint3d(0, 0, 0));
  // One end on a vertex and one free, so that a single record covers both kinds of anchor.
  LinearPtr written(new CDimensionLinear(AnchorPoint(a), AnchorPoint(CPoint3d(4, 5, 6))));
  written->SetNormal(CUnitVector3d(0, 1, 0));
  written->SetXAxis(CUnitVector3d(0, 0, 1));
  written->SetType(1);
  written->SetYPos(-2.25);
  written->SetXPos(0.5);
  written->SetTextPos(0);
  written->SetText(u"<> long");
  std::string bytes;
  {
    ScopedGeneration generation(21000);
    bytes = Store([&](CArchive& archive) { written->Serialize(archive); });
  }
  {
    ScopedFormatVersions versions(21000);
    LinearPtr read(new CDimensionLinear);
    Load(bytes, [&](CArchive& archive) { read->Serialize(archive); });
    // The start must come back as a vertex anchor, not be flattened into a free point at the same
    // position.
    EXPECT_EQ(read->GetStartRef().GetKind(), AnchorPoint::kVertex);
    ExpectNear(read->GetStartPosition(), CPoint3d(0, 0, 0));
    ExpectNear(read->GetEndPosition(), CPoint3d(4, 5, 6));
    EXPECT_TRUE(read->GetNormal() == CUnitVector3d(0, 1, 0));
    EXPECT_TRUE(read->GetXAxis() == CUnitVector3d(0, 0, 1));
    EXPECT_EQ(read->GetDimensionType(), 1);
    EXPECT_EQ(read->GetYPos(), -2.25);
    EXPECT_EQ(read->GetXPos(), 0.5);
    EXPECT_EQ(read->GetTextPos(), 0);
    EXPECT_EQ(read->GetText(), mirova_ustring(u"<> long"));
  }
  // Every cut short record fails with the archive's error and leaves nothing behind.
  for (size_t length = 0; length < bytes.size(); length += 7) {
    ScopedFormatVersions versions(21000);
    // The deleter also runs for a dimension whose read broke off, so whatever it had already taken
    // in is erased with it.
    LinearPtr read(new CDimensionLinear);
    // -1 stands for a read that did not fail. The loop stops short of the full length, so the
    // complete record is not among those expected to fail.
    EXPECT_NE(mirova::serialization::testing::CauseOf(bytes.substr(0, length),
                                                     [&](CArchive& archive) { read->Serialize(archive); }),
              -1)
        << length;
  }
  a->Erase();
}

}  // namespace archive

// --- checks --------------------------------------------------------------------------------------------------

TEST(DimensionLinearTest, ValidityChecks) {
  LinearModel m;
  struct Case {
    const char* name;
    std::function<void(CDimensionLinear*)> damage;
    // A wrong type is reported as 1 and the repairing call then returns 0. The other kinds of
    // damage give 2 both times, even the lost back reference, which is in place again after the
    // repair.
    int report;
    int repair;
    // Looked for in the log of the reporting call. The empty text of the sound case is found in
    // any log, so that row rests on the two return values.
    const char* message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"sound", [](CDimensionLinear*) {}, 0, 0, ""},
      {"type 3", [](CDimensionLinear* d) { d->SetType(3); }, 1, 0, "The dimension type for"},
      {"type -1", [](CDimensionLinear* d) { d->SetType(-1); }, 1, 0, "The dimension type for"},
      {"YPos", [&](CDimensionLinear* d) { d->SetYPos(nan); }, 2, 2, "The Y position for"},
      {"XPos", [&](CDimensionLinear* d) { d->SetXPos(nan); }, 2, 2, "The X position for"},
      {"normal", [](CDimensionLinear* d) { d->SetNormal(CUnitVector3d(0, 0, 0)); }, 2, 2, "The normal vector for"},
      {"x axis", [](CDimensionLinear* d) { d->SetXAxis(CUnitVector3d(0, 0, 0)); }, 2, 2, "The X axis for"},
      {"lost back reference",
       [&](CDimensionLinear* d) { m.model.GetBackReferenceMap()->RemoveBackReference(d->GetStartRef().GetLeaf(), d); },
       2, 2, "Point reference 1 for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The anchored vertex lies in the dimension's component.
    auto* vertex = new CVertex(CPoint3d(0, 0, 0));
    auto* edge = new CEdge(vertex, new CVertex(CPoint3d(1, 0, 0)));
    m.root->AddEntity(edge);
    auto* dimension = new CDimensionLinear(AnchorPoint(vertex), AnchorPoint(CPoint3d(10, 0, 0)));
    m.root->AddEntity(dimension);
    c.damage(dimension);
    // The log is shared by all cases, so text left from an earlier one could satisfy the search
    // below.
    ValidityLog::Clear();
    {
      // Each pass gets a context of its own, so nothing gathered while reporting carries over into
      // the repair.
      ValidityContext context;
      EXPECT_EQ(dimension->CheckValidity(ValidityMode::kReport, &context), c.report);
    }
    EXPECT_NE(ValidityLog::GetText().ToUtf8().find(c.message), std::string::npos) << ValidityLog::GetText().ToUtf8();
    {
      ValidityContext context;
      EXPECT_EQ(dimension->CheckValidity(ValidityMode::kRepair, &context), c.repair);
    }
    // In this table a report of 1 occurs just for the two wrong types, 3 and -1; the repair sets
    // both to the same valid type.
    if (c.report == 1) {
      EXPECT_EQ(dimension->GetDimensionType(), CDimensionLinear::kAlongXAxis);
    }
    // A repaired back reference holds.
    EXPECT_TRUE(m.model.GetBackReferenceMap()->HasReferences(vertex, dimension));
    // After loading only the base is checked.
    ValidityContext context;
    EXPECT_EQ(dimension->CheckValidity(ValidityMode::kAfterLoad, &context), 0);
    ValidityLog::Clear();
    // The model serves all rows, so each cleans up after itself, the dimension before the edge
    // whose vertex it is anchored to.
    m.root->EraseEntity(dimension);
    m.root->EraseEntity(edge);
  }
}

}  // namespace
