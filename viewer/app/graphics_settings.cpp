/*
 * Picks, checks and stores the multisample count and fast-feedback flag by asking off-screen probe
 * instances which pixel formats the card would grant. Start-up either computes a default pair or
 * validates the stored one, and both routes end in SaveGraphicsPreferences. Validation falls back
 * on the default computation, which draws on the cached vendor kind, choosable options and
 * capability record. Those caches are shared statics, and each is asked for again on the next call
 * until a query has succeeded.
 */
#include "viewer/app/graphics_settings.h"

#include <utility>

#include "common/gl/gl_driver_info.h"
#include "common/gl/glx/glx_utils.h"
#include "common/gl/log_printf.h"
#include "common/gl/platform_caps_and_wars.h"
#include "common/utils/string_table.h"
#include "graphics/scene_graph/preferred_pixel_format.h"
#include "ui/framework/message_box.h"
#include "viewer/app/message_box_ui.h"
#include "viewer/app/preferences.h"
#include "viewer/view/view_settings.h"

using mirova::gl::LogPrintf;
using mirova::gl::PixelFormatConfig;
using mirova::gl::PlatformCapabilitiesAndWorkarounds;
namespace WGLUtils = mirova::gl::WGLUtils;

namespace {

// A probe instance over an off-screen WGL object of its own.
class WGLProbeInstance : public IGraphicsCardProbe::Instance {
 public:
  explicit WGLProbeInstance(std::unique_ptr<WGLUtils::WGLImpl> wgl) : wgl_(std::move(wgl)) {}

  std::vector<PixelFormatConfig> GetConfigurations() const override {
    std::vector<PixelFormatConfig> configurations;
    for (const auto& format : wgl_->GetPixelFormats()) configurations.push_back(format.config);
    return configurations;
  }

  // The answer is the nearest format, not a promise that the request was met, so a caller that
  // needs an exact pair has to compare samples and swapCopy itself.
  std::optional<PixelFormatConfig> GetBestMatch(const PixelFormatConfig& desired) override {
    std::unique_ptr<WGLUtils::Impl::PixelFormatImpl> format = wgl_->GetBestPixelFormat(desired);
    if (format == nullptr) return std::nullopt;
    return format->config;
  }

  // Goes from best format to setting it to creating a context, and gives up without a value at the
  // first step that fails. The context is needed only for the tier query and is deleted before
  // either result is returned.
  std::optional<int> GetVendorKind(const PixelFormatConfig& request) override {
    std::unique_ptr<WGLUtils::Impl::PixelFormatImpl> format = wgl_->GetBestPixelFormat(request);
    if (format == nullptr || !wgl_->SetPixelFormat(*format)) return std::nullopt;
    mirova::gl::HGLRC context = wgl_->CreateGLContext(WGLUtils::ContextConfig{});
    if (context == nullptr) return std::nullopt;
    const int kind = wgl_->GetGpuPerformanceTier(context);
    WGLUtils::DeleteGLContext(context);
    // Tier 0 counts as no answer, so GetGLVendorKind does not cache it and asks again next time.
    if (kind == 0) return std::nullopt;
    return kind;
  }

  bool InitializeCapabilities(const PixelFormatConfig& request,
                              PlatformCapabilitiesAndWorkarounds& capabilities) override {
    std::unique_ptr<WGLUtils::Impl::PixelFormatImpl> format = wgl_->GetBestPixelFormat(request);
    if (format == nullptr) return false;
    wgl_->SetPixelFormat(*format);
    int code = 0;
    mirova::gl::HGLRC context = wgl_->CreateGLContext(WGLUtils::ContextConfig{}, &code);
    if (context == nullptr) return false;
    bool initialized = false;
    // Driver details can be read only while a context is current. A nonzero code or a failed
    // MakeCurrent skips the gathering, but the context is still deleted below.
    if (code == 0 && wgl_->MakeCurrent(context)) {
      mirova::gl::GLDriverInfo driver;
      driver.Gather();
      capabilities.Initialize(driver);
      initialized = capabilities.IsInitialized();
      // The context is released from the thread before it is deleted.
      wgl_->MakeCurrent(nullptr);
    }
    WGLUtils::DeleteGLContext(context);
    return initialized;
  }

