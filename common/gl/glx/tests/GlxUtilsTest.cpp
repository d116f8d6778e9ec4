// The WGL utilities without an X server: state, settings, classification,
// extension checks, enumeration over a fake extension object and matching.
#include "common/gl/glx/glx_utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/gl/glx/tests/FakeExtensions.h"
#include "common/gl/tests/GraphicsLogCapture.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

using WGLUtils::ContextConfig;
using WGLUtils::WGLImpl;
using testing::FakeExtensions;
using testing::FakeFormat;
namespace glx = platform::glx;

// The ending shared by the log lines of calls made before the library is started; the tests count
// it to see how many calls were refused.
const char kNotInitialized[] = "WGLUtils is not initialized.\n";

// A made-up adapter whose tier is worked out from its description, so a test picks a tier by the
// vendor it names: an Intel text gives 2, an NVIDIA one 3.
WGLUtils::DisplayDevice Device(const char* description) {
  return {u"Display", description, WGLUtils::ClassifyAdapter(description)};
}

// Every test starts the library on its own, without a display.
class GlxUtilsTest : public ::testing::Test {
 protected:
  // Without this start the setters and the matching would be refused. The device list is empty, as
  // these tests need no adapter.
  void SetUp() override { ASSERT_TRUE(WGLUtils::InitializeWithoutDisplay({})); }
  void TearDown() override { WGLUtils::Terminate(); }

  // A WGL object whose formats are the given descriptions.
  static std::unique_ptr<WGLImpl> WithFormats(const std::vector<PixelFormatConfig>& formats) {
    // Ids follow the position and start at 1, so formats[0] gets id 1. The library must be
    // running, as SetTestingFormats() loads nothing otherwise.
    auto wgl = std::make_unique<WGLImpl>(nullptr, FakeExtensions(""));
    wgl->SetTestingFormats(formats);
    return wgl;
  }

  testing::GraphicsLogCapture log_;
};

TEST(GlxUtilsErrorNameTest, EveryCodeHasItsName) {
  // The index is the result code. Eleven codes, 0 to 10, have a name; 11 and 12 lie past the end
  // and, like -1 below, must give an empty name instead of reading beyond the table. The loop's
  // bound has to grow with this list.
  const char* const names[] = {"Success",
                               "Unknown",
                               "Library Uninitialized",
                               "Library Already Initialized",
                               "Platform Error",
                               "No Hardware Acceleration",
                               "Insufficient GL Version",
                               "No Matching Pixel Format",
                               "No Pixel Format Set",
                               "Pixel Format Already Set",
                               "Resource In Use",
                               "",
                               ""};
  for (int code = 0; code <= 12; ++code) EXPECT_EQ(WGLUtils::GetErrorName(code).ToUtf8(), names[code]) << code;
  EXPECT_EQ(WGLUtils::GetErrorName(-1).ToUtf8(), "");
}

// Walks through the library's whole life in one test, so the order of the calls matters: start,
// two refused starts, stop, refused stop. It uses no fixture, since the fixture would already have
// started the library.
TEST(GlxUtilsLifeTest, StartsOnceAndStopsOnce) {
  testing::GraphicsLogCapture log;
  int result = -1;
  EXPECT_TRUE(WGLUtils::InitializeWithoutDisplay({Device("Intel(R) UHD Graphics 620")}, &result));
  EXPECT_EQ(result, WGLUtils::kSuccess);
  // The refused start names a faster adapter on purpose. Had it replaced the state, the maximum
  // tier read below would be 3 and not the 2 of the first start. This refusal and that of
  // Initialize() make the two log lines counted at the end.
  EXPECT_FALSE(WGLUtils::InitializeWithoutDisplay({Device("NVIDIA GeForce GTX 1060")}, &result));
  EXPECT_EQ(result, WGLUtils::kLibraryAlreadyInitialized);
  // The real start is refused the same way, before it looks for a display.
  result = -1;
  EXPECT_FALSE(WGLUtils::Initialize(&result));
  EXPECT_EQ(result, WGLUtils::kLibraryAlreadyInitialized);
  EXPECT_EQ(WGLUtils::GetMaxGpuPerformanceTier(), 2) << "the first state stays";
  EXPECT_TRUE(WGLUtils::Terminate(&result));
  EXPECT_EQ(result, WGLUtils::kSuccess);
  EXPECT_FALSE(WGLUtils::Terminate(&result));
  EXPECT_EQ(result, WGLUtils::kLibraryUninitialized);
  EXPECT_EQ(log.Count("WGLUtils::UtilsState::ctor: Max GPU perf is 2\n"), 1);
  EXPECT_EQ(log.Count("WGLUtils::Initialize: WGLUtils is already initialized. Terminate before reinitializing.\n"),
            2);
}

