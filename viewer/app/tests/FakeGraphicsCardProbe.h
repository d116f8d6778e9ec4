// A graphics card made of a list of pixel formats: it matches requests with
// the WGL utilities' own matching (which needs them started, display or not).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/gl/gl_driver_info.h"
#include "common/gl/glx/glx_utils.h"
#include "common/gl/pixel_format_config.h"
#include "common/gl/platform_caps_and_wars.h"
#include "viewer/app/graphics_settings.h"

namespace vellomar::testing {

// A format of the card: RGBA 8-8-8-8, depth 24, stencil 8, double-buffered,
// with the sample count and fast-feedback flag given.
inline mirova::gl::PixelFormatConfig CardFormat(int samples, bool fastFeedback) {
  mirova::gl::PixelFormatConfig config;
  config.samples = samples;
  config.swapCopy = fastFeedback ? 1 : 0;
  return config;
}

class FakeGraphicsCardProbe : public IGraphicsCardProbe {
 public:
  std::vector<mirova::gl::PixelFormatConfig> formats;
  // 0: no context can be made for the vendor kind.
  int vendorKind = mirova::gl::WGLUtils::kTierDiscrete;
  // The driver's GL_VENDOR as the capability record reads it.
  std::string vendor = "NVIDIA Corporation";
  bool failInstances = false;
  int instancesMade = 0;

  class FakeInstance : public Instance {
   public:
    explicit FakeInstance(FakeGraphicsCardProbe& card) : card_(card) {
      int id = 1;
      for (const auto& config : card.formats) listed_.emplace_back(id++, config);
    }
    std::vector<mirova::gl::PixelFormatConfig> GetConfigurations() const override { return card_.formats; }
    std::optional<mirova::gl::PixelFormatConfig> GetBestMatch(const mirova::gl::PixelFormatConfig& desired) override {
      auto match = mirova::gl::WGLUtils::MatchPixelFormat(listed_, desired);
      if (match == nullptr) return std::nullopt;
      return match->config;
    }
    std::optional<int> GetVendorKind(const mirova::gl::PixelFormatConfig& request) override {
      if (!GetBestMatch(request) || card_.vendorKind == 0) return std::nullopt;
      return card_.vendorKind;
    }
    bool InitializeCapabilities(const mirova::gl::PixelFormatConfig& request,
                                mirova::gl::PlatformCapabilitiesAndWorkarounds& capabilities) override {
      if (!GetBestMatch(request) || card_.vendorKind == 0) return false;
      mirova::gl::GLDriverInfo driver;
      driver.gathered = true;
      driver.versionMajor = 4;
      driver.vendor = mirova::utils::mirova_ustring(card_.vendor);
      capabilities.Initialize(driver);
      return capabilities.IsInitialized();
    }

   private:
    FakeGraphicsCardProbe& card_;
    std::vector<mirova::gl::WGLUtils::Impl::PixelFormatImpl> listed_;
  };

  std::unique_ptr<Instance> CreateOffscreen(int* errorCode) override {
    if (failInstances) {
      if (errorCode != nullptr) *errorCode = mirova::gl::WGLUtils::kPlatformError;
      return nullptr;
    }
    ++instancesMade;
    if (errorCode != nullptr) *errorCode = 0;
    return std::make_unique<FakeInstance>(*this);
  }
};

// The fake in place of the card and fresh caches while it lives; the WGL
// utilities started without a display when nobody started them.
class ScopedFakeCard {
 public:
  ScopedFakeCard() {
    startedHere_ = mirova::gl::WGLUtils::InitializeWithoutDisplay({});
    ResetGraphicsSettingsCaches();
    previous_ = SetGraphicsCardProbe(&card);
  }
  ~ScopedFakeCard() {
    SetGraphicsCardProbe(previous_);
    ResetGraphicsSettingsCaches();
    mirova::gl::PlatformCapabilitiesAndWorkarounds::ResetOverrides();
    if (startedHere_) mirova::gl::WGLUtils::Terminate();
  }
  ScopedFakeCard(const ScopedFakeCard&) = delete;
  ScopedFakeCard& operator=(const ScopedFakeCard&) = delete;

  FakeGraphicsCardProbe card;

 private:
  IGraphicsCardProbe* previous_ = nullptr;
  bool startedHere_ = false;
};

}  // namespace vellomar::testing
