#include "model/operations/octree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::VertexOctree;
using VertexOctreeNode = mirova::geometry::OctreeNode<CVertex*, CDrawingElement*>;

// Owns the vertices handed to the index, which never frees them.
struct Points {
  CVertex* At(double x, double y, double z) {
    owned.push_back(std::make_unique<CVertex>(CPoint3d(x, y, z)));
    return owned.back().get();
  }
  std::vector<std::unique_ptr<CVertex>> owned;
};

std::vector<CVertex*> InBox(const VertexOctree& tree, const CBoundingBox3d& box) {
  std::vector<CVertex*> out;
  if (tree.GetRoot() != nullptr) tree.GetRoot()->CollectInBox(box, tree.GetCell(), out);
  return out;
}

// Eight vertices in the root of a fresh tree, all well away from x = 0,
// so that the ninth splits the root cell there.
void FillRoot(VertexOctree& tree, Points& points) {
  for (int i = 0; i < 8; ++i) tree.Insert(points.At(i < 4 ? -3 : 3, (i % 4) - 2.0, 1));
}

TEST(VertexOctreeTest, MergesCoincidentPointsAndCountsWhatItIndexes) {
  Points points;
  VertexOctree tree;
  CVertex* first = points.At(1, 1, 1);
  EXPECT_EQ(tree.Insert(first), first);
  EXPECT_EQ(tree.Insert(points.At(1.0005, 1, 1)), first);
  EXPECT_EQ(tree.GetVertexCount(), 1u);
  // The same vertex again is found as itself, and so counted again.
  EXPECT_EQ(tree.Insert(first), first);
  EXPECT_EQ(tree.GetVertexCount(), 2u);
  // Just beyond the tolerance on one axis is another point.
  CVertex* apart = points.At(1.0011, 1, 1);
  EXPECT_EQ(tree.Insert(apart), apart);
}

TEST(VertexOctreeTest, NinthVertexSplitsTheFullNodeOnItsLongestAxis) {
  Points points;
  VertexOctree tree;
  FillRoot(tree, points);
  const VertexOctreeNode* root = tree.GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetCount(), 8);
  EXPECT_EQ(root->GetSplitAxis(), VertexOctreeNode::kNotSplit);
  CVertex* ninth = points.At(2, 2, 2);
  EXPECT_EQ(tree.Insert(ninth), ninth);
  // A cube splits on x; the eight stay where they were.
  EXPECT_EQ(root->GetSplitAxis(), 0);
  EXPECT_EQ(root->GetCount(), 8);
  EXPECT_EQ(root->GetVertexAt(0), points.owned[0].get());
  EXPECT_EQ(root->GetLower(), nullptr);
  ASSERT_NE(root->GetUpper(), nullptr);
  EXPECT_EQ(root->GetUpper()->GetVertexAt(0), ninth);
  // The upper child's cell, x in [0, 5], is longest in y and z alike: z
  // wins the tie once that child is full.
  for (int i = 0; i < 8; ++i) tree.Insert(points.At(4, i * 0.5 - 2, -4));
  EXPECT_EQ(root->GetUpper()->GetSplitAxis(), 2);
}

TEST(VertexOctreeTest, WholeTreeAndBoxCollectionsStartEmptyAndListLowerBeforeUpper) {
  Points points;
  VertexOctree tree;
  std::vector<CVertex*> out{points.At(9, 9, 9)};
  // Without a root the vector is emptied all the same.
  EXPECT_EQ(tree.CollectAll(out), 0);
  EXPECT_TRUE(out.empty());
  FillRoot(tree, points);
  CVertex* upper = points.At(2, 2, 2);
  CVertex* lower = points.At(-2, 2, 2);
  tree.Insert(upper);
  tree.Insert(lower);
  out.push_back(upper);
  ASSERT_EQ(tree.CollectAll(out), 10);
  // The root's own eight, then the lower subtree, then the upper one.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], points.owned[i + 1].get());
  EXPECT_EQ(out[8], lower);
  EXPECT_EQ(out[9], upper);
  EXPECT_EQ(tree.CollectInBox(CBoundingBox3d(1.5, 2.5, 1.5, 2.5, 1.5, 2.5), out), 1);
  EXPECT_EQ(out, std::vector<CVertex*>{upper});
}