TEST(GlxUtilsLifeTest, EverythingButMakeCurrentFailsBeforeInitialize) {
  testing::GraphicsLogCapture log;
  WGLImpl wgl(nullptr, FakeExtensions(""));
  // 77 is no result code. Finding it unchanged at the end shows that refused calls do not write a
  // result at all, not even kLibraryUninitialized.
  int result = 77;
  EXPECT_EQ(WGLUtils::CreateWGLForHDC(nullptr, &result), nullptr);
  EXPECT_EQ(WGLUtils::CreateOffscreenWGL(&result), nullptr);
  EXPECT_FALSE(WGLUtils::DeleteGLContext(nullptr, &result));
  // Before the start the maximum tier reads as 1, not as the 0 that a started library with no
  // devices has.
  EXPECT_EQ(WGLUtils::GetMaxGpuPerformanceTier(), 1);
  EXPECT_EQ(wgl.CreateGLContext(ContextConfig(), &result), nullptr);
  EXPECT_EQ(wgl.GetGpuPerformanceTier(nullptr), 0);
  EXPECT_EQ(wgl.GetBestPixelFormat(PixelFormatConfig(), &result), nullptr);
  EXPECT_FALSE(wgl.SetPixelFormat(WGLUtils::Impl::PixelFormatImpl(1, {}), &result));
  // The format is dropped, because the library is not running; the list read on the next line
  // therefore stays empty.
  wgl.SetTestingFormats({PixelFormatConfig()});
  EXPECT_TRUE(wgl.GetPixelFormats().empty());
  EXPECT_TRUE(WGLUtils::GetMatchingPixelFormats(wgl, PixelFormatConfig(), &result).empty());
  EXPECT_EQ(WGLUtils::MatchPixelFormat({{1, {}}}, PixelFormatConfig()), nullptr);
  EXPECT_FALSE(WGLUtils::SetMinColorBits(10, 0, 0));
  EXPECT_FALSE(WGLUtils::SetFailCreateContext(true));
  EXPECT_FALSE(WGLUtils::GetFailCreateContext());
  EXPECT_FALSE(WGLUtils::IsCallTracingOn());
  EXPECT_EQ(result, 77) << "the result code stays as it was";
  // One line for each refused call above. Reading GetPixelFormats() is not among them, so the sum
  // is fifteen; another refused call added to the test raises the number.
  EXPECT_EQ(log.Count(kNotInitialized), 15);
  // Switching contexts is no library operation.
  wgl.MakeCurrent(nullptr);
  EXPECT_EQ(log.Count(kNotInitialized), 15);
}

TEST(GlxUtilsClassificationTest, AdaptersAndDriversByWholeWords) {
  struct Case {
    const char* text;
    int adapterTier;
    int driverTier;
  };
  // Product names such as GeForce, Radeon, Quadro and FirePro lift an adapter to tier 3 but say
  // nothing for a driver, where the vendor's name is needed: "Radeon Pro" gives 3 and 1, "AMD
  // Radeon(TM) Graphics" 3 and 3. A bracket ends a word, so "Intel(R)" counts. "Corporation" holds
  // the letters "ati" inside a word, which must not make Microsoft or Mesa texts match.
  const Case cases[] = {
      {"Intel(R) UHD Graphics 620", 2, 2},
      {"NVIDIA GeForce GTX 1060", 3, 3},
      {"GeForce RTX 3080", 3, 1},
      {"AMD Radeon(TM) Graphics", 3, 3},
      {"ATI Technologies Inc.", 3, 3},
      {"Radeon Pro", 3, 1},
      {"Quadro P2000", 3, 1},
      {"FirePro W5100", 3, 1},
      {"Matrox G200", 1, 1},
      {"Microsoft Corporation", 1, 1},
      {"Mesa/X.org", 1, 1},
      {"Intelligent Systems", 1, 1},  // "intel" is no word of it
      {"Corporation DATI", 1, 1},
      {"NVIDIA Corporation 1c03", 3, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WGLUtils::ClassifyAdapter(c.text), c.adapterTier) << c.text;
    EXPECT_EQ(WGLUtils::ClassifyDriverVendor(c.text), c.driverTier) << c.text;
  }
  // The state keeps the highest tier among its devices: 2 and 3 give 3. An unrecognised adapter
  // still counts as 1, while an empty list gives 0.
  EXPECT_EQ(WGLUtils::UtilsState({Device("Intel(R) UHD Graphics 620")}).maxGpuPerf, 2);
  EXPECT_EQ(WGLUtils::UtilsState({Device("Intel(R) UHD Graphics 620"), Device("NVIDIA GeForce GTX 1060")}).maxGpuPerf,
            3);
  EXPECT_EQ(WGLUtils::UtilsState({Device("Matrox G200")}).maxGpuPerf, 1);
  EXPECT_EQ(WGLUtils::UtilsState({}).maxGpuPerf, 0);
}

