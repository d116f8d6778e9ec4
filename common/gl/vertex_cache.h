// The CPU-side vertex array of the drawing code: one primitive mode, an
// interleaved float record per vertex, optional little-endian indices, the
// bounds of the positions, and the attribute helper built when it is first
// drawn (after which the cache is frozen until Clear).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/ustring.h"

namespace mirova::gl {

class SaawVertexAttribHelper;
class VertexAttribHelper;

// Flag bits of a record format; the position is always present, last.
inline constexpr uint32_t kVertexCacheNormals = 0x1;
inline constexpr uint32_t kVertexCacheColors = 0x2;
inline constexpr uint32_t kVertexCacheTextureCoordinates = 0x8;
inline constexpr uint32_t kVertexCacheScalars = 0x20;

// Index formats.
inline constexpr int32_t kVertexCacheNoIndices = 0;
inline constexpr int32_t kVertexCacheIndices16 = 1;
inline constexpr int32_t kVertexCacheIndices32 = 2;

// How the first texture coordinates of a cache were formed.
inline constexpr int32_t kTextureCoordinatesNone = 0;
// One or two components, completed to (s, 0, 1) or (s, t, 1).
inline constexpr int32_t kTextureCoordinatesCompleted = 1;
// Three given components (s, t, q).
inline constexpr int32_t kTextureCoordinatesHomogeneous = 2;

class VertexCache {
 public:
  VertexCache();
  ~VertexCache();
  VertexCache(const VertexCache&) = delete;
  VertexCache& operator=(const VertexCache&) = delete;

  // Without indices.
  void Init(uint32_t flags, uint32_t mode, bool dynamic);
  void Init(uint32_t flags, uint32_t mode, int32_t indexFormat, bool dynamic);
  // Counts to 0 and bounds emptied; the data, the indices, the vertex count
  // and the helper stay. A new stride drops the capacity so that the next
  // addition re-sizes the data for the new records.
  void Configure(uint32_t flags, uint32_t mode, int32_t indexFormat, bool dynamic);

  // Copies n floats into the record of the vertex at the component offset,
  // growing the data (4 records first, then doubling). Refused, with a log
  // line, once the helper exists. offset + n must fit one record.
  void AddVertices(const float* values, size_t n, size_t index, int32_t offset);
  // Room for exactly n records when there is less; new floats are 0.
  void Reserve(size_t n);
  // A cache of positions alone takes xyz, three floats a point, as its
  // records without a copy, in place of what it held; the bounds grow over
  // the points as AddPosition's would. Refused, with a log line, by a cache
  // with other components or with a helper.
  void TakePositions(std::vector<float> xyz);
  // The records of `other`, a cache of the same format filled record by
  // record (every component of each vertex given), added after this one's
  // as its producers would have added them one by one: the same data, the
  // same counts, the bounds grown over the positions in their order, room
  // grown as theirs grows, the texture-coordinate kind set by the first
  // coordinate. Refused, with a log line, by a cache with a helper, of
  // another format, or not filled record by record.
  bool AppendRecords(const VertexCache& other);

  // A cache of separate segments of positions alone (as an edge group's
  // lines are) may stand for some of another such cache's segments, given
  // by number, instead of holding records of its own: a large group's edges
  // filed by style would otherwise copy most of the group's points every
  // frame. The view holds no data; its vertex and position counts and its
  // bounds are those of the segments it stands for, in their order, and
  // `source` must outlive it. Refused, with a log line, by a cache with a
  // helper, when either is not such a cache, or for a number past the
  // source's segments. Clear ends the view.
  bool ViewSegments(const VertexCache& source, std::vector<uint32_t> segments);
  // Separate segments of positions alone, every record held whole, not a view.
  bool HoldsPlainSegments() const;
  bool IsSegmentView() const { return segmentSource_ != nullptr; }
  // Where the records of this cache's vertices live: the source of a view,
  // else this cache. Whoever reads records reads them there, vertex v at
  // GetSourceVertex(v).
  const VertexCache& GetRecordSource() const { return segmentSource_ != nullptr ? *segmentSource_ : *this; }
  size_t GetSourceVertex(size_t vertex) const {
    return segmentSource_ != nullptr ? 2 * size_t{segments_[vertex / 2]} + vertex % 2 : vertex;
  }
  // The floats of vertex v's record, wherever it lives; null where the
  // record is not held whole.
  const float* GetRecord(size_t vertex) const;
  // Every vertex's record is held whole where it lives: a view's source may
  // have been filled anew since.
  bool AreRecordsWhole() const;

  // The producers' operations: each writes its component into the record of
  // its own running count and advances that count. A component the record
  // format lacks is skipped. The position also grows the bounds.
  void AddPosition(float x, float y, float z);
  void AddNormal(float x, float y, float z);
  void AddColor(float r, float g, float b, float a);
  // One to three components; fewer than three are completed to (s, 0, 1) or
  // (s, t, 1). The first coordinate of the cache's life sets its kind.
  void AddTextureCoordinate(const float* values, size_t n);
  void AddScalar(float value);
  // `count` points, each three position floats and then three normal
  // floats: what AddNormal and then AddPosition of each point in turn would
  // add, in one step where the normals and positions fill whole records, so
  // that a million faces' corners are not written a float triple at a time.
  void AddPointsWithNormals(const float* points, size_t count);

