// The WGL utilities: the process-wide library state with the graphics adapters
// and debug settings, pixel formats and OpenGL contexts of device contexts,
// and the numbered result codes of all of it. Here they run over GLX.
#pragma once

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "common/gl/pixel_format_config.h"
#include "common/utils/ustring.h"
#include "platform/glx/glx.h"
#include "platform/pci_devices.h"

namespace mirova::gl {

// A window's device context and an OpenGL rendering context, as GLX gives them.
using HDC = platform::glx::GlxDeviceContext*;
using HGLRC = platform::glx::GlxContext;

namespace WGLUtils {

// Written through the optional int pointers of the operations below.
enum ResultCode : int {
  kSuccess = 0,
  kUnknown = 1,
  kLibraryUninitialized = 2,
  kLibraryAlreadyInitialized = 3,
  kPlatformError = 4,
  kNoHardwareAcceleration = 5,
  kInsufficientGLVersion = 6,
  kNoMatchingPixelFormat = 7,
  kNoPixelFormatSet = 8,
  kPixelFormatAlreadySet = 9,
  kResourceInUse = 10,
};

// The name of a result code; empty for a code outside the table.
utils::mirova_ustring GetErrorName(int code);

// GPU performance tiers.
enum PerformanceTier : int { kTierOther = 1, kTierIntegrated = 2, kTierDiscrete = 3 };

// The tier of an adapter from its description, and of a driver from its
// GL_VENDOR text: whole-text, case-insensitive word matches.
int ClassifyAdapter(const utils::mirova_ustring& description);
int ClassifyDriverVendor(const utils::mirova_ustring& vendor);

struct DisplayDevice {
  utils::mirova_ustring name;  // "Display0", "Display1", ...
  utils::mirova_ustring description;
  int performanceTier = kTierOther;
};

// The process-wide library state, alive between Initialize and Terminate.
struct UtilsState {
  explicit UtilsState(std::vector<DisplayDevice> devices);

  std::vector<DisplayDevice> displayDevices;
  int maxGpuPerf = 0;  // the highest tier of the devices, 0 without any
  bool dumpAllPixelFormats = false;
  bool dumpPixelFormatMatching = false;
  bool noAcceleration = false;  // the enumeration then accepts no format
  int maxGLVersionMajor = INT_MAX;
  int maxGLVersionMinor = INT_MAX;
  int minRedBits = 0, minGreenBits = 0, minBlueBits = 0;
  int maxRedBits = INT_MAX, maxGreenBits = INT_MAX, maxBlueBits = INT_MAX;
  int minAlphaBits = 0, maxAlphaBits = INT_MAX;
  int minDepthBits = 0, maxDepthBits = INT_MAX;
  int minStencilBits = 0, maxStencilBits = INT_MAX;
  int minSampleCount = 0, maxSampleCount = INT_MAX;
  bool noSwapCopy = false;
  int forcePixelFormatId = 0;
  bool failBestPixelFormat = false;
  bool failCreateContext = false;
  bool logAllCalls = false;
};

// Starts the library: opens the X display, lists the display devices and
// creates the state. Fails with kLibraryAlreadyInitialized when started, and
// with kPlatformError when there is no X display.
bool Initialize(int* result = nullptr);
// Starts the library with the given adapters and without the X display, for
// choosing among formats that callers supply; every call that reaches GLX fails.
bool InitializeWithoutDisplay(std::vector<DisplayDevice> devices, int* result = nullptr);
// kLibraryUninitialized when not started.
bool Terminate(int* result = nullptr);

// The display controllers found on the PCI bus, each logged with its tier.
std::vector<DisplayDevice> EnumerateAttachedDisplayDevices(
    const std::string& pciDevicesFolder = platform::kPciDevicesFolder,
    const std::string& pciIdsPath = platform::kPciIdsPath);

// 1 when the library is not initialised.
int GetMaxGpuPerformanceTier();

// The settings; each setter and getter only works while the library is
// initialised (otherwise it logs and does nothing, or answers false).
bool SetDumpAllPixelFormats(bool on);
bool SetDumpPixelFormatMatching(bool on);
bool SetNoAcceleration(bool on);
bool SetMaxGLVersion(int major, int minor);
bool SetMinColorBits(int red, int green, int blue);
bool SetMaxColorBits(int red, int green, int blue);
bool SetMinAlphaBits(int bits);
bool SetMaxAlphaBits(int bits);
bool SetMinDepthBits(int bits);
bool SetMaxDepthBits(int bits);
bool SetMinStencilBits(int bits);
bool SetMaxStencilBits(int bits);
bool SetMinSampleCount(int count);
bool SetMaxSampleCount(int count);
bool SetNoSwapCopy(bool on);
bool SetForcePixelFormatId(int id);
bool SetFailBestPixelFormat(bool on);
bool SetFailCreateContext(bool on);
bool SetLogAllCalls(bool on);
bool GetFailBestPixelFormat();
bool GetFailCreateContext();
// Whether every call into GLX is traced in the graphics log.
bool IsCallTracingOn();

// A pixel format as callers see it.
class PixelFormat {
 public:
  PixelFormat() = default;
  explicit PixelFormat(const PixelFormatConfig& config) : config(config) {}
  virtual ~PixelFormat() = default;

