// The component's geometry operations: moving, building from a mesh, merging
// coplanar faces, orienting, the closed-solid test, areas and volumes.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "common/geometry/point2d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/dib.h"
#include "model/components/component_mesh.h"
#include "model/core/entity_type.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/core/undo_manager.h"
#include "model/topology/curve.h"
#include "model/topology/curve_load_registry.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/topology/edge_use.h"
#include "model/topology/face_texture_coords.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"

namespace component_geometry_test {

using componenttest::Definitions;
using mirova::geometry::CPoint2d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

// Collects the component's own elements of one type, without descending into instances. T has to
// be the class that belongs to the type code, since the cast relies on that code alone. The result
// is a separate list, so callers can change the component while walking it.
template <class T>
std::vector<T*> Listed(CComponent* component, int type) {
  std::vector<T*> out;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr && element->GetType() == type) out.push_back(static_cast<T*>(element));
  });
  return out;
}
std::vector<CEdge*> Edges(CComponent* c) { return Listed<CEdge>(c, EntityType::kEdge); }
std::vector<CFace*> Faces(CComponent* c) { return Listed<CFace>(c, EntityType::kFace); }

// A mesh held by value: polygons over indices, with optional descriptors and
// bindings per face.
struct Mesh {
  std::vector<CPoint3d> points;
  std::vector<std::vector<int>> polygons;
  // Each record points into the index list of its polygon, and each face points to its record, so
  // the lists must not grow once Faces has run.
  std::vector<MeshPolygon> records;
  std::vector<MeshFace> faces;
  void Add(std::vector<int> polygon) { polygons.push_back(std::move(polygon)); }
  // Ties the records to the index lists; call once the lists are complete.
  std::vector<MeshFace>& Faces() {
    // Both lists get their full size before any address is taken. Calling this again with the same
    // polygons only rewrites the counts and pointers, so descriptors and bindings set in between
    // survive.
    records.resize(polygons.size());
    faces.resize(polygons.size());
    for (size_t i = 0; i < polygons.size(); ++i) {
      records[i].vertexCount = static_cast<int>(polygons[i].size());
      records[i].indices = polygons[i].data();
      faces[i].polygon = &records[i];
    }
    return faces;
  }
  // Runs Faces itself, so callers need to call it beforehand only to attach descriptors or
  // bindings.
  bool BuildInto(CComponent* component, bool merge) {
    std::vector<MeshFace>& list = Faces();
    return component->BuildFromMesh(points.data(), static_cast<int>(points.size()), list.data(),
                                     static_cast<int>(list.size()), merge);
  }
};

// The unit cube, every quad counter-clockwise seen from outside.
Mesh Cube() {
  // Points 0 to 3 are the bottom and 4 to 7 the top above them. The bottom quad runs 0, 3, 2, 1,
  // clockwise from above and so counter-clockwise from below, which turns its normal down.
  Mesh mesh;
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (std::vector<int> quad : std::vector<std::vector<int>>{
           {0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}})
    mesh.Add(quad);
  return mesh;
}

// For a convex solid around the centre, a face looks outward when its normal has a positive dot
// product with the vector from the centre to a point of the face. For the top of the unit cube
// this is 0.5. One vertex is enough, as each point of the plane gives the same product.
bool FacesOutward(CComponent* component, const CPoint3d& centre) {
  for (CFace* face : Faces(component)) {
    const CVector3d out = face->GetFirstVertexPoint() - centre;
    const auto n = face->GetNormal();
    if (n.x * out.x + n.y * out.y + n.z * out.z <= 0) return false;
  }
  return true;
}

CDib* NewDib() {
  // Four rows of four pixels at 3 bytes each make 48 bytes, all with the same grey value.
  std::vector<uint8_t> pixels(4 * 4 * 3, 128);
  auto* dib = new CDib;
  dib->CreateFromPixels(4, 4, 24, 0, pixels.data());
  return dib;
}

