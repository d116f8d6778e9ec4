/*
 * Keeps the library's one global state and creates GL contexts over GLX behind an interface shaped
 * like WGL. Initialize or InitializeWithoutDisplay makes the state, and functions that depend on
 * it log a line and give up without it, so one of the two has to run first. A device context then
 * gets a WGLImpl: its extensions are loaded first, then its pixel formats, and contexts are
 * created from it afterwards. Debug settings live in the same state; limits act while formats
 * load, forced failures and the version cap when a format or context is requested.
 */
#include "common/gl/glx/glx_utils.h"

#include <GL/glew.h>

#include <algorithm>
#include <regex>
#include <string_view>

#include "common/gl/glx/glx_utils_internal.h"
#include "common/gl/log_printf.h"

namespace mirova::gl::WGLUtils {

namespace glx = platform::glx;
using Impl::SetResult;

namespace {

// Its presence is the initialised flag, and the debug settings live and die with it.
std::unique_ptr<UtilsState> g_state;

void LogNotInitialized() { LogPrintf("WGLUtils is not initialized.\n"); }

// Whole-text, case-insensitive matches of word patterns.
bool MatchesAny(const std::vector<std::regex>& patterns, const utils::mirova_ustring& text) {
  const std::string utf8 = text.ToUtf8();
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::regex& pattern) { return std::regex_match(utf8, pattern); });
}

std::vector<std::regex> WordPatterns(std::initializer_list<const char*> words) {
  std::vector<std::regex> patterns;
  for (const char* word : words) {
    // The word boundaries keep a word from matching inside a longer one: "ati" is found in "ATI
    // Radeon" but not in "Corporation", which would otherwise make "Intel Corporation" a discrete
    // adapter. The word enters the expression unescaped, so it should hold plain letters.
    patterns.emplace_back(std::string(".*\\b") + word + "\\b.*", std::regex::ECMAScript | std::regex::icase);
  }
  return patterns;
}

int Classify(const std::vector<std::regex>& discrete, const utils::mirova_ustring& text) {
  static const std::vector<std::regex> integrated = WordPatterns({"intel"});
  // Discrete names are tried first, so a text that names both kinds counts as discrete.
  if (MatchesAny(discrete, text)) return kTierDiscrete;
  if (MatchesAny(integrated, text)) return kTierIntegrated;
  return kTierOther;
}

// The library state from the devices, once the platform side has been checked.
bool CreateState(std::vector<DisplayDevice> devices, int* result) {
  // An empty list only causes a warning: the state is still made, and maxGpuPerf keeps its
  // starting value.
  if (devices.empty()) {
    LogPrintf("WGLUtils::Initialize: Warning: Unable to enumerate any display devices. That seems odd.\n");
  }
  g_state = std::make_unique<UtilsState>(std::move(devices));
  LogPrintf("WGLUtils::UtilsState::ctor: Max GPU perf is %d\n", g_state->maxGpuPerf);
  SetResult(result, kSuccess);
  return true;
}

bool RefuseSecondStart(int* result) {
  // True means refused, with result already written. On false, result is left for the caller to
  // fill in later.
  if (!g_state) return false;
  LogPrintf("WGLUtils::Initialize: WGLUtils is already initialized. Terminate before reinitializing.\n");
  SetResult(result, kLibraryAlreadyInitialized);
  return true;
}

template <class Change>
bool ChangeState(Change change) {
  // The change is applied only to an existing state, so a setter called before Initialize returns
  // false and is not remembered.
  UtilsState* state = Impl::RequireState();
  if (state == nullptr) return false;
  change(*state);
  return true;
}

bool ReadState(bool UtilsState::*field) {
  // False stands both for a setting that is off and for a library that is not initialised; only
  // the log line tells them apart.
  const UtilsState* state = Impl::RequireState();
  return state != nullptr && state->*field;
}

}  // namespace

