// Test doubles of the Slug tests: a null device with chosen capabilities,
// frames in flight and type, a surface of a given size, and the trace of a
// tracing device read back by trace_decode.py.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/render_device/null/null_render_device.h"
#include "common/render_device/presentable_surface.h"
#include "common/render_device/tracing/tracing_render_device.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics::slugtest {

namespace rd = mirova::render_device;

class FakeDevice : public rd::NullRenderDevice {
 public:
  FakeDevice(uint32_t frames, rd::DeviceCapabilities caps, rd::RenderDeviceType type = rd::RenderDeviceType::Null,
             bool throwOnInitialize = false)
      : NullRenderDevice(frames), caps_(caps), type_(type), throwOnInitialize_(throwOnInitialize) {}
  const rd::DeviceCapabilities* GetCapabilities() const override { return &caps_; }
  rd::RenderDeviceType GetType() const override { return type_; }
  // Both arguments are ignored: GetCapabilities keeps returning what the constructor was given,
  // even after initialization.
  void Initialize(const rd::DeviceCapabilities&, const rd::DeviceCapabilities&) override {
    if (throwOnInitialize_) throw std::runtime_error("Require SSBO, but it is not supported on the platform!");
  }

 private:
  rd::DeviceCapabilities caps_;
  rd::RenderDeviceType type_;
  bool throwOnInitialize_;
};

// Starts from the defaults of DeviceCapabilities, so a capability not set here keeps its default
// value.
inline rd::DeviceCapabilities SecondaryListCaps() {
  rd::DeviceCapabilities caps;
  caps.secondaryCommandLists = true;
  caps.uniformValues = true;
  caps.persistentUniformBindings = true;
  return caps;
}

// Textures that keep what is uploaded to them, and a count of the living ones.
class KeepingTexture : public rd::ITexture {
 public:
  // The counter is borrowed and must be non-null, since the destructor writes to it as well.
  KeepingTexture(const rd::TextureDesc& desc, int* alive) : desc_(desc), alive_(alive) { ++*alive_; }
  ~KeepingTexture() override { --*alive_; }
  const rd::TextureDesc& GetDesc() const override { return desc_; }
  uint64_t GetDataSize() const override { return bytes.size(); }
  void Upload(const void* texels, uint32_t) override {
    // Bytes per texel, with 4 for formats other than R8 and RG8. A 4 x 2 RG8 texture of dimension
    // 0 keeps 2 * 4 * 2 * 1 = 16 bytes.
    const size_t texel = desc_.format == rd::TextureFormat::R8 ? 1 : desc_.format == rd::TextureFormat::RG8 ? 2 : 4;
    // The layer count matters only when the dimension is not 0; otherwise one layer is read
    // whatever the description says.
    const size_t layers = desc_.dimension != 0 ? desc_.layers : 1;
    const auto* from = static_cast<const uint8_t*>(texels);
    // Replaces the previous upload as a whole. The source must hold that many bytes without gaps
    // between rows, as the second argument is not used.
    bytes.assign(from, from + texel * desc_.width * desc_.height * layers);
  }
  // The destination needs room for GetDataSize() bytes; before the first upload that is 0 and
  // nothing is written.
  void Readback(void* destination) override { std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(destination)); }
  std::vector<uint8_t> bytes;

 private:
  rd::TextureDesc desc_;
  int* alive_;
};

class KeepingDevice : public FakeDevice {
 public:
  explicit KeepingDevice(uint32_t frames) : FakeDevice(frames, rd::DeviceCapabilities{}) {}
  std::unique_ptr<rd::ITexture> CreateTexture(const rd::TextureDesc& desc) override {
    auto texture = std::make_unique<KeepingTexture>(desc, &aliveTextures);
    // A borrowed pointer to the newest texture. The caller owns the texture, so this is valid only
    // until the caller destroys it.
    last = texture.get();
    return texture;
  }
  std::unique_ptr<rd::IVertexBuffer> CreateVertexBuffer(const rd::VertexBufferDesc& desc) override {
    const auto* from = static_cast<const uint8_t*>(desc.vertexData);
    // A description without vertex data leaves the copy empty instead of reading from null.
    lastVertices.assign(from, from + (from != nullptr ? desc.vertexStride * desc.vertexCount : 0));
    lastStride = desc.vertexStride;
    lastIndexCount = desc.indexCount;
    return FakeDevice::CreateVertexBuffer(desc);
  }
  // The floats of the last vertex buffer's vertices.
  std::vector<float> LastVertexFloats() const {
    // Four bytes make one float and a shorter tail is dropped: 26 bytes give 6 floats. Copying
    // with memcpy avoids reading the byte buffer through a float pointer.
    std::vector<float> floats(lastVertices.size() / 4);
    std::memcpy(floats.data(), lastVertices.data(), floats.size() * 4);
    return floats;
  }
  int aliveTextures = 0;
  KeepingTexture* last = nullptr;
  std::vector<uint8_t> lastVertices;
  uint64_t lastStride = 0;
  uint64_t lastIndexCount = 0;
};

class TestSurface : public rd::IPresentableSurface {
 public:
  TestSurface(uint32_t width, uint32_t height) : width_(width), height_(height) {}
  uint32_t GetWidth() const override { return width_; }
  uint32_t GetHeight() const override { return height_; }
  rd::TextureFormat GetFormat() const override { return rd::TextureFormat::BGRA8; }

 private:
  uint32_t width_, height_;
};

// The decoder script beside the render-device tests.
inline std::string DecoderPrelude() {
  // The environment variable wins. Without it the folder is found from this header's own path,
  // three levels up to the source root and down again.
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  const std::string folder = source ? std::string(source) + "/common/render_device/tests"
                                    : (std::filesystem::path(__FILE__).parent_path() / "../../../common/render_device/tests").string();
  // The folder has to be on Python's search path before the import, so scripts must put this text
  // first.
  return "import sys\nsys.path.insert(0, '" + folder + "')\nimport trace_decode\n";
}

// Per frame (records up to and including each Present, the rest last), the
// number of calls of each name in `calls`, as "name=count" words.
inline std::vector<std::string> CallCountsPerFrame(const std::filesystem::path& trace, const std::vector<std::string>& calls) {
  // Builds a Python list literal; the comma after the last name is legal there, and no names give
  // an empty list.
  std::string names = "[";
  for (const std::string& call : calls) names += "'" + call + "',";
  names += "]";
  // Present is counted in the frame it ends and then opens a new one. For Draw, Present, Draw and
  // the names Draw and Present, the lines are "Draw=1 Present=1" and "Draw=1 Present=0". A trace
  // ending in Present therefore gives a last line of zeros.
  const std::string script = DecoderPrelude() +
                             "records = trace_decode.decode(open('" + trace.string() + "', 'rb').read())\n"
                             "names = " + names + "\n"
                             "frames = [[]]\n"
                             "for r in records:\n"
                             "    frames[-1].append(r.get('call'))\n"
                             "    if r.get('call') == 'Present': frames.append([])\n"
                             "for f in frames:\n"
                             "    print(' '.join('%s=%d' % (n, f.count(n)) for n in names))\n";
  std::vector<std::string> lines;
  const std::optional<std::string> output = mirova::testing::RunPython(script);
  // A script that runs through prints at least one line, even without records, so an empty result
  // tells the caller that there was no output to read.
  if (!output) return lines;
  std::istringstream stream(*output);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace vellomar::graphics::slugtest