  PixelFormatConfig config;
};

class WGLImpl;

namespace Impl {

// A pixel format with the id the device context knows it by (1-based).
class PixelFormatImpl : public PixelFormat {
 public:
  PixelFormatImpl() = default;
  PixelFormatImpl(int id, const PixelFormatConfig& config) : PixelFormat(config), id(id) {}

  int id = 0;
};

// The extensions that shape context creation and pixel formats, read from
// the extension string. The flags keep the names of the WGL extensions they
// stand for; their GLX counterparts are named beside them.
class WGLExtensions {
 public:
  virtual ~WGLExtensions() = default;

  // Sets the flags from the extension string of the device context.
  virtual bool Load(HDC deviceContext);
  // Whole blank-separated names only: "A_x" is not found in "A_xy".
  virtual bool HasExtension(HDC deviceContext, const char* name);
  virtual bool SwapInterval(int interval);
  // One value per attribute; false when any of them cannot be read.
  virtual bool GetPixelFormatAttribiv(HDC deviceContext, int pixelFormat, int layer, unsigned count,
                                      const int* attributes, int* values);
  // The number of pixel formats, 0 when they cannot be counted.
  virtual int GetPixelFormatCount(HDC deviceContext);
  virtual HGLRC CreateContextAttribs(HDC deviceContext, HGLRC share, const int* attributes);
  // Null when there is none.
  virtual const char* GetExtensionsString(HDC deviceContext);

  bool hasSwapControl = false;              // GLX_EXT_swap_control or GLX_MESA_swap_control
  bool hasMultisample = false;              // GLX_ARB_multisample
  bool hasFramebufferSRGBArb = false;       // GLX_ARB_framebuffer_sRGB
  bool hasFramebufferSRGBExt = false;       // GLX_EXT_framebuffer_sRGB
  bool hasPixelFormat = false;              // GLX 1.3 framebuffer configurations
  bool hasCreateContext = false;            // GLX_ARB_create_context
  bool hasCreateContextProfile = false;     // GLX_ARB_create_context_profile
  bool hasCreateContextES2Profile = false;  // GLX_EXT_create_context_es2_profile
  bool hasCreateContextRobustness = false;  // GLX_ARB_create_context_robustness
  bool hasContextFlushControl = false;      // GLX_ARB_context_flush_control
};

}  // namespace Impl

// The extensions with their GLX entry points. GLX hands out an address for
// any name, so an entry point is only taken when its extension is named.
class WGLExtensionsWin : public Impl::WGLExtensions {
 public:
  bool Load(HDC deviceContext) override;
  bool SwapInterval(int interval) override;
  bool GetPixelFormatAttribiv(HDC deviceContext, int pixelFormat, int layer, unsigned count,
                              const int* attributes, int* values) override;
  int GetPixelFormatCount(HDC deviceContext) override;
  HGLRC CreateContextAttribs(HDC deviceContext, HGLRC share, const int* attributes) override;
  const char* GetExtensionsString(HDC deviceContext) override;

 protected:
  void* createContextAttribs_ = nullptr;  // glXCreateContextAttribsARB
  void* swapInterval_ = nullptr;          // glXSwapIntervalEXT or glXSwapIntervalMESA
  bool swapIntervalIsMesa_ = false;
};

// A requested OpenGL context. The default asks for OpenGL 1.0, which
// creates a compatibility context of the driver's highest version.
struct ContextConfig {
  int api = 0;  // 0 OpenGL, any other value OpenGL ES
  int majorVersion = 1;
  int minorVersion = 0;
  bool forwardCompatible = false;
  bool debug = false;
  int profile = 0;          // 0 none, 1 core, 2 compatibility
  int robustness = 0;       // 0 none, 1 no reset notification, 2 lose context on reset
  int releaseBehavior = 0;  // 0 default, 1 none, 2 flush

