/*
 * Turns scene data such as vertex caches, images, line patterns and text into device buffers and
 * textures, and lends out uniform sets by key. Code that draws asks the context's caches and pools
 * for what it needs, and on a miss the maker functions here build it from the scene object.
 * Anything dropped while earlier frames may still read it waits in a slot per frame in flight, and
 * BeginFrame empties a slot when its turn comes round again. That holds only if BeginFrame runs
 * once per frame. CreateGlobalUniformSets has to run before the first RefreshHighlightTable, which
 * binds its table to the sampler sets that exist at that moment.
 */
#include "graphics/slug/slug_resource_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/gl/vertex_cache.h"
#include "common/render_device/vertex_buffer_from_cache.h"
#include "common/utils/debug_trace.h"
#include "common/utils/gl/line_stipple_pattern.h"
#include "common/utils/image/image_rep.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "graphics/scene_graph/section_plane_display_data.h"
#include "model/components/construction_point.h"
#include "graphics/slug/slug_render_stage.h"

namespace vellomar::graphics {

namespace rd = mirova::render_device;

// --- pools ---------------------------------------------------------------------------

SlugUniformSetPool::SlugUniformSetPool(rd::IRenderDevice* device, const rd::UniformLayoutDesc& layout,
                                       uint32_t capacity)
    : device_(device), layout_(layout), capacity_(capacity), released_(device->GetFramesInFlight()) {}

// Looks without counting a use, so a caller that means to keep the set and later call Release must
// go through Take instead.
rd::IUniformSet* SlugUniformSetPool::Find(const void* key) const {
  auto it = sets_.find(key);
  return it != sets_.end() ? it->second.set : nullptr;
}

// Each successful Take has to be matched by one Release with the same key. A set handed out for a
// new key still holds whatever its last user wrote, so the caller fills it before drawing.
rd::IUniformSet* SlugUniformSetPool::Take(const void* key) {
  auto it = sets_.find(key);
  if (it != sets_.end()) {
    ++it->second.uses;
    return it->second.set;
  }
  // The capacity is the size of one allocation, not a limit on the pool: with 100, the 101st key
  // held at once brings a second allocation of 100. Null comes back when the device refuses or
  // gives an empty allocation, and the key is then not recorded, so a later call tries again.
  if (free_.empty()) {
    auto allocation = device_->CreateUniformSetAllocation(layout_, capacity_);
    if (allocation == nullptr) return nullptr;
    for (uint32_t i = 0; i < allocation->GetCount(); ++i) free_.push_back(allocation->GetSet(i));
    allocations_.push_back(std::move(allocation));
    if (free_.empty()) return nullptr;
  }
  rd::IUniformSet* set = free_.back();
  free_.pop_back();
  sets_[key] = {set, 1};
  return set;
}

// The last Release forgets the key at once but parks the set, since command lists of earlier
// frames may still refer to it. Taking the same key again in that time yields another set, which
// must be filled anew. An unknown key is ignored.
void SlugUniformSetPool::Release(const void* key) {
  auto it = sets_.find(key);
  if (it == sets_.end()) return;
  if (--it->second.uses > 0) return;
  released_[current_].push_back(it->second.set);
  sets_.erase(it);
}

// Steps to the next slot and frees what was parked there one full round ago. With three frames in
// flight, a set released in slot 1 passes slots 2 and 0 and is free again at the third call.
// Stepping first matters: emptying the slot before the step would free sets released in the frame
// just recorded.
void SlugUniformSetPool::BeginFrame() {
  current_ = (current_ + 1) % static_cast<uint32_t>(released_.size());
  free_.insert(free_.end(), released_[current_].begin(), released_[current_].end());
  released_[current_].clear();
}

// Waits for the device first, because dropping the allocations destroys sets that submitted work
// may still use. Every set handed out before is invalid afterwards, whatever its count of uses.
void SlugUniformSetPool::ReleaseAll() {
  device_->WaitIdle();
  sets_.clear();
  for (auto& slot : released_) slot.clear();
  current_ = 0;
  free_.clear();
  allocations_.clear();
}

// --- the highlight table ------------------------------------------------------------

namespace {

// Hue in degrees from 0 up to 360, saturation and value from 0 to 1 for colours in that range.
struct Hsv {
  float h = 0, s = 0, v = 0;
  bool hasHue = true;
};

Hsv ToHsv(const std::array<float, 3>& c) {
  const float r = c[0], g = c[1], b = c[2];
  const float maxValue = std::max({r, g, b});
  const float delta = maxValue - std::min({r, g, b});
  Hsv out;
  out.v = maxValue;
  // Black leaves here before the division by its zero maximum, with hue and saturation 0 and
  // hasHue still true.
  if (maxValue <= 0.0f) return out;
  out.s = delta / maxValue;
  // A grey that is not black has no hue, so it matches no hue.
  if (delta <= 0.0f) {
    out.hasHue = false;
    return out;
  }
  if (r >= g && r >= b)
    out.h = (g - b) * 60.0f / delta;
  else if (g >= b)
    out.h = (b - r) * 60.0f / delta + 120.0f;
  else
    out.h = (r - g) * 60.0f / delta + 240.0f;
  // When red is greatest and blue exceeds green the hue comes out negative: (1, 0, 0.5) gives -30,
  // which becomes 330.
  if (out.h < 0.0f) out.h += 360.0f;
  return out;
}

std::array<float, 3> FromHsv(float h, float s, float v) {
  if (s <= 0.0f) return {v, v, v};
  // A hue of exactly 360 lands in sector 6 and is folded to 0, giving the same colour as hue 0.
  // The fraction f has to be taken before the fold: 360 / 60 - 6 is 0, whereas after it f would be
  // 6.
  int sector = static_cast<int>(std::floor(h / 60.0f));
  const float f = h / 60.0f - static_cast<float>(sector);
  if (sector >= 6) sector = 0;
  const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (sector) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

}  // namespace

// Gives the colour the highlight's hue but derives saturation and value from the colour itself, so
// light and dark parts stay distinct. A mid grey of 0.5 under a red highlight gets saturation
// 0.125 + 0.5 = 0.625 and value 0.75, which is about (0.75, 0.28, 0.28).
std::array<float, 3> SmartHighlightColor(const std::array<float, 3>& color, const std::array<float, 3>& highlight) {
  const Hsv c = ToHsv(color);
  const Hsv h = ToHsv(highlight);
  // The match fades to nothing once the hues are one degree apart, so m matters only for colours
  // nearly equal to the highlight. It lowers the saturation and raises the value, which keeps such
  // a part from vanishing into its own highlight: pure red under pure red gets saturation 0.25 and
  // value 1, the pale (1, 0.75, 0.75).
  const float hueMatch = c.hasHue && h.hasHue ? std::max(0.0f, 1.0f - std::fabs(c.h - h.h)) : 0.0f;
  const float satMatch = std::max(0.0f, 1.0f - std::fabs(c.s - h.s));
  const float m = hueMatch * satMatch;
  const float newSat = std::clamp(c.s + (1 - c.s) * c.v * 0.25f + (1 - c.v) - 0.75f * m, 0.0f, 1.0f);
  const float newVal = std::clamp(c.v + 0.5f * (1 - c.v) + 0.5f * m, 0.0f, 1.0f);
  return FromHsv(std::clamp(h.h, 0.0f, 360.0f), newSat, newVal);
}

// --- images ----------------------------------------------------------------------------

SlugBgraImage ConvertToBgra8(const mirova::imageutils::ImageRep& source, uint32_t maxSide) {
  // Empty pixels are the sign of failure, for a missing or empty source as well as for a failed
  // scaling; callers test for that. A maxSide of 0 means no limit.
  SlugBgraImage out;
  if (source.GetPixels() == nullptr || source.GetWidth() <= 0 || source.GetHeight() <= 0) return out;
  const mirova::imageutils::ImageRep* image = &source;
  mirova::imageutils::ImageRep scaled;
  const auto width = static_cast<uint32_t>(source.GetWidth());
  const auto height = static_cast<uint32_t>(source.GetHeight());
  if (maxSide > 0 && (width > maxSide || height > maxSide)) {
    // One factor for both sides keeps the proportions: 8000 x 2000 under a limit of 4000 becomes
    // 4000 x 1000. The lower bound of 1 is for thin images, where 8000 x 1 would otherwise be cut
    // to a height of 0.
    const double factor = static_cast<double>(maxSide) / std::max(width, height);
    const int32_t w = std::max(1, static_cast<int32_t>(width * factor));
    const int32_t h = std::max(1, static_cast<int32_t>(height * factor));
    if (!scaled.CopyFromScaled(source, std::min<int32_t>(w, maxSide), std::min<int32_t>(h, maxSide)) ||
        scaled.GetPixels() == nullptr)
      return out;
    image = &scaled;
  }
  out.width = static_cast<uint32_t>(image->GetWidth());
  out.height = static_cast<uint32_t>(image->GetHeight());
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
  const int32_t bytesPerPixel = image->GetBytesPerPixel();
  for (uint32_t y = 0; y < out.height; ++y) {
    // Rows are fetched one by one, so padding at the end of a source row never reaches the tightly
    // packed output.
    const uint8_t* row = image->GetRow(static_cast<int32_t>(y));
    uint8_t* to = &out.pixels[static_cast<size_t>(y) * out.width * 4];
    for (uint32_t x = 0; x < out.width; ++x, to += 4) {
      const uint8_t* p = row + static_cast<size_t>(x) * bytesPerPixel;
      if (image->IsGrey() || bytesPerPixel == 1) {
        to[0] = to[1] = to[2] = p[0];
        to[3] = 255;
      } else {
        // ImageRep keeps blue first, as BGRA8 does.
        to[0] = p[0];
        to[1] = p[1];
        to[2] = p[2];
        to[3] = image->IsRGBA() ? p[3] : 255;
      }
    }
  }
  return out;
}

// --- cache factories ---------------------------------------------------------------

std::unique_ptr<rd::IVertexBuffer> MakeFaceVertexBuffer(rd::IRenderDevice* device, const mirova::gl::VertexCache* cache) {
  // A cache with both normals and coordinates is uploaded as it is. One without positions also
  // goes straight through, because there is nothing here to complete.
  if (cache == nullptr) return nullptr;
  const bool hasNormals = cache->GetNormalOffset() >= 0;
  const bool hasCoordinates = cache->GetTextureCoordinateOffset() >= 0;
  if ((hasNormals && hasCoordinates) || cache->GetPositionOffset() < 0) return rd::CreateVertexBufferFromCache(device, cache);
  // The face pipelines read a normal and three texture coordinates before
  // every position; what the cache lacks becomes (0, 0, 1).
  mirova::gl::VertexCache full;
  full.Init(mirova::gl::kVertexCacheNormals | mirova::gl::kVertexCacheTextureCoordinates, cache->GetMode(),
            cache->GetIndexFormat(), false);
  const size_t n = cache->GetVertexCount();
  full.Reserve(n);
  const std::vector<float>& data = cache->GetData();
  const size_t stride = cache->GetStride();
  static const float kDefault[3] = {0, 0, 1};
  // Stride and offsets count floats, not bytes, as they index the float data directly. The
  // vertices keep their order and number, which is why the indices further down can be copied
  // unchanged.
  for (size_t i = 0; i < n; ++i) {
    const float* record = &data[i * stride];
    const float* normal = hasNormals ? record + cache->GetNormalOffset() : kDefault;
    full.AddNormal(normal[0], normal[1], normal[2]);
    full.AddTextureCoordinate(hasCoordinates ? record + cache->GetTextureCoordinateOffset() : kDefault, 3);
    const float* position = record + cache->GetPositionOffset();
    full.AddPosition(position[0], position[1], position[2]);
  }
  const auto& indexBytes = cache->GetIndexBytes();
  if (cache->GetIndexFormat() == mirova::gl::kVertexCacheIndices32) {
    for (size_t i = 0; i < indexBytes.size() / 4; ++i) full.AddIndex32(cache->GetIndex32(i));
  } else if (cache->GetIndexFormat() == mirova::gl::kVertexCacheIndices16) {
    for (size_t i = 0; i < indexBytes.size() / 2; ++i) full.AddIndex16(cache->GetIndex16(i));
  }
  // Records whether the coordinates came from the cache or are the filled-in (0, 0, 1), which the
  // vertex data alone would not show.
  full.SetTextureCoordinateKind(hasCoordinates ? mirova::gl::kTextureCoordinatesHomogeneous
                                               : mirova::gl::kTextureCoordinatesCompleted);
  return rd::CreateVertexBufferFromCache(device, &full);
}

// Makes each construction point a segment from its start position to its own position and widens
// the segments to quads as for lines. A point without a start position becomes a segment of zero
// length with both ends at the point. Null points are skipped and leave no gap.
std::unique_ptr<rd::IVertexBuffer> MakePointVertexBuffer(rd::IRenderDevice* device, const ConstructionPointGroup* group) {
  if (group == nullptr) return nullptr;
  mirova::gl::VertexCache segments;
  segments.Init(0, mirova::gl::kLines, false);
  for (const CConstructionPoint* point : group->GetItems()) {
    if (point == nullptr) continue;
    const auto& to = point->GetPosition();
    const auto& from = point->HasFromPosition() ? point->GetFromPosition() : to;
    segments.AddPosition(static_cast<float>(from.x), static_cast<float>(from.y), static_cast<float>(from.z));
    segments.AddPosition(static_cast<float>(to.x), static_cast<float>(to.y), static_cast<float>(to.z));
  }
  std::unique_ptr<mirova::gl::VertexCache> quads = ExpandLinesToQuads(segments);
  return rd::CreateVertexBufferFromCache(device, quads.get());
}

// Lines are drawn as quads, so the buffer holds the expanded vertices and its counts differ from
// those of the cache.
std::unique_ptr<rd::IVertexBuffer> MakeLineVertexBuffer(rd::IRenderDevice* device, const mirova::gl::VertexCache* cache) {
  if (cache == nullptr) return nullptr;
  std::unique_ptr<mirova::gl::VertexCache> quads = ExpandLinesToQuads(*cache);
  return rd::CreateVertexBufferFromCache(device, quads.get());
}

std::unique_ptr<rd::ITexture> MakeAttributeTexture(rd::IRenderDevice* device, const TextureAttr* attr) {
  if (attr == nullptr || attr->image == nullptr) return nullptr;
  // Every image goes up as BGRA8: an RGB or grey image read as R8 would be
  // garbage, and an image past the device's limit is refused by it.
  SlugBgraImage image = ConvertToBgra8(*attr->image, kSlugMaxTextureSide);
  if (image.pixels.empty()) return nullptr;
  rd::TextureDesc desc;
  desc.format = rd::TextureFormat::BGRA8;
  desc.width = image.width;
  desc.height = image.height;
  desc.layers = 1;
  desc.sampleCount = 1;
  desc.depthClearValue = 1.0f;
  auto texture = device->CreateTexture(desc);
  if (texture != nullptr) texture->Upload(image.pixels.data(), 0);
  return texture;
}

// Expects width x height bytes without row padding. The callers pass a local vector that dies
// right after the call, so the upload must not keep the pointer. Null means that the device
// refused the texture.
std::unique_ptr<rd::ITexture> MakeCoverageTexture(rd::IRenderDevice* device, uint32_t width, uint32_t height,
                                                  const uint8_t* coverage) {
  rd::TextureDesc desc;
  desc.format = rd::TextureFormat::R8;
  desc.width = width;
  desc.height = height;
  desc.layers = 1;
  desc.sampleCount = 1;
  desc.depthClearValue = 1.0f;
  auto texture = device->CreateTexture(desc);
  if (texture != nullptr) texture->Upload(coverage, 0);
  return texture;
}

// Unlike an attribute image, a label past the size limit is refused and not scaled. It must have
// one byte per pixel, since its bytes are taken as coverage without conversion.
std::unique_ptr<rd::ITexture> MakeLabelTexture(rd::IRenderDevice* device, const SectionPlaneDisplayData* data) {
  const mirova::imageutils::ImageRep* image = data != nullptr ? data->labelImage.get() : nullptr;
  if (image == nullptr || !image->IsValid() || image->GetBytesPerPixel() != 1 || image->GetWidth() <= 0 ||
      image->GetHeight() <= 0 || image->GetWidth() > static_cast<int>(kSlugMaxTextureSide) ||
      image->GetHeight() > static_cast<int>(kSlugMaxTextureSide))
    return nullptr;
  const auto width = static_cast<size_t>(image->GetWidth());
  const auto height = static_cast<size_t>(image->GetHeight());
  std::vector<uint8_t> coverage(width * height);
  for (size_t y = 0; y < height; ++y)
    std::memcpy(coverage.data() + y * width, image->GetRow(static_cast<int32_t>(y)), width);
  return MakeCoverageTexture(device, static_cast<uint32_t>(width), static_cast<uint32_t>(height), coverage.data());
}

// --- the context ------------------------------------------------------------------

namespace {
// A list that is too short yields an empty layout instead of a read past its end. The empty one is
// static because a reference to it is returned.
const rd::UniformLayoutDesc& LayoutAt(const rd::UniformLayoutDescList& list, size_t index) {
  static const rd::UniformLayoutDesc empty;
  return index < list.size() ? list[index] : empty;
}
}  // namespace

// The indices select the uniform set within the shader's layout list, so they must follow the
// shaders' numbering. Both face pools share layout 2 but keep separate keys and sets. The pool of
// value sets needs only two, one for each state in SelectionSet.
SlugResourceContext::SlugResourceContext(rd::IRenderDevice* device, const rd::UniformLayoutDescList& faceLayouts,
                                         const rd::UniformLayoutDescList& edgeLayouts, bool useUniformSets)
    : device(device),
      faceVertexBuffers(device, MakeFaceVertexBuffer),
      faceSetPoolA(device, LayoutAt(faceLayouts, 2), 100),
      textures(device, MakeAttributeTexture),
      textTextures(device, nullptr),
      labelTextures(device, MakeLabelTexture),
      lineVertexBuffers(device, MakeLineVertexBuffer),
      pointVertexBuffers(device, MakePointVertexBuffer),
      lineStyleSets(device, LayoutAt(edgeLayouts, 1), 100),
      valueSets(device, LayoutAt(faceLayouts, 4), 2),
      faceSetPoolB(device, LayoutAt(faceLayouts, 2), 100),
      instanceUniforms(device, LayoutAt(faceLayouts, 5), useUniformSets ? 100 : 0),
      retiredTables_(device->GetFramesInFlight()) {}

SlugResourceContext::~SlugResourceContext() {
  fullScreenQuad.reset();
  highlightTable.reset();
  retiredTables_.clear();
  globalSamplerSets.clear();
  globalSets.clear();
}

void SlugResourceContext::BeginFrame() {
  faceVertexBuffers.BeginFrame();
  faceSetPoolA.BeginFrame();
  textures.BeginFrame();
  textTextures.BeginFrame();
  labelTextures.BeginFrame();
  lineVertexBuffers.BeginFrame();
  pointVertexBuffers.BeginFrame();
  lineStyleSets.BeginFrame();
  valueSets.BeginFrame();
  faceSetPoolB.BeginFrame();
  // The slot reached now was last filled a full round of frames ago, so the highlight tables
  // parked in it can be destroyed.
  tableSlot_ = (tableSlot_ + 1) % static_cast<uint32_t>(retiredTables_.size());
  retiredTables_[tableSlot_].clear();
}

// Empties the caches and pools but leaves the global sets, the full-screen quad and the highlight
// table in place. The pools wait for the device themselves.
void SlugResourceContext::ReleaseCachedResources() {
  faceVertexBuffers.ReleaseAll();
  faceSetPoolA.ReleaseAll();
  textures.ReleaseAll();
  textTextures.ReleaseAll();
  labelTextures.ReleaseAll();
  lineVertexBuffers.ReleaseAll();
  pointVertexBuffers.ReleaseAll();
  lineStyleSets.ReleaseAll();
  valueSets.ReleaseAll();
  faceSetPoolB.ReleaseAll();
}

// Makes one global set and one sampler set per frame in flight, so that writing the next frame's
// uniforms does not disturb a frame still being drawn. With fewer than two layouts it returns
// before touching the sets already there.
void SlugResourceContext::CreateGlobalUniformSets(rd::ShaderLibraryCache& shaderLibraries) {
  std::unique_ptr<rd::UniformLayoutDescList> layouts = shaderLibraries.CreateUniformLayouts(u"face_shader");
  if (layouts == nullptr || layouts->size() < 2) return;  // the renderer has logged the short list
  globalSets.clear();
  globalSamplerSets.clear();
  const uint32_t frames = device->GetFramesInFlight();
  for (uint32_t i = 0; i < frames; ++i) {
    auto allocation = device->CreateUniformSetAllocation((*layouts)[0], 1);
    if (allocation != nullptr)
      allocation->SetName(mirova::utils::mirova_ustring(u"GlobalUniformSetAllocation_Image") +
                          mirova::utils::mirova_ustring(std::to_string(i)));
    // A failed allocation is stored as null, so that the position in the list stays equal to the
    // frame index. GetGlobalSet checks for that null.
    globalSets.push_back(std::move(allocation));
  }
  for (uint32_t i = 0; i < frames; ++i) globalSamplerSets.push_back(device->CreateUniformSetAllocation((*layouts)[1], 1));

  mirova::gl::VertexCache quad;
  quad.Init(mirova::gl::kVertexCacheNormals | mirova::gl::kVertexCacheTextureCoordinates, mirova::gl::kTriangles,
            mirova::gl::kVertexCacheIndices16, true);
  // Each row holds a position, then three texture coordinates starting at c + 3. The corners span
  // -1 to 1, and the indices join them into the triangles 0-1-2 and 2-3-0.
  const float corners[4][6] = {{-1, -1, 0, 0, 0, 0}, {1, -1, 0, 1, 0, -1}, {1, 1, 0, 1, 1, 0}, {-1, 1, 0, 0, 1, 0}};
  for (const auto& c : corners) {
    quad.AddNormal(0, 0, -1);
    quad.AddTextureCoordinate(c + 3, 3);
    quad.AddPosition(c[0], c[1], c[2]);
  }
  for (uint32_t index : {0u, 1u, 2u, 2u, 3u, 0u}) quad.AddIndex16(index);
  fullScreenQuad = rd::CreateVertexBufferFromCache(device, &quad);
}

rd::IUniformSet* SlugResourceContext::GetGlobalSet(uint32_t frameIndex) const {
  return frameIndex < globalSets.size() && globalSets[frameIndex] != nullptr ? globalSets[frameIndex]->GetSet(0)
                                                                             : nullptr;
}

rd::IUniformSet* SlugResourceContext::GetGlobalSamplerSet(uint32_t frameIndex) const {
  return frameIndex < globalSamplerSets.size() && globalSamplerSets[frameIndex] != nullptr
             ? globalSamplerSets[frameIndex]->GetSet(0)
             : nullptr;
}

// The addresses of the two static bytes serve as keys; their contents are never read. The flag is
// written only when the set is first taken, and later calls return it through Find without raising
// the count of uses.
rd::IUniformSet* SlugResourceContext::SelectionSet(bool selected) {
  static const uint8_t kKeys[2] = {0, 1};
  const void* key = &kKeys[selected ? 1 : 0];
  if (rd::IUniformSet* found = valueSets.Find(key)) return found;
  rd::IUniformSet* set = valueSets.Take(key);
  rd::IUniformBuffer* buffer = set != nullptr ? set->GetUniformBuffer(0) : nullptr;
  if (buffer != nullptr && buffer->GetSize() >= sizeof(uint32_t)) {
    const uint32_t value = selected ? 1 : 0;
    if (void* data = buffer->Map()) std::memcpy(data, &value, sizeof(value));
    buffer->Unmap();
  }
  return set;
}

// Tabulates SmartHighlightColor for one highlight colour over a 32 x 32 x 32 grid of input
// colours, so that a lookup replaces the computation. Does nothing while the colour is unchanged
// and a table exists, which makes it cheap to call often.
void SlugResourceContext::RefreshHighlightTable(const std::array<float, 3>& color) {
  if (highlightTable != nullptr && color == highlightColor) return;
  highlightColor = color;
  rd::TextureDesc desc;
  desc.format = rd::TextureFormat::RGBA8;
  desc.width = desc.height = desc.layers = 32;
  desc.dimension = 1;
  desc.sampleCount = 1;
  desc.depthClearValue = 1.0f;
  desc.name = u"SmartHighlightLUT";
  auto table = device->CreateTexture(desc);
  if (table == nullptr) return;
  std::vector<uint8_t> texels(32 * 32 * 32 * 4);
  for (int z = 0; z < 32; ++z)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // Dividing by 31 puts the first and last texel exactly on 0 and 1. Red runs along x, green
        // along y and blue along z.
        const auto mapped = SmartHighlightColor({x / 31.0f, y / 31.0f, z / 31.0f}, color);
        // One z layer takes 32 x 32 x 4 = 4096 bytes. The texel at x 1, y 2, z 3 starts at 3 x
        // 4096 + 65 x 4 = 12548.
        uint8_t* texel = &texels[static_cast<size_t>(z) * 4096 + (y * 32 + x) * 4];
        for (int k = 0; k < 3; ++k) texel[k] = static_cast<uint8_t>(static_cast<int>(mapped[k] * 255.0f));
        texel[3] = 255;
      }
  table->Upload(texels.data(), 0);
  // Earlier frames may still sample the old table, so it is parked in the current slot until
  // BeginFrame comes round to it, not destroyed here.
  if (highlightTable != nullptr) retiredTables_[tableSlot_].push_back(std::move(highlightTable));
  highlightTable = std::move(table);
  // The samplers hold a plain pointer to the table, so every frame's set has to move to the new
  // one before the old one is destroyed.
  for (uint32_t i = 0; i < globalSamplerSets.size(); ++i) {
    rd::IUniformSet* set = GetGlobalSamplerSet(i);
    rd::ITextureSampler* sampler = set != nullptr ? set->GetSampler(0) : nullptr;
    if (sampler != nullptr) sampler->SetBinding({highlightTable.get(), 0});
  }
}

// --- stipple textures ----------------------------------------------------------------

LineStippleTextureCache::LineStippleTextureCache(rd::IRenderDevice* device) : device_(device) {
  textures_.max_load_factor(1.0f);
  textures_.reserve(8);
}

LineStippleTextureCache::~LineStippleTextureCache() = default;

// The cache owns the texture, and the pointer returned stays good while the cache lives. A failed
// texture is stored too, as null, so the same pattern, factor and scale are not tried again.
LineStippleTextureCache::Entry LineStippleTextureCache::GetTexture(const mirova::gl::LineStipplePattern& pattern,
                                                                   double factor, double scale) {
  const uint64_t key = pattern.ComputeTextureKey(factor, scale);
  auto it = textures_.find(key);
  if (it != textures_.end()) return {it->second.texture.get(), it->second.value};
  // The count is capped at 1024 while still a size_t, before it is narrowed. An empty pattern
  // reports the value 0 although its image is requested with 1 step.
  const auto steps = static_cast<int32_t>(std::min<size_t>(pattern.GetCount(), 1024));
  std::unique_ptr<mirova::imageutils::ImageRep> image = pattern.CreateTextureImage(std::max(steps, 1), 2, false);
  Stored stored;
  stored.value = steps;
  if (image != nullptr && image->GetPixels() != nullptr) {
    // One coverage byte per texel: the pattern image is opaque where drawn.
    std::vector<uint8_t> coverage(static_cast<size_t>(image->GetWidth()) * image->GetHeight());
    for (int32_t y = 0; y < image->GetHeight(); ++y)
      for (int32_t x = 0; x < image->GetWidth(); ++x)
        coverage[static_cast<size_t>(y) * image->GetWidth() + x] =
            image->GetRow(y)[static_cast<size_t>(x) * image->GetBytesPerPixel() + (image->IsRGBA() ? 3 : 0)];
    rd::TextureDesc desc;
    desc.format = rd::TextureFormat::R8;
    desc.width = static_cast<uint32_t>(image->GetWidth());
    desc.height = static_cast<uint32_t>(image->GetHeight());
    desc.layers = 1;
    desc.sampleCount = 1;
    desc.depthClearValue = 1.0f;
    stored.texture = device_->CreateTexture(desc);
    if (stored.texture != nullptr) stored.texture->Upload(coverage.data(), 0);
  }
  // The entry must be read before the move below, which leaves stored.texture null.
  Entry entry{stored.texture.get(), stored.value};
  textures_[key] = std::move(stored);
  return entry;
}

// --- text --------------------------------------------------------------------------

namespace SlugResourceCreation {

void SlugTextToImageCallback::OnImage(int32_t width, int32_t height, const uint8_t* pixels, int32_t bitsPerPixel,
                                      int32_t bytesPerRow, double /*scale*/) {
  // An image that cannot be used leaves the result untouched, so CreateTextTexture returns null
  // for it.
  if (pixels == nullptr || width <= 0 || height <= 0 || (bitsPerPixel != 24 && bitsPerPixel != 32)) return;
  const int32_t bytesPerPixel = bitsPerPixel / 8;
  // Rows may be longer than their pixels: three pixels of 24 bits need 9 bytes, and a pitch of 12
  // is accepted. A shorter pitch would make the loop read past the row.
  if (bytesPerRow < width * bytesPerPixel) return;
  std::vector<uint8_t> coverage(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * bytesPerRow;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * bytesPerPixel;
      // Coverage is inverted brightness, so dark text on a light ground comes out opaque. The
      // weights add up to 100: black gives 255, white gives 0 and a grey of 128 gives 127. The
      // fourth byte of a 32-bit pixel is ignored.
      coverage[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(255 - (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100);
    }
  }
  *result_ = MakeCoverageTexture(device_, static_cast<uint32_t>(width), static_cast<uint32_t>(height), coverage.data());
}

}  // namespace SlugResourceCreation

// The sink writes through the address of the local result, so the text must be delivered before
// DrawTextToBitmap returns.
std::unique_ptr<rd::ITexture> CreateTextTexture(rd::IRenderDevice* device, const mirova::utils::mirova_ustring& text,
                                                const TextRenderer::FontDescription& font) {
  std::unique_ptr<rd::ITexture> result;
  SlugResourceCreation::SlugTextToImageCallback sink(device, &result);
  TextRenderer::DrawTextToBitmap(text, TextRenderer::kAlignLeft, font, sink);
  return result;
}

}  // namespace vellomar::graphics
