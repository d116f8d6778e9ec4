// Feeds damaged classic streams to the readers of vertices, edges, edge uses,
// loops and faces. The first byte picks the generation whose class versions
// apply (bits 0-3), whether uses carry their loop ring and loops read it
// through them, as the oldest did (bits 4 and 5), and the face's version
// (bits 6-7: 3, 2, 1, 0, and with it the texture coordinates' version 4 to 1,
// 0 in the oldest generation); then each record is announced by a byte: 0 an
// edge, 1 an edge use, 2 a loop, 3 a face, 5 face texture coordinates,
// anything else ends the read. Every input ends in records or an archive
// exception; the curves the edges name are settled by the load-time
// registry; what was read is checked, repaired, walked and erased, and
// nothing is left behind.
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/notification_center.h"
#include "common/geometry/transform.h"
#include "model/components/material.h"
#include "model/core/validity_check.h"
#include "model/topology/curve.h"
#include "model/topology/curve_load_registry.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/face_texture_coords.h"
#include "model/topology/face_texture_projection.h"
#include "model/topology/loop.h"
#include "model/topology/polygon2d.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"
#include "testsupport/FuzzDriver.h"

using mirova::geometry::CPoint3d;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CMemFile;
using mirova::mfc::ExceptionGuard;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;

namespace {

constexpr int32_t kGenerations[] = {3000,  4000,  5000,  6000,  7000,  8000,  13000, 14000,
                                    15000, 16000, 17000, 18000, 19000, 20000, 21000};
constexpr int kGenerationCount = sizeof kGenerations / sizeof kGenerations[0];
constexpr int kMaxRecords = 64;

volatile int g_sink;

// A measure of damaged geometry (infinite, not a number, beyond an int)
// folded into the sink without a conversion that is itself undefined.
int Fold(double value) { return std::isfinite(value) ? static_cast<int>(std::fmod(value, 1024.0)) : 0; }

// Everything reachable from what was read: edges through their uses, uses
// through their edges, loops and (in the oldest form) loop neighbours, loops
// through their rings and faces, faces through their loops; and the
// materials the edges and faces hold.
struct Reached {
  std::set<CEdge*> edges;
  std::set<CEdgeUse*> uses;
  std::set<CLoop*> loops;
  std::set<CFace*> faces;
  std::set<CMaterial*> materials;
  std::set<CFaceTextureCoords*> coords;

