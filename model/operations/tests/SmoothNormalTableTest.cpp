/*
 * Checks the normals given to face corners around smooth edges, from the walk that gathers the
 * faces at a vertex to what tessellation passes on. Fixtures build small meshes and mark edges
 * smooth; Build then averages fans of faces, stores the results in the table's normals and writes
 * marks on the edge uses. A positive mark is a one-based index into normals, while 0 and -1 lead
 * the lookup to the face normal. Marks live in the topology and entries in the table, so the two
 * have to come from the same build. Several averages are compared with ones computed separately by
 * numpy.
 */
#include "model/operations/smooth_normal_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/geometry/transform.h"
#include "model/components/component_definition.h"
#include "model/core/drawing_element.h"
#include "model/operations/face_tesselator.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/topology_enumerators.h"
#include "testsupport/TestSupport.h"

namespace {

using operationstest::Shaded;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

// Expected on a face with averaged corners, such as a cylinder or cone side, and clear on a face
// whose corners take its own normal, such as a cube face or a cylinder cap.
constexpr uint32_t kVertexNormalsBit = 0x2000;

std::vector<CEdgeUse*> UsesOf(const CFace* face) {
  std::vector<CEdgeUse*> uses;
  std::unique_ptr<CEnumEdgeUse> walk(face->NewEdgeUseEnumerator());
  CEdgeUse* use = nullptr;
  while (walk->Next(use)) uses.push_back(use);
  return uses;
}

// A corner of a face is named by the edge use that starts there, and its mark is read from that
// use. A vertex off the face gives null, so callers that dereference the result at once must pass
// one of the face's own vertices.
CEdgeUse* UseAt(const CFace* face, const CVertex* vertex) {
  for (CEdgeUse* use : UsesOf(face))
    if (use->GetStartVertex() == vertex) return use;
  return nullptr;
}

CVector3d FaceNormal(const CFace* face) {
  const auto n = face->GetNormal();
  return {n.x, n.y, n.z};
}

void ExpectVector(const CVector3d& actual, const CVector3d& expected, double tolerance = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}


// A prism over a regular n-gon of radius 1 and height 1: side faces first,
// then the bottom and the top cap, all facing out.
struct Cylinder : Shaded {
  // Side i lies between ring vertices i and i + 1, the last one closing back to 0, so sides i - 1
  // and i meet at ring vertex i. Tests rely on this numbering. With n = 8 neighbouring side
  // normals are 45 degrees apart.
  explicit Cylinder(int n = 8) {
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n;
      bottom.push_back(Vertex(std::cos(a), std::sin(a), 0));
      top.push_back(Vertex(std::cos(a), std::sin(a), 1));
    }
    for (int i = 0; i < n; ++i) sides.push_back(Face({bottom[i], bottom[(i + 1) % n], top[(i + 1) % n], top[i]}));
    lower = new CFace;
    lower->SetPlane(mirova::geometry::CPlane3d(CPoint3d(0, 0, 0), CPoint3d(0, 1, 0), CPoint3d(1, 0, 0)));
    auto* ring = new CLoop;
    ring->SetOuter(true);
    lower->AddLoop(ring);
    CEdgeUse* last = nullptr;
    // Counting down makes the ring run clockwise seen from above, which matches a normal pointing
    // down. The first step has i = n, and i % n takes it to vertex 0. The flag tells whether the
    // use runs against its edge, and last links each use to the one before.
    for (int i = n; i > 0; --i) {
      CEdge* edge = Edge(bottom[i % n], bottom[i - 1]);
      last = new CEdgeUse(edge, edge->GetStartVertex() != bottom[i % n], last, ring);
    }
    faces.push_back(lower);
    upper = new CFace;
    upper->SetPlane(mirova::geometry::CPlane3d(CPoint3d(0, 0, 1), CPoint3d(1, 0, 1), CPoint3d(0, 1, 1)));
    AddLoop(upper, {}, true);
    last = nullptr;
    for (int i = 0; i < n; ++i) {
      CEdge* edge = Edge(top[i], top[(i + 1) % n]);
      last = new CEdgeUse(edge, edge->GetStartVertex() != top[i], last, upper->GetOuterLoop());
    }
    faces.push_back(upper);
    // Just the upright edges are smooth. The ring edges stay hard, so a fan at a ring vertex holds
    // two sides and leaves the cap out.
    for (int i = 0; i < n; ++i) Smooth(bottom[i]->FindEdgeTo(top[i]));
    List();
  }
  std::vector<CVertex*> bottom, top;
  std::vector<CFace*> sides;
  CFace *lower = nullptr, *upper = nullptr;
};

