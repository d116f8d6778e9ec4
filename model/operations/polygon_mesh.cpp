/*
 * Builds a polygon mesh from shared points and moves it by a transform. AddPoint merges a point
 * with an earlier one within the tolerance, and polygons keep their corners as point numbers in
 * one flat array, with a second array marking where each polygon starts. Points and polygons are
 * numbered from 1, which leaves 0 to mean not found or refused.
 */
#include "model/operations/polygon_mesh.h"

#include <algorithm>

#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"

namespace mirova::geometry {

void CPolygonMesh::Reserve(int pointCount, int polygonCount) {
  const size_t n = static_cast<size_t>(std::max(pointCount, 0));
  const size_t p = static_cast<size_t>(std::max(polygonCount, 0));
  points_.reserve(points_.size() + n);
  polygonStarts_.reserve(polygonStarts_.size() + p);
  polygonIndices_.reserve(polygonIndices_.size() + 3 * p);
  if (HasFrontUVs()) frontUVs_.resize(frontUVs_.size() + n);
  if (HasBackUVs()) backUVs_.resize(backUVs_.size() + n);
  if (HasNormals()) normals_.resize(normals_.size() + n);
}

int CPolygonMesh::FindPoint(const CPoint3d& point) const {
  for (size_t i = 0; i < points_.size(); ++i) {
    if (points_[i].IsWithin(point, kTolerance)) return static_cast<int>(i + 1);
  }
  return 0;
}

int CPolygonMesh::AddPoint(const CPoint3d& point) {
  if (const int found = FindPoint(point)) return found;
  points_.push_back(point);
  return GetPointCount();
}

int CPolygonMesh::AddPolygon(int count, const int* corners) {
  if (count < 3 || corners == nullptr) return 0;
  // Held in 64 bits, because negating the smallest int would overflow in 32. All corners are
  // checked before anything is appended, so a refused polygon leaves the mesh as it was.
  const int64_t limit = GetPointCount();
  for (int i = 0; i < count; ++i) {
    const int64_t m = corners[i] < 0 ? -static_cast<int64_t>(corners[i]) : corners[i];
    if (m == 0 || m > limit) return 0;
  }
  polygonStarts_.push_back(static_cast<int32_t>(polygonIndices_.size()));
  polygonIndices_.insert(polygonIndices_.end(), corners, corners + count);
  return GetPolygonCount();
}

int CPolygonMesh::AddPolygonFromPoints(int count, const CPoint3d* points) {
  if (count < 3 || points == nullptr) return 0;
  polygonStarts_.push_back(static_cast<int32_t>(polygonIndices_.size()));
  // Coincident points share a number, but each corner is still stored.
  for (int i = 0; i < count; ++i) polygonIndices_.push_back(AddPoint(points[i]));
  return GetPolygonCount();
}

int CPolygonMesh::GetPolygonSize(int p) const {
  const int32_t start = polygonStarts_[static_cast<size_t>(p - 1)];
  // A triangle and then a quad have starts 0 and 3 among 7 indices: polygon 1 has 3 - 0 corners,
  // and the last, with no next start, has 7 - 3.
  if (p < GetPolygonCount()) return polygonStarts_[static_cast<size_t>(p)] - start;
  return static_cast<int>(polygonIndices_.size()) - start;
}

void CPolygonMesh::Transform(const CTransform& transform) {
  for (CPoint3d& point : points_) transform.TransformPointInPlace(point);
  for (CVector3d& normal : normals_) {
    // A normal is the plane it is normal to: it follows the inverse
    // transpose, which keeps it perpendicular under non-uniform scaling.
    CPlane3d plane(normal.x, normal.y, normal.z, 0.0);
    transform.TransformPlaneInPlace(plane);
    // The plane's offset is not read back, so a translation leaves the normal alone.
    normal = CVector3d(plane.a, plane.b, plane.c);
  }
}

}  // namespace mirova::geometry