// The polygon 0, 0, 1, 2 has four sides, but the one from 0 to 0 has no length and makes no edge.
// The descriptors are counted over the edges made, so descriptor 0 goes to the side from 0 to 1.
TEST(ComponentGeometryTest, RepeatedCornersMakeNoEdgeAndTheDescriptorsFollowTheEdgesMade) {
  Definitions model;
  CComponentDefinition* definition = model.Define(u"Mesh");
  Mesh mesh;
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.Add({0, 0, 1, 2});
  EdgeDescriptorVector descriptors(3);
  // The three flags are soft, smooth and hidden, in that order, so the first edge is hidden, the
  // second soft and the third smooth.
  descriptors.SetAt(0, {0, 0, 1, nullptr});
  descriptors.SetAt(1, {1, 0, 0, nullptr});
  descriptors.SetAt(2, {0, 1, 0, nullptr});
  // An index outside the vector, on either side, gives a descriptor with its flags at zero.
  EXPECT_EQ(descriptors.GetAt(3).hidden + descriptors.GetAt(-1).soft, 0);
  // The records do not exist until Faces has sized them, so the descriptors are attached
  // afterwards.
  mesh.Faces();
  mesh.records[0].edgeDescriptors = &descriptors;
  std::vector<MeshFace>& faces = mesh.faces;
  ASSERT_TRUE(definition->BuildFromMesh(mesh.points.data(), 3, faces.data(), 1, true));

  const std::vector<CEdge*> edges = Edges(definition);
  ASSERT_EQ(edges.size(), 3u);
  for (CEdge* edge : edges) EXPECT_GT(edge->GetLength(), 0.5);
  // Matches the direction as well as the ends, so an edge built the other way round is not found.
  auto edgeFrom = [&](const CPoint3d& a, const CPoint3d& b) -> CEdge* {
    for (CEdge* edge : edges)
      if (edge->GetStartVertex()->GetPosition() == a && edge->GetEndVertex()->GetPosition() == b) return edge;
    return nullptr;
  };
  CEdge* first = edgeFrom({0, 0, 0}, {1, 0, 0});
  CEdge* second = edgeFrom({1, 0, 0}, {0, 1, 0});
  CEdge* third = edgeFrom({0, 1, 0}, {0, 0, 0});
  ASSERT_TRUE(first && second && third);
  EXPECT_TRUE(first->IsHiddenFlagSet());
  EXPECT_FALSE(first->IsSoft());
  EXPECT_TRUE(second->IsSoft());
  EXPECT_TRUE(third->IsSmooth());
  EXPECT_EQ(Faces(definition).size(), 1u);
  // Only into an empty component.
  EXPECT_FALSE(definition->BuildFromMesh(mesh.points.data(), 3, faces.data(), 1, true));
}

// Two triangles have six sides between them. Merged, the shared diagonal counts once, giving 5
// edges on 4 vertices; unmerged, each triangle keeps its own 3 edges and 3 vertices.
TEST(ComponentGeometryTest, SharedSidesMergeOnlyWhenAsked) {
  struct Case {
    bool merge;
    size_t edges;
    size_t vertices;
  };
  for (const Case& c : {Case{true, 5, 4}, Case{false, 6, 6}}) {
    Definitions model;
    CComponentDefinition* definition = model.Define(u"Mesh");
    Mesh mesh;
    // The second triangle names copies of the shared corners.
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 0}};
    mesh.Add({0, 1, 2});
    // Points 4 and 5 repeat the positions of 0 and 2, so the diagonal can only be recognised by
    // position, not by index.
    mesh.Add({4, 5, 3});
    ASSERT_TRUE(mesh.BuildInto(definition, c.merge));
    const std::vector<CEdge*> edges = Edges(definition);
    EXPECT_EQ(edges.size(), c.edges) << c.merge;
    std::set<CVertex*> vertices;
    for (CEdge* edge : edges) vertices.insert(edge->GetStartVertex()), vertices.insert(edge->GetEndVertex());
    EXPECT_EQ(vertices.size(), c.vertices) << c.merge;
    EXPECT_EQ(Faces(definition).size(), 2u);
  }
}

