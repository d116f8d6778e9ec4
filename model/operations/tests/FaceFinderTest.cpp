#include "model/operations/face_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/geometry/unit_vector3d.h"
#include "model/core/entity_type.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/operations/tests/OperationsFixtures.h"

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

}  // namespace
