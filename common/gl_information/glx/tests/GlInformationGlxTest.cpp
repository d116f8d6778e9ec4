// The graphics check on Mesa's GLX: the whole run and its results, the
// report against glxinfo, displays without acceleration or without a server,
// the debug preferences, the set-up's numbers and its call trace.
#include "common/gl_information/glx/gl_information_glx.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/gl_driver_info.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/tests/GraphicsLogCapture.h"
#include "common/gl_information/tests/SystemCheckTestSupport.h"

namespace mirova::systemcheck {
namespace {

namespace glx = platform::glx;
namespace WGLUtils = gl::WGLUtils;
using testing::ExpectedResult;
using testing::ExpectResults;
using testing::GraphicsSection;
using testing::ResultLog;
using testing::ScopedPreferences;

// What a computer that passes everything hears, in order.
std::vector<ExpectedResult> PassedRun() {
  return {{0, 0, "Initialization phase completed."},
          {0, 0, "OpenGL version requirement succeeded."},
          {0, 0, "Compiled UberShader."},
          {0, 0, "Compiled OIT Simple Depth shader."},
          {0, 0, "Compiled OIT Simple Peel shader."},
          {0, 0, "Compiled Face shader."},
          {0, 0, "Compiled Line shader."},
          {0, 0, "Compiled SAAW shader."},
          {0, 0, "FBO requirement succeeded."}};
}

// The version the driver itself reports, without overrides.
std::pair<int, int> DriverVersion(const std::string& text) {
  // Both numbers start at zero, so the pair holds defined values even if the parser writes
  // neither.
  int major = 0;
  int minor = 0;
  gl::ParseGLVersion(text.c_str(), &major, &minor);
  return {major, minor};
}

// The value a report line gives after its label.
std::optional<std::string> ReportValue(const std::string& report, const std::string& label) {
  // The newline in front ties the label to the start of a line, so a label that only occurs inside
  // another line is not taken. A label on the very first line of the report would not be found
  // either.
  const size_t at = report.find("\n" + label);
  if (at == std::string::npos) return std::nullopt;
  // On a last line without a newline this is npos, and the count computed from it is still far
  // larger than the rest, so the line runs to the end of the text.
  const size_t end = report.find('\n', at + 1);
  const std::string line = report.substr(at + 1, end - at - 1);
  // A report line holds its label padded to 45 columns and then the value: "GL_VENDOR:" has 10
  // characters, so 35 blanks follow it. A line of 45 characters or fewer has no value to return.
  if (line.size() < 46) return std::nullopt;
  return line.substr(45);
}

// Brings the WGL utilities up before each test and takes them down after it. GoogleTest builds a
// new fixture for every test, so the results start empty each time.
class GlInformationGlxTest : public ::testing::Test {
 protected:
  // The skip comes before the start of the utilities. A skip here keeps the test body from
  // running, but TearDown still runs.
  void SetUp() override {
    if (!gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(WGLUtils::Initialize());
  }
  // The substituted configurations outlive a single check, so they are removed here in case a test
  // stopped at a failed assertion before its own reset.
  void TearDown() override {
    glx::SetFbConfigsForTesting(std::nullopt);
    WGLUtils::Terminate();
  }

  // Each check made this way reports into the same results_, so a test that compares the results
  // of several checks has to clear it before each one.
  std::unique_ptr<GlInformation> MakeCheck() { return GlInformation::Create(nullptr, results_.Callback()); }

  gl::testing::GraphicsLogCapture log_;
  ResultLog results_;
};

TEST_F(GlInformationGlxTest, RunsEveryTestOnTheDisplayAndLeavesItsContextCurrent) {
  std::vector<int> progress;
  // The callback notes each step and returns false, and the complete list of results expected
  // below shows that false lets the run go on.
  std::unique_ptr<GlInformation> check =
      GlInformation::Create([&](int step) { progress.push_back(step); return false; }, results_.Callback());
  ASSERT_TRUE(check->RunTests()) << log_.Text();
  ExpectResults(results_.results, PassedRun());
  EXPECT_EQ(progress, (std::vector<int>{5, 10}));

  // llvmpipe says it is no hardware renderer, yet it offers full OpenGL on
  // configurations that are not slow: the check counts it as accelerated.
  EXPECT_TRUE(check->IsHardwareAccelerated());
  // The answer may also be absent. Comparing with an optional that holds false is true only for a
  // definite "not accelerated", so an unknown answer does not demand the log line.
  if (glx::IsRendererAccelerated() == std::optional<bool>(false)) {
    EXPECT_EQ(log_.Count("GlInformationWin: The display's renderer is a software renderer.\n"), 1);
  }
  EXPECT_EQ(check->colorBits, 24);
  EXPECT_EQ(check->depthBits, 24);
  EXPECT_EQ(check->stencilBits, 8);
  // No preference overrides the version here, so the numbers kept must be the ones parsed from the
  // driver's own string.
  EXPECT_EQ(std::pair(check->glMajorVersion, check->glMinorVersion), DriverVersion(check->glVersion));
  EXPECT_EQ(check->GetRenderer(), check->glRenderer);

  // The context is still current: the driver answers.
  ASSERT_NE(WGLUtils::GetCurrentContext(), nullptr);
  EXPECT_EQ(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), check->glRenderer);

