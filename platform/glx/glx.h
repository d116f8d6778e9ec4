// OpenGL contexts, pixel formats and buffer swaps through GLX on the X display,
// the stand-in for WGL and the pixel formats of device contexts; standard types only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mirova::platform::glx {

// A GLX rendering context (a GLXContext), owned by whoever created it.
using GlxContext = struct GlxContextHandle*;

// The GLX and GLX_ARB_* token values the callers pass in attribute lists or
// compare with attribute values; the same numbers as on the GLX wire.
inline constexpr int kNone = 0;
inline constexpr int kDoubleBuffer = 5;
inline constexpr int kRedSize = 8;
inline constexpr int kGreenSize = 9;
inline constexpr int kBlueSize = 10;
inline constexpr int kAlphaSize = 11;
inline constexpr int kDepthSize = 12;
inline constexpr int kStencilSize = 13;
inline constexpr int kConfigCaveat = 0x20;
inline constexpr int kSlowConfig = 0x8001;
inline constexpr int kDrawableType = 0x8010;
inline constexpr int kWindowBit = 0x1;
inline constexpr int kRenderType = 0x8011;
inline constexpr int kRgbaBit = 0x1;
inline constexpr int kFbConfigId = 0x8013;
inline constexpr int kSamples = 100001;
inline constexpr int kSwapMethodOml = 0x8060;
inline constexpr int kSwapCopyOml = 0x8062;
inline constexpr int kContextMajorVersion = 0x2091;
inline constexpr int kContextMinorVersion = 0x2092;
inline constexpr int kContextFlags = 0x2094;
inline constexpr int kContextDebugBit = 0x1;
inline constexpr int kContextForwardCompatibleBit = 0x2;
inline constexpr int kContextRobustAccessBit = 0x4;
inline constexpr int kContextProfileMask = 0x9126;
inline constexpr int kContextCoreProfileBit = 0x1;
inline constexpr int kContextCompatibilityProfileBit = 0x2;
inline constexpr int kContextEs2ProfileBit = 0x4;
inline constexpr int kContextResetNotificationStrategy = 0x8256;
inline constexpr int kNoResetNotification = 0x8261;
inline constexpr int kLoseContextOnReset = 0x8252;
inline constexpr int kContextReleaseBehavior = 0x2097;
inline constexpr int kContextReleaseBehaviorNone = 0;
inline constexpr int kContextReleaseBehaviorFlush = 0x2098;

// The thread's last error: the X error code trapped during the last call of
// this layer (0 when it raised none), or one of these for failures found
// before reaching the server.
inline constexpr unsigned kErrorNoDisplay = 1000;
inline constexpr unsigned kErrorInvalidPixelFormat = 2000;
unsigned GetLastError();

// Hands in the X display (a Display*) that the GTK layer opened; the layer
// then uses it instead of opening one of its own. Call before any other call.
void UseDisplay(void* xDisplay);

// True when the X display is open: the one handed in, else the display that
// $DISPLAY names, opened on the first call and kept for the process.
bool OpenDisplay();

// GLX's version; false without a display or without GLX.
bool QueryVersion(int& major, int& minor);

// The GLX extensions of the display's screen, blank-separated; null without a display.
const char* QueryExtensionsString();

// The entry point of a GLX or OpenGL function. GLX answers for any name, so
// a caller must only trust it when the extension that brings it is named.
void* GetProcAddress(const char* name);

// The framebuffer configurations of the screen; a pixel format is a
// configuration, its id the 1-based position in GLX's list.
int GetFbConfigCount();
// False for an id outside the list or an attribute GLX does not know.
bool GetFbConfigAttrib(int id, int attribute, int& value);

// For tests: configurations, each its attributes and their values, that
// GetFbConfigCount and GetFbConfigAttrib answer with in place of the
// display's (so that a test can offer, say, only slow ones); nothing puts the
// display's back. Windows and contexts are still made from the display's.
void SetFbConfigsForTesting(std::optional<std::vector<std::map<int, int>>> configs);

// The stand-in for a window's device context: an X window of ours with the
// visual of its pixel format. The window is made when the pixel format is
// set, so that a device context has at most one pixel format in its life.
class GlxDeviceContext {
 public:
  // The window will be a child of `parentWindow` (an X window id), or of the
  // screen's root window for 0; it stays unmapped until shown.
  explicit GlxDeviceContext(unsigned long parentWindow = 0, int width = 1, int height = 1);
  ~GlxDeviceContext();
  GlxDeviceContext(const GlxDeviceContext&) = delete;
  GlxDeviceContext& operator=(const GlxDeviceContext&) = delete;

  // The pixel format id, 0 while none is set.
  int GetPixelFormat() const { return pixelFormat_; }
  // Creates the window with the configuration's visual, its own colour map
  // and border pixel (which 32-bit visuals need). False when a format is
  // already set, the id is not a window configuration, or X refuses.
  bool SetPixelFormat(int id);

  // The X window id; 0 until the pixel format is set.
  unsigned long GetWindow() const { return window_; }
  // The GLX window over it that contexts draw to; 0 until the pixel format is set.
  unsigned long GetDrawable() const { return drawable_; }
  void Show();
  void Hide();
  void Resize(int width, int height);

 private:
  unsigned long parent_;
  int width_;
  int height_;
  int pixelFormat_ = 0;
  unsigned long window_ = 0;
  unsigned long drawable_ = 0;
  unsigned long colormap_ = 0;
};

// A context for the device context's pixel format through the
// glXCreateContextAttribsARB entry point, with a zero-terminated attribute
// list. Null when the device context has no pixel format or GLX refuses
// (a version the driver lacks, for one); the X error is trapped, not fatal.
GlxContext CreateContextAttribs(void* entryPoint, GlxDeviceContext* deviceContext, GlxContext share,
                                const int* attributes);
// A context of the driver's choice for the device context's pixel format
// (glXCreateNewContext); null as above.
GlxContext CreateNewContext(GlxDeviceContext* deviceContext);
bool DestroyContext(GlxContext context);

// Makes the context current on the device context's window for the calling
// thread; two nulls release the current context.
bool MakeContextCurrent(GlxDeviceContext* deviceContext, GlxContext context);
GlxContext GetCurrentContext();
GlxDeviceContext* GetCurrentDeviceContext();

bool SwapBuffers(GlxDeviceContext* deviceContext);

// Sets the swap interval of the current drawable through glXSwapIntervalEXT,
// or through glXSwapIntervalMESA when `mesa` is set.
bool SwapInterval(void* entryPoint, bool mesa, int interval);

// What the renderer of the display's default screen says of itself through
// GLX_MESA_query_renderer, which needs no context. Each part is left unset
// (or empty) when the driver does not say it.
struct RendererInfo {
  std::optional<bool> accelerated;
  // The same texts as GL_VENDOR and GL_RENDERER of a context on that screen.
  std::string vendor;
  std::string device;
  std::optional<unsigned> videoMemoryMB;
  // The driver's version, "major.minor.patch" (Mesa's own release).
  std::string version;
};
// Nothing without a display or without the extension.
std::optional<RendererInfo> QueryRenderer();

// Whether the display's renderer is hardware accelerated; nothing when the
// driver does not say.
std::optional<bool> IsRendererAccelerated();

// The size in pixels and the depth in bits of the display's default screen;
// nothing without a display.
struct ScreenInfo {
  int width = 0;
  int height = 0;
  int depth = 0;
};
std::optional<ScreenInfo> QueryDefaultScreen();

}  // namespace mirova::platform::glx