namespace Impl {

// Null without the log line that RequireState adds. The pointer must not be kept across Terminate,
// which deletes the state.
UtilsState* GetState() { return g_state.get(); }

UtilsState* RequireState() {
  if (!g_state) LogNotInitialized();
  return g_state.get();
}

void TraceCall(const char* file, int line, const char* function) {
  // Looks at g_state directly, because RequireState would log a complaint for each call traced
  // before Initialize. Narrow strings go with %S here, while mirova_ustring goes with %s.
  if (g_state && g_state->logAllCalls) LogPrintf("%S(%d): Calling %S\n", file, line, function);
}

}  // namespace Impl

utils::mirova_ustring GetErrorName(int code) {
  // The result code is the index, so the order has to follow the codes: 0 gives "Success" and 10
  // gives "Resource In Use". Codes such as -1 and 11 fall outside and give an empty text.
  static const char* const kNames[] = {"Success",
                                       "Unknown",
                                       "Library Uninitialized",
                                       "Library Already Initialized",
                                       "Platform Error",
                                       "No Hardware Acceleration",
                                       "Insufficient GL Version",
                                       "No Matching Pixel Format",
                                       "No Pixel Format Set",
                                       "Pixel Format Already Set",
                                       "Resource In Use"};
  if (code < 0 || code >= static_cast<int>(std::size(kNames))) return {};
  return kNames[code];
}

int ClassifyAdapter(const utils::mirova_ustring& description) {
  // An adapter description may carry just a product name, so product words are listed beside the
  // vendors. A driver's vendor string gets by with the shorter list below.
  static const std::vector<std::regex> discrete =
      WordPatterns({"nvidia", "geforce", "quadro", "ati", "amd", "radeon", "firepro"});
  return Classify(discrete, description);
}

int ClassifyDriverVendor(const utils::mirova_ustring& vendor) {
  static const std::vector<std::regex> discrete = WordPatterns({"nvidia", "ati", "amd"});
  return Classify(discrete, vendor);
}

UtilsState::UtilsState(std::vector<DisplayDevice> devices) : displayDevices(std::move(devices)) {
  // The best tier among the devices wins. A tier below the starting value does not lower it.
  for (const DisplayDevice& device : displayDevices) maxGpuPerf = std::max(maxGpuPerf, device.performanceTier);
}

bool Initialize(int* result) {
  // Checked before the display is opened, so a refused start leaves the running state as it was.
  if (RefuseSecondStart(result)) return false;
  // Contexts and pixel formats need the X server; no hidden window is
  // needed to learn the extensions.
  MIROVA_TRACE_GLX_CALL("XOpenDisplay");
  if (!glx::OpenDisplay()) {
    LogPrintf("WGLUtils::Initialize: Unable to open the X display.\n");
    SetResult(result, kPlatformError);
    return false;
  }
  return CreateState(EnumerateAttachedDisplayDevices(), result);
}

bool InitializeWithoutDisplay(std::vector<DisplayDevice> devices, int* result) {
  // The devices arrive with their tiers set; nothing here classifies them or opens the X display.
  if (RefuseSecondStart(result)) return false;
  return CreateState(std::move(devices), result);
}

bool Terminate(int* result) {
  if (!g_state) {
    SetResult(result, kLibraryUninitialized);
    return false;
  }
  // The debug settings go too, so the next start begins with the defaults. Contexts are not
  // deleted here, and DeleteGLContext needs the state, so contexts have to be deleted before this.
  g_state.reset();
  SetResult(result, kSuccess);
  return true;
}

std::vector<DisplayDevice> EnumerateAttachedDisplayDevices(const std::string& pciDevicesFolder,
                                                           const std::string& pciIdsPath) {
  std::vector<DisplayDevice> devices;
  for (const std::string& description : platform::ListDisplayAdapters(pciDevicesFolder, pciIdsPath)) {
    DisplayDevice device;
    // The number is the count of devices collected so far, so the names are Display0, Display1 and
    // so on in listing order.
    device.name.Format(u"Display%d", static_cast<int>(devices.size()));
    device.description = description;
    device.performanceTier = ClassifyAdapter(device.description);
    LogPrintf("WGLUtils::EnumerateAttachedDisplayDevices: %s : %s : PT %d\n", device.name, device.description,
              device.performanceTier);
    devices.push_back(std::move(device));
  }
  return devices;
}