  // The position is carried from one search to the next, so the lines must appear in this order,
  // while other lines may stand between them.
  size_t at = 0;
  for (const char* line : {"GlInformation: Starting graphics capabilities tests.\n",
                           "GlInformation: OpenGL initialized for capabilities checks.\n",
                           "GlInformation: GL renderer information:\n", "Checking GL version:>>",
                           "GlInformation: Compiling UberShader\n",
                           "GlInformation: Compiling OITSimpleDepthPeelLayerShader\n",
                           "GlInformation: Compiling OITSimpleDepthPeelLayerBlendShader\n",
                           "GlInformation: Compiling FaceShaderProgram\n", "GlInformation: Compiling LineShaderProgram\n",
                           "GlInformation: Compiling SaawShaderProgram\n", "GlInformation: Processing debug override.\n",
                           "GlInformation: All shaders compiled\n", "GlInformation: Creating FBO\n",
                           "GlInformation: All tests run\n"}) {
    at = log_.Text().find(line, at);
    ASSERT_NE(at, std::string::npos) << line << log_.Text();
  }
  // The closed-display test finds this prefix in the log for a result of type 3; a run of passes
  // must leave none.
  EXPECT_EQ(log_.Text().find("systemcheck::CallHelper()"), std::string::npos);

  // Destroying the check takes its context down, so no context may be current on this thread
  // afterwards.
  check.reset();
  EXPECT_EQ(WGLUtils::GetCurrentContext(), nullptr);
}

// glxinfo's account of the display's compatibility context, the kind the check makes.
struct GlxInfo {
  // The limits stay text, as the report gives them, so the two are compared without any
  // conversion.
  std::string vendor, renderer, version;
  std::set<std::string> extensions;
  std::map<std::string, std::string> limits;
};

// Reads the output line by line as a small state machine: a heading opens a section, and indented
// lines go to the section that is open. Gives nothing when the command yields no output.
std::optional<GlxInfo> RunGlxinfo() {
  // The switch -s puts each extension on a line of its own, and -l adds the limits.
  const std::optional<std::string> output = testing::CommandOutput("glxinfo -s -l 2>/dev/null");
  if (!output) return std::nullopt;
  const std::string& text = *output;

  GlxInfo info;
  std::istringstream lines(text);
  std::string line;
  enum { kOther, kExtensions, kLimits } section = kOther;
  bool compatibility = false;  // after the compatibility profile's version line
  // Takes an indented name with exactly one whole number, such as "    GL_MAX_TEXTURE_SIZE =
  // 16384". A limit with two numbers, such as "16384, 16384", does not match and is left out.
  const std::regex limit(R"(^\s+(GL_\w+) = (-?\d+)$)");
  // Captures the line by reference, so it cuts the prefix from whatever line the loop has just
  // read. The caller must have checked that the line begins with that prefix.
  auto value = [&](const char* prefix) { return line.substr(std::string(prefix).size()); };
  while (std::getline(lines, line)) {
    std::smatch match;
    // Any line that is not indented, an empty one included, closes the open section. This has to
    // come before the heading tests, which may open the next section on the same line.
    if (!line.starts_with(" ")) section = kOther;
    if (line.starts_with("OpenGL vendor string: ")) info.vendor = value("OpenGL vendor string: ");
    if (line.starts_with("OpenGL renderer string: ")) info.renderer = value("OpenGL renderer string: ");
    // The core profile's line reads "OpenGL core profile version string: " and so does not match;
    // only the compatibility context's version sets the flag.
    if (line.starts_with("OpenGL version string: ")) {
      info.version = value("OpenGL version string: ");
      compatibility = true;
    } else if (line.starts_with("OpenGL ES")) {
      // From the first OpenGL ES line on, extension and limit headings no longer count, so the ES
      // lists do not mix with those of the compatibility context.
      compatibility = false;
    } else if (compatibility && line == "OpenGL extensions:") {
      section = kExtensions;
    } else if (compatibility && line == "OpenGL limits:") {
      section = kLimits;
    } else if (section == kExtensions && line.find_first_not_of(' ') != std::string::npos) {
      info.extensions.insert(line.substr(line.find_first_not_of(' ')));
    } else if (section == kLimits && std::regex_match(line, match, limit)) {
      // A name that is listed again keeps its first value, because emplace does not overwrite.
      info.limits.emplace(match[1].str(), match[2].str());
    }
  }
  return info;
}

// Both sides describe the same display, so the strings, extensions and limits are compared with
// glxinfo's output and need no fixed values for a particular driver.
TEST_F(GlInformationGlxTest, TheReportTellsWhatGlxinfoTellsOfTheSameDisplay) {
  const std::optional<GlxInfo> glxinfo = RunGlxinfo();
  if (!glxinfo) GTEST_SKIP() << "needs glxinfo (mesa-utils)";
  std::unique_ptr<GlInformation> check = MakeCheck();
  ASSERT_TRUE(check->RunTests()) << log_.Text();
  const std::string report = check->Report();

  EXPECT_EQ(ReportValue(report, "GL_VENDOR:"), glxinfo->vendor);
  EXPECT_EQ(ReportValue(report, "GL_RENDERER:"), glxinfo->renderer);
  EXPECT_EQ(ReportValue(report, "GL_VERSION:"), glxinfo->version);
  // Sets ignore order and repeats, so this alone would accept an extension listed twice; the
  // comparison of the sizes after it closes that gap.
  EXPECT_EQ(std::set<std::string>(check->extensions.begin(), check->extensions.end()), glxinfo->extensions);
  EXPECT_EQ(check->extensions.size(), glxinfo->extensions.size()) << "an extension came twice";
  for (const GlInformation::Limit& limit : GlInformation::LimitTable()) {
    SCOPED_TRACE(limit.name);
    const std::optional<std::string> reported = ReportValue(report, std::string(limit.name) + ":");
    const auto listed = glxinfo->limits.find(limit.name);
    if (limit.enumerant == GL_SHADER_STORAGE_BUFFER_BINDING || limit.enumerant == GL_RENDERBUFFER_BINDING) {
      // Bindings glxinfo does not list; nothing is bound in a fresh context.
      EXPECT_EQ(reported, "0");
    } else {
      // Must be an ASSERT: the next line dereferences the iterator, which is not allowed at the
      // end of the map.
      ASSERT_NE(listed, glxinfo->limits.end());
      EXPECT_EQ(reported, listed->second);
    }
  }
  EXPECT_EQ(ReportValue(report, "Color buffer bits:"), "24");
  EXPECT_EQ(ReportValue(report, "Depth buffer bits:"), "24");
}

TEST_F(GlInformationGlxTest, OnlySlowConfigurationsMeanNoHardwareAcceleration) {
  // Has the 8-bit channels, 24 depth bits and 8 stencil bits that the check requests, so the slow
  // caveat is what makes the configuration unfit.
  std::map<int, int> slow = {{glx::kRenderType, glx::kRgbaBit}, {glx::kDrawableType, glx::kWindowBit},
                             {glx::kConfigCaveat, glx::kSlowConfig}, {glx::kDoubleBuffer, 1},
                             {glx::kRedSize, 8}, {glx::kGreenSize, 8}, {glx::kBlueSize, 8},
                             {glx::kAlphaSize, 8}, {glx::kDepthSize, 24}, {glx::kStencilSize, 8}};
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"the display offers slow configurations only", [&] { glx::SetFbConfigsForTesting({{slow, slow}}); }},
      {"the utilities' switch", [] { WGLUtils::SetNoAcceleration(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share results_, and what the previous case delivered would otherwise come first in
    // the comparison.
    results_.results.clear();
    c.arrange();
    std::unique_ptr<GlInformation> check = MakeCheck();
    EXPECT_FALSE(check->RunTests());
    std::vector<ExpectedResult> expected = {{3, 4, "Could not create WGL instance: No Hardware Acceleration."}};
    for (const ExpectedResult& standIn : testing::SetupFailureResults(false)) expected.push_back(standIn);
    ExpectResults(results_.results, expected);
    EXPECT_FALSE(check->IsHardwareAccelerated());
    // No pixel format was chosen, so the field still has its value for "unknown".
    EXPECT_EQ(check->colorBits, -1);
    EXPECT_EQ(WGLUtils::GetCurrentContext(), nullptr);
    // Both switches go back after every case. If the slow configurations stayed, the second case
    // would fail at set-up even if its own switch had no effect.
    glx::SetFbConfigsForTesting(std::nullopt);
    WGLUtils::SetNoAcceleration(false);
  }
}

TEST_F(GlInformationGlxTest, WithoutTheUtilitiesStartedTheSetUpFailsAtTheWGLInstance) {
  // Undoes the fixture's start, so the check meets utilities that are not running; TearDown then
  // calls Terminate a second time.
  WGLUtils::Terminate();
  std::unique_ptr<GlInformation> check = MakeCheck();
  EXPECT_FALSE(check->InitializeGL());
  // Not a missing acceleration: no stand-in for it follows.
  ExpectResults(results_.results, {{3, 4, "Could not create WGL instance: Unknown."}});
  // Only the error "No Hardware Acceleration" clears this flag; any other failure to create the
  // instance says nothing about the card.
  EXPECT_TRUE(check->IsHardwareAccelerated());
}

TEST_F(GlInformationGlxTest, DebugPreferencesTurnPassesIntoFailures) {
  struct Case {
    const char* preferences;
    bool passes;
    std::vector<ExpectedResult> changed;  // the results from the version check on
    std::optional<std::pair<int, int>> version;  // the version kept, when overridden
  };
  const std::vector<ExpectedResult> passed = PassedRun();
  // Drops the first and last of the nine passes, leaving the version and six shader results. The
  // debug failure is then added and the FBO pass put back, so the failure does not keep the FBO
  // test from running.
  std::vector<ExpectedResult> debugShader(passed.begin() + 1, passed.end() - 1);
  debugShader.push_back({3, 5, "Debug shader compilation failure triggered."});
  debugShader.push_back(passed.back());
  // The same seven results, with the failure in the place of the FBO pass.
  std::vector<ExpectedResult> noFbo(passed.begin() + 1, passed.end() - 1);
  noFbo.push_back({3, 6, "FBO requirement failed."});
  // A version that is too low ends the run, so this is the only result after the initialization.
  const std::vector<ExpectedResult> tooLow = {{3, 16, "OpenGL version does not meet the minimum requirement."}};
  // The version cases cover a major number alone and a full pair; a minor of -1 in the expectation
  // means that the driver's own is kept. The last case sets every override to its neutral value
  // and must pass like a run without preferences.
  const Case cases[] = {
      {R"("CtxDbgNoFBO": true)", false, noFbo, std::nullopt},
      {R"("CtxDbgShaderCompilationFailed": true)", false, debugShader, std::nullopt},
      {R"("CtxDbgMaxGLVersionMajor": 2)", false, tooLow, std::pair(2, -1)},
      {R"("CtxDbgMaxGLVersionMajor": 3, "CtxDbgMaxGLVersionMinor": 0)", false, tooLow, std::pair(3, 0)},
      {R"("CtxDbgMaxGLVersionMajor": -1, "CtxDbgMaxGLVersionMinor": -1, "CtxDbgNoFBO": false)", true,
       std::vector<ExpectedResult>(passed.begin() + 1, passed.end()), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferences);
    // Lives for one turn of the loop, so the preferences are in force while this check is made and
    // run, and are gone before the next case.
    ScopedPreferences preferences(GraphicsSection(c.preferences));
    results_.results.clear();
    std::unique_ptr<GlInformation> check = MakeCheck();
    EXPECT_EQ(check->RunTests(), c.passes);
    std::vector<ExpectedResult> expected = {passed.front()};
    expected.insert(expected.end(), c.changed.begin(), c.changed.end());
    ExpectResults(results_.results, expected);

    // The version string itself is not overridden, so it still gives the driver's real numbers to
    // compare with.
    const auto [driverMajor, driverMinor] = DriverVersion(check->glVersion);
    if (c.version) {
      EXPECT_EQ(check->glMajorVersion, c.version->first);
      // With a driver of version 4.5, the case (2, -1) expects 2.5, and the case (3, 0) expects
      // 3.0.
      EXPECT_EQ(check->glMinorVersion, c.version->second >= 0 ? c.version->second : driverMinor);
      // The run ended at the version: the strings are known, nothing after them.
      const std::string report = check->Report();
      EXPECT_EQ(ReportValue(report, "GL_RENDERER:"), check->glRenderer);
      // The first limit follows the heading directly, which shows that the list of extensions is
      // empty.
      EXPECT_NE(report.find("\nOpenGL Extensions:\nGL_SHADER_STORAGE_BUFFER_BINDING:"), std::string::npos);
      for (const GlInformation::Limit& limit : GlInformation::LimitTable()) {
        EXPECT_EQ(ReportValue(report, std::string(limit.name) + ":"), "N/A") << limit.name;
      }
    } else {
      EXPECT_EQ(std::pair(check->glMajorVersion, check->glMinorVersion), std::pair(driverMajor, driverMinor));
    }
  }
}

TEST_F(GlInformationGlxTest, ColourBitsAreTheSumOfTheChosenFormatsChannelsAndOutliveALaterFailure) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    // The sum of the red, green and blue bits: 5 + 6 + 5 = 16, 10 + 10 + 10 = 30 and 3 + 3 + 2 =
    // 8. It is -1 when the set-up fails before a format is chosen.
    int colorBits;
    const char* failure;  // the set-up's failure, or null
  };
  const Case cases[] = {
      {"5-6-5", [] { WGLUtils::SetMaxColorBits(5, 6, 5); }, 16, nullptr},
      {"10-10-10", [] { WGLUtils::SetMinColorBits(10, 10, 10); }, 30, nullptr},
      {"3-3-2", [] { WGLUtils::SetMaxColorBits(3, 3, 2); }, 8, nullptr},
      {"5-6-5, then no context",
       [] {
         // The format is chosen before the context is made, so the limits take effect first and
         // the 16 bits must survive the failure that follows.
         WGLUtils::SetMaxColorBits(5, 6, 5);
         WGLUtils::SetFailCreateContext(true);
       },
       16, "Could not create OpenGL render context: Platform Error."},
      {"no pixel format", [] { WGLUtils::SetFailBestPixelFormat(true); }, -1,
       "Could not retrieve the best pixel format: Platform Error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts the utilities afresh, without the last one's limits.
    WGLUtils::Terminate();
    ASSERT_TRUE(WGLUtils::Initialize());
    c.arrange();
    results_.results.clear();
    std::unique_ptr<GlInformation> check = MakeCheck();
    if (c.failure == nullptr) {
      EXPECT_TRUE(check->InitializeGL()) << log_.Text();
      ExpectResults(results_.results, {PassedRun().front()});
    } else {
      // A set-up that fails after step 4 is accelerated: six stand-ins, not seven.
      EXPECT_FALSE(check->RunTests());
      std::vector<ExpectedResult> expected = {{3, 4, c.failure}};
      for (const ExpectedResult& standIn : testing::SetupFailureResults(true)) expected.push_back(standIn);
      ExpectResults(results_.results, expected);
    }
    EXPECT_EQ(check->colorBits, c.colorBits);
    // The report prints the field as it stands, so even the unknown value must appear, as "-1".
    EXPECT_EQ(ReportValue(check->Report(), "Color buffer bits:"), std::to_string(c.colorBits));
  }
}

TEST_F(GlInformationGlxTest, ABetterAdapterInTheComputerClearsOptimalGpu) {
  mirova::testing::TempDir root;
  // A small id list: the vendor stands at the start of a line, and its device on the next line,
  // indented by a tab.
  const std::string ids = (root / "pci.ids").string();
  mirova::testing::WriteFile(ids, "10de  NVIDIA Corporation\n\t1c03  GP106 [GeForce GTX 1060 6GB]\n");
  // A folder without devices stands for a computer in which no other adapter can be better.
  std::filesystem::create_directories(root / "empty");
  const std::filesystem::path geforce = root / "geforce" / "0000:01:00.0";
  std::filesystem::create_directories(geforce);
  mirova::testing::WriteFile(geforce / "class", "0x030000\n");
  mirova::testing::WriteFile(geforce / "vendor", "0x10de\n");
  mirova::testing::WriteFile(geforce / "device", "0x1c03\n");

  struct Case {
    const char* tree;
    bool optimal;
  };
  for (const Case& c : {Case{"geforce", false}, Case{"empty", true}}) {
    SCOPED_TRACE(c.tree);
    // The fixture has already started the utilities with the computer's own devices, so they must
    // stop before they can start with another list.
    WGLUtils::Terminate();
    // The list of adapters is built from the case's folder and the small id list, while the check
    // itself still makes its context on the real display.
    ASSERT_TRUE(
        WGLUtils::InitializeWithoutDisplay(WGLUtils::EnumerateAttachedDisplayDevices((root / c.tree).string(), ids)));
    std::unique_ptr<GlInformation> check = MakeCheck();
    ASSERT_TRUE(check->InitializeGL()) << log_.Text();
    EXPECT_EQ(check->optimalGpu, c.optimal);
  }
}

TEST_F(GlInformationGlxTest, TracedCallsAreLoggedInStepOrder) {
  // Switched on before the check exists, so that the first call of the set-up is traced as well.
  ASSERT_TRUE(WGLUtils::SetLogAllCalls(true));
  {
    // The inner scope destroys the check before the log is read; without it the two calls of the
    // teardown would be missing.
    std::unique_ptr<GlInformation> check = MakeCheck();
    ASSERT_TRUE(check->InitializeGL()) << log_.Text();
  }
  const std::string text = log_.Text();
  std::vector<std::string> calls;
  std::vector<size_t> positions;
  // Matches only calls traced from this one source file, which leaves out those the utilities log
  // from their own. The first group, the line number, is not compared, so edits that move the
  // calls do not break the test.
  const std::regex traced(R"(gl_information_glx\.cpp\((\d+)\): Calling (\w+)\n)");
  for (std::sregex_iterator it(text.begin(), text.end(), traced), end; it != end; ++it) {
    calls.push_back((*it)[2].str());
    positions.push_back(static_cast<size_t>(it->position()));
  }
  // Three calls belong to the set-up and two to the teardown; the same function first makes the
  // context current and later releases it. As an ASSERT it also guarantees the five positions that
  // are indexed below.
  ASSERT_EQ(calls, (std::vector<std::string>{"XOpenDisplay", "glXMakeContextCurrent", "glewInit",
                                             "glXMakeContextCurrent", "XDestroyWindow"}))
      << text;
  // The utilities trace their own calls in between: the context is made
  // once the display is open and before it is made current, and deleted
  // once released and before its window goes.
  const size_t created = text.find("Calling glXCreateContextAttribsARB\n");
  // A call that was not logged gives npos, which is not below any position, so its absence fails
  // the check too. The same holds for the deletion.
  EXPECT_TRUE(positions[0] < created && created < positions[1]) << text;
  const size_t deleted = text.find("Calling glXDestroyContext\n");
  EXPECT_TRUE(positions[3] < deleted && deleted < positions[4]) << text;
}

TEST_F(GlInformationGlxTest, AQueryTheDriverRefusesReadsZero) {
  std::unique_ptr<GlInformation> check = MakeCheck();
  ASSERT_TRUE(check->InitializeGL()) << log_.Text();
  // Starts at -1, so a zero afterwards proves that the query wrote the value.
  int32_t value = -1;
  GlInformation::QueryInteger(0x7fff, value);
  EXPECT_EQ(value, 0);
  // The query leaves the error pending. Reading it here also clears it, so the valid query that
  // follows starts without it.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  GlInformation::QueryInteger(GL_MAX_TEXTURE_SIZE, value);
  EXPECT_GT(value, 0);
}

// Run by the test "mirova_gl_information_closed_display", whose DISPLAY names
// a display nobody serves.
TEST(GlInformationClosedDisplayTest, NoDisplayGivesTheWindowFailureAndTheSevenStandIns) {
  // The opposite condition to the fixture's: this test makes sense only where opening the display
  // fails.
  if (glx::OpenDisplay()) GTEST_SKIP() << "needs a process whose display cannot be opened";
  gl::testing::GraphicsLogCapture log;
  ResultLog results;
  std::unique_ptr<GlInformation> check = GlInformation::Create(nullptr, results.Callback());
  EXPECT_FALSE(check->RunTests());
  // This test does not start the utilities, yet the window failure is expected and not the one for
  // the WGL instance, because the window comes first in the set-up.
  std::vector<ExpectedResult> expected = {{3, 4, "Could not create window and/or device context."}};
  for (const ExpectedResult& standIn : testing::SetupFailureResults(false)) expected.push_back(standIn);
  ExpectResults(results.results, expected);
  // The failure must be logged with its type, status and message, and exactly once.
  EXPECT_EQ(log.Count("systemcheck::CallHelper(): type=3: status=4: Could not create window and/or device "
                      "context.\n"),
            1);
}

}  // namespace
}  // namespace mirova::systemcheck
