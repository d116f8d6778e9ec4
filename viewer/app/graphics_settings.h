// The multisample count and fast-feedback flag every view's OpenGL context is
// asked for: what the graphics card offers, a default for a first run, the
// check of the stored pair against the card, and storing a chosen pair.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/gl/pixel_format_config.h"

namespace mirova::gl {
class PlatformCapabilitiesAndWorkarounds;
}

// What the card offers, learnt once from its pixel formats.
struct ChoosableGraphicsSettings {
  // (sample count, fast feedback) of each best match, in the order found;
  // the same pair may come more than once.
  std::vector<std::pair<int32_t, bool>> combinations;
  std::set<int32_t> msaaOptions;
  std::set<bool> fastFeedbackOptions;
  bool computed = false;
};

// How the settings reach the graphics card: a throw-away off-screen instance
// listing the card's pixel formats. The process's probe goes over the WGL
// utilities; tests put in one over a list of their own.
class IGraphicsCardProbe {
 public:
  class Instance {
   public:
    virtual ~Instance() = default;
    // Every pixel format the instance lists.
    virtual std::vector<mirova::gl::PixelFormatConfig> GetConfigurations() const = 0;
    // The listed format that matches the request best; none when none can be chosen.
    virtual std::optional<mirova::gl::PixelFormatConfig> GetBestMatch(
        const mirova::gl::PixelFormatConfig& desired) = 0;
    // Sets the best match for `request` on the instance and asks a context
    // of it for its driver's vendor kind (1 other, 2 Intel, 3 NVIDIA, ATI or
    // AMD); none when no format, format setting or context could be had.
    virtual std::optional<int> GetVendorKind(const mirova::gl::PixelFormatConfig& request) = 0;
    // As GetVendorKind, then fills the record from the context's driver;
    // whether the record is initialised afterwards.
    virtual bool InitializeCapabilities(const mirova::gl::PixelFormatConfig& request,
                                        mirova::gl::PlatformCapabilitiesAndWorkarounds& capabilities) = 0;
  };

  virtual ~IGraphicsCardProbe() = default;
  // Null, with the WGL utilities' result code, when no instance can be made.
  virtual std::unique_ptr<Instance> CreateOffscreen(int* errorCode) = 0;
};

// The probe in use; the one over the WGL utilities unless replaced.
IGraphicsCardProbe& GetGraphicsCardProbe();
// Null puts the WGL utilities' probe back; answers the previous one set (null for that one).
IGraphicsCardProbe* SetGraphicsCardProbe(IGraphicsCardProbe* probe);
// Forgets the choosable settings, the vendor kind and the capability record (for tests).
void ResetGraphicsSettingsCaches();

// The request of the probes that no preferred format applies to: RGBA
// 8-8-8-8, depth 24, stencil 8, no multisampling, double-buffered, no fast feedback.
mirova::gl::PixelFormatConfig GraphicsProbeConfig();

const ChoosableGraphicsSettings& GetChoosableGraphicsSettings();
const std::set<int32_t>& GetChoosableMsaaOptions();
const std::set<bool>& GetChoosableFastFeedbackOptions();
int GetGLVendorKind();
const mirova::gl::PlatformCapabilitiesAndWorkarounds& GetPlatformCapabilities();

void ComputeDefaultGraphicsSettings(int32_t& sampleCount, bool& fastFeedback);
// 0 the pair is kept, 1 the pair was changed, 2 the card could not be asked
// (the pair becomes 0 and false).
int ValidateGraphicsSettings(int32_t& sampleCount, bool& fastFeedback);
// Makes the pair the preferred pixel format's and the program's settings,
// marks them initialised and writes the graphics preferences.
void SaveGraphicsPreferences(int32_t sampleCount, bool fastFeedback);
void InitializeGraphicsPreferencesToDefaults();
int ValidateGraphicsPreferences();

// Start-up, once the program preferences are loaded: a first run stores the
// defaults silently; later runs check the stored pair and say so in a box
// when the card made it change.
void CheckGraphicsSettingsAtStartup();
