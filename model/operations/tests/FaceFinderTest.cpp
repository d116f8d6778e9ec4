#include "model/operations/face_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/unit_vector3d.h"
#include "common/utils/feature_switches.h"
#include "model/components/design_cs.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/entity_type.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/operations/face_projection2d.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CUnitVector3d;
using operationstest::AddEdge;
using operationstest::AddFace;
using operationstest::CPlane3d;
using operationstest::CPoint3d;

// Edges drawn one by one in a model's root under an open undo operation, and
// a finder over the root. The faces the finder finds are listed in the root
// as its callers do.
struct Drawing : testentities::TestModel {
  explicit Drawing(bool recording = true) : TestModel(true), quiet(!recording) {
    if (recording) Undo()->StartOperation(1, u"Draw");
  }
  ~Drawing() {
    if (Undo()->GetOpenOperation() != nullptr) Undo()->CommitOperation();
  }
  CUndoManager* Undo() const { return model.GetUndoManager(); }
  static CVertex* V(double x, double y, double z = 0) { return new CVertex(CPoint3d(x, y, z)); }
  CEdge* E(CVertex* a, CVertex* b) { return AddEdge(root, a, b); }
  // Edges around the corners and back to the first; answers the closing edge.
  CEdge* Ring(const std::vector<CVertex*>& at) {
    for (size_t i = 0; i + 1 < at.size(); ++i) E(at[i], at[i + 1]);
    return E(at.back(), at.front());
  }
  bool Find(CEdge* edge, bool insideOnly = false) {
    const bool found = finder.FindFaces(edge, insideOnly);
    for (; listed < finder.GetFaceCount(); ++listed) root->AddEntity(finder.GetFace(listed));
    return found;
  }
  std::vector<CFace*> Faces() const {
    std::vector<CFace*> faces;
    root->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element->GetType() == EntityType::kFace) faces.push_back(static_cast<CFace*>(element));
    });
    return faces;
  }
  // A square face listed in the root, counter-clockwise about +z.
  CFace* Square(double x0, double y0, double x1, double y1, double z = 0) {
    return AddFace(root, {V(x0, y0, z), V(x1, y0, z), V(x1, y1, z), V(x0, y1, z)});
  }
  // A hole of the face, its edges listed in the root.
  CLoop* Hole(CFace* face, double x0, double y0, double x1, double y1, double z = 0) {
    std::vector<CVertex*> at = {V(x0, y0, z), V(x0, y1, z), V(x1, y1, z), V(x1, y0, z)};
    auto* loop = new CLoop;
    CEdgeUse* last = nullptr;
    for (size_t i = 0; i < at.size(); ++i) {
      CEdge* edge = E(at[i], at[(i + 1) % at.size()]);
      last = new CEdgeUse(edge, edge->GetStartVertex() != at[i], last, loop);
    }
    face->AddInnerLoop(loop);
    return loop;
  }
  // The edges of a square drawn one by one; answers the last.
  CEdge* DrawSquare(double x0, double y0, double x1, double y1, double z = 0) {
    return Ring({V(x0, y0, z), V(x1, y0, z), V(x1, y1, z), V(x0, y1, z)});
  }
  CMaterial* NewMaterial() {
    auto* material = new CMaterial;
    root->GetMaterialManager()->Add(material);
    return material;
  }
  double Area() const {
    double sum = 0;
    for (CFace* face : Faces()) sum += face->ComputeArea();
    return sum;
  }

  UndoRecordingSuspender quiet;
  CFaceFinder finder{root};
  int listed = 0;
};

bool Near(const CUnitVector3d& u, double x, double y, double z) { return u == CUnitVector3d(x, y, z); }

