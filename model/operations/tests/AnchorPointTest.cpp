/*
 * Checks how an AnchorPoint finds its position on model geometry, answers changes to that
 * geometry, and is stored and repaired. Tests build the Anchors fixture, make anchors from its
 * entities and compare positions, kinds, leaves and paths. In the event, regrouping and validity
 * tests an Owner element carries the anchor: Attach registers it in the model's back-reference
 * map, notifications reach the anchor through the owner, and ExpectRegistration compares that map
 * with the anchor's paths. The archive tests write records through Stored, which maps the same
 * entities before writing and before reading. Cached positions matter throughout: an anchor that
 * loses its geometry becomes a plain point where it was last computed.
 */
#include "model/operations/anchor_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "common/serialization/tests/archive_test_support.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/components/definition_list.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/core/back_reference_map.h"
#include "model/core/entity_set.h"
#include "model/core/tests/TestModel.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/styles/section_plane.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::mfc::CArchive;
using mirova::serialization::testing::Doubles;
using mirova::serialization::testing::Int32;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::Store;

// An annotation of the tests' own: it holds one anchor and passes it what
// the model tells it about the anchored geometry.
class Owner : public CDrawingElement {
 public:
  // Keeps the anchor's return values in order of arrival, so a test can look at the latest one
  // with back() after raising an event.
  void OnReferenceEvent(int code, CEntity* entity, void* data) override {
    answers.push_back(anchor.OnReferenceEvent(this, code, entity, data));
  }
  // Takes the owner out of the back references when it is erased, so the anchored entities do not
  // go on listing an element that is gone.
  void OnErase() override { anchor.RemoveDependant(this); }
  // Swaps the anchor while keeping the map in step. RemoveDependant is given only the owner and so
  // works from the anchor's current paths. It must therefore run before the assignment, otherwise
  // the entities of the former anchor would keep listing the owner and ExpectRegistration would
  // fail.
  void Attach(const AnchorPoint& with) {
    anchor.RemoveDependant(this);
    anchor = with;
    anchor.AddDependant(this);
  }
  AnchorPoint anchor;
  std::vector<bool> answers;
};

// Compares axis by axis, so the tolerance limits each coordinate and not the distance. A NaN
// coordinate fails, and a tolerance of 0 asks for equal values.
void ExpectNear(const CPoint3d& actual, const CPoint3d& expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Entries go from the outermost instance down to the leaf: Path({outer, partEdge}) reaches
// partEdge through outer. A path that holds only a component instance has no leaf, which the
// instance origin cases and the broken path cases rely on.
CInstancePath Path(std::initializer_list<CEntity*> entries) {
  CInstancePath path;
  for (CEntity* entry : entries) path.Push(entry);
  return path;
}

// The root holds an edge (0,0,0)-(4,0,0), a 2 x 2 square face at z = 0, a
// guide line and point, a section plane and the owner; `outer` places the
// definition `part` (an edge like the root's) translated by (0, 10, 0), and
// `image` shows a 640 x 480 picture raised by 1.
struct Anchors : testentities::TestModel {
  Anchors() {
    edge = AddEdge(root, V(0, 0, 0), V(4, 0, 0));
    square = AddFace(root, {V(0, 0, 0), V(2, 0, 0), V(2, 2, 0), V(0, 2, 0)});
    guideLine = new CConstructionLine(CPoint3d(0, 0, 5), CUnitVector3d(1, 0, 0));
    root->AddEntity(guideLine);
    guidePoint = new CConstructionPoint(CPoint3d(1, 1, 1));
    root->AddEntity(guidePoint);
    section = new CSectionPlane;
    section->SetPlane(CPlane3d(-1, 0, 0, 1));  // x = 1, facing -x
    root->AddEntity(section);
    // The arc is put into no component, so nothing else in the fixture disposes of it and the
    // destructor erases it.
    arc = new CArcCurve(CPoint3d(5, 5, 0), CVector3d(1, 0, 0), CUnitVector3d(0, 0, 1), 0, 1);
    part = Define(u"Part", DefinitionKind::kComponent);
    partEdge = AddEdge(part, V(0, 0, 0), V(4, 0, 0));
    outer = Place(part, root, CTransform::Translation(CVector3d(0, 10, 0)));
    picture = Define(u"Picture", DefinitionKind::kImage);
    // The face has to be in the definition before GetImageFace below can return it to receive the
    // material.
    AddFace(picture, {V(0, 0, 0), V(640, 0, 0), V(640, 480, 0), V(0, 480, 0)});
    material = new CMaterial;
    auto* texture = new CTexture;
    // The texture scale repeats the size of the face, 640 by 480, so one picture unit is one unit
    // of the definition.
    texture->SetXScale(640);
    texture->SetYScale(480);
    material->SetTexture(texture);
    CImage::GetImageFace(picture)->SetMaterial(material);
    // The cast is unchecked. It relies on a definition of kind kImage creating a CImage when asked
    // for an instance.
    image = static_cast<CImage*>(Place(picture, root, CTransform::Translation(CVector3d(0, 0, 1))));
    owner = new Owner;
    root->AddEntity(owner);
  }
  // The material comes off the face before it is erased, so the face never points at an erased
  // material while the model is torn down afterwards.
  ~Anchors() {
    CImage::GetImageFace(picture)->SetMaterial(nullptr);
    material->Erase();
    arc->Erase();
  }
  static CVertex* V(double x, double y, double z) { return new CVertex(CPoint3d(x, y, z)); }
  static CEdge* AddEdge(CComponent* holder, CVertex* a, CVertex* b) { return operationstest::AddEdge(holder, a, b); }
  static CFace* AddFace(CComponent* holder, const std::vector<CVertex*>& at) {
    return operationstest::AddFace(holder, at);
  }
  // Adds the definition to the root's list, which makes it part of the model, and leaves it empty
  // for the caller to fill.
  CComponentDefinition* Define(const char16_t* name, int32_t kind) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(name, kind);
    root->GetDefinitionList()->Add(definition);
    return definition;
  }
  // The instance joins its holder first and is moved afterwards. The transform is relative to the
  // holder, so partEdge placed by outer runs from (0, 10, 0) to (4, 10, 0).
  static CComponentInstance* Place(CComponentDefinition* definition, CComponent* holder, const CTransform& at) {
    CComponentInstance* instance = definition->CreateInstance();  // listed by the definition
    holder->AddEntity(instance);
    instance->SetTransform(at);
    return instance;
  }
  // The owner is listed under each entity as often as the anchor's paths
  // hold it (a group opening both paths twice), and under nothing else.
  void ExpectRegistration() {
    // Compares in both directions. The first loop walks the targets the map knows and counts how
    // often the owner is listed against how often the paths hold that target, which finds stale
    // and surplus entries. With a group opening both paths both counts are 2.
    CBackReferenceMap* map = model.GetBackReferenceMap();
    std::unique_ptr<CBackReferenceMatchIterator> targets(map->NewMatchIterator(nullptr));
    CEntity* target = nullptr;
    while (targets->Next(target)) {
      int listed = 0;
      for (CEntity* referrer : map->FindEntry(target)->referrers) listed += referrer == owner;
      int entries = 0;
      // The index runs up to and including the instance count, because the leaf sits just after
      // the last instance.
      for (const CInstancePath* path : {&owner->anchor.GetFirstPath(), &owner->anchor.GetSecondPath()})
        for (int index = 0; index <= path->GetInstanceCount(); ++index) entries += path->GetEntryAt(index) == target;
      EXPECT_EQ(listed, entries) << "entity of type " << target->GetType();
    }
    // The loop above cannot see a target that is missing from the map, so the entities the anchor
    // itself reports are looked up here one by one.
    CEntitySet referenced;
    owner->anchor.CollectReferenced(referenced, true);
    for (CEntity* entity : referenced) EXPECT_TRUE(map->HasReferences(entity, owner));
  }
  // The square's corners on the line x = from move to x = to.
  void MoveSquareSide(double from, double to) {
    square->GetOuterLoop()->ForEachEdgeUse([&](CEdgeUse* use) {
      CVertex* corner = use->GetStartVertex();
      const CPoint3d p = corner->GetPosition();
      if (p.x == from) corner->SetPosition(CPoint3d(to, p.y, p.z));
      // Returning true keeps the walk going to the next edge use; a side has two corners, so
      // stopping at the first would skew the face.
      return true;
    });
  }

  CEdge* edge;
  CFace* square;
  CConstructionLine* guideLine;
  CConstructionPoint* guidePoint;
  CSectionPlane* section;
  CArcCurve* arc;
  CComponentDefinition* part;
  CEdge* partEdge;
  CComponentInstance* outer;
  CComponentDefinition* picture;
  CMaterial* material;
  CImage* image;
  Owner* owner;
  // What a test made on the way.
  CEntity* made = nullptr;
};

