/*
 * Stores shadow geometry as float points plus index records, merging equal points through a hash
 * table with linear probing while geometry is added. The Add methods route corners through
 * InsertOrFindPoint in indexed arrays and through AppendPoint otherwise, where corner order alone
 * forms the primitives. FinishBuild frees the table; a later insert rebuilds it from the stored
 * points. Side quads need a set order: AddSideQuad for the upper corners, PrepareExtrusion once,
 * then Extrude, which can run again for another height or light. The GPU binding is built from the
 * raw point and index pointers, so Clear and Extrude drop it.
 */
#include "graphics/shadows/shadow_vertex_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/gl/triangle_clipper.h"
#include "graphics/shadows/shadow_vertex_attrib_helper.h"

namespace vellomar::graphics {

using mirova::geometry::CPoint3d;

namespace {

int gShadowArrayGrowthFailureCountdown = 0;

// Reallocation that the test hook can make fail.
void* ShadowVertexArrayRealloc(void* block, size_t bytes) {
  if (gShadowArrayGrowthFailureCountdown > 0 && --gShadowArrayGrowthFailureCountdown == 0) return nullptr;
  return std::realloc(block, bytes);
}

bool ShadowVertexArrayIsPrime(uint64_t n) {
  if (n < 2) return false;
  if (n % 2 == 0) return n == 2;
  for (uint64_t d = 3; d * d <= n; d += 2)
    if (n % d == 0) return false;
  return true;
}

ShadowVertexArrayPoint ShadowVertexArrayToFloats(const CPoint3d& p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// Exact comparison without tolerance: points merge when their coordinates agree after narrowing to
// float. NaN equals nothing, so a point with a NaN coordinate is stored anew on each insert.
bool ShadowVertexArrayEqual(const ShadowVertexArrayPoint& a, const ShadowVertexArrayPoint& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace

void SetShadowArrayGrowthFailureForTesting(int count) { gShadowArrayGrowthFailureCountdown = count; }

// The result exceeds the capacity, so a table built for it keeps an empty slot even when the
// points are full, and that slot ends an unsuccessful probe. Capacity 1 gives 2, 2 gives 3, 4
// gives 6 and hence 7, 8 gives 12 and hence 13.
uint64_t GetShadowLookupTableSize(uint64_t pointCapacity) {
  if (3 * pointCapacity < 6) return 2;
  const uint64_t s = 3 * pointCapacity / 2;
  if (s == 3) return 3;
  if (s == 4 || s == 5) return 5;
  uint64_t p = s;
  while (!ShadowVertexArrayIsPrime(p)) ++p;
  return p;
}

uint64_t HashShadowCoordinate(float value) {
  // The two zeros differ in their sign bit but are equal to ShadowVertexArrayEqual; with different
  // hashes a probe could start elsewhere and store the point twice.
  if (value == 0.0f) value = 0.0f;  // -0 hashes as +0
  unsigned char bytes[sizeof(float)];
  std::memcpy(bytes, &value, sizeof(float));
  uint64_t h = 14695981039346656037ull;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

// The shifts make coordinate order matter; a plain XOR would cancel equal coordinates and give (1,
// 2, 0) and (2, 1, 0) the same hash.
uint64_t HashShadowPoint(const ShadowVertexArrayPoint& point) {
  uint64_t h = HashShadowCoordinate(point.x);
  h ^= HashShadowCoordinate(point.y) + 0x9e3779b9ull + (h << 6) + (h >> 2);
  h ^= HashShadowCoordinate(point.z) + 0x9e3779b9ull + (h << 6) + (h >> 2);
  return h;
}

// --- drawable base -------------------------------------------------------------

ShadowVertexArrayDrawableBase::ShadowVertexArrayDrawableBase() = default;
ShadowVertexArrayDrawableBase::~ShadowVertexArrayDrawableBase() = default;

void ShadowVertexArrayDrawableBase::DropAttribHelper() { attribHelper_.reset(); }

// A second call returns at once even with another primitiveMode, so the mode of the first call
// holds until DropAttribHelper.
void ShadowVertexArrayDrawableBase::EnsureAttribHelper(uint32_t primitiveMode) {
  if (attribHelper_ != nullptr) return;
  const size_t stride = static_cast<size_t>(GetComponentsPerPoint()) * sizeof(float);
  if (IsIndexed())
    attribHelper_ = std::make_unique<ShadowVertexAttribHelper>(primitiveMode, GetPointCount(), stride, GetPoints(),
                                                               GetIndexCount(), GetIndices());
  else
    attribHelper_ = std::make_unique<ShadowVertexAttribHelper>(primitiveMode, GetPointCount(), stride, GetPoints(),
                                                               0, nullptr);
  attribHelper_->Build();
}

ShadowVertexAttribHelper::ShadowVertexAttribHelper(uint32_t mode, size_t vertexCount, size_t stride,
                                                   const float* vertexData, size_t indexCount,
                                                   const uint32_t* indexData)
    : VertexAttribHelper(mode, vertexCount, stride, vertexData, indexCount, indexData) {
  position_.SetArray(0, static_cast<int32_t>(stride));
  AddAttribute(&position_);
}

ShadowVertexAttribHelper::~ShadowVertexAttribHelper() = default;

// --- indexed array --------------------------------------------------------------

template <class Primitive, int kIndices>
ShadowIndexedVertexArrayBase<Primitive, kIndices>::~ShadowIndexedVertexArrayBase() {
  std::free(points_);
  std::free(lookup_);
}

// Grows but does not shrink. Members change after the reallocation has succeeded, so a thrown
// bad_alloc leaves the old block, its contents and the capacity as they were.
template <class Primitive, int kIndices>
void ShadowIndexedVertexArrayBase<Primitive, kIndices>::GrowPoints(uint64_t capacity) {
  if (capacity <= pointCapacity_) return;
  if (capacity > SIZE_MAX / sizeof(ShadowVertexArrayPoint)) throw std::bad_alloc();
  void* grown = ShadowVertexArrayRealloc(points_, static_cast<size_t>(capacity) * sizeof(ShadowVertexArrayPoint));
  if (grown == nullptr) throw std::bad_alloc();
  points_ = static_cast<ShadowVertexArrayPoint*>(grown);
  std::memset(points_ + pointCapacity_, 0,
              static_cast<size_t>(capacity - pointCapacity_) * sizeof(ShadowVertexArrayPoint));
  pointCapacity_ = capacity;
}

// Refills the whole table from the points, since a slot is the hash modulo lookupSize_ and moves
// when the size changes. A slot holds the point index plus one, leaving 0 to mean empty. The
// capacity passed must be at least pointCount_, or InsertIntoTable could run out of empty slots
// and loop for ever.
template <class Primitive, int kIndices>
void ShadowIndexedVertexArrayBase<Primitive, kIndices>::BuildTable(uint64_t capacity) {
  const uint64_t size = GetShadowLookupTableSize(capacity);
  if (size > lookupCapacity_) {
    if (size > SIZE_MAX / sizeof(uint64_t)) throw std::bad_alloc();
    void* grown = ShadowVertexArrayRealloc(lookup_, static_cast<size_t>(size) * sizeof(uint64_t));
    if (grown == nullptr) throw std::bad_alloc();
    lookup_ = static_cast<uint64_t*>(grown);
    lookupCapacity_ = size;
  }
  std::memset(lookup_, 0, static_cast<size_t>(lookupCapacity_) * sizeof(uint64_t));
  lookupSize_ = size;
  for (uint64_t i = 0; i < pointCount_; ++i) InsertIntoTable(i);
}

template <class Primitive, int kIndices>
void ShadowIndexedVertexArrayBase<Primitive, kIndices>::InsertIntoTable(uint64_t index) {
  uint64_t slot = HashShadowPoint(points_[index]) % lookupSize_;
  while (lookup_[slot] != 0) slot = (slot + 1) % lookupSize_;
  lookup_[slot] = index + 1;
}

template <class Primitive, int kIndices>
uint32_t ShadowIndexedVertexArrayBase<Primitive, kIndices>::InsertOrFindPoint(const CPoint3d& point) {
  if (pointCapacity_ == 0) {
    GrowPoints(2);
    BuildTable(2);
  } else if (lookup_ == nullptr || lookupSize_ == 0) {
    // FinishBuild frees the table but keeps the points, so a further insert rebuilds it here and
    // still finds the points already stored.
    BuildTable(pointCapacity_);
  }
  // Growth comes before the search because rebuilding the table moves the slots; it can therefore
  // happen for a point that turns out to exist. With 2 points in a capacity of 2, the next insert
  // raises the capacity to 4 and the table to 7.
  if (pointCount_ == pointCapacity_) {
    GrowPoints(2 * pointCount_);
    BuildTable(pointCapacity_);
  }
  const ShadowVertexArrayPoint p = ShadowVertexArrayToFloats(point);
  uint64_t slot = HashShadowPoint(p) % lookupSize_;
  while (lookup_[slot] != 0) {
    const uint64_t index = lookup_[slot] - 1;
    if (ShadowVertexArrayEqual(points_[index], p)) return static_cast<uint32_t>(index);
    slot = (slot + 1) % lookupSize_;
  }
  points_[pointCount_] = p;
  lookup_[slot] = ++pointCount_;
  return static_cast<uint32_t>(pointCount_ - 1);
}

template <class Primitive, int kIndices>
uint32_t ShadowIndexedVertexArrayBase<Primitive, kIndices>::AppendPoint(const CPoint3d& point) {
  if (pointCount_ == pointCapacity_) GrowPoints(pointCapacity_ == 0 ? 1 : 2 * pointCapacity_);
  points_[pointCount_] = ShadowVertexArrayToFloats(point);
  return static_cast<uint32_t>(pointCount_++);
}

// New points are not entered in the look-up table and may equal one another; PrepareExtrusion
// depends on this, as the lower copy of point i must sit at i + n.
template <class Primitive, int kIndices>
void ShadowIndexedVertexArrayBase<Primitive, kIndices>::ResizePoints(uint64_t count) {
  GrowPoints(count);
  for (uint64_t i = pointCount_; i < count; ++i) points_[i] = ShadowVertexArrayPoint{0.0f, 0.0f, 0.0f};
  pointCount_ = count;
}

template <class Primitive, int kIndices>
void ShadowIndexedVertexArrayBase<Primitive, kIndices>::FinishBuild() {
  std::free(lookup_);
  lookup_ = nullptr;
  lookupSize_ = 0;
  lookupCapacity_ = 0;
}

template <class Primitive, int kIndices>
void ShadowIndexedVertexArrayBase<Primitive, kIndices>::Clear() {
  pointCount_ = 0;
  if (points_ != nullptr) std::memset(points_, 0, static_cast<size_t>(pointCapacity_) * sizeof(ShadowVertexArrayPoint));
  FinishBuild();
  primitives_.clear();
  DropAttribHelper();
}

// Clear comes first so that the GPU binding, built from points_, is gone before the block is
// freed.
template <class Primitive, int kIndices>
void ShadowIndexedVertexArrayBase<Primitive, kIndices>::Release() {
  Clear();
  std::free(points_);
  points_ = nullptr;
  pointCapacity_ = 0;
  std::vector<Primitive>().swap(primitives_);
}

template class ShadowIndexedVertexArrayBase<ShadowVertexArrayTriangle, 3>;
template class ShadowIndexedVertexArrayBase<ShadowVertexArrayLine, 2>;
template class ShadowIndexedVertexArrayBase<ShadowVertexArrayQuadAsTris, 6>;

// --- triangles -----------------------------------------------------------------

void ShadowVertexArrayTriangles::AddTriangle(const CPoint3d& p0, const CPoint3d& p1, const CPoint3d& p2) {
  if (!IsIndexed()) {
    AppendPoint(p0);
    AppendPoint(p1);
    AppendPoint(p2);
    return;
  }
  // A braced list is evaluated left to right, so new points get their indices in corner order.
  ShadowVertexArrayTriangle record{{InsertOrFindPoint(p0), InsertOrFindPoint(p1), InsertOrFindPoint(p2)}};
  primitives_.push_back(record);
}

void ShadowVertexArrayTriangles::GetTriangle(size_t i, CPoint3d& p0, CPoint3d& p1, CPoint3d& p2) const {
  p0 = GetPoint3d(CornerIndex(i, 0));
  p1 = GetPoint3d(CornerIndex(i, 1));
  p2 = GetPoint3d(CornerIndex(i, 2));
}

// Flipping reverses the corner order and thereby the winding. The source must be a different
// array: its count is read on every turn and would grow with each added triangle.
void ShadowVertexArrayTriangles::AppendTransformed(const ShadowVertexArrayTriangles& source,
                                                   const mirova::geometry::CTransform& transform, bool flip) {
  CPoint3d a, b, c;
  for (size_t i = 0; i < source.GetTriangleCount(); ++i) {
    source.GetTriangle(i, a, b, c);
    a = transform.TransformPoint(a);
    b = transform.TransformPoint(b);
    c = transform.TransformPoint(c);
    if (flip)
      AddTriangle(c, b, a);
    else
      AddTriangle(a, b, c);
  }
}

namespace {

// The clip axis of an axis-aligned plane: 0 x, 1 y, 2 z; -1 for any other.
int ShadowVertexArrayClipAxis(const mirova::geometry::CPlane3d& plane) {
  // The positive axes alone match. A plane facing down, normal (0, 0, -1), gives -1, and
  // AddClippedAbovePlane then leaves the output untouched.
  const mirova::geometry::CUnitVector3d normal = plane.GetNormal();
  if (normal == mirova::geometry::CUnitVector3d(0.0, 0.0, 1.0)) return 2;
  if (normal == mirova::geometry::CUnitVector3d(0.0, 1.0, 0.0)) return 1;
  if (normal == mirova::geometry::CUnitVector3d(1.0, 0.0, 0.0)) return 0;
  return -1;
}

}  // namespace

void ShadowVertexArrayTriangles::AddClippedAbovePlane(const mirova::geometry::CPlane3d& plane,
                                                      ShadowVertexArrayTriangles& output) const {
  const int axis = ShadowVertexArrayClipAxis(plane);
  if (axis < 0) return;
  std::vector<CPoint3d> points;
  std::vector<mirova::geometry::TriangleIndices> pieces;
  // On such a plane the equation reduces to coordinate = -d: the plane z = 5 has d = -5 and is
  // clipped at 5.
  const std::vector<mirova::geometry::AxisClipPlane> planes{mirova::geometry::AxisClipPlane(true, -plane.d, axis)};
  CPoint3d a, b, c;
  for (size_t i = 0; i < GetTriangleCount(); ++i) {
    GetTriangle(i, a, b, c);
    if (a.IsOnPlane(plane) && b.IsOnPlane(plane) && c.IsOnPlane(plane)) continue;
    points.clear();
    pieces.clear();
    mirova::geometry::TriangleClipper clipper(points, planes);
    clipper.Clip(clipper.AddTriangle(a, b, c), pieces);
    for (const mirova::geometry::TriangleIndices& t : pieces) output.AddTriangle(points[t.i0], points[t.i1], points[t.i2]);
  }
}

// --- lines ----------------------------------------------------------------------

void ShadowVertexArrayLines::AddLine(const CPoint3d& p0, const CPoint3d& p1) {
  if (!IsIndexed()) {
    AppendPoint(p0);
    AppendPoint(p1);
    return;
  }
  ShadowVertexArrayLine record{{InsertOrFindPoint(p0), InsertOrFindPoint(p1)}};
  primitives_.push_back(record);
}

void ShadowVertexArrayLines::GetLine(size_t i, CPoint3d& p0, CPoint3d& p1) const {
  p0 = GetPoint3d(CornerIndex(i, 0));
  p1 = GetPoint3d(CornerIndex(i, 1));
}

void ShadowVertexArrayLines::AddClippedAbovePlane(const mirova::geometry::CPlane3d& plane,
                                                  ShadowVertexArrayLines& output) const {
  CPoint3d p, q;
  for (size_t i = 0; i < GetLineCount(); ++i) {
    GetLine(i, p, q);
    if (p.IsOnPlane(plane) && q.IsOnPlane(plane)) continue;
    const double dp = plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
    const double dq = plane.a * q.x + plane.b * q.y + plane.c * q.z + plane.d;
    if (dp < 0.0 && dq < 0.0) continue;
    if (dp < 0.0 || dq < 0.0) {
      // One distance is negative and the other is not, so the divisor is not zero. With dp = -1
      // and dq = 3, t is 0.25: the crossing lies a quarter of the way from p to q and replaces p.
      // If the other end lies exactly on the plane, the line shrinks to that point.
      const double t = dp / (dp - dq);
      const CPoint3d crossing(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t);
      (dp < 0.0 ? p : q) = crossing;
    }
    output.AddLine(p, q);
  }
}

// --- quads ----------------------------------------------------------------------

void ShadowVertexArrayQuadsAsTris::AddQuad(const CPoint3d& a, const CPoint3d& b, const CPoint3d& c,
                                           const CPoint3d& d) {
  if (!IsIndexed()) {
    for (const CPoint3d* p : {&a, &b, &d, &d, &b, &c}) AppendPoint(*p);
    return;
  }
  const uint32_t ia = InsertOrFindPoint(a), ib = InsertOrFindPoint(b), ic = InsertOrFindPoint(c),
                 id = InsertOrFindPoint(d);
  primitives_.push_back(ShadowVertexArrayQuadAsTris{{ia, ib, id, id, ib, ic}});
}

// direction.z must not be zero. From (0, 0, 10) along (1, 0, -2) to height 0, t is -10 / -2 = 5
// and the result is (5, 0, 0). A height on the other side gives a negative t.
CPoint3d ProjectAlongDirection(const CPoint3d& point, double height, const mirova::geometry::CVector3d& direction) {
  const double t = (height - point.z) / direction.z;
  return CPoint3d(point.x + direction.x * t, point.y + direction.y * t, point.z + direction.z * t);
}

// Positions 1, 4 and 5 stand for lower0, lower0 and lower1. In an indexed array they hold
// kNoCorner, which is no valid point index, so it must not be drawn or read by GetQuad before
// PrepareExtrusion.
void ShadowVertexArrayQuadsAsTris::AddSideQuad(const CPoint3d& upper0, const CPoint3d& upper1) {
  if (!IsIndexed()) {
    const CPoint3d zero(0.0, 0.0, 0.0);
    for (const CPoint3d* p : {&upper0, &zero, &upper1, &upper1, &zero, &zero}) AppendPoint(*p);
    return;
  }
  const uint32_t a = InsertOrFindPoint(upper0), b = InsertOrFindPoint(upper1);
  primitives_.push_back(ShadowVertexArrayQuadAsTris{{a, kNoCorner, b, b, kNoCorner, kNoCorner}});
}

int32_t ShadowVertexArrayQuadsAsTris::PrepareExtrusion() {
  const uint64_t n = GetPointCount();
  if (!IsIndexed()) return static_cast<int32_t>(n);
  // Keeps the doubled count, at most 0x7FFFFFFE, inside int32_t and the 32-bit indices.
  if (n > 0x3FFFFFFFu) throw std::bad_alloc();
  ResizePoints(2 * n);
  const auto shift = static_cast<uint32_t>(n);
  for (ShadowVertexArrayQuadAsTris& q : primitives_) {
    // kNoCorner marks side quads still to be completed; quads from AddQuad are left alone. A
    // second call would double the points again but find no marks, leaving the side quads at the
    // old offset. With n = 4, upper corners 1 and 2 become (1, 5, 2, 2, 5, 6).
    if (q.index[1] != kNoCorner) continue;
    const uint32_t a = q.index[0], b = q.index[2];
    q = ShadowVertexArrayQuadAsTris{{a, a + shift, b, b, a + shift, b + shift}};
  }
  return static_cast<int32_t>(n);
}

// Reads upper corners and writes lower ones, so it can be repeated with another height or
// direction without error building up.
void ShadowVertexArrayQuadsAsTris::Extrude(int32_t n, const mirova::geometry::CVector3d& direction, double height) {
  const auto count = static_cast<uint64_t>(n);
  if (n < 1 || count > GetPointCount()) return;
  DropAttribHelper();
  if (IsIndexed()) {
    if (2 * count > GetPointCount()) return;
    for (uint64_t i = 0; i < count; ++i) {
      const CPoint3d lower = ProjectAlongDirection(GetPoint3d(i), height, direction);
      MutablePoint(i + count) = ShadowVertexArrayToFloats(lower);
    }
    return;
  }
  // Here n just guards the call: every quad is rewritten, six points apiece, with lower0 going to
  // both of its triangles.
  for (size_t q = 0; q < GetQuadCount(); ++q) {
    const ShadowVertexArrayPoint lower0 = ShadowVertexArrayToFloats(ProjectAlongDirection(GetPoint3d(6 * q), height, direction));
    const ShadowVertexArrayPoint lower1 =
        ShadowVertexArrayToFloats(ProjectAlongDirection(GetPoint3d(6 * q + 2), height, direction));
    MutablePoint(6 * q + 1) = lower0;
    MutablePoint(6 * q + 4) = lower0;
    MutablePoint(6 * q + 5) = lower1;
  }
}

// Position 5 is the one place that holds the third corner, hence the order 0, 1, 5, 2. A quad from
// AddQuad comes back as a, b, c, d.
void ShadowVertexArrayQuadsAsTris::GetQuad(size_t i, CPoint3d& upper0, CPoint3d& lower0, CPoint3d& lower1,
                                           CPoint3d& upper1) const {
  upper0 = GetPoint3d(CornerIndex(i, 0));
  lower0 = GetPoint3d(CornerIndex(i, 1));
  lower1 = GetPoint3d(CornerIndex(i, 5));
  upper1 = GetPoint3d(CornerIndex(i, 2));
}

}  // namespace vellomar::graphics