TEST(FaceFinderTest, FindsSplitsAndJoinsFacesAroundTheNewEdge) {
  struct Case {
    const char* name;
    // Draws the scene and answers the seed edge.
    std::function<CEdge*(Drawing&)> draw;
    bool insideOnly;
    bool result;
    int found;
    int faces;
    double area;
    std::function<void(Drawing&)> check;
  };
  const Case cases[] = {
      {"a lone square", [](Drawing& d) { return d.Ring({d.V(0, 0), d.V(1, 0), d.V(1, 1), d.V(0, 1)}); }, false,
       true, 1, 1, 1.0,
       [](Drawing& d) {
         // Faces on the ground face down.
         EXPECT_TRUE(Near(d.finder.GetFace(0)->GetNormal(), 0, 0, -1));
         EXPECT_EQ(d.finder.GetFace(0)->GetOuterLoop()->GetEdgeUseCount(), 4u);
       }},
      {"a lone square, inside only",
       [](Drawing& d) { return d.Ring({d.V(0, 0), d.V(1, 0), d.V(1, 1), d.V(0, 1)}); }, true, false, 0, 0, 0.0,
       [](Drawing& d) {
         // The face was erased again with its uses.
         d.root->GetEntityList().ForEach([](CDrawingElement* element) {
           if (element->GetType() == EntityType::kEdge) {
             EXPECT_EQ(static_cast<CEdge*>(element)->GetUseCount(), 0);
           }
         });
       }},
      {"a square that has its face",
       [](Drawing& d) {
         CVertex* a = d.V(0, 0);
         CVertex* b = d.V(1, 0);
         AddFace(d.root, {a, b, d.V(1, 1), d.V(0, 1)});
         return a->FindEdgeTo(b);
       },
       false, false, 0, 1, 1.0, nullptr},
      {"an edge across a rectangle",
       [](Drawing& d) {
         CVertex* b = d.V(1, 0);
         CVertex* e = d.V(1, 1);
         AddFace(d.root, {d.V(0, 1), d.V(0, 0), b, d.V(2, 0), d.V(2, 1), e});
         return d.E(b, e);
       },
       false, true, 1, 2, 2.0,
       [](Drawing& d) {
         for (CFace* face : d.Faces()) EXPECT_NEAR(face->ComputeArea(), 1.0, 1e-9);
       }},
      {"an edge from the outer loop to a hole",
       [](Drawing& d) {
         CVertex* a = d.V(0, 0);
         CVertex* h = d.V(1, 1);
         CFace* face = AddFace(d.root, {a, d.V(4, 0), d.V(4, 4), d.V(0, 4)});
         CFace* hole = AddFace(d.root, {h, d.V(3, 1), d.V(3, 3), d.V(1, 3)});
         face->AddInnerLoop(hole->GetOuterLoop());
         d.root->EraseEntity(hole);
         return d.E(a, h);
       },
       false, true, 0, 1, 12.0,
       [](Drawing& d) { EXPECT_EQ(d.Faces()[0]->GetLoopCount(), 1); }},
      {"a chain ending in a one-edge vertex",
       [](Drawing& d) {
         CVertex* a = d.V(0, 0);
         CVertex* p = d.V(1, 1);
         AddFace(d.root, {a, d.V(2, 0), d.V(2, 2), d.V(0, 2)});
         d.E(p, d.V(1, 1.5));
         return d.E(a, p);
       },
       false, true, 0, 1, 4.0, nullptr},
      {"three collinear edges",
       [](Drawing& d) {
         CVertex* b = d.V(1, 0);
         CVertex* c = d.V(2, 0);
         d.E(d.V(0, 0), b);
         d.E(c, d.V(3, 0));
         return d.E(b, c);
       },
       false, true, 0, 0, 0.0, nullptr},
      {"a triangle with one side in two collinear pieces",
       [](Drawing& d) { return d.Ring({d.V(0, 0, 5), d.V(1, 0, 5), d.V(2, 0, 5), d.V(0, 2, 5)}); }, false, true, 1, 1,
       2.0, nullptr},
      {"a clockwise walk without branching",
       [](Drawing& d) {
         // An L whose reflex corner follows the seed edge: the first turn
         // fixes the plane's normal so that the walk runs clockwise.
         CVertex* from = d.V(2, 1, 3);
         CVertex* to = d.V(1, 1, 3);
         d.Ring({d.V(0, 0, 3), d.V(2, 0, 3), from, to, d.V(1, 2, 3), d.V(0, 2, 3)});
         return from->FindEdgeTo(to);
       },
       false, true, 1, 1, 3.0, nullptr},
      {"a clockwise walk with branching",
       [](Drawing& d) {
         // Two squares side by side: the walk round the outside is refused.
         CVertex* a = d.V(0, 0);
         CVertex* b = d.V(1, 0);
         CVertex* e = d.V(1, 1);
         d.Ring({a, b, d.V(2, 0), d.V(2, 1), e, d.V(0, 1)});
         d.E(b, e);
         return a->FindEdgeTo(b);
       },
       false, true, 1, 1, 1.0,
       [](Drawing& d) {
         const mirova::geometry::CBoundingBox3d box = d.finder.GetFace(0)->GetCachedBounds();
         EXPECT_NEAR(box.xmax, 1.0, 1e-9);
       }},
      {"a loop enclosing less than the area threshold",
       [](Drawing& d) { return d.Ring({d.V(0, 0, 1), d.V(1, 0, 1), d.V(0.5, 1e-6, 1)}); }, false, false, 0, 0, 0.0,
       nullptr},
      {"a loop folding back over itself",
       [](Drawing& d) { return d.Ring({d.V(0, 0, 1), d.V(2, 2, 1), d.V(2, 0, 1), d.V(0, 1, 1)}); }, false, false, 0, 0,
       0.0, nullptr},
      {"a closing U-turn that leaves two uses",
       [](Drawing& d) {
         // The last edge comes back within tolerance of the first: the spike
         // repair takes the seed edge and leaves nothing to bound a face.
         CVertex* t = d.V(0, 0, 1);
         CVertex* a = d.V(2, 0, 1);
         d.Ring({t, a, d.V(1, 0.0004, 1)});
         return t->FindEdgeTo(a);
       },
       false, false, 0, 0, 0.0, nullptr},
  };
  for (const bool recording : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (recording ? "" : ", recording off"));
      Drawing d(recording);
      CEdge* seed = c.draw(d);
      EXPECT_EQ(d.Find(seed, c.insideOnly), c.result);
      EXPECT_EQ(d.finder.GetFaceCount(), c.found);
      EXPECT_EQ(static_cast<int>(d.Faces().size()), c.faces);
      EXPECT_NEAR(d.Area(), c.area, 1e-6);
      EXPECT_FALSE(d.Undo()->HasListener(&d.finder));
      if (c.check) c.check(d);
    }
  }
}