// Builds a directory tree shaped like the kernel's PCI device list, one directory per address, and
// a small name database beside it, so the enumeration can be checked without depending on the
// machine's hardware.
TEST(GlxUtilsDevicesTest, DisplayControllersOfAFakeBus) {
  testing::GraphicsLogCapture log;
  mirova::testing::TempDir root;
  // Writes one device. A null vendor leaves the vendor file out altogether, which is how an
  // unreadable device is played.
  auto device = [&](const char* address, const char* deviceClass, const char* vendor, const char* id) {
    std::filesystem::create_directories(root / address);
    mirova::testing::WriteFile(root / address / "class", deviceClass);
    if (vendor != nullptr) mirova::testing::WriteFile(root / address / "vendor", vendor);
    mirova::testing::WriteFile(root / address / "device", id);
  };
  // Written first but expected second: the result follows the bus address, so 00:02.0 becomes
  // Display0 and 01:00.0 Display1. The skipped devices between them use up no number, and 06:00.0
  // is Display2.
  device("0000:01:00.0", "0x030000\n", "0x10de\n", "0x1c03\n");
  device("0000:00:02.0", "0x030000\n", "0x8086\n", "0x5917\n");
  device("0000:00:03.0", "0x020000\n", "0x8086\n", "0x15bb\n");  // a network card
  device("0000:00:04.0", "0x038000\n", nullptr, "0x0001\n");     // no vendor to read
  device("0000:06:00.0", "0x030200\n", "0x102b\n", "0x0522\n");  // not in the database
  // A vendor's line starts at the margin and its devices follow, indented by a tab. The
  // description joins both names with a space, and the tier is taken from that text. The third
  // controller's vendor is absent, so its description falls back to the two ids without their 0x,
  // "102b 0522", and its tier to 1.
  mirova::testing::WriteFile(root / "pci.ids",
                             "8086  Intel Corporation\n\t5917  UHD Graphics 620\n"
                             "10de  NVIDIA Corporation\n\t1c03  GP106 [GeForce GTX 1060 6GB]\n");

  const auto devices =
      WGLUtils::EnumerateAttachedDisplayDevices(root.path().string(), (root / "pci.ids").string());
  // Fatal on purpose: the loop below indexes the three expected rows by the devices found, and a
  // fourth device would read past them.
  ASSERT_EQ(devices.size(), 3u);
  struct Expected {
    const char* name;
    const char* description;
    int tier;
  };
  const Expected expected[] = {{"Display0", "Intel Corporation UHD Graphics 620", 2},
                               {"Display1", "NVIDIA Corporation GP106 [GeForce GTX 1060 6GB]", 3},
                               {"Display2", "102b 0522", 1}};
  for (size_t i = 0; i < devices.size(); ++i) {
    EXPECT_EQ(devices[i].name.ToUtf8(), expected[i].name);
    EXPECT_EQ(devices[i].description.ToUtf8(), expected[i].description);
    EXPECT_EQ(devices[i].performanceTier, expected[i].tier);
  }
  EXPECT_EQ(log.Count("WGLUtils::EnumerateAttachedDisplayDevices: Display0 : Intel Corporation UHD Graphics 620 : "
                      "PT 2\n"),
            1);
  // A directory that does not exist gives an empty list and not a failure.
  EXPECT_TRUE(WGLUtils::EnumerateAttachedDisplayDevices((root / "missing").string()).empty());
}

TEST(GlxUtilsExtensionsTest, NamesCountOnlyAsWholeTokens) {
  struct Case {
    const char* extensions;
    const char* name;
    bool found;
  };
  // In the first row the name is met inside a longer token, so the search has to go on to the
  // second token. "A B" is found because only the two ends of a match are checked for a boundary,
  // not its inside. An empty name would fit at any position and is refused.
  const Case cases[] = {
      {"GLX_ARB_pixel_formatX GLX_ARB_pixel_format", "GLX_ARB_pixel_format", true},
      {"GLX_ARB_pixel_format_float", "GLX_ARB_pixel_format", false},
      {"XGLX_ARB_pixel_format", "GLX_ARB_pixel_format", false},
      {"GLX_ARB_pixel_format ", "GLX_ARB_pixel_format", true},
      {"A B C", "B", true},
      {"A B C", "A B", true},
      {"A B C", "", false},
      {"", "A", false},
  };
  for (const Case& c : cases) {
    // HasExtension() works on the names directly, so Load(), which sets the flags, is not called
    // here.
    FakeExtensions extensions(c.extensions);
    EXPECT_EQ(extensions.HasExtension(nullptr, c.name), c.found) << c.extensions << " / " << c.name;
  }
}

TEST(GlxUtilsExtensionsTest, FlagsFollowTheGlxNames) {
  // Swap control is one flag fed by two names, the MESA one here and the EXT one in the second
  // object. The sRGB names, by contrast, have a flag each, so the EXT name must leave the ARB flag
  // unset.
  FakeExtensions mesa("GLX_MESA_swap_control GLX_ARB_create_context GLX_ARB_multisample GLX_EXT_framebuffer_sRGB");
  mesa.Load(nullptr);
  EXPECT_TRUE(mesa.hasSwapControl);
  EXPECT_TRUE(mesa.hasCreateContext);
  EXPECT_TRUE(mesa.hasMultisample);
  EXPECT_TRUE(mesa.hasFramebufferSRGBExt);
  EXPECT_FALSE(mesa.hasFramebufferSRGBArb);
  EXPECT_FALSE(mesa.hasCreateContextProfile);
  EXPECT_FALSE(mesa.hasCreateContextES2Profile);
  EXPECT_FALSE(mesa.hasCreateContextRobustness);
  EXPECT_FALSE(mesa.hasContextFlushControl);

  FakeExtensions all(
      "GLX_EXT_swap_control GLX_ARB_framebuffer_sRGB GLX_ARB_create_context_profile "
      "GLX_EXT_create_context_es2_profile GLX_ARB_create_context_robustness GLX_ARB_context_flush_control");
  all.Load(nullptr);
  EXPECT_TRUE(all.hasSwapControl && all.hasFramebufferSRGBArb && all.hasCreateContextProfile &&
              all.hasCreateContextES2Profile && all.hasCreateContextRobustness && all.hasContextFlushControl);
  // The second list holds GLX_ARB_create_context_profile and the robustness name, but not
  // GLX_ARB_create_context itself; a prefix must not set the flag.
  EXPECT_FALSE(all.hasCreateContext);
  // No extension named, no entry point: the call fails instead of reaching GLX.
  EXPECT_EQ(mesa.CreateContextAttribs(nullptr, nullptr, nullptr), nullptr);
}