// Runs a table of anchors of different kinds against their expected positions, then looks at the
// stored parameters, the edit path and an image that lost its definition.
TEST(AnchorPointTest, PositionsByKind) {
  Anchors m;
  // Set takes kind, parameters and paths as they are, so it can build what the constructors used
  // here do not: paths through an instance, and leaves that do not fit the kind.
  auto set = [](int32_t kind, CPoint3d params, CInstancePath first, CInstancePath second = {}) {
    AnchorPoint anchor;
    anchor.Set(kind, params, first, second);
    return anchor;
  };
  // The five edges are placed against the root edge on the x axis. This one crosses it at x = 1, a
  // quarter of its length of 4, which is the fraction 0.25 expected further down.
  auto* crossing = Anchors::AddEdge(m.root, Anchors::V(1, -1, 0), Anchors::V(1, 1, 0));
  auto* parallel = Anchors::AddEdge(m.root, Anchors::V(0, 1, 0), Anchors::V(4, 1, 0));
  // Passes 0.01 above the root edge, which is too far to count as a meeting, so the anchor falls
  // back to the origin.
  auto* skew = Anchors::AddEdge(m.root, Anchors::V(3, -1, 0.01), Anchors::V(3, 1, 0.01));
  // Passes 0.0005 above the root edge, which is still accepted. The result lies halfway between
  // the two lines, at z = 0.00025.
  auto* nearly = Anchors::AddEdge(m.root, Anchors::V(2, -1, 0.0005), Anchors::V(2, 1, 0.0005));
  // Stands upright through the square, so it pierces the face at (1, 1.5, 0).
  auto* upright = Anchors::AddEdge(m.root, Anchors::V(1, 1.5, -1), Anchors::V(1, 1.5, 1));
  // The anchor is made by a function and not stored, so it is built inside the loop where the
  // trace already names the case.
  struct Case {
    const char* name;
    std::function<AnchorPoint()> make;
    CPoint3d expected;
  };
  // Parameters are relative to the geometry and instances are applied afterwards: 0.25 along an
  // edge of length 4 is x = 1, and outer adds 10 in y, giving (1, 10, 0). Anchors whose leaf is
  // missing or does not fit the kind fall back to the origin of their instances, (0, 10, 0) below
  // outer and (0, 0, 0) without instances.
  const Case cases[] = {
      {"none", [] { return AnchorPoint(); }, {0, 0, 0}},
      {"point", [] { return AnchorPoint(CPoint3d(1, 2, 3)); }, {1, 2, 3}},
      {"vertex", [&] { return AnchorPoint(m.edge->GetEndVertex()); }, {4, 0, 0}},
      {"guide point", [&] { return AnchorPoint(m.guidePoint); }, {1, 1, 1}},
      {"edge midpoint", [&] { return AnchorPoint(m.edge); }, {2, 0, 0}},
      {"on edge", [&] { return AnchorPoint(m.edge, CPoint3d(1, 0.5, 0)); }, {1, 0, 0}},
      {"on edge in the instance", [&] { return set(AnchorPoint::kOnEdge, {0.25, 0, 0}, Path({m.outer, m.partEdge})); },
       {1, 10, 0}},
      {"on guide line", [&] { return AnchorPoint(m.guideLine, CPoint3d(3, 1, 5)); }, {3, 0, 5}},
      {"on face", [&] { return AnchorPoint(m.square, CPoint3d(0.5, 1.5, 0)); }, {0.5, 1.5, 0}},
      // The picture's definition measures in pixels.
      {"on image", [&] { return AnchorPoint(m.image, CPoint3d(320, 120, 0)); }, {320, 120, 1}},
      {"two edges", [&] { return AnchorPoint(m.edge, crossing); }, {1, 0, 0}},
      {"two edges within the tolerance", [&] { return AnchorPoint(m.edge, nearly); }, {2, 0, 0.00025}},
      {"parallel edges", [&] { return AnchorPoint(m.edge, parallel); }, {0, 0, 0}},
      {"edges too far apart", [&] { return AnchorPoint(m.edge, skew); }, {0, 0, 0}},
      {"edge and face", [&] { return AnchorPoint(upright, m.square); }, {1, 1.5, 0}},
      // The stored place (0.5, 1.5) goes to the nearest point of the cut x = 1.
      {"face and section", [&] { return set(AnchorPoint::kIntersection, {0.25, 0.75, 0}, Path({m.square}), Path({m.section})); },
       {1, 1.5, 0}},
      {"edge and section", [&] { return AnchorPoint(m.edge, m.section); }, {1, 0, 0}},
      {"section and face", [&] { return AnchorPoint(m.section, m.square); }, {1, 0, 0}},
      {"arc centre", [&] { return AnchorPoint(m.arc); }, {5, 5, 0}},
      {"on section plane", [&] { return AnchorPoint(m.section, CPoint3d(7, 2, 3)); }, {1, 2, 3}},
      {"instance origin, no instances", [] { return AnchorPoint(CInstancePath(), CPoint3d(7, 8, 9)); }, {7, 8, 9}},
      {"instance origin", [&] { return AnchorPoint(Path({m.outer}), CPoint3d(1, 1, 1)); }, {0, 10, 0}},
      {"missing leaf", [&] { return set(AnchorPoint::kVertex, {}, Path({m.outer})); }, {0, 10, 0}},
      {"wrong leaf", [&] { return set(AnchorPoint::kVertex, {}, Path({m.outer, m.partEdge})); }, {0, 10, 0}},
      {"wrong leaf, no instances", [&] { return set(AnchorPoint::kOnFace, {0.5, 0.5, 0}, Path({m.edge})); }, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnchorPoint anchor = c.make();
    // GetPosition must come first: it computes the position, and the cached one is then expected
    // to hold the same value.
    ExpectNear(anchor.GetPosition(), c.expected);
    ExpectNear(anchor.GetCachedPosition(), c.expected);
  }

  // The fraction along the first edge where it meets the second.
  EXPECT_NEAR(AnchorPoint(m.edge, crossing, AnchorPoint::WithFraction{}).GetParams().x, 0.25, 1e-12);
  // The place on the face where it meets the section along a line.
  const AnchorPoint onCut(m.square, m.section, CPoint3d(1, 1, 0));
  // The given place (1, 1, 0) lies on the cut x = 1 and halfway across the 2 x 2 square in both
  // directions, hence (0.5, 0.5).
  ExpectNear(onCut.GetParams(), CPoint3d(0.5, 0.5, 0));

  // On the edit path the instance origin is where its definition is edited.
  m.part->SetEditTransform(CTransform::Translation(CVector3d(0, 20, 0)));
  // Setting the edit transform alone changes nothing. While outer is not on the edit path, its own
  // transform still decides and gives y = 10.
  AnchorPoint origin(Path({m.outer}), CPoint3d());
  ExpectNear(origin.GetPosition(), CPoint3d(0, 10, 0));
  // With outer on the edit path the definition's edit transform takes over and y becomes 20. The
  // pop matters, because the checks that follow use the same model.
  m.model.PushEditPath(m.outer);
  ExpectNear(origin.GetPosition(), CPoint3d(0, 20, 0));
  m.model.PopEditPath();

  // An image without a definition keeps its place.
  AnchorPoint onImage(m.image, CPoint3d(320, 120, 0));
  // Called for its effect: it fills the cache with (320, 120, 1) while the image still has its
  // definition.
  onImage.GetPosition();
  m.image->SetDefinition(nullptr);
  // Moves the image so that a recomputed position would differ from the cached one. Without this
  // the check could pass for the wrong reason.
  m.image->SetTransform(CTransform::Translation(CVector3d(9, 9, 9)));
  ExpectNear(onImage.GetPosition(), CPoint3d(320, 120, 1));
  // Gives the image its definition back, so the fixture is torn down in the state it was built in.
  m.image->SetDefinition(m.picture);
}

TEST(AnchorPointTest, AFaceAnchorKeepsItsRelativePlaceAndDegenerateFacesStayFinite) {
  Anchors m;
  AnchorPoint anchor(m.square, CPoint3d(0.5, 1.5, 0));
  // The parameters are fractions of the face's extent: 0.5 / 2 = 0.25 and 1.5 / 2 = 0.75.
  ExpectNear(anchor.GetParams(), CPoint3d(0.25, 0.75, 0));
  // The face moves (and grows along x): the anchor keeps (u, v).
  std::vector<CVertex*> corners;
  // The corners are gathered first and moved afterwards, so the loop is not walked while its
  // vertices change.
  m.square->GetOuterLoop()->ForEachEdgeUse([&](CEdgeUse* use) {
    corners.push_back(use->GetStartVertex());
    return true;
  });
  for (CVertex* corner : corners) {
    const CPoint3d p = corner->GetPosition();
    // The x range 0 to 2 becomes 5 to 9, so the width is now 4. With u = 0.25 the anchor lands at
    // 5 + 0.25 * 4 = 6, and y stays at 0.75 * 2 = 1.5.
    corner->SetPosition(CPoint3d(p.x * 2 + 5, p.y, p.z));
  }
  ExpectNear(anchor.GetPosition(), CPoint3d(6, 1.5, 0));

  // A face with no height (its corners on a line), and one whose first side
  // has no length: finite (u, v) and positions.
  CFace* flat = Anchors::AddFace(m.root, {Anchors::V(10, 0, 0), Anchors::V(12, 0, 0), Anchors::V(11, 0, 0)});
  // Corners on one line define no normal, so the plane is given by hand; the same holds for the
  // tests of finite values below, which should depend on the extents only.
  flat->SetPlane(CPlane3d(0, 0, 1, 0));
  AnchorPoint onFlat(flat, CPoint3d(11, 0.5, 0));
  EXPECT_TRUE(std::isfinite(onFlat.GetParams().x) && std::isfinite(onFlat.GetParams().y));
  // The width runs from 10 to 12, so x = 11 gives u = 0.5. The height is zero, and v becomes 0
  // instead of the result of a division by zero. The offset of 0.5 in y is lost, and the position
  // comes out on the line.
  ExpectNear(onFlat.GetParams(), CPoint3d(0.5, 0, 0));
  ExpectNear(onFlat.GetPosition(), CPoint3d(11, 0, 0));
  // Two separate vertices share the place (20, 0, 0), so the first side has zero length and offers
  // no direction for the u axis.
  CVertex* same = Anchors::V(20, 0, 0);
  CFace* pinched = Anchors::AddFace(m.root, {same, Anchors::V(20, 0, 0), Anchors::V(21, 1, 0)});
  pinched->SetPlane(CPlane3d(0, 0, 1, 0));
  AnchorPoint onPinched(pinched, CPoint3d(20.5, 0.5, 0));
  // Only finite values are asked for, because a face without a first direction has no single right
  // answer.
  const CPoint3d p = onPinched.GetPosition();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));

  // A damaged stored point never reaches the cache.
  AnchorPoint damaged;
  // One NaN coordinate spoils the whole point: the anchor reports the origin, not a point with the
  // other two coordinates kept.
  damaged.Set(AnchorPoint::kPoint, CPoint3d(NAN, 0, 0), {}, {});
  ExpectNear(damaged.GetPosition(), CPoint3d(0, 0, 0));
}

