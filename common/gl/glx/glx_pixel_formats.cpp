// Pixel formats of device contexts: listing the usable ones, choosing the best
// for a request and setting it.
#include <algorithm>
#include <cstdint>
#include <tuple>

#include "common/gl/glx/glx_utils.h"
#include "common/gl/glx/glx_utils_internal.h"
#include "common/gl/log_printf.h"

namespace mirova::gl::WGLUtils {

namespace glx = platform::glx;
using Impl::SetResult;

namespace {

utils::mirova_ustring Listed(const Impl::PixelFormatImpl& format) {
  utils::mirova_ustring text;
  text.Format(u"Id: %d ", format.id);
  return text + format.config.ToString();
}

void LogListed(const Impl::PixelFormatImpl& format) {
  LogPrintf("WGLUtils::EnumerateAllPixelFormats: %s\n", Listed(format));
}

// One attribute of a format; a failure is logged and leaves `value` alone.
bool QueryAttribute(Impl::WGLExtensions& extensions, HDC deviceContext, int id, int attribute, int& value) {
  // The answer goes into a local first, so a failed query cannot disturb the caller's value.
  // DescribeUsableFormat relies on this for its zero defaults.
  int answer = 0;
  if (!extensions.GetPixelFormatAttribiv(deviceContext, id, 0, 1, &attribute, &answer)) {
    LogPrintf("WGLUtils::GetPixelFormatAttribForHDC: Unable to retrieve pixel format attribute %d.\n", attribute);
    return false;
  }
  value = answer;
  return true;
}

// The description of a format that passes every gate of a windowed,
// accelerated, double-buffered RGBA format with a depth buffer.
bool DescribeUsableFormat(Impl::WGLExtensions& extensions, HDC deviceContext, int id, const UtilsState& state,
                          PixelFormatConfig& config) {
  auto query = [&](int attribute, int& value) {
    return QueryAttribute(extensions, deviceContext, id, attribute, value);
  };
  int value = 0;
  // In each gate the query comes first, so value is read only after it was answered. A failed
  // query rejects the format here, unlike the optional sizes further down.
  if (!query(glx::kRenderType, value) || (value & glx::kRgbaBit) == 0) return false;
  if (!query(glx::kDrawableType, value) || (value & glx::kWindowBit) == 0) return false;
  // With noAcceleration on, every format fails this gate, so the enumeration ends with an empty
  // list and kNoHardwareAcceleration.
  if (!query(glx::kConfigCaveat, value) || value == glx::kSlowConfig || state.noAcceleration) return false;
  if (!query(glx::kDoubleBuffer, value) || value == 0) return false;
  if (!query(glx::kDepthSize, value) || value == 0) return false;
  config.depthBits = value;

  for (auto [attribute, field] : {std::pair{glx::kRedSize, &config.redBits}, {glx::kGreenSize, &config.greenBits},
                                  {glx::kBlueSize, &config.blueBits}, {glx::kAlphaSize, &config.alphaBits},
                                  {glx::kStencilSize, &config.stencilBits}}) {
    *field = 0;
    // A failed query leaves the zero just stored: the format stays in the list and counts as
    // having no such buffer.
    query(attribute, *field);
  }
  config.doubleBuffer = 1;
  // A failed query gives 0 here and does not reject the format.
  config.swapCopy = query(glx::kSwapMethodOml, value) && value == glx::kSwapCopyOml ? 1 : 0;
  config.samples = 0;
  if (extensions.hasMultisample) query(glx::kSamples, config.samples);
  return true;
}

// Clamps the description into the debug limits; true when that changed it.
bool ApplyDebugLimits(const UtilsState& state, PixelFormatConfig& config) {
  const PixelFormatConfig before = config;
  // With limits 0 to 16, a depth of 24 becomes 16 and 8 stays. With limits 4 to 16, 0 becomes 4,
  // so a limit can also report a buffer that the format does not have.
  auto clamp = [](int& value, int minimum, int maximum) { value = value < minimum ? minimum : std::min(value, maximum); };
  clamp(config.redBits, state.minRedBits, state.maxRedBits);
  clamp(config.greenBits, state.minGreenBits, state.maxGreenBits);
  clamp(config.blueBits, state.minBlueBits, state.maxBlueBits);
  clamp(config.alphaBits, state.minAlphaBits, state.maxAlphaBits);
  clamp(config.depthBits, state.minDepthBits, state.maxDepthBits);
  clamp(config.stencilBits, state.minStencilBits, state.maxStencilBits);
  clamp(config.samples, state.minSampleCount, state.maxSampleCount);
  if (state.noSwapCopy) config.swapCopy = 0;
  return !(config == before);
}

// How far a candidate is from a request: buffers it lacks, then the squared
// differences in 32-bit unsigned arithmetic, compared in this order.
struct Distance {
  // Starting at the maximum makes the initial distance lose to a measured one, since Measure sets
  // no more than the low four bits of missing.
  uint32_t missing = UINT32_MAX;
  uint32_t colorDepthStencil = UINT32_MAX;
  uint32_t samples = UINT32_MAX;
  uint32_t swapCopy = UINT32_MAX;
  uint32_t alpha = UINT32_MAX;