  void AddEdge(CEdge* edge) {
    if (edge == nullptr || !edges.insert(edge).second) return;
    AddMaterial(edge->GetMaterial());
    CEnumEdgeUseEdge ring(edge);
    CEdgeUse* use = nullptr;
    while (ring.Next(use)) AddUse(use);
  }
  void AddUse(CEdgeUse* use) {
    std::vector<CEdgeUse*> pending{use};
    while (!pending.empty()) {
      CEdgeUse* at = pending.back();
      pending.pop_back();
      if (at == nullptr || !uses.insert(at).second) continue;
      AddEdge(at->GetEdge());
      AddLoop(at->GetLoop());
      pending.push_back(at->GetPrevious());
      pending.push_back(at->GetNext());
    }
  }
  void AddLoop(CLoop* loop) {
    if (loop == nullptr || !loops.insert(loop).second) return;
    AddFace(loop->GetFace());
    AddUse(loop->GetFirstEdgeUse());
  }
  void AddFace(CFace* face) {
    if (face == nullptr || !faces.insert(face).second) return;
    AddMaterial(face->GetMaterial());
    AddMaterial(face->GetBackMaterial());
    for (int index = 0; index < face->GetLoopCount(); ++index) AddLoop(face->GetLoopAt(index));
  }
  void AddMaterial(CMaterial* material) {
    if (material != nullptr) materials.insert(material);
  }
};

void ExerciseLoop(CLoop* loop) {
  const mirova::geometry::CVector3d up(0, 0, 1);
  g_sink = static_cast<int>(loop->GetEdgeUseCount()) + loop->HasArea(up) + loop->UpdateConvexFlag(up, true) +
           Fold(loop->ComputeSignedArea(up));
  for (int axis = 0; axis < 3; ++axis) g_sink = loop->ClassifyPoint(CPoint3d(0.5, 0.25, 0), 0.001, axis);
  mirova::geometry::CPolygon2d polygon;
  loop->ProjectToPolygon(mirova::geometry::CPlane3d(), polygon);
  g_sink = static_cast<int>(polygon.points.size());
  CEdgeUse *use = nullptr, *partner = nullptr;
  g_sink = (loop->FindEdgeUsedTwice() != nullptr) + loop->FindSiblingLoopUse(use, partner);
  if (CEdgeUse* first = loop->GetFirstEdgeUse()) g_sink = loop->FindUsesAtVertex(first->GetEndVertex(), use, partner);
  std::unique_ptr<CEnumEdgeUse> uses(loop->NewEdgeUseEnumerator());
  for (int walked = 0; walked < kMaxRecords * 4 && uses->Next(use, walked % 2 == 0);) ++walked;
  std::unique_ptr<CEnumVertex> vertices(loop->NewVertexEnumerator());
  CVertex* vertex = nullptr;
  for (int walked = 0; walked < kMaxRecords * 4 && vertices->Next(vertex);) ++walked;
}

void ExerciseFace(CFace* face) {
  g_sink = face->GetEdgeCount() + Fold(face->GetCachedBounds().xmax);
  std::unique_ptr<CEnumEdgeUse> uses(face->NewEdgeUseEnumerator());
  CEdgeUse* use = nullptr;
  for (int walked = 0; walked < kMaxRecords * 8; ++walked) uses->Next(use);
  face->RefreshConvexFlags();
  mirova::geometry::CPlane3d plane;
  g_sink = face->RecomputePlane(&plane, true);
  face->Reverse();
  face->Transform(mirova::geometry::CTransform::Scaling(1, 1, -1));
  g_sink = face->IsSideTextured(true) + face->IsSideTextured(false);
  for (bool front : {true, false}) {
    FaceTextureProjection projection;
    face->GetTextureProjection(front, projection);
    CPoint3d out;
    projection.MapPoint(CPoint3d(1, 2, 3), out);
    g_sink = projection.projective + Fold(out.z);
  }
}

void ExerciseCoords(CFaceTextureCoords* coords) {
  g_sink = coords->IsEmpty() + coords->IsSideEmpty(false) + (coords->GetFace() != nullptr);
  coords->TransformMappings(mirova::geometry::CTransform::Scaling(2, 1, -1), mirova::geometry::CPlane3d(0, 0.6, 0.8, -2));
  coords->ComposeFrontMatrix(mirova::geometry::CMatrix3x3::Translation(1, 2));
  coords->SwapSides();
  CAttribute* copy = coords->CloneDeep();
  g_sink = copy->GetUseCount();
  copy->Erase();
}

void ExerciseCurve(CCurve* curve) {
  std::vector<CEdge*> edges;
  std::vector<CVertex*> vertices;
  g_sink = curve->GetEdges(edges) + curve->GetVertices(vertices) + Fold(curve->GetLength()) +
           curve->IsClosed(true) + curve->IsClosed(false) + curve->IsCircularArc() + curve->LiesInFacePlanes();
  g_sink = Fold(curve->GetNormal().z * 4);
  CPoint3d p, q, r, s;
  g_sink = curve->GetMidPoint(p) + curve->GetQuadrantPoints(p, q, r, s) + curve->ContainsPoint(CPoint3d(1, 0, 0));
  std::set<CEdge*> reachable;
  g_sink = curve->CollectReachableEdges(curve->GetStartVertex(), reachable);
  for (CVertex* vertex : vertices) g_sink = curve->HasForeignEdgeAt(vertex);
  for (CEdge* edge : edges) {
    g_sink = edge->GetCurveDirection() + edge->GetSnapPointOnCurve(p) + (curve->GetOtherCurveEdgeAt(edge->GetEndVertex(), edge) != nullptr);
    g_sink = Fold(edge->GetDirectionFrom(CPoint3d()).x);
  }
  if (auto* arc = dynamic_cast<CArcCurve*>(curve)) {
    g_sink = arc->ProjectToChain(CPoint3d(3, 4, 0), p);
    if (arc->IsClosed(true))
      arc->ResizeThrough(CPoint3d(1, 0, 0), CPoint3d(2, 0, 0));
    else
      arc->MoveMiddleTo(CPoint3d(0, 1, 0));
  }
  if (!vertices.empty() && vertices.back() != nullptr) {
    const CPoint3d old = vertices.back()->GetPosition();
    curve->EndMoved(vertices.back(), old, old + mirova::geometry::CVector3d(0.5, 0.5, 0));
  }
}

// Takes every deleted entity out of the lists while it lives.
struct ForgetDeleted : mirova::IObserver {
  explicit ForgetDeleted(Reached& reached) : reached(reached) {
    CNotificationCenter::GetInstance().AddObserver(kEntityDeletedNotification, this);
  }
  ~ForgetDeleted() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  template <class T>
  static void Drop(std::set<T*>& list, const void* entity) {
    std::erase_if(list, [entity](T* item) { return static_cast<const CEntity*>(item) == entity; });
  }
  void OnNotification(const char*, void* data) override {
    Drop(reached.edges, data);
    Drop(reached.uses, data);
    Drop(reached.loops, data);
    Drop(reached.faces, data);
    Drop(reached.coords, data);
  }
  Reached& reached;
};

// Each entity still listed when its turn comes.
template <class T>
void CheckEach(std::set<T*>& list, int mode, ValidityContext& context) {
  const std::vector<T*> order(list.begin(), list.end());
  for (T* item : order)
    if (list.count(item) != 0) g_sink = item->CheckValidity(mode, &context);
}

void Exercise(Reached& reached) {
  std::set<CCurve*> curves;
  for (CEdge* edge : reached.edges)
    if (edge->GetCurve() != nullptr) curves.insert(edge->GetCurve());
  for (CCurve* curve : curves) ExerciseCurve(curve);
  for (CEdge* edge : reached.edges) {
    g_sink = edge->GetUseCount() + edge->CountUsesInPlane(mirova::geometry::CPlane3d()) +
             Fold(edge->GetLength()) + edge->IsFreeEnd();
    CFace *first = nullptr, *second = nullptr;
    g_sink = edge->GetCoplanarFacePair(first, second, true);
    for (CVertex* vertex : {edge->GetStartVertex(), edge->GetEndVertex()}) {
      if (vertex == nullptr) continue;
      g_sink = vertex->GetFaceCount() + vertex->GetLoopCount() + (vertex->FindEdgeTo(vertex) != nullptr);
      CEdge *a = nullptr, *b = nullptr;
      g_sink = vertex->GetCurveEdgePair(a, b);
    }
  }
  for (CLoop* loop : reached.loops) ExerciseLoop(loop);
  for (CFace* face : reached.faces) ExerciseFace(face);
  for (CFaceTextureCoords* coords : reached.coords) ExerciseCoords(coords);
  for (int mode : {ValidityMode::kReport, ValidityMode::kRepair}) {
    // A repair may erase what it joins away (a duplicate edge, the faces and
    // loops healed around it): what goes leaves the lists at once.
    ForgetDeleted forget(reached);
    ValidityContext context;
    CheckEach(reached.edges, mode, context);
    CheckEach(reached.uses, mode, context);
    CheckEach(reached.loops, mode, context);
    CheckEach(reached.coords, mode, context);
    // Reported only: a repair would erase loops the lists above still hold.
    if (mode == ValidityMode::kReport) CheckEach(reached.faces, mode, context);
  }
  // The repairs may have made faces and loops: everything reachable now.
  Reached again;
  for (CEdge* edge : reached.edges) again.AddEdge(edge);
  for (CLoop* loop : reached.loops) again.AddLoop(loop);
  for (CFace* face : reached.faces) again.AddFace(face);
  again.materials.insert(reached.materials.begin(), reached.materials.end());
  again.coords = reached.coords;
  reached = again;
  ValidityLog::Clear();
}

void EraseAll(Reached& reached) {
  // Texture coordinates no list holds go first; the others go with the
  // lists that hold them.
  std::vector<CFaceTextureCoords*> loose;
  for (CFaceTextureCoords* coords : reached.coords)
    if (coords->GetUseCount() == 0) loose.push_back(coords);
  for (CFaceTextureCoords* coords : loose) coords->Erase();
  // The oldest form's loop links may name anything: each use is made a ring
  // of its own, each loop lets go of its ring and each face of its loops,
  // so that everything goes exactly once: faces, then uses with their
  // edges, then loops.
  for (CEdgeUse* use : reached.uses) {
    use->SetPrevious(use);
    use->SetNext(use);
  }
  for (CLoop* loop : reached.loops) {
    loop->SetFirstEdgeUse(nullptr);
    loop->SetFace(nullptr);
  }
  // The materials are erased last, once nothing uses them, rather than
  // with their last use.
  for (CMaterial* material : reached.materials) material->SetReadUnlisted(false);
  for (CFace* face : reached.faces) {
    while (face->GetLoopCount() > 0) face->RemoveLoop(face->GetLoopAt(face->GetLoopCount() - 1), false);
    face->Erase();
  }
  for (CEdge* edge : reached.edges) edge->Erase();
  for (CLoop* loop : reached.loops) loop->Erase();
  for (CMaterial* material : reached.materials)
    if (material->GetUseCount() == 0 && material->GetParent() == nullptr) material->Erase();
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  for (int pick : {0, 10, 14}) {
    ScopedGeneration generation(kGenerations[pick]);
    auto* a = new CVertex(CPoint3d(0, 0, 0));
    auto* b = new CVertex(CPoint3d(1, 0, 0));
    auto* c = new CVertex(CPoint3d(1, 1, 0));
    std::vector<CEdge*> edges = {new CEdge(a, b), new CEdge(b, c), new CEdge(c, a)};
    edges[0]->SetFlagBit3(true);
    auto* first = new CEdgeUse(edges[0], false, nullptr, nullptr);
    auto* second = new CEdgeUse(edges[0], true, nullptr, nullptr);
    auto* third = new CEdgeUse(edges[2], false, nullptr, nullptr);
    seeds.push_back(std::string(1, static_cast<char>(pick)) + Store([&](CArchive& archive) {
                      for (CEdge* edge : edges) archive << static_cast<uint8_t>(0), archive.WriteObject(edge);
                      for (CEdgeUse* use : {first, second, third}) archive << static_cast<uint8_t>(1), archive.WriteObject(use);
                      archive << static_cast<uint8_t>(2);
                    }));
    // The oldest form of uses: each carries its loop neighbours, here a
    // ring of the three.
    seeds.push_back(std::string(1, static_cast<char>(pick | 0x10)) + Store([&](CArchive& archive) {
                      const CEdgeUse* ring[] = {first, second, third};
                      for (int i = 0; i < 3; ++i) {
                        archive << static_cast<uint8_t>(1);
                        archive.WriteClass(&CEdgeUse::classCEdgeUse);
                        archive.MapObject(ring[i]);
                        const_cast<CEdgeUse*>(ring[i])->CEntity::Serialize(archive);
                        archive.WriteObject(ring[i]->GetEdge());
                        archive << static_cast<uint8_t>(ring[i]->IsReversed() ? 1 : 0);
                        archive.WriteObject(nullptr);
                        archive.WriteObject(ring[(i + 2) % 3]);
                        archive.WriteObject(ring[(i + 1) % 3]);
                      }
                      archive << static_cast<uint8_t>(4);
                    }));
    for (CEdge* edge : edges) edge->Erase();

    // A polyline curve and a half circle, with a face over the circle's
    // chord.
    {
      std::vector<CVertex*> line = {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)),
                                    new CVertex(CPoint3d(2, 1, 0))};
      auto* polyline = new CCurve;
      std::vector<CEdge*> curveEdges;
      for (int i = 0; i < 2; ++i) curveEdges.push_back(new CEdge(line[i], line[i + 1]));
      for (CEdge* edge : curveEdges) edge->SetCurve(polyline);
      polyline->RecomputeEnds(curveEdges[0]);
      auto* arc = new CArcCurve(CPoint3d(5, 0, 0), mirova::geometry::CVector3d(1, 0, 0),
                                mirova::geometry::CUnitVector3d(0, 0, 1), 0, 3.141592653589793);
      std::vector<CVertex*> half = {new CVertex(CPoint3d(6, 0, 0)), new CVertex(CPoint3d(5, 1, 0)),
                                    new CVertex(CPoint3d(4, 0, 0))};
      for (int i = 0; i < 2; ++i) curveEdges.push_back(new CEdge(half[i], half[i + 1]));
      curveEdges[2]->SetCurve(arc);
      curveEdges[3]->SetCurve(arc);
      arc->RecomputeEnds(curveEdges[2]);
      curveEdges.push_back(new CEdge(half[2], half[0]));
      seeds.push_back(std::string(1, static_cast<char>(pick)) + Store([&](CArchive& archive) {
                        for (CEdge* edge : curveEdges) archive << static_cast<uint8_t>(0), archive.WriteObject(edge);
                        archive << static_cast<uint8_t>(4);
                      }));
      for (CEdge* edge : curveEdges) edge->Erase();
    }

