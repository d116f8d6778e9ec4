// The cached bounds of components, their content flags, the bounds of
// instances, and the components' active section planes.
#include "model/components/component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/geometry/transform.h"
#include "common/utils/notification_center.h"
#include "common/utils/parallel_parts.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/construction_line.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/core/layer_manager.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/styles/geom_filter.h"
#include "model/styles/section_plane.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/vertex.h"
#include "model/components/tests/ComponentFixtures.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CGeomFilterAbovePlane;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using componenttest::Definitions;
using testentities::TestModel;
using testentities::TestView;

// An empty box is kept as an inverted range, with the minimum above the maximum. Looking at x is
// enough here, and a box around a single point, where both are equal, does not count as empty.
bool IsEmpty(const CBoundingBox3d& box) { return box.xmin > box.xmax; }

// The limits are given in pairs by axis, minimum before maximum, and compared within 1e-9 so that
// rounding in transforms does not matter.
void ExpectBox(const CBoundingBox3d& box, double xmin, double xmax, double ymin, double ymax, double zmin,
               double zmax) {
  EXPECT_NEAR(box.xmin, xmin, 1e-9);
  EXPECT_NEAR(box.xmax, xmax, 1e-9);
  EXPECT_NEAR(box.ymin, ymin, 1e-9);
  EXPECT_NEAR(box.ymax, ymax, 1e-9);
  EXPECT_NEAR(box.zmin, zmin, 1e-9);
  EXPECT_NEAR(box.zmax, zmax, 1e-9);
}

// Counts "Section Plane Activated" and whether both planes had lost their
// cut by the time it came.
struct ActivationNotices : mirova::IObserver {
  // Registered for as long as the object lives, so a test opens a block around just the calls
  // whose notices it wants to count.
  ActivationNotices() { CNotificationCenter::GetInstance().AddObserver(kSectionPlaneActivatedNotification, this); }
  ~ActivationNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* data) override {
    payloads.push_back(data);
    // The slices are looked at while the notice is being delivered, because afterwards the order
    // of clearing and posting could no longer be seen. One plane that still has its slice turns
    // the result false for good; with no watched planes it stays true.
    for (CSectionPlane* plane : watched) slicesClearedFirst = slicesClearedFirst && !plane->HasSlice();
  }
  std::vector<void*> payloads;
  std::vector<CSectionPlane*> watched;
  bool slicesClearedFirst = true;
};

// --- bounds ---------------------------------------------------------------

TEST(ComponentBoundsTest, AnEmptyComponentAndOneOfSectionPlanesOnly) {
  // Asking for the bounds of an empty component still computes and caches them: the box is empty,
  // yet the bounds count as valid.
  Definitions m;
  CComponentDefinition* empty = m.Define(u"Empty");
  EXPECT_TRUE(IsEmpty(empty->GetBounds()));
  EXPECT_TRUE(empty->AreBoundsValid());
  EXPECT_FALSE(empty->HasUnboundedContent());
  EXPECT_FALSE(empty->HasSectionPlanes());
  EXPECT_TRUE(empty->GetSectionPlanes().empty());

  // Alone, the planes are bounded around the origin: the plane x = 3 adds
  // the origin's projection onto it.
  CComponentDefinition* planes = m.Define(u"Planes");
  CSectionPlane* plane = m.Plane(planes, CPlane3d(1, 0, 0, -3));
  planes->InvalidateBounds();
  ExpectBox(planes->GetBounds(), 0, 3, 0, 0, 0, 0);
  EXPECT_TRUE(planes->HasSectionPlanes());
  EXPECT_FALSE(planes->HasUnboundedContent());
  ASSERT_EQ(planes->GetSectionPlanes().size(), 1u);
  EXPECT_EQ(planes->GetSectionPlanes()[0], plane);
}

// The planes are bounded after everything else, even when listed first:
// the plane adds the projection of the other elements' centre.
TEST(ComponentBoundsTest, SectionPlanesComeLastAndHiddenFacesStillCount) {
  Definitions m;
  CComponentDefinition* definition = m.Define(u"D");
  // The plane is z = 5 and the square covers x 2 to 3, y 0 to 1 at z 0. The square's centre (2.5,
  // 0.5, 0) projects to (2.5, 0.5, 5), so the box reaches z 5 and its centre lies at z 2.5. Were
  // the plane taken first, there would be no centre of the others to project.
  m.Plane(definition, CPlane3d(0, 0, 1, -5));
  CFace* face = m.Square(definition, 0, 2);
  face->SetHidden(true);
  definition->InvalidateBounds();
  ExpectBox(definition->GetBounds(), 2, 3, 0, 1, 0, 5);
  EXPECT_EQ(definition->GetBoundsCenter(), CPoint3d(2.5, 0.5, 2.5));
  EXPECT_TRUE(definition->HasSectionPlanes());
}