// The side of a cone without its base: triangles from the base ring to the
// apex, the edges to the apex smooth.
struct Cone : Shaded {
  // The side at `flipped` runs the other way and faces in.
  Cone(const std::vector<double>& angles, double height, size_t flipped = SIZE_MAX) {
    apex = Vertex(0, 0, height);
    for (double a : angles) ring.push_back(Vertex(std::cos(a), std::sin(a), 0));
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i)
      sides.push_back(i == flipped ? Face({apex, ring[(i + 1) % n], ring[i]}) : Face({ring[i], ring[(i + 1) % n], apex}));
    for (CVertex* v : ring) Smooth(v->FindEdgeTo(apex));
    List();
  }
  CVertex* apex;
  std::vector<CVertex*> ring;
  std::vector<CFace*> sides;
};

std::vector<double> EvenAngles(int n) {
  std::vector<double> angles;
  for (int i = 0; i < n; ++i) angles.push_back(2 * M_PI * i / n);
  return angles;
}

// The angle-weighted mean of the normals of the faces around each vertex,
// computed by numpy from each face's corner there: the vertex, the next
// corner and the previous one.
std::vector<CVector3d> NumpyAverages(const std::vector<std::vector<FanEntry>>& fans) {
  std::ostringstream input;
  // 17 significant digits carry a double through text unchanged, which the 1e-12 comparisons need.
  input << std::setprecision(17);
  for (const auto& fan : fans) {
    for (const FanEntry& entry : fan) {
      const CEdgeUse* use = entry.use;
      // Nine numbers go out per corner and one line per fan, which the script reads back as 3 x 3
      // blocks. A fan of two faces gives 18 numbers.
      for (const CVertex* v : {use->GetStartVertex(), use->GetEndVertex(), use->GetPrevious()->GetStartVertex()}) {
        const CPoint3d p = v->GetPosition();
        input << p.x << ' ' << p.y << ' ' << p.z << ' ';
      }
    }
    input << '\n';
  }
  // The cross product of the two sides gives the face's normal at a convex corner, with the sign
  // set by the winding. Clipping keeps rounding from passing arccos a value just over 1, which
  // would give nan.
  const char* script = R"(
import sys
import numpy as np
for line in sys.stdin:
    corners = np.array([float(x) for x in line.split()]).reshape(-1, 3, 3)
    total = np.zeros(3)
    for v, after, before in corners:
        a, b = after - v, before - v
        n = np.cross(a, b)
        angle = np.arccos(np.clip(np.dot(a, b) / np.linalg.norm(a) / np.linalg.norm(b), -1, 1))
        total += angle * n / np.linalg.norm(n)
    total /= np.linalg.norm(total)
    print(*('%.17g' % x for x in total))
)";
  const auto output = mirova::testing::RunPython(script, input.str());
  std::vector<CVector3d> averages;
  // A script that does not run is a failure, not a skip. The empty result makes a caller's loop
  // over the averages run zero times, so the failure added here is what reports it.
  if (!output) {
    ADD_FAILURE() << "python3 with numpy did not run";
    return averages;
  }
  std::istringstream results(*output);
  CVector3d n;
  while (results >> n.x >> n.y >> n.z) averages.push_back(n);
  EXPECT_EQ(averages.size(), fans.size());
  return averages;
}

