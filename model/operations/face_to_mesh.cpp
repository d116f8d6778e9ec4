/*
 * Receives the tessellator's callbacks for one face and builds mesh triangles from them, and maps
 * points of the face to texture coordinates and back. A constructor stores the face, reserves room
 * in the mesh and fills the mapping, so that all is ready before TessellateFace starts to deliver.
 * EdgeFlag sets the state that the following Vertex calls read, and Vertex gathers corners in
 * threes; a point new to the mesh also gets its texture coordinates from the mapping and its
 * normal from NormalAt. The way back from texture coordinates goes through a texture plane that is
 * computed on demand and kept.
 */
#include "model/operations/face_to_mesh.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/geometry/line3d.h"
#include "model/components/component.h"
#include "model/operations/mesh_texture_list.h"
#include "model/operations/polygon_mesh.h"
#include "model/operations/smooth_normal_table.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

using mirova::geometry::CLine3d;
using mirova::geometry::CMatrix3x3;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint2d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CPolygonMesh;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

namespace {

// [x y w] x M.
CPoint3d Apply(const CMatrix3x3& matrix, double x, double y, double w) {
  CPoint3d p(x, y, w);
  matrix.TransformPoint(p);
  return p;
}

}  // namespace

void MeshTextureMapping::SetUpFromTextureList(const CFace* face, bool front, bool back, const MeshTextureList* list,
                                              int defaultEntry) {
  if (face == nullptr) return;
  for (const bool side : {true, false}) {
    if (side ? !front : !back) continue;
    int d = 0;
    bool plain = true;
    if (list != nullptr) {
      // An index above 0 means that the list holds this side. Only then can plain become false, so
      // the branch that asks the list for a normalizing matrix never meets a null list.
      d = list->FindFaceSide(face, side);
      if (d > 0) plain = list->IsPlain(d);
    }
    (side ? frontFrame : backFrame) = GetFaceTextureFrame(face, side);
    // The side's texture plane is zeroed along with this change of matrix; one kept from an
    // earlier set-up would no longer fit.
    CMatrix3x3& matrix = side ? frontMatrix : backMatrix;
    if (!plain)
      matrix = list->GetNormalizingMatrix(d);
    else if (d > 0 || defaultEntry == 0)
      matrix = GetFaceTextureMatrix(face, side, nullptr);
    else
      matrix = GetTextureScaleMatrix(list != nullptr ? list->GetTexture(defaultEntry) : nullptr);
    (side ? frontTexturePlane : backTexturePlane) = CPlane3d(0, 0, 0, 0);
  }
}

void MeshTextureMapping::SetUpFromMaterial(const CFace* face, bool front, bool back, const CMaterial* fallback) {
  if (face == nullptr) return;
  for (const bool side : {true, false}) {
    if (side ? !front : !back) continue;
    (side ? frontFrame : backFrame) = GetFaceTextureFrame(face, side);
    (side ? frontMatrix : backMatrix) = GetFaceTextureMatrix(face, side, fallback);
    (side ? frontTexturePlane : backTexturePlane) = CPlane3d(0, 0, 0, 0);
  }
}

CPoint3d MeshTextureMapping::PointToUVW(bool front, const CPoint3d& point) const {
  // The frame leaves the point's offset from the texture plane in p.z, which is dropped: points
  // that differ only in that direction get the same coordinates.
  const CPoint3d p = (front ? frontFrame : backFrame).TransformPoint(point);
  return Apply(front ? frontMatrix : backMatrix, p.x, p.y, 1.0);
}

CPoint2d MeshTextureMapping::PointToUV(bool front, const CPoint3d& point) const {
  const CPoint3d h = PointToUVW(front, point);
  // A perspective matrix can give a w other than 1: (2, 4, 2) stands for the position (1, 2).
  return CPoint2d(h.x / h.z, h.y / h.z);
}