TEST(ComponentGeometryTest, BindingsPaintBySideAndTexturePointCount) {
  Definitions model;
  // The materials are created outside the model, so the test erases them itself, after the faces
  // that use them are gone.
  auto* plain = new CMaterial;
  auto* textured = new CMaterial;
  textured->SetTexture(new CTexture(u"brick.png", NewDib(), 2.0, 2.0));
  textured->SetType(CMaterial::kTextured);
  ASSERT_TRUE(textured->HasTextureImage());
  const CPoint2d uv[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}};
  // Texture point k belongs to the mesh point at[k]; the fifth comes back to point 0.
  const int at[5] = {0, 1, 2, 3, 0};
  struct Case {
    const char* what;
    MeshMaterialBinding front;
    MeshMaterialBinding back;
    bool frontSet, backSet, positioned;
  };
  // A binding lists the material, the number of texture points, the points and their mesh indices.
  // Three points position a texture, five make the whole binding void including its material, and
  // none paints without positioning.
  const Case cases[] = {
      {"five points leave the side bare", {plain, 5, uv, at}, {}, false, false, false},
      {"no texture image: material only", {plain, 3, uv, at}, {plain, 0, nullptr, nullptr}, true, true, false},
      {"textured: positioned", {textured, 3, uv, at}, {}, true, false, true},
      {"textured without points: material only", {textured, 0, nullptr, nullptr}, {}, true, false, false},
  };
  for (const Case& c : cases) {
    CComponentDefinition* definition = model.Define(u"Mesh");
    Mesh mesh;
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.Add({0, 1, 2, 3});
    // Faces is called once to tie up the lists; the back binding then goes through the finished
    // list. The bindings are pointed to, so they have to outlive the build.
    mesh.Faces()[0].front = &c.front;
    mesh.faces[0].back = &c.back;
    ASSERT_TRUE(definition->BuildFromMesh(mesh.points.data(), 4, mesh.faces.data(), 1, true)) << c.what;
    CFace* face = Faces(definition).at(0);
    EXPECT_EQ(face->GetMaterial() != nullptr, c.frontSet) << c.what;
    EXPECT_EQ(face->GetBackMaterial() != nullptr, c.backSet) << c.what;
    const CFaceTextureCoords* coords = CFaceTextureCoords::FromEntity(face);
    // A face without texture coordinates yields null, which counts as not positioned.
    EXPECT_EQ(coords != nullptr && !coords->IsSideEmpty(true), c.positioned) << c.what;
    // Empties the definition so that no face keeps using the materials when they are erased.
    definition->EraseEntities();
  }
  model.root->EraseContentsAndDefinitions();
  plain->Erase();
  textured->Erase();
}

TEST(ComponentGeometryTest, PolygonsNamingMissingPointsAndCollinearCornersMakeNoFace) {
  Definitions model;
  CComponentDefinition* definition = model.Define(u"Mesh");
  Mesh mesh;
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  // Index 7 lies beyond the three points, so this polygon gives no face, yet the build as a whole
  // still succeeds.
  mesh.Add({0, 1, 7});
  mesh.Add({0, 1, 2});
  ASSERT_TRUE(mesh.BuildInto(definition, true));
  EXPECT_TRUE(Faces(definition).empty());
  // The collinear polygon keeps its edges.
  EXPECT_EQ(Edges(definition).size(), 3u);
}

TEST(ComponentGeometryTest, TheClosedSolidTest) {
  Definitions model;
  CComponentDefinition* cube = model.Define(u"Cube");
  Mesh mesh = Cube();
  ASSERT_TRUE(mesh.BuildInto(cube, true));
  // Six quads have 24 sides, and each edge is shared by two of them, which leaves 12.
  EXPECT_EQ(Edges(cube).size(), 12u);
  EXPECT_TRUE(cube->IsSolid());

  CComponentDefinition* triangle = model.Define(u"Triangle");
  Mesh one;
  one.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  one.Add({0, 1, 2});
  ASSERT_TRUE(one.BuildInto(triangle, true));
  // Each side of a lone triangle borders just one face, so nothing is enclosed.
  EXPECT_FALSE(triangle->IsSolid());

  CComponentInstance* placed = model.Place(cube, model.root);
  EXPECT_TRUE(placed->IsSolid());
  // The flag makes the plain query say no, while the query with true looks past it to the
  // geometry.
  placed->SetFlagBit5(true);
  EXPECT_FALSE(placed->IsSolid());
  EXPECT_TRUE(placed->IsSolid(true));

  CComponentDefinition* holder = model.Define(u"Holder");
  ASSERT_TRUE(Cube().BuildInto(holder, true));
  // The cube alone would pass; holding an instance of the open triangle makes the whole fail.
  model.Place(triangle, holder);
  EXPECT_FALSE(holder->IsSolid());
}

