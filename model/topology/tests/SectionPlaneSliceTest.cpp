// Section planes cutting components and the instances inside them.
#include "model/topology/section_plane_slice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "common/geometry/vector3d.h"
#include "model/components/component_mesh.h"
#include "model/core/entity_type.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/topology/edge_use.h"
#include "model/topology/loop.h"
#include "testsupport/TestSupport.h"

namespace section_slice_test {

using componenttest::Definitions;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

// Adds face building and cutting to the component fixture. A test first fills root or a definition
// with faces, then calls Cut, because the slice is requested at once from whatever is there.
struct Sliced : Definitions {
  // A face over the outer corners (walking order) with the given holes, its
  // edges made and listed in the holder.
  CFace* Face(CComponent* holder, const std::vector<CPoint3d>& outer,
              const std::vector<std::vector<CPoint3d>>& holes = {}) {
    auto* face = new CFace;
    // The plane is taken from the first three outer corners, so these must not lie on one line,
    // and their order decides which way the face looks.
    face->SetPlane(CPlane3d(outer[0], outer[1], outer[2]));
    face->AddLoop(Loop(holder, outer, true));
    for (const auto& hole : holes) face->AddInnerLoop(Loop(holder, hole, false));
    // The holder receives the edges first, from Loop, and the face once its loops are complete.
    holder->AddEntity(face);
    return face;
  }
  CLoop* Loop(CComponent* holder, const std::vector<CPoint3d>& at, bool outer) {
    std::vector<CVertex*> v;
    for (const CPoint3d& p : at) v.push_back(new CVertex(p));
    auto* loop = new CLoop;
    loop->SetOuter(outer);
    CEdgeUse* last = nullptr;
    for (size_t i = 0; i < v.size(); ++i) {
      // The modulo joins the last corner to the first, so n corners give n edges. Vertices are new
      // on each call, so faces built this way share no edges even where their corners coincide.
      auto* edge = new CEdge(v[i], v[(i + 1) % v.size()]);
      holder->AddEntity(edge);
      // Passing the previous use chains the new one behind it, which keeps the uses in walking
      // order.
      last = new CEdgeUse(edge, false, last, loop);
    }
    return loop;
  }
  // The unit square standing in the plane y = y0.
  CFace* Standing(CComponent* holder, double y0 = 0) {
    return Face(holder, {{0, y0, 0}, {1, y0, 0}, {1, y0, 1}, {0, y0, 1}});
  }
  // Each call makes another section plane, and section remembers the latest one only.
  CSectionPlaneSlice* Cut(const CPlane3d& equation) {
    section = Plane(root, equation);
    return section->GetSlice(true);
  }
  // Points are read in pairs, as separate segments: a, b, c, d gives |ab| + |cd| without the gap
  // from b to c. A leftover single point is not counted.
  static double Length(const std::vector<CPoint3d>& segments) {
    double total = 0;
    for (size_t i = 0; i + 1 < segments.size(); i += 2) {
      const CVector3d d = segments[i + 1] - segments[i];
      total += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    return total;
  }
  CSectionPlane* section = nullptr;
};

// Keeps x > 0.5.
const CPlane3d kHalfX(1, 0, 0, -0.5);

TEST(SectionPlaneSliceTest, APlaneMissingEverythingCutsNothing) {
  Sliced m;
  m.Standing(m.root);
  // The square spans x from 0 to 1, so its corners give x - 5 between -5 and -4, all on the side
  // that is cut away.
  CSectionPlaneSlice* slice = m.Cut(CPlane3d(1, 0, 0, -5));
  EXPECT_TRUE(slice->IsEmpty());
  EXPECT_TRUE(slice->GetCutPoints().empty());
  EXPECT_TRUE(slice->GetFillTriangles().empty());
}

TEST(SectionPlaneSliceTest, AStandingSquareIsCutAlongOneSegment) {
  Sliced m;
  CFace* face = m.Standing(m.root);
  CSectionPlaneSlice* slice = m.Cut(kHalfX);
  ASSERT_EQ(slice->GetCutPoints().size(), 2u);
  EXPECT_NEAR(Sliced::Length(slice->GetCutPoints()), 1.0, 1e-6);
  // The slack of 0.002 leaves room for the cut lying 0.001 inside the kept side, at about x =
  // 0.501. The length is unaffected, since the square is equally high everywhere.
  for (const CPoint3d& p : slice->GetCutPoints()) EXPECT_NEAR(p.x, 0.5, 0.002);
  // The cut runs between the bottom and the top edge.
  CEdge* first = nullptr;
  CEdge* second = nullptr;
  ASSERT_TRUE(slice->FindCutEdges(face, CPoint3d(0.501, 0, 0.5), first, second));
  EXPECT_NE(first, second);
  // The point (0.9, 0, 0.5) is on the face but away from the cut, so being inside the face is not
  // enough to find edges.
  EXPECT_FALSE(slice->FindCutEdges(face, CPoint3d(0.9, 0, 0.5), first, second));
}

TEST(SectionPlaneSliceTest, AFaceLyingInThePlaneGivesNoSegments) {
  Sliced m;
  m.Face(m.root, {{0.5, 0, 0}, {0.5, 1, 0}, {0.5, 1, 1}, {0.5, 0, 1}});
  EXPECT_TRUE(m.Cut(kHalfX)->GetCutPoints().empty());
}

TEST(SectionPlaneSliceTest, AHoledFaceGivesASegmentEachSideOfTheHole) {
  Sliced m;
  // The cut at z = 1.5 crosses the hole between x = 1 and x = 2, leaving the pieces 0 to 1 and 2
  // to 3. Their total is 2, where ignoring the hole would give 3. The hole's corners run the
  // opposite way round from the outer ones.
  m.Face(m.root, {{0, 0, 0}, {3, 0, 0}, {3, 0, 3}, {0, 0, 3}}, {{{1, 0, 1}, {1, 0, 2}, {2, 0, 2}, {2, 0, 1}}});
  CSectionPlaneSlice* slice = m.Cut(CPlane3d(0, 0, 1, -1.5));
  const std::vector<CPoint3d>& cut = slice->GetCutPoints();
  ASSERT_EQ(cut.size(), 4u);
  EXPECT_NEAR(Sliced::Length(cut), 2.0, 1e-6);
  for (const CPoint3d& p : cut) EXPECT_TRUE(p.x < 1.0 + 1e-6 || p.x > 2.0 - 1e-6) << p.x;
}

TEST(SectionPlaneSliceTest, InstancesWithTheSameLocalCutShareOneDefinitionSlice) {
  Sliced m;
  CComponentDefinition* box = m.Define(u"Box");
  m.Standing(box);
  m.Place(box, m.root, CTransform::Translation(CVector3d(0, 5, 0)));
  // A shift along y and z moves this instance within the cutting plane, so in its own coordinates
  // the cut stays at x = 0.5, as for the first. The shift of 0.25 in x puts the third one's cut at
  // 0.25.
  m.Place(box, m.root, CTransform::Translation(CVector3d(0, 10, 2)));
  CComponentInstance* turned = m.Place(box, m.root, CTransform::Translation(CVector3d(0.25, 20, 0)));
  CSectionPlaneSlice* slice = m.Cut(kHalfX);
  // The shifted one sees the plane elsewhere.
  EXPECT_EQ(slice->GetDefinitionSliceCount(), 2);
  const std::vector<CPoint3d>& cut = slice->GetCutPoints();
  ASSERT_EQ(cut.size(), 6u);
  std::vector<double> ys;
  // A square stands at constant y, so one end of its segment is enough to identify the instance.
  // The sort frees the check from the order in which instances were sliced.
  for (size_t i = 0; i < cut.size(); i += 2) ys.push_back(cut[i].y);
  std::sort(ys.begin(), ys.end());
  EXPECT_EQ(ys, (std::vector<double>{5, 10, 20}));
  for (const CPoint3d& p : cut) EXPECT_NEAR(p.x, 0.5, 0.002);
  EXPECT_NE(slice->GetRootSlice()->FindElementSlice(turned), nullptr);

  // As geometry: a group of instances of one cut definition per slice, each
  // lying in the plane's frame.
  CComponentInstance* group = slice->CreateGroup(&m.model, nullptr, u"Section", u"Cut");
  ASSERT_NE(group, nullptr);
  CComponentDefinition* groupDefinition = group->GetDefinition();
  EXPECT_EQ(groupDefinition->GetKind(), DefinitionKind::kGroup);
  int cutDefinitions = 0;
  for (int i = 0; i < m.root->GetDefinitionList()->Count(); ++i) {
    CComponentDefinition* d = m.root->GetDefinitionList()->GetDefinition(i);
    // Searching backwards from position 0 is a starts-with test. It passes over the definition Box
    // itself and any others not named for a cut.
    if (d->GetName().rfind(u"Box-Cut", 0) != 0) continue;
    ++cutDefinitions;
    int edges = 0;
    d->GetEntityList().ForEach([&](CDrawingElement* e) {
      if (e->GetType() != EntityType::kEdge) return;
      ++edges;
      auto* edge = static_cast<CEdge*>(e);
      // The cut is taken the tolerance inside the kept side.
      EXPECT_NEAR(edge->GetStartVertex()->GetPosition().z, 0.0, 0.002);
      EXPECT_NEAR(edge->GetLength(), 1.0, 1e-6);
    });
    EXPECT_EQ(edges, 1);
  }
  EXPECT_EQ(cutDefinitions, 2);
  // Three instances over two cut definitions: the sharing seen in the slice carries over into the
  // geometry.
  EXPECT_EQ(groupDefinition->Count(), 3);
  // Placed back by the group, every cut lies where the slice drew it.
  groupDefinition->GetEntityList().ForEach([&](CDrawingElement* e) {
    // These casts hold only while the group contains nothing but instances and each cut definition
    // nothing but edges.
    auto* inner = static_cast<CComponentInstance*>(e);
    inner->GetDefinition()->GetEntityList().ForEach([&](CDrawingElement* edge) {
      // The inner transform acts first, taking the plane's frame into the group, and the group's
      // transform then takes it to the model.
      const CPoint3d p = (group->GetTransform() * inner->GetTransform())
                             .TransformPoint(static_cast<CEdge*>(edge)->GetStartVertex()->GetPosition());
      EXPECT_NEAR(p.x, 0.5, 0.002);
    });
  });
}

TEST(SectionPlaneSliceTest, HiddenFacesCloseTheFillButAreDrawnOnlyOnRequest) {
  Sliced m;
  CRenderingOptions* options = m.model.GetRenderingOptions();
  // Filling is switched on before the first cut, as the slice is worked out with the options then
  // in force.
  options->SetSectionCutFilled(true);
  CComponentDefinition* cube = m.Define(u"Cube");
  std::vector<CPoint3d> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  std::vector<std::vector<int>> quads = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  std::vector<MeshPolygon> polygons(quads.size());
  std::vector<MeshFace> faces(quads.size());
  // Both vectors have their final size before any address is taken. The faces point into polygons,
  // and those into quads, so a later reallocation would leave the mesh reading dead memory.
  for (size_t i = 0; i < quads.size(); ++i) {
    polygons[i] = {4, quads[i].data(), nullptr};
    faces[i].polygon = &polygons[i];
  }
  ASSERT_TRUE(cube->BuildFromMesh(points.data(), 8, faces.data(), 6, true));
  m.Place(cube, m.root);
  // The front face (y = 0) hidden.
  cube->GetEntityList().ForEach([&](CDrawingElement* e) {
    // The front face looks towards -y, so its normal has y = -1 and the sum is about 0. Only the
    // face is hidden; its edges stay as they are.
    if (e->GetType() == EntityType::kFace && std::abs(static_cast<CFace*>(e)->GetNormal().y + 1) < 1e-6) e->SetHidden(true);
  });
  struct Case {
    bool drawHidden;
    double drawn;
  };
  // The cube's cut is a unit square with one side from each of four faces. With the front face
  // hidden, 3 sides are drawn; with hidden geometry shown, all 4.
  for (const Case& c : {Case{false, 3.0}, Case{true, 4.0}}) {
    options->SetDrawHiddenGeometry(c.drawHidden);
    CSectionPlaneSlice* slice = m.Cut(kHalfX);
    EXPECT_NEAR(Sliced::Length(slice->GetCutPoints()), c.drawn, 1e-6) << c.drawHidden;
    EXPECT_TRUE(slice->WasFilled());
    // The fill covers the whole square cut.
    double area = 0;
    const std::vector<CPoint3d>& fill = slice->GetFillTriangles();
    ASSERT_EQ(fill.size() % 3, 0u);
    for (size_t i = 0; i + 2 < fill.size(); i += 3) {
      const CVector3d u = fill[i + 1] - fill[i];
      const CVector3d v = fill[i + 2] - fill[i];
      // The triangles lie in a plane of constant x, so their cross product points along x, and
      // half the size of that component is the area.
      area += 0.5 * std::abs(u.y * v.z - u.z * v.y);
    }
    // The area is 1 in both cases, which shows that the hidden face still closes the outline even
    // when its own side is not drawn.
    EXPECT_NEAR(area, 1.0, 1e-3) << c.drawHidden;
  }
}

TEST(SectionPlaneSliceTest, ACutTheOuterLoopNeverCrossesStaysWhereItIs) {
  Sliced m;
  CFace* face = m.Face(m.root, {{10, 0, 0}, {11, 0, 0}, {11, 0, 1}, {10, 0, 1}});
  // Pieces from elsewhere, cut by a plane the face's outline never meets.
  const std::vector<CPoint3d> pieces = {{20, 0, 0.2}, {20, 0, 0.4}, {20, 0, 0.5}, {20, 0, 0.9}};
  // The plane x = 20 is nowhere near this face, which covers x from 10 to 11, so there are no
  // outline crossings to order the pieces by. Both segments must come back with their four points
  // still at x = 20.
  const std::vector<CPoint3d> out = MergeCutAlongFace(face, CPlane3d(1, 0, 0, -20), pieces);
  ASSERT_EQ(out.size(), 4u);
  for (const CPoint3d& p : out) EXPECT_NEAR(p.x, 20.0, 1e-9) << "no segment from the origin";
}

// Convex polygons in tilted planes: the cut's length against numpy's own
// plane-polygon intersection.
TEST(SectionPlaneSliceTest, CutLengthsMatchADirectIntersection) {
  std::mt19937 random(64);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::ostringstream input;
  input.precision(17);
  struct Trial {
    std::vector<CPoint3d> corners;
    CPlane3d plane;
  };
  std::vector<Trial> trials;
  for (int t = 0; t < 12; ++t) {
    Trial trial;
    // Corner counts run from 3 to 8, each used twice over the 12 trials.
    const int n = 3 + t % 6;
    const CVector3d tilt(0.3 * unit(random), 0.3 * unit(random), 1);
    for (int k = 0; k < n; ++k) {
      // The jitter moves a corner by at most 0.2 / n, against a step of about 6.28 / n, so the
      // corners keep their order round the circle and the polygon stays convex.
      const double a = 2 * M_PI * k / n + 0.2 * unit(random) / n;
      const double x = 2 * std::cos(a), y = 2 * std::sin(a);
      // Deriving z from x and y puts the corners into one plane through the origin, as the face's
      // plane comes from just three of them.
      trial.corners.push_back(CPoint3d(x, y, tilt.x * x + tilt.y * y));
    }
    // The x part dominates while the polygon's own normal is mostly along z, so the two planes are
    // never parallel.
    const CVector3d normal(1, 0.4 * unit(random), 0.4 * unit(random));
    const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    trial.plane = CPlane3d(normal.x / length, normal.y / length, normal.z / length, 0.8 * unit(random));
    input << n << ' ';
    for (const CPoint3d& p : trial.corners) input << p.x << ' ' << p.y << ' ' << p.z << ' ';
    input << trial.plane.a << ' ' << trial.plane.b << ' ' << trial.plane.c << ' ' << trial.plane.d << '\n';
    trials.push_back(trial);
  }
  // An edge crosses where its end distances differ in sign: with -1 and 3, t = -1 / (-1 - 3) =
  // 0.25 of the way along. A convex outline gives two such points, and a plane that misses it
  // gives 0.0.
  const std::string script = R"(
import sys
import numpy as np
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    n = int(v[0])
    p = np.array(v[1:1 + 3 * n]).reshape(n, 3)
    a, b, c, d = v[1 + 3 * n:]
    s = p @ np.array([a, b, c]) + d
    hits = []
    for i in range(n):
        j = (i + 1) % n
        if (s[i] < 0) != (s[j] < 0):
            t = s[i] / (s[i] - s[j])
            hits.append(p[i] + t * (p[j] - p[i]))
    print(np.linalg.norm(hits[0] - hits[1]) if len(hits) == 2 else 0.0)
)";
  const auto output = mirova::testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream expected(*output);
  for (const Trial& trial : trials) {
    double length = 0;
    ASSERT_TRUE(expected >> length);
    // A new model for each trial keeps the faces and planes of earlier ones out of the measured
    // length.
    Sliced m;
    m.Face(m.root, trial.corners);
    CSectionPlaneSlice* slice = m.Cut(trial.plane);
    // The cut is taken 0.001 inside the kept side.
    EXPECT_NEAR(Sliced::Length(slice->GetCutPoints()), length, 0.01);
  }
}

}  // namespace section_slice_test