CPoint3d MeshTextureMapping::PlanePointToUVW(bool front, const CPoint2d& point) const {
  return Apply(front ? frontMatrix : backMatrix, point.x, point.y, 1.0);
}

CPoint2d MeshTextureMapping::PlanePointToUV(bool front, const CPoint2d& point) const {
  const CPoint3d h = PlanePointToUVW(front, point);
  return CPoint2d(h.x / h.z, h.y / h.z);
}

// Sends (0, 0), (1, 0) and (1, 1) through the matrix and lays a plane through their images. The
// identity gives (0, 0, 1), (1, 0, 1) and (1, 1, 1), hence the normal (0, 0, 1) and d = -1, the
// plane w = 1. An all-zero normal marks a plane not yet computed.
const CPlane3d& MeshTextureMapping::GetTexturePlane(bool front) {
  CPlane3d& plane = front ? frontTexturePlane : backTexturePlane;
  if (plane.a != 0.0 || plane.b != 0.0 || plane.c != 0.0) return plane;
  const CMatrix3x3& matrix = front ? frontMatrix : backMatrix;
  const CPoint3d q0 = Apply(matrix, 0, 0, 1), q1 = Apply(matrix, 1, 0, 1), q2 = Apply(matrix, 1, 1, 1);
  const CVector3d normal = (q1 - q0).Cross(q2 - q0);
  const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  if (length >= 1e-20) {
    const CVector3d n = normal / length;
    plane = CPlane3d(n.x, n.y, n.z, -(n.x * q0.x + n.y * q0.y + n.z * q0.z));
  } else {
    // The images lie on one line or in one point and span no plane. This substitute has a nonzero
    // normal, so it counts as computed and is not tried again.
    plane = CPlane3d(0, 0, 1, 0);
  }
  return plane;
}

CPoint3d MeshTextureMapping::UVToTexturePlanePoint(bool front, const CPoint2d& uv) {
  const CPlane3d& texturePlane = GetTexturePlane(front);
  // The points (s u, s v, s) are where the planes x = u w and y = v w meet.
  CPlane3d alongU, alongV;
  alongU.Set(-1, 0, uv.x, 0);
  alongV.Set(0, -1, uv.y, 0);
  CLine3d lineU, lineV;
  CPoint3d point;
  // Both lines lie in the texture plane, so they meet in a point unless they are parallel.
  if (!texturePlane.Intersect(alongU, lineU) || !texturePlane.Intersect(alongV, lineV) ||
      !lineU.Intersect(lineV, point))
    return CPoint3d();
  return point;
}

// Undoes PlanePointToUV, so the result is in the side's frame and not in model coordinates. With a
// matrix that halves x and y, (1, 1) becomes (1, 1, 1) on the texture plane, the inverse gives (2,
// 2, 1), and the result is (2, 2, 0).
CPoint3d MeshTextureMapping::UVToPlanePoint(bool front, const CPoint2d& uv) {
  const CPoint3d onPlane = UVToTexturePlanePoint(front, uv);
  const CMatrix3x3 inverse = (front ? frontMatrix : backMatrix).Inverse();
  const CPoint3d h = Apply(inverse, onPlane.x, onPlane.y, onPlane.z);
  // No plane point has this position (or none was found): no division by 0.
  if (h.z == 0.0) return CPoint3d();
  return CPoint3d(h.x / h.z, h.y / h.z, 0.0);
}

CFaceToMesh::CFaceToMesh(CFace* face, CPolygonMesh& mesh, const MeshTextureList* list, int defaultEntry) : mesh_(mesh) {
  // PrepareMesh reads face_, so it has to be set first.
  face_ = face;
  PrepareMesh();
  // Only the sides whose coordinates the mesh keeps are set up; Vertex asks the mesh the same
  // question before it uses a side.
  mapping_.SetUpFromTextureList(face, mesh.HasFrontUVs(), mesh.HasBackUVs(), list, defaultEntry);
}