// The text sits two levels below the root and the plane one level below. Each flag must rise
// through the instances without setting the other, and a placement made after the flags were read
// must show up in the next answer.
TEST(ComponentBoundsTest, TheFlagsComeThroughNestedDefinitions) {
  Definitions m;
  CComponentDefinition* withText = m.Define(u"Text");
  withText->AddEntity(new CText(u"note", 0, 0));
  CComponentDefinition* withPlane = m.Define(u"Plane");
  m.Plane(withPlane, CPlane3d(0, 0, 1, 0));
  CComponentDefinition* outer = m.Define(u"Outer");
  m.Place(withText, outer);
  CComponentDefinition* plain = m.Define(u"Plain");
  m.Square(plain, 0);

  m.Place(outer, m.root);
  EXPECT_TRUE(m.root->HasUnboundedContent());
  EXPECT_FALSE(m.root->HasSectionPlanes());
  m.Place(withPlane, m.root);
  EXPECT_TRUE(m.root->HasSectionPlanes());
  EXPECT_TRUE(m.root->HasUnboundedContent());
  // Nothing stays set once the content is gone.
  EXPECT_FALSE(plain->HasUnboundedContent());
  // The flags are read before the guide is added, so that the later answer has to come from a
  // fresh computation and not from the one cached here.
  EXPECT_FALSE(plain->HasSectionPlanes());
  auto* guide = new CConstructionLine(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0));
  plain->AddEntity(guide);
  plain->InvalidateBounds();
  EXPECT_TRUE(plain->HasUnboundedContent());
}

// A long list of faces and edges is bounded in parts on two threads; what it
// gives is what one walk gives, to the bit: the first of equal extremes
// stays, so 0 and -0 at the ends of the list come out as one walk meets
// them, a removed element counts for nothing, and an element of another
// kind is taken in its place with its flags.
TEST(ComponentBoundsTest, ALongListBoundedInPartsIsBoundedAsOneWalkBoundsIt) {
  struct Case {
    const char* name;
    double firstX, lastX;
    bool removeOne, text;
  };
  // The zeros differ only in sign, which a plain comparison cannot see. Each case puts one zero at
  // the start of the list and the other at its end, so in a split walk they can fall into
  // different parts.
  const Case cases[] = {{"0 first", 0.0, -0.0, false, false},
                        {"-0 first", -0.0, 0.0, false, false},
                        {"a face removed", 0.0, -0.0, true, false},
                        {"a text among them", -0.0, 0.0, false, true}};
  // The parallel settings are global; they are kept here and restored after the last case.
  const mirova::utils::ParallelSettings before = mirova::utils::GetParallelSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Definitions m;
    CComponentDefinition* definition = m.Define(u"D");
    // The first square lies at z -0.0 and the last at z 0.0 in every case, so zmin must keep its
    // negative sign, while the sign of xmin follows firstX.
    m.Square(definition, -0.0, c.firstX);
    // The largest extents come from the square with i = 40, at z 10 and x 20 to 21. Removing the
    // face at i = 20 or adding the text at i = 30 therefore leaves the expected box unchanged.
    for (int i = 1; i <= 40; ++i) {
      CFace* face = m.Square(definition, 0.25 * i, 0.5 * i);
      if (c.removeOne && i == 20) definition->EraseEntity(face);
      if (c.text && i == 30) definition->AddEntity(new CText(u"note", 0, 0));
    }
    m.Square(definition, 0.0, c.lastX);
    CBoundingBox3d boxes[2];
    bool unbounded[2];
    // The same definition is bounded once with one thread and once with two. It is invalidated
    // before each run, since the second would otherwise just return the cached result of the
    // first.
    for (size_t threads : {1, 2}) {
      mirova::utils::SetParallelSettings({threads, 1});
      definition->InvalidateBounds();
      boxes[threads - 1] = definition->GetBounds();
      unbounded[threads - 1] = definition->HasUnboundedContent();
    }
    // Compared as raw memory because == treats 0 and -0 as equal, and the sign is exactly what a
    // wrong merge order would change.
    EXPECT_EQ(std::memcmp(&boxes[0], &boxes[1], sizeof(CBoundingBox3d)), 0);
    EXPECT_EQ(std::signbit(boxes[1].xmin), std::signbit(c.firstX));
    EXPECT_EQ(std::signbit(boxes[1].zmin), true);
    EXPECT_EQ(unbounded[1], c.text);
    ExpectBox(boxes[1], 0, 21, 0, 1, 0, 10);
  }
  mirova::utils::SetParallelSettings(before);
}

