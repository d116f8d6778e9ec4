/*
 * Gathers vertices as interleaved float records and draws them through an attribute helper.
 * Configure fixes the record's layout; after that each component keeps its own count, which picks
 * the record its next value goes to. Once a helper exists the records are frozen, since it may
 * point into them, until the helper goes. A cache of positions alone can also take a whole array,
 * or view chosen segments of another cache without copying them. Both leave the bounds to be
 * worked out later, and whatever adds positions after that settles them first.
 */
#include "common/gl/vertex_cache.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

#include "common/gl/log_printf.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/vertex_attrib_helper.h"
#include "common/utils/large_blocks.h"
#include "common/utils/parallel_parts.h"

namespace mirova::gl {

VertexCache::VertexCache() = default;
// Destroys the helper too, which deletes its GL objects, so the context must be current if one was
// built.
VertexCache::~VertexCache() = default;

void VertexCache::Init(uint32_t flags, uint32_t mode, bool dynamic) {
  Configure(flags, mode, kVertexCacheNoIndices, dynamic);
}

void VertexCache::Init(uint32_t flags, uint32_t mode, int32_t indexFormat, bool dynamic) {
  Configure(flags, mode, indexFormat, dynamic);
}

void VertexCache::Configure(uint32_t flags, uint32_t mode, int32_t indexFormat, bool dynamic) {
  mode_ = mode;
  indexFormat_ = indexFormat;
  positionCount_ = normalCount_ = colorCount_ = textureCoordinateCount_ = scalarCount_ = 0;
  int32_t next = 0;
  // Gives each present component the next free floats and an absent one -1. Normals with texture
  // coordinates give offsets 0 and 3, position 6 and a stride of 9 floats. Position comes last, so
  // it sits at 0 only in a cache of positions alone.
  const auto place = [&next](bool present, int32_t floats) {
    if (!present) return -1;
    const int32_t offset = next;
    next += floats;
    return offset;
  };
  normalOffset_ = place((flags & kVertexCacheNormals) != 0, 3);
  colorOffset_ = place((flags & kVertexCacheColors) != 0, 4);
  textureCoordinateOffset_ = place((flags & kVertexCacheTextureCoordinates) != 0, 3);
  scalarOffset_ = place((flags & kVertexCacheScalars) != 0, 1);
  positionOffset_ = place(true, 3);
  const size_t stride = static_cast<size_t>(next);
  bounds_ = geometry::CBoundingBox3d();
  boundsUnsettled_ = false;
  dynamic_ = dynamic;
  configured_ = true;
  // Capacity counts records, not floats, so it means nothing under another stride; with the same
  // stride the storage is used again.
  if (stride != stride_) capacity_ = 0;
  stride_ = stride;
}

void VertexCache::AddVertices(const float* values, size_t n, size_t index, int32_t offset) {
  // A helper over this cache holds a pointer to the records, and growing the vector could move
  // them.
  if (helper_ != nullptr) {
    LogPrintf("Can't add additional data after a VAH has been constructed.\n");
    return;
  }
  assert(offset >= 0 && static_cast<size_t>(offset) + n <= stride_);
  // Record 9 in an empty cache takes the capacity from 0 to 4, 8 and then 16.
  while (capacity_ <= index) {
    if (capacity_ == 0) {
      capacity_ = 4;
      data_.resize(4 * stride_);
    } else {
      Reserve(2 * capacity_);
    }
  }
  std::copy(values, values + n, data_.begin() + static_cast<ptrdiff_t>(index * stride_ + static_cast<size_t>(offset)));
  // The vertex count follows the component that is furthest ahead; the others catch up in the same
  // records.
  vertexCount_ = std::max(vertexCount_, index + 1);
}

void VertexCache::Reserve(size_t n) {
  if (capacity_ >= n) return;
  capacity_ = n;
  // A million faces' corners take tens of megabytes of fresh pages: made on
  // the cores before the zeros go in, not by the zeros on this thread.
  if (data_.capacity() < n * stride_) {
    data_.reserve(n * stride_);
    utils::MakePagesInParts(data_.data() + data_.size(), (data_.capacity() - data_.size()) * sizeof(float));
  }
  data_.resize(n * stride_);
}

void VertexCache::TakePositions(std::vector<float> xyz) {
  if (helper_ != nullptr || stride_ != 3 || positionOffset_ != 0) {
    LogPrintf("Only a cache of positions alone, with no VAH yet, takes them whole.\n");
    return;
  }
  // Floats left over after the last full point are dropped: 10 floats give 3 points.
  const size_t points = xyz.size() / 3;
  xyz.resize(3 * points);
  data_ = std::move(xyz);
  capacity_ = vertexCount_ = positionCount_ = points;
  segmentSource_ = nullptr;
  std::vector<uint32_t>().swap(segments_);
  bounds_ = geometry::CBoundingBox3d();
  boundsUnsettled_ = true;
}

void VertexCache::SettleBounds() const {
  boundsUnsettled_ = false;
  bounds_ = geometry::CBoundingBox3d();
  // Millions of points: a part at a time on the cores, the parts' boxes
  // then joined, which gives the box one pass would.
  const std::vector<float>& data = GetRecordSource().data_;
  const float* points = data.data();
  // Counts segments for a view and points otherwise. Points are read as bare xyz triples because
  // the two methods that leave the bounds unsettled both require a stride of 3.
  const size_t count = segmentSource_ != nullptr ? segments_.size() : std::min(vertexCount_, data.size() / 3);
  constexpr size_t kPointsPerItem = 16;
  const size_t parts = utils::ParallelPartsFor(count / kPointsPerItem);
  std::vector<geometry::CBoundingBox3d> partBounds(parts);
  utils::RunParallelParts(parts, [&](size_t part) {
    geometry::CBoundingBox3d& box = partBounds[part];
    // Neighbouring parts share a boundary, so nothing is missed or read twice: 100 items in 3
    // parts split at 33 and 66. Each part writes only its own box and needs no lock.
    for (size_t i = count * part / parts; i < count * (part + 1) / parts; ++i) {
      if (segmentSource_ == nullptr) {
        box.AddCoordinates(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
        continue;
      }
      // A source filled anew since holds fewer segments, perhaps.
      if (6 * size_t{segments_[i]} + 6 > data.size()) continue;
      // A segment is two xyz points, 6 floats, so segment 2 starts at float 12.
      const float* p = points + 6 * size_t{segments_[i]};
      box.AddCoordinates(p[0], p[1], p[2]);
      box.AddCoordinates(p[3], p[4], p[5]);
    }
  });
  for (const geometry::CBoundingBox3d& box : partBounds) bounds_.Add(box);
}

bool VertexCache::HoldsPlainSegments() const {
  // A cache that is itself a view does not qualify, so views do not chain.
  return mode_ == kLines && stride_ == 3 && positionOffset_ == 0 && data_.size() >= 3 * vertexCount_ &&
         segmentSource_ == nullptr;
}

bool VertexCache::ViewSegments(const VertexCache& source, std::vector<uint32_t> segments) {
  // One past the highest segment used: segments 0 and 4 give 5, so the source needs at least 10
  // vertices.
  const size_t end = segments.empty() ? 0 : size_t{*std::max_element(segments.begin(), segments.end())} + 1;
  if (helper_ != nullptr || !source.HoldsPlainSegments() || mode_ != kLines || stride_ != 3 || positionOffset_ != 0 ||
      end > source.GetVertexCount() / 2) {
    LogPrintf("Only a cache of plain segments, with no VAH yet, views another's segments.\n");
    return false;
  }
  bounds_ = geometry::CBoundingBox3d();
  boundsUnsettled_ = true;
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<float>().swap(data_);
  capacity_ = 0;
  vertexCount_ = positionCount_ = 2 * segments.size();
  segments_ = std::move(segments);
  // Kept by pointer and not owned: the source must outlive this view.
  segmentSource_ = &source;
  segmentEnd_ = end;
  return true;
}

bool VertexCache::AreRecordsWhole() const {
  if (segmentSource_ == nullptr) return data_.size() >= vertexCount_ * stride_;
  // The source may have been refilled since the view was made, so its form and length are tested
  // again.
  return segmentSource_->HoldsPlainSegments() && segmentEnd_ <= segmentSource_->GetVertexCount() / 2;
}

const float* VertexCache::GetRecord(size_t vertex) const {
  if (vertex >= vertexCount_) return nullptr;
  const VertexCache& source = GetRecordSource();
  // For a view the vertex number is first turned into one of the source's, and the range test is
  // made against the source's data.
  const size_t at = GetSourceVertex(vertex) * source.stride_;
  return at + source.stride_ <= source.data_.size() ? source.data_.data() + at : nullptr;
}

bool VertexCache::AppendRecords(const VertexCache& other) {
  // True when every present component was given for every vertex. With 4 normals but 3 positions,
  // the next position would belong to an old record, and a block copy would misplace it.
  const auto filledByRecord = [](const VertexCache& cache) {
    const size_t n = cache.vertexCount_;
    const auto matches = [n](int32_t offset, size_t count) { return offset < 0 ? count == 0 : count == n; };
    return matches(cache.positionOffset_, cache.positionCount_) && matches(cache.normalOffset_, cache.normalCount_) &&
           matches(cache.colorOffset_, cache.colorCount_) &&
           matches(cache.textureCoordinateOffset_, cache.textureCoordinateCount_) &&
           matches(cache.scalarOffset_, cache.scalarCount_);
  };
  if (helper_ != nullptr || other.stride_ != stride_ || other.positionOffset_ != positionOffset_ ||
      other.normalOffset_ != normalOffset_ || other.colorOffset_ != colorOffset_ ||
      other.textureCoordinateOffset_ != textureCoordinateOffset_ || other.scalarOffset_ != scalarOffset_ ||
      !filledByRecord(*this) || !filledByRecord(other)) {
    LogPrintf("Only records of the same format, given whole, are appended to a cache without a VAH.\n");
    return false;
  }
  const size_t added = other.vertexCount_;
  if (added == 0) return true;
  const size_t needed = vertexCount_ + added;
  GrowAsProducersWould(needed);
  // Taken after the growth, which may move the storage if a cache is appended to itself.
  const auto first = other.data_.begin();
  std::copy(first, first + static_cast<ptrdiff_t>(added * stride_),
            data_.begin() + static_cast<ptrdiff_t>(vertexCount_ * stride_));
  if (positionOffset_ >= 0) {
    // Settling starts from an empty box, so done later it would discard what is added here. The
    // vertex count is still the old one, so it covers just the earlier records.
    if (boundsUnsettled_) SettleBounds();
    for (size_t i = 0; i < added; ++i) {
      const float* p = other.data_.data() + i * stride_ + positionOffset_;
      bounds_.AddCoordinates(p[0], p[1], p[2]);
    }
  }
  // A kind that is already set stays; only a cache without one takes the other's.
  if (textureCoordinateKind_ == kTextureCoordinatesNone && textureCoordinateOffset_ >= 0)
    textureCoordinateKind_ = other.textureCoordinateKind_;
  const auto advance = [added](int32_t offset, size_t& count) {
    if (offset >= 0) count += added;
  };
  advance(positionOffset_, positionCount_);
  advance(normalOffset_, normalCount_);
  advance(colorOffset_, colorCount_);
  advance(textureCoordinateOffset_, textureCoordinateCount_);
  advance(scalarOffset_, scalarCount_);
  vertexCount_ = needed;
  return true;
}

void VertexCache::AddComponent(const float* values, size_t n, int32_t offset, size_t& count) {
  if (offset < 0) return;
  // A frozen cache keeps its counts as well as its data.
  const bool frozen = helper_ != nullptr;
  // The component's count is the index of the record to write.
  AddVertices(values, n, count, offset);
  if (!frozen) ++count;
}

void VertexCache::AddPosition(float x, float y, float z) {
  // The box grows only when the position will really be stored, so a frozen cache keeps its
  // bounds.
  if (helper_ == nullptr && positionOffset_ >= 0) {
    if (boundsUnsettled_) SettleBounds();
    bounds_.AddCoordinates(x, y, z);
  }
  const float values[3] = {x, y, z};
  AddComponent(values, 3, positionOffset_, positionCount_);
}

void VertexCache::AddNormal(float x, float y, float z) {
  const float values[3] = {x, y, z};
  AddComponent(values, 3, normalOffset_, normalCount_);
}

void VertexCache::AddColor(float r, float g, float b, float a) {
  const float values[4] = {r, g, b, a};
  AddComponent(values, 4, colorOffset_, colorCount_);
}

void VertexCache::AddTextureCoordinate(const float* values, size_t n) {
  if (n == 0) return;
  // Missing values are completed: (s) becomes (s, 0, 1) and (s, t) becomes (s, t, 1). Values past
  // the third are ignored.
  float stq[3] = {values[0], n > 1 ? values[1] : 0.0f, n > 2 ? values[2] : 1.0f};
  // The first coordinate stored decides the kind; later ones do not change it.
  if (textureCoordinateKind_ == kTextureCoordinatesNone && helper_ == nullptr && textureCoordinateOffset_ >= 0) {
    textureCoordinateKind_ = n >= 3 ? kTextureCoordinatesHomogeneous : kTextureCoordinatesCompleted;
  }
  AddComponent(stq, 3, textureCoordinateOffset_, textureCoordinateCount_);
}

// Ends at the capacity that adding one by one would reach: 10 records from empty give 16, and 8
// give exactly 8.
void VertexCache::GrowAsProducersWould(size_t needed) {
  // The room the producers would have ended with: 4 records first, then doubling.
  while (capacity_ < needed) {
    if (capacity_ == 0) {
      capacity_ = 4;
      data_.resize(4 * stride_);
    } else {
      Reserve(2 * capacity_);
    }
  }
}

void VertexCache::AddPointsWithNormals(const float* points, size_t count) {
  // Each point is 6 floats, position then normal. Whole records can be written only while both
  // counts are level with the vertex count; otherwise each value goes in by its own count.
  if (helper_ != nullptr || normalOffset_ < 0 || normalCount_ != vertexCount_ || positionCount_ != vertexCount_) {
    for (const float* point = points; point != points + 6 * count; point += 6) {
      AddNormal(point[3], point[4], point[5]);
      AddPosition(point[0], point[1], point[2]);
    }
    return;
  }
  if (count == 0) return;
  const size_t needed = vertexCount_ + count;
  GrowAsProducersWould(needed);
  if (boundsUnsettled_) SettleBounds();
  // Taken only after the growth, which may move the storage.
  float* record = data_.data() + vertexCount_ * stride_;
  for (const float* point = points; point != points + 6 * count; point += 6, record += stride_) {
    std::copy(point + 3, point + 6, record + normalOffset_);
    std::copy(point, point + 3, record + positionOffset_);
    bounds_.AddCoordinates(point[0], point[1], point[2]);
  }
  normalCount_ = positionCount_ = vertexCount_ = needed;
}

void VertexCache::AddScalar(float value) { AddComponent(&value, 1, scalarOffset_, scalarCount_); }

void VertexCache::AddIndex16(uint32_t value) {
  // Low byte first, whatever the processor's byte order; bits above 16 are lost, so 70000 is
  // stored as 4464.
  indexBytes_.push_back(static_cast<uint8_t>(value));
  indexBytes_.push_back(static_cast<uint8_t>(value >> 8));
}

void VertexCache::AddIndex32(uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) indexBytes_.push_back(static_cast<uint8_t>(value >> shift));
}

uint16_t VertexCache::GetIndex16(size_t i) const {
  assert(2 * i + 2 <= indexBytes_.size());
  return static_cast<uint16_t>(indexBytes_[2 * i] | (indexBytes_[2 * i + 1] << 8));
}

uint32_t VertexCache::GetIndex32(size_t i) const {
  assert(4 * i + 4 <= indexBytes_.size());
  uint32_t value = 0;
  // Starts from the highest byte, undoing the order AddIndex32 wrote; i counts indices, not bytes.
  for (int k = 3; k >= 0; --k) value = (value << 8) | indexBytes_[4 * i + static_cast<size_t>(k)];
  return value;
}

void VertexCache::ReserveIndexBytes(int64_t count) {
  // Cast to size_t, a negative count would become a huge one. The count is in bytes: 100 indices
  // of 32 bits need 400.
  if (count < 0) throw std::length_error("negative index byte count");
  indexBytes_.reserve(static_cast<size_t>(count));
}

void VertexCache::Clear() {
  // Dropping the helper ends the freeze. The float storage and its capacity stay for the next
  // filling.
  helper_.reset();
  segmentSource_ = nullptr;
  std::vector<uint32_t>().swap(segments_);
  bounds_ = geometry::CBoundingBox3d();
  boundsUnsettled_ = false;
  indexBytes_.clear();
  positionCount_ = normalCount_ = colorCount_ = textureCoordinateCount_ = 0;
  vertexCount_ = 0;
}

void VertexCache::Draw(uint32_t mode, int32_t first, int32_t count) {
  if (helper_ != nullptr) helper_->Draw(mode, first, count);
}

void VertexCache::DrawAll() {
  if (helper_ != nullptr) helper_->DrawAll();
}

// Does not build the helper, and an unbuilt VertexAttribHelper draws nothing. A non-null one
// freezes the records.
void VertexCache::SetHelper(std::unique_ptr<VertexAttribHelper> helper) { helper_ = std::move(helper); }

SaawVertexAttribHelper* VertexCache::GetSaawAttribHelper() {
  if (!helper_) {
    auto helper = std::make_unique<SaawVertexAttribHelper>(*this);
    helper->Build();
    helper_ = std::move(helper);
  }
  // Null when the cache already holds a helper of another type; that one is kept, not replaced.
  return dynamic_cast<SaawVertexAttribHelper*>(helper_.get());
}

}  // namespace mirova::gl