CFaceToMesh::CFaceToMesh(CFace* face, CPolygonMesh& mesh, const MeshTextureMapping& mapping)
    : mesh_(mesh), mapping_(mapping) {
  face_ = face;
  PrepareMesh();
}

CFaceToMesh::CFaceToMesh(CFace* face, CPolygonMesh& mesh, const CMaterial* fallback) : mesh_(mesh) {
  face_ = face;
  PrepareMesh();
  mapping_.SetUpFromMaterial(face, mesh.HasFrontUVs(), mesh.HasBackUVs(), fallback);
}

// A square with a square hole has 8 edges and 2 loops, which makes 8 + 4 - 4 = 8 triangles. For a
// null face the sum is -4, which the max turns into 0.
void CFaceToMesh::PrepareMesh() {
  cornerCount_ = 0;
  const int edges = face_ != nullptr ? face_->GetEdgeCount() : 0;
  const int loops = face_ != nullptr ? face_->GetLoopCount() : 0;
  // A polygon of n corners and l loops splits into n + 2 l - 4 triangles.
  mesh_.Reserve(std::max(edges, 0), std::max(edges + 2 * loops - 4, 0));
}

void CFaceToMesh::Begin() { cornerCount_ = 0; }

// The flag holds for the corners that follow until the next call. In a square cut along a
// diagonal, the corner where the diagonal leaves is stored negative in each of the two triangles.
void CFaceToMesh::EdgeFlag(bool boundary) { edgeFlag_ = boundary; }

void CFaceToMesh::Vertex(const CPoint3d& point) {
  // Read before AddPoint, because the comparison below tells new points from merged ones. Indices
  // start at 1: with 4 points present, a merged corner comes back as 1 to 4 and a new one as 5.
  const int before = mesh_.GetPointCount();
  const int k = mesh_.AddPoint(point);
  // Positive: the triangle edge leaving this corner lies on the face's boundary.
  const int corner = edgeFlag_ ? k : -k;
  corners_[cornerCount_++] = corner;
  if (cornerCount_ == 3) {
    mesh_.AddPolygon(3, corners_);
    cornerCount_ = 0;
  }
  // The first face to bring a point gives it its coordinates and normal.
  if (k <= before) return;
  if (mesh_.HasFrontUVs()) mesh_.SetFrontUV(corner, mapping_.FrontPointToUVW(point));
  if (mesh_.HasBackUVs()) mesh_.SetBackUV(corner, mapping_.BackPointToUVW(point));
  if (mesh_.HasNormals()) mesh_.SetNormal(corner, NormalAt(point));
}

CVector3d CFaceToMesh::NormalAt(const CPoint3d& point) const {
  if (face_ == nullptr) return CVector3d();
  const auto faceNormal = face_->GetNormal();
  CVector3d normal(faceNormal.x, faceNormal.y, faceNormal.z);
  // The smoothed normal of the first use that starts at the point, when the
  // face lies in a component.
  CEdgeUse* found = nullptr;
  std::unique_ptr<CEnumEdgeUse> uses(face_->NewEdgeUseEnumerator());
  CEdgeUse* use = nullptr;
  while (found == nullptr && uses->Next(use)) {
    // A corner that matches no start vertex, as one made by an opening may, keeps the face normal.
    const CVertex* start = use != nullptr ? use->GetStartVertex() : nullptr;
    if (start != nullptr && start->GetPosition().IsWithin(point, mirova::geometry::kTolerance)) found = use;
  }
  auto* component = dynamic_cast<CComponent*>(face_->GetParent());
  if (found != nullptr && component != nullptr) {
    const CVector3d smoothed = component->GetExtraRecord()->GetNormal(found);
    // A zero vector counts as no smoothed normal, and the face normal stays.
    if (smoothed.x != 0.0 || smoothed.y != 0.0 || smoothed.z != 0.0) normal = smoothed;
  }
  return normal;
}
