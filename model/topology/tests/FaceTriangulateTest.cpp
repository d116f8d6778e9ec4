/*
 * Replaces faces by triangles and checks what comes out: how many pieces and edges, their area,
 * flags and material, and where glued things end up. The Pieces fixture lists its topology in a
 * component definition, triangulates there and takes the results over for cleanup. Other tests
 * call the face directly, on wall fixtures or with a hand-made mesh, to look at failure,
 * back-reference events and undo. Where a face is replaced, whatever is to be compared later is
 * read beforehand or from a twin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "model/components/component_definition.h"
#include "model/components/material.h"
#include "model/core/entity_type.h"
#include "model/core/relationship.h"
#include "model/core/undo_manager.h"
#include "model/operations/polygon_mesh.h"
#include "model/topology/tests/CurveFixtures.h"
#include "model/topology/tests/EditFixtures.h"

namespace {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CPolygonMesh;

// Hears the back-reference events of what it is registered with.
class FaceTriangulateReferrer : public CEntity {
 public:
  void OnReferenceEvent(int code, CEntity*, void* data) override {
    events.push_back(code);
    // The list is copied out of the event, so the test can compare it after the triangulation has
    // returned.
    if (code == 6 && data != nullptr) faces = *static_cast<std::vector<CFace*>*>(data);
  }
  std::vector<int> events;
  std::vector<CFace*> faces;
};

// Topology (curves included) listed in a definition; what a triangulation
// makes joins the fixture's lists, so that the fixture erases it.
struct Pieces : topologytest::Curves {
  // The elements are gathered first and removed afterwards, because removing them during the walk
  // would change the list being walked. This body runs before the base fixture's destructor, so
  // the topology is already unlisted when the base cleans up.
  ~Pieces() override {
    std::vector<CDrawingElement*> listed;
    definition.GetEntityList().ForEach([&](CDrawingElement* element) { listed.push_back(element); });
    for (CDrawingElement* element : listed) definition.RemoveEntity(element);
    definition.Erase();
  }
  // Only elements without a parent are added, so calling this again after a triangulation does not
  // list anything twice. Null entries in the fixture's lists are skipped.
  void List() {
    for (CEdge* edge : edges)
      if (edge != nullptr && edge->CEntity::GetParent() == nullptr) definition.AddEntity(edge);
    for (CFace* face : faces)
      if (face != nullptr && face->CEntity::GetParent() == nullptr) definition.AddEntity(face);
  }
  // Lists the topology first, so that the face is in the definition it is replaced in. Afterwards
  // made and madeEdges hold the results of this call alone, while faces and edges keep growing.
  bool Triangulate(CFace* face, CVertex* vertex, bool special) {
    List();
    made.clear(), madeEdges.clear();
    const bool replaced = face->Triangulate(&definition, vertex, made, &madeEdges, special);
    faces.insert(faces.end(), made.begin(), made.end());
    edges.insert(edges.end(), madeEdges.begin(), madeEdges.end());
    return replaced;
  }
  int Count(int type) {
    int count = 0;
    definition.GetEntityList().ForEach([&](CDrawingElement* element) { count += element->GetType() == type; });
    return count;
  }
  // Allocated with new and held by reference; the destructor ends its life through Erase, not
  // delete.
  CComponentDefinition& definition = *new CComponentDefinition;
  std::vector<CFace*> made;
  std::vector<CEdge*> madeEdges;
};

double Area(const std::vector<CFace*>& faces) {
  double area = 0;
  for (CFace* face : faces) area += face->ComputeArea();
  return area;
}

// The triangle must have exactly three corners, since the array has room for no more. The centroid
// of a triangle with area lies strictly inside it, which makes it a fair point to classify.
CPoint3d Centroid(CFace* triangle) {
  CPoint3d corners[3];
  triangle->GetOuterLoop()->CopyVertexPositions(corners);
  return CPoint3d((corners[0].x + corners[1].x + corners[2].x) / 3, (corners[0].y + corners[1].y + corners[2].y) / 3,
                  (corners[0].z + corners[1].z + corners[2].z) / 3);
}

TEST(FaceTriangulateTest, FacesBecomeStripsFansOrTessellatedPieces) {
  struct Case {
    const char* name;
    std::function<CFace*(Pieces&)> build;
    bool withVertex;
    bool special;
    bool replaced;
    int pieces;
    int newEdges;
    bool soft;
    bool smooth;
  };
  // A simple ring of n corners gives n - 2 triangles and n - 3 new edges: 2 and 1 for a
  // quadrilateral. The two quadrilateral cases differ in the soft side and the mark, and only the
  // second expects soft and smooth edges.
  const Case cases[] = {
      {"a triangle stays", [](Pieces& t) { return t.Face({t.Vertex(0, 0), t.Vertex(1, 0), t.Vertex(0, 1)}); }, false,
       true, false, 0, 0, false, false},
      {"a quadrilateral through the tessellator",
       [](Pieces& t) { return t.Face({t.Vertex(0, 0), t.Vertex(2, 0), t.Vertex(2, 1), t.Vertex(0, 1)}); }, false,
       true, true, 2, 1, false, false},
      {"a quadrilateral with a soft side, marked smooth",
       [](Pieces& t) {
         CVertex* a = t.Vertex(0, 0);
         CVertex* b = t.Vertex(2, 0);
         CFace* face = t.Face({a, b, t.Vertex(2, 1), t.Vertex(0, 1)});
         a->FindEdgeTo(b)->SetFlagBit3(true);
         face->SetTransientBits(DisplayFlag::kWorkMark, true);
         return face;
       },
       false, true, true, 2, 1, true, true},
      {"a square with a square hole as a strip",
       [](Pieces& t) {
         CFace* face = t.Face({t.Vertex(0, 0), t.Vertex(10, 0), t.Vertex(10, 10), t.Vertex(0, 10)});
         // The hole runs against the outer ring. With 8 corners and one hole there are 8 + 2 - 2 =
         // 8 triangles; their 24 sides less the 8 original ones, shared in pairs, leave 8 new
         // edges.
         t.AddLoop(face, {t.Vertex(3, 3), t.Vertex(3, 7), t.Vertex(7, 7), t.Vertex(7, 3)}, false);
         return face;
       },
       false, true, true, 8, 8, false, false},
      {"a circle fanned from a vertex on it",
       [](Pieces& t) {
         // 24 corners fanned from one of them give 22 triangles and 21 diagonals.
         t.Circle(24);
         return t.Face(t.ring);
       },
       true, true, true, 22, 21, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pieces t;
    CFace* face = c.build(t);
    auto* material = new CMaterial;
    face->SetMaterial(material);
    // Read before the call, because a face that has been replaced is not to be asked any more.
    const double area = face->ComputeArea();
    const int loops = face->GetLoopCount();
    // The ring is filled by the circle case only, so withVertex may be set for no other.
    CVertex* from = c.withVertex ? t.ring[5] : nullptr;
    EXPECT_EQ(t.Triangulate(face, from, c.special), c.replaced);
    EXPECT_EQ(static_cast<int>(t.made.size()), c.pieces);
    EXPECT_EQ(static_cast<int>(t.madeEdges.size()), c.newEdges);
    if (!c.replaced) {
      EXPECT_TRUE(t.definition.Contains(face));
      EXPECT_EQ(face->GetLoopCount(), loops);
      face->SetMaterial(nullptr);
    } else {
      // Counting faces in the whole definition also shows that the old face has left it.
      EXPECT_EQ(t.Count(EntityType::kFace), c.pieces);
      EXPECT_NEAR(Area(t.made), area, 1e-9);
      for (CFace* piece : t.made) {
        EXPECT_EQ(piece->GetEdgeCount(), 3);
        EXPECT_TRUE(t.definition.Contains(piece));
        EXPECT_EQ(piece->GetMaterial(), material);
        EXPECT_GT(piece->ComputeArea(), 0);
        // The material is taken off every piece before it is erased at the end of the case.
        piece->SetMaterial(nullptr);
      }
      for (CEdge* edge : t.madeEdges) {
        EXPECT_TRUE(t.definition.Contains(edge));
        EXPECT_TRUE(edge->IsHiddenFlagSet());
        EXPECT_EQ(edge->GetMaterial(), nullptr);
        EXPECT_EQ(edge->IsSoft(), c.soft);
        EXPECT_EQ(edge->IsSmooth(), c.smooth);
      }
    }
    material->Erase();
  }
}

// The fan from the fourth corner of a convex quadrilateral: a vertex off the
// face picks the nearest corner; the fan's diagonal starts there.
TEST(FaceTriangulateTest, AVertexOffAQuadrilateralFansFromTheNearestCorner) {
  Pieces t;
  CVertex* far = t.Vertex(0, 1);
  CFace* face = t.Face({t.Vertex(0, 0), t.Vertex(2, 0), t.Vertex(2, 1), far});
  // The probe at (-1, 2) is about 1.41 from the corner (0, 1) and about 2.24 from the next
  // nearest, (0, 0). The other diagonal would join (0, 0) and (2, 1) and miss the expected corner.
  CVertex* probe = t.Vertex(-1, 2);
  ASSERT_TRUE(t.Triangulate(face, probe, true));
  ASSERT_EQ(t.madeEdges.size(), 1u);
  EXPECT_TRUE(t.madeEdges[0]->UsesVertex(far));
}

// The pieces of the tessellation fill the face exactly: the same area, and
// every piece inside the face (a twin that stays whole is asked).
TEST(FaceTriangulateTest, TessellatedPiecesCoverTheFace) {
  const std::function<CFace*(Pieces&)> shapes[] = {
      [](Pieces& t) {
        CFace* face = t.Face({t.Vertex(0, 0), t.Vertex(10, 0), t.Vertex(10, 10), t.Vertex(0, 10)});
        t.AddLoop(face, {t.Vertex(3, 3), t.Vertex(3, 7), t.Vertex(7, 7), t.Vertex(7, 3)}, false);
        return face;
      },
      [](Pieces& t) {
        return t.Face({t.Vertex(0, 0), t.Vertex(2, 0), t.Vertex(2, 1), t.Vertex(1, 1), t.Vertex(1, 2), t.Vertex(0, 2)});
      },
  };
  for (const auto& shape : shapes) {
    Pieces t;
    // Built by the same function in a fixture of its own, so it still has its loops after the
    // first face is replaced.
    Pieces twin;
    CFace* face = shape(t);
    CFace* whole = shape(twin);
    ASSERT_TRUE(t.Triangulate(face, nullptr, false));
    // Equal area alone could hide a piece outside the face made up for by a gap inside, hence the
    // centroid check below.
    EXPECT_NEAR(Area(t.made), whole->ComputeArea(), 1e-9);
    for (CFace* piece : t.made) {
      // The tessellator may close a reflex corner with a piece of three
      // collinear corners: it covers nothing and has no inside.
      if (std::abs(piece->ComputeArea()) < 1e-9) continue;
      const CPoint3d c = Centroid(piece);
      EXPECT_EQ(whole->ClassifyPoint(c, 0.001, false), FacePointClass::kInside) << c.x << " " << c.y;
    }
  }
}

TEST(FaceTriangulateTest, OpeningsAreCutOutOnlyWithoutTheSpecialCases) {
  for (const bool special : {false, true}) {
    SCOPED_TRACE(special ? "special cases" : "no special cases");
    edittest::GluedWall wall;
    CRelationship* glue = wall.GlueThing(1, 6, true);
    CRelationshipMap* map = wall.root->GetRelationshipMap();
    std::vector<CFace*> pieces;
    std::vector<CEdge*> edges;
    // Called on the face itself, since the wall fixture has its own root definition and needs none
    // of the listing in Pieces.
    ASSERT_TRUE(wall.face->Triangulate(wall.root, nullptr, pieces, &edges, special));
    if (special) {
      // The opening is ignored: two triangles, the glue on the one holding it
      // (whose area leaves the opening out again).
      EXPECT_EQ(pieces.size(), 2u);
      EXPECT_NEAR(Area(pieces), 96, 1e-9);
      ASSERT_TRUE(map->Contains(glue));
      // Must hold before the cast below: being one of the pieces is what proves the glued entity
      // is a face.
      ASSERT_NE(std::find(pieces.begin(), pieces.end(), glue->GetFirst()), pieces.end());
      EXPECT_EQ(static_cast<CFace*>(glue->GetFirst())->ClassifyPoint(CPoint3d(2, 7, 0), 0.001, true),
                FacePointClass::kInside);
    } else {
      // The 2 x 2 opening is cut out, and the glue, naming the old face,
      // goes with it.
      EXPECT_NEAR(Area(pieces), 96, 1e-9);
      for (CFace* piece : pieces)
        EXPECT_NE(piece->ClassifyPoint(CPoint3d(2, 7, 0), 0.001, true), FacePointClass::kInside);
      // The old pointer serves only as a key here and is not dereferenced, because the
      // relationship may be gone.
      EXPECT_FALSE(map->Contains(glue));
    }
  }
}

// A mesh without pieces leaves the face as it was, and takes back the edges
// and vertices it made.
TEST(FaceTriangulateTest, AMeshWithoutPiecesLeavesTheFace) {
  struct Case {
    const char* name;
    std::vector<std::vector<CPoint3d>> polygons;
  };
  const Case cases[] = {
      {"no polygon", {}},
      {"only degenerate polygons",
       {{CPoint3d(0, 0, 0), CPoint3d(0, 0, 0), CPoint3d(1, 1, 0)},
        {CPoint3d(0.5, 0.5, 0), CPoint3d(0.5, 0.5, 0), CPoint3d(1, 0, 0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    topologytest::Notices notices;
    Pieces t;
    CFace* face = t.Face({t.Vertex(0, 0), t.Vertex(1, 0), t.Vertex(1, 1), t.Vertex(0, 1)});
    // ReplaceByMeshPolygons is called directly below, so the listing that Pieces::Triangulate
    // would do has to happen here.
    t.List();
    CPolygonMesh mesh;
    // Points are added polygon by polygon and the indices AddPoint returns become the corners.
    // Both degenerate polygons name the same position twice in a row, so neither can enclose
    // anything.
    for (const auto& polygon : c.polygons) {
      std::vector<int> corners;
      for (const CPoint3d& point : polygon) corners.push_back(mesh.AddPoint(point));
      mesh.AddPolygon(static_cast<int>(corners.size()), corners.data());
    }
    const std::vector<uintptr_t> before = edittest::DumpRings(t);
    const int listed = t.definition.Count();
    std::vector<CFace*> pieces;
    std::vector<CEdge*> edges;
    // Drops what building the fixture reported, so that the count at the end covers this call
    // alone.
    notices.Clear();
    EXPECT_FALSE(face->ReplaceByMeshPolygons(&t.definition, mesh, pieces, &edges, true));
    EXPECT_TRUE(pieces.empty());
    EXPECT_TRUE(edges.empty());
    EXPECT_EQ(t.definition.Count(), listed);
    EXPECT_EQ(edittest::DumpRings(t), before);
    // The diagonal, and the edge to the new middle vertex with that vertex.
    EXPECT_EQ(notices.deleted.size(), c.polygons.empty() ? 0u : 3u);
  }
}

TEST(FaceTriangulateTest, ReferrersHearOfTheTessellatedPiecesOnly) {
  for (const bool tessellate : {true, false}) {
    SCOPED_TRACE(tessellate ? "tessellation" : "fan");
    operationstest::Wall wall;
    FaceTriangulateReferrer referrer;
    AddBackReference(wall.face, &referrer);
    CVertex* corner = wall.face->GetOuterLoop()->GetFirstEdgeUse()->GetStartVertex();
    std::vector<CFace*> pieces;
    // The start vertex selects the path: none goes to the tessellator, a corner of the face makes
    // a fan. Passing null for the edge list is allowed when the caller does not want the new
    // edges.
    ASSERT_TRUE(wall.face->Triangulate(wall.root, tessellate ? nullptr : corner, pieces, nullptr, true));
    EXPECT_EQ(pieces.size(), 2u);
    if (tessellate) {
      // The order matters: event 6, which carries the new faces, comes before event 2. The fan
      // sends event 2 alone.
      EXPECT_EQ(referrer.events, std::vector<int>({6, 2}));
      EXPECT_EQ(referrer.faces, pieces);
    } else {
      EXPECT_EQ(referrer.events, std::vector<int>({2}));
    }
  }
}

TEST(FaceTriangulateTest, UndoBringsTheFaceItsLoopsAndItsRelationshipsBack) {
  edittest::GluedWall wall(true);
  CRelationship* glue = wall.GlueThing(1, 6, false);
  CUndoManager& undo = *wall.model.GetUndoManager();
  CFace* face = wall.face;
  CLoop* loop = face->GetOuterLoop();
  // A snapshot of the pointers, sorted later on both sides because the order in the entity list is
  // not part of the check. The ring below is compared unsorted, since its edges must come back in
  // the same order.
  std::vector<CEntity*> listed;
  wall.root->GetEntityList().ForEach([&](CDrawingElement* element) { listed.push_back(element); });
  std::vector<CEdge*> ring;
  loop->ForEachEdge([&](CEdge* edge) { return ring.push_back(edge), true; });

  // Everything up to the commit forms one step, so the single Undo below takes the whole
  // triangulation back.
  undo.StartOperation(1, u"Triangulate");
  std::vector<CFace*> pieces;
  ASSERT_TRUE(face->Triangulate(wall.root, nullptr, pieces, nullptr, true));
  undo.CommitOperation();
  EXPECT_FALSE(wall.root->Contains(face));
  EXPECT_NE(glue->GetFirst(), face);
  undo.Undo();

  std::vector<CEntity*> after;
  wall.root->GetEntityList().ForEach([&](CDrawingElement* element) { after.push_back(element); });
  std::sort(listed.begin(), listed.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, listed);
  // Pointers are compared, so undo has to bring back the same loop and face objects, not equal
  // copies.
  EXPECT_EQ(face->GetOuterLoop(), loop);
  EXPECT_EQ(loop->GetFace(), face);
  std::vector<CEdge*> back;
  loop->ForEachEdge([&](CEdge* edge) { return back.push_back(edge), true; });
  EXPECT_EQ(back, ring);
  // One use per edge means that the uses made for the triangles are gone and the old loop's use is
  // back.
  for (CEdge* edge : ring) EXPECT_EQ(edge->GetUseCount(), 1);
  EXPECT_TRUE(wall.root->GetRelationshipMap()->Contains(glue));
  EXPECT_EQ(glue->GetFirst(), face);
  // Empties the history while the wall and its model still exist.
  undo.ClearHistory();
}

}  // namespace