  bool operator<(const Distance& other) const {
    // A later field counts only when all earlier ones are equal: a candidate with missing 0 beats
    // one with missing 1, however far off its colour bits are.
    return std::tie(missing, colorDepthStencil, samples, swapCopy, alpha) <
           std::tie(other.missing, other.colorDepthStencil, other.samples, other.swapCopy, other.alpha);
  }
};

uint32_t SquaredDifference(int wanted, int value) {
  // An attribute that the request leaves open adds no distance.
  if (wanted == PixelFormatConfig::kAny) return 0;
  // The subtraction may wrap, and squaring removes the effect: 8 wanted and 24 offered give 2^32 -
  // 16, whose square modulo 2^32 is 256, the same as for 24 wanted and 8 offered.
  const uint32_t difference = static_cast<uint32_t>(wanted) - static_cast<uint32_t>(value);
  return difference * difference;
}

Distance Measure(const PixelFormatConfig& desired, const PixelFormatConfig& candidate) {
  // A buffer is lacking only when some bits are wanted and the candidate has none. With 8 stencil
  // bits wanted, 4 are a difference and 0 is a lack.
  auto lacks = [](int wanted, int value) { return wanted > 0 && value == 0; };
  Distance d;
  d.missing = 0;
  if (lacks(desired.redBits, candidate.redBits) || lacks(desired.greenBits, candidate.greenBits) ||
      lacks(desired.blueBits, candidate.blueBits) || lacks(desired.depthBits, candidate.depthBits) ||
      lacks(desired.stencilBits, candidate.stencilBits)) {
    // The bits rank the lacks: 0x8 for colour, depth or stencil outweighs samples, swap copy and
    // alpha together, which make 0x4 + 0x2 + 0x1 = 0x7. Several lacks within this group still set
    // just the one bit.
    d.missing |= 0x8;
  }
  if (lacks(desired.alphaBits, candidate.alphaBits)) d.missing |= 0x1;
  if (lacks(desired.samples, candidate.samples)) d.missing |= 0x4;
  if (lacks(desired.swapCopy, candidate.swapCopy)) d.missing |= 0x2;
  // Wanting 8-8-8 colour, 24 depth and 8 stencil bits from a candidate with 8-8-8, 16 and 0 gives
  // 0 + 0 + 0 + 64 + 64 = 128.
  d.colorDepthStencil = SquaredDifference(desired.redBits, candidate.redBits) +
                        SquaredDifference(desired.greenBits, candidate.greenBits) +
                        SquaredDifference(desired.blueBits, candidate.blueBits) +
                        SquaredDifference(desired.depthBits, candidate.depthBits) +
                        SquaredDifference(desired.stencilBits, candidate.stencilBits);
  d.samples = SquaredDifference(desired.samples, candidate.samples);
  d.swapCopy = SquaredDifference(desired.swapCopy, candidate.swapCopy);
  d.alpha = SquaredDifference(desired.alphaBits, candidate.alphaBits);
  return d;
}

void LogDistance(const char* format, const Distance& d) {
  // The format string has to hold five conversions in the order of these fields.
  LogPrintf(format, d.missing, d.colorDepthStencil, d.samples, d.swapCopy, d.alpha);
}

}  // namespace

std::vector<Impl::PixelFormatImpl> GetPixelFormatAttribForHDC(HDC deviceContext, Impl::WGLExtensions& extensions,
                                                              int* result) {
  // Without the library state the list is empty and result stays unwritten; LoadPixelFormats then
  // reports the kUnknown it started with.
  const UtilsState* state = Impl::RequireState();
  if (state == nullptr) return {};
  const int count = extensions.GetPixelFormatCount(deviceContext);
  if (count <= 0) {
    SetResult(result, kPlatformError);
    LogPrintf("WGLUtils::EnumerateAllPixelFormats: Unable to enumerate any pixel formats.\n");
    return {};
  }
  if (state->dumpAllPixelFormats) {
    LogPrintf("WGLUtils::EnumerateAllPixelFormats: All available pixel formats (before applying debug limits):\n");
  }
  std::vector<Impl::PixelFormatImpl> formats;
  bool limited = false;
  // Ids run from 1 to the count, which leaves 0 free to mean no format, as SetPixelFormat and
  // forcePixelFormatId use it.
  for (int id = 1; id <= count; ++id) {
    Impl::PixelFormatImpl format(id, PixelFormatConfig());
    if (!DescribeUsableFormat(extensions, deviceContext, id, *state, format.config)) continue;
    if (state->dumpAllPixelFormats) LogListed(format);
    // The format was listed above with its real values; from here on, matching sees the limited
    // ones. The |= calls ApplyDebugLimits for each format, where a short-circuiting || would stop
    // limiting after the first change.
    limited |= ApplyDebugLimits(*state, format.config);
    formats.push_back(format);
  }
  if (state->dumpAllPixelFormats && limited) {
    LogPrintf("WGLUtils::EnumerateAllPixelFormats: All available pixel formats (after applying debug limits):\n");
    for (const auto& format : formats) LogListed(format);
  }
  SetResult(result, kSuccess);
  if (formats.empty()) {
    // Replaces the success just stored: formats exist, but none passed the gates. A count of zero
    // is a different case, reported above as kPlatformError.
    SetResult(result, kNoHardwareAcceleration);
    LogPrintf(
        "WGLUtils::EnumerateAllPixelFormats: Unable to find any pixel format that supports accelerated, windowed "
        "OpenGL.\n");
  }
  return formats;
}

std::unique_ptr<Impl::PixelFormatImpl> MatchPixelFormat(const std::vector<Impl::PixelFormatImpl>& formats,
                                                        const PixelFormatConfig& desired) {
  const UtilsState* state = Impl::RequireState();
  if (state == nullptr) return nullptr;
  if (state->forcePixelFormatId != 0) {
    LogPrintf("WGLUtils::MatchPixelFormat: Pixel format selection overriden with debug format id %d\n",
              state->forcePixelFormatId);
    for (const auto& format : formats) {
      // The forced id picks only among formats that passed the gates. An id that is not in the
      // list falls through to the ordinary search.
      if (format.id == state->forcePixelFormatId) return std::make_unique<Impl::PixelFormatImpl>(format);
    }
    LogPrintf(
        "WGLUtils::MatchPixelFormat: Unable to find override format with id %d. The standard selection algorithm "
        "will be run.\n",
        state->forcePixelFormatId);
  }
  const bool logged = state->dumpPixelFormatMatching;
  if (logged) LogPrintf("WGLUtils::MatchPixelFormat: Begin pixel format matching:\n");
  const Impl::PixelFormatImpl* best = nullptr;
  Distance bestDistance;
  for (const auto& candidate : formats) {
    const Distance distance = Measure(desired, candidate.config);
    if (logged) {
      LogPrintf("  Desired:          %s\n", desired.ToString());
      LogPrintf("  Current: Id(%4d) %s\n", candidate.id, candidate.config.ToString());
      LogDistance("  Current: Missing: 0x%08x Differences: CDS: %10u MSAA %10u: FF: %10u A: %10u\n", distance);
      LogDistance("     Best: Missing: 0x%08x Differences: CDS: %10u MSAA %10u: FF: %10u A: %10u\n", bestDistance);
    }
    // Strictly less keeps the earlier of two equal candidates, so the list order settles ties. The
    // first candidate beats the starting distance, so best stays null only for an empty list.
    if (distance < bestDistance) {
      best = &candidate;
      bestDistance = distance;
      if (logged) {
        LogPrintf(">>>> Best match updated : Id(%4d)  %s <<<< \n", candidate.id, candidate.config.ToString());
      }
    }
  }
  if (logged) LogPrintf("WGLUtils::MatchPixelFormat: End pixel format matching\n");
  // The answer is a copy, so it does not depend on the list staying alive or unchanged.
  return best != nullptr ? std::make_unique<Impl::PixelFormatImpl>(*best) : nullptr;
}

std::unique_ptr<Impl::PixelFormatImpl> WGLImpl::GetBestPixelFormat(const PixelFormatConfig& desired, int* result) {
  const UtilsState* state = Impl::RequireState();
  if (state == nullptr) return nullptr;
  if (state->failBestPixelFormat) {
    LogPrintf("WGLUtils::GetBestPixelFormat: Failure forced for testing.\n");
    SetResult(result, kPlatformError);
    return nullptr;
  }
  // The choice is made from the list the object already holds, so formats loaded by
  // SetTestingFormats are matched in the same way as enumerated ones.
  auto best = MatchPixelFormat(pixelFormats_, desired);
  if (best == nullptr) {
    LogPrintf(
        "WGLUtils::GetBestPixelFormat: Unable to find pixel format that satisifies the supplied requirements.\n");
    SetResult(result, kNoMatchingPixelFormat);
    return nullptr;
  }
  SetResult(result, kSuccess);
  return best;
}

bool WGLImpl::SetPixelFormat(const Impl::PixelFormatImpl& format, int* result) {
  if (Impl::RequireState() == nullptr) return false;
  try {
    HDC deviceContext = GetDeviceContext();
    // A device context takes a format once: 0 means none yet, and a second call is refused even
    // for the same id.
    if (deviceContext != nullptr && deviceContext->GetPixelFormat() != 0) {
      LogPrintf("WGLUtils::SetPixelFormat: Setting the pixel format when it is already set.\n");
      SetResult(result, kPixelFormatAlreadySet);
      return false;
    }
    int configId = 0;
    MIROVA_TRACE_GLX_CALL("glXGetFBConfigAttrib");
    // The value itself is not used. The query shows that the id names a framebuffer configuration
    // before a window is made for it.
    if (!glx::GetFbConfigAttrib(format.id, glx::kFbConfigId, configId)) {
      LogPrintf("WGLUtils::SetPixelFormat: Unable to describe supplied pixel format.\n");
      SetResult(result, kPlatformError);
      return false;
    }
    MIROVA_TRACE_GLX_CALL("XCreateWindow");
    if (deviceContext == nullptr || !deviceContext->SetPixelFormat(format.id)) {
      // Without a device context no call was made that could have left an error, so a fixed code
      // is logged instead.
      LogPrintf("WGLUtils::SetPixelFormat: ::SetPixelFormat failed with error %u\n",
                deviceContext != nullptr ? glx::GetLastError() : glx::kErrorInvalidPixelFormat);
      SetResult(result, kPlatformError);
      return false;
    }
  } catch (...) {
    LogPrintf("WGLUtils::SetPixelFormat: Failed with exception.\n");
    SetResult(result, kPlatformError);
    return false;
  }
  SetResult(result, kSuccess);
  return true;
}

void WGLImpl::SetTestingFormats(const std::vector<PixelFormatConfig>& formats) {
  if (Impl::RequireState() == nullptr) return;
  LogPrintf("WGLImpl::SetTestingFormats: Loaded %d testing formats.\n", static_cast<int>(formats.size()));
  pixelFormats_.clear();
  for (const PixelFormatConfig& config : formats) {
    // The size is read before the entry is added, so the ids run 1, 2, 3, like enumerated ones.
    pixelFormats_.emplace_back(static_cast<int>(pixelFormats_.size()) + 1, config);
  }
  // The same rule as in LoadPixelFormats: an object without formats is not valid.
  valid_ = !pixelFormats_.empty();
}

std::vector<PixelFormatConfig> GetMatchingPixelFormats(const WGLImpl& wgl, const PixelFormatConfig& pattern,
                                                       int* result) {
  if (Impl::RequireState() == nullptr) return {};
  std::vector<PixelFormatConfig> matching;
  for (const auto& format : wgl.GetPixelFormats()) {
    // Matches keep the order of the object's list and are not ranked. Finding none is still a
    // success with an empty answer.
    if (format.config.MatchesPattern(pattern)) matching.push_back(format.config);
  }
  SetResult(result, kSuccess);
  return matching;
}

}  // namespace mirova::gl::WGLUtils
