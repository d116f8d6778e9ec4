#include "graphics/scene_graph/tesselator.h"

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
  // The normal table is filled on demand through the face.
  auto& mutableFace = const_cast<CFace&>(face);

  std::vector<CRelationship*> glued;
  CLoop* outer = face.GetOuterLoop();
  const bool general = face.CollectRelationshipsFrom(glued) > 0 || face.GetLoopCount() > 1 || outer == nullptr ||
                       !outer->IsConvex();
  if (general) {
    face_ = &mutableFace;
    TessellateFace(nullptr, true, true);
    return;
  }

  output.kind = kTessellationConvexPolygon;
  const auto faceNormal = face.GetNormal();
  const mirova::geometry::CVector3d planeNormal(faceNormal.x, faceNormal.y, faceNormal.z);
  const bool smooth = (face.GetDisplayFlags() & kVertexNormalsFlag) != 0;
  outer->ForEachEdgeUse([&](CEdgeUse* use) {
    const CVertex* start = use->GetStartVertex();
    if (start == nullptr) return true;
    mirova::geometry::CVector3d normal = planeNormal;
    if (smooth) {
      normal = mutableFace.GetVertexNormal(use);
      if (normal.x * planeNormal.x + normal.y * planeNormal.y + normal.z * planeNormal.z < 0) normal = -normal;
    }
    Normal(normal);
    Vertex(start->GetPosition());
    return true;
  });
}

void TessellateFaceToTriangles(const CFace& face, TessellationOutput& triangles) {
  TessellationOutput corners;
  TessellateFaceToTriangles(face, triangles, corners);
}

void TessellateFaceToTriangles(const CFace& face, TessellationOutput& triangles, TessellationOutput& local) {
  triangles.kind = kTessellationTriangles;
  local.vertices.clear();
  local.kind = kTessellationNone;
  Tesselator tesselator;
  tesselator.Tessellate(face, local);
  const size_t n = local.vertices.size();
  if (n == 0) return;
  if (local.kind == kTessellationConvexPolygon) {
    triangles.vertices.reserve(triangles.vertices.size() + 3 * (n - 2));
    for (size_t i = 2; i < n; ++i) {
      triangles.vertices.push_back(local.vertices[0]);
      triangles.vertices.push_back(local.vertices[i - 1]);
      triangles.vertices.push_back(local.vertices[i]);
    }
  } else {
    // Appended, not swapped in: a list the caller reuses keeps what it held.
    triangles.vertices.insert(triangles.vertices.end(), local.vertices.begin(), local.vertices.end());
  }
}

}  // namespace vellomar::graphics