 private:
  std::unique_ptr<WGLUtils::WGLImpl> wgl_;
};

class WGLGraphicsCardProbe : public IGraphicsCardProbe {
 public:
  std::unique_ptr<Instance> CreateOffscreen(int* errorCode) override {
    std::unique_ptr<WGLUtils::WGLImpl> wgl = WGLUtils::CreateOffscreenWGL(errorCode);
    if (wgl == nullptr) return nullptr;
    // The instance takes ownership of the WGL object, so destroying the instance releases it.
    return std::make_unique<WGLProbeInstance>(std::move(wgl));
  }
};

// Not owned: a probe set here must outlive its use, until another one or null replaces it.
IGraphicsCardProbe* g_probe = nullptr;

struct VendorKindCache {
  // This is what GetGLVendorKind reports while computed is false, so a card that cannot be asked
  // is treated as kTierOther.
  int kind = WGLUtils::kTierOther;
  bool computed = false;
};

// Built on first use and again after a failed build: a card that could not
// be asked once may answer the next time.
ChoosableGraphicsSettings& Choosable() {
  static ChoosableGraphicsSettings settings;
  return settings;
}
VendorKindCache& VendorKind() {
  static VendorKindCache cache;
  return cache;
}
PlatformCapabilitiesAndWorkarounds& Capabilities() {
  static PlatformCapabilitiesAndWorkarounds capabilities;
  return capabilities;
}

// The preferred format with the pair in place of its own.
PixelFormatConfig PreferredWith(int32_t sampleCount, bool fastFeedback) {
  // Works on a copy, so trying out a pair leaves the preferred format alone until
  // SaveGraphicsPreferences stores one. Fields other than the pair follow the format preferred at
  // the time of the call.
  PixelFormatConfig config = vellomar::graphics::GetPreferredPixelFormat();
  config.samples = sampleCount;
  config.swapCopy = fastFeedback ? 1 : 0;
  return config;
}

template <class Values>
void LogValues(const char* heading, const Values& values) {
  // The heading is itself the format string, so it must not contain a percent sign.
  LogPrintf(heading);
  for (const auto value : values) LogPrintf("%d ", static_cast<int>(value));
  LogPrintf("\n");
}

}  // namespace

IGraphicsCardProbe& GetGraphicsCardProbe() {
  static WGLGraphicsCardProbe wglProbe;
  return g_probe != nullptr ? *g_probe : wglProbe;
}

// The old pointer comes back so that a caller can restore it later. The caches are not cleared
// here: answers learnt from the previous probe stay until ResetGraphicsSettingsCaches is called.
IGraphicsCardProbe* SetGraphicsCardProbe(IGraphicsCardProbe* probe) { return std::exchange(g_probe, probe); }

// New values are assigned in place, so references handed out earlier by the getters stay valid but
// now show the emptied state.
void ResetGraphicsSettingsCaches() {
  Choosable() = ChoosableGraphicsSettings();
  VendorKind() = VendorKindCache();
  Capabilities() = PlatformCapabilitiesAndWorkarounds();
}

PixelFormatConfig GraphicsProbeConfig() {
  PixelFormatConfig config;
  config.redBits = config.greenBits = config.blueBits = config.alphaBits = 8;
  config.depthBits = 24;
  config.stencilBits = 8;
  config.samples = 0;
  config.doubleBuffer = 1;
  config.swapCopy = 0;
  return config;
}