TEST_F(GlxUtilsTest, ContextConfigurationsAreValidatedByVersionProfileAndFlags) {
  struct Case {
    int api, major, minor;
    bool forwardCompatible;
    int profile;
    bool valid;
    int status;
  };
  // The columns are API (0 OpenGL, 1 OpenGL ES), major, minor, forward compatible, profile,
  // validity and status. Minor versions end at 1.5, 2.1 and 3.3, and for ES at 1.1 and 2.0, while
  // 4.9 and ES 3.7 pass. A bad version gives 3, a profile below 3.2 gives 4 and forward
  // compatibility below 3.0 gives 5: 3.1 with a profile fails, 3.2 passes.
  const Case cases[] = {
      {0, 1, 0, false, 0, true, 0},  {0, 1, 5, false, 0, true, 0},  {0, 1, 6, false, 0, false, 3},
      {0, 2, 1, false, 0, true, 0},  {0, 2, 2, false, 0, false, 3}, {0, 3, 3, false, 0, true, 0},
      {0, 3, 4, false, 0, false, 3}, {0, 4, 9, false, 0, true, 0},  {0, 0, 9, false, 0, false, 3},
      {0, 3, 1, false, 1, false, 4}, {0, 3, 2, false, 1, true, 0},  {0, 2, 1, true, 0, false, 5},
      {0, 3, 0, true, 0, true, 0},   {1, 1, 1, false, 0, true, 0},  {1, 2, 0, false, 0, true, 0},
      {1, 2, 1, false, 0, false, 3}, {1, 3, 7, false, 0, true, 0},  {1, 1, 2, false, 0, false, 3},
  };
  for (const Case& c : cases) {
    ContextConfig config;
    config.api = c.api;
    config.majorVersion = c.major;
    config.minorVersion = c.minor;
    config.forwardCompatible = c.forwardCompatible;
    config.profile = c.profile;
    // Starts at a value no row expects, so a valid configuration must really write 0 and cannot
    // pass by leaving the status alone.
    int status = -1;
    EXPECT_EQ(config.IsValid(&status), c.valid) << c.api << " " << c.major << "." << c.minor;
    EXPECT_EQ(status, c.status) << c.api << " " << c.major << "." << c.minor;
  }
  EXPECT_EQ(log_.Count("WGLUtils::ContextConfig::IsValid: Invalid OpenGL ES version 2.1.\n"), 1);
  EXPECT_EQ(log_.Count("WGLUtils::ContextConfig::IsValid: Context profiles are only defined for OpenGL version 3.2 "
                       "and above.\n"),
            1);
}