  // Status codes of the two checks.
  enum Status : int {
    kValid = 0,
    kESUnavailable = 2,
    kVersionInvalid = 3,
    kProfileProblem = 4,
    kForwardCompatibilityProblem = 5,
    kReleaseBehaviorUnavailable = 6,
    kDebugUnavailable = 7,
  };

  bool IsValid(int* status = nullptr) const;
  // Whether the WGL object's extensions can create such a context; the
  // status is only written on failure.
  bool IsCompatibleWithExtensions(const WGLImpl& wgl, int* status = nullptr) const;
};

class WGL {
 public:
  virtual ~WGL() = default;
};

// The pixel formats and context creation for one device context: a window's
// (not owned), or, off screen, a hidden window of the object's own.
class WGLImpl : public WGL {
 public:
  WGLImpl(HDC deviceContext, const WGLExtensionsWin& extensions,
          std::unique_ptr<platform::glx::GlxDeviceContext> ownDeviceContext = nullptr);
  ~WGLImpl() override;

  // A valid object has at least one pixel format.
  bool IsValid() const { return valid_; }
  // The object's own device context when it has one, else the one it serves.
  HDC GetDeviceContext() const;
  const WGLExtensionsWin& GetExtensions() const { return extensions_; }
  const std::vector<Impl::PixelFormatImpl>& GetPixelFormats() const { return pixelFormats_; }

  // Enumerates the device context's formats into the list; the enumeration's result code.
  int LoadPixelFormats();

  // A context for the device context's pixel format (owned by the caller).
  HGLRC CreateGLContext(const ContextConfig& config, int* result = nullptr);
  // Works without the library; a null context releases the current one.
  bool MakeCurrent(HGLRC context);
  // The tier of the context's driver; the thread's current context is put
  // back afterwards. 0 when the library is not initialised.
  int GetGpuPerformanceTier(HGLRC context);

  std::unique_ptr<Impl::PixelFormatImpl> GetBestPixelFormat(const PixelFormatConfig& desired,
                                                            int* result = nullptr);
  // Sets the format on the device context, once in its life.
  bool SetPixelFormat(const Impl::PixelFormatImpl& format, int* result = nullptr);
  // Replaces the list with the given descriptions, ids 1, 2, 3 and so on.
  void SetTestingFormats(const std::vector<PixelFormatConfig>& formats);

 private:
  bool valid_ = false;
  HDC deviceContext_;
  std::unique_ptr<platform::glx::GlxDeviceContext> ownDeviceContext_;
  WGLExtensionsWin extensions_;
  std::vector<Impl::PixelFormatImpl> pixelFormats_;
};

// A WGL object for a window's device context; null when it offers no usable
// pixel format (the enumeration's result code).
std::unique_ptr<WGLImpl> CreateWGLForHDC(HDC deviceContext, int* result = nullptr);
// A WGL object with a hidden 1x1 window of its own.
std::unique_ptr<WGLImpl> CreateOffscreenWGL(int* result = nullptr);
// Fails with kResourceInUse for the calling thread's current context.
bool DeleteGLContext(HGLRC context, int* result = nullptr);
HGLRC GetCurrentContext();

// The usable formats of a device context, with the debug limits applied.
std::vector<Impl::PixelFormatImpl> GetPixelFormatAttribForHDC(HDC deviceContext, Impl::WGLExtensions& extensions,
                                                              int* result = nullptr);
// The best match for the request (a copy), null for an empty list.
std::unique_ptr<Impl::PixelFormatImpl> MatchPixelFormat(const std::vector<Impl::PixelFormatImpl>& formats,
                                                        const PixelFormatConfig& desired);
// The descriptions of the object's formats that fit the pattern, in list order.
std::vector<PixelFormatConfig> GetMatchingPixelFormats(const WGLImpl& wgl, const PixelFormatConfig& pattern,
                                                       int* result = nullptr);

}  // namespace WGLUtils
}  // namespace mirova::gl
