/*
 * Exercises two spatial trees: one that finds vertices by position within a tolerance of 0.001,
 * and one that files drawing elements by their boxes. The vertex tests look points up or insert
 * them, then follow who erases a vertex when a tree is cleared, freed, or told of an erase through
 * the undo manager. Both trees are also set against a plain scan of the same random data, with
 * fixed seeds. The box tree is handed raw pointers, so its elements are owned by the tests.
 */
#include "model/topology/octree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "model/core/drawing_element.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/topology/element_box_octree.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using namespace topologytest;

// The box takes its limits in pairs, low and high for one axis after another, so two corners
// cannot be passed straight through.
CBoundingBox3d Box(const CPoint3d& low, const CPoint3d& high) {
  return CBoundingBox3d(low.x, high.x, low.y, high.y, low.z, high.z);
}

// Undo recording is on in the tests, so a tree going away erases the bare
// vertices it holds: the tests leave theirs to it.

TEST(OctreeTest, FindsOrCreatesAsTheCasesSay) {
  // A step looks up one point and says which vertex must come back. Steps of a case share one
  // tree, so a later step depends on the vertices the earlier ones left there.
  struct Step {
    CPoint3d at;
    int same;  // the step whose vertex it gives, or -1 for a new one
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Tolerance is measured from the stored vertex, not from the last point asked for. In the first
  // case 0.0009 gives the vertex at 0, yet 0.0011 makes a new one, though only 0.0002 from the
  // point before it. Distance is straight-line: 0.0008 on two axes is about 0.00113, so the last
  // case makes a second vertex. The plane cases put near points on opposite sides of a split,
  // where looking only in the point's own octant would miss the match.
  const Case cases[] = {
      {"within tolerance", {{{0, 0, 0}, -1}, {{0.0009, 0, 0}, 0}, {{0.0011, 0, 0}, -1}, {{0.0011, 0.0005, 0}, 2}}},
      {"across the root's plane", {{{0, 0, 0}, -1}, {{-0.0005, 5, 5}, -1}, {{0.0004, 5, 5}, 1}}},
      {"across two planes", {{{0, 0, 0}, -1}, {{-0.0003, -0.0003, 3}, -1}, {{0.0003, 0.0003, 3}, 1}}},
      {"across three planes below a node",
       {{{0, 0, 0}, -1}, {{1, 1, 1}, -1}, {{0.9993, 0.9993, 0.9993}, -1}, {{1, 0.9992, 0.9992}, 2}}},
      {"near on every axis but not by distance", {{{0, 0, 0}, -1}, {{0.0008, 0.0008, 0}, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COctree tree;
    std::vector<CVertex*> got;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      got.push_back(tree.FindOrCreateVertex(c.steps[i].at));
      if (c.steps[i].same < 0) {
        // A count of one means the pointer just added was not given by an earlier step, so the
        // vertex is really new.
        EXPECT_EQ(std::count(got.begin(), got.end(), got.back()), 1) << "step " << i;
        EXPECT_EQ(got.back()->GetPosition(), c.steps[i].at);
      } else {
        EXPECT_EQ(got.back(), got[c.steps[i].same]) << "step " << i;
      }
    }
  }
}

TEST(OctreeTest, InsertKeepsTheVertexAlreadyThere) {
  COctree tree;
  auto* first = new CVertex(CPoint3d(1, 2, 3));
  auto* second = new CVertex(CPoint3d(1.0005, 2, 3));
  EXPECT_EQ(tree.Insert(first), first);
  // The second point is 0.0005 away, so the tree answers with the vertex it holds and does not
  // take the new one. The caller still has that vertex and must dispose of it, as the last line
  // here does.
  EXPECT_EQ(tree.Insert(second), first);
  EXPECT_EQ(tree.GetNodeCount(), 1u);
  ASSERT_NE(tree.Find(CPoint3d(1, 2, 3.0009)), nullptr);
  EXPECT_EQ(tree.Find(CPoint3d(1, 2, 3.0009))->vertex, first);
  EXPECT_EQ(tree.Find(CPoint3d(1, 2, 3.002)), nullptr);
  // Starting with a vertex in the list shows that the query replaces the contents instead of
  // adding to them.
  std::vector<CVertex*> inside{second};
  EXPECT_EQ(tree.CollectInBox(Box(CPoint3d(0, 0, 0), CPoint3d(5, 5, 5)), inside), 1);
  EXPECT_EQ(inside, std::vector<CVertex*>{first});
  second->Erase();
}

// A bare vertex survives only when the caller asks to keep it and recording is off. A vertex with
// an edge on it is left alone in each of the three cases.
TEST(OctreeTest, ClearErasesBareVerticesUnlessKeptWithRecordingOff) {
  struct Case {
    const char* name;
    bool keep;
    bool recording;
    bool erased;
  };
  const Case cases[] = {
      {"kept, recording off", true, false, false},
      {"kept, recording on", true, true, true},
      {"not kept", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Topology t;
    CVertex* a = t.Vertex(0, 0);
    CVertex* b = t.Vertex(1, 0);
    t.Edge(a, b);
    COctree tree;
    tree.Insert(a);
    CVertex* bare = tree.FindOrCreateVertex(CPoint3d(5, 5, 5));
    Notices notices;
    {
      // The suspender takes a condition, so the same block serves the cases with recording on. Its
      // scope ends right after the clear, which is the only step that should run in that state.
      UndoRecordingSuspender off(!c.recording);
      tree.Clear(c.keep);
    }
    EXPECT_TRUE(tree.IsEmpty());
    const bool gone = std::count(notices.deleted.begin(), notices.deleted.end(), bare) == 1;
    EXPECT_EQ(gone, c.erased);
    EXPECT_EQ(std::count(notices.deleted.begin(), notices.deleted.end(), a), 0);
    // A vertex that the tree let go of has no other owner here.
    if (!gone) bare->Erase();
  }
}

// The tree registers itself with the undo manager, and a vertex erased in a recorded operation is
// replaced by another at the same position once the operation is committed.
TEST(OctreeTest, AListeningTreeReplacesAnErasedVertex) {
  testentities::TestModel model(true);
  CUndoManager* undo = g_activeUndoManager;
  ASSERT_NE(undo, nullptr);
  COctree* tree = GetEntityOctree(model.root);
  // A second request for the same root gives the same tree, not a fresh one.
  EXPECT_EQ(GetEntityOctree(model.root), tree);
  EXPECT_TRUE(undo->HasListener(tree));
  CVertex* held = tree->FindOrCreateVertex(CPoint3d(1, 1, 1));
  {
    UndoRecordingEnabler on;
    undo->StartOperation(1, u"Erase");
    held->Erase();
    undo->CommitOperation();
  }
  CVertex* now = tree->Find(CPoint3d(1, 1, 1))->vertex;
  EXPECT_NE(now, held);
  EXPECT_EQ(now->GetPosition(), CPoint3d(1, 1, 1));
  // Created after the first erase, so the list holds only what freeing the trees deletes: the
  // replacement.
  Notices notices;
  FreeEntityOctrees();
  // The tree is gone by now; its pointer serves only as a key to look up.
  EXPECT_FALSE(undo->HasListener(tree));
  EXPECT_EQ(notices.deleted, std::vector<CEntity*>{now});
}

// Clusters of points jittered around centres far enough apart give one
// vertex per cluster, and box queries agree with a scan of every vertex.
TEST(OctreeTest, AgreesWithBruteForce) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-1, 1);
    // Two points of a cluster differ by at most 0.00046 on an axis, about 0.0008 in a straight
    // line. That is below 0.001, so whichever point comes first, the later ones find its vertex.
    std::uniform_real_distribution<double> jitter(-0.00023, 0.00023);
    std::vector<CPoint3d> centres;
    while (centres.size() < 300) {
      // Coarse steps put many centres on shared planes, where the near
      // octants matter.
      const CPoint3d c(std::round(coordinate(random) * 50) / 50, std::round(coordinate(random) * 50) / 50,
                       std::round(coordinate(random) * 50) / 50);
      bool apart = true;
      // Rounded centres lie on a grid of 0.02, so this test in effect drops repeats.
      for (const CPoint3d& other : centres) apart = apart && !c.IsWithin(other, 0.01);
      if (apart) centres.push_back(c);
    }
    COctree tree;
    std::vector<CVertex*> ofCentre(centres.size(), nullptr);
    std::uniform_int_distribution<size_t> pick(0, centres.size() - 1);
    for (int i = 0; i < 3000; ++i) {
      const size_t k = pick(random);
      const CPoint3d& c = centres[k];
      CVertex* vertex = tree.FindOrCreateVertex(CPoint3d(c.x + jitter(random), c.y + jitter(random), c.z + jitter(random)));
      if (ofCentre[k] == nullptr) {
        // On a cluster's first point, the vertex must not belong to another cluster already.
        EXPECT_EQ(std::count(ofCentre.begin(), ofCentre.end(), vertex), 0);
        ofCentre[k] = vertex;
      }
      EXPECT_EQ(vertex, ofCentre[k]);
    }
    std::vector<CVertex*> all;
    // A centre that was never picked has no vertex and is left out.
    for (CVertex* vertex : ofCentre)
      if (vertex != nullptr) all.push_back(vertex);
    for (int i = 0; i < 50; ++i) {
      CBoundingBox3d box;
      box.Add(CPoint3d(coordinate(random), coordinate(random), coordinate(random)));
      box.Add(CPoint3d(coordinate(random), coordinate(random), coordinate(random)));
      // The vertex may lie beyond xmax, which turns the box inside out. The scan then expects
      // nothing, and the tree must agree.
      if (i % 5 == 0) box.xmin = all[i]->GetPosition().x;  // a face through a vertex counts as inside
      std::set<CVertex*> expected;
      for (CVertex* v : all) {
        const CPoint3d& p = v->GetPosition();
        if (p.x >= box.xmin && p.x <= box.xmax && p.y >= box.ymin && p.y <= box.ymax && p.z >= box.zmin &&
            p.z <= box.zmax)
          expected.insert(v);
      }
      std::vector<CVertex*> found;
      // The count is compared too, because turning the list into a set hides a vertex reported
      // twice.
      EXPECT_EQ(tree.CollectInBox(box, found), static_cast<int>(expected.size()));
      EXPECT_EQ(std::set<CVertex*>(found.begin(), found.end()), expected);
    }
  }
}

// A drawing element that is only a box.
class BoxElement : public CDrawingElement {
 public:
  explicit BoxElement(const CBoundingBox3d& box) : box_(box) {}
  CBoundingBox3d GetBounds() override { return box_; }

 private:
  CBoundingBox3d box_;
};

TEST(ElementBoxOctreeTest, ElementsSitInTheDeepestOctantHoldingThem) {
  const CBoundingBox3d root = Box(CPoint3d(0, 0, 0), CPoint3d(1024, 1024, 1024));
  ElementBoxOctree tree(root);
  // This box crosses x = 512, the middle of the root, so no child can hold it and it stays at
  // depth 0.
  BoxElement straddling(Box(CPoint3d(500, 10, 10), CPoint3d(520, 20, 20)));
  BoxElement quarter(Box(CPoint3d(10, 10, 10), CPoint3d(20, 20, 20)));
  BoxElement tiny(Box(CPoint3d(0.25, 0.25, 0.25), CPoint3d(0.26, 0.26, 0.26)));
  for (BoxElement* element : {&straddling, &quarter, &tiny}) EXPECT_TRUE(tree.InsertElement(element));
  EXPECT_EQ(tree.GetDepthOf(&straddling), 0);
  EXPECT_EQ(tree.GetDepthOf(&quarter), 5);  // 10..20 lies in one cell of 32, not of 16
  // A cell of 0.5, eleven halvings of 1024, still holds this box, so the expected depth is the
  // tree's limit and not one worked out from the size.
  EXPECT_EQ(tree.GetDepthOf(&tiny), ElementBoxOctree::kMaxDepth);
  std::set<CDrawingElement*> near;
  // The query starts 0.0005 past the face of the middle box at x = 20, so it is found only thanks
  // to the tolerance.
  EXPECT_EQ(tree.CollectIntersecting(Box(CPoint3d(20.0005, 0, 0), CPoint3d(30, 30, 30)), near), 1);
  EXPECT_EQ(near.count(&quarter), 1u);
  tree.Clear();
  near.clear();
  EXPECT_EQ(tree.CollectIntersecting(root, near), 0);
}

TEST(ElementBoxOctreeTest, CollectIntersectingAgreesWithAScan) {
  std::mt19937 random(52);
  std::uniform_real_distribution<double> at(0, 100);
  std::uniform_real_distribution<double> size(0, 8);
  // Sizes are cut off at 100 to keep the box inside the tree's root: a low of 97 with a size of 5
  // ends at 100, not 102.
  auto randomBox = [&] {
    const CPoint3d low(at(random), at(random), at(random));
    return Box(low, CPoint3d(std::min(100.0, low.x + size(random)), std::min(100.0, low.y + size(random)),
                                        std::min(100.0, low.z + size(random))));
  };
  ElementBoxOctree tree(Box(CPoint3d(0, 0, 0), CPoint3d(100, 100, 100)));
  std::vector<std::unique_ptr<BoxElement>> elements;
  for (int i = 0; i < 500; ++i) {
    // The tree gets a raw pointer, which stays good as the vector grows because each element has
    // its own allocation.
    elements.push_back(std::make_unique<BoxElement>(randomBox()));
    tree.InsertElement(elements.back().get());
  }
  for (int i = 0; i < 100; ++i) {
    const CBoundingBox3d query = randomBox();
    std::set<CDrawingElement*> expected;
    for (const auto& element : elements)
      if (element->GetBounds().IntersectsWithin(query, 0.001)) expected.insert(element.get());
    std::set<CDrawingElement*> found;
    EXPECT_EQ(tree.CollectIntersecting(query, found), static_cast<int>(expected.size()));
    EXPECT_EQ(found, expected);
  }
}

}  // namespace
