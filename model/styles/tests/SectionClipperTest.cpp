/*
 * Checks how a CSectionClipper built from a stack of section planes classifies and trims points,
 * segments, lines, polygons, triangles and faces. A plane keeps the side its normal points to, and
 * a tolerance of 0.001 decides points just behind it and segments that end up too short. Tests
 * push planes, call a query that often trims its argument in place, then compare the verdict and
 * the trimmed geometry with hand-worked values or an independent calculation. The last tests cover
 * the plane bit masks and the transform stack, where pushes and pops have to balance for the
 * planes to return to world space.
 */
#include "model/styles/section_clipper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/transform.h"
#include "model/styles/section_plane.h"
#include "model/topology/bounded_line3d.h"
#include "model/topology/polygon_clipper.h"
#include "model/topology/tests/TopologyFixtures.h"

namespace {

using mirova::geometry::CBoundedLine3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using Points = std::vector<CPoint3d>;

// Section planes that outlive the clippers of a test.
class Planes {
 public:
  // The returned pointer belongs to this holder. Clippers take raw pointers, so a test declares
  // its Planes before the clippers that use them, and reverse destruction order then removes the
  // clippers first.
  CSectionPlane* Make(const CPlane3d& equation) {
    planes_.emplace_back();
    planes_.back().SetPlane(equation);
    return &planes_.back();
  }

