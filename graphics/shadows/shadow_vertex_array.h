// The vertex arrays of the shadow builders: float points, a look-up table
// that shares equal points while a pass is filled, and index records of
// triangles, lines or quads; and the GPU binding that draws them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"

namespace mirova::geometry {
class CPlane3d;
class CTransform;
}  // namespace mirova::geometry

namespace vellomar::graphics {

class ShadowVertexAttribHelper;

struct ShadowVertexArrayPoint {
  float x;
  float y;
  float z;
};

struct ShadowVertexArrayTriangle {
  uint32_t index[3];
};

struct ShadowVertexArrayLine {
  uint32_t index[2];
};

// A quad (a, b, c, d) as the triangles (a, b, d) and (d, b, c).
struct ShadowVertexArrayQuadAsTris {
  uint32_t index[6];
};

class ShadowVertexArrayDrawableBase {
 public:
  ShadowVertexArrayDrawableBase();
  ShadowVertexArrayDrawableBase(const ShadowVertexArrayDrawableBase&) = delete;
  ShadowVertexArrayDrawableBase& operator=(const ShadowVertexArrayDrawableBase&) = delete;
  virtual ~ShadowVertexArrayDrawableBase();

  // Null when there are no points.
  virtual const float* GetPoints() const = 0;
  virtual size_t GetPointCount() const = 0;
  virtual int GetComponentsPerPoint() const { return 3; }
  virtual bool IsIndexed() const = 0;
  virtual size_t GetPrimitiveCount() const = 0;
  virtual int GetIndicesPerPrimitive() const = 0;
  // Null when not indexed or without records.
  virtual const uint32_t* GetIndices() const = 0;
  virtual size_t GetIndexCount() const { return GetPrimitiveCount() * static_cast<size_t>(GetIndicesPerPrimitive()); }

  // Binds the array for drawing on first use (the GL context must be
  // current); the binding lives until the array changes.
  void EnsureAttribHelper(uint32_t primitiveMode);
  ShadowVertexAttribHelper* GetAttribHelper() const { return attribHelper_.get(); }

 protected:
  void DropAttribHelper();

 private:
  std::unique_ptr<ShadowVertexAttribHelper> attribHelper_;
};

// Test hook: the next `count`-th growth of a points block or look-up table
// fails (1 = the next one); 0 switches the hook off.
void SetShadowArrayGrowthFailureForTesting(int count);

// The table size for a point capacity: about 1.5 times it, a prime.
uint64_t GetShadowLookupTableSize(uint64_t pointCapacity);
// The hash of one coordinate: FNV-1a over the float's bytes, ±0 alike.
uint64_t HashShadowCoordinate(float value);
uint64_t HashShadowPoint(const ShadowVertexArrayPoint& point);

template <class Primitive, int kIndices>
class ShadowIndexedVertexArrayBase : public ShadowVertexArrayDrawableBase {
 public:
  explicit ShadowIndexedVertexArrayBase(bool indexed) : indexed_(indexed) {}
  ~ShadowIndexedVertexArrayBase() override;

  const float* GetPoints() const override {
    return pointCount_ == 0 ? nullptr : reinterpret_cast<const float*>(points_);
  }
  size_t GetPointCount() const override { return static_cast<size_t>(pointCount_); }
  bool IsIndexed() const override { return indexed_; }
  size_t GetPrimitiveCount() const override { return primitives_.size(); }
  int GetIndicesPerPrimitive() const override { return kIndices; }
  const uint32_t* GetIndices() const override {
    return !indexed_ || primitives_.empty() ? nullptr : primitives_.front().index;
  }

  // Shares equal points (x, y and z equal as floats) while a pass is built.
  uint32_t InsertOrFindPoint(const mirova::geometry::CPoint3d& point);
  // Frees the look-up table once a pass is complete.
  void FinishBuild();
  // Empties points and records, keeping their storage; drops the binding.
  void Clear();
  // Frees every block as well.
  void Release();

  const ShadowVertexArrayPoint& GetPoint(size_t i) const { return points_[i]; }
  mirova::geometry::CPoint3d GetPoint3d(size_t i) const {
    return mirova::geometry::CPoint3d(points_[i].x, points_[i].y, points_[i].z);
  }
  uint64_t GetPointCapacity() const { return pointCapacity_; }
  uint64_t GetLookupSize() const { return lookupSize_; }
  const std::vector<Primitive>& GetPrimitives() const { return primitives_; }

 protected:
  uint32_t AppendPoint(const mirova::geometry::CPoint3d& point);
  // Grows the points to `count`, the new ones zero.
  void ResizePoints(uint64_t count);
  ShadowVertexArrayPoint& MutablePoint(size_t i) { return points_[i]; }
  // Index of the corner `k` of record `i`, in either form.
  uint32_t CornerIndex(size_t i, int k) const {
    return indexed_ ? primitives_[i].index[k] : static_cast<uint32_t>(i * kIndices + static_cast<size_t>(k));
  }
  size_t GetRecordCount() const { return indexed_ ? primitives_.size() : static_cast<size_t>(pointCount_ / kIndices); }