int GetGLVendorKind() {
  VendorKindCache& cache = VendorKind();
  if (cache.computed) return cache.kind;
  std::unique_ptr<IGraphicsCardProbe::Instance> instance = GetGraphicsCardProbe().CreateOffscreen(nullptr);
  if (instance == nullptr) return cache.kind;
  if (const std::optional<int> kind = instance->GetVendorKind(GraphicsProbeConfig())) {
    cache.kind = *kind;
    cache.computed = true;
  }
  return cache.kind;
}

// The record may come back uninitialised when the card could not be asked, and callers get the
// reference all the same.
const PlatformCapabilitiesAndWorkarounds& GetPlatformCapabilities() {
  PlatformCapabilitiesAndWorkarounds& capabilities = Capabilities();
  if (!capabilities.IsInitialized()) {
    int code = 0;
    std::unique_ptr<IGraphicsCardProbe::Instance> instance = GetGraphicsCardProbe().CreateOffscreen(&code);
    if (instance != nullptr && code == 0) instance->InitializeCapabilities(GraphicsProbeConfig(), capabilities);
  }
  return capabilities;
}

const ChoosableGraphicsSettings& GetChoosableGraphicsSettings() {
  ChoosableGraphicsSettings& settings = Choosable();
  if (settings.computed) return settings;
  std::unique_ptr<IGraphicsCardProbe::Instance> instance = GetGraphicsCardProbe().CreateOffscreen(nullptr);
  if (instance == nullptr) return settings;

  std::set<int32_t> msaa;
  std::set<bool> fastFeedback;
  // The listed formats only supply candidate values. Whether a count and a flag can be had
  // together is found out by the best-match queries below.
  for (const PixelFormatConfig& config : instance->GetConfigurations()) {
    msaa.insert(config.samples);
    fastFeedback.insert(config.swapCopy != 0);
  }
  LogValues("GetChoosableGraphicsSettings: Found the following MSAA options: ", msaa);
  LogValues("GetChoosableGraphicsSettings: Found the following FF options: ", fastFeedback);

  ChoosableGraphicsSettings built;
  // Each flag is tried with each count, false first and counts ascending: counts {0, 4} with both
  // flags make four queries. What is recorded is the match, not the request, so if (4, true) is
  // answered by a format without swapCopy, (4, false) is added a second time.
  for (const bool feedback : fastFeedback)
    for (const int32_t samples : msaa)
      if (const std::optional<PixelFormatConfig> match = instance->GetBestMatch(PreferredWith(samples, feedback))) {
        built.combinations.emplace_back(match->samples, match->swapCopy != 0);
        built.msaaOptions.insert(match->samples);
        built.fastFeedbackOptions.insert(match->swapCopy != 0);
      }
  LogValues("GetChoosableGraphicsSettings: Found the following choosable MSAA options: ", built.msaaOptions);
  LogValues("GetChoosableGraphicsSettings: Found the following choosable FF options: ", built.fastFeedbackOptions);

  const int limit = GetPlatformCapabilities().GetMaxSampleCountWithFastFeedback();
  // A negative limit means no restriction. With a limit of 4, the pair (8, true) is removed while
  // (8, false) and (4, true) stay.
  if (limit >= 0)
    std::erase_if(built.combinations, [limit](const auto& pair) { return pair.second && pair.first > limit; });
  built.computed = true;
  // The result is built in a local and moved in at the end, so the shared settings never hold a
  // half-filled list.
  settings = std::move(built);
  return settings;
}

const std::set<int32_t>& GetChoosableMsaaOptions() { return GetChoosableGraphicsSettings().msaaOptions; }

const std::set<bool>& GetChoosableFastFeedbackOptions() {
  return GetChoosableGraphicsSettings().fastFeedbackOptions;
}