// Runs a test with the smart face directions switched on or off.
struct SmartDirections {
  explicit SmartDirections(bool on) {
    if (on) FeatureSwitches::Enable({"SmartFaceDirections"}, {"SmartFaceDirections"});
  }
  ~SmartDirections() { FeatureSwitches::Reset(); }
};

TEST(FaceFinderTest, NestsNewFacesAndTurnsThemTheRightWay) {
  struct Case {
    const char* name;
    bool smartDirections;
    // Draws the scene and answers the seed edge.
    std::function<CEdge*(Drawing&)> draw;
    bool insideOnly;
    int found;
    std::function<void(Drawing&)> check;
  };
  // The last face found.
  static const auto found = [](Drawing& d) { return d.finder.GetFace(d.finder.GetFaceCount() - 1); };
  struct Scene {
    CFace* face = nullptr;
    CFace* filler = nullptr;
    CMaterial* front = nullptr;
    CMaterial* back = nullptr;
  };
  static Scene scene;
  const Case cases[] = {
      {"a square off the ground without neighbours", false, [](Drawing& d) { return d.DrawSquare(0, 0, 1, 1, 10); },
       false, 1,
       [](Drawing& d) {
         CFace* face = found(d);
         // The loop ran counter-clockwise about +z; no rule turns it.
         EXPECT_TRUE(Near(face->GetNormal(), 0, 0, 1));
         EXPECT_FALSE(d.finder.OrientNewFace(face));
         EXPECT_TRUE(Near(face->GetNormal(), 0, 0, 1));
       }},
      {"a square on the ground with a view but the switch off", false,
       [](Drawing& d) {
         d.finder.hasView = true;
         d.finder.viewDirection = {0, 0, -1};
         return d.DrawSquare(0, 0, 1, 1);
       },
       false, 1, [](Drawing& d) { EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, -1)); }},
      {"a horizontal square with a view", true,
       [](Drawing& d) {
         d.finder.hasView = true;
         d.finder.viewDirection = {0, 0, 1};
         return d.DrawSquare(0, 0, 1, 1);
       },
       false, 1, [](Drawing& d) { EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, 1)); }},
      {"a horizontal square under upside-down drawing axes", true,
       [](Drawing& d) {
         d.finder.hasView = true;
         d.model.GetDesignAxes()->Set(CPoint3d(0, 0, 0), CUnitVector3d(1, 0, 0), CUnitVector3d(0, -1, 0),
                                      CUnitVector3d(0, 0, -1));
         return d.DrawSquare(0, 0, 1, 1, 4);
       },
       false, 1, [](Drawing& d) { EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, -1)); }},
      {"a vertical square facing the eye", true,
       [](Drawing& d) {
         d.finder.hasView = true;
         d.finder.useEyePoint = true;
         d.finder.eyePoint = CPoint3d(10, 0.5, 0.5);
         return d.Ring({d.V(0, 0, 0), d.V(0, 0, 1), d.V(0, 1, 1), d.V(0, 1, 0)});
       },
       false, 1, [](Drawing& d) { EXPECT_TRUE(Near(found(d)->GetNormal(), 1, 0, 0)); }},
      {"a vertical square against the view direction", true,
       [](Drawing& d) {
         d.finder.hasView = true;
         d.finder.viewDirection = {1, 0, 0};
         return d.Ring({d.V(0, 0, 0), d.V(0, 1, 0), d.V(0, 1, 1), d.V(0, 0, 1)});
       },
       false, 1, [](Drawing& d) { EXPECT_TRUE(Near(found(d)->GetNormal(), -1, 0, 0)); }},
      {"a square around a smaller face", false,
       [](Drawing& d) {
         scene = {};
         scene.face = d.Square(1, 1, 2, 2);
         scene.face->SetMaterial(scene.front = d.NewMaterial());
         scene.face->SetBackMaterial(scene.back = d.NewMaterial());
         return d.DrawSquare(0, 0, 3, 3);
       },
       false, 1,
       [](Drawing& d) {
         CFace* face = found(d);
         EXPECT_EQ(face->GetLoopCount(), 2);
         EXPECT_TRUE(Near(face->GetNormal(), 0, 0, 1));
         EXPECT_EQ(face->GetMaterial(), scene.front);
         EXPECT_EQ(face->GetBackMaterial(), scene.back);
         EXPECT_NEAR(face->ComputeArea(), 8.0, 1e-9);
       }},
      {"a square inside a face", false,
       [](Drawing& d) {
         scene = {};
         scene.face = d.Square(0, 0, 3, 3);
         scene.face->SetMaterial(scene.front = d.NewMaterial());
         return d.DrawSquare(1, 1, 2, 2);
       },
       true, 1,
       [](Drawing& d) {
         CFace* face = found(d);
         EXPECT_EQ(scene.face->GetLoopCount(), 2);
         EXPECT_NEAR(scene.face->ComputeArea(), 8.0, 1e-9);
         EXPECT_TRUE(Near(face->GetNormal(), 0, 0, 1));
         // Nothing goes from the new face to the one around it; the new
         // face, filling a hole, is dressed like its host.
         EXPECT_EQ(scene.face->GetMaterial(), scene.front);
         EXPECT_EQ(scene.face->GetBackMaterial(), nullptr);
         EXPECT_EQ(face->GetMaterial(), scene.front);
       }},
      {"a square sharing an edge with a tilted face", false,
       [](Drawing& d) {
         CVertex* a = d.V(0, 0);
         CVertex* b = d.V(1, 0);
         scene = {};
         scene.face = AddFace(d.root, {a, b, d.V(1, -1, 1), d.V(0, -1, 1)});
         return d.Ring({a, b, d.V(1, 1), d.V(0, 1)});
       },
       false, 1,
       [](Drawing& d) {
         CEdge* shared = scene.face->GetOuterLoop()->GetFirstEdgeUse()->GetEdge();
         ASSERT_EQ(shared->GetUseCount(), 2);
         // Neighbours run along their shared edge in opposite directions.
         EXPECT_NE(shared->FindUseOnFace(found(d))->IsReversed(), shared->FindUseOnFace(scene.face)->IsReversed());
         EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, -1));
       }},
      {"a square sharing an edge with a tilted face turned the other way", false,
       [](Drawing& d) {
         CVertex* a = d.V(0, 0);
         CVertex* b = d.V(1, 0);
         scene = {};
         scene.face = AddFace(d.root, {b, a, d.V(0, -1, 1), d.V(1, -1, 1)});
         return d.Ring({a, b, d.V(1, 1), d.V(0, 1)});
       },
       false, 1,
       [](Drawing& d) {
         CEdge* shared = scene.face->GetOuterLoop()->GetFirstEdgeUse()->GetEdge();
         EXPECT_NE(shared->FindUseOnFace(found(d))->IsReversed(), shared->FindUseOnFace(scene.face)->IsReversed());
         EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, 1));
       }},
      {"a square over the hole of a face around it", false,
       [](Drawing& d) {
         scene = {};
         scene.face = d.Square(0, 0, 10, 10);
         d.Hole(scene.face, 4, 4, 6, 6);
         return d.DrawSquare(2, 2, 8, 8);
       },
       false, 1,
       [](Drawing& d) {
         CFace* face = found(d);
         EXPECT_EQ(face->GetLoopCount(), 2);
         EXPECT_NEAR(face->ComputeArea(), 32.0, 1e-9);
         EXPECT_EQ(scene.face->GetLoopCount(), 2);
         EXPECT_NEAR(scene.face->ComputeArea(), 64.0, 1e-9);
       }},
      {"a square over a filled hole of a face around it", false,
       [](Drawing& d) {
         scene = {};
         scene.face = d.Square(0, 0, 10, 10);
         CLoop* hole = d.Hole(scene.face, 4, 4, 6, 6);
         std::vector<CVertex*> corners;
         hole->ForEachEdgeUse([&](CEdgeUse* use) {
           corners.insert(corners.begin(), use->GetStartVertex());
           return true;
         });
         scene.filler = AddFace(d.root, corners);
         return d.DrawSquare(2, 2, 8, 8);
       },
       false, 1,
       [](Drawing& d) {
         CFace* face = found(d);
         EXPECT_EQ(face->GetLoopCount(), 2);
         EXPECT_NEAR(face->ComputeArea(), 32.0, 1e-9);
         EXPECT_EQ(scene.face->GetLoopCount(), 2);
         EXPECT_NEAR(scene.face->ComputeArea(), 64.0, 1e-9);
         EXPECT_EQ(scene.filler->GetLoopCount(), 1);
         EXPECT_NEAR(d.Area(), 100.0, 1e-9);
       }},
      {"a square in the hole of a face", false,
       [](Drawing& d) {
         scene = {};
         scene.face = d.Square(0, 0, 10, 10);
         d.Hole(scene.face, 2, 2, 8, 8);
         return d.DrawSquare(4, 4, 6, 6);
       },
       true, 0, [](Drawing&) { EXPECT_EQ(scene.face->GetLoopCount(), 2); }},
      {"a square in the hole of a face, touching its corner", false,
       [](Drawing& d) {
         scene = {};
         scene.face = d.Square(0, 0, 10, 10);
         CLoop* hole = d.Hole(scene.face, 2, 2, 8, 8);
         CVertex* corner = hole->GetFirstEdgeUse()->GetStartVertex();
         EXPECT_TRUE(corner->GetPosition().IsWithin(CPoint3d(2, 2, 0), 1e-9));
         return d.Ring({corner, d.V(4, 2), d.V(4, 4), d.V(2, 4)});
       },
       true, 0, [](Drawing&) { EXPECT_EQ(scene.face->GetLoopCount(), 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartDirections directions(c.smartDirections);
    Drawing d;
    CEdge* seed = c.draw(d);
    d.Find(seed, c.insideOnly);
    ASSERT_EQ(d.finder.GetFaceCount(), c.found);
    if (c.check) c.check(d);
  }
}

// Triangles of a jittered grid, cut by random diagonals, drawn edge by edge
// in random order with the finder run after each edge. The segments never
// cross, so shapely's polygonize gives the bounded cells independently: the
// faces found must be those cells, without overlapping.
TEST(FaceFinderTest, MatchesAnIndependentPolygonisation) {
  constexpr int kSide = 5;
  constexpr int kTrials = 12;
  struct Trial {
    std::vector<std::pair<CPoint3d, CPoint3d>> segments;
    double area = 0;
    int faces = 0;
    std::vector<std::string> overlaps;
  };
  std::vector<Trial> trials;
  std::ostringstream input;
  input.precision(17);
  for (int seed = 1; seed <= kTrials; ++seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    CPoint3d grid[kSide][kSide];
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) grid[i][j] = CPoint3d(i + jitter(random), j + jitter(random), 2);
    std::vector<std::vector<std::pair<int, int>>> triangles;
    for (int i = 0; i + 1 < kSide; ++i) {
      for (int j = 0; j + 1 < kSide; ++j) {
        const std::pair<int, int> a{i, j}, b{i + 1, j}, c{i + 1, j + 1}, d{i, j + 1};
        if (random() % 2 == 0) {
          triangles.push_back({a, b, c}), triangles.push_back({a, c, d});
        } else {
          triangles.push_back({a, b, d}), triangles.push_back({b, c, d});
        }
      }
    }
    std::shuffle(triangles.begin(), triangles.end(), random);
    triangles.resize(triangles.size() / 2);

    Drawing d;
    CVertex* vertices[kSide][kSide] = {};
    const auto at = [&](std::pair<int, int> k) {
      CVertex*& v = vertices[k.first][k.second];
      if (v == nullptr) v = new CVertex(grid[k.first][k.second]);
      return v;
    };
    Trial trial;
    for (std::vector<std::pair<int, int>>& corners : triangles) {
      std::rotate(corners.begin(), corners.begin() + random() % 3, corners.end());
      if (random() % 2 == 0) std::reverse(corners.begin(), corners.end());
      for (int k = 0; k < 3; ++k) {
        CVertex* a = at(corners[k]);
        CVertex* b = at(corners[(k + 1) % 3]);
        if (a->FindEdgeTo(b) != nullptr) continue;
        CEdge* edge = random() % 2 == 0 ? d.E(a, b) : d.E(b, a);
        trial.segments.emplace_back(a->GetPosition(), b->GetPosition());
        d.Find(edge);
        EXPECT_FALSE(d.Undo()->HasListener(&d.finder));
      }
    }
    const std::vector<CFace*> faces = d.Faces();
    trial.faces = static_cast<int>(faces.size());
    trial.area = d.Area();
    // Points across the grid lie in one face at most.
    std::vector<std::unique_ptr<FaceProjection2d>> projections;
    for (CFace* face : faces) projections.push_back(std::make_unique<FaceProjection2d>(face));
    for (double x = -0.3; x < kSide; x += 0.137) {
      for (double y = -0.3; y < kSide; y += 0.141) {
        int inside = 0;
        for (const auto& projection : projections)
          inside += projection->ClassifyPoint(CPoint3d(x, y, 2)) == FacePoint::kInside;
        if (inside > 1) trial.overlaps.push_back(std::to_string(x) + " " + std::to_string(y));
      }
    }
    for (const auto& [p, q] : trial.segments) input << p.x << ' ' << p.y << ' ' << q.x << ' ' << q.y << ' ';
    input << '\n';
    trials.push_back(std::move(trial));
  }
  const char* script = R"(
import sys
from shapely.geometry import LineString
from shapely.ops import polygonize
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    lines = [LineString([(v[i], v[i + 1]), (v[i + 2], v[i + 3])]) for i in range(0, len(v), 4)]
    cells = list(polygonize(lines))
    print(len(cells), sum(cell.area for cell in cells))
)";
  const auto output = mirova::testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  for (size_t t = 0; t < trials.size(); ++t) {
    SCOPED_TRACE("seed " + std::to_string(t + 1));
    int cells = 0;
    double area = 0;
    ASSERT_TRUE(results >> cells >> area);
    EXPECT_GT(cells, 0);
    EXPECT_EQ(trials[t].faces, cells);
    EXPECT_NEAR(trials[t].area, area, 1e-6);
    EXPECT_TRUE(trials[t].overlaps.empty()) << trials[t].overlaps.front();
  }
}