// A definition that extends its bounds marks the holders of its instances
// stale; the holder computing at that moment keeps the flags it gathered.
TEST(ComponentBoundsTest, ANestedComputationKeepsTheHoldersFlags) {
  // The text comes first in the root, so its flag is gathered before the nested definitions are
  // bounded and mark the root stale. The section plane comes later and must add its flag without
  // the first being lost.
  Definitions m;
  m.root->AddEntity(new CText(u"first", 0, 0));
  CComponentDefinition* definition = m.Define(u"D");
  m.Square(definition, 0);
  m.Place(definition, m.root);
  CComponentDefinition* withPlane = m.Define(u"P");
  m.Plane(withPlane, CPlane3d(0, 0, 1, 0));
  m.Place(withPlane, m.root);
  m.Place(definition, m.root, CTransform::Translation(CVector3d(5, 0, 0)));
  // Both definitions are made stale along with the root, so that their bounds have to be computed
  // in the middle of the root's own walk. With cached bounds the nested case would not arise.
  definition->InvalidateBounds();
  withPlane->InvalidateBounds();
  m.root->InvalidateBounds();
  m.root->ComputeBounds();
  EXPECT_TRUE(m.root->AreBoundsValid());
  EXPECT_TRUE(m.root->HasUnboundedContent());
  EXPECT_TRUE(m.root->HasSectionPlanes());
  // Reads the stored box without computing it anew. The second placement shifts the unit square by
  // 5, so its far side is at 6.
  EXPECT_EQ(m.root->GetCachedBounds().xmax, 6.0);
}

TEST(ComponentBoundsTest, ADefinitionPlacedInsideItselfEndsTheDescent) {
  Definitions m;
  CComponentDefinition* definition = m.Define(u"Loop");
  m.Square(definition, 0);
  // The instance is both an entity of the definition and registered as one of its instances, which
  // closes the loop. Each walk that goes down through instances is then tried in turn: cached
  // bounds, extending under a transform, the search for active planes, and visible bounds. Each
  // must end and count the square once.
  auto* self = new CComponentInstance;
  definition->AddEntity(self);
  definition->AddInstance(self);
  definition->InvalidateBounds();
  ExpectBox(definition->GetBounds(), 0, 1, 0, 1, 0, 0);
  CBoundingBox3d box;
  definition->ExtendBounds(CTransform(), box);
  ExpectBox(box, 0, 1, 0, 1, 0, 0);
  EXPECT_FALSE(definition->HasActiveSectionPlaneInHierarchy());
  TestView view;
  ExpectBox(definition->ComputeVisibleBounds(CTransform(), &view), 0, 1, 0, 1, 0, 0);
}

TEST(ComponentBoundsTest, InvalidateBoundsUnlessInside) {
  Definitions m;
  CComponentDefinition* definition = m.Define(u"D");
  CVertex* a = new CVertex(CPoint3d(0, 0, 0));
  CVertex* b = new CVertex(CPoint3d(1, 1, 1));
  definition->AddEntity(new CEdge(a, b));
  // The edge spans the cube from 0 to 1. A point 0.002 inside a side keeps the bounds valid, but
  // one only 0.0005 inside does not, so points close to a side are treated as if they might define
  // it. A point outside, such as z 2, invalidates as well.
  const struct {
    CPoint3d point;
    bool staysValid;
  } cases[] = {
      {CPoint3d(0.5, 0.5, 0.5), true},
      {CPoint3d(0.002, 0.002, 0.002), true},
      {CPoint3d(0.998, 0.998, 0.998), true},
      {CPoint3d(0.0005, 0.5, 0.5), false},
      {CPoint3d(0.5, 0.9995, 0.5), false},
      {CPoint3d(0.5, 0.5, 2), false},
  };
  for (const auto& c : cases) {
    // Computes the bounds again, since the previous case may have left them invalid and each case
    // must start from valid ones.
    definition->GetBounds();
    definition->InvalidateBoundsUnlessInside(c.point);
    EXPECT_EQ(definition->AreBoundsValid(), c.staysValid) << c.point.x << " " << c.point.y << " " << c.point.z;
  }
  // The centre follows a moved vertex once the bounds are computed again.
  b->SetPosition(CPoint3d(3, 1, 1));
  // With the vertex at (3, 1, 1) the box runs from the origin to there, which puts the centre at
  // (1.5, 0.5, 0.5).
  definition->InvalidateBounds();
  EXPECT_EQ(definition->GetBoundsCenter(), CPoint3d(1.5, 0.5, 0.5));
}

