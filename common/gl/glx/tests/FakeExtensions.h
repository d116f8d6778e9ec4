// An extension object whose extension string and pixel formats the test
// chooses, so that the WGL utilities can be driven without an X server.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/gl/glx/glx_utils.h"

namespace mirova::gl::testing {

namespace glx = platform::glx;

// The attributes of one framebuffer configuration; by default a usable
// 8-8-8-8 format with depth 24 and stencil 8.
struct FakeFormat {
  int renderType = glx::kRgbaBit;
  int drawableType = glx::kWindowBit;
  int caveat = 0x8000;  // none
  int doubleBuffer = 1;
  int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8, samples = 0;
  int swapMethod = 0x8063;  // undefined
  std::set<int> unreadable;

  bool Get(int attribute, int& value) const {
    const std::map<int, int> values = {
        {glx::kRenderType, renderType}, {glx::kDrawableType, drawableType}, {glx::kConfigCaveat, caveat},
        {glx::kDoubleBuffer, doubleBuffer}, {glx::kRedSize, red}, {glx::kGreenSize, green},
        {glx::kBlueSize, blue}, {glx::kAlphaSize, alpha}, {glx::kDepthSize, depth},
        {glx::kStencilSize, stencil}, {glx::kSamples, samples}, {glx::kSwapMethodOml, swapMethod}};
    const auto found = values.find(attribute);
    if (found == values.end() || unreadable.count(attribute) != 0) return false;
    value = found->second;
    return true;
  }
};

class FakeExtensions : public WGLUtils::WGLExtensionsWin {
 public:
  explicit FakeExtensions(std::string names, std::vector<FakeFormat> formats = {})
      : names_(std::move(names)), formats_(std::move(formats)) {}

  const char* GetExtensionsString(HDC) override { return names_.c_str(); }
  int GetPixelFormatCount(HDC) override { return static_cast<int>(formats_.size()); }
  bool GetPixelFormatAttribiv(HDC, int id, int, unsigned count, const int* attributes, int* values) override {
    if (id < 1 || id > static_cast<int>(formats_.size())) return false;
    for (unsigned i = 0; i < count; ++i) {
      if (!formats_[id - 1].Get(attributes[i], values[i])) return false;
    }
    return true;
  }

 private:
  std::string names_;
  std::vector<FakeFormat> formats_;
};

}  // namespace mirova::gl::testing