TEST(AnchorPointTest, QueriesOfPlanesLinesAndReferences) {
  Anchors m;
  AnchorPoint onFace;
  // The square lies in the root and not in part, yet the query simply applies outer to it.
  // Validity of paths is a separate question, asked by CheckValidity.
  onFace.Set(AnchorPoint::kOnFace, {0.5, 0.5, 0}, Path({m.outer, m.square}), {});
  EXPECT_TRUE(onFace.HasPlane());
  // z = 0 placed by the instance is still z = 0.
  const CPlane3d facePlane = onFace.GetPlane();
  // The absolute value is taken because the direction in which the face's normal points does not
  // matter here.
  EXPECT_NEAR(std::fabs(facePlane.c), 1, 1e-12);
  EXPECT_NEAR(facePlane.d, 0, 1e-12);
  const AnchorPoint onImage(m.image, CPoint3d());
  // The image is raised by 1, so its plane is z - 1 = 0 and d is -1.
  EXPECT_NEAR(onImage.GetPlane().d, -1, 1e-12);
  EXPECT_FALSE(AnchorPoint(m.edge).HasPlane());
  // An anchor without a plane still returns one, whose c is 1, so callers have to ask HasPlane to
  // tell the two situations apart.
  EXPECT_EQ(AnchorPoint(m.edge).GetPlane().c, 1);

  AnchorPoint onEdge;
  onEdge.Set(AnchorPoint::kOnEdge, {0.5, 0, 0}, Path({m.outer, m.partEdge}), {});
  EXPECT_TRUE(onEdge.HasReferenceLine());
  const CLine3d line = onEdge.GetReferenceLine();
  // The line starts at the edge's start vertex moved by outer, from (0, 0, 0) to (0, 10, 0). The
  // direction is not changed by a translation.
  ExpectNear(line.origin, CPoint3d(0, 10, 0));
  EXPECT_NEAR(line.direction.x, 1, 1e-12);
  AnchorPoint centre(m.arc);
  const CLine3d axis = centre.GetReferenceLine();
  // For an arc the reference line is its axis: it passes through the centre along the normal the
  // arc was made with.
  ExpectNear(axis.origin, CPoint3d(5, 5, 0));
  EXPECT_NEAR(axis.direction.z, 1, 1e-12);
  AnchorPoint vertex(m.edge->GetStartVertex());
  EXPECT_FALSE(vertex.HasReferenceLine());
  const CLine3d none = vertex.GetReferenceLine();
  ExpectNear(none.origin, CPoint3d(0, 0, 0));
  // A direction of length zero marks the answer as no line at all, in step with HasReferenceLine
  // returning false.
  EXPECT_EQ(none.direction.x * none.direction.x + none.direction.y * none.direction.y +
                none.direction.z * none.direction.z,
            0);

  // The instance path holds the instances only; the local position undoes it.
  EXPECT_EQ(onEdge.GetInstancePath().GetInstanceCount(), 1);
  EXPECT_EQ(onEdge.GetInstancePath().GetLeaf(), nullptr);
  // Computes the position (2, 10, 0), halfway along the placed edge. Taking outer's translation
  // back out of it gives the local (2, 0, 0).
  onEdge.GetPosition();
  ExpectNear(onEdge.GetLocalPosition(), CPoint3d(2, 0, 0));

  // References, the outermost ones and what is collected.
  AnchorPoint both;
  // The first path goes through an instance and the second holds only a leaf, so the queries below
  // can show how each path is treated.
  both.Set(AnchorPoint::kIntersection, {}, Path({m.outer, m.partEdge}), Path({m.edge}));
  EXPECT_TRUE(both.References(m.outer) && both.References(m.partEdge) && both.References(m.edge));
  EXPECT_FALSE(both.References(m.square) || both.References(nullptr));
  CEntitySet outermost;
  outermost.Insert(m.outer);
  // Both paths have to start in the set. Outer covers the first path only, and the answer changes
  // once edge, which opens the second, is added.
  EXPECT_FALSE(both.IsWithin(outermost));
  outermost.Insert(m.edge);
  EXPECT_TRUE(both.IsWithin(outermost));
  // A plain point has no paths, so there is nothing that could lie outside, even of an empty set.
  EXPECT_TRUE(AnchorPoint(CPoint3d()).IsWithin(CEntitySet()));
  CEntitySet all, inner;
  both.CollectReferenced(all, true);
  // With false the outermost entry of each path is left out. That removes outer and edge and
  // leaves partEdge alone, while true gives all three.
  both.CollectReferenced(inner, false);
  EXPECT_EQ(all.Size(), 3u);
  EXPECT_EQ(inner.Size(), 1u);
  EXPECT_TRUE(inner.Contains(m.partEdge));
  // An anchor about to be written as a point will store no references, so it reports none either.
  both.SetWriteAsPoint(true);
  CEntitySet nothing;
  both.CollectReferenced(nothing, true);
  EXPECT_EQ(nothing.Size(), 0u);

  // The stored point moves with its owner; attached anchors do not.
  AnchorPoint point(CPoint3d(1, 0, 0));
  point.TransformStoredPoint(CTransform::Translation(CVector3d(0, 0, 2)));
  ExpectNear(point.GetPosition(), CPoint3d(1, 0, 2));
  AnchorPoint attached(m.edge);
  attached.TransformStoredPoint(CTransform::Translation(CVector3d(0, 0, 2)));
  // The position still comes from the edge, whose midpoint is (2, 0, 0); the shift of 2 in z had
  // no stored point to act on.
  ExpectNear(attached.GetPosition(), CPoint3d(2, 0, 0));
  attached.Reset();
  EXPECT_EQ(attached.GetKind(), AnchorPoint::kNone);
  EXPECT_TRUE(attached.GetFirstPath().IsEmpty());
}


