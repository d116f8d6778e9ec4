// GPU objects the renderer shares among its stages: caches of objects made
// from scene-graph data, pools of uniform sets, the per-frame global sets
// with the full-screen quad, the highlight colour table, the stipple
// textures and the text-to-texture sink. Objects given up during a frame
// stay alive until the same frame slot comes round again.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/render_device/render_device.h"
#include "common/render_device/shader_library_cache.h"
#include "common/utils/text_renderer.h"
#include "graphics/slug/slug_uniform_stacks.h"

class CText;
namespace mirova::gl {
class LineStipplePattern;
class VertexCache;
}  // namespace mirova::gl
namespace mirova::imageutils {
class ImageRep;
}

namespace vellomar::graphics {

class ConstructionPointGroup;
struct SectionPlaneDisplayData;
struct TextureAttr;

// Objects made on demand from a key, retired into the current frame slot.
template <class Key, class Object>
class SlugGpuObjectCache {
 public:
  using Factory = std::function<std::unique_ptr<Object>(mirova::render_device::IRenderDevice*, const Key*)>;

  SlugGpuObjectCache(mirova::render_device::IRenderDevice* device, Factory factory)
      : device_(device), factory_(std::move(factory)), retired_(device->GetFramesInFlight()) {
    map_.max_load_factor(1.0f);
    map_.reserve(8);
  }

  Object* Find(const Key* key) const {
    auto it = map_.find(key);
    return it != map_.end() ? it->second.get() : nullptr;
  }
  // Made by the factory on a miss; null without a factory.
  Object* Get(const Key* key) {
    if (Object* found = Find(key)) return found;
    if (!factory_) return nullptr;
    std::unique_ptr<Object> made = factory_(device_, key);
    Object* result = made.get();
    if (made != nullptr) map_[key] = std::move(made);
    return result;
  }
  Object* Insert(const Key* key, std::unique_ptr<Object> object) {
    Retire(key);
    Object* result = object.get();
    map_[key] = std::move(object);
    return result;
  }
  void Retire(const Key* key) {
    auto it = map_.find(key);
    if (it == map_.end()) return;
    retired_[current_].push_back(std::move(it->second));
    map_.erase(it);
  }
  void BeginFrame() {
    current_ = (current_ + 1) % static_cast<uint32_t>(retired_.size());
    retired_[current_].clear();
  }
  void ReleaseAll() {
    device_->WaitIdle();
    map_.clear();
    for (auto& slot : retired_) slot.clear();
    current_ = 0;
  }
  size_t Size() const { return map_.size(); }
  size_t RetiredCount() const {
    size_t n = 0;
    for (const auto& slot : retired_) n += slot.size();
    return n;
  }

 private:
  mirova::render_device::IRenderDevice* device_;
  Factory factory_;
  std::unordered_map<const Key*, std::unique_ptr<Object>> map_;
  std::vector<std::vector<std::unique_ptr<Object>>> retired_;
  uint32_t current_ = 0;
};

// Uniform sets handed out per key and recycled one frame cycle after release.
class SlugUniformSetPool {
 public:
  SlugUniformSetPool(mirova::render_device::IRenderDevice* device, const mirova::render_device::UniformLayoutDesc& layout,
                     uint32_t capacity);

  mirova::render_device::IUniformSet* Find(const void* key) const;
  // The key's set (one more use), or the last free one, growing the pool by
  // `capacity` sets when none is free.
  mirova::render_device::IUniformSet* Take(const void* key);
  // One use less; the last release moves the set into the current slot.
  void Release(const void* key);
  void BeginFrame();
  void ReleaseAll();
  size_t AllocationCount() const { return allocations_.size(); }
  size_t FreeCount() const { return free_.size(); }

 private:
  struct Entry {
    mirova::render_device::IUniformSet* set = nullptr;
    uint32_t uses = 0;
  };
  mirova::render_device::IRenderDevice* device_;
  mirova::render_device::UniformLayoutDesc layout_;
  uint32_t capacity_;
  std::vector<std::unique_ptr<mirova::render_device::IUniformSetAllocation>> allocations_;
  std::unordered_map<const void*, Entry> sets_;
  std::vector<mirova::render_device::IUniformSet*> free_;
  std::vector<std::vector<mirova::render_device::IUniformSet*>> released_;
  uint32_t current_ = 0;
};

// The colour the highlight table maps `color` to (red, green, blue in 0..1).
std::array<float, 3> SmartHighlightColor(const std::array<float, 3>& color, const std::array<float, 3>& highlight);

// The pixels of an image as BGRA8 rows without padding, scaled down to fit
// `maxSide` when larger; empty for an image without pixels.
struct SlugBgraImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};
SlugBgraImage ConvertToBgra8(const mirova::imageutils::ImageRep& image, uint32_t maxSide);

// The largest texture side every device takes.
inline constexpr uint32_t kSlugMaxTextureSide = 16384;

using SlugVertexBufferCache = SlugGpuObjectCache<mirova::gl::VertexCache, mirova::render_device::IVertexBuffer>;

class SlugResourceContext {
 public:
  // The layouts are those of "face_shader" (at least seven) and
  // "edge_shader" (at least five); the renderer checks their number.
  SlugResourceContext(mirova::render_device::IRenderDevice* device,
                      const mirova::render_device::UniformLayoutDescList& faceLayouts,
                      const mirova::render_device::UniformLayoutDescList& edgeLayouts, bool useUniformSets);
  ~SlugResourceContext();
  SlugResourceContext(const SlugResourceContext&) = delete;
  SlugResourceContext& operator=(const SlugResourceContext&) = delete;