TEST(ComponentBoundsTest, InstancesBoundTheirDefinitionUnderThePlacement) {
  Definitions m;
  CComponentDefinition* definition = m.Define(u"D");
  m.Square(definition, 0);
  CComponentInstance* instance = m.Place(definition, m.root, CTransform::Translation(CVector3d(10, 0, 0)));
  CBoundingBox3d box;
  instance->ExtendBounds(box);
  ExpectBox(box, 10, 11, 0, 1, 0, 0);
  CBoundingBox3d moved;
  // The given transform is applied on top of the instance's own placement, so the square keeps its
  // shift of 10 in x and gains 2 in z.
  instance->ExtendBounds(CTransform::Translation(CVector3d(0, 0, 2)), moved);
  ExpectBox(moved, 10, 11, 0, 1, 2, 2);
  ExpectBox(m.root->GetBounds(), 10, 11, 0, 1, 0, 0);

  // Turned any way about z, the square's far corner sweeps a radius of sqrt(2).
  definition->GetBehavior()->SetAlwaysFaceCamera(true);
  CBoundingBox3d facing;
  instance->ExtendBounds(facing);
  const double r = std::sqrt(2.0);
  // The turning is about the instance's origin at x 10, not about the middle of the square, so the
  // box is symmetric around (10, 0). Its z range stays flat because only turns about z are allowed
  // for.
  ExpectBox(facing, 10 - r, 10 + r, -r, r, 0, 0);

  // An empty definition is the origin of its axes.
  CComponentDefinition* empty = m.Define(u"Empty");
  empty->SetAxesTransform(CTransform::Translation(CVector3d(1, 2, 3)));
  // The axes origin (1, 2, 3) is moved by the placement's 1 in z, so the box shrinks to the single
  // point (1, 2, 4) instead of being empty.
  CComponentInstance* marker = m.Place(empty, m.root, CTransform::Translation(CVector3d(0, 0, 1)));
  CBoundingBox3d point;
  marker->ExtendBounds(point);
  ExpectBox(point, 1, 1, 2, 2, 4, 4);
}

TEST(ComponentBoundsTest, InstancesPassGeomFilters) {
  Definitions m;
  // Both definitions span z 0 to 0.5; one through a second square, the other
  // through a section plane, which widens its box by a tenth of its diagonal
  // (1.5): up to z 0.65.
  CComponentDefinition* squares = m.Define(u"Squares");
  m.Square(squares, 0);
  m.Square(squares, 0.5);
  CComponentDefinition* sectioned = m.Define(u"Sectioned");
  m.Square(sectioned, 0);
  m.Plane(sectioned, CPlane3d(0, 0, 1, -0.5));
  CComponentDefinition* annotated = m.Define(u"Annotated");
  m.Square(annotated, 0);
  annotated->AddEntity(new CText(u"note", 0, 0));
  CComponentInstance* a = m.Place(squares, m.root);
  CComponentInstance* b = m.Place(sectioned, m.root);
  CComponentInstance* c = m.Place(annotated, m.root);
  CComponentInstance* raised = m.Place(squares, m.root, CTransform::Translation(CVector3d(0, 0, 1)));

  // The plane is z = 0.6. The plain squares end at 0.5 and fail, the sectioned ones pass through
  // their widened box, and the raised copy starts at z 1. The annotated instance lies flat at z 0
  // and passes only because its text makes its content unbounded.
  CGeomFilterAbovePlane above(CPlane3d(0, 0, 1, -0.6));
  EXPECT_FALSE(a->PassesGeomFilter(&above));
  EXPECT_TRUE(b->PassesGeomFilter(&above));
  EXPECT_TRUE(c->PassesGeomFilter(&above));
  EXPECT_TRUE(raised->PassesGeomFilter(&above));
  // Without a filter everything passes, including the instance that was just rejected.
  EXPECT_TRUE(a->PassesGeomFilter(nullptr));
}