  std::vector<Primitive> primitives_;

 private:
  void GrowPoints(uint64_t capacity);
  void BuildTable(uint64_t capacity);
  void InsertIntoTable(uint64_t index);

  uint64_t pointCount_ = 0;
  uint64_t pointCapacity_ = 0;
  ShadowVertexArrayPoint* points_ = nullptr;
  uint64_t lookupSize_ = 0;
  uint64_t lookupCapacity_ = 0;
  uint64_t* lookup_ = nullptr;
  bool indexed_;
};

class ShadowVertexArrayLines;

class ShadowVertexArrayTriangles : public ShadowIndexedVertexArrayBase<ShadowVertexArrayTriangle, 3> {
 public:
  explicit ShadowVertexArrayTriangles(bool indexed = true) : ShadowIndexedVertexArrayBase(indexed) {}

  void AddTriangle(const mirova::geometry::CPoint3d& p0, const mirova::geometry::CPoint3d& p1,
                   const mirova::geometry::CPoint3d& p2);
  void GetTriangle(size_t i, mirova::geometry::CPoint3d& p0, mirova::geometry::CPoint3d& p1,
                   mirova::geometry::CPoint3d& p2) const;
  size_t GetTriangleCount() const { return GetRecordCount(); }
  // Every triangle of source with its corners transformed, reversed when flip.
  void AppendTransformed(const ShadowVertexArrayTriangles& source, const mirova::geometry::CTransform& transform,
                         bool flip);
  // The parts of this array's triangles on the front side of an
  // axis-aligned plane into output; triangles in the plane are dropped and
  // other planes add nothing.
  void AddClippedAbovePlane(const mirova::geometry::CPlane3d& plane, ShadowVertexArrayTriangles& output) const;
};

class ShadowVertexArrayLines : public ShadowIndexedVertexArrayBase<ShadowVertexArrayLine, 2> {
 public:
  explicit ShadowVertexArrayLines(bool indexed = true) : ShadowIndexedVertexArrayBase(indexed) {}

  void AddLine(const mirova::geometry::CPoint3d& p0, const mirova::geometry::CPoint3d& p1);
  void GetLine(size_t i, mirova::geometry::CPoint3d& p0, mirova::geometry::CPoint3d& p1) const;
  size_t GetLineCount() const { return GetRecordCount(); }
  // The parts of this array's lines on the front side of the plane into
  // output; lines in the plane are dropped.
  void AddClippedAbovePlane(const mirova::geometry::CPlane3d& plane, ShadowVertexArrayLines& output) const;
};

// point + direction x ((height - point.z) / direction.z): where the line
// along the direction meets z = height.
mirova::geometry::CPoint3d ProjectAlongDirection(const mirova::geometry::CPoint3d& point, double height,
                                                 const mirova::geometry::CVector3d& direction);

// Quads stored as two triangles. A side quad of a shadow volume is added
// with its upper corners only (upper0, lower0, lower1, upper1 with the
// lower ones unknown); extrusion fills the lower corners in.
class ShadowVertexArrayQuadsAsTris : public ShadowIndexedVertexArrayBase<ShadowVertexArrayQuadAsTris, 6> {
 public:
  static constexpr uint32_t kNoCorner = 0xFFFFFFFFu;

  explicit ShadowVertexArrayQuadsAsTris(bool indexed = true) : ShadowIndexedVertexArrayBase(indexed) {}

  void AddQuad(const mirova::geometry::CPoint3d& a, const mirova::geometry::CPoint3d& b,
               const mirova::geometry::CPoint3d& c, const mirova::geometry::CPoint3d& d);
  size_t GetQuadCount() const { return GetRecordCount(); }
  void AddSideQuad(const mirova::geometry::CPoint3d& upper0, const mirova::geometry::CPoint3d& upper1);
  // Indexed: doubles the points (the lower copy of point i is i + n) and
  // points every side quad's lower corners there; answers n. Not indexed:
  // the point count.
  int32_t PrepareExtrusion();
  // The lower corners from the upper ones, onto z = height along the
  // direction; nothing for n < 1 or an n the points do not hold.
  void Extrude(int32_t n, const mirova::geometry::CVector3d& direction, double height);
  void GetQuad(size_t i, mirova::geometry::CPoint3d& upper0, mirova::geometry::CPoint3d& lower0,
               mirova::geometry::CPoint3d& lower1, mirova::geometry::CPoint3d& upper1) const;
};

extern template class ShadowIndexedVertexArrayBase<ShadowVertexArrayTriangle, 3>;
extern template class ShadowIndexedVertexArrayBase<ShadowVertexArrayLine, 2>;
extern template class ShadowIndexedVertexArrayBase<ShadowVertexArrayQuadAsTris, 6>;

}  // namespace vellomar::graphics
