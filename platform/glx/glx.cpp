/*
 * Wraps GLX and Xlib behind device contexts, numbered pixel formats and a per-thread last error. A
 * call typically starts with BeginCall, which clears that error and opens the shared display on
 * first need, then sends its requests under an ErrorTrap, which turns X errors into the last
 * error. The format list, its attributes, the version and the extensions are cached until
 * UseDisplay brings another display. A device context gets its window from SetPixelFormat; only
 * then can contexts be made for it, made current and swapped.
 */
#include "platform/glx/glx.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

namespace mirova::platform::glx {

// Callers' attribute numbers go to GLX unchanged, so a header constant that differs from GLX's own
// stops the build here.
static_assert(kDoubleBuffer == GLX_DOUBLEBUFFER && kRedSize == GLX_RED_SIZE && kGreenSize == GLX_GREEN_SIZE &&
              kBlueSize == GLX_BLUE_SIZE && kAlphaSize == GLX_ALPHA_SIZE && kDepthSize == GLX_DEPTH_SIZE &&
              kStencilSize == GLX_STENCIL_SIZE && kConfigCaveat == GLX_CONFIG_CAVEAT &&
              kSlowConfig == GLX_SLOW_CONFIG && kDrawableType == GLX_DRAWABLE_TYPE &&
              kWindowBit == GLX_WINDOW_BIT && kRenderType == GLX_RENDER_TYPE && kRgbaBit == GLX_RGBA_BIT &&
              kFbConfigId == GLX_FBCONFIG_ID && kSamples == GLX_SAMPLES);

namespace {

// The Mesa entry point behind GLX_MESA_query_renderer, and its query.
using QueryRendererIntegerFn = Bool (*)(Display*, int, int, int, unsigned int*);
using QueryRendererStringFn = const char* (*)(Display*, int, int, int);
// The same attribute names a vendor's string or id, depending on the query.
constexpr int kRendererVendorId = 0x8183;
constexpr int kRendererDeviceId = 0x8184;
constexpr int kRendererVersion = 0x8185;
constexpr int kRendererAccelerated = 0x8186;
constexpr int kRendererVideoMemory = 0x8187;

using CreateContextAttribsFn = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using SwapIntervalExtFn = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMesaFn = int (*)(unsigned int);

// One connection for the whole process, opened by TheDisplay on first need or handed in through
// UseDisplay.
Display* g_display = nullptr;
// Remembers a failed opening, so that later calls fail at once instead of repeating the waits.
// UseDisplay clears it.
bool g_openFailed = false;
// The array from glXGetFBConfigs, released with XFree. A format id is a position in it plus one.
GLXFBConfig* g_configs = nullptr;
int g_configCount = 0;
// What GLX said of each listed format's attributes, by format and attribute
// (nothing for a query it refused): each call into GLX passes the dispatch
// layer's checks, a system call among them, and every context made lists
// all formats again, the hundreds a software driver offers.
std::unordered_map<uint64_t, std::optional<int>> g_configAttributes;

// GLX's version and extensions as first given for the display: they do not
// change while it is open, and each trapped question costs two round trips
// to the server, which every context made, listed or probed asked again, a
// dozen times over.
std::optional<std::pair<int, int>> g_version;
const char* g_extensions = nullptr;

// While set, GetFbConfigCount and GetFbConfigAttrib answer from this list and touch no display;
// the other calls still go to GLX.
std::optional<std::vector<std::map<int, int>>> g_testingConfigs;

// Kept per thread, as a current GLX context is, so one thread's failure does not show up as
// another's.
thread_local unsigned t_lastError = 0;
// GLX knows only the drawable, so the object behind it is noted here when a context is made
// current.
thread_local GlxDeviceContext* t_currentDeviceContext = nullptr;

Display* TheDisplay() {
  if (g_display == nullptr && !g_openFailed) {
    // A busy server can refuse a connection for a moment (its listening
    // queue is full while many clients start at once); a display that was
    // named is tried a few times before it counts as missing.
    const char* name = std::getenv("DISPLAY");
    const int attempts = name != nullptr && *name != '\0' ? 5 : 1;
    for (int attempt = 0; attempt < attempts && g_display == nullptr; ++attempt) {
      // Waits 40, 80, 160 and 320 ms before the second to the fifth attempt, 600 ms in all.
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20 << attempt));
      g_display = XOpenDisplay(nullptr);
    }
    g_openFailed = g_display == nullptr;
  }
  return g_display;
}