TEST_F(GlxUtilsTest, ContextConfigurationsNeedTheirExtensions) {
  // GLX_ARB_create_context must stay in front. The loop removes the first occurrence of a name,
  // and this one is also the beginning of GLX_ARB_create_context_profile; with the order turned
  // round, the wrong token would be cut in half.
  const std::string everything =
      "GLX_ARB_create_context GLX_ARB_create_context_profile GLX_EXT_create_context_es2_profile "
      "GLX_ARB_context_flush_control";
  struct Case {
    const char* missing;  // the one extension left out
    ContextConfig config;
    int status;  // 0: compatible
    const char* line;
  };
  auto config = [](int api, int major, int minor, bool forward, bool debug, int profile, int release) {
    ContextConfig c;
    c.api = api, c.majorVersion = major, c.minorVersion = minor, c.forwardCompatible = forward, c.debug = debug;
    c.profile = profile, c.releaseBehavior = release;
    return c;
  };
  // Each row takes away one extension and asks for something that needs it. Two rows ask for 3.3
  // without GLX_ARB_create_context: the plain one gives 3, the forward compatible one 5, so
  // forward compatibility is checked before the version. Version 1.0 needs the extension just for
  // its debug flag. The log lines use the WGL names although the GLX ones are looked up.
  const Case cases[] = {
      {"", config(0, 4, 5, true, true, 1, 2), 0, nullptr},
      {"", config(1, 2, 0, false, false, 0, 0), 0, nullptr},
      {"GLX_EXT_create_context_es2_profile", config(1, 2, 0, false, false, 0, 0), 2,
       "OpenGL ES requested but WGL_ARB_create_context_es2_profile is unavailable.\n"},
      {"GLX_ARB_create_context", config(0, 3, 3, false, false, 0, 0), 3,
       "OpenGL version 3.3 requested but WGL_ARB_create_context is unvailable.\n"},
      {"GLX_ARB_create_context", config(0, 3, 3, true, false, 0, 0), 5,
       "A forward compatible OpenGL context requested but WGL_ARB_create_context is unavailable.\n"},
      {"GLX_ARB_create_context_profile", config(0, 3, 3, false, false, 1, 0), 4,
       "OpenGL profile requested but WGL_ARB_create_context_profile is unavailable.\n"},
      {"GLX_ARB_context_flush_control", config(0, 3, 3, false, false, 0, 1), 6,
       "Release behavior requested but WGL_ARB_context_flush_control is unavailable.\n"},
      {"GLX_ARB_create_context", config(0, 1, 0, false, true, 0, 0), 7,
       "Debug context requested but WGL_ARB_create_context is unvailable.\n"},
      // A legacy context needs none of them.
      {"GLX_ARB_create_context", config(0, 1, 0, false, false, 0, 0), 0, nullptr},
  };
  for (const Case& c : cases) {
    std::string names = everything;
    // The empty name marks the rows that keep all extensions; find() would put it at position 0
    // and replace nothing.
    if (*c.missing != '\0') names.replace(names.find(c.missing), std::string(c.missing).size(), "");
    FakeExtensions extensions(names);
    extensions.Load(nullptr);
    const WGLImpl wgl(nullptr, extensions);
    int status = -1;
    EXPECT_EQ(c.config.IsCompatibleWithExtensions(wgl, &status), c.status == 0) << c.missing;
    // On success the status is not written and keeps its -1, unlike in IsValid(), which writes 0.
    EXPECT_EQ(status, c.status == 0 ? -1 : c.status) << c.missing;
    if (c.line != nullptr) {
      // The log runs on across the rows, so the count of 1 also shows that no other row gives the
      // same line.
      EXPECT_EQ(log_.Count(std::string("WGLUtils::ContextConfig::IsCompatibleWithExtensions: ") + c.line), 1);
    }
  }
}

TEST_F(GlxUtilsTest, MatchingPrefersPresentBuffersThenTheNearestSizes) {
  const PixelFormatConfig plain{8, 8, 8, 8, 24, 8, 0, 1, 0};
  auto with = [](PixelFormatConfig config, int samples, int swapCopy) {
    config.samples = samples;
    config.swapCopy = swapCopy;
    return config;
  };
  struct Case {
    const char* what;
    std::vector<PixelFormatConfig> formats;
    PixelFormatConfig desired;
    int chosenId;
  };
  // A buffer that is asked for and absent weighs more than distance: with two samples wanted, the
  // format with none loses to the one with four, though both are two away. If all formats miss the
  // same buffer, distance decides, so depth 24 beats 16. Alpha 2 is present, not missing, so exact
  // colours win over a closer alpha. An equal format does not replace an earlier one, which leaves
  // the lower id.
  const Case cases[] = {
      {"no samples", {plain, with(plain, 4, 0), with(plain, 8, 0)}, plain, 1},
      {"four samples", {plain, with(plain, 4, 0), with(plain, 8, 0)}, with(plain, 4, 0), 2},
      {"two samples: the format without any misses them", {plain, with(plain, 4, 0), with(plain, 8, 0)},
       with(plain, 2, 0), 2},
      {"stencil nowhere: the smallest difference",
       {{8, 8, 8, 8, 16, 0, 0, 1, 0}, {8, 8, 8, 8, 24, 0, 0, 1, 0}},
       plain,
       2},
      {"swap copy whatever the samples", {with(plain, 0, 0), with(plain, 8, 1)}, with(plain, -1, 1), 2},
      {"identical: the lower id", {with(plain, 4, 0), plain, plain}, plain, 2},
      {"missing alpha outweighs depth", {{8, 8, 8, 0, 24, 8, 0, 1, 0}, {8, 8, 8, 8, 16, 8, 0, 1, 0}}, plain, 2},
      {"colour before alpha", {{8, 8, 8, 2, 24, 8, 0, 1, 0}, {10, 10, 10, 8, 24, 8, 0, 1, 0}}, plain, 1},
      {"open fields count for nothing",
       {{10, 10, 10, 2, 32, 0, 0, 1, 0}, {5, 6, 5, 0, 16, 0, 0, 1, 0}},
       {-1, -1, -1, -1, 16, -1, -1, -1, -1},
       2},
  };
  for (const Case& c : cases) {
    // A new object for each row, so the ids start at 1 again and chosenId - 1 is the index into
    // the row's formats.
    auto wgl = WithFormats(c.formats);
    int result = -1;
    const auto chosen = wgl->GetBestPixelFormat(c.desired, &result);
    ASSERT_NE(chosen, nullptr) << c.what;
    EXPECT_EQ(chosen->id, c.chosenId) << c.what;
    EXPECT_EQ(chosen->config, c.formats[c.chosenId - 1]) << c.what;
    EXPECT_EQ(result, WGLUtils::kSuccess);
  }
}