    // A square face with a triangular hole, and a loose loop of its own.
    auto* face = new CFace;
    auto makeLoop = [](std::vector<CPoint3d> at, bool outer) {
      std::vector<CVertex*> corners;
      for (const CPoint3d& p : at) corners.push_back(new CVertex(p));
      auto* loop = new CLoop;
      loop->SetOuter(outer);
      CEdgeUse* last = nullptr;
      for (size_t i = 0; i < corners.size(); ++i)
        last = new CEdgeUse(new CEdge(corners[i], corners[(i + 1) % corners.size()]), false, last, loop);
      return loop;
    };
    face->AddLoop(makeLoop({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, true));
    face->AddLoop(makeLoop({{1, 1, 0}, {1, 2, 0}, {2, 1, 0}}, false));
    CLoop* loose = makeLoop({{5, 5, 0}, {6, 5, 0}, {6, 6, 0}}, true);
    auto* back = new CMaterial;
    face->SetBackMaterial(back);
    FaceTextureMapping placed;
    placed.SetMatrix(mirova::geometry::CMatrix3x3::Rotation(0.3), true);
    placed.SetPins({{{0, 0}, {1, 2}}, {{1, 0}, {3, 2}}});
    CFaceTextureCoords* coords = CFaceTextureCoords::SetSideMapping(face, true, placed);
    coords->SetBackProjection(mirova::geometry::CVector3d(0, 1, 0), true);
    auto* unheld = new CFaceTextureCoords;
    unheld->SetBackMatrix(mirova::geometry::CMatrix3x3::Scaling(2, 3));
    seeds.push_back(std::string(1, static_cast<char>(pick)) + Store([&](CArchive& archive) {
                      archive << static_cast<uint8_t>(3);
                      archive.WriteObject(face);
                      archive << static_cast<uint8_t>(2);
                      archive.WriteObject(loose);
                      archive << static_cast<uint8_t>(5);
                      archive.WriteObject(coords);
                      archive << static_cast<uint8_t>(5);
                      archive.WriteObject(unheld);
                      archive << static_cast<uint8_t>(4);
                    }));
    unheld->Erase();
    // The oldest form of a loop: its first use brings the ring through the
    // uses' own links.
    seeds.push_back(std::string(1, static_cast<char>(pick | 0x30)) + Store([&](CArchive& archive) {
                      CEdgeUse* u0 = loose->GetFirstEdgeUse();
                      CEdgeUse* u1 = u0->GetNext();
                      CEdgeUse* u2 = u1->GetNext();
                      archive << static_cast<uint8_t>(2);
                      archive.WriteClass(&CLoop::classCLoop);
                      archive.MapObject(loose);
                      loose->CEntity::Serialize(archive);
                      archive << static_cast<uint8_t>(1) << static_cast<uint8_t>(1);
                      auto head = [&](CEdgeUse* use) {
                        archive.WriteClass(&CEdgeUse::classCEdgeUse);
                        archive.MapObject(use);
                        use->CEntity::Serialize(archive);
                        archive.WriteObject(use->GetEdge());
                        archive << static_cast<uint8_t>(use->IsReversed() ? 1 : 0);
                        archive.WriteObject(loose);
                      };
                      head(u0);
                      head(u2);
                      head(u1);
                      for (CEdgeUse* link : {u0, u2, u0, u1}) archive.WriteObject(link);
                      archive << static_cast<uint8_t>(4);
                    }));
    std::vector<CEdge*> faceEdges;
    for (CLoop* loop : {face->GetLoopAt(0), face->GetLoopAt(1), loose})
      loop->ForEachEdge([&](CEdge* edge) { return faceEdges.push_back(edge), true; });
    face->Erase();
    loose->Erase();
    for (CEdge* edge : faceEdges) edge->Erase();
    back->Erase();
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int pick = data[0] & 0x0F;
  const bool oldestUses = (data[0] & 0x10) != 0;
  const bool oldestLoops = (data[0] & 0x20) != 0;
  static constexpr int32_t kFaceVersions[] = {3, 2, 1, 0};
  const int32_t generation = kGenerations[pick % kGenerationCount];
  ScopedFormatVersions versions(generation, {{"CEdgeUse", oldestUses ? 0 : 1},
                                             {"CLoop", oldestLoops ? 0 : 1},
                                             {"CFace", kFaceVersions[data[0] >> 6]},
                                             {"CFaceTextureCoords", generation == 3000 ? 0 : 4 - (data[0] >> 6)}});
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
  Reached reached;
  CurveLoadRegistry::GetRecords().DeleteAll();
  try {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    for (int record = 0; record < kMaxRecords; ++record) {
      uint8_t kind = 0;
      archive >> kind;
      if (kind == 0) {
        reached.AddEdge(static_cast<CEdge*>(archive.ReadObject(&CEdge::classCEdge)));
      } else if (kind == 1) {
        reached.AddUse(static_cast<CEdgeUse*>(archive.ReadObject(&CEdgeUse::classCEdgeUse)));
      } else if (kind == 2) {
        reached.AddLoop(static_cast<CLoop*>(archive.ReadObject(&CLoop::classCLoop)));
      } else if (kind == 3) {
        reached.AddFace(static_cast<CFace*>(archive.ReadObject(&CFace::classCFace)));
      } else if (kind == 5) {
        CFaceTextureCoords* coords = nullptr;
        archive >> coords;
        if (coords != nullptr) reached.coords.insert(coords);
      } else {
        break;
      }
    }
  } catch (CArchiveException* e) {
    ExceptionGuard guard(e);
  }
  // Edges read inside curve records belong to no top-level record.
  for (size_t index = 0; index < CurveLoadRegistry::GetRecords().Size(); ++index) {
    const CurveLoadRegistry::Record& record = CurveLoadRegistry::GetRecords().At(index);
    // The edges of a curve whose read failed go with their record.
    if (record.curve != nullptr)
      for (CEdge* edge : record.edges) reached.AddEdge(edge);
  }
  CurveLoadRegistry::Resolve(false);
  Exercise(reached);
  EraseAll(reached);
  return 0;
}
