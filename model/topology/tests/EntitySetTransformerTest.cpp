/*
 * Checks what moves, and how, when a transform is applied to a set of entities. Each test gives
 * some entities to a transformer, sets its options, applies a transform, and compares positions
 * with worked-out values; the transformer's own records of affected, carried, following and
 * annotation entities are read after applying. The tests cover curves of which a part is given,
 * dimensions, instances glued to a face, and undo. Options have to be set before applying, and one
 * transformer can be applied more than once.
 */
#include "model/topology/entity_set_transformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/geometry/transform.h"
#include "model/components/component_instance.h"
#include "model/core/relationship.h"
#include "model/core/undo_manager.h"
#include "model/operations/anchor_point.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/styles/dimension_linear.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/loop.h"
#include "model/topology/tests/CurveFixtures.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using operationstest::Move;
using operationstest::Wall;
using namespace topologytest;

// An arc that counts how often an end of it was moved.
class CountingArc : public CArcCurve {
 public:
  explicit CountingArc(double radius) : CArcCurve(CPoint3d(), CVector3d(radius, 0, 0), CUnitVector3d(0, 0, 1), 0, kTwoPi) {}
  // Counts the call and passes it on, so the arc is still reshaped as usual while the test learns
  // how many moved ends it was told of.
  void EndMoved(CVertex* vertex, const CPoint3d& old, const CPoint3d& now) override {
    ++calls;
    CArcCurve::EndMoved(vertex, old, now);
  }
  int calls = 0;
};