TEST(VertexOctreeTest, FindsTwinsAcrossASplitPlane) {
  struct Case {
    double stored;
    double probe;
  };
  // Within the tolerance of each other (0.0005 either side would be 0.001
  // apart: not equal).
  const Case cases[] = {{0.0004, -0.0004}, {-0.0004, 0.0004}, {0.0, -0.0009}, {-0.0009, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Points points;
    VertexOctree tree;
    FillRoot(tree, points);
    tree.Insert(points.At(2, 2, 2));  // splits the root at x = 0
    CVertex* stored = points.At(c.stored, 1, 1);
    ASSERT_EQ(tree.Insert(stored), stored);
    EXPECT_EQ(tree.Insert(points.At(c.probe, 1, 1)), stored);
    EXPECT_EQ(tree.GetRoot()->Find(CPoint3d(c.probe, 1, 1), tree.GetCell()), stored);
  }
}

TEST(VertexOctreeTest, PointsOutsideTheCellAreLookedUpBeforeItGrows) {
  Points points;
  VertexOctree tree;
  CVertex* nearEdge = points.At(4.9995, 0, 0);
  tree.Insert(nearEdge);
  // 5 is outside the half-open cell, but within tolerance of a stored vertex.
  EXPECT_EQ(tree.Insert(points.At(5, 0, 0)), nearEdge);
  EXPECT_DOUBLE_EQ(tree.GetCell().xmax, 5);
  CVertex* far = points.At(5, 1, 1);
  EXPECT_EQ(tree.Insert(far), far);
  EXPECT_EQ(tree.GetCell().zmax, 15);
  EXPECT_EQ(tree.GetCell().ymax, 15);
  EXPECT_EQ(tree.GetCell().xmax, 15);
  EXPECT_EQ(tree.GetRoot()->GetVertexAt(0), far);
  EXPECT_EQ(tree.Insert(points.At(4.9995, 0, 0)), nearEdge);
  EXPECT_EQ(tree.GetVertexCount(), 2u);
}

TEST(VertexOctreeTest, GrowsTheShortestSideInTurnTowardsThePoint) {
  struct Case {
    double x;
    CBoundingBox3d cell;
    bool oldRootBelow;
  };
  const Case cases[] = {{100, CBoundingBox3d(-5, 155, -5, 155, -5, 155), true},
                        {-100, CBoundingBox3d(-155, 5, -5, 155, -5, 155), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Points points;
    VertexOctree tree;
    CVertex* v = points.At(c.x, 0, 0);
    EXPECT_EQ(tree.Insert(v), v);
    const CBoundingBox3d& cell = tree.GetCell();
    EXPECT_EQ(std::tie(cell.xmin, cell.xmax, cell.ymin, cell.ymax, cell.zmin, cell.zmax),
              std::tie(c.cell.xmin, c.cell.xmax, c.cell.ymin, c.cell.ymax, c.cell.zmin, c.cell.zmax));
    // From the top: the last growth (x) down to the first (z).
    const VertexOctreeNode* node = tree.GetRoot();
    ASSERT_EQ(node->GetCount(), 1);
    EXPECT_EQ(node->GetVertexAt(0), v);
    std::vector<int> axes;
    for (; node != nullptr; node = c.oldRootBelow || node->GetSplitAxis() != 0 ? node->GetLower() : node->GetUpper()) {
      axes.push_back(node->GetSplitAxis());
      if (node->GetSplitAxis() == 0) {
        EXPECT_EQ(c.oldRootBelow ? node->GetUpper() : node->GetLower(), nullptr);
      }
    }
    EXPECT_EQ(axes, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}));
  }
}

TEST(VertexOctreeTest, RemovesByPointerWhereTheVertexNowIs) {
  Points points;
  VertexOctree tree;
  std::vector<CVertex*> stored;
  for (int i = 0; i < 3; ++i) stored.push_back(tree.Insert(points.At(i, 0, 0)));
  CVertex* moved = stored[0];
  moved->SetPosition(CPoint3d(0, 7, 0));
  EXPECT_FALSE(tree.Remove(moved));
  moved->SetPosition(CPoint3d(0, 0, 0));
  EXPECT_FALSE(tree.Remove(points.At(1, 0, 0)));  // same place, another vertex
  EXPECT_EQ(tree.GetVertexCount(), 3u);
  EXPECT_EQ(tree.GetRoot()->GetCount(), 3);
  EXPECT_TRUE(tree.Remove(stored[1]));
  EXPECT_EQ(tree.GetVertexCount(), 2u);
  // The last stored takes the freed slot.
  EXPECT_EQ(tree.GetRoot()->GetCount(), 2);
  EXPECT_EQ(tree.GetRoot()->GetVertexAt(1), stored[2]);
  EXPECT_FALSE(tree.Remove(stored[1]));

  // Below a split the search follows the position: a vertex moved across
  // the plane is no longer found, one moved to within the tolerance of it is.
  VertexOctree split;
  FillRoot(split, points);
  split.Insert(points.At(2, 2, 2));
  CVertex* child = points.At(0.5, 1, 1);
  ASSERT_EQ(split.Insert(child), child);
  child->SetPosition(CPoint3d(-0.5, 1, 1));
  EXPECT_FALSE(split.Remove(child));
  child->SetPosition(CPoint3d(-0.0009, 1, 1));
  EXPECT_TRUE(split.Remove(child));
  EXPECT_EQ(split.GetVertexCount(), 9u);
}

