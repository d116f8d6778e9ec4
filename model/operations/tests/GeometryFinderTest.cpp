/*
 * Checks searches by point and by plane over one small model: which faces, edges and vertices lie
 * at a place, and which chain of instances leads there. The path searches descend through nested
 * instances and map the point into each definition's own coordinates, while the plain point and
 * plane searches stay among the entities of the component they are given. Each test builds its own
 * Scene, and several expected lists depend on the order in which the root was filled. Many points
 * sit just inside or outside a tolerance of 0.001.
 */
#include "model/operations/geometry_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/entity_type.h"
#include "model/core/tests/TestModel.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using operationstest::AddEdge;
using operationstest::AddFace;

// The root lists, in this order: the edge b-c, the unit squares left (a b c d)
// and right (b e f c) sharing it with their other edges, a loose edge from
// (5,5) to (6,5) and a post from c up to (1,1,1). `outer` (a component
// placed at (0,10,0)) holds a face and then a group placed at (1,0,0), whose
// definition holds the edge (0,0,0)-(2,0,0).
struct Scene : testentities::TestModel {
  Scene() {
    a = V(0, 0), b = V(1, 0), c = V(1, 1), d = V(0, 1), e = V(2, 0), f = V(2, 1);
    // Added before the faces so that it stands ahead of them in the root list. The path test
    // expects the edge, then left, then right for a point on it.
    shared = AddEdge(root, b, c);
    left = AddFace(root, {a, b, c, d});
    right = AddFace(root, {b, e, f, c});
    loose = AddEdge(root, V(5, 5), V(6, 5));
    top = V(1, 1, 1);
    post = AddEdge(root, c, top);

    // The placements add up: the bar edge moves by (1,0,0) and then (0,10,0), so in root
    // coordinates it runs from (1,10,0) to (3,10,0). The outer face ends up between y = 13 and y =
    // 14.
    CComponentDefinition* groupDefinition = Define(u"Bar", DefinitionKind::kGroup);
    barEdge = AddEdge(groupDefinition, V(0, 0), V(2, 0));
    CComponentDefinition* outerDefinition = Define(u"Box", DefinitionKind::kComponent);
    outerFace = AddFace(outerDefinition, {V(0, 3), V(1, 3), V(1, 4), V(0, 4)});
    group = Place(groupDefinition, outerDefinition, CTransform::Translation(CVector3d(1, 0, 0)));
    outer = Place(outerDefinition, root, CTransform::Translation(CVector3d(0, 10, 0)));
  }
  // Each call makes a new vertex, even at coordinates already used. Faces and edges meet only
  // where the same pointer is passed again, as with b and c.
  static CVertex* V(double x, double y, double z = 0) { return new CVertex(CPoint3d(x, y, z)); }
  CComponentDefinition* Define(const char16_t* name, int32_t kind) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(name, kind);
    root->GetDefinitionList()->Add(definition);
    return definition;
  }
  static CComponentInstance* Place(CComponentDefinition* definition, CComponent* holder, const CTransform& at) {
    CComponentInstance* instance = definition->CreateInstance();
    holder->AddEntity(instance);
    instance->SetTransform(at);
    return instance;
  }

  CVertex *a, *b, *c, *d, *e, *f, *top;
  CEdge *shared, *loose, *post, *barEdge;
  CFace *left, *right, *outerFace;
  CComponentInstance *group, *outer;
};

template <class T>
std::vector<T*> Sorted(std::vector<T*> list) {
  // Orders by address, so comparisons ignore the order of discovery. Duplicates stay in the list,
  // so an entity reported twice still fails a test.
  std::sort(list.begin(), list.end());
  return list;
}

// Entries run from the outermost instance inwards. A path that ends in an instance has no leaf,
// which the copy tests below rely on.
CInstancePath GeometryFinderPath(std::initializer_list<CEntity*> entries) {
  CInstancePath path;
  for (CEntity* entry : entries) path.Push(entry);
  return path;
}