// Xlib's own handler ends the process on any error, and Mesa reports a
// refused context version as an X error; while a call runs, errors are
// noted here instead.
int g_trappedError = 0;
int NoteError(Display*, XErrorEvent* event) {
  // Keeps the first error, since later ones may only follow from it.
  if (g_trappedError == 0) g_trappedError = event->error_code;
  return 0;
}

// Catches the X errors of the requests sent during its life and leaves the first as the thread's
// last error, or 0. Live traps must not be nested: the inner one resets the shared g_trappedError
// and the outer one's error is lost. Look up formats before setting a trap, because Configs sets
// one itself.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    // Errors of earlier requests belong to whoever made them.
    XSync(display_, False);
    g_trappedError = 0;
    previous_ = XSetErrorHandler(NoteError);
  }
  ~ErrorTrap() { Finish(); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits for the server's answer to everything sent; true when it raised an error.
  bool Failed() {
    Finish();
    return t_lastError != 0;
  }

 private:
  void Finish() {
    if (finished_) return;
    finished_ = true;
    // Requests are buffered and their errors arrive later, so the sync must come before the old
    // handler returns; otherwise a late error would reach that handler.
    XSync(display_, False);
    XSetErrorHandler(previous_);
    // Overwrites the last error even with 0. An error code set by hand must therefore be set after
    // the trap has finished.
    t_lastError = static_cast<unsigned>(g_trappedError);
  }

  Display* display_;
  XErrorHandler previous_ = nullptr;
  bool finished_ = false;
};

// The display, with the thread's last error cleared; null (and the error
// set) when there is none.
Display* BeginCall() {
  t_lastError = 0;
  Display* display = TheDisplay();
  if (display == nullptr) t_lastError = kErrorNoDisplay;
  return display;
}

GLXFBConfig* Configs(Display* display, int& count) {
  // Only a list that was received is kept; after a failure the next call asks GLX again.
  if (g_configs == nullptr) {
    ErrorTrap trap(display);
    g_configs = glXGetFBConfigs(display, DefaultScreen(display), &g_configCount);
    if (g_configs == nullptr) g_configCount = 0;
  }
  count = g_configCount;
  return g_configs;
}

GLXFBConfig ConfigOf(Display* display, int id) {
  int count = 0;
  GLXFBConfig* configs = Configs(display, count);
  // Ids start at 1, which leaves 0 for "no format set". With 3 formats, id 1 is configs[0], and 0
  // and 4 give null.
  return id >= 1 && id <= count ? configs[id - 1] : nullptr;
}