TEST(SmoothNormalTableTest, HardCubeKeepsFaceNormals) {
  Shaded s;
  CVertex* v[8];
  for (int i = 0; i < 8; ++i) v[i] = s.Vertex(i & 1, (i >> 1) & 1, (i >> 2) & 1);
  s.Face({v[0], v[2], v[3], v[1]});
  s.Face({v[4], v[5], v[7], v[6]});
  s.Face({v[0], v[1], v[5], v[4]});
  s.Face({v[2], v[6], v[7], v[3]});
  s.Face({v[0], v[4], v[6], v[2]});
  s.Face({v[1], v[3], v[7], v[5]});
  s.List();
  // Stale state from an earlier build goes.
  UsesOf(s.faces[0])[0]->SetMark(5);
  s.faces[1]->SetTransientBits(kVertexNormalsBit, true);
  s.Table().normals.push_back(CVector3d(1, 0, 0));

  // With no smooth edge there is nothing to average, so Build has to empty the table, return the
  // marks to 0 and clear the display bit.
  s.Table().Build(&s.component);
  EXPECT_TRUE(s.Table().built);
  EXPECT_TRUE(s.Table().normals.empty());
  for (CFace* face : s.faces) {
    EXPECT_EQ(face->GetDisplayFlags() & kVertexNormalsBit, 0u);
    for (CEdgeUse* use : UsesOf(face)) {
      EXPECT_EQ(use->GetMark(), 0);
      ExpectVector(s.Table().GetNormal(use), FaceNormal(face));
      ExpectVector(face->GetVertexNormal(use), FaceNormal(face));
    }
  }
}

TEST(SmoothNormalTableTest, CylinderSideVerticesShareOneAveragedEntry) {
  Cylinder s;
  s.Table().Build(&s.component);
  const int n = static_cast<int>(s.sides.size());
  ASSERT_EQ(s.Table().normals.size(), static_cast<size_t>(2 * n));
  std::vector<std::vector<FanEntry>> fans;
  std::vector<int> indices;
  for (const auto* ring : {&s.bottom, &s.top}) {
    for (int i = 0; i < n; ++i) {
      CEdgeUse* before = UseAt(s.sides[(i + n - 1) % n], (*ring)[i]);
      CEdgeUse* after = UseAt(s.sides[i], (*ring)[i]);
      ASSERT_NE(before, nullptr);
      ASSERT_NE(after, nullptr);
      EXPECT_GT(before->GetMark(), 0);
      EXPECT_EQ(before->GetMark(), after->GetMark());
      indices.push_back(after->GetMark());
      std::vector<FanEntry> fan;
      EXPECT_EQ(CollectSmoothFan(after, fan), kFanOpen);
      EXPECT_EQ(fan.size(), 2u);
      fans.push_back(fan);
    }
  }
  const std::vector<CVector3d> expected = NumpyAverages(fans);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const CVector3d entry = s.Table().normals[static_cast<size_t>(indices[i] - 1)];
    ExpectVector(entry, expected[i]);
    // Horizontal, halfway between the two side faces.
    EXPECT_NEAR(entry.z, 0, 1e-12);
  }
  for (CFace* side : s.sides) {
    EXPECT_NE(side->GetDisplayFlags() & kVertexNormalsBit, 0u);
    for (CEdgeUse* use : UsesOf(side)) ExpectVector(side->GetVertexNormal(use), s.Table().GetNormal(use));
  }
  for (CFace* cap : {s.lower, s.upper}) {
    EXPECT_EQ(cap->GetDisplayFlags() & kVertexNormalsBit, 0u);
    for (CEdgeUse* use : UsesOf(cap)) {
      EXPECT_EQ(use->GetMark(), 0);
      ExpectVector(s.Table().GetNormal(use), FaceNormal(cap));
    }
  }
}