void ExpectNear(const CPoint3d& actual, const CPoint3d& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
  EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

TEST(EntitySetTransformerTest, APartlyMovedCurveIsReshapedOncePerMovedEnd) {
  Curves t;
  std::vector<double> degrees{0, 30, 60, 90};
  const std::vector<CVertex*> at = t.OnCircle(10, degrees);
  auto* arc = t.Chain(new CountingArc(10), at);
  // The chord shares just the two end vertices with the arc, so giving it moves the ends without
  // giving the curve.
  CEdge* chord = t.Edge(at.front(), at.back());
  std::vector<CPoint3d> before;
  for (CVertex* vertex : at) before.push_back(vertex->GetPosition());

  const CVector3d shift(3, 4, 0);
  EntitySetTransformer transformer(chord);
  transformer.Apply(CTransform::Translation(shift));
  EXPECT_EQ(arc->calls, 2);
  EXPECT_FALSE(transformer.GetAffected().Contains(arc));
  // Both ends land where the transform puts them, once; the inner vertices
  // follow the reshaped arc.
  for (size_t i = 0; i < at.size(); ++i) ExpectNear(at[i]->GetPosition(), before[i] + shift);
  EXPECT_NEAR(arc->GetArc().radius, 10, 1e-9);

  // Without reshaping the arc is left alone and the ends simply move.
  transformer.SetReshapeCurves(false);
  transformer.Apply(CTransform::Translation(shift));
  EXPECT_EQ(arc->calls, 2);
  ExpectNear(at.front()->GetPosition(), before.front() + shift * 2);
  ExpectNear(at[1]->GetPosition(), before[1] + shift);

  // An edge of the curve itself brings the whole chain: it moves rigidly,
  // every vertex once.
  for (size_t i = 0; i < at.size(); ++i) before[i] = at[i]->GetPosition();
  EntitySetTransformer inner(at[1]->FindEdgeTo(at[2]));
  inner.Apply(CTransform::Translation(shift));
  // A curve that moves as a whole is not told of moved ends, so the count stays at 2.
  EXPECT_EQ(arc->calls, 2);
  for (size_t i = 0; i < at.size(); ++i) ExpectNear(at[i]->GetPosition(), before[i] + shift);
  // The centre moved with the first run and with this one, giving (6, 8, 0), while the ends have
  // moved three times.
  ExpectNear(arc->GetArc().center, CPoint3d(0, 0, 0) + shift * 2);  // the run without reshaping left it
}

TEST(EntitySetTransformerTest, AnnotationsMoveWithTheirAttachmentCode) {
  struct Case {
    const char* name;
    bool giveEdge;
    bool giveAttached;
    bool giveLoose;
    int attachedCode;  // 0: not moved
    int looseCode;
  };
  const Case cases[] = {
      {"pulled in by its edge", true, false, false, AnnotationMove::kAttached, 0},
      {"given with its edge", true, true, false, AnnotationMove::kGivenWithGeometry, 0},
      // Anchored at free points, the loose one holds nothing back.
      {"given without the edge", false, true, true, AnnotationMove::kGivenAlone, AnnotationMove::kGivenWithGeometry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testentities::TestModel m;
    auto* a = new CVertex(CPoint3d(0, 0, 0));
    auto* b = new CVertex(CPoint3d(10, 0, 0));
    auto* edge = new CEdge(a, b);
    m.root->AddEntity(edge);
    // Anchored to the edge's vertices, so the edge can pull this dimension in; the loose one has
    // free points and no tie to the edge.
    auto* attached = new CDimensionLinear(AnchorPoint(a), AnchorPoint(b));
    m.root->AddEntity(attached);
    auto* loose = new CDimensionLinear(AnchorPoint(CPoint3d(0, 5, 0)), AnchorPoint(CPoint3d(10, 5, 0)));
    m.root->AddEntity(loose);

    EntitySetTransformer transformer;
    if (c.giveEdge) transformer.Insert(edge);
    if (c.giveAttached) transformer.Insert(attached);
    if (c.giveLoose) transformer.Insert(loose);
    transformer.Apply(CTransform::Translation(CVector3d(0, 0, 2)));
    const auto& annotations = transformer.GetAnnotations();
    // An annotation missing from the map reads as 0, the table's value for one that was not moved.
    const auto code = [&](CEntity* e) { return annotations.count(e) != 0 ? annotations.at(e) : 0; };
    EXPECT_EQ(code(attached), c.attachedCode);
    EXPECT_EQ(code(loose), c.looseCode);
    // Giving the attached dimension alone does not drag the edge's vertices along: in the third
    // case a stays at z = 0.
    EXPECT_DOUBLE_EQ(a->GetPosition().z, c.giveEdge ? 2 : 0);
    EXPECT_DOUBLE_EQ(loose->GetStartPosition().z, c.giveLoose ? 2 : 0);
  }
}

// A window glued to a wall and a sign glued to the window.
struct EntitySetTransformerGluedWall : Wall {
  // The sign is tied to the window by a relationship added by hand and not to the wall, so it can
  // be reached from the face only by way of the window.
  explicit EntitySetTransformerGluedWall(bool withUndo = false) : Wall(withUndo) {
    window = Glue(Window(2, 3), Move(1, 1));
    sign = Place(Window(1, 1, true, false), root, Move(2, 1));
    root->GetRelationshipMap()->AddRelationship(new CRelationship(window, sign));
  }
  CComponentInstance* window;
  CComponentInstance* sign;
};

TEST(EntitySetTransformerTest, CarriedInstancesKeepTheirSizeAndTheirFollowersMoveWithThem) {
  struct Case {
    const char* name;
    int mode;
    CVector3d windowScale;
    CPoint3d windowOrigin;
    CPoint3d signOrigin;
  };
  const Case cases[] = {
      {"carried", 3, {1, 1, 1}, {2, 1, 0}, {3, 1, 0}},
      {"carried in mode 4", 4, {1, 1, 1}, {2, 1, 0}, {3, 1, 0}},
      {"transformed like the geometry", 0, {2, 1, 1}, {2, 1, 0}, {4, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntitySetTransformerGluedWall w;
    EntitySetTransformer transformer(w.face);
    // On a fresh transformer, setting mode 0 answers false, and modes 3 and 4 answer true.
    EXPECT_EQ(transformer.SetMode(c.mode), c.mode != 0);
    transformer.Apply(CTransform::Scaling(2, 1, 1));
    if (c.mode != 0) {
      EXPECT_TRUE(transformer.GetCarried().Contains(w.window));
      // The sign is listed under the window it follows, not among the affected entities.
      EXPECT_FALSE(transformer.GetAffected().Contains(w.sign));
      ASSERT_EQ(transformer.GetFollowers().count(w.window), 1u);
      EXPECT_EQ(transformer.GetFollowers().at(w.window), std::vector<CComponentInstance*>{w.sign});
    }
    for (CComponentInstance* instance : {w.window, w.sign}) {
      const CTransform& placed = instance->GetTransform();
      const CVector3d scale = placed.GetScaleFactors();
      // A follower keeps scale 1 when the window is carried; in mode 0 it takes the same scale as
      // the window.
      const CVector3d expected = instance == w.window || c.mode == 0 ? c.windowScale : CVector3d(1, 1, 1);
      EXPECT_NEAR(scale.x, expected.x, 1e-9);
      EXPECT_NEAR(scale.y, expected.y, 1e-9);
      EXPECT_NEAR(scale.z, expected.z, 1e-9);
      ExpectNear(placed.GetOrigin(), instance == w.window ? c.windowOrigin : c.signOrigin);
    }
    // The face itself is stretched in all three cases, whatever happens to the instances on it.
    EXPECT_NEAR(w.face->GetCachedBounds().xmax, 20, 1e-9);
  }
}

TEST(EntitySetTransformerTest, OneUndoRestoresEveryPosition) {
  EntitySetTransformerGluedWall w(true);
  auto* dimension = new CDimensionLinear(AnchorPoint(CPoint3d(0, 12, 0)), AnchorPoint(CPoint3d(10, 12, 0)));
  w.root->AddEntity(dimension);
  std::vector<CVertex*> corners;
  w.face->GetOuterLoop()->ForEachEdgeUse([&](CEdgeUse* use) {
    corners.push_back(use->GetStartVertex());
    return true;
  });
  std::vector<CPoint3d> before;
  for (CVertex* corner : corners) before.push_back(corner->GetPosition());
  // Copies, not references, because the instances' transforms change below.
  const CTransform windowBefore = w.window->GetTransform();
  const CTransform signBefore = w.sign->GetTransform();

  CUndoManager* undo = g_activeUndoManager;
  ASSERT_NE(undo, nullptr);
  undo->StartOperation(1, u"Move");
  // The window and the sign are not given; they come along through the face, and undo has to
  // restore them as well.
  EntitySetTransformer transformer(std::vector<CEntity*>{w.face, dimension});
  transformer.SetMode(3);
  transformer.Apply(CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(0, 0, 1), 0.5) *
                    CTransform::Scaling(3, 3, 3));
  undo->CommitOperation();
  // Makes sure that something really moved, as the comparisons after the undo would otherwise pass
  // without testing anything.
  ASSERT_FALSE(corners[2]->GetPosition().IsWithin(before[2], 0.1));
  undo->Undo();
  for (size_t i = 0; i < corners.size(); ++i) ExpectNear(corners[i]->GetPosition(), before[i]);
  EXPECT_TRUE(w.window->GetTransform().IsEqual(windowBefore));
  EXPECT_TRUE(w.sign->GetTransform().IsEqual(signBefore));
  ExpectNear(dimension->GetEndPosition(), CPoint3d(10, 12, 0));
}

}  // namespace