// Compares whole words of the space-separated list. A plain substring search would find
// GLX_EXT_swap_control in a list that holds only GLX_EXT_swap_control_tear.
bool NamesExtension(const char* extensions, std::string_view name) {
  if (extensions == nullptr) return false;
  std::string_view rest(extensions);
  while (!rest.empty()) {
    const size_t end = rest.find(' ');
    if (rest.substr(0, end) == name) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

GLXContext Native(GlxContext context) { return reinterpret_cast<GLXContext>(context); }
GlxContext Wrapped(GLXContext context) { return reinterpret_cast<GlxContext>(context); }

// The configuration of a device context's pixel format; null (and the
// error set) when it has none.
GLXFBConfig ConfigOfDeviceContext(Display* display, const GlxDeviceContext* deviceContext) {
  GLXFBConfig config =
      deviceContext != nullptr ? ConfigOf(display, deviceContext->GetPixelFormat()) : nullptr;
  if (config == nullptr) t_lastError = kErrorInvalidPixelFormat;
  return config;
}

}  // namespace

unsigned GetLastError() { return t_lastError; }

// Replaces the shared display and drops everything learned from the former one, so format ids must
// be looked up anew. Null, or the display already in use, changes nothing. Device contexts keep no
// display of their own: their later calls go to the one set here.
void UseDisplay(void* xDisplay) {
  if (xDisplay == nullptr || xDisplay == g_display) return;
  g_display = static_cast<Display*>(xDisplay);
  g_openFailed = false;
  if (g_configs != nullptr) XFree(g_configs);
  g_configs = nullptr;
  g_configCount = 0;
  g_configAttributes.clear();
  g_version.reset();
  g_extensions = nullptr;
}

bool OpenDisplay() { return BeginCall() != nullptr; }

bool QueryVersion(int& major, int& minor) {
  Display* display = BeginCall();
  if (display == nullptr) return false;
  if (!g_version) {
    ErrorTrap trap(display);
    int givenMajor = 0, givenMinor = 0;
    // A failure is not cached, so the next call asks again. When glXQueryVersion itself returns
    // false, the trap's destructor still records the error.
    if (!glXQueryVersion(display, &givenMajor, &givenMinor) || trap.Failed()) return false;
    g_version.emplace(givenMajor, givenMinor);
  }
  major = g_version->first;
  minor = g_version->second;
  return true;
}

const char* QueryExtensionsString() {
  Display* display = BeginCall();
  if (display == nullptr) return nullptr;
  if (g_extensions == nullptr) {
    ErrorTrap trap(display);
    g_extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  }
  return g_extensions;
}

void* GetProcAddress(const char* name) {
  t_lastError = 0;
  if (name == nullptr) return nullptr;
  return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

void SetFbConfigsForTesting(std::optional<std::vector<std::map<int, int>>> configs) {
  g_testingConfigs = std::move(configs);
}

int GetFbConfigCount() {
  if (g_testingConfigs) {
    t_lastError = 0;
    return static_cast<int>(g_testingConfigs->size());
  }
  Display* display = BeginCall();
  if (display == nullptr) return 0;
  int count = 0;
  Configs(display, count);
  return count;
}

bool GetFbConfigAttrib(int id, int attribute, int& value) {
  if (g_testingConfigs) {
    t_lastError = 0;
    if (id < 1 || id > static_cast<int>(g_testingConfigs->size())) {
      t_lastError = kErrorInvalidPixelFormat;
      return false;
    }
    const auto& config = (*g_testingConfigs)[id - 1];
    const auto found = config.find(attribute);
    // An attribute the test list lacks fails with the last error at 0, as a query refused by GLX
    // does below.
    if (found == config.end()) return false;
    value = found->second;
    return true;
  }
  Display* display = BeginCall();
  if (display == nullptr) return false;
  GLXFBConfig config = ConfigOf(display, id);
  if (config == nullptr) {
    t_lastError = kErrorInvalidPixelFormat;
    return false;
  }
  // A look-up in the list GLX already holds: no request reaches the server,
  // so there is no error to trap, and listing hundreds of formats stays
  // free of round trips.
  const uint64_t key = (uint64_t{static_cast<uint32_t>(id)} << 32) | static_cast<uint32_t>(attribute);
  // Id 3 with attribute 5 gives the key 0x300000005. The casts to 32 bits keep a negative
  // attribute from spreading its sign bits over the id.
  auto known = g_configAttributes.find(key);
  if (known == g_configAttributes.end()) {
    int answer = 0;
    const bool given = glXGetFBConfigAttrib(display, config, attribute, &answer) == Success;
    // A refusal is stored as well, as an empty optional, so it is not asked again either.
    known = g_configAttributes.emplace(key, given ? std::optional<int>(answer) : std::nullopt).first;
  }
  if (!known->second) return false;
  value = *known->second;
  return true;
}

// X refuses windows of zero width or height, so sizes are raised to at least 1: 0 by -5 becomes 1
// by 1. No window is made until SetPixelFormat.
GlxDeviceContext::GlxDeviceContext(unsigned long parentWindow, int width, int height)
    : parent_(parentWindow), width_(width > 0 ? width : 1), height_(height > 0 ? height : 1) {}

GlxDeviceContext::~GlxDeviceContext() {
  // The window is set only when SetPixelFormat succeeds, together with the drawable and colormap;
  // without it there is nothing to release.
  if (window_ == 0) return;
  Display* display = TheDisplay();
  ErrorTrap trap(display);
  // A context must not stay current on a window that is gone.
  if (t_currentDeviceContext == this) {
    // Only the calling thread's current context can be released here, since both GLX's notion of
    // current and the pointer are per thread.
    if (glXGetCurrentContext() != nullptr) glXMakeContextCurrent(display, None, None, nullptr);
    t_currentDeviceContext = nullptr;
  }
  // The GLX drawable goes before the X window it was made on, and the colormap last, once no
  // window uses it.
  glXDestroyWindow(display, drawable_);
  XDestroyWindow(display, window_);
  XFreeColormap(display, colormap_);
}

// Makes the colormap, window and GLX drawable for the format. The members are filled in only at
// the end, so a failed attempt leaves the object unchanged and another id can be tried.
bool GlxDeviceContext::SetPixelFormat(int id) {
  Display* display = BeginCall();
  if (display == nullptr) return false;
  GLXFBConfig config = ConfigOf(display, id);
  // The format can be set only once, because the window's visual is fixed at creation; a second
  // call fails even with the same id.
  if (pixelFormat_ != 0 || config == nullptr) {
    t_lastError = kErrorInvalidPixelFormat;
    return false;
  }
  ErrorTrap trap(display);
  XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
  if (visual == nullptr) {
    // Finishes the trap now. Left to the destructor, it would overwrite the error code set on the
    // next line.
    trap.Failed();
    t_lastError = kErrorInvalidPixelFormat;
    return false;
  }
  const Window parent = parent_ != 0 ? parent_ : RootWindow(display, visual->screen);
  const Colormap colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
  XSetWindowAttributes attributes{};
  // A window whose visual differs from its parent's needs its own colormap and border pixel; the
  // inherited defaults would make the server refuse it with BadMatch.
  attributes.colormap = colormap;
  attributes.border_pixel = 0;
  const Window window = XCreateWindow(display, parent, 0, 0, width_, height_, 0, visual->depth, InputOutput,
                                      visual->visual, CWColormap | CWBorderPixel, &attributes);
  XFree(visual);
  const GLXWindow drawable = window != 0 ? glXCreateWindow(display, config, window, nullptr) : 0;
  // XCreateWindow returns an id before the server has judged the request, so a nonzero window
  // proves nothing until Failed has synced.
  if (trap.Failed() || drawable == 0) {
    // The error that refused the window is the one to report, not the clean-up's.
    const unsigned error = t_lastError != 0 ? t_lastError : kErrorInvalidPixelFormat;
    {
      // Sits in its own block so that this trap finishes, and writes the last error, before the
      // saved error is put back.
      ErrorTrap cleanup(display);
      if (drawable != 0) glXDestroyWindow(display, drawable);
      if (window != 0) XDestroyWindow(display, window);
      XFreeColormap(display, colormap);
    }
    t_lastError = error;
    return false;
  }
  window_ = window;
  drawable_ = drawable;
  colormap_ = colormap;
  pixelFormat_ = id;
  return true;
}

void GlxDeviceContext::Show() {
  Display* display = BeginCall();
  // Does nothing before SetPixelFormat has made the window; the last error stays 0 in that case.
  if (display == nullptr || window_ == 0) return;
  ErrorTrap trap(display);
  XMapWindow(display, window_);
}

void GlxDeviceContext::Hide() {
  Display* display = BeginCall();
  if (display == nullptr || window_ == 0) return;
  ErrorTrap trap(display);
  XUnmapWindow(display, window_);
}

void GlxDeviceContext::Resize(int width, int height) {
  // The size is stored even without a window, and SetPixelFormat then creates the window with it.
  width_ = width > 0 ? width : 1;
  height_ = height > 0 ? height : 1;
  Display* display = BeginCall();
  if (display == nullptr || window_ == 0) return;
  ErrorTrap trap(display);
  XResizeWindow(display, window_, width_, height_);
}

// Calls the context-creating entry point the caller looked up, with the device context's format. A
// null share means no shared objects, and null attributes stand for an empty list. On failure the
// result is null and GetLastError holds the X error, if one was raised.
GlxContext CreateContextAttribs(void* entryPoint, GlxDeviceContext* deviceContext, GlxContext share,
                                const int* attributes) {
  Display* display = BeginCall();
  if (display == nullptr || entryPoint == nullptr) return nullptr;
  GLXFBConfig config = ConfigOfDeviceContext(display, deviceContext);
  if (config == nullptr) return nullptr;
  static const int kNoAttributes[] = {kNone};
  ErrorTrap trap(display);
  GLXContext context = reinterpret_cast<CreateContextAttribsFn>(entryPoint)(
      display, config, Native(share), True, attributes != nullptr ? attributes : kNoAttributes);
  // Called to wait for the server and record its error; the context pointer itself tells success.
  trap.Failed();
  return Wrapped(context);
}

GlxContext CreateNewContext(GlxDeviceContext* deviceContext) {
  Display* display = BeginCall();
  if (display == nullptr) return nullptr;
  GLXFBConfig config = ConfigOfDeviceContext(display, deviceContext);
  if (config == nullptr) return nullptr;
  ErrorTrap trap(display);
  // An RGBA context that shares with no other; True asks for direct rendering, which GLX may
  // decline.
  GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
  trap.Failed();
  return Wrapped(context);
}

// GLX puts off the destruction of a context that is still current until it is released, so
// t_currentDeviceContext is left alone here.
bool DestroyContext(GlxContext context) {
  Display* display = BeginCall();
  if (display == nullptr || context == nullptr) return false;
  ErrorTrap trap(display);
  glXDestroyContext(display, Native(context));
  return !trap.Failed();
}

bool MakeContextCurrent(GlxDeviceContext* deviceContext, GlxContext context) {
  Display* display = BeginCall();
  if (display == nullptr) return false;
  // A null context releases the current one, and GLX then requires the drawable to be None too, so
  // the device context is ignored.
  GLXDrawable drawable = None;
  if (context != nullptr) {
    drawable = deviceContext != nullptr ? deviceContext->GetDrawable() : None;
    if (drawable == None) {
      t_lastError = kErrorInvalidPixelFormat;
      return false;
    }
  }
  ErrorTrap trap(display);
  const bool made = glXMakeContextCurrent(display, drawable, drawable, Native(context));
  if (trap.Failed() || !made) return false;
  // Updated only after success: a failed call leaves the former context current, and the pointer
  // must go on matching it.
  t_currentDeviceContext = context != nullptr ? deviceContext : nullptr;
  return true;
}

GlxContext GetCurrentContext() { return Wrapped(glXGetCurrentContext()); }

GlxDeviceContext* GetCurrentDeviceContext() {
  // Asks GLX first, because a context released by a direct GLX call would leave the stored pointer
  // out of date.
  return glXGetCurrentContext() != nullptr ? t_currentDeviceContext : nullptr;
}

bool SwapBuffers(GlxDeviceContext* deviceContext) {
  Display* display = BeginCall();
  if (display == nullptr) return false;
  if (deviceContext == nullptr || deviceContext->GetDrawable() == 0) {
    t_lastError = kErrorInvalidPixelFormat;
    return false;
  }
  ErrorTrap trap(display);
  glXSwapBuffers(display, deviceContext->GetDrawable());
  return !trap.Failed();
}

// Sets the swap interval through either of two entry points. The flag must match the pointer,
// since it picks the signature the pointer is cast to. Both ways need a current drawable; without
// one the result is false with the last error at 0.
bool SwapInterval(void* entryPoint, bool mesa, int interval) {
  Display* display = BeginCall();
  if (display == nullptr || entryPoint == nullptr) return false;
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (drawable == None) return false;
  ErrorTrap trap(display);
  if (mesa) {
    // The Mesa function takes an unsigned count, so -1 would turn into a huge interval.
    if (interval < 0) return false;
    const int status = reinterpret_cast<SwapIntervalMesaFn>(entryPoint)(static_cast<unsigned>(interval));
    return !trap.Failed() && status == 0;
  }
  reinterpret_cast<SwapIntervalExtFn>(entryPoint)(display, drawable, interval);
  return !trap.Failed();
}

std::optional<RendererInfo> QueryRenderer() {
  Display* display = BeginCall();
  if (display == nullptr) return std::nullopt;
  const int screen = DefaultScreen(display);
  // The extension list is checked first because glXGetProcAddressARB may return a non-null pointer
  // for a function the driver does not support.
  if (!NamesExtension(glXQueryExtensionsString(display, screen), "GLX_MESA_query_renderer")) return std::nullopt;
  auto queryInteger = reinterpret_cast<QueryRendererIntegerFn>(GetProcAddress("glXQueryRendererIntegerMESA"));
  auto queryString = reinterpret_cast<QueryRendererStringFn>(GetProcAddress("glXQueryRendererStringMESA"));
  if (queryInteger == nullptr || queryString == nullptr) return std::nullopt;

  RendererInfo info;
  ErrorTrap trap(display);
  // Room for the largest answer, the version's three numbers.
  unsigned int values[3] = {0, 0, 0};
  // A query that is refused leaves its field as RendererInfo initialises it, and the others are
  // still asked.
  if (queryInteger(display, screen, 0, kRendererAccelerated, values)) info.accelerated = values[0] != 0;
  if (queryInteger(display, screen, 0, kRendererVideoMemory, values)) info.videoMemoryMB = values[0];
  if (queryInteger(display, screen, 0, kRendererVersion, values)) {
    info.version = std::to_string(values[0]) + "." + std::to_string(values[1]) + "." + std::to_string(values[2]);
  }
  if (const char* vendor = queryString(display, screen, 0, kRendererVendorId)) info.vendor = vendor;
  if (const char* device = queryString(display, screen, 0, kRendererDeviceId)) info.device = device;
  // An X error raised by any of the queries discards the whole answer, since it cannot be tied to
  // one field.
  if (trap.Failed()) return std::nullopt;
  return info;
}

std::optional<bool> IsRendererAccelerated() {
  const std::optional<RendererInfo> info = QueryRenderer();
  // Empty both when the renderer could not be queried and when it did not answer this one
  // question.
  return info ? info->accelerated : std::nullopt;
}

std::optional<ScreenInfo> QueryDefaultScreen() {
  Display* display = BeginCall();
  if (display == nullptr) return std::nullopt;
  const int screen = DefaultScreen(display);
  ScreenInfo info;
  // These macros read what Xlib received when the connection was opened. No request is sent, so no
  // trap is needed, and a later change of the screen size may not show.
  info.width = DisplayWidth(display, screen);
  info.height = DisplayHeight(display, screen);
  info.depth = DefaultDepth(display, screen);
  return info;
}

}  // namespace mirova::platform::glx