  void BeginFrame();
  void ReleaseCachedResources();
  // One frame and one sampler set per frame slot, and the full-screen quad.
  void CreateGlobalUniformSets(mirova::render_device::ShaderLibraryCache& shaderLibraries);
  // Rebuilt only when the colour changes; the old table is retired into the
  // current slot, since a frame still in flight may sample it.
  void RefreshHighlightTable(const std::array<float, 3>& color);

  mirova::render_device::IUniformSet* GetGlobalSet(uint32_t frameIndex) const;
  mirova::render_device::IUniformSet* GetGlobalSamplerSet(uint32_t frameIndex) const;
  mirova::render_device::ITexture* GetHighlightTable() const { return highlightTable.get(); }
  // The selection-state set of the one-byte key 1 (selected) or 0, holding
  // that value; made on first use.
  mirova::render_device::IUniformSet* SelectionSet(bool selected);

  mirova::render_device::IRenderDevice* device;
  SlugVertexBufferCache faceVertexBuffers;
  SlugUniformSetPool faceSetPoolA;
  SlugGpuObjectCache<TextureAttr, mirova::render_device::ITexture> textures;
  SlugGpuObjectCache<CText, mirova::render_device::ITexture> textTextures;
  // The coverage textures of the section planes' labels.
  SlugGpuObjectCache<SectionPlaneDisplayData, mirova::render_device::ITexture> labelTextures;
  SlugVertexBufferCache lineVertexBuffers;
  SlugGpuObjectCache<ConstructionPointGroup, mirova::render_device::IVertexBuffer> pointVertexBuffers;
  SlugUniformSetPool lineStyleSets;
  SlugUniformSetPool valueSets;
  SlugUniformSetPool faceSetPoolB;
  InstanceUniformsStack instanceUniforms;
  std::vector<std::unique_ptr<mirova::render_device::IUniformSetAllocation>> globalSets;
  std::vector<std::unique_ptr<mirova::render_device::IUniformSetAllocation>> globalSamplerSets;
  std::unique_ptr<mirova::render_device::ITexture> highlightTable;
  std::array<float, 3> highlightColor{};
  std::unique_ptr<mirova::render_device::IVertexBuffer> fullScreenQuad;

 private:
  std::vector<std::vector<std::unique_ptr<mirova::render_device::ITexture>>> retiredTables_;
  uint32_t tableSlot_ = 0;
};

// Factories of the caches.
std::unique_ptr<mirova::render_device::IVertexBuffer> MakeFaceVertexBuffer(
    mirova::render_device::IRenderDevice* device, const mirova::gl::VertexCache* cache);
std::unique_ptr<mirova::render_device::IVertexBuffer> MakeLineVertexBuffer(
    mirova::render_device::IRenderDevice* device, const mirova::gl::VertexCache* cache);
// One segment quad per point, from its first position (or itself) to its position.
std::unique_ptr<mirova::render_device::IVertexBuffer> MakePointVertexBuffer(
    mirova::render_device::IRenderDevice* device, const ConstructionPointGroup* group);
std::unique_ptr<mirova::render_device::ITexture> MakeAttributeTexture(mirova::render_device::IRenderDevice* device,
                                                                      const TextureAttr* attr);
// An R8 texture of one coverage byte a texel, rows tight.
std::unique_ptr<mirova::render_device::ITexture> MakeCoverageTexture(mirova::render_device::IRenderDevice* device,
                                                                     uint32_t width, uint32_t height,
                                                                     const uint8_t* coverage);
// An R8 coverage texture of the label image (one byte a pixel, rows as
// stored); null without a label.
std::unique_ptr<mirova::render_device::ITexture> MakeLabelTexture(mirova::render_device::IRenderDevice* device,
                                                                  const SectionPlaneDisplayData* data);

class LineStippleTextureCache {
 public:
  struct Entry {
    mirova::render_device::ITexture* texture = nullptr;
    int32_t value = 0;
  };
  explicit LineStippleTextureCache(mirova::render_device::IRenderDevice* device);
  ~LineStippleTextureCache();
  Entry GetTexture(const mirova::gl::LineStipplePattern& pattern, double factor, double scale);

 private:
  struct Stored {
    std::unique_ptr<mirova::render_device::ITexture> texture;
    int32_t value = 0;
  };
  mirova::render_device::IRenderDevice* device_;
  std::unordered_map<uint64_t, Stored> textures_;
};

namespace SlugResourceCreation {

// Turns a rasterised text (dark on light) into an 8-bit coverage texture.
class SlugTextToImageCallback : public QdFontUtils::TextToImageCallback {
 public:
  SlugTextToImageCallback(mirova::render_device::IRenderDevice* device,
                          std::unique_ptr<mirova::render_device::ITexture>* result)
      : device_(device), result_(result) {}
  void OnImage(int32_t width, int32_t height, const uint8_t* pixels, int32_t bitsPerPixel, int32_t bytesPerRow,
               double scale) override;

 private:
  mirova::render_device::IRenderDevice* device_;
  std::unique_ptr<mirova::render_device::ITexture>* result_;
};

}  // namespace SlugResourceCreation

std::unique_ptr<mirova::render_device::ITexture> CreateTextTexture(mirova::render_device::IRenderDevice* device,
                                                                   const mirova::utils::mirova_ustring& text,
                                                                   const TextRenderer::FontDescription& font);

}  // namespace vellomar::graphics