TEST(ComponentGeometryTest, VolumeOfAPlacedCubeFollowsItsScale) {
  Definitions model;
  CComponentDefinition* cube = model.Define(u"Cube");
  ASSERT_TRUE(Cube().BuildInto(cube, true));
  // The translation leaves the volume alone and the scaling multiplies it by 2 x 2 x 2, so the
  // unit cube gives 8.
  CComponentInstance* placed =
      model.Place(cube, model.root, CTransform::Translation(CVector3d(5, 0, 0)) * CTransform::Scaling(2, 2, 2));
  double volume = 0;
  ASSERT_TRUE(placed->ComputeVolume(volume));
  EXPECT_NEAR(volume, 8.0, 1e-9);
  // The extra transform comes on top of the placement: 8 times 3 is 24.
  ASSERT_TRUE(placed->ComputeVolume(CTransform::Scaling(1, 1, 3), volume));
  EXPECT_NEAR(volume, 24.0, 1e-9);
  // Turned inside out it encloses the same.
  for (CFace* face : Faces(cube)) face->Reverse();
  // Reversed faces flip the sign of each contribution, but the result is still reported as
  // positive.
  ASSERT_TRUE(placed->ComputeVolume(volume));
  EXPECT_NEAR(volume, 8.0, 1e-9);
}

TEST(ComponentGeometryTest, OrientFacesTurnsReversedFacesOfABox) {
  Definitions model;
  CComponentDefinition* cube = model.Define(u"Cube");
  ASSERT_TRUE(Cube().BuildInto(cube, true));
  const std::vector<CFace*> faces = Faces(cube);
  faces[2]->Reverse();
  faces[5]->Reverse();
  // Makes sure the box really starts out wrong, or the check after orienting would prove nothing.
  ASSERT_FALSE(FacesOutward(cube, CPoint3d(0.5, 0.5, 0.5)));
  model.Place(cube, model.root);
  // The root holds only the instance, so the faces are reached through the nested flag.
  model.root->OrientFaces(false, true);
  EXPECT_TRUE(FacesOutward(cube, CPoint3d(0.5, 0.5, 0.5)));
  for (CEdge* edge : Edges(cube)) {
    const CEdgeUse* use = edge->GetFirstUse();
    // In a consistently oriented solid the two faces at an edge run along it in opposite
    // directions, so exactly one of the two uses is reversed.
    EXPECT_NE(use->IsReversed(), use->GetPartner()->IsReversed());
  }
  for (CFace* face : faces) face->SetVisitMark(3);
  // Any leftover mark is reset to 0, whatever its value.
  cube->ClearFaceMarks();
  for (CFace* face : faces) EXPECT_EQ(face->GetVisitMark(), 0);
}

// Rejects one face; counts the pushes and pops.
struct RejectOne : IAreaFilter {
  explicit RejectOne(CFace* rejected) : rejected(rejected) {}
  bool Accept(CFace* face) override { return face != rejected; }
  // Push and Pop record the entities entered and left on the way down, so a test can check the
  // order and that the two balance.
  void Push(CEntity* entity) override { pushed.push_back(entity); }
  void Pop(CEntity* entity) override { popped.push_back(entity); }
  CFace* rejected;
  std::vector<CEntity*> pushed, popped;
};

TEST(ComponentGeometryTest, AreaThroughAnInstanceHonoursTheFilterAndTheTransforms) {
  Definitions model;
  CComponentDefinition* cube = model.Define(u"Cube");
  ASSERT_TRUE(Cube().BuildInto(cube, true));
  CComponentInstance* placed = model.Place(cube, model.root, CTransform::Scaling(2, 2, 2));
  model.Square(model.root, 10);
  RejectOne filter(Faces(cube)[0]);
  // Scaled by 2, each unit face covers 4. One of the six is rejected, so 5 x 4 plus the root's own
  // unit square makes 21.
  EXPECT_NEAR(model.root->ComputeArea(&filter, nullptr), 5 * 4.0 + 1.0, 1e-9);
  // The definition is pushed before the instance, and the pops come in reverse.
  EXPECT_EQ(filter.pushed, (std::vector<CEntity*>{cube, placed}));
  EXPECT_EQ(filter.popped, (std::vector<CEntity*>{placed, cube}));
  const CTransform outer = CTransform::Scaling(3, 3, 3);
  // The outer scale multiplies with the placement, 3 x 2 = 6, so each of the six faces covers 36
  // and the root's square 9. A null filter accepts every face.
  EXPECT_NEAR(model.root->ComputeArea(nullptr, &outer), 6 * 36.0 + 9.0, 1e-9);
}