int GetMaxGpuPerformanceTier() {
  const UtilsState* state = Impl::RequireState();
  return state != nullptr ? state->maxGpuPerf : kTierOther;
}

bool SetDumpAllPixelFormats(bool on) {
  return ChangeState([&](UtilsState& s) { s.dumpAllPixelFormats = on; });
}
bool SetDumpPixelFormatMatching(bool on) {
  return ChangeState([&](UtilsState& s) { s.dumpPixelFormatMatching = on; });
}
bool SetNoAcceleration(bool on) {
  // Acts while formats are loaded: a WGLImpl made earlier keeps its list, and one made later finds
  // no usable format.
  return ChangeState([&](UtilsState& s) { s.noAcceleration = on; });
}
bool SetMaxGLVersion(int major, int minor) {
  // Both numbers are set together because CreateGLContext compares them as a pair.
  return ChangeState([&](UtilsState& s) {
    s.maxGLVersionMajor = major;
    s.maxGLVersionMinor = minor;
  });
}
bool SetMinColorBits(int red, int green, int blue) {
  // Limits act while pixel formats load, so they reach only lists loaded after the call. The same
  // goes for the other bit and sample limits below.
  return ChangeState([&](UtilsState& s) {
    s.minRedBits = red;
    s.minGreenBits = green;
    s.minBlueBits = blue;
  });
}
bool SetMaxColorBits(int red, int green, int blue) {
  return ChangeState([&](UtilsState& s) {
    s.maxRedBits = red;
    s.maxGreenBits = green;
    s.maxBlueBits = blue;
  });
}
bool SetMinAlphaBits(int bits) {
  return ChangeState([&](UtilsState& s) { s.minAlphaBits = bits; });
}
bool SetMaxAlphaBits(int bits) {
  return ChangeState([&](UtilsState& s) { s.maxAlphaBits = bits; });
}
bool SetMinDepthBits(int bits) {
  return ChangeState([&](UtilsState& s) { s.minDepthBits = bits; });
}
bool SetMaxDepthBits(int bits) {
  return ChangeState([&](UtilsState& s) { s.maxDepthBits = bits; });
}
bool SetMinStencilBits(int bits) {
  return ChangeState([&](UtilsState& s) { s.minStencilBits = bits; });
}
bool SetMaxStencilBits(int bits) {
  return ChangeState([&](UtilsState& s) { s.maxStencilBits = bits; });
}
bool SetMinSampleCount(int count) {
  return ChangeState([&](UtilsState& s) { s.minSampleCount = count; });
}
bool SetMaxSampleCount(int count) {
  return ChangeState([&](UtilsState& s) { s.maxSampleCount = count; });
}
bool SetNoSwapCopy(bool on) {
  return ChangeState([&](UtilsState& s) { s.noSwapCopy = on; });
}
bool SetForcePixelFormatId(int id) {
  // 0 turns the override off. MatchPixelFormat reads the id on each call, so it also acts on lists
  // that are already loaded.
  return ChangeState([&](UtilsState& s) { s.forcePixelFormatId = id; });
}
bool SetFailBestPixelFormat(bool on) {
  return ChangeState([&](UtilsState& s) { s.failBestPixelFormat = on; });
}
bool SetFailCreateContext(bool on) {
  // CreateGLContext checks this before it calls GLX, so the failure path can be exercised on a
  // working system.
  return ChangeState([&](UtilsState& s) { s.failCreateContext = on; });
}
bool SetLogAllCalls(bool on) {
  return ChangeState([&](UtilsState& s) { s.logAllCalls = on; });
}
bool GetFailBestPixelFormat() { return ReadState(&UtilsState::failBestPixelFormat); }
bool GetFailCreateContext() { return ReadState(&UtilsState::failCreateContext); }
bool IsCallTracingOn() { return ReadState(&UtilsState::logAllCalls); }

// --- extensions --------------------------------------------------------------

