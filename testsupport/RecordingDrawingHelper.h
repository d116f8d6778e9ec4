// A drawing helper for tests: it draws nothing and keeps every call, with its
// arguments, in order; textures are numbered from 1 and their pixels kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/utils/image/image_rep.h"
#include "testsupport/NullDrawingHelper.h"

namespace mirova::testing {

// Each override appends a Call through Record. CreateTexture and DeleteTexture also fill their own
// lists, so a test can check both the order of the calls and what a texture was made from. Tests
// run the drawing code against the helper, then read the public vectors directly or through Named
// and Names. Texture numbers come from lastName, which only grows, so a deleted number is not
// handed out again.
class RecordingDrawingHelper : public NullDrawingHelper {
 public:
  struct Call {
    std::string name;
    // The call's arguments in parameter order, as doubles. CreateTexture is the exception: it
    // records only the name it returns, and its parameters go into textures.
    std::vector<double> args;
  };
  // What CreateTexture was handed.
  struct Texture {
    int32_t name = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelType = 0;
    int32_t rowBytes = 0;
    bool mipmaps = false;
    bool linear = false;
    bool repeat = false;
    std::vector<uint8_t> pixels;  // rows as handed over, padding included
  };

  using NullDrawingHelper::Normal;
  using NullDrawingHelper::TexCoord;
  using NullDrawingHelper::Vertex;

  void SetAlphaFunc(uint32_t function, float reference) override {
    // The cast is required because list initialization refuses an integer variable where a double
    // is expected; the float widens without one.
    Record("SetAlphaFunc", {double(function), reference});
  }
  void SetTexturingEnabled(bool on) override { Record("SetTexturingEnabled", {double(on)}); }
  void BindTexture(int name) override { Record("BindTexture", {double(name)}); }
  int CreateTexture(const imageutils::ImageRep* image, bool mipmaps, bool linear, bool repeat) override {
    Texture texture;
    texture.name = ++lastName;
    texture.mipmaps = mipmaps;
    texture.linear = linear;
    texture.repeat = repeat;
    // A null image still uses up a number and is recorded, with zero sizes and no pixels.
    if (image != nullptr) {
      texture.width = image->GetWidth();
      texture.height = image->GetHeight();
      texture.pixelType = image->GetPixelType();
      texture.rowBytes = image->GetRowBytes();
      if (image->GetPixels() != nullptr && texture.height > 0 && texture.rowBytes > 0) {
        const uint8_t* pixels = image->GetPixels();
        // The copy spans whole rows, so 2 rows of 4 bytes give 8 bytes even if a row's pixels fill
        // only 3. Widening before the multiplication keeps a large image from overflowing int.
        texture.pixels.assign(pixels, pixels + static_cast<size_t>(texture.rowBytes) * texture.height);
      }
      // A grey image answers a negative name: if it is the third texture it becomes -3, and the
      // next one is still 4.
      if (image->GetPixelType() == imageutils::ImageRep::kGrey) texture.name = -texture.name;
    }
    textures.push_back(texture);
    Record("CreateTexture", {double(texture.name)});
    return texture.name;
  }
  void DeleteTexture(int name) override {
    deleted.push_back(name);
    Record("DeleteTexture", {double(name)});
  }
  bool IsTextureReplaceMode() const override { return textureReplace; }
  void SetTextureReplaceMode(bool on) override {
    textureReplace = on;
    Record("SetTextureReplaceMode", {double(on)});
  }
  void Begin(uint32_t mode) override { Record("Begin", {double(mode)}); }
  void End() override { Record("End", {}); }
  void Vertex(double x, double y, double z) override { Record("Vertex", {x, y, z}); }
  // Recorded exactly like the three-number form, so tests need not care which overload the drawing
  // code used.
  void Vertex(const geometry::CPoint3d& p) override { Record("Vertex", {p.x, p.y, p.z}); }
  void Normal(double x, double y, double z) override { Record("Normal", {x, y, z}); }
  void TexCoord(double s, double t) override { Record("TexCoord", {s, t}); }

  // The calls of one name, in order.
  std::vector<Call> Named(const std::string& name) const {
    std::vector<Call> found;
    for (const Call& call : calls)
      if (call.name == name) found.push_back(call);
    return found;
  }
  // The names of all calls, in order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Call& call : calls) names.push_back(call.name);
    return names;
  }
  // Forgets the calls only; textures, deleted names, the numbering and the replace mode carry on.
  void Clear() { calls.clear(); }

  std::vector<Call> calls;
  std::vector<Texture> textures;
  std::vector<int32_t> deleted;
  int32_t lastName = 0;
  bool textureReplace = false;

 private:
  void Record(const char* name, std::vector<double> args) { calls.push_back({name, std::move(args)}); }
};

}  // namespace mirova::testing