TEST(ComponentBoundsTest, VisibleBoundsLeaveOutWhatTheViewHides) {
  Definitions m;
  TestView view;
  CComponentDefinition* definition = m.Define(u"D");
  m.Square(definition, 0);
  CComponentInstance* instance = m.Place(definition, m.root, CTransform::Translation(CVector3d(0, 5, 0)));
  // Each edge lies beyond the instance on its own side, x 7 to 8 and x -4 to -3, so the x limits
  // alone tell which of them was counted.
  CEdge* hidden = m.Edge(m.root, CPoint3d(7, 0, 0), CPoint3d(8, 1, 0));
  hidden->SetHidden(true);
  CLayer* tag = m.Layers().CreateNamedLayer(u"Off");
  CEdge* tagged = m.Edge(m.root, CPoint3d(-4, 0, 0), CPoint3d(-3, 1, 0));
  tagged->SetLayer(tag);
  m.Plane(m.root, CPlane3d(0, 0, 1, -1));
  tag->SetHiddenFlag(true);

  // The plane adds the centre of the rest projected onto z = 1.
  ExpectBox(m.root->ComputeVisibleBounds(CTransform(), &view), 0, 1, 5, 6, 0, 1);
  // The option brings back the hidden edge, stretching x to 8 and y down to 0. The edge on the
  // switched-off tag is still left out, or xmin would be -4.
  view.options.SetDrawHiddenGeometry(true);
  ExpectBox(m.root->ComputeVisibleBounds(CTransform(), &view), 0, 8, 0, 6, 0, 1);
  // A hidden instance is left out even while hidden geometry is drawn, so only the hidden edge and
  // the plane remain. Both are moved up by 1: the edge to z 1 and the plane's contribution to z 2.
  instance->SetHidden(true);
  ExpectBox(m.root->ComputeVisibleBounds(CTransform::Translation(CVector3d(0, 0, 1)), &view), 7, 8, 0, 1, 1, 2);
  // The cached bounds count everything.
  ExpectBox(m.root->GetBounds(), -4, 8, 0, 6, 0, 1);
}

// --- section planes -------------------------------------------------------

TEST(ComponentSectionPlaneTest, ActivationClearsBothSlicesRecordsAndPosts) {
  Definitions m(true);
  UndoRecordingEnabler recording;
  CSectionPlane* first = m.Plane(m.root, CPlane3d(0, 0, 1, 0));
  CSectionPlane* second = m.Plane(m.root, CPlane3d(1, 0, 0, 0));
  m.Square(m.root, 0);
  // Both planes are given a slice after this activation, so that the later switch has two slices
  // to clear: that of the plane losing its role and that of the one gaining it.
  m.root->SetActiveSectionPlane(first);
  first->EnsureSlice();
  second->EnsureSlice();
  ASSERT_TRUE(first->HasSlice());

  {
    ActivationNotices notices;
    topologytest::Notices changes;
    // Activating the plane that is already active does nothing: no notice, no recorded change, and
    // the slice is kept.
    m.root->SetActiveSectionPlane(first);
    EXPECT_TRUE(notices.payloads.empty());
    EXPECT_EQ(changes.ChangesOf(m.root), 0);
    EXPECT_TRUE(first->HasSlice());
  }
  CUndoManager& undo = *m.model.GetUndoManager();
  // The switch is made inside an operation so that it is recorded; the undo further down must
  // bring back the first plane.
  undo.StartOperation(1, u"Activate");
  {
    ActivationNotices notices;
    notices.watched = {first, second};
    topologytest::Notices changes;
    // One notice is expected, carrying the component and not the plane, and by the time it arrives
    // both slices must be gone.
    m.root->SetActiveSectionPlane(second);
    ASSERT_EQ(notices.payloads.size(), 1u);
    EXPECT_EQ(notices.payloads[0], m.root);
    EXPECT_TRUE(notices.slicesClearedFirst);
    EXPECT_EQ(changes.ChangesOf(m.root), 1);
  }
  undo.CommitOperation();
  EXPECT_EQ(m.root->GetActiveSectionPlane(), second);
  undo.Undo();
  EXPECT_EQ(m.root->GetActiveSectionPlane(), first);
  undo.ClearHistory();
}