namespace Impl {

bool WGLExtensions::Load(HDC deviceContext) {
  // Either extension sets the one flag; which of the two entry points is used is decided in
  // WGLExtensionsWin::Load.
  hasSwapControl = HasExtension(deviceContext, "GLX_EXT_swap_control") ||
                   HasExtension(deviceContext, "GLX_MESA_swap_control");
  hasMultisample = HasExtension(deviceContext, "GLX_ARB_multisample");
  hasFramebufferSRGBArb = HasExtension(deviceContext, "GLX_ARB_framebuffer_sRGB");
  hasFramebufferSRGBExt = HasExtension(deviceContext, "GLX_EXT_framebuffer_sRGB");
  hasCreateContext = HasExtension(deviceContext, "GLX_ARB_create_context");
  hasCreateContextProfile = HasExtension(deviceContext, "GLX_ARB_create_context_profile");
  hasCreateContextES2Profile = HasExtension(deviceContext, "GLX_EXT_create_context_es2_profile");
  hasCreateContextRobustness = HasExtension(deviceContext, "GLX_ARB_create_context_robustness");
  hasContextFlushControl = HasExtension(deviceContext, "GLX_ARB_context_flush_control");
  return true;
}

bool WGLExtensions::HasExtension(HDC deviceContext, const char* name) {
  const char* extensions = GetExtensionsString(deviceContext);
  // An empty name is refused up front: the search would find it at once without moving on.
  if (extensions == nullptr || name == nullptr || *name == '\0') return false;
  const std::string_view all(extensions);
  const std::string_view wanted(name);
  size_t start = 0;
  // Only a whole name counts. Searching "GLX_ARB_create_context_profile GLX_ARB_create_context"
  // for the shorter name hits at 0 first, but that hit ends at 22 before an underscore, so the
  // search goes on from 22. The next hit starts at 31 after a space and ends with the text, so it
  // is accepted.
  for (size_t at = all.find(wanted, start); at != std::string_view::npos; at = all.find(wanted, start)) {
    const size_t end = at + wanted.size();
    const bool startsName = at == start || all[at - 1] == ' ';
    const bool endsName = end == all.size() || all[end] == ' ';
    if (startsName && endsName) return true;
    start = end;
  }
  return false;
}

// The base answers like a platform that offers none of this: false, zero or null. A zero format
// count makes the enumeration report kPlatformError, and a null extension string makes
// HasExtension false.
bool WGLExtensions::SwapInterval(int) { return false; }

bool WGLExtensions::GetPixelFormatAttribiv(HDC, int, int, unsigned, const int*, int*) { return false; }

int WGLExtensions::GetPixelFormatCount(HDC) { return 0; }

HGLRC WGLExtensions::CreateContextAttribs(HDC, HGLRC, const int*) { return nullptr; }

const char* WGLExtensions::GetExtensionsString(HDC) { return nullptr; }

}  // namespace Impl

bool WGLExtensionsWin::Load(HDC deviceContext) {
  // Cleared first, so that loading again cannot keep an entry point from an earlier load.
  createContextAttribs_ = nullptr;
  swapInterval_ = nullptr;
  swapIntervalIsMesa_ = false;
  // The extension is checked before the lookup because glXGetProcAddressARB may return a non-null
  // pointer even for a function that is not supported.
  if (HasExtension(deviceContext, "GLX_ARB_create_context")) {
    MIROVA_TRACE_GLX_CALL("glXGetProcAddressARB");
    createContextAttribs_ = glx::GetProcAddress("glXCreateContextAttribsARB");
  }
  // The EXT function is preferred when both exist. The two take different parameters, so
  // swapIntervalIsMesa_ has to stay in step with the pointer for SwapInterval to call it
  // correctly.
  if (HasExtension(deviceContext, "GLX_EXT_swap_control")) {
    MIROVA_TRACE_GLX_CALL("glXGetProcAddressARB");
    swapInterval_ = glx::GetProcAddress("glXSwapIntervalEXT");
  } else if (HasExtension(deviceContext, "GLX_MESA_swap_control")) {
    MIROVA_TRACE_GLX_CALL("glXGetProcAddressARB");
    swapInterval_ = glx::GetProcAddress("glXSwapIntervalMESA");
    swapIntervalIsMesa_ = true;
  }
  Impl::WGLExtensions::Load(deviceContext);
  // Pixel formats with queryable attributes are framebuffer configurations,
  // which GLX has from version 1.3 on.
  int major = 0, minor = 0;
  MIROVA_TRACE_GLX_CALL("glXQueryVersion");
  // Version 1.2 fails, 1.3 and 1.4 pass on the minor number, and 2.0 passes on the major. When
  // this is false, GetPixelFormatCount answers 0 and no format gets listed.
  hasPixelFormat = glx::QueryVersion(major, minor) && (major > 1 || (major == 1 && minor >= 3));
  return true;
}