  void AddIndex16(uint32_t value);
  void AddIndex32(uint32_t value);
  uint16_t GetIndex16(size_t i) const;
  uint32_t GetIndex32(size_t i) const;
  // A negative count raises std::length_error.
  void ReserveIndexBytes(int64_t count);

  // Deletes the helper, empties the bounds and the indices, and zeroes the
  // position, normal, colour, texture-coordinate and vertex counts. The
  // scalar count, the texture-coordinate kind, the format and the data
  // storage stay; refilled vertices overwrite the old values.
  void Clear();

  // Through the helper; nothing while there is none.
  void Draw(uint32_t mode, int32_t first, int32_t count);
  void DrawAll();

  bool IsConfigured() const { return configured_; }
  int32_t GetIndexFormat() const { return indexFormat_; }
  uint32_t GetMode() const { return mode_; }
  // Floats per record.
  size_t GetStride() const { return stride_; }
  int32_t GetPositionOffset() const { return positionOffset_; }
  int32_t GetNormalOffset() const { return normalOffset_; }
  int32_t GetColorOffset() const { return colorOffset_; }
  int32_t GetTextureCoordinateOffset() const { return textureCoordinateOffset_; }
  int32_t GetScalarOffset() const { return scalarOffset_; }
  size_t GetPositionCount() const { return positionCount_; }
  size_t GetNormalCount() const { return normalCount_; }
  size_t GetColorCount() const { return colorCount_; }
  size_t GetTextureCoordinateCount() const { return textureCoordinateCount_; }
  size_t GetScalarCount() const { return scalarCount_; }
  size_t GetCapacity() const { return capacity_; }
  size_t GetVertexCount() const { return vertexCount_; }
  int32_t GetTextureCoordinateKind() const { return textureCoordinateKind_; }
  void SetTextureCoordinateKind(int32_t kind) { textureCoordinateKind_ = kind; }
  const geometry::CBoundingBox3d& GetBounds() const {
    if (boundsUnsettled_) SettleBounds();
    return bounds_;
  }
  const std::vector<float>& GetData() const { return data_; }
  const std::vector<uint8_t>& GetIndexBytes() const { return indexBytes_; }
  bool IsDynamic() const { return dynamic_; }

  // The helper the drawing code built for this cache; the cache owns it.
  VertexAttribHelper* GetHelper() const { return helper_.get(); }
  void SetHelper(std::unique_ptr<VertexAttribHelper> helper);
  // The wide-line helper, made over the cache and built when the cache has
  // no helper yet; null when it holds a helper of another kind.
  SaawVertexAttribHelper* GetSaawAttribHelper();

  // The helper when it is of the program family Helper, else a new one of
  // that family, built, in its place: a cache drawn first by one family and
  // then by another must not hand the first one's helper to the second.
  template <class Helper>
  Helper* GetHelperOfFamily() {
    if (auto* helper = dynamic_cast<Helper*>(helper_.get())) return helper;
    auto helper = std::make_unique<Helper>(*this);
    helper->Build();
    Helper* result = helper.get();
    SetHelper(std::move(helper));
    return result;
  }

  const utils::mirova_ustring& GetName() const { return name_; }
  void SetName(const utils::mirova_ustring& name) { name_ = name; }

 private:
  // The bounds of the points TakePositions took or ViewSegments stands for,
  // worked out when first asked for: the frame's edge lists are drawn and
  // dropped without anyone asking, and a million edges' bounds cost their
  // frame milliseconds.
  void SettleBounds() const;
  // Room for `needed` records, grown as records added one at a time grow it.
  void GrowAsProducersWould(size_t needed);
  // Writes one component at the kind's count and advances it.
  void AddComponent(const float* values, size_t n, int32_t offset, size_t& count);

  bool configured_ = false;
  int32_t indexFormat_ = kVertexCacheIndices16;
  uint32_t mode_ = kTriangles;
  size_t stride_ = 0;
  int32_t positionOffset_ = -1;
  int32_t normalOffset_ = -1;
  int32_t colorOffset_ = -1;
  int32_t textureCoordinateOffset_ = -1;
  int32_t scalarOffset_ = -1;
  size_t positionCount_ = 0;
  size_t normalCount_ = 0;
  size_t colorCount_ = 0;
  size_t textureCoordinateCount_ = 0;
  size_t scalarCount_ = 0;
  size_t capacity_ = 0;
  size_t vertexCount_ = 0;
  int32_t textureCoordinateKind_ = kTextureCoordinatesNone;
  mutable geometry::CBoundingBox3d bounds_;
  mutable bool boundsUnsettled_ = false;
  std::vector<float> data_;
  std::vector<uint8_t> indexBytes_;
  bool dynamic_ = false;
  std::unique_ptr<VertexAttribHelper> helper_;
  utils::mirova_ustring name_;
  const VertexCache* segmentSource_ = nullptr;
  std::vector<uint32_t> segments_;
  // One past the highest segment viewed.
  size_t segmentEnd_ = 0;
};

}  // namespace mirova::gl
