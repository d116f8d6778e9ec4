// Replacing a face by flat pieces on its own vertices: a strip between two
// convex rings, a fan from one vertex, or the convex pieces of the polygon
// tessellator, whose points an octree maps back onto the face's vertices.
#include <cstddef>
#include <limits>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "model/components/component.h"
#include "model/operations/face_to_mesh.h"
#include "model/operations/polygon_mesh.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/octree.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CPolygonMesh;
using mirova::geometry::CVector3d;

namespace {

// The soft and smooth flags new edges of a face start from.
struct EdgeFlags {
  bool soft = false;
  bool smooth = false;
};

// Soft when some edge is; smooth when the face carries bit 13 or some edge
// is smooth.
EdgeFlags FaceLevelFlags(const CFace& face) {
  EdgeFlags flags;
  flags.smooth = (face.GetDisplayFlags() & DisplayFlag::kWorkMark) != 0;
  for (int index = 0; index < face.GetLoopCount() && !(flags.soft && flags.smooth); ++index) {
    const CLoop* loop = face.GetLoopAt(index);
    if (loop == nullptr) continue;
    loop->ForEachEdge([&](CEdge* edge) {
      if (edge != nullptr) {
        flags.soft = flags.soft || edge->GetFlagBit3();
        flags.smooth = flags.smooth || edge->GetFlagBit4();
      }
      return !(flags.soft && flags.smooth);
    });
  }
  return flags;
}

bool IsCurveEdge(const CEdge* edge) { return edge != nullptr && edge->GetCurve() != nullptr; }

bool IsArcEdge(const CEdge* edge) { return IsCurveEdge(edge) && !edge->GetCurve()->IsPolygon(); }

CEdge* EdgeBetween(const CVertex* a, const CVertex* b) { return a != nullptr && b != nullptr ? a->FindEdgeTo(b) : nullptr; }

std::vector<CVertex*> StartVertices(const CLoop* loop) {
  std::vector<CVertex*> starts;
  loop->ForEachEdgeUse([&](CEdgeUse* use) {
    starts.push_back(use->GetStartVertex());
    return true;
  });
  return starts;
}

double SquaredDistance(const CVertex* a, const CVertex* b) {
  const CVector3d d = a->GetPosition() - b->GetPosition();
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The loop's convexity with collinear corners allowed, its stored flag put
// back afterwards.
bool IsConvexAllowingCollinear(CLoop* loop, const CVector3d& normal) {
  const bool stored = loop->IsConvex();
  const bool convex = loop->UpdateConvexFlag(normal, true);
  loop->SetConvexFlag(stored);
  return convex;
}

CVector3d FaceTriangulateNormalOf(const CFace& face) {
  const auto n = face.GetNormal();
  return CVector3d(n.x, n.y, n.z);
}

template <class T>
void AppendTo(std::vector<T*>* list, const std::vector<T*>& items) {
  if (list != nullptr) list->insert(list->end(), items.begin(), items.end());
}

}  // namespace

bool CVertex::MakeTriangle(CVertex* second, CVertex* third, bool soft, bool smooth, std::vector<CEdge*>* newEdges,
                           std::vector<CFace*>& newFaces, const CPlane3d& plane) {
  CVertex* corners[3] = {this, second, third};
  CEdge* sides[3] = {};
  for (int i = 0; i < 3; ++i) {
    CVertex* from = corners[i];
    CVertex* to = corners[(i + 1) % 3];
    if (from == to || from == nullptr || to == nullptr) return false;
    CEdge* edge = from->FindEdgeTo(to);
    if (edge == nullptr) {
      edge = new CEdge(from, to, false);
      edge->SetFlagBits3And4(soft, smooth);
      if (newEdges != nullptr) newEdges->push_back(edge);
    }
    sides[i] = edge;
  }
  newFaces.push_back(new CFace(3, sides, plane));
  return true;
}

bool CFace::Triangulate(CComponent* component, CVertex* vertex, std::vector<CFace*>& newFaces,
                        std::vector<CEdge*>* newEdges, bool allowSpecial) {
  // Without a component the pieces would belong nowhere.
  if (component == nullptr || GetLoopCount() == 0 || GetEdgeCount() < 4) return false;
  const EdgeFlags flags = FaceLevelFlags(*this);
  const CVector3d normal = FaceTriangulateNormalOf(*this);
  // Made here, whatever the caller's lists hold already; the caller's edge
  // list may be missing, the component needs the edges all the same.
  std::vector<CFace*> pieces;
  std::vector<CEdge*> edges;

  if (allowSpecial && GetLoopCount() == 2) {
    CLoop* outer = GetLoopAt(0);
    CLoop* hole = GetLoopAt(1);
    if (outer == nullptr || hole == nullptr) return false;
    const bool outerConvex = IsConvexAllowingCollinear(outer, normal);
    const bool holeConvex = IsConvexAllowingCollinear(hole, normal);
    const std::vector<CVertex*> o = StartVertices(outer);
    std::vector<CVertex*> h = StartVertices(hole);
    const size_t n = o.size();
    if (outerConvex && holeConvex && n == h.size() && n >= 3) {
      // The hole runs the other way round: walked backwards, both rings go
      // the same way.
      std::vector<CVertex*> reversed(n);
      for (size_t k = 0; k < n; ++k) reversed[k] = h[(n - k) % n];
      h.swap(reversed);
      std::vector<size_t> nearest(n, 0);
      for (size_t k = 0; k < n; ++k) {
        double best = std::numeric_limits<double>::max();
        for (size_t j = 0; j < n; ++j) {
          const double d = SquaredDistance(o[k], h[j]);
          if (d < best) best = d, nearest[k] = j;
        }
      }
      const size_t e = nearest[0];
      bool matched = true;
      for (size_t k = 0; k < n && matched; ++k) matched = nearest[k] == (e + k) % n;
      if (matched) {
        for (size_t k = 0; k < n; ++k) {
          CVertex* a = o[k];
          CVertex* b = o[(k + 1) % n];
          CVertex* c = h[(e + k) % n];
          CVertex* d = h[(e + k + 1) % n];
          EdgeFlags here = flags;
          if (IsArcEdge(EdgeBetween(a, b)) && IsArcEdge(EdgeBetween(c, d))) here = {true, true};
          a->MakeTriangle(b, c, here.soft, here.smooth, &edges, pieces, plane_);
          d->MakeTriangle(c, b, here.soft, here.smooth, &edges, pieces, plane_);
        }
        FinishReplacement(component, pieces, edges, true, false);
        newFaces.insert(newFaces.end(), pieces.begin(), pieces.end());
        AppendTo(newEdges, edges);
        return true;
      }
    }
  }

  if (allowSpecial && vertex != nullptr && GetLoopCount() == 1) {
    CLoop* loop = GetLoopAt(0);
    if (loop != nullptr && IsConvexAllowingCollinear(loop, normal)) {
      std::vector<CVertex*> v = StartVertices(loop);
      const size_t count = v.size();
      const bool onFace = vertex->IsUsedByFace(this);
      size_t start = count;
      if (onFace) {
        for (size_t k = 0; k < count && start == count; ++k)
          if (v[k] == vertex) start = k;
      } else if (count == 4) {
        double best = std::numeric_limits<double>::max();
        for (size_t k = 0; k < count; ++k) {
          const double d = SquaredDistance(v[k], vertex);
          if (d < best) best = d, start = k;
        }
      }
      if (start < count) {
        std::vector<CVertex*> fan(count);
        for (size_t k = 0; k < count; ++k) fan[k] = v[(start + k) % count];
        for (size_t k = 1; k + 1 < count; ++k) {
          CEdge* rim = EdgeBetween(fan[k], fan[k + 1]);
          // A rim the triangle has to make is no curve's: the face's flags.
          EdgeFlags here = flags;
          if (onFace ? IsArcEdge(rim) : IsCurveEdge(rim)) here = {true, true};
          fan[0]->MakeTriangle(fan[k], fan[k + 1], here.soft, here.smooth, &edges, pieces, plane_);
        }
        FinishReplacement(component, pieces, edges, true, false);
        newFaces.insert(newFaces.end(), pieces.begin(), pieces.end());
        AppendTo(newEdges, edges);
        return true;
      }
    }
  }

  CPolygonMesh mesh;
  {
    CFaceToMesh toMesh(this, mesh, nullptr, 0);
    toMesh.TessellateFace(nullptr, !allowSpecial, false);
  }
  if (mesh.GetPolygonCount() == 1) return false;
  return ReplaceByMeshPolygons(component, mesh, newFaces, newEdges, allowSpecial);
}

bool CFace::ReplaceByMeshPolygons(CComponent* component, const CPolygonMesh& mesh, std::vector<CFace*>& newFaces,
                                  std::vector<CEdge*>* newEdges, bool allowSpecial) {
  if (component == nullptr) return false;
  const EdgeFlags flags = FaceLevelFlags(*this);
  COctree octree;
  {
    CEnumVertexFace vertices(&loops_);
    for (CVertex* vertex = nullptr; vertices.Next(vertex);)
      if (vertex != nullptr) octree.Insert(vertex);
  }
  std::vector<CFace*> pieces;
  std::vector<CEdge*> edges;
  for (int p = 1; p <= mesh.GetPolygonCount(); ++p) {
    const int e = mesh.GetPolygonSize(p);
    if (e < 1) continue;
    std::vector<EdgeFlags> corner(static_cast<size_t>(e), flags);
    std::vector<CVertex*> at(static_cast<size_t>(e));
    for (int c = 0; c < e; ++c) at[static_cast<size_t>(c)] = octree.FindOrCreateVertex(mesh.GetPolygonPoint(p, c + 1));
    if (e == 3) {
      // Beside a curve the triangle's inner edges are part of the surface
      // the curve bounds: soft and smooth.
      constexpr int kPairs[3][2] = {{2, 0}, {0, 1}, {1, 2}};
      for (int j = 0; j < 3; ++j) {
        if (!IsCurveEdge(EdgeBetween(at[kPairs[j][0]], at[kPairs[j][1]]))) continue;
        for (int i = 0; i < 3; ++i)
          if (i != j) corner[static_cast<size_t>(i)] = {true, true};
        break;
      }
    }
    std::vector<CEdge*> ring;
    for (int k = 0; k < e; ++k) {
      CVertex* from = at[static_cast<size_t>((k + e - 1) % e)];
      CVertex* to = at[static_cast<size_t>(k)];
      if (from == to) continue;
      CEdge* edge = from->FindEdgeTo(to);
      if (edge == nullptr) {
        edge = new CEdge(from, to, false);
        edge->SetFlagBits3And4(corner[static_cast<size_t>(k)].soft, corner[static_cast<size_t>(k)].smooth);
        edges.push_back(edge);
      }
      ring.push_back(edge);
    }
    if (ring.size() <= 2) continue;
    auto* piece = new CFace(static_cast<int>(ring.size()), ring.data(), plane_);
    piece->RecomputePlane(nullptr, true);
    pieces.push_back(piece);
  }
  // Vertices the tree made and nothing uses go with it, recorded or not.
  octree.Clear(false);
  if (pieces.empty()) {
    // Nothing replaces the face: it stays, and what was made for it goes.
    for (CEdge* edge : edges) edge->Erase();
    return false;
  }
  FinishReplacement(component, pieces, edges, allowSpecial, true);
  newFaces.insert(newFaces.end(), pieces.begin(), pieces.end());
  AppendTo(newEdges, edges);
  return true;
}

void CFace::FinishReplacement(CComponent* component, std::vector<CFace*>& pieces, std::vector<CEdge*>& edges,
                              bool relink, bool notify) {
  component->AddTriangulationResults(this, pieces, &edges);
  if (relink) RelinkRelationshipsToPieces(pieces);
  // What still names the face (everything, when not relinked) would name an
  // erased face.
  RemoveRelationships();
  if (notify) NotifyReferrers(this, 6, &pieces);
  component->RemoveEntity(this);
  Erase();
}