bool WGLExtensionsWin::SwapInterval(int interval) {
  MIROVA_TRACE_GLX_CALL(swapIntervalIsMesa_ ? "glXSwapIntervalMESA" : "glXSwapIntervalEXT");
  return glx::SwapInterval(swapInterval_, swapIntervalIsMesa_, interval);
}

bool WGLExtensionsWin::GetPixelFormatAttribiv(HDC, int pixelFormat, int, unsigned count, const int* attributes,
                                              int* values) {
  for (unsigned i = 0; i < count; ++i) {
    MIROVA_TRACE_GLX_CALL("glXGetFBConfigAttrib");
    // Stops at the first failure with the earlier values already written, so after false the
    // values are incomplete.
    if (!glx::GetFbConfigAttrib(pixelFormat, attributes[i], values[i])) return false;
  }
  return true;
}

int WGLExtensionsWin::GetPixelFormatCount(HDC) {
  if (!hasPixelFormat) return 0;
  MIROVA_TRACE_GLX_CALL("glXGetFBConfigs");
  return glx::GetFbConfigCount();
}

HGLRC WGLExtensionsWin::CreateContextAttribs(HDC deviceContext, HGLRC share, const int* attributes) {
  // Null here means that Load found no extension or no entry point. CreateGLContext reports it as
  // kPlatformError.
  if (createContextAttribs_ == nullptr) return nullptr;
  MIROVA_TRACE_GLX_CALL("glXCreateContextAttribsARB");
  return glx::CreateContextAttribs(createContextAttribs_, deviceContext, share, attributes);
}

const char* WGLExtensionsWin::GetExtensionsString(HDC) {
  MIROVA_TRACE_GLX_CALL("glXQueryExtensionsString");
  return glx::QueryExtensionsString();
}

// --- context configurations --------------------------------------------------

bool ContextConfig::IsValid(int* status) const {
  const int major = majorVersion;
  const int minor = minorVersion;
  auto atLeast = [&](int wantedMajor, int wantedMinor) {
    // The major number decides first: 4.0 is at least 3.2 although its minor number is smaller,
    // while 3.1 is not.
    return major > wantedMajor || (major == wantedMajor && minor >= wantedMinor);
  };
  if (api != 0) {
    // ES 1.0, 1.1, 2.0 and everything from 3.0 on pass; 1.2 and 2.1 do not. Only the number is
    // judged, not whether a driver offers that version.
    const bool known = (major == 1 && (minor == 0 || minor == 1)) || (major == 2 && minor == 0) ||
                       (major >= 3 && minor >= 0);
    if (!known) {
      LogPrintf("WGLUtils::ContextConfig::IsValid: Invalid OpenGL ES version %i.%i.\n", major, minor);
      SetResult(status, kVersionInvalid);
      return false;
    }
  } else {
    // Passes 1.0 to 1.5, 2.0, 2.1 and 3.0 to 3.3. From 4 on the minor number is open, so 4.9
    // passes as well.
    const bool known = (major == 1 && minor >= 0 && minor <= 5) || (major == 2 && (minor == 0 || minor == 1)) ||
                       (major == 3 && minor >= 0 && minor <= 3) || (major >= 4 && minor >= 0);
    if (!known) {
      LogPrintf("WGLUtils::ContextConfig::IsValid: Invalid OpenGL version %i.%i.\n", major, minor);
      SetResult(status, kVersionInvalid);
      return false;
    }
    // Profile and forward compatibility are examined only for desktop GL; an ES configuration that
    // sets them still counts as valid.
    if (profile != 0 && !atLeast(3, 2)) {
      LogPrintf(
          "WGLUtils::ContextConfig::IsValid: Context profiles are only defined for OpenGL version 3.2 and "
          "above.\n");
      SetResult(status, kProfileProblem);
      return false;
    }
    if (forwardCompatible && !atLeast(3, 0)) {
      LogPrintf(
          "WGLUtils::ContextConfig::IsValid: Forward compatibility is only defined for OpenGL version 3.0 and "
          "above.\n");
      SetResult(status, kForwardCompatibilityProblem);
      return false;
    }
  }
  SetResult(status, kValid);
  return true;
}