// A 2 x 2 grid of unit squares: merging erases the cross inside, and the
// sides joined on the way cross out candidates the listener must skip, with
// erasures recorded for undo or done at once.
TEST(ComponentGeometryTest, MergeCoplanarFacesSkipsCandidatesErasedOnTheWay) {
  for (bool withUndo : {false, true}) {
    Definitions model(withUndo);
    CComponentDefinition* grid = model.Define(u"Grid");
    Mesh mesh;
    for (int y = 0; y <= 2; ++y)
      for (int x = 0; x <= 2; ++x) mesh.points.push_back(CPoint3d(x, y, 0));
    // Points are numbered row by row, three to a row, so index 4 is the centre shared by all four
    // squares.
    mesh.Add({0, 1, 4, 3});
    mesh.Add({1, 2, 5, 4});
    mesh.Add({3, 4, 7, 6});
    mesh.Add({4, 5, 8, 7});
    CUndoManager* undo = model.model.GetUndoManager();
    // With undo on, the build and the merge share one operation.
    if (withUndo) undo->StartOperation(1, u"Merge");
    ASSERT_TRUE(mesh.BuildInto(grid, true));
    grid->MergeCoplanarFaces(false, false);
    if (withUndo) undo->CommitOperation();
    ASSERT_EQ(Faces(grid).size(), 1u) << withUndo;
    // Eight unit edges surround the grid. The two on each straight side are joined, which leaves
    // four.
    EXPECT_EQ(Faces(grid)[0]->GetEdgeCount(), 4) << withUndo;
  }
}

TEST(ComponentGeometryTest, MergeCoplanarFacesJoinsMatchingFacesOnly) {
  Definitions model;

  // Different materials, and equal materials placed differently, stay apart.
  auto* brick = new CMaterial;
  brick->SetTexture(new CTexture(u"brick.png", NewDib(), 2.0, 2.0));
  brick->SetType(CMaterial::kTextured);
  const CPoint2d uv[2] = {{0, 0}, {1, 0}};
  const CPoint2d shifted[2] = {{0.5, 0}, {1.5, 0}};
  const int along[2] = {0, 1};
  const int alongRight[2] = {1, 2};
  struct Case {
    const char* what;
    MeshMaterialBinding left, right;
    size_t faces;
  };
  // In the continued case both faces tie points 0 and 1 to the same texture positions, though
  // point 0 is no corner of the right face. In the shifted case the left mapping would put point 1
  // at 1.0 while the right puts it at 0.5, so the faces stay apart.
  const Case cases[] = {
      {"equal materials", {brick, 0, nullptr, nullptr}, {brick, 0, nullptr, nullptr}, 1},
      {"different materials", {brick, 0, nullptr, nullptr}, {nullptr, 0, nullptr, nullptr}, 2},
      {"one texture continued", {brick, 2, uv, along}, {brick, 2, uv, along}, 1},
      {"texture shifted beyond 0.01", {brick, 2, uv, along}, {brick, 2, shifted, alongRight}, 2},
  };
  for (const Case& c : cases) {
    CComponentDefinition* pair = model.Define(u"Pair");
    Mesh two;
    two.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    two.Add({0, 1, 4, 3});
    two.Add({1, 2, 5, 4});
    two.Faces()[0].front = &c.left;
    two.faces[1].front = &c.right;
    // BuildInto runs Faces once more, which leaves the bindings set above in place.
    ASSERT_TRUE(two.BuildInto(pair, true)) << c.what;
    model.Place(pair, model.root);
    // Started at the root, which has no faces of its own; the pair is reached through the nested
    // flag.
    model.root->MergeCoplanarFaces(false, true);
    EXPECT_EQ(Faces(pair).size(), c.faces) << c.what;
    pair->EraseEntities();
  }
  model.root->EraseContentsAndDefinitions();
  // Erased last, once no face uses it.
  brick->Erase();
}