// Works in two stages: it chooses a wanted pair from the cached options, then asks a new instance
// what the card would really grant for it. The outputs are taken from the granted format, or
// forced to 0 and false when there is none.
void ComputeDefaultGraphicsSettings(int32_t& sampleCount, bool& fastFeedback) {
  LogPrintf("ComputeDefaultGraphicsSettings: Starting up.\n");
  const int vendorKind = GetGLVendorKind();
  const ChoosableGraphicsSettings& choosable = GetChoosableGraphicsSettings();

  int32_t samples = 0;
  if (vendorKind == WGLUtils::kTierIntegrated || vendorKind == WGLUtils::kTierDiscrete) {
    // Takes the smallest count of at least 4, else the largest there is: {0, 2, 8, 16} gives 8 and
    // {0, 2} gives 2. Other tiers skip this and stay at 0.
    const auto atLeastFour = choosable.msaaOptions.lower_bound(4);
    if (atLeastFour != choosable.msaaOptions.end())
      samples = *atLeastFour;
    else if (!choosable.msaaOptions.empty())
      samples = *choosable.msaaOptions.rbegin();
  }
  // Fast feedback is wanted only if it was found together with exactly this count; finding it with
  // another count is not enough.
  bool available = false;
  for (const auto& [count, feedback] : choosable.combinations)
    if (count == samples && feedback) available = true;
  LogPrintf("ComputeDefaultGraphicsSettings: Selected default settings: MSAA: %d FF: %d\n", samples,
            available ? 1 : 0);

  int code = 0;
  std::unique_ptr<IGraphicsCardProbe::Instance> instance = GetGraphicsCardProbe().CreateOffscreen(&code);
  if (instance == nullptr) {
    sampleCount = 0;
    fastFeedback = false;
    return;
  }
  // On Intel the request is made with fast feedback off, even when the pair is available.
  const bool intel = GetPlatformCapabilities().IsIntel();
  const std::optional<PixelFormatConfig> match = instance->GetBestMatch(PreferredWith(samples, available && !intel));
  instance.reset();
  if (!match) {
    sampleCount = 0;
    fastFeedback = false;
    LogPrintf("ComputeDefaultGraphicsSettings: Found no match. Settings forced to: MSAA: %d FF: %d\n", sampleCount,
              0);
  } else if (match->swapCopy != 0 && intel) {
    sampleCount = 0;
    fastFeedback = false;
    LogPrintf(
        "ComputeDefaultGraphicsSettings: Found no match with disabled FF.Settings forced to: MSAA: %d FF: %d\n",
        sampleCount, 0);
  } else {
    sampleCount = match->samples;
    fastFeedback = match->swapCopy != 0;
    LogPrintf("ComputeDefaultGraphicsSettings: Matched format with settings: MSAA: %d FF: %d\n", sampleCount,
              fastFeedback ? 1 : 0);
  }
  LogPrintf("ComputeDefaultGraphicsSettings: All done.\n");
}