 private:
  // A deque leaves existing elements in place when it grows at the end, so pointers handed out by
  // earlier Make calls stay valid. A vector could move them on the next call.
  std::deque<CSectionPlane> planes_;
};

// The result is signed, positive on the side the normal points to. It is a true length only for a
// unit normal: for (0, 0, 1, -2) and a point at z = 5 it gives 3.
double Distance(const CPlane3d& plane, const CPoint3d& p) { return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d; }

double Len(const CVector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Exact comparison on purpose-built cases: it holds where a call has to leave the coordinates
// untouched, not merely close to their old values.
bool Same(const CPoint3d& p, const CPoint3d& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

const CPlane3d kZUp(0, 0, 1, 0);

// Three routes lead to no active plane: no entry at all, a sole entry left out by skip-last, and a
// disabled clipper. The geometry lies at negative z, so kZUp would reject it if it took part.
TEST(SectionClipperTest, WithoutActivePlanesEverythingPassesUnchanged) {
  Planes planes;
  CSectionClipper empty;
  CSectionClipper skipOnlyEntry;
  skipOnlyEntry.PushSectionPlane(planes.Make(kZUp));
  skipOnlyEntry.SetSkipLast(true);
  CSectionClipper disabled;
  disabled.PushSectionPlane(planes.Make(kZUp));
  disabled.SetDisabled(true);
  const CPoint3d below(0.3, 0.7, -5);
  const Points triangle = {{0, 0, -5}, {1, 0, -5}, {0, 1, -5}};
  for (const CSectionClipper* clipper : {&empty, &skipOnlyEntry, &disabled}) {
    EXPECT_TRUE(clipper->IsPointVisible(below));
    CPoint3d p(0.1, 0.2, -3), q(0.3, 0.4, -2);
    EXPECT_TRUE(clipper->ClipSegment(p, q));
    EXPECT_TRUE(Same(p, CPoint3d(0.1, 0.2, -3)) && Same(q, CPoint3d(0.3, 0.4, -2)));
    // The line runs at z = -5, parallel to kZUp and behind it. Had that plane been applied, the
    // line would be dropped instead of returned with both ends still unbounded.
    CBoundedLine3d line = CBoundedLine3d::FromOriginDirection(below, CUnitVector3d(1, 0, 0), true, true);
    EXPECT_TRUE(clipper->ClipLine(line));
    EXPECT_FALSE(line.IsStartBounded() || line.IsEndBounded());
    Points polygon = triangle;
    EXPECT_TRUE(clipper->ClipPolygon(polygon));
    EXPECT_EQ(polygon.size(), 3u);
    Points out;
    clipper->ClipTriangles(triangle, out, true);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(clipper->ClassifyPolygon(triangle), 0);
    // Two of the three clippers hold this very plane, so a zero mask shows that skipped and
    // disabled entries do not report themselves as the source of a cut.
    EXPECT_EQ(clipper->GetCutPlaneMask(kZUp), 0u);
    EXPECT_EQ(clipper->GetPlanesContainingPoint(CPoint3d()), 0u);
    EXPECT_EQ(clipper->GetPlanesContainingSegment(CPoint3d(), CPoint3d(1, 0, 0)), 0u);
    EXPECT_EQ(clipper->GetPlanesContainingLine(CLine3d(CPoint3d(), CUnitVector3d(1, 0, 0))), 0u);
  }
  // A segment shorter than the tolerance goes unless the clipper is disabled.
  CPoint3d p(0, 0, 1), q(0, 0, 1.0005);
  // The segment is 0.0005 long, half the tolerance, and lies in front of kZUp, so length alone
  // rejects it. The three calls share p and q, which works because a rejected segment keeps its
  // end points.
  EXPECT_FALSE(empty.ClipSegment(p, q));
  EXPECT_FALSE(skipOnlyEntry.ClipSegment(p, q));
  EXPECT_TRUE(disabled.ClipSegment(p, q));
}

// The two planes keep z >= 0 and x >= 0, each with 0.001 of slack: -0.0005 and -0.0009 pass while
// -0.002 fails. A point has to satisfy both planes, so being far in front of one does not make up
// for being behind the other.
TEST(SectionClipperTest, TheKeptSideReachesTheToleranceBehindEachPlane) {
  Planes planes;
  CSectionClipper clipper;
  clipper.PushSectionPlane(planes.Make(kZUp));
  clipper.PushSectionPlane(planes.Make(CPlane3d(1, 0, 0, 0)));
  const struct {
    CPoint3d point;
    bool visible;
  } points[] = {
      {{1, 1, -0.0005}, true}, {{1, 1, -0.002}, false}, {{-0.0009, 1, 1}, true},
      {{-0.002, 1, 1}, false}, {{5, 5, 5}, true},       {{-5, 5, -5}, false},
  };
  for (const auto& c : points) EXPECT_EQ(clipper.IsPointVisible(c.point), c.visible) << c.point.z;

  // Cuts land on the plane itself, not on the tolerance line behind it. From z = -1 to z = 3 the
  // crossing is at a quarter of the way, giving z = 0. Where kept is false, the expected ends
  // repeat the input.
  const struct {
    const char* name;
    CPoint3d p, q;
    bool kept;
    CPoint3d keptP, keptQ;
  } segments[] = {
      {"wholly kept", {1, 1, 1}, {2, 2, 2}, true, {1, 1, 1}, {2, 2, 2}},
      {"cut by one plane", {1, 1, -1}, {1, 1, 3}, true, {1, 1, 0}, {1, 1, 3}},
      {"cut by both", {-1, 0, -1}, {3, 0, 3}, true, {0, 0, 0}, {3, 0, 3}},
      {"wholly behind one", {1, 1, -1}, {2, 2, -3}, false, {1, 1, -1}, {2, 2, -3}},
      {"leaves less than the tolerance", {1, 1, -1}, {1, 1, 0.0005}, false, {1, 1, -1}, {1, 1, 0.0005}},
      {"in the plane", {1, 0, 0}, {2, 3, 0}, true, {1, 0, 0}, {2, 3, 0}},
  };
  for (const auto& c : segments) {
    SCOPED_TRACE(c.name);
    // ClipSegment writes its result into the arguments, so each row works on copies and the table
    // keeps the originals.
    CPoint3d p = c.p, q = c.q;
    EXPECT_EQ(clipper.ClipSegment(p, q), c.kept);
    EXPECT_NEAR(p.x, c.keptP.x, 1e-12);
    EXPECT_NEAR(p.z, c.keptP.z, 1e-12);
    EXPECT_NEAR(q.x, c.keptQ.x, 1e-12);
    EXPECT_NEAR(q.z, c.keptQ.z, 1e-12);
  }
}

// Compares ClipSegment with a separate calculation over 200 random segments and one to three
// planes. The fixed seed keeps a failing round number repeatable with the same standard library.
TEST(SectionClipperTest, ClipSegmentAgreesWithTheParametricCut) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(-1, 1);
  Planes planes;
  for (int round = 0; round < 200; ++round) {
    CSectionClipper clipper;
    std::vector<CPlane3d> equations;
    for (int k = 0; k < 1 + round % 3; ++k) {
      CPlane3d e;
      e.Set(unit(random), unit(random), unit(random), unit(random));
      equations.push_back(e);
      clipper.PushSectionPlane(planes.Make(e));
    }
    const CPoint3d p(3 * unit(random), 3 * unit(random), 3 * unit(random));
    const CPoint3d q(3 * unit(random), 3 * unit(random), 3 * unit(random));
    // The kept interval of p + t (q - p), t in 0..1, computed directly.
    const double length = Len(q - p);
    // The interval starts as the whole segment, and each plane can only shrink it. The order of
    // the planes therefore has no effect on the expected result.
    double t0 = 0, t1 = 1;
    bool parallelDropped = false;
    for (const CPlane3d& e : equations) {
      const double dp = Distance(e, p), dq = Distance(e, q);
      // The slope is the change in distance per unit of segment length. Near zero, dp - dq is too
      // small to divide by, so the segment counts as parallel and its start point alone decides,
      // with the 0.001 slack.
      const double slope = (dq - dp) / length;
      if (std::fabs(slope) < 1e-6) {
        parallelDropped = parallelDropped || !(dp > -0.001);
        continue;
      }
      // With dp = -1 and dq = 3 this gives t = 0.25. A rising distance means the segment enters
      // the kept side there, which raises t0; a falling one means it leaves, which lowers t1.
      const double t = dp / (dp - dq);
      if (dq > dp) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
    }
    // When the planes leave nothing in common, t1 falls below t0 and the product is negative, so
    // this one comparison covers both an empty interval and a remainder that is too short.
    const bool expectKept = !parallelDropped && (t1 - t0) * length >= 0.001;
    CPoint3d a = p, b = q;
    const bool kept = clipper.ClipSegment(a, b);
    // Within 1e-9 of the length limit, rounding may tip either calculation, so such a round proves
    // nothing and is passed over.
    if (std::fabs((t1 - t0) * length - 0.001) < 1e-9) continue;
    ASSERT_EQ(kept, expectKept) << round;
    if (!kept) {
      EXPECT_TRUE(Same(a, p) && Same(b, q));
      continue;
    }
    const CPoint3d wantA = p + (q - p) * t0, wantB = p + (q - p) * t1;
    EXPECT_LT(Len(a - wantA), 1e-9) << round;
    EXPECT_LT(Len(b - wantB), 1e-9) << round;
  }
}

TEST(SectionClipperTest, PolygonsAndTrianglesKeepTheFrontPart) {
  Planes planes;
  CSectionClipper clipper;
  clipper.PushSectionPlane(planes.Make(kZUp));
  // A square across the plane keeps its upper half.
  Points square = {{0, 0, -1}, {1, 0, -1}, {1, 0, 1}, {0, 0, 1}};
  ASSERT_TRUE(clipper.ClipPolygon(square));
  // The two lower corners give way to the crossings (0, 0, 0) and (1, 0, 0) on the upright sides,
  // which leaves four corners again.
  ASSERT_EQ(square.size(), 4u);
  for (const CPoint3d& p : square) EXPECT_GE(p.z, 0.0);
  // Wholly behind: false, and the polygon is left alone.
  const Points behind = {{0, 0, -1}, {1, 0, -1}, {1, 0, -2}};
  Points polygon = behind;
  EXPECT_FALSE(clipper.ClipPolygon(polygon));
  EXPECT_EQ(polygon.size(), 3u);
  EXPECT_TRUE(Same(polygon[2], behind[2]));

  const Points inPlane = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  Points out;
  // The last argument decides the fate of a triangle lying in the plane: false keeps it, true
  // drops it. The second call ends with an empty vector, so the output is replaced and not
  // appended to.
  clipper.ClipTriangles(inPlane, out, false);
  EXPECT_EQ(out.size(), 3u);
  clipper.ClipTriangles(inPlane, out, true);
  EXPECT_TRUE(out.empty());
  const Points across = {{0, 0, -1}, {1, 0, 1}, {0, 1, 1}};
  // One corner is behind the plane, so the front part has four corners and has to come back split
  // into triangles. That is why the count is checked as a multiple of three.
  clipper.ClipTriangles(across, out, true);
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(out.size() % 3, 0u);
  for (const CPoint3d& p : out) EXPECT_GT(p.z, -1e-9);
  clipper.ClipTriangles({{0, 0, 1}, {1, 0, 1}}, out, false);
  EXPECT_TRUE(out.empty());

  // The codes are 0 for nothing to cut, 1 for a polygon that crosses, and 2 for nothing in front,
  // which includes the empty polygon. A corner at z = -0.0005 already gives 1, although
  // IsPointVisible would accept that point.
  const struct {
    Points polygon;
    int expected;
  } classified[] = {
      {{{0, 0, 1}, {1, 0, 1}, {0, 1, 2}}, 0},
      {{{0, 0, -1}, {1, 0, 1}, {0, 1, 2}}, 1},
      {{{0, 0, -1}, {1, 0, -1}, {0, 1, -2}}, 2},
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0},
      {{{0, 0, -0.0005}, {1, 0, 0}, {0, 1, 0}}, 1},
      {{}, 2},
  };
  for (const auto& c : classified) EXPECT_EQ(clipper.ClassifyPolygon(c.polygon), c.expected);
}

TEST(SectionClipperTest, FacesAreClippedPlaneByPlane) {
  topologytest::Square square;  // 0..1 on x and y
  Planes planes;
  const struct {
    const char* name;
    std::vector<CPlane3d> planes;
    bool disabled;
    bool visible;
    bool cut;
    int classified;
    double xmin;
  } cases[] = {
      {"wholly kept", {CPlane3d(1, 0, 0, 1)}, false, true, false, 0, 0.0},
      {"cut by the second plane", {CPlane3d(1, 0, 0, 1), CPlane3d(1, 0, 0, -0.5)}, false, true, true, 1, 0.5},
      // Each plane alone only cuts the square; together they leave nothing.
      {"cut away by two", {CPlane3d(1, 0, 0, -0.5), CPlane3d(-1, 0, 0, 0.25)}, false, false, true, 1, 0.0},
      {"behind one plane", {CPlane3d(1, 0, 0, 1), CPlane3d(1, 0, 0, -2)}, false, false, false, 2, 0.0},
      {"disabled", {CPlane3d(1, 0, 0, -0.5)}, true, true, false, 0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSectionClipper clipper;
    for (const CPlane3d& plane : c.planes) clipper.PushSectionPlane(planes.Make(plane));
    clipper.SetDisabled(c.disabled);
    // IsFaceVisible trims this polygon, so each row builds a new one, and ClassifyPolygon runs
    // first while the face is still whole. A classification of 1 does not promise that something
    // remains, as the row cut away by two planes shows.
    PolygonClipper polygon(square.face, nullptr, true);
    EXPECT_EQ(clipper.ClassifyPolygon(polygon), c.classified);
    // Starting from true makes the rows that expect false prove that IsFaceVisible writes the
    // flag.
    bool cut = true;
    EXPECT_EQ(clipper.IsFaceVisible(polygon, &cut), c.visible);
    EXPECT_EQ(cut, c.cut);
    if (!c.visible) continue;
    double xmin = 1e9;
    for (int i = 0; i < polygon.GetRingSize(0); ++i) xmin = std::min(xmin, polygon.GetPoint(0, i).x);
    EXPECT_NEAR(xmin, c.xmin, 1e-12);
  }
}

TEST(SectionClipperTest, MasksCoverTheFirstSixPlanesInEitherOrientation) {
  Planes planes;
  CSectionClipper clipper;
  // Entry i is the plane z = i and owns bit i of the masks. Entries 6 and 7 have no bit, so
  // queries that match them return 0.
  for (int i = 0; i < 8; ++i) clipper.PushSectionPlane(planes.Make(CPlane3d(0, 0, 1, -i)));
  EXPECT_EQ(clipper.GetCutPlaneMask(CPlane3d(0, 0, 1, -2)), 1u << 2);
  EXPECT_EQ(clipper.GetCutPlaneMask(CPlane3d(0, 0, -1, 2)), 1u << 2);
  EXPECT_EQ(clipper.GetCutPlaneMask(CPlane3d(0, 0, 1, -6)), 0u);
  EXPECT_EQ(clipper.GetCutPlaneMask(CPlane3d(0, 0, 1, -7)), 0u);
  EXPECT_EQ(clipper.GetPlanesContainingPoint(CPoint3d(4, 4, 3.0005)), 1u << 3);
  EXPECT_EQ(clipper.GetPlanesContainingPoint(CPoint3d(4, 4, 7)), 0u);
  // Both ends have to lie in the plane. The next segment starts at z = 1 and ends at z = 2, so it
  // touches two planes but lies in neither.
  EXPECT_EQ(clipper.GetPlanesContainingSegment(CPoint3d(0, 0, 1), CPoint3d(5, 0, 1)), 1u << 1);
  EXPECT_EQ(clipper.GetPlanesContainingSegment(CPoint3d(0, 0, 1), CPoint3d(5, 0, 2)), 0u);
  EXPECT_EQ(clipper.GetPlanesContainingLine(CLine3d(CPoint3d(0, 0, 5), CUnitVector3d(0, 1, 0))), 1u << 5);

  CSectionClipper twoOfThree;
  twoOfThree.PushSectionPlane(planes.Make(kZUp));
  twoOfThree.PushSectionPlane(planes.Make(CPlane3d(1, 0, 0, 0)));
  twoOfThree.PushSectionPlane(planes.Make(CPlane3d(0, 1, 0, 0)));
  twoOfThree.SetSkipLast(true);
  // The origin lies in all three planes, yet the value 3 holds bits 0 and 1 alone because the last
  // entry is skipped. For the same reason a point at y = -1 is visible in the next check.
  EXPECT_EQ(twoOfThree.GetPlanesContainingPoint(CPoint3d()), 3u);
  EXPECT_TRUE(twoOfThree.IsPointVisible(CPoint3d(1, -1, 1)));
}

TEST(SectionClipperTest, TransformsFollowEachPlaneIntoTheInstance) {
  Planes planes;
  CSectionClipper clipper;
  clipper.PushSectionPlane(planes.Make(CPlane3d(0, 0, 1, -1)));
  CPlane3d oblique;
  oblique.Set(1, 1, 0.5, -0.7);
  clipper.PushSectionPlane(planes.Make(oblique));
  const CTransform placement = CTransform::Translation(CVector3d(3, -2, 0.5)) *
                               CTransform::Rotation(CPoint3d(1, 0, 0), CVector3d(0.6, 0, 0.8), 0.9);
  // The copy is made before the transform is pushed, so it keeps the planes in world space.
  // Testing a local point with one clipper must match testing its placed image with the other.
  CSectionClipper world = clipper;
  clipper.PushTransform(placement);
  EXPECT_FALSE(clipper.GetEntry(0).HasNoTransform());
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(-4, 4);
  for (int i = 0; i < 300; ++i) {
    const CPoint3d p(unit(random), unit(random), unit(random)), q(unit(random), unit(random), unit(random));
    const CPoint3d wp = placement.TransformPoint(p), wq = placement.TransformPoint(q);
    // The point is visible when the smaller of the two distances is above -0.001. Points within
    // 1e-9 of that limit are left out, because the transform's rounding could change the answer.
    const double worst = std::min({Distance(world.GetEntry(0).CurrentPlane(), wp),
                                   Distance(world.GetEntry(1).CurrentPlane(), wp)});
    if (std::fabs(worst + 0.001) > 1e-9) {
      EXPECT_EQ(clipper.IsPointVisible(p), world.IsPointVisible(wp));
    }
    CPoint3d lp = p, lq = q, a = wp, b = wq;
    const bool local = clipper.ClipSegment(lp, lq);
    if (local != world.ClipSegment(a, b)) {
      ADD_FAILURE() << i;
      continue;
    }
    if (!local) continue;
    // The local result is mapped through the placement before it is compared, since the two
    // clippers return end points in different spaces.
    EXPECT_LT(Len(placement.TransformPoint(lp) - a), 1e-9);
    EXPECT_LT(Len(placement.TransformPoint(lq) - b), 1e-9);
  }
  clipper.PopTransform();
  EXPECT_TRUE(clipper.GetEntry(0).HasNoTransform());
  EXPECT_TRUE(clipper.GetEntry(1).HasNoTransform());
  // Unbalanced pops do nothing.
  clipper.PopTransform();
  clipper.PopSectionPlane();
  clipper.PopSectionPlane();
  clipper.PopSectionPlane();
  EXPECT_EQ(clipper.GetEntryCount(), 0);
  clipper.PopTransform();

  // Skip-last leaves the last entry out of the tests, not out of the
  // transform stack.
  CSectionClipper skipping;
  skipping.PushSectionPlane(planes.Make(kZUp));
  skipping.SetSkipLast(true);
  skipping.PushTransform(CTransform::Translation(CVector3d(0, 0, 2)));
  EXPECT_FALSE(skipping.GetEntry(0).HasNoTransform());
  // The translation lifts local points by 2, so z >= 0 in the world becomes z + 2 >= 0 locally,
  // which is d = 2.
  EXPECT_NEAR(skipping.GetEntry(0).CurrentPlane().d, 2.0, 1e-12);
  // A copy takes the stacks with it.
  const CSectionClipper copy = skipping;
  EXPECT_TRUE(copy.GetSkipLast());
  EXPECT_NEAR(copy.GetEntry(0).CurrentPlane().d, 2.0, 1e-12);
}

}  // namespace