TEST(VertexOctreeTest, BoxQueryEntersCellsTouchedWithinTolerance) {
  Points points;
  VertexOctree tree;
  FillRoot(tree, points);
  tree.Insert(points.At(2, 2, 2));
  CVertex* justAbove = points.At(0.0004, 1, 1);
  tree.Insert(justAbove);
  // The box ends 0.0005 short of the upper cell, which starts at x = 0.
  EXPECT_EQ(InBox(tree, CBoundingBox3d(-1, -0.0005, 0, 2, 0, 2)), std::vector<CVertex*>{justAbove});
  EXPECT_TRUE(InBox(tree, CBoundingBox3d(-1, -0.002, 0, 2, 0, 2)).empty());
}

TEST(VertexOctreeTest, NonFinitePositionsAreAnsweredUnindexed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const CPoint3d cases[] = {{nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}, {nan, nan, nan}};
  for (const CPoint3d& at : cases) {
    Points points;
    VertexOctree tree;
    tree.Insert(points.At(1, 1, 1));
    CVertex* bad = points.At(at.x, at.y, at.z);
    EXPECT_EQ(tree.Insert(bad), bad);
    EXPECT_EQ(tree.GetVertexCount(), 1u);
    EXPECT_DOUBLE_EQ(tree.GetCell().xmax, 5);
    EXPECT_FALSE(tree.Remove(bad));
  }
  // Farther out than the tree can halve its cells exactly, likewise.
  for (const CPoint3d& at : {CPoint3d(std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 0),
                             CPoint3d(0, 0, -2e12)}) {
    Points points;
    VertexOctree tree;
    CVertex* huge = points.At(at.x, at.y, at.z);
    EXPECT_EQ(tree.Insert(huge), huge);
    EXPECT_EQ(tree.GetVertexCount(), 0u);
    EXPECT_FALSE(tree.Remove(huge));
  }
}

TEST(VertexOctreeTest, AVertexIsHeldOnceHoweverFarOutItLies) {
  // Far out, halving a grown cell no longer gives back the cells the tree
  // grew through: a vertex inserted again must be found, never held twice
  // (removing it once would leave a pointer that outlives the vertex).
  for (int seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> exponent(-3, seed % 2 == 0 ? 13 : 300);
    std::uniform_int_distribution<int> coin(0, 1);
    auto coordinate = [&] { return (coin(random) ? 1 : -1) * std::pow(10.0, exponent(random)); };
    Points points;
    VertexOctree tree;
    std::vector<CVertex*> inserted;
    for (int i = 0; i < 60; ++i) {
      inserted.push_back(points.At(coordinate(), coordinate(), coordinate()));
      tree.Insert(inserted.back());
    }
    for (CVertex* v : inserted) tree.Insert(v);
    std::vector<CVertex*> held;
    tree.CollectAll(held);
    ASSERT_EQ(std::set<CVertex*>(held.begin(), held.end()).size(), held.size());
    for (CVertex* v : inserted) tree.Remove(v);
    tree.CollectAll(held);
    ASSERT_TRUE(held.empty());
  }
}

TEST(VertexOctreeTest, AgreesWithBruteForceOnJitteredGridPoints) {
  std::mt19937 random(61);
  std::uniform_int_distribution<int> grid(-2500, 2500);
  std::uniform_real_distribution<double> jitter(-0.0004, 0.0004);
  std::set<std::tuple<int, int, int>> cells;
  while (cells.size() < 20000) cells.insert({grid(random), grid(random), grid(random) / 10});
  Points points;
  VertexOctree tree;
  std::vector<CVertex*> firsts;
  for (const auto& [i, j, k] : cells) firsts.push_back(points.At(i * 0.01, j * 0.01, k * 0.01));
  std::shuffle(firsts.begin(), firsts.end(), random);
  for (CVertex* v : firsts) ASSERT_EQ(tree.Insert(v), v);
  std::vector<size_t> order(firsts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  for (size_t i : order) {
    const CPoint3d& at = firsts[i]->GetPosition();
    ASSERT_EQ(tree.Insert(points.At(at.x + jitter(random), at.y + jitter(random), at.z + jitter(random))), firsts[i]);
  }
  EXPECT_EQ(tree.GetVertexCount(), firsts.size());

  std::uniform_real_distribution<double> corner(-26, 26);
  std::uniform_real_distribution<double> size(0, 8);
  for (int query = 0; query < 200; ++query) {
    const double x = corner(random), y = corner(random), z = corner(random) / 10;
    // Some boxes end on grid lines, where the tolerance decides.
    const double w = query % 2 == 0 ? size(random) : std::round(size(random) * 100) / 100;
    const CBoundingBox3d box(x, x + w, y, y + w, z, z + w / 10);
    std::set<CVertex*> expected;
    for (CVertex* v : firsts)
      if (box.Contains(v->GetPosition())) expected.insert(v);
    const std::vector<CVertex*> found = InBox(tree, box);
    EXPECT_EQ(found.size(), expected.size());
    EXPECT_EQ(std::set<CVertex*>(found.begin(), found.end()), expected);
  }
}

}  // namespace
