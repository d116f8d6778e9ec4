// Picking through components and instances, the lines the tools look along,
// and the annotation pass with its filter test.
#include <gtest/gtest.h>

#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "model/components/instance_path.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/core/entity_type.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/geom_filter.h"
#include "model/topology/bounded_line3d.h"
#include "model/topology/tests/QueryFakes.h"

namespace {

using componenttest::Definitions;
using mirova::geometry::CBoundedLine3d;
using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

// An element whose pick answer, filter answer and annotation drawing the
// test decides; it counts what it is asked.
class FakeElement : public CDrawingElement {
 public:
  // By default a plain drawing element whose pick answers 1, a hit; passing 0 makes it a miss.
  explicit FakeElement(int type = EntityType::kDrawingElement, int pick = 1) : type_(type), pick_(pick) {}
  int GetType() const override { return type_; }
  int Pick(IPickHelper*, int) override { return pick_; }
  bool PassesGeomFilter(mirova::geometry::IGeomFilter*) override { return passes; }
  // Never reports a hit, so the ray walk goes on past it. The count shows whether the component
  // asked its elements at all or gave up at its bounds.
  bool IntersectRay(const CBoundedLine3d&, double, CPoint3d&, CInstancePath&, uint8_t) override {
    ++asked;
    return false;
  }
  using CDrawingElement::IntersectRay;
  // The bounds are the single point at, so a test can stretch the component's box without adding
  // real geometry.
  void ExtendBounds(CBoundingBox3d& box) override { box.Add(at); }
  void ExtendBounds(const CTransform& transform, CBoundingBox3d& box) override { box.Add(transform.TransformPoint(at)); }
  void DrawAnnotation(IDesignView*) override { ++drawn; }

  bool passes = true;
  int asked = 0;
  int drawn = 0;
  CPoint3d at;

 private:
  int type_;
  int pick_;
};

// A section plane with a fixed pick answer.
class FakePlane : public CSectionPlane {
 public:
  explicit FakePlane(int pick) : pick_(pick) {}
  int Pick(IPickHelper*, int) override { return pick_; }