TEST(GeometryFinderTest, PathsLeadThroughInstancesToTheFirstMatch) {
  Scene s;
  struct Case {
    const char* name;
    CPoint3d point;
    std::vector<CInstancePath> paths;
  };
  // The tolerance holds after mapping: x = 2.9995 becomes 1.9995 in the group, 0.0005 short of the
  // edge's end at 2, while 3.0011 becomes 2.0011 and misses.
  const Case cases[] = {
      // (1,0,0) of the group's own edge; (2,0,0) in the outer definition.
      {"edge in a group in an instance", {2, 10, 0}, {GeometryFinderPath({s.outer, s.group, s.barEdge})}},
      {"near the far end of the group's edge", {2.9995, 10, 0}, {GeometryFinderPath({s.outer, s.group, s.barEdge})}},
      {"past the far end of the group's edge", {3.0011, 10, 0}, {}},
      {"the outer definition's face", {0.5, 13.5, 0}, {GeometryFinderPath({s.outer, s.outerFace})}},
      {"unmapped, the point misses the group", {1, 0, 0.5}, {}},
      {"a shared edge: the edge first, then each face", {1, 0.5, 0}, {GeometryFinderPath({s.shared}), GeometryFinderPath({s.left}), GeometryFinderPath({s.right})}},
      {"inside one face", {0.5, 0.5, 0}, {GeometryFinderPath({s.left})}},
      {"a loose edge", {5.5, 5, 0}, {GeometryFinderPath({s.loose})}},
      {"nowhere", {7, 7, 7}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CInstancePath> paths;
    // The result is false even when paths are found, so the outcome has to be read from the
    // vector.
    EXPECT_FALSE(CComponent::FindPathsAtPoint(s.root, c.point, paths));
    EXPECT_EQ(paths, c.paths);
  }
  std::vector<CInstancePath> none;
  // A null component is a plain miss: false, with nothing appended.
  EXPECT_FALSE(CComponent::FindPathsAtPoint(nullptr, CPoint3d(), none));
  EXPECT_FALSE(CGeometryFinder::FindPathsAt(CPoint3d(), nullptr, none));
  EXPECT_TRUE(none.empty());

  // A miss inside an instance leaves the caller's path as it was.
  CInstancePath path = GeometryFinderPath({s.outer});
  EXPECT_FALSE(CGeometryFinder::FindPathTo(CPoint3d(9, 9, 9), s.group, path));
  EXPECT_EQ(path, GeometryFinderPath({s.outer}));
  // The point is given in the coordinates of the definition that holds the group, so (2,0,0)
  // becomes (1,0,0) on the bar edge. A hit pushes the group and then the edge behind the instance
  // already in the path.
  EXPECT_TRUE(CGeometryFinder::FindPathTo(CPoint3d(2, 0, 0), s.group, path));
  EXPECT_EQ(path, GeometryFinderPath({s.outer, s.group, s.barEdge}));
}

TEST(GeometryFinderTest, PathsEndAtADefinitionPlacedInsideItself) {
  Scene s;
  // Only a damaged model holds this; the search must still end.
  CComponentInstance* loop =
      Scene::Place(s.outer->GetDefinition(), s.outer->GetDefinition(), CTransform::Translation(CVector3d(0, 0, 5)));
  std::vector<CInstancePath> paths;
  // Outer maps z = 9 to 9, then each further level takes off 5: 4, -1, -6 and so on. The point
  // never hits anything, so only a stop on the repeated definition can end the descent.
  CComponent::FindPathsAtPoint(s.root, CPoint3d(9, 9, 9), paths);
  EXPECT_TRUE(paths.empty());
  // The cycle is undone before the scene goes out of scope. The instance is detached first and
  // then erased, so the definition does not keep an erased entity.
  s.outer->GetDefinition()->RemoveEntity(loop);
  loop->Erase();
}

TEST(GeometryFinderTest, ContainmentOfFacesAndEdges) {
  Scene s;
  struct Case {
    const char* name;
    CPoint3d point;
    bool inFace;
    bool onEdge;  // the shared edge
  };
  // A face includes its boundary, so points on its edges and corners are inside it. The distance
  // to the plane is limited as well as the position within the outline, and the shared edge ends
  // at y = 1, which puts y = 1.0011 outside both.
  const Case cases[] = {
      {"inside", {0.5, 0.5, 0}, true, false},
      {"on an edge", {1, 0.5, 0}, true, true},
      {"on a vertex", {1, 1, 0}, true, true},
      {"0.0009 off the plane", {0.5, 0.5, 0.0009}, true, false},
      {"0.0011 off the plane", {0.5, 0.5, 0.0011}, false, false},
      {"0.0011 off the plane at the edge", {1, 0.5, 0.0011}, false, false},
      {"beyond the edge", {1.5, 0.5, 0}, false, false},
      {"past the edge's end", {1, 1.0011, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CGeometryFinder::FaceContainsPoint(c.point, s.left), c.inFace);
    EXPECT_EQ(CGeometryFinder::EdgeContainsPoint(c.point, s.shared), c.onEdge);
  }
  EXPECT_FALSE(CGeometryFinder::FaceContainsPoint(CPoint3d(), nullptr));
  EXPECT_FALSE(CGeometryFinder::EdgeContainsPoint(CPoint3d(), nullptr));
  // An edge that was given no vertices contains no point, and asking must not fail.
  CEdge bare;
  EXPECT_FALSE(CGeometryFinder::EdgeContainsPoint(CPoint3d(), &bare));
}

TEST(GeometryFinderTest, FindAtReportsEachVertexOnceAndEveryEdgeThroughIt) {
  Scene s;
  struct Case {
    const char* name;
    CPoint3d point;
    std::vector<CVertex*> vertices;
    std::vector<CEdge*> edges;
    std::vector<CFace*> faces;
  };
  // The faces brought these edges with them, so they are looked up by their end vertices.
  CEdge* ab = s.a->FindEdgeTo(s.b);
  CEdge* be = s.b->FindEdgeTo(s.e);
  CEdge* cd = s.c->FindEdgeTo(s.d);
  CEdge* fc = s.f->FindEdgeTo(s.c);
  // The first point is about 0.0007 from b, so b and the three edges meeting there all count. The
  // last one lies on the bar edge in root coordinates, yet nothing is reported because this search
  // does not enter instances.
  const Case cases[] = {
      {"within 0.001 of a vertex", {1.0005, 0, 0.0005}, {s.b}, {s.shared, ab, be}, {s.left, s.right}},
      // The post is no face's edge: the corner c is reached through its
      // faces, but the loose post itself is examined too.
      {"a corner with a post", {1, 1, 0}, {s.c}, {s.shared, cd, fc, s.post}, {s.left, s.right}},
      {"along a shared edge", {1, 0.5, 0}, {}, {s.shared}, {s.left, s.right}},
      {"along a loose edge", {5.5, 5, 0}, {}, {s.loose}, {}},
      {"inside a face", {0.5, 0.5, 0}, {}, {}, {s.left}},
      {"on geometry inside an instance", {2, 10, 0}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CVertex*> vertices;
    std::vector<CEdge*> edges;
    std::vector<CFace*> faces;
    CComponent::FindAtPoint(s.root, c.point, &vertices, &edges, &faces);
    EXPECT_EQ(Sorted(vertices), Sorted(c.vertices));
    EXPECT_EQ(Sorted(edges), Sorted(c.edges));
    // Faces are compared unsorted: they must come in root list order, each once, even when several
    // of their edges touch the point.
    EXPECT_EQ(faces, c.faces);
    // Absent outputs leave the others as they are.
    std::vector<CEdge*> edgesOnly;
    CComponent::FindAtPoint(s.root, c.point, nullptr, &edgesOnly, nullptr);
    EXPECT_EQ(Sorted(edgesOnly), Sorted(c.edges));
    std::vector<CFace*> facesOnly;
    CComponent::FindAtPoint(s.root, c.point, nullptr, nullptr, &facesOnly);
    EXPECT_EQ(facesOnly, c.faces);
    CComponent::FindAtPoint(s.root, c.point, nullptr, nullptr, nullptr);
  }
  CComponent::FindAtPoint(nullptr, CPoint3d(), nullptr, nullptr, nullptr);
}

TEST(GeometryFinderTest, FindInPlaneTakesFacesEitherWayAndEdgesLyingOnIt) {
  Scene s;
  std::vector<CVertex*> vertices;
  std::vector<CEdge*> edges;
  std::vector<CFace*> faces;
  // z = 0, facing down.
  CGeometryFinder::FindInPlane(s.root, CPlane3d(0, 0, -1, 0), &vertices, &edges, &faces);
  // The plane's normal points down while both squares face up, so the direction of the normal must
  // not matter.
  EXPECT_EQ(faces, (std::vector<CFace*>{s.left, s.right}));
  // Eight vertices, each expected once although b and c belong to both squares. The bar edge also
  // lies at z = 0 but sits inside an instance, so its ends are not expected.
  std::vector<CVertex*> expectedVertices{s.a, s.b, s.c, s.d, s.e, s.f, s.loose->GetStartVertex(),
                                         s.loose->GetEndVertex()};
  EXPECT_EQ(Sorted(vertices), Sorted(expectedVertices));
  std::vector<CEdge*> flat;
  // The post touches the plane only at c, so it is left out. This comparison is unsorted, so the
  // edges must come in root list order.
  s.root->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element->GetType() == EntityType::kEdge && element != s.post) flat.push_back(static_cast<CEdge*>(element));
  });
  EXPECT_EQ(edges, flat);

  // z = 1: only the post's top, which has no other edge.
  vertices.clear(), edges.clear(), faces.clear();
  // The four numbers are the factors of x, y and z and the constant, so 1 and -1 mean z - 1 = 0.
  // The top vertex is reported although its edge does not lie in the plane.
  CGeometryFinder::FindInPlane(s.root, CPlane3d(0, 0, 1, -1), &vertices, &edges, &faces);
  EXPECT_EQ(vertices, std::vector<CVertex*>{s.top});
  EXPECT_TRUE(edges.empty() && faces.empty());

  // The plane x = 1 holds the shared edge and the post, and no face.
  vertices.clear();
  // Both ends of the post have x = 1, so it lies in this plane; the squares only touch it along
  // their common edge. The check above left edges empty, so no clearing is needed.
  CGeometryFinder::FindInPlane(s.root, CPlane3d(1, 0, 0, -1), nullptr, &edges, nullptr);
  EXPECT_EQ(Sorted(edges), Sorted(std::vector<CEdge*>{s.shared, s.post}));
  // A null component adds nothing. The edges of the previous call are still in their vector, so
  // only the other two are checked.
  CGeometryFinder::FindInPlane(nullptr, CPlane3d(0, 0, 1, 0), &vertices, &edges, &faces);
  EXPECT_TRUE(vertices.empty() && faces.empty());
}

