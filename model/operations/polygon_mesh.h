// The indexed polygon mesh of the kernel: points merged within the model
// tolerance, polygons as lists of signed 1-based point numbers, and optional
// per-point texture coordinates for both sides and normals.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"

namespace mirova::geometry {

class CTransform;

// A corner holds k or -k for point k; the mesh keeps the sign it was given
// (callers mark edges with it) and resolves a corner by its absolute value.
// The per-point arrays run ahead of the points after Reserve: entry k - 1
// belongs to point k, entries past the point count to no point yet.
class CPolygonMesh {
 public:
  // Fixed at construction.
  enum Flags : uint32_t { kFrontUVs = 1, kBackUVs = 2, kNormals = 4 };

  explicit CPolygonMesh(int flags = 0) : flags_(static_cast<uint32_t>(flags)) {}
  virtual ~CPolygonMesh() = default;
  CPolygonMesh(const CPolygonMesh&) = delete;
  CPolygonMesh& operator=(const CPolygonMesh&) = delete;

  uint32_t GetFlags() const { return flags_; }
  bool HasFrontUVs() const { return (flags_ & kFrontUVs) != 0; }
  bool HasBackUVs() const { return (flags_ & kBackUVs) != 0; }
  bool HasNormals() const { return (flags_ & kNormals) != 0; }

  // Room for n more points and p more triangles; the per-point arrays the
  // flags ask for grow by n zero entries. Negative counts count as 0.
  void Reserve(int pointCount, int polygonCount);

  // The number of an equal point already held (strictly within the model
  // tolerance), or of the point appended. A linear search.
  int AddPoint(const CPoint3d& point);
  // 0 when no point is equal.
  int FindPoint(const CPoint3d& point) const;
  // Unchecked: |k| must name a point.
  CPoint3d& PointAt(int k) { return points_[Slot(k)]; }
  const CPoint3d& PointAt(int k) const { return points_[Slot(k)]; }
  void SetPoint(int k, const CPoint3d& point) { points_[Slot(k)] = point; }

  // Every corner is checked before anything is stored: fewer than three
  // corners, a corner 0 or one beyond the points give 0 and change nothing.
  // Otherwise the number of polygons.
  int AddPolygon(int count, const int* corners);
  // The points are merged or appended; corners positive.
  int AddPolygonFromPoints(int count, const CPoint3d* points);

  int GetPointCount() const { return static_cast<int>(points_.size()); }
  int GetPolygonCount() const { return static_cast<int>(polygonStarts_.size()); }
  // Unchecked: p in 1..polygon count, c in 1..its size.
  int GetPolygonSize(int p) const;
  int GetPolygonPointIndex(int p, int c) const { return polygonIndices_[static_cast<size_t>(polygonStarts_[p - 1] + c - 1)]; }
  CPoint3d GetPolygonPoint(int p, int c) const { return PointAt(GetPolygonPointIndex(p, c)); }

  // (u, v, q) as x, y, z; the texture position is (u / q, v / q). Entry
  // |k| - 1 is overwritten when it exists, else the value is appended. The
  // setters and UV getters ignore the flags.
  void SetFrontUV(int k, const CPoint3d& uvq) { SetEntry(frontUVs_, k, uvq); }
  void SetBackUV(int k, const CPoint3d& uvq) { SetEntry(backUVs_, k, uvq); }
  void SetNormal(int k, const CVector3d& normal) { SetEntry(normals_, k, normal); }
  // Zero outside the arrays.
  CPoint3d GetFrontUV(int k) const { return GetEntry(frontUVs_, k); }
  CPoint3d GetBackUV(int k) const { return GetEntry(backUVs_, k); }
  // Zero unless the mesh keeps normals.
  CVector3d GetNormal(int k) const { return HasNormals() ? GetEntry(normals_, k) : CVector3d(); }

  // Points as points, normals as planes through the origin (so through the
  // inverse transpose); texture coordinates stay.
  void Transform(const CTransform& transform);

  const std::vector<CPoint3d>& GetPoints() const { return points_; }
  const std::vector<CPoint3d>& GetFrontUVs() const { return frontUVs_; }
  const std::vector<CPoint3d>& GetBackUVs() const { return backUVs_; }
  const std::vector<CVector3d>& GetNormals() const { return normals_; }
  const std::vector<int32_t>& GetPolygonStarts() const { return polygonStarts_; }
  const std::vector<int32_t>& GetPolygonIndices() const { return polygonIndices_; }

 private:
  static size_t Slot(int k) { return static_cast<size_t>(k < 0 ? -static_cast<int64_t>(k) : k) - 1; }
  template <class T>
  static void SetEntry(std::vector<T>& array, int k, const T& value) {
    const int64_t m = k < 0 ? -static_cast<int64_t>(k) : k;
    if (m >= 1 && static_cast<size_t>(m) <= array.size())
      array[static_cast<size_t>(m - 1)] = value;
    else
      array.push_back(value);
  }
  template <class T>
  static T GetEntry(const std::vector<T>& array, int k) {
    const int64_t m = k < 0 ? -static_cast<int64_t>(k) : k;
    if (m < 1 || static_cast<size_t>(m) > array.size()) return T();
    return array[static_cast<size_t>(m - 1)];
  }

  std::vector<CPoint3d> points_;
  uint32_t flags_;
  std::vector<CPoint3d> frontUVs_;
  std::vector<CPoint3d> backUVs_;
  std::vector<CVector3d> normals_;
  std::vector<int32_t> polygonStarts_;
  std::vector<int32_t> polygonIndices_;
};

}  // namespace mirova::geometry
