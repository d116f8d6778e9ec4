#include "graphics/scene_graph/tesselator.h"

#include "model/components/component.h"
#include "model/core/drawing_element.h"
#include "model/core/relationship.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {

namespace {

// Set on faces whose corners have smoothed normals in their component.
constexpr uint32_t kVertexNormalsFlag = DisplayFlag::kWorkMark;

void SetFloats(float* out, double x, double y, double z) {
  out[0] = static_cast<float>(x);
  out[1] = static_cast<float>(y);
  out[2] = static_cast<float>(z);
}

// The loop of a face that needs no polygon tessellator: the only one, convex,
// with nothing glued to the face (asked last, as it looks through the
// components' relationships); null for any other face.
template <class Glued>
const CLoop* ConvexOnlyLoop(const CFace& face, Glued&& glued) {
  const CLoop* outer = face.GetOuterLoop();
  if (outer == nullptr || face.GetLoopCount() > 1 || !outer->IsConvex() || glued()) return nullptr;
  return outer;
}

// Each corner of the loop that has a start vertex, in ring order from the
// first use, with the face's plane normal or, on a smooth face, the corner's
// own turned to the plane's side. The ring is walked as ForEachEdgeUse walks
// it, without a std::function call for every corner.
template <class Visit>
void ForEachCorner(const CFace& face, const CLoop& loop, Visit&& visit) {
  // The normal table is filled on demand through the face.
  auto& mutableFace = const_cast<CFace&>(face);
  const auto faceNormal = face.GetNormal();
  const mirova::geometry::CVector3d planeNormal(faceNormal.x, faceNormal.y, faceNormal.z);
  const bool smooth = (face.GetDisplayFlags() & kVertexNormalsFlag) != 0;
  TessellationVertex corner = {};
  SetFloats(corner.normal, planeNormal.x, planeNormal.y, planeNormal.z);
  CEdgeUse* const first = loop.GetFirstEdgeUse();
  CEdgeUse* use = first;
  for (int walked = 0; use != nullptr && walked < kMaxRingWalk; ++walked) {
    if (const CVertex* start = use->GetStartVertex()) {
      if (smooth) {
        mirova::geometry::CVector3d normal = mutableFace.GetVertexNormal(use);
        if (normal.x * planeNormal.x + normal.y * planeNormal.y + normal.z * planeNormal.z < 0) normal = -normal;
        SetFloats(corner.normal, normal.x, normal.y, normal.z);
      }
      const mirova::geometry::CPoint3d& position = start->GetPosition();
      SetFloats(corner.position, position.x, position.y, position.z);
      visit(corner);
    }
    use = use->GetNext();
    if (use == first) return;
  }
}

}  // namespace

void Tesselator::Begin() {
  if (output_ != nullptr) output_->kind = kTessellationTriangles;
}

void Tesselator::Vertex(const mirova::geometry::CPoint3d& position) {
  SetFloats(current_.position, position.x, position.y, position.z);
  if (output_ != nullptr) output_->vertices.push_back(current_);
}

void Tesselator::Normal(const mirova::geometry::CVector3d& normal) {
  SetFloats(current_.normal, normal.x, normal.y, normal.z);
}

void Tesselator::Tessellate(const CFace& face, TessellationOutput& output) {
  output_ = &output;
  std::vector<CRelationship*> glued;
  const CLoop* convex = ConvexOnlyLoop(face, [&] { return face.CollectRelationshipsFrom(glued) > 0; });
  if (convex == nullptr) {
    face_ = const_cast<CFace*>(&face);
    TessellateFace(nullptr, true, true);
    return;
  }
  output.kind = kTessellationConvexPolygon;
  ForEachCorner(face, *convex, [&](const TessellationVertex& corner) { output.vertices.push_back(corner); });
}

bool FaceTriangleCutter::IsGlued(const CFace& face) {
  const CEntity* parent = face.GetParent();
  if (parent != parent_) {
    parent_ = parent;
    parentRelates_ = false;
    for (CEntity* at = const_cast<CEntity*>(parent); at != nullptr && at->IsKindOf(&CComponent::classCComponent);
         at = at->GetParent()) {
      const CRelationshipMap* map = static_cast<CComponent*>(at)->GetRelationshipMap();
      if (map != nullptr && map->Count() > 0) parentRelates_ = true;
    }
  }
  if (!parentRelates_) return false;
  std::vector<CRelationship*> glued;
  return face.CollectRelationshipsFrom(glued) > 0;
}

void FaceTriangleCutter::Cut(const CFace& face, std::vector<TessellationVertex>& triangles) {
  const CLoop* convex = ConvexOnlyLoop(face, [&] { return IsGlued(face); });
  if (convex != nullptr) {
    // A fan from the first corner: corners 0, i - 1, i for each i from 2.
    TessellationVertex firstCorner = {};
    TessellationVertex previous = {};
    size_t corners = 0;
    ForEachCorner(face, *convex, [&](const TessellationVertex& corner) {
      if (corners >= 2) {
        triangles.push_back(firstCorner);
        triangles.push_back(previous);
        triangles.push_back(corner);
      } else if (corners == 0) {
        firstCorner = corner;
      }
      previous = corner;
      ++corners;
    });
    return;
  }
  corners_.vertices.clear();
  corners_.kind = kTessellationNone;
  Tesselator().Tessellate(face, corners_);
  // Appended, not swapped in: a list the caller reuses keeps what it held.
  triangles.insert(triangles.end(), corners_.vertices.begin(), corners_.vertices.end());
}

void TessellateFaceToTriangles(const CFace& face, TessellationOutput& triangles) {
  triangles.kind = kTessellationTriangles;
  FaceTriangleCutter().Cut(face, triangles.vertices);
}

}  // namespace vellomar::graphics
