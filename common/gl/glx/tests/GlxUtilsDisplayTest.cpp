// The WGL utilities on a real X server with Mesa's GLX (llvmpipe under Xvfb):
// pixel formats, contexts and their switching.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "common/gl/glx/glx_utils.h"
#include "common/gl/glx/tests/FakeExtensions.h"
#include "common/gl/glx/tests/GlxChoice.h"
#include "common/gl/tests/GraphicsLogCapture.h"

namespace mirova::gl {
namespace {

using WGLUtils::ContextConfig;
using WGLUtils::WGLImpl;
namespace glx = platform::glx;

// Looks at the environment alone and opens no connection. An empty DISPLAY counts as none; one
// that names a dead server passes here and fails later in Initialize().
bool HasXDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// Holds what MakeCurrentContext() builds: the WGL object, the chosen format and the context. A
// test that deletes the context itself must set context_ back to null, or TearDown() deletes it a
// second time.
class GlxUtilsDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(WGLUtils::Initialize());
  }
  void TearDown() override {
    // The order matters: a current context is refused with kResourceInUse, so it is released
    // first, and DeleteGLContext() needs the library, so Terminate() comes last.
    if (context_ != nullptr) {
      wgl_->MakeCurrent(nullptr);
      WGLUtils::DeleteGLContext(context_);
    }
    WGLUtils::Terminate();
  }

  // An off-screen WGL object with the best format for the request set on
  // its window and a context of the configuration made current there; the
  // result code of the first step that failed.
  int MakeCurrentContext(const PixelFormatConfig& desired, const ContextConfig& config,
                         std::unique_ptr<WGLImpl> wgl = nullptr) {
    // Starts as a failure code, so a step that fails without writing a result is not taken for
    // success.
    int result = WGLUtils::kUnknown;
    // A given object replaces the off-screen one. The previous wgl_ is destroyed here, so a test
    // that calls this repeatedly has to release and delete its old context first.
    wgl_ = wgl ? std::move(wgl) : WGLUtils::CreateOffscreenWGL(&result);
    if (!wgl_) return result;
    chosen_ = wgl_->GetBestPixelFormat(desired, &result);
    if (!chosen_ || !wgl_->SetPixelFormat(*chosen_, &result)) return result;
    context_ = wgl_->CreateGLContext(config, &result);
    if (context_ == nullptr) return result;
    return wgl_->MakeCurrent(context_) ? WGLUtils::kSuccess : WGLUtils::kPlatformError;
  }

  // GL leaves the value alone when it rejects the name, so -1 means that the query failed.
  static int GetInteger(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
  }
  // glGetString gives null on an error, which a std::string must not be built from; the text is
  // then empty.
  static std::string GetText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "";
  }

  testing::GraphicsLogCapture log_;
  std::unique_ptr<WGLImpl> wgl_;
  std::unique_ptr<WGLUtils::Impl::PixelFormatImpl> chosen_;
  HGLRC context_ = nullptr;
};

TEST_F(GlxUtilsDisplayTest, TheUsableFormatsAreTheOnesGlxChooses) {
  int result = -1;
  const auto wgl = WGLUtils::CreateOffscreenWGL(&result);
  ASSERT_NE(wgl, nullptr);
  EXPECT_EQ(result, WGLUtils::kSuccess);
  EXPECT_TRUE(wgl->IsValid());
  // All configurations less the slow ones leaves those the utilities should list. If neither count
  // gets a display, -1 minus -1 is 0, which the next check catches.
  const int chosen = testing::CountGlxChosenConfigs(false) - testing::CountGlxChosenConfigs(true);
  EXPECT_GT(chosen, 0);
  EXPECT_EQ(static_cast<int>(wgl->GetPixelFormats().size()), chosen);
  // A field of -1 is open, so this pattern asks for double buffering alone.
  EXPECT_EQ(WGLUtils::GetMatchingPixelFormats(*wgl, {-1, -1, -1, -1, -1, -1, -1, 1, -1}).size(),
            wgl->GetPixelFormats().size())
      << "every usable format is double buffered";
}