// Each case attaches an anchor, changes the geometry, raises an event and checks the answer, kind,
// leaf, position and registration. The table shows what the anchor does for each code: stay, move
// to another entity, or turn into a plain point.
TEST(AnchorPointTest, ReactionsToEvents) {
  struct Case {
    const char* name;
    std::function<AnchorPoint(Anchors&)> anchor;
    // Changes the geometry and raises the event the owner answers.
    std::function<void(Anchors&)> event;
    bool answer;
    int32_t kind;
    // The expected leaf is a function because it may be an entity that exists only after the event
    // has run, such as made.
    std::function<CEntity*(Anchors&)> leaf;
    CPoint3d position;
  };
  // The coordinates are captured by value, since the returned function is called long after this
  // call has ended.
  auto onSquare = [](double x, double y) {
    return [=](Anchors& m) { return AnchorPoint(m.square, CPoint3d(x, y, 0)); };
  };
  auto squareLeaf = [](Anchors& m) -> CEntity* { return m.square; };
  auto noLeaf = [](Anchors&) -> CEntity* { return nullptr; };
  // The square is cut along its diagonal: first is the triangle below it, second the one above.
  // The place (1.5, 0.5) used by the cases has y < x and so lies in the first. At least one flag
  // has to be set, because front() is read afterwards.
  auto triangles = [](Anchors& m, bool first, bool second, bool pad) {
    auto* faces = new std::vector<CFace*>;
    if (first) faces->push_back(Anchors::AddFace(m.root, {Anchors::V(0, 0, 0), Anchors::V(2, 0, 0), Anchors::V(2, 2, 0)}));
    if (second) faces->push_back(Anchors::AddFace(m.root, {Anchors::V(0, 0, 0), Anchors::V(2, 2, 0), Anchors::V(0, 2, 0)}));
    // The null entry makes the list longer than one. A single face is taken over without asking
    // whether it holds the place, as the case with one face shows, while with two entries the
    // place is looked for and, when found in none, the anchor becomes a point.
    if (pad) faces->push_back(nullptr);
    // For a face, code 6 passes a pointer to the list of faces. The list is deleted right after
    // the call, so a receiver may use it only while handling the event.
    NotifyReferrers(m.square, 6, faces);
    m.made = faces->front();
    delete faces;
  };
  // The right half of the square becomes a face of its own.
  auto split = [](Anchors& m) {
    m.made = Anchors::AddFace(m.root, {Anchors::V(1, 0, 0), Anchors::V(2, 0, 0), Anchors::V(2, 2, 0), Anchors::V(1, 2, 0)});
    // The old face is narrowed before the event, so the anchor meets both parts in their final
    // shape. An anchor at x = 0.5 had u = 0.25 over width 2. Over width 1 the same u would mean x
    // = 0.25, so the parameters have to be worked out anew from the position.
    m.MoveSquareSide(2, 1);
    NotifyReferrers(m.square, 4, m.made);
  };
  const Case cases[] = {
      {"erased vertex", [](Anchors& m) { return AnchorPoint(m.edge->GetEndVertex()); },
       [](Anchors& m) {
         // The event comes before the vertex moves, as the anchor has to settle on the place it
         // had, (4, 0, 0).
         NotifyReferrers(m.edge->GetEndVertex(), 2, nullptr);
         // If the anchor were still attached it would now follow the vertex to (9, 9, 9), so this
         // move proves that it let go.
         m.edge->GetEndVertex()->SetPosition(CPoint3d(9, 9, 9));
       },
       true, AnchorPoint::kPoint, noLeaf, {4, 0, 0}},
      {"erased instance",
       [](Anchors& m) {
         AnchorPoint anchor;
         // Here the erased entity is not the leaf but an instance on the way to it. The point that
         // remains is 0.25 * 4 = 1 along the edge, moved by 10 in y.
         anchor.Set(AnchorPoint::kOnEdge, {0.25, 0, 0}, Path({m.outer, m.partEdge}), {});
         return anchor;
       },
       [](Anchors& m) { NotifyReferrers(m.outer, 2, nullptr); }, true, AnchorPoint::kPoint, noLeaf, {1, 10, 0}},
      {"vertex merged", [](Anchors& m) { return AnchorPoint(m.edge->GetStartVertex()); },
       [](Anchors& m) {
         // The surviving vertex stands at the same place as the merged one, so the position cannot
         // tell them apart and the check of the leaf decides.
         m.made = Anchors::AddEdge(m.root, Anchors::V(0, 0, 0), Anchors::V(0, -1, 0))->GetStartVertex();
         NotifyReferrers(m.edge->GetStartVertex(), 3, m.made);
       },
       true, AnchorPoint::kVertex, [](Anchors& m) { return m.made; }, {0, 0, 0}},
      {"face merged into a larger one", onSquare(0.5, 1.5),
       [](Anchors& m) {
         // The larger face is 4 x 4, so keeping the place (0.5, 1.5) means new parameters of 0.125
         // and 0.375.
         m.made = Anchors::AddFace(m.root, {Anchors::V(0, 0, 0), Anchors::V(4, 0, 0), Anchors::V(4, 4, 0), Anchors::V(0, 4, 0)});
         NotifyReferrers(m.square, 3, m.made);
       },
       true, AnchorPoint::kOnFace, [](Anchors& m) { return m.made; }, {0.5, 1.5, 0}},
      {"split, inside the new part", onSquare(1.5, 1), split, true, AnchorPoint::kOnFace,
       [](Anchors& m) { return m.made; }, {1.5, 1, 0}},
      {"split, on the cut", onSquare(1, 1), split, true, AnchorPoint::kOnFace, squareLeaf, {1, 1, 0}},
      {"split, in the old part", onSquare(0.5, 1), split, true, AnchorPoint::kOnFace, squareLeaf, {0.5, 1, 0}},
      {"split of an intersection's face",
       [](Anchors& m) { return AnchorPoint(m.square, Anchors::AddEdge(m.root, Anchors::V(1, 1, -1), Anchors::V(1, 1, 1))); },
       split, true, AnchorPoint::kIntersection, squareLeaf, {1, 1, 0}},
      {"triangulated", onSquare(1.5, 0.5), [&](Anchors& m) { triangles(m, true, true, false); }, true,
       AnchorPoint::kOnFace, [](Anchors& m) { return m.made; }, {1.5, 0.5, 0}},
      {"triangulated into one face", onSquare(1.5, 0.5), [&](Anchors& m) { triangles(m, false, true, false); }, true,
       AnchorPoint::kOnFace, [](Anchors& m) { return m.made; }, {1.5, 0.5, 0}},
      {"no triangle holds it", onSquare(1.5, 0.5), [&](Anchors& m) { triangles(m, false, true, true); }, true,
       AnchorPoint::kPoint, noLeaf, {1.5, 0.5, 0}},
      {"vertex replaced", [](Anchors& m) { return AnchorPoint(m.edge->GetEndVertex()); },
       [](Anchors& m) {
         // Unlike a face, a vertex gets a single entity with code 6 and not a list. The anchor
         // takes the position of the new vertex, (5, 0, 0), and does not keep its own.
         m.made = Anchors::AddEdge(m.root, Anchors::V(5, 0, 0), Anchors::V(6, 0, 0))->GetStartVertex();
         NotifyReferrers(m.edge->GetEndVertex(), 6, m.made);
       },
       true, AnchorPoint::kVertex, [](Anchors& m) { return m.made; }, {5, 0, 0}},
      {"reversed face", onSquare(0.5, 1.5), [](Anchors& m) { m.square->Reverse(); }, true, AnchorPoint::kOnFace,
       squareLeaf, {0.5, 1.5, 0}},
      {"reshaped face", onSquare(0.5, 1.5),
       [](Anchors& m) {
         // The width grows from 2 to 4. Code 7 keeps the place and not the parameters: u goes from
         // 0.25 to 0.125, so that x stays 0.5.
         m.MoveSquareSide(2, 4);
         NotifyReferrers(m.square, 7, m.square);
       },
       true, AnchorPoint::kOnFace, squareLeaf, {0.5, 1.5, 0}},
      {"edge split", [](Anchors& m) { return AnchorPoint(m.edge); },
       [](Anchors& m) { NotifyReferrers(m.edge, 5, nullptr); }, true, AnchorPoint::kEdgeMidpoint,
       [](Anchors& m) { return m.edge; }, {2, 0, 0}},
      {"detach request", [](Anchors& m) { return AnchorPoint(m.edge); },
       [](Anchors& m) { NotifyReferrers(m.edge, 8, nullptr); }, true, AnchorPoint::kPoint, noLeaf, {2, 0, 0}},
      {"detach request for no entity", [](Anchors& m) { return AnchorPoint(m.edge); },
       [](Anchors& m) { m.owner->OnReferenceEvent(8, nullptr, nullptr); }, true, AnchorPoint::kPoint, noLeaf,
       {2, 0, 0}},
      {"unknown code", [](Anchors& m) { return AnchorPoint(m.edge); },
       [](Anchors& m) { NotifyReferrers(m.edge, 9, nullptr); }, false, AnchorPoint::kEdgeMidpoint,
       [](Anchors& m) { return m.edge; }, {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, because the events change the geometry for good.
    Anchors m;
    m.owner->Attach(c.anchor(m));
    // Besides giving the value to compare with, this call fills the cache that a detached anchor
    // falls back to.
    const CPoint3d before = m.owner->anchor.GetPosition();
    c.event(m);
    // Calling back() on an empty vector is undefined, so the test stops here when no event reached
    // the owner.
    ASSERT_FALSE(m.owner->answers.empty());
    EXPECT_EQ(m.owner->answers.back(), c.answer);
    EXPECT_EQ(m.owner->anchor.GetKind(), c.kind);
    EXPECT_EQ(m.owner->anchor.GetLeaf(), c.leaf(m));
    // A plain point stands where the anchor was last computed.
    if (c.kind == AnchorPoint::kPoint) ExpectNear(m.owner->anchor.GetCachedPosition(), before);
    ExpectNear(m.owner->anchor.GetPosition(), c.position);
    // A change of leaf or a detachment has to move the owner's registrations along with it, which
    // the position alone would not show.
    m.ExpectRegistration();
  }

  // Entities the anchor does not refer to leave it alone, whatever the code.
  for (int code = 2; code <= 9; ++code) {
    SCOPED_TRACE(code);
    Anchors m;
    m.owner->Attach(AnchorPoint(m.square, CPoint3d(0.5, 0.5, 0)));
    std::vector<CFace*> faces{m.square};
    // Code 6 gets a list where the others get an entity. Both branches are cast to void pointers
    // because the two pointer types have no common type for the conditional.
    EXPECT_FALSE(m.owner->anchor.OnReferenceEvent(m.owner, code, m.edge, code == 6 ? static_cast<void*>(&faces)
                                                                                   : static_cast<void*>(m.square)));
    // Without an owner the anchor refuses as well, even though the square is the entity it refers
    // to.
    EXPECT_FALSE(m.owner->anchor.OnReferenceEvent(nullptr, code, m.square, m.square));
    EXPECT_EQ(m.owner->anchor.GetLeaf(), m.square);
    m.ExpectRegistration();
  }
}

TEST(AnchorPointTest, ExplodeGroupingAndReplacement) {
  Anchors m;
  // Exploding the instance: the path loses it and the leaf becomes its copy.
  AnchorPoint inside;
  inside.Set(AnchorPoint::kOnEdge, {0.25, 0, 0}, Path({m.outer, m.partEdge}), {});
  m.owner->Attach(inside);
  CEdge* copy = Anchors::AddEdge(m.root, Anchors::V(0, 10, 0), Anchors::V(4, 10, 0));
  // Maps the entities of the definition to the copies that exploding leaves in the holder. The
  // copy already has the instance's translation in its coordinates.
  const std::map<CEntity*, CEntity*> copies{{m.partEdge, copy}};
  m.owner->anchor.RemoveInstance(m.owner, m.image, copies);  // not on the anchor's paths
  EXPECT_EQ(m.owner->anchor.GetFirstPath().GetInstanceCount(), 1);
  m.owner->anchor.RemoveInstance(m.owner, m.outer, copies);
  EXPECT_EQ(m.owner->anchor.GetFirstPath().GetInstanceCount(), 0);
  EXPECT_EQ(m.owner->anchor.GetLeaf(), copy);
  // The fraction 0.25 is kept, and the copy runs from (0, 10, 0) to (4, 10, 0), so the anchor
  // stays at the place it had through the instance.
  ExpectNear(m.owner->anchor.GetPosition(), CPoint3d(1, 10, 0));
  m.ExpectRegistration();

  // Of an intersection only the path through the exploded instance changes.
  AnchorPoint crossing;
  crossing.Set(AnchorPoint::kIntersection, {}, Path({m.outer, m.partEdge}), Path({m.edge}));
  m.owner->Attach(crossing);
  // The second path does not pass through outer, so its leaf stays the root edge while partEdge is
  // exchanged for its copy.
  m.owner->anchor.RemoveInstance(m.owner, m.outer, copies);
  EXPECT_EQ(m.owner->anchor.GetLeaf(), copy);
  EXPECT_EQ(m.owner->anchor.GetSecondPath().GetLeaf(), m.edge);
  m.ExpectRegistration();

  // An exploded image leaves a plain point.
  m.owner->Attach(AnchorPoint(m.image, CPoint3d(320, 240, 0)));
  // Taken before the image goes, since the plain point has to end up in the same place.
  const CPoint3d onImage = m.owner->anchor.GetPosition();
  // An image is itself what the anchor refers to, and the empty map offers no copy to go over to.
  m.owner->anchor.RemoveInstance(m.owner, m.image, {});
  EXPECT_EQ(m.owner->anchor.GetKind(), AnchorPoint::kPoint);
  EXPECT_TRUE(m.owner->anchor.GetFirstPath().IsEmpty());
  ExpectNear(m.owner->anchor.GetPosition(), onImage);
  m.ExpectRegistration();

  // Grouping: the new instance opens both paths, not a section's path.
  auto* group = new CGroup;
  m.root->AddEntity(group);
  CEntitySet grouped;
  grouped.Insert(m.square);
  AnchorPoint onEdges(m.edge, m.square);
  m.owner->Attach(onEdges);
  // One of the two leaves in the set is enough. Only the square is grouped, yet the path to the
  // edge is opened by the group too. The owner is then listed twice under the group, which
  // ExpectRegistration checks.
  m.owner->anchor.InsertInstance(m.owner, grouped, group);
  EXPECT_EQ(m.owner->anchor.GetFirstPath().GetFirst(), group);
  EXPECT_EQ(m.owner->anchor.GetSecondPath().GetFirst(), group);
  EXPECT_EQ(m.owner->anchor.GetLeaf(), m.edge);
  m.ExpectRegistration();
  m.owner->Attach(AnchorPoint(m.edge, m.section));
  m.owner->anchor.InsertInstance(m.owner, grouped, group);  // nothing of it in the set
  EXPECT_EQ(m.owner->anchor.GetFirstPath().GetInstanceCount(), 0);
  // Now the edge is in the set, so the same call that did nothing before puts the group in front
  // of its path.
  grouped.Insert(m.edge);
  m.owner->anchor.InsertInstance(m.owner, grouped, group);
  EXPECT_EQ(m.owner->anchor.GetFirstPath().GetFirst(), group);
  EXPECT_EQ(m.owner->anchor.GetSecondPath().GetInstanceCount(), 0);
  m.ExpectRegistration();

  // Replacement: the leaf, an instance on the way, and nothing at all.
  AnchorPoint replaced;
  // This anchor is attached to no owner, which is why the calls below pass null where an owner
  // would go.
  replaced.Set(AnchorPoint::kIntersection, {}, Path({m.outer, m.partEdge}), Path({m.edge}));
  replaced.ReplaceEntity(nullptr, m.partEdge, copy);
  EXPECT_EQ(replaced.GetLeaf(), copy);
  // A material cannot be a leaf, so the path ends up without one instead of holding an entity of
  // the wrong type.
  replaced.ReplaceEntity(nullptr, m.edge, m.material);  // no drawing element
  EXPECT_EQ(replaced.GetSecondPath().GetLeaf(), nullptr);
  // Exchanging an instance on the way leaves the leaf alone: the path now runs from group to copy.
  replaced.ReplaceEntity(nullptr, m.outer, group);
  EXPECT_EQ(replaced.GetFirstPath().GetFirst(), group);
  EXPECT_EQ(replaced.GetLeaf(), copy);
  // A null replacement detaches whether or not the entity is still on a path.
  replaced.ReplaceEntity(nullptr, m.outer, nullptr);  // no longer on the path: still detaches
  EXPECT_EQ(replaced.GetKind(), AnchorPoint::kPoint);
  // With no entity to replace, the call changes nothing and copy is not taken up.
  replaced.ReplaceEntity(nullptr, nullptr, copy);
  EXPECT_EQ(replaced.GetKind(), AnchorPoint::kPoint);
}

// --- storage and checks ------------------------------------------------------------------------------------

// Archives whose object map already holds the fixture's entities, so that
// an anchor's references to them are plain back references.
struct Stored {
  // The order counts, because the archive numbers objects as they are mapped. Write and Read both
  // go through this list in the same order, so a number written for an entity leads back to that
  // entity.
  std::vector<CEntity*> known;
  std::string Write(const std::function<void(CArchive&)>& body) const {
    return Store([&](CArchive& archive) {
      for (CEntity* entity : known) archive.MapObject(entity);
      body(archive);
    });
  }
  void Read(const std::string& bytes, const std::function<void(CArchive&)>& body) const {
    Load(bytes, [&](CArchive& archive) {
      for (CEntity* entity : known) archive.MapObject(entity);
      body(archive);
    });
  }
  // The anchor read, and the int32 that follows it.
  std::pair<AnchorPoint, int32_t> ReadAnchor(const std::string& bytes) const {
    AnchorPoint anchor;
    int32_t after = 0;
    Read(bytes, [&](CArchive& archive) {
      anchor.Read(archive);
      archive >> after;
    });
    return {anchor, after};
  }
};

TEST(AnchorPointArchiveTest, AnAnchorWrittenAsAPointStaysAttached) {
  Anchors m;
  const Stored stored{{m.outer, m.partEdge}};
  AnchorPoint anchor;
  anchor.Set(AnchorPoint::kOnEdge, {0.25, 0, 0}, Path({m.outer, m.partEdge}), {});
  // Fills the cache with (1, 10, 0), the position that is stored when the anchor is written as a
  // point.
  anchor.GetPosition();
  // Holds for one write only. The write clears it and leaves kind and paths untouched, as the
  // checks below show.
  anchor.SetWriteAsPoint(true);
  const std::string bytes = stored.Write([&](CArchive& archive) { anchor.Write(archive); });
  const std::string expected = stored.Write([](CArchive& archive) {
    // A record is the kind, the version, the point, both leaves and then the number of instances
    // of each path. For a plain point the leaves are null and both counts are 0.
    archive << int32_t{1} << int32_t{4} << CPoint3d(1, 10, 0);
    archive.WriteObject(nullptr);
    archive.WriteObject(nullptr);
    archive << int32_t{0} << int32_t{0};
  });
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(anchor.GetKind(), AnchorPoint::kOnEdge);
  EXPECT_FALSE(anchor.IsWriteAsPoint());
  EXPECT_EQ(anchor.GetLeaf(), m.partEdge);
  // The next write is the anchor itself again.
  const std::string again = stored.Write([&](CArchive& archive) {
    anchor.Write(archive);
    archive << int32_t{77};
  });
  const auto [read, after] = stored.ReadAnchor(again);
  EXPECT_EQ(after, 77);
  EXPECT_EQ(read.GetKind(), AnchorPoint::kOnEdge);
  EXPECT_TRUE(read.GetFirstPath() == Path({m.outer, m.partEdge}));
  EXPECT_EQ(read.GetParams().x, 0.25);
}

// Writes records by hand in the layout of several versions and compares what is read, then cuts
// each record short at every length.
TEST(AnchorPointArchiveTest, ReadsEveryVersion) {
  Anchors m;
  const Stored stored{{m.edge, m.square, m.outer, m.partEdge, m.image}};
  // The leaves and instances are what goes into the record, while first and second are the paths
  // expected after reading.
  struct Case {
    const char* name;
    int32_t version;
    int32_t kind;
    CEntity* firstLeaf;
    CEntity* secondLeaf;  // written from version 1
    std::vector<CEntity*> firstInstances;
    std::vector<CEntity*> secondInstances;  // written from version 4
    CInstancePath first;
    CInstancePath second;
  };
  // In the version 1 case the image is both leaf and last listed instance, but it must appear once
  // in the path read. Where a version has no field for the second leaf or its instances, that part
  // of the path stays empty.
  const Case cases[] = {
      {"version 4", 4, AnchorPoint::kIntersection, m.edge, m.partEdge, {}, {m.outer}, Path({m.edge}),
       Path({m.outer, m.partEdge})},
      {"version 3: no second instances", 3, AnchorPoint::kIntersection, m.partEdge, m.square, {m.outer}, {},
       Path({m.outer, m.partEdge}), Path({m.square})},
      {"version 0: no second leaf", 0, AnchorPoint::kOnEdge, m.partEdge, nullptr, {m.outer}, {},
       Path({m.outer, m.partEdge}), {}},
      {"version 1: an image listed as an instance too", 1, AnchorPoint::kOnImage, m.image, nullptr,
       {m.outer, m.image}, {}, Path({m.outer, m.image}), {}},
      {"version 4 kept the image's instances", 4, AnchorPoint::kOnImage, m.image, nullptr, {m.outer}, {},
       Path({m.outer, m.image}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto writeList = [](CArchive& archive, const std::vector<CEntity*>& list) {
      archive << static_cast<int32_t>(list.size());
      for (CEntity* entity : list) archive.WriteObject(entity);
    };
    const std::string bytes = stored.Write([&](CArchive& archive) {
      // The version comes after the kind and decides what follows: the second leaf from version 1
      // and the second list of instances from version 4.
      archive << c.kind << c.version << CPoint3d(0.5, 0.25, 0);
      archive.WriteObject(c.firstLeaf);
      if (c.version > 0) archive.WriteObject(c.secondLeaf);
      writeList(archive, c.firstInstances);
      if (c.version >= 4) writeList(archive, c.secondInstances);
      archive << int32_t{77};
    });
    const auto [read, after] = stored.ReadAnchor(bytes);
    EXPECT_EQ(after, 77);
    EXPECT_EQ(read.GetKind(), c.kind);
    // The tolerance is 0 because the values are stored as doubles and must come back unchanged.
    ExpectNear(read.GetParams(), CPoint3d(0.5, 0.25, 0), 0);
    EXPECT_TRUE(read.GetFirstPath() == c.first);
    EXPECT_TRUE(read.GetSecondPath() == c.second);

    // Every record cut short fails with the archive's error and leaves the
    // anchor as it was.
    for (size_t length = 0; length + 4 < bytes.size(); ++length) {
      // A new anchor for each length. It stays a point only if Read assigns nothing until the
      // whole record has been read.
      AnchorPoint kept(CPoint3d(1, 2, 3));
      EXPECT_NE(mirova::serialization::testing::CauseOf(
                    bytes.substr(0, length),
                    [&](CArchive& archive) {
                      // CauseOf opens its own archive, so the known entities have to be mapped
                      // again before the anchor is read.
                      for (CEntity* entity : stored.known) archive.MapObject(entity);
                      kept.Read(archive);
                    }),
                -1)
          << length;
      EXPECT_EQ(kept.GetKind(), AnchorPoint::kPoint);
    }
  }

  // A forged instance count runs into the end of the data, not into memory.
  const std::string forged = stored.Write([&](CArchive& archive) {
    archive << int32_t{AnchorPoint::kOnEdge} << int32_t{4} << CPoint3d();
    archive.WriteObject(m.edge);
    archive.WriteObject(nullptr);
    // Announces 2147483647 instances and then ends. Reserving room for that count up front would
    // ask for many gigabytes, whereas reading entry by entry fails at the first one.
    archive << int32_t{0x7fffffff};
  });
  AnchorPoint anchor;
  EXPECT_NE(mirova::serialization::testing::CauseOf(forged,
                                                   [&](CArchive& archive) {
                                                     for (CEntity* entity : stored.known) archive.MapObject(entity);
                                                     anchor.Read(archive);
                                                   }),
            -1);
  EXPECT_EQ(anchor.GetKind(), AnchorPoint::kNone);
}

// x and y in the frame a face's normal once gave, turned into the face's
// relative (u, v) by numpy: the former frame sits at the loop's first vertex
// with the normal's arbitrary axes; the present one runs along the first side.
std::optional<std::pair<double, double>> NumpyRelative(const std::vector<CPoint3d>& corners, const CVector3d& normal,
                                                       double x, double y) {
  std::ostringstream input;
  // Seventeen significant digits are enough for a double to survive the trip through text
  // unchanged, which the comparison to 1e-12 needs.
  input << std::setprecision(17) << normal.x << ' ' << normal.y << ' ' << normal.z << ' ' << x << ' ' << y;
  for (const CPoint3d& p : corners) input << ' ' << p.x << ' ' << p.y << ' ' << p.z;
  // The helper axis is z, crossed with the normal. For a normal along z that product would vanish,
  // so the script changes to y there. The extents are the spread of the corners along each axis of
  // the present frame, and dividing by them gives the fractions.
  const char* script = R"(
import sys
import numpy as np
values = [float(v) for v in sys.stdin.read().split()]
n = np.array(values[0:3]); x, y = values[3], values[4]
corners = np.array(values[5:]).reshape(-1, 3)
reference = np.array([0.0, 1.0, 0.0]) if abs(abs(n[2]) - 1) < 1e-12 else np.array([0.0, 0.0, 1.0])
ax = np.cross(reference, n); ax /= np.linalg.norm(ax)
ay = np.cross(n, ax); ay /= np.linalg.norm(ay)
p = corners[0] + x * ax + y * ay
fx = corners[1] - corners[0]; fx /= np.linalg.norm(fx)
fy = np.cross(n, fx); fy /= np.linalg.norm(fy)
local = corners - corners[0]
width = np.ptp(local @ fx); height = np.ptp(local @ fy)
print('%.17g %.17g' % (np.dot(p - corners[0], fx) / width, np.dot(p - corners[0], fy) / height))
)";
  const auto output = mirova::testing::RunPython(script, input.str());
  // No value means that Python did not run or, below, that its output was not two numbers. The
  // caller treats both as a failure.
  if (!output) return std::nullopt;
  std::istringstream result(*output);
  std::pair<double, double> uv;
  if (!(result >> uv.first >> uv.second)) return std::nullopt;
  return uv;
}

TEST(AnchorPointArchiveTest, Version2FaceAnchorsBecomeRelative) {
  Anchors m;
  // A tilted rectangle with a first side of length 3 along x and a second along (0, 1, 1) of
  // length sqrt(2). With a normal towards (0, -1, 1) both frames share their axes, so (0.7, -0.4)
  // becomes about (0.233, -0.283).
  const std::vector<CPoint3d> corners{{1, 2, 3}, {4, 2, 3}, {4, 3, 4}, {1, 3, 4}};
  std::vector<CVertex*> vertices;
  for (const CPoint3d& p : corners) vertices.push_back(Anchors::V(p.x, p.y, p.z));
  CFace* tilted = Anchors::AddFace(m.root, vertices);
  const CUnitVector3d n = tilted->GetNormal();
  const Stored stored{{tilted}};
  const std::string bytes = stored.Write([&](CArchive& archive) {
    // Version 2 stores lengths in the former frame and not fractions. The z of 5 has no meaning
    // for a place on a face and has to come back as 0.
    archive << int32_t{AnchorPoint::kOnFace} << int32_t{2} << CPoint3d(0.7, -0.4, 5);
    archive.WriteObject(tilted);
    archive.WriteObject(nullptr);
    archive << int32_t{0} << int32_t{77};
  });
  const auto [read, after] = stored.ReadAnchor(bytes);
  EXPECT_EQ(after, 77);
  const auto expected = NumpyRelative(corners, CVector3d(n.x, n.y, n.z), 0.7, -0.4);
  // Without Python and numpy the test fails here and is not skipped, and the message names the
  // reason.
  ASSERT_TRUE(expected.has_value()) << "python3 with numpy did not run";
  EXPECT_NEAR(read.GetParams().x, expected->first, 1e-12);
  EXPECT_NEAR(read.GetParams().y, expected->second, 1e-12);
  EXPECT_EQ(read.GetParams().z, 0);
}

TEST(AnchorPointTest, ValidityOfRegistrationAndPaths) {
  Anchors m;
  m.owner->Attach(AnchorPoint(m.edge));
  EXPECT_TRUE(m.owner->anchor.CheckValidity(m.owner, false));
  // A lost registration is reported, and restored with repair.
  RemoveBackReference(m.edge, m.owner);
  EXPECT_FALSE(m.owner->anchor.CheckValidity(m.owner, false));
  EXPECT_FALSE(m.model.GetBackReferenceMap()->HasReferences(m.edge, m.owner));
  // A repairing check still answers false, since it reports the state it found. Only the next
  // check returns true.
  EXPECT_FALSE(m.owner->anchor.CheckValidity(m.owner, true));
  EXPECT_TRUE(m.model.GetBackReferenceMap()->HasReferences(m.edge, m.owner));
  EXPECT_TRUE(m.owner->anchor.CheckValidity(m.owner, false));

  struct Case {
    const char* name;
    int32_t kind;
    CInstancePath first;
    bool valid;
  };
  // Each entry of a path has to lie in the component the entry before it opens, and the first in
  // the owner's own. So partEdge is reachable only through outer, while edge, which lies in the
  // root beside the owner, is not reachable through it.
  const Case cases[] = {
      {"through the instance into its definition", AnchorPoint::kOnEdge, Path({m.outer, m.partEdge}), true},
      {"instances alone place an origin", AnchorPoint::kInstanceOrigin, Path({m.outer}), true},
      {"a leaf outside the instance's definition", AnchorPoint::kOnEdge, Path({m.outer, m.edge}), false},
      {"a leaf that is not the owner's neighbour", AnchorPoint::kOnEdge, Path({m.partEdge}), false},
      {"instances without a leaf", AnchorPoint::kOnEdge, Path({m.outer}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnchorPoint anchor;
    anchor.Set(c.kind, {0.25, 0, 0}, c.first, {});
    m.owner->Attach(anchor);
    // Without repair a broken path is only reported, and the next line makes sure that the kind
    // did not change.
    EXPECT_EQ(m.owner->anchor.CheckValidity(m.owner, false), c.valid);
    EXPECT_EQ(m.owner->anchor.GetKind(), c.kind);
    // Read before the repair, because the plain point left behind must stand at exactly this
    // place.
    const CPoint3d position = m.owner->anchor.GetPosition();
    EXPECT_EQ(m.owner->anchor.CheckValidity(m.owner, true), c.valid);
    // A broken path leaves a plain point where the anchor is now.
    EXPECT_EQ(m.owner->anchor.GetKind(), c.valid ? c.kind : AnchorPoint::kPoint);
    ExpectNear(m.owner->anchor.GetPosition(), position);
    m.ExpectRegistration();
  }

  // Nothing to ask without a model.
  auto* loose = new Owner;
  // The table above finds a path like this one invalid. Here the answer is true, because the owner
  // is in no model and there is nothing to check against.
  loose->anchor.Set(AnchorPoint::kOnEdge, {}, Path({m.outer}), {});
  EXPECT_TRUE(loose->anchor.CheckValidity(loose, true));
  EXPECT_TRUE(loose->anchor.CheckValidity(nullptr, true));
  // The owner was never added to a component, so the test has to erase it itself.
  loose->Erase();
}

}  // namespace