TEST(ComponentSectionPlaneTest, TheActivePlaneAsTheOptionsAndItsParentAllow) {
  Definitions m;
  CSectionPlane* plane = m.Plane(m.root, CPlane3d(0, 0, 1, 0));
  m.root->SetActiveSectionPlane(plane);
  CRenderingOptions options;
  EXPECT_EQ(m.root->GetActiveSectionPlane(&options), plane);
  // Turning off the display of cuts hides the active plane only from callers that pass the
  // options; the component's own setting is untouched.
  options.SetSectionDisplayBits(kSectionDisplayCuts, false);
  EXPECT_EQ(m.root->GetActiveSectionPlane(&options), nullptr);
  EXPECT_EQ(m.root->GetActiveSectionPlane(), plane);

  // Out of the component, the plane no longer counts; the reference stays.
  m.root->Remove(plane);
  EXPECT_EQ(m.root->GetActiveSectionPlane(), nullptr);
  EXPECT_FALSE(m.root->HasActiveSectionPlaneInHierarchy());
  // Removing the plane takes it out of the component without destroying it, so the same object can
  // go back in. It is active again without another call to SetActiveSectionPlane.
  m.root->Add(plane);
  EXPECT_EQ(m.root->GetActiveSectionPlane(), plane);
}

TEST(ComponentSectionPlaneTest, AnActivePlaneIsFoundThroughInstances) {
  Definitions m;
  CComponentDefinition* inner = m.Define(u"Inner");
  CSectionPlane* plane = m.Plane(inner, CPlane3d(0, 0, 1, 0));
  CComponentDefinition* outer = m.Define(u"Outer");
  m.Place(inner, outer);
  m.Place(outer, m.root);
  // The root has a plane of its own that is never activated, which shows that merely holding a
  // plane does not count as having an active one.
  m.Plane(m.root, CPlane3d(1, 0, 0, 0));
  EXPECT_FALSE(m.root->HasActiveSectionPlaneInHierarchy());
  inner->SetActiveSectionPlane(plane);
  // The two questions differ: the first looks only at the component's own active plane, the second
  // also goes down through instances, here through the outer definition to the inner one.
  EXPECT_EQ(m.root->GetActiveSectionPlane(), nullptr);
  EXPECT_TRUE(m.root->HasActiveSectionPlaneInHierarchy());
  EXPECT_TRUE(outer->HasActiveSectionPlaneInHierarchy());
}

TEST(ComponentSectionPlaneTest, CopiedPlanesBelongToTheTargetOutsideItsEntities) {
  Definitions m;
  CComponentDefinition* source = m.Define(u"Source");
  m.Square(source, 0);
  CSectionPlane* a = m.Plane(source, CPlane3d(0, 0, 1, -0.5));
  m.Plane(source, CPlane3d(1, 0, 0, -0.25));
  // The active plane is z = 0.5. Its copy must become the target's active plane, recognised below
  // by its d of -0.5, while being a different object.
  source->SetActiveSectionPlane(a);
  CComponentDefinition* target = m.Define(u"Target");
  m.Square(target, 0, 3);

  CComponent::CopySectionPlanes(target, source);
  EXPECT_TRUE(target->HasSectionPlanes());
  CSectionPlane* active = target->GetActiveSectionPlane();
  ASSERT_NE(active, nullptr);
  EXPECT_NE(active, a);
  EXPECT_EQ(active->GetParent(), target);
  EXPECT_EQ(active->GetPlane().d, -0.5);
  EXPECT_FALSE(active->HasSlice());
  EXPECT_FALSE(target->Contains(active));
  ASSERT_EQ(target->GetSectionPlanes().size(), 2u);
  // The copies are reported as the target's section planes and name it as their parent, yet
  // neither component lists them among its entities. Code that walks the entities of the target
  // will not meet them.
  for (CSectionPlane* copy : target->GetSectionPlanes()) {
    EXPECT_FALSE(target->Contains(copy));
    EXPECT_FALSE(source->Contains(copy));
  }
  // The square's face and its four edges; the two copied planes add nothing to the count.
  EXPECT_EQ(target->Count(), 5);
  // The rectangle spans the target's box seen in the plane.
  EXPECT_NEAR(active->GetBoundsRectangle().xmax - active->GetBoundsRectangle().xmin, 1.0, 1e-9);
}

}  // namespace