TEST_F(GlxUtilsDisplayTest, TheDefaultRequestGetsEightBitChannelsAndACompatibilityContext) {
  ASSERT_EQ(MakeCurrentContext(PixelFormatConfig(), ContextConfig()), WGLUtils::kSuccess);
  EXPECT_EQ(chosen_->config, (PixelFormatConfig{8, 8, 8, 8, 24, 8, 0, 1, 0}));
  EXPECT_EQ(GetInteger(GL_RED_BITS), 8);
  EXPECT_EQ(GetInteger(GL_ALPHA_BITS), 8);
  EXPECT_EQ(GetInteger(GL_STENCIL_BITS), 8);
  EXPECT_NE(GetText(GL_EXTENSIONS).find("GL_ARB_compatibility"), std::string::npos);
}

TEST_F(GlxUtilsDisplayTest, MultisampledSwapCopyFormatsAreWhatTheContextGets) {
  // The last three fields are samples 4, double buffer 1 and swap copy 1. The samples are also
  // read back from GL, so the check covers the context and not just the description.
  ASSERT_EQ(MakeCurrentContext({8, 8, 8, 8, 24, 8, 4, 1, 1}, ContextConfig()), WGLUtils::kSuccess);
  EXPECT_EQ(chosen_->config.samples, 4);
  EXPECT_EQ(chosen_->config.swapCopy, 1);
  EXPECT_EQ(GetInteger(GL_SAMPLES), 4);
  EXPECT_EQ(GetInteger(GL_RED_BITS), 8);
}

TEST_F(GlxUtilsDisplayTest, ContextsOfEachConfiguration) {
  constexpr GLenum kProfileMask = 0x9126;  // GL_CONTEXT_PROFILE_MASK
  struct Case {
    const char* what;
    int api, major, minor, profile, robustness;
    bool created;
    int profileMask;  // 0: not checked
    const char* versionPrefix;
  };
  // A profile of 1 asks for core and 2 for compatibility, which GL reports with mask bits 1 and 2.
  // Robustness the driver lacks must not stop the creation, while a version above the driver's
  // must.
  const Case cases[] = {
      {"3.3 core", 0, 3, 3, 1, 0, true, 1, ""},
      {"3.2 compatibility", 0, 3, 2, 2, 0, true, 2, ""},
      {"OpenGL ES 2.0", 1, 2, 0, 0, 0, true, 0, "OpenGL ES"},
      {"robustness the driver lacks", 0, 3, 3, 1, 2, true, 1, ""},
      {"4.6 core, above the driver", 0, 4, 6, 1, 0, false, 0, ""},
  };
  for (const Case& c : cases) {
    ContextConfig config;
    config.api = c.api, config.majorVersion = c.major, config.minorVersion = c.minor;
    config.profile = c.profile, config.robustness = c.robustness;
    const int result = MakeCurrentContext(PixelFormatConfig(), config);
    if (!c.created) {
      EXPECT_EQ(context_, nullptr) << c.what;
      EXPECT_EQ(result, WGLUtils::kPlatformError) << c.what;
      // The log is not cleared between rows, so the count of 1 holds for a single failing row;
      // another one would need a higher number.
      EXPECT_EQ(log_.Count("WGLUtils::CreateGLContext: Unable to create an OpenGL context with the desired "
                           "config.\n"),
                1);
      continue;
    }
    ASSERT_EQ(result, WGLUtils::kSuccess) << c.what;
    if (c.profileMask != 0) {
      EXPECT_EQ(GetInteger(kProfileMask), c.profileMask) << c.what;
    }
    // rfind() from position 0 tests for a prefix. The empty prefix of the other rows fits whatever
    // version is reported.
    EXPECT_EQ(GetText(GL_VERSION).rfind(c.versionPrefix, 0), 0u) << c.what << ": " << GetText(GL_VERSION);
    wgl_->MakeCurrent(nullptr);
    EXPECT_TRUE(WGLUtils::DeleteGLContext(context_));
    context_ = nullptr;
  }
}