 private:
  int pick_;
};

// Equality is defaulted so that whole lists of hits can be compared, which checks the order of the
// hits along with their flags.
struct Hit {
  CEntity* entity;
  bool guide;
  bool plane;
  bool operator==(const Hit&) const = default;
};

// Keeps what a pick reports instead of acting on it. The lists are not cleared between picks, so a
// test that picks twice must clear them or expect the sum of both.
class RecordingPicker : public topologytest::FakePicker {
 public:
  void AddHit(CEntity* entity, bool guide, bool plane) override { recorded.push_back({entity, guide, plane}); }
  void PushSectionPlane(CSectionPlane* plane) override { pushed.push_back(plane); }
  void PopSectionPlane() override { ++popped; }
  std::vector<Hit> recorded;
  std::vector<CSectionPlane*> pushed;
  int popped = 0;
};

// Returns the element with its own type, so a test can add a fake and keep a pointer to its
// counters in one step.
template <class T>
T* AddTo(CComponent* holder, T* element) {
  holder->AddEntity(element);
  return element;
}

// The plane is added first but expected last, so the order of the hits is not simply the order of
// adding. The element answering 0 leaves no record, and the construction point and the dimension
// both carry the guide flag.
TEST(ComponentPick, RootReportsEveryHitWithItsFlagsAndPlanesLast) {
  Definitions m;
  auto* plane = AddTo(m.root, new FakePlane(1));
  auto* plain = AddTo(m.root, new FakeElement());
  auto* guide = AddTo(m.root, new FakeElement(EntityType::kConstructionPoint));
  AddTo(m.root, new FakeElement(EntityType::kDrawingElement, 0));
  auto* dimension = AddTo(m.root, new FakeElement(EntityType::kDimensionLinear));
  RecordingPicker picker;
  EXPECT_EQ(m.root->Pick(&picker, 1), 1);
  const std::vector<Hit> expected = {
      {plain, false, false}, {guide, true, false}, {dimension, true, false}, {plane, false, true}};
  EXPECT_EQ(picker.recorded, expected);
}

// A definition picked by area answers as one thing, so at most one element is recorded for it. In
// window mode a single 0 voids the pick: {3, 0, 3} gives result 0 and no record, although the
// first element had already answered 3.
TEST(ComponentPick, DefinitionsReportOneHitForAreaPicks) {
  struct Case {
    const char* name;
    int mode;
    std::vector<int> answers;
    int result;
    // The value -2 marks the pick that reports each hit; there the answers {1, 0, 1} must leave
    // two records.
    int hitIndex;  // -1: none
  };
  const Case cases[] = {
      {"window, one element outside", 2, {3, 0, 3}, 0, -1},
      {"window, all inside: the last hit", 2, {3, 3, 3}, 1, 2},
      {"window, a miss that lies inside", 2, {3, 2}, 1, 0},
      {"crossing stops at the first", 3, {0, 1, 1}, 1, 1},
      {"point pick reports every hit", 1, {1, 0, 1}, 1, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Definitions m;
    CComponentDefinition* definition = m.Define(u"D");
    std::vector<CDrawingElement*> elements;
    // The elements are kept in the order of the answers, so hitIndex points into both lists. For
    // {3, 2} index 0 is expected: the 2 does not void the pick, but it is not the reported hit
    // either.
    for (int answer : c.answers) elements.push_back(AddTo(definition, new FakeElement(EntityType::kDrawingElement, answer)));
    RecordingPicker picker;
    picker.mode = c.mode;
    EXPECT_EQ(definition->Pick(&picker, c.mode), c.result);
    if (c.hitIndex == -1) {
      EXPECT_TRUE(picker.recorded.empty());
    } else if (c.hitIndex >= 0) {
      // Stops the test here on a wrong size, because the next line reads the first record.
      ASSERT_EQ(picker.recorded.size(), 1u);
      EXPECT_EQ(picker.recorded[0].entity, elements[c.hitIndex]);
    } else {
      EXPECT_EQ(picker.recorded.size(), 2u);
    }
  }
}

// The element refuses the filter, so mode 1 answers 0, while mode 4 takes it all the same. The
// plane is made active and section cuts are switched on in the view, which is the setting under
// which the push is expected.
TEST(ComponentPick, SelectAllIgnoresTheFilterAndTheActivePlaneIsPushedAroundTheWalk) {
  Definitions m;
  auto* rejected = AddTo(m.root, new FakeElement());
  rejected->passes = false;
  auto* plane = m.Plane(m.root, CPlane3d(0, 0, 1, -5));
  m.root->SetActiveSectionPlane(plane);
  topologytest::QueryView view;
  view.options.SetSectionDisplayBits(kSectionDisplayCuts, true);
  RecordingPicker picker;
  picker.view = &view;
  picker.mode = 1;
  EXPECT_EQ(m.root->Pick(&picker, 1), 0);
  // Leaves open whether the plane itself is reported; what must not appear as the last record is
  // the rejected element.
  EXPECT_TRUE(picker.recorded.empty() || picker.recorded.back().plane);
  picker.mode = 4;
  picker.recorded.clear();
  EXPECT_EQ(m.root->Pick(&picker, 4), 1);
  ASSERT_FALSE(picker.recorded.empty());
  EXPECT_EQ(picker.recorded[0].entity, rejected);
  // Only recorded was cleared between the two picks, so pushed and popped hold both: one push and
  // one pop for each.
  EXPECT_EQ(picker.pushed, (std::vector<CSectionPlane*>{plane, plane}));
  EXPECT_EQ(picker.popped, 2);
}

// Goes through three states of the picker. Admitted, the definition's element is recorded; not
// admitted, the instance still answers 1 but nothing inside it is recorded; excluded, the instance
// answers 0.
TEST(ComponentPick, InstancesPickTheirDefinitionOnlyWhenAdmitted) {
  Definitions m;
  CComponentDefinition* definition = m.Define(u"D");
  auto* inner = AddTo(definition, new FakeElement());
  CComponentInstance* instance = m.Place(definition, m.root);
  struct Picker : RecordingPicker {
    bool ExcludesInstance(CDrawingElement*) override { return excluded; }
    bool AdmitsInstance(CDrawingElement*) override { return admits; }
    void EnterInstance(CDrawingElement*) override { ++entered; }
    void PushInstance(CDrawingElement*, CLayer*, const CTransform&) override { ++pushes; }
    void PopInstance() override { --pushes; }
    bool excluded = false;
    bool admits = true;
    int entered = 0;
    // Goes up in PushInstance and down in PopInstance, so 0 after a pick means that each push was
    // matched by a pop.
    int pushes = 0;
  } picker;
  EXPECT_EQ(m.root->Pick(&picker, 1), 1);
  EXPECT_EQ(picker.recorded, (std::vector<Hit>{{inner, false, false}}));
  EXPECT_EQ(picker.entered, 1);
  EXPECT_EQ(picker.pushes, 0);
  picker.recorded.clear();
  picker.admits = false;
  EXPECT_EQ(instance->Pick(&picker, 1), 1);
  EXPECT_TRUE(picker.recorded.empty());
  picker.excluded = true;
  EXPECT_EQ(instance->Pick(&picker, 1), 0);
}

CBoundedLine3d Segment(const CPoint3d& from, const CPoint3d& to) { return CBoundedLine3d::FromPoints(from, to); }

// The two faces lie at z 0 and z 2, and the rays run along z through (0.5, 0.5). The distance
// within which a hit counts as the start itself shrinks as the scale argument grows.
TEST(ComponentLine, HitsAtTheStartAreSkippedAndOpenLinesLookBackwards) {
  Definitions m;
  CFace* low = m.Square(m.root, 0);
  CFace* high = m.Square(m.root, 2);
  CPoint3d hit;
  CInstancePath path;
  // Starting on the low face: the high one is the first hit that counts.
  ASSERT_TRUE(m.root->IntersectRay(CPoint3d(0.5, 0.5, 0), CUnitVector3d(0, 0, 1), 1.0, hit, path, 0));
  EXPECT_NEAR(hit.z, 2, 1e-9);
  EXPECT_EQ(path.GetLeaf(), high);
  // 0.0005 ahead is too close at scale 1, far enough at scale 10.
  ASSERT_TRUE(m.root->IntersectRay(CPoint3d(0.5, 0.5, -0.0005), CUnitVector3d(0, 0, 1), 1.0, hit, path, 0));
  EXPECT_EQ(path.GetLeaf(), high);
  ASSERT_TRUE(m.root->IntersectRay(CPoint3d(0.5, 0.5, -0.0005), CUnitVector3d(0, 0, 1), 10.0, hit, path, 0));
  EXPECT_EQ(path.GetLeaf(), low);
  // Open backwards, the low face behind the origin comes first.
  CBoundedLine3d open = CBoundedLine3d::FromOriginDirection(CPoint3d(0.5, 0.5, 1), CUnitVector3d(0, 0, 1), true, true);
  // The origin at z 1 is equally far from both faces. Since the line is open at both ends, hits
  // are ordered from its far backward side, so the face at z 0 wins over the one at z 2.
  ASSERT_TRUE(m.root->IntersectRay(open, 1.0, hit, path, 0));
  EXPECT_NEAR(hit.z, 0, 1e-9);
  EXPECT_EQ(path.GetLeaf(), low);
  // The segment runs from z 0.5 to z 1.5, between the faces, so neither of them may be reported.
  EXPECT_FALSE(m.root->IntersectRay(Segment(CPoint3d(0.5, 0.5, 0.5), CPoint3d(0.5, 0.5, 1.5)), 1.0, hit, path, 0));
}

TEST(ComponentLine, ALineMissingTheGrownBoxAsksNoElement) {
  Definitions m;
  auto* fake = AddTo(m.root, new FakeElement());
  // This point takes the component's box out to x 2, the side that the two rays below pass on the
  // outside.
  fake->at = CPoint3d(2, 1, 1);
  m.Square(m.root, 0);
  CPoint3d hit;
  CInstancePath path;
  // Within 0.001 of the box: the elements are asked.
  EXPECT_FALSE(m.root->IntersectRay(CPoint3d(2.0005, 0.5, -1), CUnitVector3d(0, 0, 1), 1.0, hit, path, 0));
  EXPECT_EQ(fake->asked, 1);
  // At x 2.01 the ray is 0.01 from the box, beyond the 0.001 allowed, so the count stays at the 1
  // left by the ray at x 2.0005.
  EXPECT_FALSE(m.root->IntersectRay(CPoint3d(2.01, 0.5, -1), CUnitVector3d(0, 0, 1), 1.0, hit, path, 0));
  EXPECT_EQ(fake->asked, 1);
}

// The face sits at z 0 in Inner, is lifted to 5 in Outer, then doubled to 10 and shifted by 10
// along x. The ray at (11, 1) therefore meets it at (0.5, 0.5) in Inner's own coordinates, and the
// hit comes back in the root's.
TEST(ComponentLine, HitsInsideNestedInstancesCarryTheirPath) {
  Definitions m;
  CComponentDefinition* inner = m.Define(u"Inner");
  CFace* face = m.Square(inner, 0);
  CComponentDefinition* outer = m.Define(u"Outer");
  CComponentInstance* near = m.Place(inner, outer, CTransform::Translation(CVector3d(0, 0, 5)));
  CComponentInstance* top =
      m.Place(outer, m.root, CTransform::Translation(CVector3d(10, 0, 0)) * CTransform::ScalingAboutPoint(CPoint3d(), 2, 2, 2));
  CPoint3d hit;
  CInstancePath path;
  ASSERT_TRUE(m.root->IntersectRay(CPoint3d(11, 1, -1), CUnitVector3d(0, 0, 1), 1.0, hit, path, 0));
  EXPECT_TRUE(hit.IsEqual(CPoint3d(11, 1, 10), 1e-9));
  // The path lists the outermost instance first and then goes inwards; the face itself is the leaf
  // and not one of the instances.
  EXPECT_EQ(path.GetInstances(), (std::vector<CDrawingElement*>{top, near}));
  EXPECT_EQ(path.GetLeaf(), face);

  // Hidden instances are passed by only when asked to.
  top->SetHidden(true);
  // The last argument makes the difference: with 1 the hidden instance is skipped and the ray
  // finds nothing, with 0 it is hit as before.
  EXPECT_FALSE(m.root->IntersectRay(CPoint3d(11, 1, -1), CUnitVector3d(0, 0, 1), 1.0, hit, path, 1));
  EXPECT_TRUE(m.root->IntersectRay(CPoint3d(11, 1, -1), CUnitVector3d(0, 0, 1), 1.0, hit, path, 0));
}

TEST(ComponentLine, SegmentsAreBlockedOnlyBeforeTheirEnd) {
  Definitions m;
  CComponentDefinition* definition = m.Define(u"D");
  m.Square(definition, 0);
  CComponentInstance* instance = m.Place(definition, m.root);
  const CPoint3d from(0.5, 0.5, -1);
  EXPECT_FALSE(instance->IsSegmentBlocked(from, CPoint3d(0.5, 0.5, 0)));
  EXPECT_TRUE(instance->IsSegmentBlocked(from, CPoint3d(0.5, 0.5, 1)));
  EXPECT_FALSE(instance->IsSegmentBlocked(from, CPoint3d(0.5, 0.5, -0.5)));
  // This segment crosses z 0 halfway, at (1.75, 1.75), which is outside the square.
  EXPECT_FALSE(instance->IsSegmentBlocked(from, CPoint3d(3, 3, 1)));
}

// A box filter answering what the test decides.
class FakeFilter : public mirova::geometry::IGeomFilter {
 public:
  // Gives both results from one number: for 2 the box passes and is inside, for 1 it passes but is
  // not inside, and for 0 it fails.
  bool TestBox(const CBoundingBox3d&, bool& inside) const override {
    inside = answer == 2;
    return answer != 0;
  }
  bool TouchesBox(const CBoundingBox3d&) const override { return answer != 0; }
  bool TestSegment(const CPoint3d&, const CPoint3d&) const override { return true; }
  bool TestPoint(const CPoint3d&) const override { return true; }
  IGeomFilter* Clone() const override { return new FakeFilter(*this); }
  void Transform(const CTransform&) override {}
  const CPlane3d* GetPlane(int) const override { return nullptr; }
  int answer = 1;  // 0 outside, 1 passes, 2 wholly inside
};

class FilterView : public topologytest::QueryView {
 public:
  // Null is returned for an empty stack and also when a null filter was pushed on top, so both
  // read as having no filter.
  mirova::geometry::IGeomFilter* GetFilter() override { return filters.empty() ? nullptr : filters.back(); }
  void PushFilter(mirova::geometry::IGeomFilter* filter) override { filters.push_back(filter); }
  void PopFilter() override { filters.pop_back(); }
  void PushSectionPlane(CSectionPlane*) override { ++planes; }
  std::vector<mirova::geometry::IGeomFilter*> filters;
  int planes = 0;
};

// With no filter the answer is 1, the same as for a box that passes in part. Wholly inside gives
// -1 and pushes a null filter, so that GetFilter reports none for what lies within; that push is
// still on the stack afterwards and is the caller's to pop.
TEST(ComponentAnnotations, FrustumTestAnswersByTheFilter) {
  Definitions m;
  m.Square(m.root, 0);
  FilterView view;
  EXPECT_EQ(m.root->FrustumTest(&view), 1);
  FakeFilter filter;
  view.filters.push_back(&filter);
  filter.answer = 0;
  EXPECT_EQ(m.root->FrustumTest(&view), 0);
  filter.answer = 1;
  EXPECT_EQ(m.root->FrustumTest(&view), 1);
  EXPECT_EQ(view.filters.size(), 1u);
  filter.answer = 2;
  EXPECT_EQ(m.root->FrustumTest(&view), -1);
  EXPECT_EQ(view.filters, (std::vector<mirova::geometry::IGeomFilter*>{&filter, nullptr}));
}

// With text and dimensions both switched off nothing is drawn and no section plane is pushed. Once
// dimensions are on, the walk reaches the text as well: the fake counts each call whatever the
// options say, so it shows what the component asks and not what would appear.
TEST(ComponentAnnotations, DrawnHereAndInsideInstancesOnlyWhileShown) {
  Definitions m;
  auto* text = AddTo(m.root, new FakeElement(EntityType::kText));
  CComponentDefinition* definition = m.Define(u"D");
  auto* dimension = AddTo(definition, new FakeElement(EntityType::kDimensionLinear));
  m.Place(definition, m.root);
  m.root->SetActiveSectionPlane(m.Plane(m.root, CPlane3d(0, 0, 1, -5)));
  FilterView view;
  view.options.SetSectionDisplayBits(kSectionDisplayCuts, true);
  view.options.SetDisplayText(false);
  view.options.SetDisplayDims(false);
  m.root->DrawAnnotations(&view);
  EXPECT_EQ(text->drawn + dimension->drawn, 0);
  EXPECT_EQ(view.planes, 0);
  view.options.SetDisplayDims(true);
  m.root->DrawAnnotations(&view);
  EXPECT_EQ(text->drawn, 1);
  EXPECT_EQ(dimension->drawn, 1);
  EXPECT_EQ(view.planes, 1);
}

}  // namespace