TEST(SmoothNormalTableTest, ConeApexIsFacetedOnlyWhenPointed) {
  std::vector<double> uneven = EvenAngles(8);
  uneven[3] += 0.2;
  struct Case {
    const char* name;
    std::vector<double> angles;
    // With eight sides the middle of a base edge is cos(22.5 degrees) = 0.92 from the axis. A
    // side's normal then leans atan(3 / 0.92), about 73 degrees, from the axis at height 3, and
    // about 12 degrees at height 0.2.
    double height;
    // True when the apex corners keep their face normals. Among the equal steep cones, six
    // triangles are enough for that, while five still share an average.
    bool faceted;
  };
  // A side leans about 70 degrees off the axis at height 3, about 10 at 0.2.
  const Case cases[] = {
      {"eight equal steep triangles", EvenAngles(8), 3, true},
      {"six equal steep triangles", EvenAngles(6), 3, true},
      {"five triangles", EvenAngles(5), 3, false},
      {"unequal corner angles", uneven, 3, false},
      {"a flat cone", EvenAngles(8), 0.2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cone s(c.angles, c.height);
    s.Table().Build(&s.component);
    std::vector<FanEntry> fan;
    EXPECT_EQ(CollectSmoothFan(UseAt(s.sides[0], s.apex), fan), kFanClosed);
    EXPECT_EQ(fan.size(), c.angles.size());
    std::vector<int> apexIndices;
    for (CFace* side : s.sides) {
      EXPECT_NE(side->GetDisplayFlags() & kVertexNormalsBit, 0u);
      apexIndices.push_back(UseAt(side, s.apex)->GetMark());
    }
    if (c.faceted) {
      for (size_t i = 0; i < s.sides.size(); ++i) {
        EXPECT_EQ(apexIndices[i], -1);
        ExpectVector(s.Table().GetNormal(UseAt(s.sides[i], s.apex)), FaceNormal(s.sides[i]));
      }
      continue;
    }
    // A mark of 0 or less would wrap to a huge size_t in the subscript below, so the test stops
    // here first.
    ASSERT_GT(apexIndices[0], 0);
    for (int index : apexIndices) EXPECT_EQ(index, apexIndices[0]);
    const std::vector<CVector3d> expected = NumpyAverages({fan});
    ASSERT_EQ(expected.size(), 1u);
    ExpectVector(s.Table().normals[static_cast<size_t>(apexIndices[0] - 1)], expected[0]);
  }
}

// A side turned the other way still belongs to the fan, its normal negated
// for the average; its own normal query turns the entry to its side.
TEST(SmoothNormalTableTest, AFaceTurnedTheOtherWayJoinsTheFanNegated) {
  Cone even(EvenAngles(8), 0.2);
  even.Table().Build(&even.component);
  const int evenIndex = UseAt(even.sides[0], even.apex)->GetMark();
  ASSERT_GT(evenIndex, 0);
  const CVector3d expected = even.Table().normals[static_cast<size_t>(evenIndex - 1)];
  for (size_t flipped : {size_t{0}, size_t{3}}) {
    SCOPED_TRACE(flipped);
    Cone s(EvenAngles(8), 0.2, flipped);
    for (size_t start : {size_t{0}, size_t{3}, size_t{5}}) {
      std::vector<FanEntry> fan;
      EXPECT_EQ(CollectSmoothFan(UseAt(s.sides[start], s.apex), fan), kFanClosed);
      ASSERT_EQ(fan.size(), 8u);
      // Orientation is relative to the start use. With side 3 flipped, a walk from side 3 finds
      // the other seven turned against it, while a walk from side 0 finds side 3 as the one that
      // differs.
      for (const FanEntry& entry : fan)
        EXPECT_EQ(entry.sameOrientation, (entry.GetFace() == s.sides[flipped]) == (start == flipped));
    }
    s.Table().Build(&s.component);
    const int index = UseAt(s.sides[0], s.apex)->GetMark();
    ASSERT_GT(index, 0);
    for (CFace* side : s.sides) EXPECT_EQ(UseAt(side, s.apex)->GetMark(), index);
    const CVector3d entry = s.Table().normals[static_cast<size_t>(index - 1)];
    // The stored sign may depend on the face the fan was started from, so the entry is turned
    // upward before it is compared.
    ExpectVector(entry * (entry.z < 0 ? -1.0 : 1.0), expected);
    ExpectVector(s.Table().GetNormal(UseAt(s.sides[flipped], s.apex)), -expected);
    ExpectVector(s.Table().GetNormal(UseAt(s.sides[(flipped + 1) % 8], s.apex)), expected);
  }
}

TEST(SmoothNormalTableTest, CoplanarFacesAcrossASmoothEdgeKeepTheFaceNormal) {
  struct Flat : Shaded {
    Flat() {
      CVertex* a = Vertex(0, 0);
      b = Vertex(1, 0);
      c = Vertex(1, 1);
      CVertex* d = Vertex(0, 1);
      left = Face({a, b, c, d});
      right = Face({b, Vertex(2, 0), Vertex(2, 1), c});
      Smooth(b->FindEdgeTo(c));
      List();
    }
    CVertex *b, *c;
    CFace *left, *right;
  } s;
  s.Table().Build(&s.component);
  // The average of equal normals is the face normal itself, so no entry is stored and the corners
  // are marked -1 instead of getting an index.
  EXPECT_TRUE(s.Table().normals.empty());
  for (CFace* face : {s.left, s.right}) {
    EXPECT_EQ(face->GetDisplayFlags() & kVertexNormalsBit, 0u);
    for (CEdgeUse* use : UsesOf(face)) EXPECT_EQ(use->GetMark(), -1);
  }
  std::vector<FanEntry> fan;
  EXPECT_EQ(CollectSmoothFan(UseAt(s.right, s.b), fan), kFanOpen);
  ASSERT_EQ(fan.size(), 2u);
  // The walk back round b ends at once: the start use leads, the face the
  // first walk reached follows.
  EXPECT_EQ(fan[0].GetFace(), s.right);
  EXPECT_EQ(fan[1].GetFace(), s.left);
  EXPECT_TRUE(fan[0].sameOrientation && fan[1].sameOrientation);
  EXPECT_EQ(fan[0].GetVertex(), s.b);
  EXPECT_NEAR(fan[0].GetCornerAngle(CTransform()), M_PI / 2, 1e-12);
}

// A fin on a folded pair of faces: the shared edge has three uses and ends
// the fan on that side, smooth or not.
TEST(SmoothNormalTableTest, AnEdgeWithThreeUsesEndsTheFan) {
  struct Folded : Shaded {
    explicit Folded(bool fin) {
      CVertex* a = Vertex(0, 0);
      b = Vertex(1, 0);
      c = Vertex(1, 1);
      CVertex* d = Vertex(0, 1);
      left = Face({a, b, c, d});
      Face({b, Vertex(2, 0, 1), Vertex(2, 1, 1), c});
      if (fin) Face({c, b, Vertex(1, 0.5, 1)});
      // Smoothing every edge leaves the number of uses as the one thing that can stop the walk at
      // the shared edge.
      for (CEdge* edge : edges) Smooth(edge);
      List();
    }
    CVertex *b, *c;
    CFace* left;
  };
  for (bool fin : {false, true}) {
    SCOPED_TRACE(fin);
    Folded s(fin);
    std::vector<FanEntry> fan;
    EXPECT_EQ(CollectSmoothFan(UseAt(s.left, s.b), fan), kFanOpen);
    EXPECT_EQ(fan.size(), fin ? 1u : 2u);
    s.Table().Build(&s.component);
    // Alone in its fan, the left face keeps its own normal at b.
    EXPECT_EQ(UseAt(s.left, s.b)->GetMark() == -1, fin);
  }
}

TEST(SmoothNormalTableTest, NormalsTurnToTheFaceAndRebuildAlwaysRecomputes) {
  Cylinder s;
  SmoothNormalTable& table = s.Table();
  table.Build(&s.component);
  CEdgeUse* use = UseAt(s.sides[0], s.bottom[0]);
  const CVector3d entry = table.GetNormal(use);
  ExpectVector(table.GetNormalTowards(use, -entry), -entry);
  // The plane is reversed without a new build. The lookup turns the stored entry to the face's
  // present normal, so the result follows at once.
  s.sides[0]->ReversePlane();
  ExpectVector(table.GetNormal(use), -entry);
  ExpectVector(s.sides[0]->GetVertexNormal(use), -entry);
  s.sides[0]->ReversePlane();
  // Out of range: the face normal, or the reference.
  use->SetMark(99);
  ExpectVector(table.GetNormal(use), FaceNormal(s.sides[0]));
  // The reference comes back as given, with its length of 2, not normalized.
  ExpectVector(table.GetNormalTowards(use, CVector3d(0, 0, 2)), CVector3d(0, 0, 2));

  // Built: a changed edge is not seen.
  s.bottom[0]->FindEdgeTo(s.top[0])->SetFlagBits3And4(false, false);
  // The built flag is still true, so this call leaves marks and entries as they were: the 99
  // survives.
  table.Build(&s.component);
  EXPECT_EQ(use->GetMark(), 99);
  EXPECT_EQ(table.normals.size(), 16u);
  // Clearing built gets past the early return seen above. With rebuildAlways set, Build then
  // leaves the flag false, so the next call computes again without help.
  table.rebuildAlways = true;
  table.built = false;
  table.Build(&s.component);
  EXPECT_FALSE(table.built);
  // Hardening one upright edge takes the average from its two ends, 16 - 2 = 14.
  EXPECT_EQ(table.normals.size(), 14u);
  s.bottom[0]->FindEdgeTo(s.top[0])->SetFlagBits3And4(true, true);
  table.Build(&s.component);
  EXPECT_EQ(table.normals.size(), 16u);
}

// More than a thousand faces round the apex: the walk gives up after a
// thousand steps, as closed when the first side is still going, as cut off
// when only the second is.
TEST(SmoothNormalTableTest, TheWalkStopsAfterAThousandSteps) {
  constexpr int kSides = 1200;
  struct Case {
    const char* name;
    // The start is side 0, between ring vertices 0 and 1. A hard edge at 3 stops the first walk
    // after a few sides, and the second then runs into the limit. A hard edge at 1198 lies just
    // behind the start, and the first walk uses up its steps before getting there.
    int hardEdge;  // to the apex from this ring vertex; -1 none
    int kind;
  };
  const Case cases[] = {
      {"all smooth", -1, kFanClosed},
      {"first side ends early", 3, kFanCutOff},
      {"second side ends early", kSides - 2, kFanClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cone s(EvenAngles(kSides), 3);
    if (c.hardEdge >= 0) s.ring[static_cast<size_t>(c.hardEdge)]->FindEdgeTo(s.apex)->SetFlagBits3And4(false, false);
    std::vector<FanEntry> fan;
    EXPECT_EQ(CollectSmoothFan(UseAt(s.sides[0], s.apex), fan), c.kind);
    EXPECT_EQ(fan.size(), 1001u);
  }
}

// One face's fans, averaged in a placement: the entries of the whole build,
// turned by the placement; the other faces' uses stay unnumbered.
TEST(SmoothNormalTableTest, OneFaceBuildsInAPlacement) {
  Cylinder whole;
  whole.Table().Build(&whole.component);
  Cylinder s;
  // A quarter turn about the x axis, since (5, 0, 0) lies on it. It gives the horizontal entries
  // of side 2 a z part, so an entry left unturned would not match.
  const CTransform turn = CTransform::Rotation(CPoint3d(5, 0, 0), CVector3d(1, 0, 0), M_PI / 2);
  SmoothNormalTable& table = s.Table();
  table.BuildForFace(s.sides[2], turn);
  EXPECT_EQ(table.normals.size(), 4u);
  // One face is not the whole component, and a set flag would make a later Build return early.
  EXPECT_FALSE(table.built);
  const std::vector<CEdgeUse*> uses = UsesOf(s.sides[2]), wholeUses = UsesOf(whole.sides[2]);
  for (size_t i = 0; i < uses.size(); ++i) {
    ASSERT_GT(uses[i]->GetMark(), 0);
    ExpectVector(table.normals[static_cast<size_t>(uses[i]->GetMark() - 1)],
                 turn.TransformVector(whole.Table().normals[static_cast<size_t>(wholeUses[i]->GetMark() - 1)]));
  }
  // Side 5 stands on ring vertices 5 and 6 and side 2 on 2 and 3, so they have no corner in
  // common.
  for (CEdgeUse* use : UsesOf(s.sides[5])) EXPECT_EQ(use->GetMark(), 0);
  // The neighbours' uses at the shared vertices took the same entries.
  EXPECT_EQ(UseAt(s.sides[1], s.bottom[2])->GetMark(), UseAt(s.sides[2], s.bottom[2])->GetMark());
}

TEST(SmoothNormalTableTest, CutOffFanHalvesItsEndWeights) {
  Cone s(EvenAngles(8), 0.2);
  std::vector<FanEntry> fan;
  ASSERT_EQ(CollectSmoothFan(UseAt(s.sides[0], s.apex), fan), kFanClosed);
  // Three faces of the fan as if the walk had stopped at the limit.
  fan.resize(3);
  SmoothNormalTable table;
  // The end faces count half, so the weights are 0.5, 1 and 0.5. The corner angles are equal here
  // and drop out when the sum is normalized. Each call appends one entry to normals.
  table.AverageFan(fan, kFanCutOff, CTransform());
  ASSERT_EQ(table.normals.size(), 1u);
  CVector3d expected;
  for (size_t i = 0; i < 3; ++i) expected += fan[i].GetOrientedNormal(CTransform()) * (i == 1 ? 1.0 : 0.5);
  expected.Normalize();
  ExpectVector(table.normals[0], expected);
  // The same fan open: equal weights.
  table.AverageFan(fan, kFanOpen, CTransform());
  ASSERT_EQ(table.normals.size(), 2u);
  // Equal weights shift the result by about 0.01, so the halving shows clearly against the 1e-3
  // limit.
  EXPECT_GT(std::abs(table.normals[1].x - expected.x) + std::abs(table.normals[1].y - expected.y), 1e-3);
}

}  // namespace

namespace {

// Positions and the normals fed before them.
struct NormalFeed : CFaceTesselator {
  explicit NormalFeed(CFace* face) { face_ = face; }
  void Begin() override {}
  // A normal holds until the next one, so a vertex is stored with the latest normal fed.
  void Normal(const CVector3d& n) override { pending = n; }
  void Vertex(const CPoint3d& p) override { fed.emplace_back(p, pending); }
  CVector3d pending;
  std::vector<std::pair<CPoint3d, CVector3d>> fed;
};

TEST(SmoothNormalTableTest, TheTessellationFeedCarriesTheSmoothNormals) {
  Cylinder s;
  s.Table().Build(&s.component);
  CFace* side = s.sides[0];
  NormalFeed feed(side);
  feed.TessellateFace(nullptr, true, true);
  ASSERT_EQ(feed.fed.size(), 6u);
  for (const auto& [position, normal] : feed.fed) {
    CEdgeUse* use = nullptr;
    // The feed carries positions, not uses, so the corner is found by its place, which differs for
    // the four corners.
    for (CEdgeUse* at : UsesOf(side))
      if (at->GetStartVertex()->GetPosition().IsWithin(position, 1e-12)) use = at;
    ASSERT_NE(use, nullptr);
    ExpectVector(normal, s.Table().GetNormal(use));
    // Smoothed, so not the flat face normal.
    const CVector3d flat = FaceNormal(side);
    // The flat normal of side 0 points at 22.5 degrees and the smooth ones at 0 and 45, a
    // difference far above 1e-3.
    EXPECT_GT(std::abs(normal.x - flat.x) + std::abs(normal.y - flat.y), 1e-3);
  }
}

}  // namespace