// Both arguments are in and out: they bring the desired pair and leave with the one to use. The
// sample limit is applied last, so it also covers a pair that the default computation has just
// supplied.
int ValidateGraphicsSettings(int32_t& sampleCount, bool& fastFeedback) {
  LogPrintf("ValidateGraphicsSettings: Starting up.\n");
  LogPrintf("ValidateGraphicsSettings: Desired settings values: MSAA: %d FF: %d\n", sampleCount,
            fastFeedback ? 1 : 0);
  int code = 0;
  std::unique_ptr<IGraphicsCardProbe::Instance> instance = GetGraphicsCardProbe().CreateOffscreen(&code);
  if (instance == nullptr) {
    sampleCount = 0;
    fastFeedback = false;
    LogPrintf("ValidateGraphicsSettings: Unable to talk to WGL. Settings forced to: MSAA: %d FF: %d\n", sampleCount,
              0);
    return 2;
  }
  const std::optional<PixelFormatConfig> match = instance->GetBestMatch(PreferredWith(sampleCount, fastFeedback));
  // The instance is released before the default computation and the capability query, which create
  // instances of their own.
  instance.reset();

  int result = 0;
  // Both values must match exactly. If 8 samples are asked for and the best match has 4, the pair
  // is replaced by the computed defaults, not by that match.
  if (match && match->samples == sampleCount && (match->swapCopy != 0) == fastFeedback) {
    LogPrintf("ValidateGraphicsSettings: Desired settings are okay.\n");
  } else {
    LogPrintf(match ? "ValidateGraphicsSettings: Best match has different settings.\n"
                    : "ValidateGraphicsSettings: Found no match for desired settings.\n");
    ComputeDefaultGraphicsSettings(sampleCount, fastFeedback);
    LogPrintf("ValidateGraphicsSettings: Settings reset to: MSAA: %d FF: %d\n", sampleCount, fastFeedback ? 1 : 0);
    result = 1;
  }

  const int limit = GetPlatformCapabilities().GetMaxSampleCountWithFastFeedback();
  // Only the count is lowered and fast feedback stays on: (8, true) with a limit of 4 becomes (4,
  // true) and the result is 1.
  if (limit >= 0 && fastFeedback && sampleCount > limit) {
    LogPrintf("ValidateGraphicsSettings: Settings MSAA: %d FF: %d not allowed by workarounds\n", sampleCount, 1);
    sampleCount = limit;
    LogPrintf("ValidateGraphicsSettings: Settings reset to MSAA: %d FF: %d\n", sampleCount, 1);
    result = 1;
  }
  LogPrintf("ValidateGraphicsSettings: All done.\n");
  return result;
}

void SaveGraphicsPreferences(int32_t sampleCount, bool fastFeedback) {
  LogPrintf("SaveGraphicsPreferences: Saving graphics preferences: MSAA: %d FF: %d\n", sampleCount,
            fastFeedback ? 1 : 0);
  vellomar::graphics::SetPreferredPixelFormat(PreferredWith(sampleCount, fastFeedback));
  Preferences::SetAAMethod(sampleCount);
  ViewSettings::SetUseFastFeedback(fastFeedback);
  // This flag is what CheckGraphicsSettingsAtStartup tests, so from now on start-up validates the
  // stored pair instead of computing defaults. It is set before the write that ends the sequence.
  Preferences::SetValidateGraphicsCardPrefs(true);
  Preferences::SaveGraphicsSettings();
}

void InitializeGraphicsPreferencesToDefaults() {
  LogPrintf("InitializeGraphicsPreferencesToDefaults: Starting up.\n");
  int32_t sampleCount = 0;
  bool fastFeedback = false;
  ComputeDefaultGraphicsSettings(sampleCount, fastFeedback);
  SaveGraphicsPreferences(sampleCount, fastFeedback);
  LogPrintf("InitializeGraphicsPreferencesToDefaults: All done.\n");
}

// The pair is saved whatever the result, so after result 2 the stored settings are 0 and false.
int ValidateGraphicsPreferences() {
  LogPrintf("ValidateGraphicsPreferences: Starting up.\n");
  int32_t sampleCount = Preferences::GetAAMethod();
  bool fastFeedback = ViewSettings::GetUseFastFeedback();
  const int result = ValidateGraphicsSettings(sampleCount, fastFeedback);
  SaveGraphicsPreferences(sampleCount, fastFeedback);
  LogPrintf("ValidateGraphicsPreferences: All done.\n");
  return result;
}

void CheckGraphicsSettingsAtStartup() {
  if (!Preferences::GetValidateGraphicsCardPrefs()) {
    InitializeGraphicsPreferencesToDefaults();
    return;
  }
  // Only result 1 opens the box; a card that could not be asked (2) passes without a message.
  if (ValidateGraphicsPreferences() == 1)
    ShowAppMessageBox(mirova::utils::GetString(
                          "Your graphics card's settings or capabilities have changed since the last time you ran "
                          "Vellomar. As a result, Vellomar has adjusted the settings in Preferences > OpenGL to "
                          "provide the best support for your graphics hardware."),
                      mirova::mfc::MB_OK, 0, u"Vellomar");
}