TEST_F(GlxUtilsDisplayTest, WithoutTheCreateContextExtensionEveryContextIsALegacyOne) {
  // Leaves out GLX_ARB_create_context. The request for 3.3 core must then fall back to a legacy
  // context, which still lists GL_ARB_compatibility; a core context gives no extension string
  // here, and GetText() would return an empty one.
  testing::FakeExtensions extensions("GLX_ARB_multisample GLX_ARB_create_context_profile");
  extensions.Load(nullptr);
  auto wgl = std::make_unique<WGLImpl>(nullptr, extensions, std::make_unique<glx::GlxDeviceContext>());
  // An object built by hand loads its formats explicitly, before MakeCurrentContext() chooses from
  // them.
  ASSERT_EQ(wgl->LoadPixelFormats(), WGLUtils::kSuccess);
  ContextConfig core;
  core.majorVersion = 3;
  core.minorVersion = 3;
  core.profile = 1;
  ASSERT_EQ(MakeCurrentContext(PixelFormatConfig(), core, std::move(wgl)), WGLUtils::kSuccess);
  EXPECT_NE(GetText(GL_EXTENSIONS).find("GL_ARB_compatibility"), std::string::npos);
}

TEST_F(GlxUtilsDisplayTest, ContextsInUseAndFormatsAlreadySetAreRefused) {
  ASSERT_EQ(MakeCurrentContext(PixelFormatConfig(), ContextConfig()), WGLUtils::kSuccess);
  int result = -1;
  EXPECT_EQ(WGLUtils::GetCurrentContext(), context_);
  EXPECT_FALSE(WGLUtils::DeleteGLContext(context_, &result));
  EXPECT_EQ(result, WGLUtils::kResourceInUse);

  // The window keeps its first format, whichever WGL object asks.
  EXPECT_FALSE(wgl_->SetPixelFormat(*chosen_, &result));
  EXPECT_EQ(result, WGLUtils::kPixelFormatAlreadySet);
  glx::GlxDeviceContext window;
  const auto first = WGLUtils::CreateWGLForHDC(&window);
  const auto second = WGLUtils::CreateWGLForHDC(&window);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const auto format = first->GetBestPixelFormat(PixelFormatConfig());
  EXPECT_TRUE(first->SetPixelFormat(*format, &result));
  EXPECT_EQ(result, WGLUtils::kSuccess);
  // The format is already fixed on the window both objects share, so even another object's own
  // listed format is refused and the first id stays. Together with the attempt on wgl_ that makes
  // the two log lines counted below.
  EXPECT_FALSE(second->SetPixelFormat(second->GetPixelFormats().front(), &result));
  EXPECT_EQ(result, WGLUtils::kPixelFormatAlreadySet);
  EXPECT_EQ(window.GetPixelFormat(), format->id);
  EXPECT_EQ(log_.Count("WGLUtils::SetPixelFormat: Setting the pixel format when it is already set.\n"), 2);

  // A configuration no window can have, and one GLX does not know.
  int offScreenOnly = 0;
  // Ids start at 1 and run up to and including the count. The search stops at the first
  // configuration without the window bit.
  for (int id = 1, drawable = 0; id <= glx::GetFbConfigCount() && offScreenOnly == 0; ++id) {
    if (glx::GetFbConfigAttrib(id, glx::kDrawableType, drawable) && (drawable & glx::kWindowBit) == 0) {
      offScreenOnly = id;
    }
  }
  ASSERT_NE(offScreenOnly, 0);
  glx::GlxDeviceContext fresh;
  const auto third = WGLUtils::CreateWGLForHDC(&fresh);
  EXPECT_FALSE(third->SetPixelFormat({offScreenOnly, PixelFormatConfig()}, &result));
  EXPECT_EQ(result, WGLUtils::kPlatformError);
  EXPECT_EQ(log_.Count("WGLUtils::SetPixelFormat: ::SetPixelFormat failed with error 2000\n"), 1);
  // One past the last id, so the description fails before anything is set on the window.
  EXPECT_FALSE(third->SetPixelFormat({glx::GetFbConfigCount() + 1, PixelFormatConfig()}, &result));
  EXPECT_EQ(log_.Count("WGLUtils::SetPixelFormat: Unable to describe supplied pixel format.\n"), 1);
  EXPECT_EQ(fresh.GetPixelFormat(), 0);

  wgl_->MakeCurrent(nullptr);
  EXPECT_TRUE(WGLUtils::DeleteGLContext(context_, &result));
  EXPECT_EQ(result, WGLUtils::kSuccess);
  context_ = nullptr;
}

