#include "model/operations/face_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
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
#include "model/operations/face_projection2d.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/operations/tests/SolidFixtures.h"
#include "model/topology/topology_enumerators.h"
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
      {"an edge across a face whose boundary passes a vertex twice",
       [](Drawing& d) {
         // A triangle hangs into the square from v; the square's loop runs
         // round it. The new edge leaves v below it, so the piece above the
         // edge keeps the run round the triangle.
         CVertex* v = d.V(0, 2);
         CVertex* a = d.V(1.5, 2.5);
         CVertex* b = d.V(1, 3.5);
         CVertex* corner = d.V(4, 0);
         AddFace(d.root, {d.V(0, 0), corner, d.V(4, 4), d.V(0, 4), v, b, a, v});
         AddFace(d.root, {v, a, b});
         return d.E(corner, v);
       },
       false, true, 1, 3, 16.0,
       [](Drawing& d) {
         std::vector<double> areas;
         for (CFace* face : d.Faces()) areas.push_back(face->ComputeArea());
         std::sort(areas.begin(), areas.end());
         ASSERT_EQ(areas.size(), 3u);
         EXPECT_NEAR(areas[0], 0.875, 1e-9);
         EXPECT_NEAR(areas[1], 4.0, 1e-9);
         EXPECT_NEAR(areas[2], 11.125, 1e-9);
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
      {"an edge from the outer loop to a hole touching it",
       [](Drawing& d) {
         // The triangular hole meets the outer loop at (2, 0): the edge cuts
         // the face in two there.
         CVertex* touch = d.V(2, 0);
         CVertex* top = d.V(0, 4);
         CVertex* h = d.V(1, 2);
         CFace* face = AddFace(d.root, {d.V(4, 0), d.V(4, 4), top, d.V(0, 0), touch});
         CFace* hole = AddFace(d.root, {touch, d.V(3, 2), h});
         face->AddInnerLoop(hole->GetOuterLoop());
         d.root->EraseEntity(hole);
         return d.E(top, h);
       },
       false, true, 1, 2, 14.0,
       [](Drawing& d) {
         std::vector<double> areas;
         for (CFace* face : d.Faces()) {
           areas.push_back(face->ComputeArea());
           EXPECT_EQ(face->GetLoopCount(), 1);
           EXPECT_FALSE(face->HasRepeatedVertex());
         }
         std::sort(areas.begin(), areas.end());
         ASSERT_EQ(areas.size(), 2u);
         EXPECT_NEAR(areas[0], 4.0, 1e-9);
         EXPECT_NEAR(areas[1], 10.0, 1e-9);
       }},
      {"an edge between two holes touching each other",
       [](Drawing& d) {
         // The holes meet at (3, 2); the edge along y = 3 closes the
         // triangle between them off.
         CVertex* touch = d.V(3, 2);
         CVertex* a = d.V(1, 3);
         CVertex* b = d.V(5, 3);
         CFace* face = AddFace(d.root, {d.V(0, 0), d.V(6, 0), d.V(6, 4), d.V(0, 4)});
         for (CFace* hole : {AddFace(d.root, {d.V(1, 1), touch, a}), AddFace(d.root, {touch, d.V(5, 1), b})}) {
           face->AddInnerLoop(hole->GetOuterLoop());
           d.root->EraseEntity(hole);
         }
         return d.E(a, b);
       },
       false, true, 1, 2, 20.0,
       [](Drawing& d) {
         CFace* between = d.finder.GetFace(0);
         EXPECT_NEAR(between->ComputeArea(), 2.0, 1e-9);
         EXPECT_EQ(between->GetLoopCount(), 1);
         EXPECT_TRUE(Near(between->GetNormal(), 0, 0, 1));
         for (CFace* face : d.Faces()) EXPECT_FALSE(face->HasRepeatedVertex());
       }},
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
      {"equally turning ways on, the first a dead end",
       [](Drawing& d) {
         // Two edges leave (1, 0) upwards, the first listed ending at once:
         // the walk backs out of it and takes the second.
         CVertex* corner = d.V(1, 0);
         d.E(corner, d.V(1, 1));
         return d.Ring({d.V(0, 2), d.V(0, 0), corner, d.V(1, 2)});
       },
       false, true, 1, 1, 2.0, nullptr},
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
       false, false, 0, 0, 0.0,
       [](Drawing& d) {
         bool seedListed = false;
         d.root->GetEntityList().ForEach([&](CDrawingElement* element) {
           if (element->GetType() != EntityType::kEdge) return;
           const auto* edge = static_cast<CEdge*>(element);
           seedListed = seedListed || (edge->GetStartVertex()->GetPosition().IsWithin(CPoint3d(0, 0, 1), 1e-9) &&
                                       edge->GetEndVertex()->GetPosition().x > 1.5);
         });
         // The repair cut the seed at the spike's tip and merged its stub
         // away while the walk ran.
         EXPECT_FALSE(seedListed);
       }},
      {"a closing U-turn that takes the seed edge before a second plane",
       [](Drawing& d) {
         // The edge up from the seed's end spans a second plane, which the
         // finder must not walk once the repair took the seed.
         CVertex* t = d.V(0, 0, 1);
         CVertex* a = d.V(2, 0, 1);
         d.Ring({t, a, d.V(1, 0.0004, 1)});
         d.E(a, d.V(2, 0, 3));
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

// A drawing with the faces a nesting case looks at afterwards.
struct Nesting : Drawing {
  CFace* face = nullptr;
  CFace* filler = nullptr;
  CMaterial* front = nullptr;
  CMaterial* back = nullptr;
};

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
    std::function<CEdge*(Nesting&)> draw;
    bool insideOnly;
    int found;
    std::function<void(Nesting&)> check;
  };
  // The last face found.
  static const auto found = [](Nesting& d) { return d.finder.GetFace(d.finder.GetFaceCount() - 1); };
  const Case cases[] = {
      {"a square off the ground without neighbours", false, [](Nesting& d) { return d.DrawSquare(0, 0, 1, 1, 10); },
       false, 1,
       [](Nesting& d) {
         CFace* face = found(d);
         // The loop ran counter-clockwise about +z; no rule turns it.
         EXPECT_TRUE(Near(face->GetNormal(), 0, 0, 1));
         EXPECT_FALSE(d.finder.OrientNewFace(face));
         EXPECT_TRUE(Near(face->GetNormal(), 0, 0, 1));
       }},
      {"a square on the ground with a view but the switch off", false,
       [](Nesting& d) {
         d.finder.hasView = true;
         d.finder.viewDirection = {0, 0, -1};
         return d.DrawSquare(0, 0, 1, 1);
       },
       false, 1, [](Nesting& d) { EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, -1)); }},
      {"a horizontal square with a view", true,
       [](Nesting& d) {
         d.finder.hasView = true;
         d.finder.viewDirection = {0, 0, 1};
         return d.DrawSquare(0, 0, 1, 1);
       },
       false, 1, [](Nesting& d) { EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, 1)); }},
      {"a horizontal square under upside-down drawing axes", true,
       [](Nesting& d) {
         d.finder.hasView = true;
         d.model.GetDesignAxes()->Set(CPoint3d(0, 0, 0), CUnitVector3d(1, 0, 0), CUnitVector3d(0, -1, 0),
                                      CUnitVector3d(0, 0, -1));
         return d.DrawSquare(0, 0, 1, 1, 4);
       },
       false, 1, [](Nesting& d) { EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, -1)); }},
      {"a vertical square facing the eye", true,
       [](Nesting& d) {
         d.finder.hasView = true;
         d.finder.useEyePoint = true;
         d.finder.eyePoint = CPoint3d(10, 0.5, 0.5);
         return d.Ring({d.V(0, 0, 0), d.V(0, 0, 1), d.V(0, 1, 1), d.V(0, 1, 0)});
       },
       false, 1, [](Nesting& d) { EXPECT_TRUE(Near(found(d)->GetNormal(), 1, 0, 0)); }},
      {"a vertical square against the view direction", true,
       [](Nesting& d) {
         d.finder.hasView = true;
         d.finder.viewDirection = {1, 0, 0};
         return d.Ring({d.V(0, 0, 0), d.V(0, 1, 0), d.V(0, 1, 1), d.V(0, 0, 1)});
       },
       false, 1, [](Nesting& d) { EXPECT_TRUE(Near(found(d)->GetNormal(), -1, 0, 0)); }},
      {"a square around a smaller face", false,
       [](Nesting& d) {
         d.face = d.Square(1, 1, 2, 2);
         d.face->SetMaterial(d.front = d.NewMaterial());
         d.face->SetBackMaterial(d.back = d.NewMaterial());
         return d.DrawSquare(0, 0, 3, 3);
       },
       false, 1,
       [](Nesting& d) {
         CFace* face = found(d);
         EXPECT_EQ(face->GetLoopCount(), 2);
         EXPECT_TRUE(Near(face->GetNormal(), 0, 0, 1));
         EXPECT_EQ(face->GetMaterial(), d.front);
         EXPECT_EQ(face->GetBackMaterial(), d.back);
         EXPECT_NEAR(face->ComputeArea(), 8.0, 1e-9);
       }},
      {"a square around two faces sharing an edge", false,
       [](Nesting& d) {
         // Each triangle's first edge is the shared diagonal: neither
         // fills a hole of the other, and both become the square's hole.
         CVertex* a = d.V(1, 1);
         CVertex* c = d.V(3, 3);
         AddFace(d.root, {c, a, d.V(3, 1)});
         AddFace(d.root, {a, c, d.V(1, 3)});
         return d.DrawSquare(0, 0, 4, 4);
       },
       false, 1,
       [](Nesting& d) {
         EXPECT_NEAR(found(d)->ComputeArea(), 12.0, 1e-9);
         EXPECT_NEAR(d.Area(), 16.0, 1e-9);
       }},
      {"a square inside a face", false,
       [](Nesting& d) {
         d.face = d.Square(0, 0, 3, 3);
         d.face->SetMaterial(d.front = d.NewMaterial());
         return d.DrawSquare(1, 1, 2, 2);
       },
       true, 1,
       [](Nesting& d) {
         CFace* face = found(d);
         EXPECT_EQ(d.face->GetLoopCount(), 2);
         EXPECT_NEAR(d.face->ComputeArea(), 8.0, 1e-9);
         EXPECT_TRUE(Near(face->GetNormal(), 0, 0, 1));
         // Nothing goes from the new face to the one around it; the new
         // face, filling a hole, is dressed like its host.
         EXPECT_EQ(d.face->GetMaterial(), d.front);
         EXPECT_EQ(d.face->GetBackMaterial(), nullptr);
         EXPECT_EQ(face->GetMaterial(), d.front);
       }},
      {"a square sharing an edge with a tilted face", false,
       [](Nesting& d) {
         CVertex* a = d.V(0, 0);
         CVertex* b = d.V(1, 0);
         d.face = AddFace(d.root, {a, b, d.V(1, -1, 1), d.V(0, -1, 1)});
         return d.Ring({a, b, d.V(1, 1), d.V(0, 1)});
       },
       false, 1,
       [](Nesting& d) {
         CEdge* shared = d.face->GetOuterLoop()->GetFirstEdgeUse()->GetEdge();
         ASSERT_EQ(shared->GetUseCount(), 2);
         // Neighbours run along their shared edge in opposite directions.
         EXPECT_NE(shared->FindUseOnFace(found(d))->IsReversed(), shared->FindUseOnFace(d.face)->IsReversed());
         EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, -1));
       }},
      {"a square sharing an edge with a tilted face turned the other way", false,
       [](Nesting& d) {
         CVertex* a = d.V(0, 0);
         CVertex* b = d.V(1, 0);
         d.face = AddFace(d.root, {b, a, d.V(0, -1, 1), d.V(1, -1, 1)});
         return d.Ring({a, b, d.V(1, 1), d.V(0, 1)});
       },
       false, 1,
       [](Nesting& d) {
         CEdge* shared = d.face->GetOuterLoop()->GetFirstEdgeUse()->GetEdge();
         EXPECT_NE(shared->FindUseOnFace(found(d))->IsReversed(), shared->FindUseOnFace(d.face)->IsReversed());
         EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, 1));
       }},
      {"a square beside a coplanar face", false,
       [](Nesting& d) {
         CVertex* a = d.V(0, 0, 5);
         CVertex* b = d.V(1, 0, 5);
         // Facing down.
         AddFace(d.root, {a, b, d.V(1, -1, 5), d.V(0, -1, 5)});
         return d.Ring({a, b, d.V(1, 1, 5), d.V(0, 1, 5)});
       },
       false, 1, [](Nesting& d) { EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, -1)); }},
      {"a square on an edge of two faces", false,
       [](Nesting& d) {
         // No edge with two uses: the neighbours' normals, (0, -1, -1) and
         // (0, 1, -1), average downwards.
         CVertex* a = d.V(0, 0, 5);
         CVertex* b = d.V(1, 0, 5);
         AddFace(d.root, {a, b, d.V(1, -1, 6), d.V(0, -1, 6)});
         AddFace(d.root, {a, b, d.V(1, -1, 4), d.V(0, -1, 4)});
         return d.Ring({a, b, d.V(1, 1, 5), d.V(0, 1, 5)});
       },
       false, 1, [](Nesting& d) { EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, -1)); }},
      {"a square on an edge of two faces turned over", false,
       [](Nesting& d) {
         CVertex* a = d.V(0, 0, 5);
         CVertex* b = d.V(1, 0, 5);
         AddFace(d.root, {b, a, d.V(0, -1, 6), d.V(1, -1, 6)});
         AddFace(d.root, {b, a, d.V(0, -1, 4), d.V(1, -1, 4)});
         return d.Ring({d.V(0, 1, 5), d.V(1, 1, 5), b, a});
       },
       false, 1, [](Nesting& d) { EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, 1)); }},
      {"a triangle inside a face from its corner", false,
       [](Nesting& d) {
         d.face = d.Square(0, 0, 3, 3);
         CVertex* corner = d.face->GetOuterLoop()->GetFirstEdgeUse()->GetStartVertex();
         return d.Ring({corner, d.V(2, 1), d.V(1, 2)});
       },
       true, 1,
       [](Nesting& d) {
         EXPECT_EQ(d.face->GetLoopCount(), 2);
         EXPECT_NEAR(d.face->ComputeArea(), 7.5, 1e-9);
         EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, 1));
       }},
      {"a square around a face it meets at a corner", false,
       [](Nesting& d) {
         d.face = AddFace(d.root, {d.V(0, 0), d.V(2, 1), d.V(1, 2)});
         CVertex* corner = d.face->GetOuterLoop()->GetFirstEdgeUse()->GetStartVertex();
         return d.Ring({corner, d.V(3, 0), d.V(3, 3), d.V(0, 3)});
       },
       false, 1,
       [](Nesting& d) {
         // The walk runs round the triangle at the shared corner.
         EXPECT_NEAR(found(d)->ComputeArea(), 7.5, 1e-9);
         EXPECT_TRUE(Near(found(d)->GetNormal(), 0, 0, 1));
       }},
      {"a square over the hole of a face around it", false,
       [](Nesting& d) {
         d.face = d.Square(0, 0, 10, 10);
         d.Hole(d.face, 4, 4, 6, 6);
         return d.DrawSquare(2, 2, 8, 8);
       },
       false, 1,
       [](Nesting& d) {
         CFace* face = found(d);
         EXPECT_EQ(face->GetLoopCount(), 2);
         EXPECT_NEAR(face->ComputeArea(), 32.0, 1e-9);
         EXPECT_EQ(d.face->GetLoopCount(), 2);
         EXPECT_NEAR(d.face->ComputeArea(), 64.0, 1e-9);
       }},
      {"a square over a filled hole of a face around it", false,
       [](Nesting& d) {
         d.face = d.Square(0, 0, 10, 10);
         CLoop* hole = d.Hole(d.face, 4, 4, 6, 6);
         std::vector<CVertex*> corners;
         hole->ForEachEdgeUse([&](CEdgeUse* use) {
           corners.insert(corners.begin(), use->GetStartVertex());
           return true;
         });
         d.filler = AddFace(d.root, corners);
         return d.DrawSquare(2, 2, 8, 8);
       },
       false, 1,
       [](Nesting& d) {
         CFace* face = found(d);
         EXPECT_EQ(face->GetLoopCount(), 2);
         EXPECT_NEAR(face->ComputeArea(), 32.0, 1e-9);
         EXPECT_EQ(d.face->GetLoopCount(), 2);
         EXPECT_NEAR(d.face->ComputeArea(), 64.0, 1e-9);
         EXPECT_EQ(d.filler->GetLoopCount(), 1);
         EXPECT_NEAR(d.Area(), 100.0, 1e-9);
       }},
      {"a square in the hole of a face", false,
       [](Nesting& d) {
         d.face = d.Square(0, 0, 10, 10);
         d.Hole(d.face, 2, 2, 8, 8);
         return d.DrawSquare(4, 4, 6, 6);
       },
       true, 0, [](Nesting& d) { EXPECT_EQ(d.face->GetLoopCount(), 2); }},
      {"a square in the hole of a face, touching its corner", false,
       [](Nesting& d) {
         d.face = d.Square(0, 0, 10, 10);
         CLoop* hole = d.Hole(d.face, 2, 2, 8, 8);
         CVertex* corner = hole->GetFirstEdgeUse()->GetStartVertex();
         EXPECT_TRUE(corner->GetPosition().IsWithin(CPoint3d(2, 2, 0), 1e-9));
         return d.Ring({corner, d.V(4, 2), d.V(4, 4), d.V(2, 4)});
       },
       true, 0, [](Nesting& d) { EXPECT_EQ(d.face->GetLoopCount(), 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartDirections directions(c.smartDirections);
    Nesting d;
    CEdge* seed = c.draw(d);
    d.Find(seed, c.insideOnly);
    ASSERT_EQ(d.finder.GetFaceCount(), c.found);
    if (c.check) c.check(d);
  }
}

// Triangles of a jittered grid of side x side points, cut by random
// diagonals, drawn edge by edge in random order with the finder run after
// each edge, one drawing per seed. The segments never cross, so shapely's
// polygonize gives the bounded cells independently: the faces found must be
// those cells, without overlapping.
void FaceFinderMatchPolygonisation(const int kSide, const std::vector<unsigned>& seeds) {
  struct Trial {
    std::vector<std::pair<CPoint3d, CPoint3d>> segments;
    double area = 0;
    int faces = 0;
    std::vector<std::string> overlaps;
  };
  std::vector<Trial> trials;
  std::ostringstream input;
  input.precision(17);
  for (const unsigned seed : seeds) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    std::vector<std::vector<CPoint3d>> grid(static_cast<size_t>(kSide), std::vector<CPoint3d>(static_cast<size_t>(kSide)));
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
    // A quarter, half or three quarters of them: sparse drawings make islands
    // and bridges, dense ones faces split along chains.
    triangles.resize(triangles.size() * (1 + seed % 3) / 4);

    Drawing d;
    std::vector<std::vector<CVertex*>> vertices(static_cast<size_t>(kSide), std::vector<CVertex*>(static_cast<size_t>(kSide)));
    const auto at = [&](std::pair<int, int> k) {
      CVertex*& v = vertices[static_cast<size_t>(k.first)][static_cast<size_t>(k.second)];
      if (v == nullptr) v = new CVertex(grid[static_cast<size_t>(k.first)][static_cast<size_t>(k.second)]);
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
    SCOPED_TRACE("seed " + std::to_string(seeds[t]));
    int cells = 0;
    double area = 0;
    ASSERT_TRUE(results >> cells >> area);
    EXPECT_GT(cells, 0);
    EXPECT_EQ(trials[t].faces, cells);
    EXPECT_NEAR(trials[t].area, area, 1e-6);
    EXPECT_TRUE(trials[t].overlaps.empty()) << trials[t].overlaps.front();
  }
}

TEST(FaceFinderTest, MatchesAnIndependentPolygonisation) {
  std::vector<unsigned> seeds;
  for (unsigned seed = 1; seed <= 60; ++seed) seeds.push_back(seed);
  FaceFinderMatchPolygonisation(5, seeds);
  // Larger drawings in which an edge joined a hole to a loop it touched at a
  // corner: the joined ring ran round two cells meeting there, one face.
  FaceFinderMatchPolygonisation(7, {26, 64, 563, 623, 731, 1163, 1400, 1448});
  // A new face around faces that share an edge, which dropped one of them.
  FaceFinderMatchPolygonisation(9, {2590});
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

// The iterator form sees only the caller's candidates, and the faces it
// found itself when asked to (those still standing).
TEST(FaceFinderTest, ExaminesTheFoundFacesWhenAsked) {
  struct Case {
    const char* name;
    bool examine;
    // The first face found is erased before the second square is drawn.
    bool eraseFirst;
    int holes;
  };
  const Case cases[] = {
      {"candidates only", false, false, 0},
      {"found faces examined", true, false, 1},
      {"an erased found face", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d;
    CIterateFaces none({});
    CFaceFinder finder(&none);
    finder.alsoExamineFoundFaces = c.examine;
    EXPECT_TRUE(finder.FindFaces(d.DrawSquare(0, 0, 4, 4, 1), false));
    CFace* first = finder.GetFace(0);
    d.root->AddEntity(first);
    if (c.eraseFirst) {
      // In an operation of its own, so that undo keeps the face.
      d.Undo()->CommitOperation();
      d.Undo()->StartOperation(2, u"Erase");
      d.root->EraseEntity(first);
    }
    CEdge* inner = d.DrawSquare(1, 1, 2, 2, 1);
    EXPECT_TRUE(finder.FindFaces(inner, false));
    ASSERT_EQ(finder.GetFaceCount(), 2);
    // The small square's edges bound it, and the big one's hole when it has one.
    EXPECT_EQ(inner->GetUseCount(), 1 + c.holes);
    if (!c.eraseFirst) {
      EXPECT_EQ(first->GetLoopCount(), 1 + c.holes);
    }
    d.root->AddEntity(finder.GetFace(1));
  }
}

// Faces found in one pass come out the same whatever order the seed edges
// come in: a loop found after a face was split is still nested.
TEST(FaceFinderTest, OnePassNestsTheSameWhateverTheOrderOfItsEdges) {
  // A face over [0, 4] x [0, 2] with corners halfway along its long sides,
  // an edge joining those corners and a loose square in the right half. A
  // side of the face as seed splits it by walking round the left half; the
  // new edge as seed splits it along the chain; the square's edge makes the
  // square, which must become a hole of the half around it.
  struct Scene : Drawing {
    Scene() {
      CVertex* bottom = V(2, 0);
      CVertex* top = V(2, 2);
      CVertex* corner = V(0, 0);
      AddFace(root, {V(4, 0), V(4, 2), top, V(0, 2), corner, bottom});
      seeds = {corner->FindEdgeTo(bottom), E(bottom, top), DrawSquare(2.5, 0.5, 3.5, 1.5)};
    }
    std::vector<CEdge*> seeds;
  };
  for (const bool insideOnly : {false, true}) {
    std::vector<int> order = {0, 1, 2};
    do {
      SCOPED_TRACE(::testing::Message() << "inside only " << insideOnly << ", order " << order[0] << order[1]
                                        << order[2]);
      Scene d;
      for (const int index : order) d.Find(d.seeds[static_cast<size_t>(index)], insideOnly);
      std::vector<double> areas;
      for (CFace* face : d.Faces()) areas.push_back(face->ComputeArea());
      std::sort(areas.begin(), areas.end());
      EXPECT_EQ(areas.size(), 3u);
      if (areas.size() == 3u) {
        EXPECT_NEAR(areas[0], 1.0, 1e-9);
        EXPECT_NEAR(areas[1], 3.0, 1e-9);
        EXPECT_NEAR(areas[2], 4.0, 1e-9);
      }
      // The square's edges bound the square and the hole around it.
      EXPECT_EQ(d.seeds[2]->GetUseCount(), 2);
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// A bar pushed through the side x = 2 of a box, its long edges already cut
// where they pass the side and the square they pass through drawn as loose
// edges: one pass over the edges in any order halves the bar's sides and
// makes the square a face filling a hole of the box's side.
TEST(FaceFinderTest, ABarThroughABoxGivesTheSameFacesInAnyOrder) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    Drawing d;
    solidtest::AddBox(d.root, 2, 2, 2);
    // The bar's corners at x = 1, 2 and 3 around its axis (y, z) = (1, 1).
    CVertex* at[3][4];
    const double ring[4][2] = {{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 4; ++k) at[i][k] = d.V(1 + i, ring[k][0], ring[k][1]);
    // Ends facing out along x, sides round the axis.
    AddFace(d.root, {at[0][0], at[0][3], at[0][2], at[0][1]});
    AddFace(d.root, {at[2][0], at[2][1], at[2][2], at[2][3]});
    for (int k = 0; k < 4; ++k) {
      const int l = (k + 1) % 4;
      AddFace(d.root, {at[2][k], at[2][l], at[1][l], at[0][l], at[0][k], at[1][k]});
    }
    std::vector<CEdge*> edges;
    for (int k = 0; k < 4; ++k) {
      edges.push_back(d.E(at[1][k], at[1][(k + 1) % 4]));
      edges.push_back(at[0][k]->FindEdgeTo(at[1][k]));
      edges.push_back(at[1][k]->FindEdgeTo(at[2][k]));
    }
    std::mt19937 random(seed);
    std::shuffle(edges.begin(), edges.end(), random);
    // As the merge runs it: faces listed once the pass is over, found ones
    // examined, new ones kept only as holes.
    CFaceFinder finder(d.root);
    finder.alsoExamineFoundFaces = true;
    for (CEdge* edge : edges) finder.FindFaces(edge, true);
    for (int index = 0; index < finder.GetFaceCount(); ++index) d.root->AddEntity(finder.GetFace(index));
    EXPECT_EQ(d.Faces().size(), 17u);
    // The box's 24 less the hole, the bar's 10 and the square's 1.
    EXPECT_NEAR(d.Area(), 34.0, 1e-9);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(at[1][k]->FindEdgeTo(at[1][(k + 1) % 4])->GetUseCount(), 4);
  }
}

// A cancel thrown while the finder runs leaves its scope before the caller
// took the faces: a piece split off a face joins the component (the face
// keeps its whole area), a face nobody can take is erased, and a face the
// caller was handed stays the caller's.
TEST(FaceFinderTest, AnExceptionLeavingThePassLeavesNoFaceUnowned) {
  for (const bool recording : {true, false}) {
    SCOPED_TRACE(recording ? "recorded" : "recording off");
    Drawing d(recording);
    CVertex* b = d.V(1, 0);
    CVertex* e = d.V(1, 1);
    AddFace(d.root, {d.V(0, 1), d.V(0, 0), b, d.V(2, 0), d.V(2, 1), e});
    CEdge* across = d.E(b, e);
    try {
      CFaceFinder finder(d.root);
      EXPECT_TRUE(finder.FindFaces(across, false));
      throw -1;
    } catch (int) {
    }
    EXPECT_EQ(d.Faces().size(), 2u);
    EXPECT_NEAR(d.Area(), 2.0, 1e-9);
    EXPECT_EQ(across->GetUseCount(), 2);

    CEdge* made = d.DrawSquare(5, 5, 6, 6);
    CEdge* taken = d.DrawSquare(8, 8, 9, 9);
    CFace* mine = nullptr;
    try {
      CIterateFaces none({});
      CFaceFinder finder(&none);
      EXPECT_TRUE(finder.FindFaces(taken, false));
      mine = finder.GetFace(0);
      EXPECT_TRUE(finder.FindFaces(made, false));
      throw -1;
    } catch (int) {
    }
    EXPECT_EQ(made->GetUseCount(), 0);
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(mine->IsErased());
    EXPECT_EQ(taken->GetUseCount(), 1);
    mine->Erase();
  }
}

// A walk through many branching vertices: a polygon of many corners, each
// with a spoke pointing out.
TEST(FaceFinderTest, WalksPastManyBranchingVertices) {
  constexpr int kCorners = 60000;
  Drawing d(false);
  std::vector<CVertex*> ring;
  for (int i = 0; i < kCorners; ++i) {
    const double angle = 2 * std::numbers::pi * i / kCorners;
    ring.push_back(d.V(100 * std::cos(angle), 100 * std::sin(angle), 1));
    d.E(ring.back(), d.V(101 * std::cos(angle), 101 * std::sin(angle), 1));
  }
  EXPECT_TRUE(d.Find(d.Ring(ring)));
  ASSERT_EQ(d.finder.GetFaceCount(), 1);
  EXPECT_EQ(d.finder.GetFace(0)->GetOuterLoop()->GetEdgeUseCount(), static_cast<unsigned>(kCorners));
  EXPECT_NEAR(d.Area(), std::numbers::pi * 100 * 100, 1.0);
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

// Faces that meet at a corner only are nested by their other corners.
TEST(FaceFinderTest, NestsFacesThatMeetAtACorner) {
  Drawing d;
  CFace* small = AddFace(d.root, {d.V(0, 0), d.V(2, 1), d.V(1, 2)});
  CFace* large = d.Square(10, 10, 13, 13);
  std::vector<CEdge*> edges;
  CFace* around = operationstest::FreeRectangle(0, 0, 3, 3, true, edges);
  CFace* inside = operationstest::FreeRectangle(10, 10, 11, 11, true, edges);
  EXPECT_EQ(d.finder.ResolveContainmentInComponent(around, d.root), 0);
  EXPECT_EQ(around->GetLoopCount(), 2);
  EXPECT_EQ(small->GetLoopCount(), 1);
  EXPECT_EQ(d.finder.ResolveContainmentInComponent(inside, d.root), 1);
  EXPECT_EQ(large->GetLoopCount(), 2);
  // A triangle in the bay of a U, all its corners on the U's boundary: it
  // lies beside the U, not in it.
  CFace* u = AddFace(d.root, {d.V(20, 0), d.V(26, 0), d.V(26, 6), d.V(24, 6), d.V(24, 2), d.V(22, 2), d.V(22, 6),
                              d.V(20, 6)});
  CVertex* corners[3] = {d.V(22, 6), d.V(24, 6), d.V(23, 2)};
  CEdge* ring[3];
  for (int i = 0; i < 3; ++i) edges.push_back(ring[i] = new CEdge(corners[i], corners[(i + 1) % 3]));
  CFace* bay = new CFace(3, ring, CPlane3d(0, 0, 1, 0));
  EXPECT_EQ(d.finder.ResolveContainmentInComponent(bay, d.root), 0);
  EXPECT_EQ(u->GetLoopCount(), 1);
  EXPECT_EQ(bay->GetLoopCount(), 1);
  for (CFace* face : {around, inside, bay}) face->Erase();
  for (CEdge* edge : edges) edge->Erase();
}

}  // namespace