TEST_F(GlxUtilsTest, ForcedFormatsAndForcedFailures) {
  auto wgl = WithFormats({{8, 8, 8, 8, 24, 8, 0, 1, 0}, {5, 6, 5, 0, 16, 0, 0, 1, 0}});
  EXPECT_EQ(log_.Count("WGLImpl::SetTestingFormats: Loaded 2 testing formats.\n"), 1);
  // The first format fits the default request exactly, so getting the second shows that the forced
  // id goes before the matching.
  ASSERT_TRUE(WGLUtils::SetForcePixelFormatId(2));
  EXPECT_EQ(wgl->GetBestPixelFormat(PixelFormatConfig())->id, 2);
  // There is no id 9 among two formats. The choice then falls back to the normal matching, which
  // gives 1, and logs that it did.
  ASSERT_TRUE(WGLUtils::SetForcePixelFormatId(9));
  EXPECT_EQ(wgl->GetBestPixelFormat(PixelFormatConfig())->id, 1);
  EXPECT_EQ(log_.Count("WGLUtils::MatchPixelFormat: Pixel format selection overriden with debug format id 2\n"), 1);
  EXPECT_EQ(log_.Count("WGLUtils::MatchPixelFormat: Unable to find override format with id 9. The standard "
                       "selection algorithm will be run.\n"),
            1);

  int result = -1;
  // This failure is reported as kPlatformError although fitting formats exist. It has to be
  // switched off before the empty list is tried, where the code must be kNoMatchingPixelFormat.
  ASSERT_TRUE(WGLUtils::SetFailBestPixelFormat(true));
  EXPECT_TRUE(WGLUtils::GetFailBestPixelFormat());
  EXPECT_EQ(wgl->GetBestPixelFormat(PixelFormatConfig(), &result), nullptr);
  EXPECT_EQ(result, WGLUtils::kPlatformError);
  EXPECT_EQ(log_.Count("WGLUtils::GetBestPixelFormat: Failure forced for testing.\n"), 1);
  ASSERT_TRUE(WGLUtils::SetFailBestPixelFormat(false));

  auto empty = WithFormats({});
  EXPECT_FALSE(empty->IsValid());
  EXPECT_EQ(empty->GetBestPixelFormat(PixelFormatConfig(), &result), nullptr);
  EXPECT_EQ(result, WGLUtils::kNoMatchingPixelFormat);
  EXPECT_EQ(log_.Count("WGLUtils::GetBestPixelFormat: Unable to find pixel format that satisifies the supplied "
                       "requirements.\n"),
            1);
}

TEST_F(GlxUtilsTest, MatchingIsLoggedStepByStep) {
  auto wgl = WithFormats({{8, 8, 8, 0, 24, 8, 0, 1, 0}, {8, 8, 8, 8, 24, 8, 0, 1, 0}});
  ASSERT_TRUE(WGLUtils::SetDumpPixelFormatMatching(true));
  // The whole text is compared below, so the line logged while loading the testing formats has to
  // go first.
  log_.Clear();
  wgl->GetBestPixelFormat(PixelFormatConfig());
  // The best match starts with all values at 4294967295, the largest 32-bit number, so the first
  // format beats it whatever it lacks. That format has no alpha: missing bit 0x00000001 and a
  // difference of 8 times 8, 64. The second misses nothing and differs in nothing, so it takes
  // over. The spacing is part of the comparison.
  EXPECT_EQ(log_.Text(),
            "WGLUtils::MatchPixelFormat: Begin pixel format matching:\n"
            "  Desired:          DBL RGBA:8-8-8-8 Depth:24 Stencil:8 MSAA:0 FF:0\n"
            "  Current: Id(   1) DBL RGBA:8-8-8-0 Depth:24 Stencil:8 MSAA:0 FF:0\n"
            "  Current: Missing: 0x00000001 Differences: CDS:          0 MSAA          0: FF:          0 A:         64\n"
            "     Best: Missing: 0xffffffff Differences: CDS: 4294967295 MSAA 4294967295: FF: 4294967295 A: 4294967295\n"
            ">>>> Best match updated : Id(   1)  DBL RGBA:8-8-8-0 Depth:24 Stencil:8 MSAA:0 FF:0 <<<< \n"
            "  Desired:          DBL RGBA:8-8-8-8 Depth:24 Stencil:8 MSAA:0 FF:0\n"
            "  Current: Id(   2) DBL RGBA:8-8-8-8 Depth:24 Stencil:8 MSAA:0 FF:0\n"
            "  Current: Missing: 0x00000000 Differences: CDS:          0 MSAA          0: FF:          0 A:          0\n"
            "     Best: Missing: 0x00000001 Differences: CDS:          0 MSAA          0: FF:          0 A:         64\n"
            ">>>> Best match updated : Id(   2)  DBL RGBA:8-8-8-8 Depth:24 Stencil:8 MSAA:0 FF:0 <<<< \n"
            "WGLUtils::MatchPixelFormat: End pixel format matching\n");
}