TEST(ComponentGeometryTest, TransformMovesOnceAndKeepsInstancesInPlace) {
  Definitions model;
  CComponentDefinition* definition = model.Define(u"Box");
  model.Square(definition, 0);
  // Asking for the bounds computes them and leaves them marked valid, the starting point for the
  // next checks.
  definition->GetBounds();
  ASSERT_TRUE(definition->AreBoundsValid());
  // The qualified name calls the base version directly. An identity moves nothing and leaves the
  // bounds valid.
  definition->CComponent::Transform(CTransform());
  EXPECT_TRUE(definition->AreBoundsValid());

  CComponentInstance* placed = model.Place(definition, model.root, CTransform::Translation(CVector3d(10, 0, 0)));
  const CTransform move = CTransform::Translation(CVector3d(0, 0, 2));
  // The definition's own Transform moves its contents and adjusts each instance by the inverse.
  // The square goes to z = 2, the placement down by 2, and the corner still shows at 0. Moving
  // vertices once per edge would have put them at 4.
  definition->Transform(move);
  EXPECT_FALSE(definition->AreBoundsValid());
  // Shared vertices moved once: every corner is at z = 2.
  for (CEdge* edge : Edges(definition)) EXPECT_DOUBLE_EQ(edge->GetStartVertex()->GetPosition().z, 2.0);
  // The instance shows its square where it was.
  const CPoint3d corner = placed->GetTransform().TransformPoint(Faces(definition)[0]->GetFirstVertexPoint());
  EXPECT_DOUBLE_EQ(corner.z, 0.0);
}

TEST(ComponentGeometryTest, TransformEntitiesAppliesPendingTransformsEverywhere) {
  Definitions model;
  CComponentDefinition* definition = model.Define(u"Old");
  model.Square(definition, 0);
  definition->SetInsertionPoint(CPoint3d(1, 1, 1), false);
  definition->SetPendingTransform(CTransform::Translation(CVector3d(0, 0, 5)));
  CComponentInstance* placed = model.Place(definition, model.root);
  // The root has nothing pending, so the work must come from the definition below it.
  ASSERT_TRUE(model.root->GetPendingTransform().IsIdentity());
  model.root->TransformEntities();
  // The pending transform is cleared once applied, so a further pass would not move the contents
  // again. The insertion point goes back to the origin.
  EXPECT_TRUE(definition->GetPendingTransform().IsIdentity());
  EXPECT_DOUBLE_EQ(Faces(definition)[0]->GetFirstVertexPoint().z, 5.0);
  EXPECT_EQ(definition->GetInsertionPoint(), CPoint3d());
  // Only the contents moved: the placement is as it was.
  EXPECT_TRUE(placed->GetTransform().IsIdentity());
}

TEST(ComponentGeometryTest, DissolveAllCurvesReachesTheDefinitions) {
  Definitions model;
  // The definition is in the list but placed nowhere, so its curve has to be reached through the
  // list rather than an instance.
  CComponentDefinition* definition = model.Define(u"Arc");
  std::vector<CVertex*> at;
  for (int i = 0; i <= 3; ++i) at.push_back(new CVertex(CPoint3d(i, i * i, 0)));
  auto* curve = new CCurve;
  std::vector<CEdge*> edges;
  for (int i = 0; i < 3; ++i) {
    edges.push_back(new CEdge(at[i], at[i + 1]));
    definition->AddEntity(edges.back());
    edges.back()->SetCurve(curve);
  }
  // The ends are computed after all three edges have joined the curve.
  curve->RecomputeEnds(edges[0]);
  // A second curve, on a single edge in the root itself, covers the component the call starts
  // from.
  CEdge* loose = model.Edge(model.root, {0, 0, 5}, {1, 0, 5});
  auto* own = new CCurve;
  loose->SetCurve(own);
  own->RecomputeEnds(loose);
  model.root->DissolveAllCurves();
  for (CEdge* edge : edges) EXPECT_EQ(edge->GetCurve(), nullptr);
  EXPECT_EQ(loose->GetCurve(), nullptr);
  // Dissolving leaves no record behind in the registry, which is shared beyond this model.
  EXPECT_TRUE(CurveLoadRegistry::GetRecords().IsEmpty());
}

}  // namespace component_geometry_test