TEST(GeometryFinderTest, InstanceCopiesOfPaths) {
  Scene s;
  const CInstancePath full = GeometryFinderPath({s.outer, s.group, s.barEdge});
  // The copy keeps the two instances and drops the edge at the end. A path with nothing but a leaf
  // therefore gives an empty copy.
  EXPECT_EQ(CopyInstances(full), GeometryFinderPath({s.outer, s.group}));
  EXPECT_EQ(CopyInstances(full).GetLeaf(), nullptr);
  EXPECT_TRUE(CopyInstances(GeometryFinderPath({s.shared})).IsEmpty());

  struct Case {
    const char* name;
    CInstancePath start;
    CInstancePath from;
    CInstancePath result;
  };
  // PushInstance puts an edge in the middle of the instance chain. Copying must stop there, so the
  // group behind it is not taken although it is an instance.
  CInstancePath brokenChain;
  brokenChain.PushInstance(s.outer);
  brokenChain.PushInstance(s.shared);
  brokenChain.PushInstance(s.group);
  const Case cases[] = {
      {"instances up to the leaf", {}, full, GeometryFinderPath({s.outer, s.group})},
      {"after the path's own", GeometryFinderPath({s.outer}), GeometryFinderPath({s.group, s.barEdge}), GeometryFinderPath({s.outer, s.group})},
      {"a leaf alone adds nothing", GeometryFinderPath({s.outer}), GeometryFinderPath({s.shared}), GeometryFinderPath({s.outer})},
      {"stops at the first non-instance", {}, brokenChain, GeometryFinderPath({s.outer})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CInstancePath path = c.start;
    // Appends behind what the path already holds: outer followed by the group and bar edge gives
    // outer, group. The leaf of the source is not carried over, so the result has none in any
    // case.
    AppendLeadingInstances(path, c.from);
    EXPECT_EQ(path, c.result);
    EXPECT_EQ(path.GetLeaf(), nullptr);
  }
}

}  // namespace
