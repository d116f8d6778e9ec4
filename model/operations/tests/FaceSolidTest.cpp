/*
 * Checks FaceSolid, which takes a list of faces as the skin of a solid, cuts it at a given height
 * into closed polylines, and classifies points and other solids against it. Most tests build boxes
 * in a component definition and wrap their faces in a FaceSolid. The step that places a point
 * among polylines is also tested alone, on outlines written by hand. The last test compares random
 * points with plain coordinate checks in the box's own axes.
 */
#include "model/operations/face_solid.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/components/tests/ComponentFixtures.h"
#include "model/operations/tests/SolidFixtures.h"

namespace {

using componenttest::Definitions;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using solidtest::AddBox;

// Copies only the pointers, so the faces have to outlive the solid; the tests declare the
// definitions first for that reason.
FaceSolid FaceSolidTestOf(const std::vector<CFace*>& faces) {
  FaceSolid solid;
  solid.faces = faces;
  return solid;
}

TEST(FaceSolidTest, PointsAgainstAUnitBox) {
  struct Case {
    const char* name;
    CPoint3d point;
    int expected;
  };
  // A point 0.0004 off a face still counts as on it. The rows at z = 0 and z = 1 put the cut level
  // with a horizontal face, where the outline has to come from the upright faces.
  const Case cases[] = {
      {"centre", CPoint3d(0.5, 0.5, 0.5), FacePointClass::kInside},
      {"vertical face at mid-height", CPoint3d(0, 0.5, 0.5), FacePointClass::kOnEdge},
      {"within the tolerance of a face", CPoint3d(1.0004, 0.5, 0.5), FacePointClass::kOnEdge},
      {"top corner", CPoint3d(1, 1, 1), FacePointClass::kOnVertex},
      {"bottom corner", CPoint3d(0, 0, 0), FacePointClass::kOnVertex},
      {"beside the box", CPoint3d(2, 0.5, 0.5), FacePointClass::kOutside},
      {"left of the box, level with a corner", CPoint3d(-1, 0, 0.5), FacePointClass::kOutside},
      {"above the box", CPoint3d(0.5, 0.5, 2), FacePointClass::kOutside},
      // The bottom face lies in the slicing plane and adds nothing; the
      // vertical faces' bottom edges still close the outline.
      {"level with the bottom, within", CPoint3d(0.5, 0.5, 0), FacePointClass::kInside},
      {"level with the bottom, beyond", CPoint3d(1.5, 0.5, 0), FacePointClass::kOutside},
      {"level with the top, on an edge", CPoint3d(0.5, 1, 1), FacePointClass::kOnEdge},
  };
  Definitions m;
  CComponentDefinition* solid = m.Define(u"Solid");
  const FaceSolid box = FaceSolidTestOf(AddBox(solid, 1, 1, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(box.ClassifyPoint(c.point), c.expected);
  }

  FaceSolid empty = box;
  // The flag overrides the faces: the centre, inside a moment ago, is now outside although the
  // list is unchanged.
  empty.empty = 1;
  EXPECT_EQ(empty.ClassifyPoint(CPoint3d(0.5, 0.5, 0.5)), FacePointClass::kOutside);
}

TEST(FaceSolidTest, SliceChainsTheStretchesOfEveryCutFace) {
  Definitions m;
  CComponentDefinition* solid = m.Define(u"Solid");
  const FaceSolid box = FaceSolidTestOf(AddBox(solid, 2, 3, 4));
  SlicePolylines out;
  // Only the z of the point is used. (9, 9) is far off the box in plan, yet the cut at height 1 is
  // found.
  ASSERT_TRUE(box.SliceAtHeight(CPoint3d(9, 9, 1), out));
  ASSERT_EQ(out.size(), 1u);
  // Four corners, the closing point dropped, all at the slice's height.
  ASSERT_EQ(out[0].size(), 4u);
  // Checks each point for being a corner and not for its place in the list, so the chain may start
  // anywhere and run either way.
  for (const CPoint3d& p : out[0]) {
    EXPECT_DOUBLE_EQ(p.z, 1.0);
    EXPECT_TRUE((p.x == 0.0 || p.x == 2.0) && (p.y == 0.0 || p.y == 3.0)) << p.x << "," << p.y;
  }
  SlicePolylines above;
  // The box ends at z = 4, so a cut at 5 meets nothing: the call returns false and adds no
  // polyline.
  EXPECT_FALSE(box.SliceAtHeight(CPoint3d(0, 0, 5), above));
  EXPECT_TRUE(above.empty());
}

// A surface that does not close gives chains that end nowhere; the slice
// ends them and classifies by what closes.
TEST(FaceSolidTest, OpenSurfacesEndAndClassifyByWhatCloses) {
  Definitions m;
  CComponentDefinition* solid = m.Define(u"Solid");
  std::vector<CFace*> whole = AddBox(solid, 1, 1, 1);
  std::vector<CFace*> broken = AddBox(solid, 1, 1, 1, operationstest::Move(3, 0));
  broken.erase(broken.begin() + 3);  // the +y face missing
  FaceSolid both;
  // The open box, moved to x from 3 to 4, comes first, so its dead-end chain must not keep the
  // whole box after it from being chained. One polyline is left, and a point within the open box
  // counts as outside.
  both.faces = broken;
  both.faces.insert(both.faces.end(), whole.begin(), whole.end());

  SlicePolylines out;
  ASSERT_TRUE(both.SliceAtHeight(CPoint3d(0.5, 0.5, 0.5), out));
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(both.ClassifyPoint(CPoint3d(0.5, 0.5, 0.5)), FacePointClass::kInside);
  EXPECT_EQ(both.ClassifyPoint(CPoint3d(3.5, 0.5, 0.5)), FacePointClass::kOutside);

  const FaceSolid open = FaceSolidTestOf(broken);
  // The assignment empties out and then passes that same vector on. Three upright faces cannot
  // close a chain, so the slice fails.
  EXPECT_FALSE(open.SliceAtHeight(CPoint3d(3.5, 0.5, 0.5), out = {}));
  EXPECT_EQ(open.ClassifyPoint(CPoint3d(3.5, 0.5, 0.5)), FacePointClass::kOutside);
}

TEST(FaceSolidTest, CrossingsCountTouchesOfTheRayOnce) {
  using Polyline = std::vector<CPoint3d>;
  // An L: its top step runs along y = 1 from x = 2 to 4.
  const Polyline ell = {CPoint3d(0, 0, 0), CPoint3d(4, 0, 0), CPoint3d(4, 1, 0),
                        CPoint3d(2, 1, 0), CPoint3d(2, 2, 0), CPoint3d(0, 2, 0)};
  // A diamond whose side corners lie level with its centre.
  const Polyline diamond = {CPoint3d(2, 0, 0), CPoint3d(3, 1, 0), CPoint3d(2, 2, 0), CPoint3d(1, 1, 0)};
  struct Case {
    const char* name;
    SlicePolylines polylines;
    CPoint3d point;
    int expected;
  };
  // The ray runs towards +x. From (1, 1) it follows the step from x = 2 to 4, which has to count
  // as one crossing and so gives inside. From (0, 1) it meets the diamond's corners at x = 1 and x
  // = 3, two crossings, so outside; from (2.5, 1) only the second, so inside. The diamond's side
  // passes through (2.5, 0.5), so a point at y = 0.5004 is still on the edge.
  const Case cases[] = {
      {"ray along the step", {ell}, CPoint3d(1, 1, 0), FacePointClass::kInside},
      {"on the step", {ell}, CPoint3d(3, 1, 0), FacePointClass::kOnEdge},
      {"above the step", {ell}, CPoint3d(3, 1.5, 0), FacePointClass::kOutside},
      {"on a corner", {ell}, CPoint3d(2, 2, 0), FacePointClass::kOnVertex},
      {"on the closing side", {ell}, CPoint3d(0, 1, 0), FacePointClass::kOnEdge},
      {"ray through both side corners", {diamond}, CPoint3d(0, 1, 0), FacePointClass::kOutside},
      {"centre of the diamond", {diamond}, CPoint3d(2, 1, 0), FacePointClass::kInside},
      {"ray through one side corner", {diamond}, CPoint3d(2.5, 1, 0), FacePointClass::kInside},
      {"within the tolerance below a side", {diamond}, CPoint3d(2.5, 0.5004, 0), FacePointClass::kOnEdge},
      {"inside the second chain only", {diamond, ell}, CPoint3d(0.5, 0.5, 0), FacePointClass::kInside},
      {"no chains", {}, CPoint3d(0, 0, 0), FacePointClass::kOutside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PointInSlicePolylines(c.point, c.polylines), c.expected);
  }
}

TEST(FaceSolidTest, RelationsOfBoxes) {
  struct Case {
    const char* name;
    CTransform second;  // the placement of a box of side 1
    double firstSide;
    int expected;       // the first against the second
    int reversed;       // the second against the first
  };
  // With side 3 the first box spans 0 to 3 and holds the second, which spans 1 to 2. Touching
  // covers both boxes that only share part of a face and boxes that cut into each other.
  const Case cases[] = {
      {"small box inside", operationstest::Move(1, 1, 1), 3, SolidRelation::kSecondInside,
       SolidRelation::kFirstInside},
      {"apart", operationstest::Move(5, 0, 0), 1, SolidRelation::kApart, SolidRelation::kApart},
      {"sharing part of a face", operationstest::Move(0.5, 0.5, 1), 1, SolidRelation::kTouching,
       SolidRelation::kTouching},
      {"crossing", operationstest::Move(0.5, 0.5, 0.5), 1, SolidRelation::kTouching, SolidRelation::kTouching},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Definitions m;
    CComponentDefinition* solid = m.Define(u"Solid");
    const FaceSolid a = FaceSolidTestOf(AddBox(solid, c.firstSide, c.firstSide, c.firstSide));
    const FaceSolid b = FaceSolidTestOf(AddBox(solid, 1, 1, 1, c.second));
    EXPECT_EQ(a.Relation(b), c.expected);
    // Asking the other way round has to swap the two inside codes and leave the symmetric ones
    // alone.
    EXPECT_EQ(b.Relation(a), c.reversed);
  }
}

TEST(FaceSolidTest, RandomPointsAgreeWithARotatedBox) {
  for (unsigned seed : {3u, 17u, 2024u}) {
    SCOPED_TRACE(seed);
    Definitions m;
    CComponentDefinition* solid = m.Define(u"Solid");
    const CTransform placement = solidtest::RandomRigid(seed);
    const FaceSolid box = FaceSolidTestOf(AddBox(solid, 1, 2, 3, placement));
    // Takes a point back into the box's own axes, where being inside is six plain comparisons.
    const CTransform local = placement.Inverse();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> along(-1.0, 4.0);
    int inside = 0, tried = 0;
    while (tried < 300) {
      const CPoint3d p = placement.TransformPoint(CPoint3d(along(random), along(random), along(random)));
      const CPoint3d q = local.TransformPoint(p);
      // Measures to the six planes and not to the faces, so points beside the box but near the
      // extension of a face are dropped too. Dropped points do not count towards the 300, and
      // those kept are clear of the edge and corner codes.
      const double gap = std::min({std::fabs(q.x), std::fabs(q.x - 1), std::fabs(q.y), std::fabs(q.y - 2),
                                   std::fabs(q.z), std::fabs(q.z - 3)});
      if (gap < 0.01) continue;
      ++tried;
      const bool expected = q.x > 0 && q.x < 1 && q.y > 0 && q.y < 2 && q.z > 0 && q.z < 3;
      inside += expected ? 1 : 0;
      EXPECT_EQ(box.ClassifyPoint(p), expected ? FacePointClass::kInside : FacePointClass::kOutside)
          << p.x << "," << p.y << "," << p.z;
    }
    // The box fills 6 of the 125 units of volume sampled, so about 14 of 300 points fall inside.
    // That is close to the floor of 10: other seeds, fewer points or a wider range can miss it.
    EXPECT_GT(inside, 10);
  }
}

}  // namespace