bool ContextConfig::IsCompatibleWithExtensions(const WGLImpl& wgl, int* status) const {
  const WGLExtensionsWin& ext = wgl.GetExtensions();
  auto fail = [&](int code, const char* message) {
    // The message is itself the format string, so it must not contain percent signs. The version
    // case below has numbers to print and therefore logs on its own.
    LogPrintf(message);
    SetResult(status, code);
    return false;
  };
  if (api == 0) {
    if (forwardCompatible && !ext.hasCreateContext) {
      return fail(kForwardCompatibilityProblem,
                  "WGLUtils::ContextConfig::IsCompatibleWithExtensions: A forward compatible OpenGL context "
                  "requested but WGL_ARB_create_context is unavailable.\n");
    }
    if (profile != 0 && !ext.hasCreateContextProfile) {
      return fail(kProfileProblem,
                  "WGLUtils::ContextConfig::IsCompatibleWithExtensions: OpenGL profile requested but "
                  "WGL_ARB_create_context_profile is unavailable.\n");
    }
    if (releaseBehavior != 0 && !ext.hasContextFlushControl) {
      return fail(kReleaseBehaviorUnavailable,
                  "WGLUtils::ContextConfig::IsCompatibleWithExtensions: Release behavior requested but "
                  "WGL_ARB_context_flush_control is unavailable.\n");
    }
  } else if (!(ext.hasCreateContext && ext.hasCreateContextProfile && ext.hasCreateContextES2Profile)) {
    // An ES context is requested through a bit in the profile mask of an attribute list, so the
    // two general extensions are needed as well as the ES one.
    return fail(kESUnavailable,
                "WGLUtils::ContextConfig::IsCompatibleWithExtensions: OpenGL ES requested but "
                "WGL_ARB_create_context_es2_profile is unavailable.\n");
  }
  // For 1.0 CreateGLContext sends no version attributes, so it is the only version that does not
  // need the extension.
  if ((majorVersion != 1 || minorVersion != 0) && !ext.hasCreateContext) {
    LogPrintf(
        "WGLUtils::ContextConfig::IsCompatibleWithExtensions: OpenGL version %d.%d requested but "
        "WGL_ARB_create_context is unvailable.\n",
        majorVersion, minorVersion);
    SetResult(status, kVersionInvalid);
    return false;
  }
  if (debug && !ext.hasCreateContext) {
    return fail(kDebugUnavailable,
                "WGLUtils::ContextConfig::IsCompatibleWithExtensions: Debug context requested but "
                "WGL_ARB_create_context is unvailable.\n");
  }
  return true;
}

// --- WGL objects and contexts --------------------------------------------------

WGLImpl::WGLImpl(HDC deviceContext, const WGLExtensionsWin& extensions,
                 std::unique_ptr<glx::GlxDeviceContext> ownDeviceContext)
    : deviceContext_(deviceContext), ownDeviceContext_(std::move(ownDeviceContext)), extensions_(extensions) {}

WGLImpl::~WGLImpl() = default;