TEST_F(GlxUtilsDisplayTest, TheDriverTierLeavesTheCurrentContextAlone) {
  ASSERT_EQ(MakeCurrentContext(PixelFormatConfig(), ContextConfig()), WGLUtils::kSuccess);
  const auto other = WGLUtils::CreateOffscreenWGL();
  const auto format = other->GetBestPixelFormat(PixelFormatConfig());
  ASSERT_TRUE(other->SetPixelFormat(*format));
  // Kept outside context_, so the test has to delete it itself; TearDown() knows nothing of it.
  HGLRC otherContext = other->CreateGLContext(ContextConfig());
  ASSERT_NE(otherContext, nullptr);

  // The tier is asked for a context that is not current. Afterwards both the current context and
  // its device context must be the ones from before the call.
  EXPECT_EQ(other->GetGpuPerformanceTier(otherContext), WGLUtils::kTierOther) << "llvmpipe is no GPU";
  EXPECT_EQ(WGLUtils::GetCurrentContext(), context_);
  EXPECT_EQ(glx::GetCurrentDeviceContext(), wgl_->GetDeviceContext());
  EXPECT_EQ(glx::IsRendererAccelerated(), false);
  EXPECT_TRUE(WGLUtils::DeleteGLContext(otherContext));
}

TEST_F(GlxUtilsDisplayTest, TracedCallsNameTheirSourceLine) {
  ASSERT_TRUE(WGLUtils::SetLogAllCalls(true));
  EXPECT_TRUE(WGLUtils::IsCallTracingOn());
  ContextConfig core;
  core.majorVersion = 3;
  core.minorVersion = 3;
  core.profile = 1;
  // Tracing is already on, and a 3.3 core request goes through glXCreateContextAttribsARB, the
  // call searched for. The pattern takes whatever digits stand for the line, so edits to the
  // source do not break it.
  ASSERT_EQ(MakeCurrentContext(PixelFormatConfig(), core), WGLUtils::kSuccess);
  EXPECT_TRUE(std::regex_search(log_.Text(), std::regex(R"(glx_utils\.cpp\(\d+\): Calling glXCreateContextAttribsARB\n)")))
      << log_.Text();
}

// Run by a CTest entry of its own, in a process without DISPLAY.
TEST(GlxUtilsWithoutDisplayTest, InitializeNeedsAnXServer) {
  if (HasXDisplay()) GTEST_SKIP() << "runs without a display";
  testing::GraphicsLogCapture log;
  int result = -1;
  EXPECT_FALSE(WGLUtils::Initialize(&result));
  EXPECT_EQ(result, WGLUtils::kPlatformError);
  EXPECT_EQ(log.Count("WGLUtils::Initialize: Unable to open the X display.\n"), 1);
  // A failed start leaves the library uninitialised, so there is nothing to end.
  EXPECT_FALSE(WGLUtils::Terminate());
}

}  // namespace
}  // namespace mirova::gl
