/*
 * Exercises three small pieces of face and edge code: the record of a loop's neighbouring faces,
 * the shell that gathers faces, and the test of a point against one edge. The neighbour checks
 * mostly start from one unit square and attach faces to it through shared vertices. The point
 * checks work around a tolerance of 0.001 and append to vectors the caller owns, so one sweep over
 * several edges can fill the same lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/core/drawing_element.h"
#include "model/operations/face_shell.h"
#include "model/operations/geometry_finder.h"
#include "model/operations/loop_neighbours.h"
#include "model/topology/tests/TopologyFixtures.h"

namespace {

using mirova::geometry::CPoint3d;
using topologytest::Topology;

// A unit square at the origin with whatever neighbours a test adds.
struct Centre : Topology {
  // Neighbours have to reuse these vertex pointers to share an edge with the square. The ring runs
  // anticlockwise, so the square faces up.
  Centre() {
    a = Vertex(0, 0);
    b = Vertex(1, 0);
    c = Vertex(1, 1);
    d = Vertex(0, 1);
    face = Face({a, b, c, d});
  }
  CVertex *a, *b, *c, *d;
  CFace* face;
};

TEST(LoopNeighboursTest, OnePairPerNeighbouringFace) {
  {
    // An L wrapped round two sides of the square: two shared edges, one face.
    Centre t;
    // The ring passes d and c and closes back at b, so it meets the square along c-d and b-c.
    // Counting shared edges instead of faces would give two pairs.
    CFace* wrap = t.Face({t.b, t.Vertex(2, 0), t.Vertex(2, 2), t.Vertex(0, 2), t.d, t.c});
    const LoopNeighbours record(t.face->GetOuterLoop());
    EXPECT_EQ(record.loop, t.face->GetOuterLoop());
    ASSERT_EQ(record.pairs.size(), 1u);
    EXPECT_EQ(record.pairs[0]->use->GetLoop(), t.face->GetOuterLoop());
    EXPECT_EQ(record.pairs[0]->partner->GetFace(), wrap);
    EXPECT_EQ(record.pairs[0]->partner->GetEdge(), record.pairs[0]->use->GetEdge());
    EXPECT_TRUE(record.pairs[0]->coplanar);
    EXPECT_TRUE(record.hasCoplanarNeighbour);
  }
  {
    // Coplanar on the left (facing down) and right, tilted on top.
    Centre t;
    // Going out from a, up and back to d is clockwise, so this face points down. It must still
    // count as coplanar.
    CFace* left = t.Face({t.a, t.Vertex(-1, 0), t.Vertex(-1, 1), t.d});
    CFace* right = t.Face({t.b, t.Vertex(2, 0), t.Vertex(2, 1), t.c});
    CFace* wall = t.Face({t.d, t.c, t.Vertex(1, 1, 1), t.Vertex(0, 1, 1)});
    ASSERT_LT(left->GetNormal().z, 0);
    const LoopNeighbours record(t.face->GetOuterLoop());
    ASSERT_EQ(record.pairs.size(), 3u);
    // Met in ring order: b-c (right), c-d (wall), d-a (left).
    EXPECT_EQ(record.pairs[0]->partner->GetFace(), right);
    EXPECT_EQ(record.pairs[1]->partner->GetFace(), wall);
    EXPECT_EQ(record.pairs[2]->partner->GetFace(), left);
    EXPECT_TRUE(record.pairs[0]->coplanar);
    EXPECT_FALSE(record.pairs[1]->coplanar);
    EXPECT_TRUE(record.pairs[2]->coplanar);
    EXPECT_TRUE(record.hasCoplanarNeighbour);
  }
  {
    // All four neighbours stand at right angles, so pairs are recorded without setting the
    // coplanar flag.
    topologytest::Cube cube;
    const LoopNeighbours record(cube.faces[0]->GetOuterLoop());
    EXPECT_EQ(record.pairs.size(), 4u);
    EXPECT_FALSE(record.hasCoplanarNeighbour);
  }
  {
    Centre t;
    const LoopNeighbours record(t.face->GetOuterLoop());
    EXPECT_TRUE(record.pairs.empty());
    EXPECT_FALSE(record.hasCoplanarNeighbour);
    // A null loop gives an empty record, just as a face without neighbours does.
    const LoopNeighbours none(nullptr);
    EXPECT_TRUE(none.pairs.empty());
  }
}

TEST(FaceShellTest, JoiningMarksTheFaceAndDeletingEmptiesTheList) {
  topologytest::Cube cube;
  CFace* face = cube.faces[2];
  // Both are set beforehand to show that AddFace overwrites the mark 6 with 1 but keeps the
  // selection.
  face->SetVisitMark(6);
  face->SetSelectedBit(true);
  auto* shell = new FaceShell;
  EXPECT_TRUE(shell->faces.empty() && shell->nonManifoldUses.empty() && shell->workList.empty());
  EXPECT_EQ(shell->topVertex, nullptr);
  EXPECT_EQ(shell->workPointer, nullptr);
  EXPECT_EQ(shell->workCount, 0);
  shell->AddFace(face);
  EXPECT_EQ(shell->faces, std::vector<CFace*>{face});
  EXPECT_EQ(face->GetVisitMark(), 1);
  EXPECT_TRUE(face->IsSelected());
  shell->nonManifoldUses.push_back(face->GetOuterLoop()->GetFirstEdgeUse());
  shell->workList.push_back(face);

  // A null entry is accepted. Deleting the shells leaves their faces alive, so the mark can still
  // be read afterwards.
  std::vector<FaceShell*> shells = {shell, nullptr, new FaceShell};
  DeleteFaceShells(shells);
  EXPECT_TRUE(shells.empty());
  EXPECT_EQ(face->GetVisitMark(), 1);
}

TEST(GeometryFinderTest, CollectPointContactsTouchesEndsAndEdgesOnce) {
  topologytest::ThreeEdges t;  // o's edge list starts with x
  CVertex* yEnd = t.y->GetEndVertex();
  // At 0.0004 this edge is shorter than the tolerance: its middle, x = 5.0002, lies 0.0002 from
  // both ends, so both are reported.
  CVertex* tinyStart = t.Vertex(5, 5, 5);
  CVertex* tinyEnd = t.Vertex(5.0004, 5, 5);
  CEdge* tiny = t.Edge(tinyStart, tinyEnd);
  struct Case {
    const char* name;
    CPoint3d point;
    CEdge* edge;
    std::vector<CVertex*> vertices;
    std::vector<CEdge*> edges;
  };
  // An edge reports a vertex only if it comes first in that vertex's edge list: the origin comes
  // with x but not with y. The y edge ends at 2, so 2.0009 still touches it and 2.0011 does not.
  const Case cases[] = {
      {"start, not the vertex's first edge", {0, 0, 0}, t.y, {}, {t.y}},
      {"start, the vertex's first edge", {0, 0, 0.0005}, t.x, {t.o}, {t.x}},
      {"end", {0, 2.0009, 0}, t.y, {yEnd}, {t.y}},
      {"along the edge", {0, 1, 0.0009}, t.y, {}, {t.y}},
      {"beyond the tolerance", {0, 1, 0.0011}, t.y, {}, {}},
      {"past the end", {0, 2.0011, 0}, t.y, {}, {}},
      {"both ends of a short edge", {5.0002, 5, 5}, tiny, {tinyStart, tinyEnd}, {tiny}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CVertex*> vertices;
    std::vector<CEdge*> edges;
    CollectPointContacts(c.point, c.edge, &vertices, &edges);
    EXPECT_EQ(vertices, c.vertices);
    EXPECT_EQ(edges, c.edges);
    std::vector<CEdge*> edgesOnly;
    CollectPointContacts(c.point, c.edge, nullptr, &edgesOnly);
    EXPECT_EQ(edgesOnly, c.edges);
    CollectPointContacts(c.point, c.edge, nullptr, nullptr);
  }
  std::vector<CEdge*> edges;
  CollectPointContacts(CPoint3d(), nullptr, nullptr, &edges);
  EXPECT_TRUE(edges.empty());

  // A sweep over every edge names each touched vertex once.
  std::vector<CVertex*> vertices;
  // Only x reports the origin, so the vertex appears once without the caller removing duplicates.
  // The null edge above left edges empty, so it holds just this sweep.
  for (CEdge* edge : {t.x, t.y, t.z}) CollectPointContacts(CPoint3d(0, 0, 0), edge, &vertices, &edges);
  EXPECT_EQ(vertices, std::vector<CVertex*>{t.o});
  EXPECT_EQ(edges, (std::vector<CEdge*>{t.x, t.y, t.z}));

  CGeometryFinder* finder = new CGeometryFinder;
  delete finder;
}

}  // namespace