// An owned device context wins over a borrowed one; CreateOffscreenWGL passes null as the borrowed
// one. A borrowed one has to outlive this object.
HDC WGLImpl::GetDeviceContext() const { return ownDeviceContext_ ? ownDeviceContext_.get() : deviceContext_; }

int WGLImpl::LoadPixelFormats() {
  // Remains kUnknown when the library state is missing, as the enumeration then returns without
  // writing a result.
  int result = kUnknown;
  pixelFormats_ = GetPixelFormatAttribForHDC(GetDeviceContext(), extensions_, &result);
  valid_ = !pixelFormats_.empty();
  return result;
}

HGLRC WGLImpl::CreateGLContext(const ContextConfig& config, int* result) {
  // Neither IsValid nor IsCompatibleWithExtensions is called on the way. A profile or version goes
  // to GLX as it stands, while robustness and release behaviour are dropped when their extension
  // is absent.
  const UtilsState* state = Impl::RequireState();
  if (state == nullptr) return nullptr;
  if (state->failCreateContext) {
    LogPrintf("WGLUtils::CreateGLContext: Failure forced for testing.\n");
    SetResult(result, kPlatformError);
    return nullptr;
  }
  // With a cap of 3.3, requests for 4.0 and 3.4 are refused and 3.2 goes on.
  if (config.majorVersion > state->maxGLVersionMajor ||
      (config.majorVersion == state->maxGLVersionMajor && config.minorVersion > state->maxGLVersionMinor)) {
    return nullptr;
  }

  HGLRC context = nullptr;
  if (extensions_.hasCreateContext) {
    std::vector<int> attributes;
    int flags = 0;
    if (config.robustness != 0 && extensions_.hasCreateContextRobustness) {
      // 1 and 2 choose a reset strategy; another non-zero value asks for robust access alone.
      if (config.robustness == 1 || config.robustness == 2) {
        attributes.insert(attributes.end(), {glx::kContextResetNotificationStrategy,
                                             config.robustness == 1 ? glx::kNoResetNotification
                                                                    : glx::kLoseContextOnReset});
      }
      flags |= glx::kContextRobustAccessBit;
    }
    if ((config.releaseBehavior == 1 || config.releaseBehavior == 2) && extensions_.hasContextFlushControl) {
      attributes.insert(attributes.end(), {glx::kContextReleaseBehavior,
                                           config.releaseBehavior == 1 ? glx::kContextReleaseBehaviorNone
                                                                       : glx::kContextReleaseBehaviorFlush});
    }
    // 1.0 stands for no particular version, so the pair is left out and the default applies.
    if (config.majorVersion != 1 || config.minorVersion != 0) {
      attributes.insert(attributes.end(), {glx::kContextMajorVersion, config.majorVersion,
                                           glx::kContextMinorVersion, config.minorVersion});
    }
    if (config.api == 0 && config.forwardCompatible) flags |= glx::kContextForwardCompatibleBit;
    if (config.debug) flags |= glx::kContextDebugBit;
    // The bits are gathered first because they share one attribute: a forward-compatible debug
    // request sends both in a single value.
    if (flags != 0) attributes.insert(attributes.end(), {glx::kContextFlags, flags});
    int profileMask = 0;
    // The api field comes before the profile, which is read only for desktop GL: 1 is core, 2 is
    // compatibility, and another value sends no mask.
    if (config.api != 0) {
      profileMask = glx::kContextEs2ProfileBit;
    } else if (config.profile == 1) {
      profileMask = glx::kContextCoreProfileBit;
    } else if (config.profile == 2) {
      profileMask = glx::kContextCompatibilityProfileBit;
    }
    if (profileMask != 0) attributes.insert(attributes.end(), {glx::kContextProfileMask, profileMask});
    // GLX reads name and value pairs up to this end mark, so it has to be added last.
    attributes.push_back(glx::kNone);
    context = extensions_.CreateContextAttribs(GetDeviceContext(), nullptr, attributes.data());
  } else {
    MIROVA_TRACE_GLX_CALL("glXCreateNewContext");
    // This call takes no attribute list, so the version, profile, flags and robustness of the
    // configuration have no effect on this path.
    context = glx::CreateNewContext(GetDeviceContext());
  }

  if (context == nullptr) {
    LogPrintf("WGLUtils::CreateGLContext: Unable to create an OpenGL context with the desired config.\n");
    SetResult(result, kPlatformError);
    return nullptr;
  }
  SetResult(result, kSuccess);
  return context;
}