TEST_F(GlxUtilsTest, MatchingPatternsListTheFittingFormatsInOrder) {
  auto wgl = WithFormats({{8, 8, 8, 8, 24, 8, 4, 1, 0}, {8, 8, 8, 8, 24, 8, 0, 1, 1}, {8, 8, 8, 8, 24, 8, 4, 1, 1}});
  int result = -1;
  // The pattern fixes four samples and leaves the rest open, so the first and third formats fit
  // and come back in list order, as descriptions without ids.
  const auto multisampled =
      WGLUtils::GetMatchingPixelFormats(*wgl, {-1, -1, -1, -1, -1, -1, 4, -1, -1}, &result);
  EXPECT_EQ(result, WGLUtils::kSuccess);
  ASSERT_EQ(multisampled.size(), 2u);
  EXPECT_EQ(multisampled[0], wgl->GetPixelFormats()[0].config);
  EXPECT_EQ(multisampled[1], wgl->GetPixelFormats()[2].config);
  // A pattern that nothing fits gives an empty list, whereas GetBestPixelFormat() settles for the
  // nearest format.
  EXPECT_TRUE(WGLUtils::GetMatchingPixelFormats(*wgl, {-1, -1, -1, -1, -1, -1, 8, -1, -1}).empty());
}

// The enumeration over a fake list of configurations, in list order: only
// windowed, accelerated, double-buffered RGBA formats with depth pass.
class GlxUtilsEnumerationTest : public GlxUtilsTest {
 protected:
  static std::vector<FakeFormat> Formats() {
    // Each of the first five entries breaks one requirement and relies on the defaults for the
    // others, so FakeFormat's defaults must describe a usable format. Entries 5 and 6 are the ones
    // that pass.
    std::vector<FakeFormat> formats(7);
    formats[0].renderType = 0x2;  // colour index only
    formats[1].drawableType = 0x2;  // pixmaps only
    formats[2].caveat = glx::kSlowConfig;
    formats[3].doubleBuffer = 0;
    formats[4].depth = 0;
    formats[5].samples = 4;
    formats[5].swapMethod = glx::kSwapCopyOml;
    formats[6].red = 12, formats[6].green = 6, formats[6].blue = 5, formats[6].depth = 16, formats[6].stencil = 0;
    // Reading these two attributes fails. The format must still be listed, with 0 for alpha and
    // for swap copy.
    formats[6].unreadable = {glx::kAlphaSize, glx::kSwapMethodOml};
    return formats;
  }
};

TEST_F(GlxUtilsEnumerationTest, UsableFormatsKeepTheirIds) {
  FakeExtensions extensions("GLX_ARB_multisample", Formats());
  extensions.Load(nullptr);
  int result = -1;
  const auto formats = WGLUtils::GetPixelFormatAttribForHDC(nullptr, extensions, &result);
  EXPECT_EQ(result, WGLUtils::kSuccess);
  ASSERT_EQ(formats.size(), 2u);
  // The id is the place in the full list counted from 1, not in the filtered result: index 5
  // becomes 6 and index 6 becomes 7.
  EXPECT_EQ(formats[0].id, 6);
  EXPECT_EQ(formats[0].config, (PixelFormatConfig{8, 8, 8, 8, 24, 8, 4, 1, 1}));
  EXPECT_EQ(formats[1].id, 7);
  EXPECT_EQ(formats[1].config, (PixelFormatConfig{12, 6, 5, 0, 16, 0, 0, 1, 0}));
  EXPECT_EQ(log_.Count("WGLUtils::GetPixelFormatAttribForHDC: Unable to retrieve pixel format attribute 11.\n"), 1);
  EXPECT_EQ(log_.Count("WGLUtils::GetPixelFormatAttribForHDC: Unable to retrieve pixel format attribute 32864.\n"),
            1);

  // Samples are only read with the multisample extension.
  FakeExtensions withoutMultisample("", Formats());
  withoutMultisample.Load(nullptr);
  // The first result is again id 6, whose fake entry has four samples; without the extension they
  // read as 0.
  EXPECT_EQ(WGLUtils::GetPixelFormatAttribForHDC(nullptr, withoutMultisample)[0].config.samples, 0);
}

TEST_F(GlxUtilsEnumerationTest, NothingToListOrNothingAccelerated) {
  int result = -1;
  // No configurations at all is a platform error. Further down there are configurations, but none
  // that may be used, which gives kNoHardwareAcceleration instead.
  FakeExtensions none("");
  EXPECT_TRUE(WGLUtils::GetPixelFormatAttribForHDC(nullptr, none, &result).empty());
  EXPECT_EQ(result, WGLUtils::kPlatformError);
  EXPECT_EQ(log_.Count("WGLUtils::EnumerateAllPixelFormats: Unable to enumerate any pixel formats.\n"), 1);

  // Makes even the two formats that normally pass count as unaccelerated, so the filter leaves
  // nothing.
  ASSERT_TRUE(WGLUtils::SetNoAcceleration(true));
  FakeExtensions extensions("", Formats());
  EXPECT_TRUE(WGLUtils::GetPixelFormatAttribForHDC(nullptr, extensions, &result).empty());
  EXPECT_EQ(result, WGLUtils::kNoHardwareAcceleration);
  EXPECT_EQ(log_.Count("WGLUtils::EnumerateAllPixelFormats: Unable to find any pixel format that supports "
                       "accelerated, windowed OpenGL.\n"),
            1);
}