TEST(FaceFinderTest, UndoingTheOperationTakesTheFacesAway) {
  Drawing d;
  CVertex* b = d.V(1, 0);
  CVertex* e = d.V(1, 1);
  CEdge* closing = d.Ring({d.V(0, 0), b, d.V(2, 0), d.V(2, 1), e, d.V(0, 1)});
  CEdge* across = d.E(b, e);
  d.Undo()->CommitOperation();

  d.Undo()->StartOperation(2, u"Find faces");
  EXPECT_TRUE(d.Find(closing));
  EXPECT_TRUE(d.Find(across));
  EXPECT_FALSE(d.Undo()->HasListener(&d.finder));
  EXPECT_EQ(d.finder.GetFaceCount(), 2);
  EXPECT_EQ(across->GetUseCount(), 2);
  d.Undo()->CommitOperation();

  d.Undo()->Undo();
  EXPECT_TRUE(d.Faces().empty());
  EXPECT_EQ(across->GetUseCount(), 0);
  EXPECT_EQ(closing->GetUseCount(), 0);
  d.Undo()->Redo();
  EXPECT_EQ(d.Faces().size(), 2u);
  EXPECT_NEAR(d.Area(), 2.0, 1e-9);
}

TEST(FaceFinderTest, NestingAnswersTheFacesTheNewFaceBecameAHoleOf) {
  Drawing d;
  CFace* outer = d.Square(0, 0, 10, 10);
  CFace* inner = d.Square(2, 2, 8, 8);
  d.Hole(outer, 1, 1, 9, 9);
  std::vector<CEdge*> edges;
  // Not listed anywhere: the finder only reads the root.
  CFace* face = operationstest::FreeRectangle(4, 4, 6, 6, true, edges);
  EXPECT_EQ(d.finder.ResolveContainmentInComponent(face, d.root), 1);
  EXPECT_EQ(inner->GetLoopCount(), 2);
  EXPECT_EQ(outer->GetLoopCount(), 2);
  face->Erase();
  for (CEdge* edge : edges) edge->Erase();
}

}  // namespace