bool WGLImpl::MakeCurrent(HGLRC context) {
  MIROVA_TRACE_GLX_CALL("glXMakeContextCurrent");
  // GLX wants both or neither, and a drawable without a context is a BadMatch. A null context
  // therefore goes with a null device context, which releases the current one.
  return glx::MakeContextCurrent(context != nullptr ? GetDeviceContext() : nullptr, context);
}

int WGLImpl::GetGpuPerformanceTier(HGLRC context) {
  if (Impl::RequireState() == nullptr) return 0;
  MIROVA_TRACE_GLX_CALL("glXGetCurrentContext");
  // Remembered before the switch so that the caller finds its own context and drawable current
  // again. If there was none, restoring releases the context used here.
  HGLRC previousContext = glx::GetCurrentContext();
  MIROVA_TRACE_GLX_CALL("glXGetCurrentDrawable");
  HDC previousDeviceContext = glx::GetCurrentDeviceContext();

  int tier = kTierOther;
  if (MakeCurrent(context)) {
    // glGetString comes from the GL library itself, so GLEW need not have been loaded for this
    // context.
    const auto* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    tier = ClassifyDriverVendor(utils::mirova_ustring(vendor));
  }
  MIROVA_TRACE_GLX_CALL("glXMakeContextCurrent");
  // Runs after a failed switch too, with tier still at kTierOther.
  glx::MakeContextCurrent(previousDeviceContext, previousContext);
  return tier;
}

std::unique_ptr<WGLImpl> CreateWGLForHDC(HDC deviceContext, int* result) {
  if (Impl::RequireState() == nullptr) return nullptr;
  WGLExtensionsWin extensions;
  // Has to come before the formats are loaded, because their count is 0 until hasPixelFormat is
  // set.
  extensions.Load(deviceContext);
  auto wgl = std::make_unique<WGLImpl>(deviceContext, extensions);
  const int loaded = wgl->LoadPixelFormats();
  // Stored before the object may be dropped, so a caller that gets null can still learn the
  // reason.
  SetResult(result, loaded);
  if (!wgl->IsValid()) return nullptr;
  return wgl;
}

std::unique_ptr<WGLImpl> CreateOffscreenWGL(int* result) {
  if (Impl::RequireState() == nullptr) return nullptr;
  // The window itself is made when its pixel format is set; it is never shown.
  auto hidden = std::make_unique<glx::GlxDeviceContext>();
  WGLExtensionsWin extensions;
  extensions.Load(hidden.get());
  // The move keeps the device context at the same address, and from here on the WGL object owns
  // it.
  auto wgl = std::make_unique<WGLImpl>(nullptr, extensions, std::move(hidden));
  const int loaded = wgl->LoadPixelFormats();
  SetResult(result, loaded);
  if (!wgl->IsValid()) return nullptr;
  return wgl;
}

bool DeleteGLContext(HGLRC context, int* result) {
  if (Impl::RequireState() == nullptr) return false;
  // GLX would merely put off destroying a current context until its release. Refusing makes the
  // caller release it first, as ReleaseHiddenWindow does.
  if (context != nullptr && context == GetCurrentContext()) {
    SetResult(result, kResourceInUse);
    return false;
  }
  MIROVA_TRACE_GLX_CALL("glXDestroyContext");
  const bool deleted = glx::DestroyContext(context);
  SetResult(result, deleted ? kSuccess : kPlatformError);
  return deleted;
}

HGLRC GetCurrentContext() {
  MIROVA_TRACE_GLX_CALL("glXGetCurrentContext");
  // GLX keeps a current context per thread, so the answer holds for the calling thread only.
  return glx::GetCurrentContext();
}

}  // namespace mirova::gl::WGLUtils