TEST_F(GlxUtilsEnumerationTest, DebugLimitsShapeWhatTheChoiceSees) {
  FakeExtensions extensions("GLX_ARB_multisample", Formats());
  extensions.Load(nullptr);
  ASSERT_TRUE(WGLUtils::SetDumpAllPixelFormats(true));
  log_.Clear();
  // Unchanged descriptions: one listing only.
  WGLUtils::GetPixelFormatAttribForHDC(nullptr, extensions);
  const std::string before =
      "WGLUtils::EnumerateAllPixelFormats: All available pixel formats (before applying debug limits):\n";
  EXPECT_EQ(log_.Count(before), 1);
  EXPECT_EQ(log_.Count("WGLUtils::EnumerateAllPixelFormats: Id: 6 DBL RGBA:8-8-8-8 Depth:24 Stencil:8 MSAA:4 FF:1\n"),
            1);
  EXPECT_EQ(log_.Count("after applying"), 0);

  // The three limits change id 6 in three places: red is raised from 8 to 10, samples are cut from
  // 4 to 2 and swap copy goes from 1 to 0. A minimum of 0 leaves green and blue alone, and id 7
  // already has 12 red bits.
  ASSERT_TRUE(WGLUtils::SetMinColorBits(10, 0, 0));
  ASSERT_TRUE(WGLUtils::SetMaxSampleCount(2));
  ASSERT_TRUE(WGLUtils::SetNoSwapCopy(true));
  log_.Clear();
  const auto formats = WGLUtils::GetPixelFormatAttribForHDC(nullptr, extensions);
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats[0].config, (PixelFormatConfig{10, 8, 8, 8, 24, 8, 2, 1, 0}));
  EXPECT_EQ(formats[1].config.redBits, 12) << "more bits than the minimum stay";
  // The complaints about unreadable attributes stand between the entries for ids 6 and 7, so the
  // first listing is written as the formats are read. The second repeats no complaint, as it works
  // from the descriptions already read.
  EXPECT_EQ(log_.Text(),
            before +
                "WGLUtils::EnumerateAllPixelFormats: Id: 6 DBL RGBA:8-8-8-8 Depth:24 Stencil:8 MSAA:4 FF:1\n"
                "WGLUtils::GetPixelFormatAttribForHDC: Unable to retrieve pixel format attribute 11.\n"
                "WGLUtils::GetPixelFormatAttribForHDC: Unable to retrieve pixel format attribute 32864.\n"
                "WGLUtils::EnumerateAllPixelFormats: Id: 7 DBL RGBA:12-6-5-0 Depth:16 Stencil:0 MSAA:0 FF:0\n"
                "WGLUtils::EnumerateAllPixelFormats: All available pixel formats (after applying debug limits):\n"
                "WGLUtils::EnumerateAllPixelFormats: Id: 6 DBL RGBA:10-8-8-8 Depth:24 Stencil:8 MSAA:2 FF:0\n"
                "WGLUtils::EnumerateAllPixelFormats: Id: 7 DBL RGBA:12-6-5-0 Depth:16 Stencil:0 MSAA:0 FF:0\n");
}

TEST_F(GlxUtilsTest, ContextsAboveTheDebugVersionAreRefusedQuietly) {
  WGLImpl wgl(nullptr, FakeExtensions(""));
  // The limit is 3.2, so 3.3 is the first version above it. Such a request returns null without a
  // log line and leaves the result code at 77; a caller cannot learn the reason from either.
  ASSERT_TRUE(WGLUtils::SetMaxGLVersion(3, 2));
  ContextConfig config;
  config.majorVersion = 3;
  config.minorVersion = 3;
  int result = 77;
  log_.Clear();
  EXPECT_EQ(wgl.CreateGLContext(config, &result), nullptr);
  EXPECT_EQ(result, 77);
  EXPECT_EQ(log_.Text(), "");
  // At the maximum the creation is tried (and fails here, with no window).
  config.minorVersion = 2;
  EXPECT_EQ(wgl.CreateGLContext(config, &result), nullptr);
  EXPECT_EQ(result, WGLUtils::kPlatformError);
  EXPECT_EQ(log_.Text(), "WGLUtils::CreateGLContext: Unable to create an OpenGL context with the desired config.\n");

  ASSERT_TRUE(WGLUtils::SetFailCreateContext(true));
  EXPECT_TRUE(WGLUtils::GetFailCreateContext());
  // Above the limit once more, yet now the result is written and a line logged: the forced failure
  // is checked before the version limit.
  config.minorVersion = 3;
  result = 77;
  EXPECT_EQ(wgl.CreateGLContext(config, &result), nullptr);
  EXPECT_EQ(result, WGLUtils::kPlatformError);
  EXPECT_EQ(log_.Count("WGLUtils::CreateGLContext: Failure forced for testing.\n"), 1);
}

}  // namespace
}  // namespace mirova::gl
