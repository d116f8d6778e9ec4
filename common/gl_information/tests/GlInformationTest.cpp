// The graphics check without a graphics context: the results of a failed
// set-up, the version check with its debug overrides, the report's columns,
// the renderer-name texts and the result helper's log lines.
#include "common/gl_information/gl_information.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/gl/tests/GraphicsLogCapture.h"
#include "common/gl_information/tests/SystemCheckTestSupport.h"

namespace mirova::systemcheck {
namespace {

using testing::ExpectResults;
using testing::GraphicsSection;
using testing::ResultLog;
using testing::ScopedPreferences;

// A check whose set-up succeeds or fails as told, without making a context.
class StubInformation : public GlInformation {
 public:
  // The flag belongs to the base class, so it is assigned in the body; the initializer list can't
  // reach it.
  StubInformation(ProgressCallback progress, ResultCallback result, bool setupSucceeds, bool accelerated)
      : GlInformation(std::move(progress), std::move(result)), setupSucceeds_(setupSucceeds) {
    hardwareAccelerated = accelerated;
  }
  // Answering true without a context lets RunTests carry on to the driver queries with nothing
  // current.
  bool InitializeGL() override { return setupSucceeds_; }

 private:
  bool setupSucceeds_;
};

// Both values of the flag are tried because the expected list depends on it: the failed set-up
// itself is the same, but the missing acceleration is reported only in the first round.
TEST(GlInformationTest, AFailedSetUpStandsInForEveryTestAndNamesTheMissingAccelerationOnlyWhenMissing) {
  for (const bool accelerated : {false, true}) {
    SCOPED_TRACE(accelerated);
    gl::testing::GraphicsLogCapture log;
    ResultLog results;
    std::vector<int> progress;
    StubInformation check([&](int step) { progress.push_back(step); return true; }, results.Callback(), false,
                          accelerated);
    EXPECT_FALSE(check.RunTests());
    ExpectResults(results.results, testing::SetupFailureResults(accelerated));
    // No progress step is reported before the set-up has succeeded.
    EXPECT_TRUE(progress.empty());
    // Nothing was learnt, so the report has nothing but its labels.
    EXPECT_EQ(check.colorBits, -1);
    EXPECT_TRUE(check.glRenderer.empty());
    // The start line is written before the set-up is tried and the second line only after it
    // succeeds, so the counts 1 and 0 place the failure between them.
    EXPECT_EQ(log.Count("GlInformation: Starting graphics capabilities tests.\n"), 1);
    EXPECT_EQ(log.Count("GlInformation: OpenGL initialized for capabilities checks.\n"), 0);
  }
}

// Both callables are empty, so the log is the one place where the failures can be seen. The check
// is also created without acceleration, which is what brings the line with status 17.
TEST(GlInformationTest, WithoutAResultCallbackTheFailuresStillReachTheLog) {
  gl::testing::GraphicsLogCapture log;
  StubInformation check(nullptr, nullptr, false, false);
  EXPECT_FALSE(check.RunTests());
  // The captured text is streamed into the assertion so that a mismatch shows what was really
  // logged.
  EXPECT_EQ(log.Count("systemcheck::CallHelper(): type=3: status=5: Compiling UberShader failed.\n"), 1) << log.Text();
  EXPECT_EQ(log.Count("systemcheck::CallHelper(): type=3: status=6: Creating an FBO failed.\n"), 1);
  EXPECT_EQ(log.Count("systemcheck::CallHelper(): type=3: status=17: No hardware acceleration.\n"), 1);
}

TEST(GlInformationTest, DriverStringsThatAreMissingAreKeptEmptyAndEndTheRunAtTheVersion) {
  // No context is current here, so the driver gives no texts at all.
  gl::testing::GraphicsLogCapture log;
  ResultLog results;
  std::vector<int> progress;
  // Here the set-up claims success, so the run gets past it and stops at the first thing it can't
  // read.
  StubInformation check([&](int step) { progress.push_back(step); return true; }, results.Callback(), true, true);
  EXPECT_FALSE(check.RunTests());
  EXPECT_TRUE(check.glVendor.empty());
  EXPECT_TRUE(check.glRenderer.empty());
  EXPECT_TRUE(check.glVersion.empty());
  // A single error is delivered. The version is judged before the extensions and limits are read,
  // which is why those still hold their starting values below.
  ExpectResults(results.results, {{3, 15, "OpenGL version is in an unrecognizable format or is missing."}});
  EXPECT_TRUE(check.extensions.empty());
  EXPECT_EQ(check.limits[0], -1);
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(log.Count("  GL_VENDOR: \n"), 1) << log.Text();
  // The arrows make an empty version visible in the log: nothing stands between them.
  EXPECT_EQ(log.Count("Checking GL version:>><<\n"), 1);
}

TEST(GlInformationTest, CallHelperLogsAllButPassesAndToleratesAnEmptyCallback) {
  gl::testing::GraphicsLogCapture log;
  ResultLog results;
  // A pass reaches the callback but leaves no line in the log.
  CallHelper(results.Callback(), SystemResult(0, u"Compiled Face shader."));
  CallHelper(results.Callback(), SystemResult(1, u"Advice", u"details"));
  // The message holds a non-ASCII letter and a percent sign: the first must come out as its two
  // UTF-8 bytes, the second must not be taken for a format.
  CallHelper(nullptr, SystemResult(3, u"Caf\u00e9 100% failed.", u"details", 16));
  // A copy, because the start line may have to be cut off: 29 characters and a newline make the 30
  // that are erased.
  std::string text = log.Text();
  // The log's start line comes once per process, before whichever line is first.
  if (text.starts_with("======== Starting GL ========\n")) text.erase(0, 30);
  EXPECT_EQ(text, "systemcheck::CallHelper(): type=1: status=0: Advice\n"
                  "systemcheck::CallHelper(): type=3: status=16: Caf\xc3\xa9 100% failed.\n");
  // Three calls but two results, since the last call had no callback to deliver to.
  ASSERT_EQ(results.results.size(), 2u);
  EXPECT_EQ(results.results[0].status, 0);
  EXPECT_TRUE(results.results[0].details.empty());
  EXPECT_EQ(results.results[1].details.ToUtf8(), "details");
}

// Each row gives a version text and optional debug preferences, with the numbers expected back.
// The minimum is 3.1, so 3.0 and 3.1 are the two sides of the limit.
TEST(GlInformationTest, CheckGLVersionParsesTestsForThreeOneAndAppliesTheDebugOverrides) {
  struct Case {
    const char* version;
    const char* preferences;  // members of the graphics section
    bool passes;
    int32_t status;
    int32_t major;
    int32_t minor;
  };
  // An override replaces one number and leaves the other: 4.6 with major 2 becomes 2.6 and fails,
  // 3.3 with minor 0 becomes 3.0 and fails. An override of -1 leaves the parsed number alone, and
  // 2.1 can even be raised to 3.1 and pass.
  const Case cases[] = {
      {"3.0", "", false, 16, 3, 0},
      {"3.1", "", true, 0, 3, 1},
      {"4.6.0 NVIDIA 472.12", "", true, 0, 4, 6},
      {"OpenGL ES 3.2 build 1.10@123", "", true, 0, 3, 2},
      {"2.1 Mesa 9.0", "", false, 16, 2, 1},
      {"", "", false, 15, 0, 0},
      {"version 4.5", "", false, 15, 0, 0},
      // The overrides replace what was parsed, the major first.
      {"4.6.0 NVIDIA 472.12", R"("CtxDbgMaxGLVersionMajor": 2)", false, 16, 2, 6},
      {"3.3 Mesa", R"("CtxDbgMaxGLVersionMinor": 0)", false, 16, 3, 0},
      {"4.5 Mesa", R"("CtxDbgMaxGLVersionMajor": 3, "CtxDbgMaxGLVersionMinor": 0)", false, 16, 3, 0},
      {"4.5 Mesa", R"("CtxDbgMaxGLVersionMajor": -1, "CtxDbgMaxGLVersionMinor": -1)", true, 0, 4, 5},
      {"2.1 Mesa", R"("CtxDbgMaxGLVersionMajor": 3, "CtxDbgMaxGLVersionMinor": 1)", true, 0, 3, 1},
      // A text that does not parse is not rescued by the overrides.
      {"", R"("CtxDbgMaxGLVersionMajor": 4)", false, 15, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " / " + c.preferences);
    // Lives for one round of the loop, so that one row's preferences are set up apart from the
    // next row's.
    ScopedPreferences preferences(GraphicsSection(c.preferences));
    gl::testing::GraphicsLogCapture log;
    ResultLog results;
    // The check has no callback of its own; CheckGLVersion delivers to the one passed to it.
    StubInformation check(nullptr, nullptr, true, true);
    // No row expects -7, so a number that CheckGLVersion failed to write would show up. An
    // unreadable text must give 0 and 0.
    int32_t major = -7;
    int32_t minor = -7;
    EXPECT_EQ(check.CheckGLVersion(results.Callback(), c.version, major, minor), c.passes);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    const char* message = c.passes            ? "OpenGL version requirement succeeded."
                          : c.status == 16    ? "OpenGL version does not meet the minimum requirement."
                                              : "OpenGL version is in an unrecognizable format or is missing.";
    ExpectResults(results.results, {{c.passes ? 0 : 3, c.status, message}});
    EXPECT_EQ(log.Count("Checking GL version:>>" + std::string(c.version) + "<<\n"), 1);
  }
}

TEST(GlInformationTest, ReportBeforeAnyTestHasLabelsInColumnFortySixAndNoValues) {
  StubInformation check(nullptr, nullptr, false, false);
  const std::string report = check.Report();
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.front(), '\n');
  EXPECT_EQ(report.back(), '\n');
  // The label with its colon takes 10 characters and 35 spaces follow, so the value starts in
  // column 46. The same sum holds for the long name below, whose 44 characters leave room for one
  // space.
  EXPECT_NE(report.find("\nGL_VENDOR:" + std::string(35, ' ') + "N/A\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\nGL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS: N/A\n"), std::string::npos);
  // With no extensions learnt, the first limit follows directly on the header.
  EXPECT_NE(report.find("\nOpenGL Extensions:\nGL_SHADER_STORAGE_BUFFER_BINDING:"), std::string::npos);

  size_t naCount = 0;
  for (size_t at = report.find("N/A"); at != std::string::npos; at = report.find("N/A", at + 1)) ++naCount;
  // Three driver texts and 27 limits. The two buffer sizes are not among them, because they print
  // their unknown value as -1.
  EXPECT_EQ(naCount, 30u);
  EXPECT_TRUE(report.ends_with("\nColor buffer bits:" + std::string(27, ' ') + "-1" + "\nDepth buffer bits:" +
                               std::string(27, ' ') + "-1\n"))
      << report;
  // Every line but the first (empty) and the extension header has its value in column 46.
  size_t lines = 0;
  // Starts at 1 to step over the newline that opens the report. Each round cuts out one line and
  // moves past its newline.
  for (size_t start = 1; start < report.size();) {
    const size_t end = report.find('\n', start);
    const std::string line = report.substr(start, end - start);
    if (line != "OpenGL Extensions:") {
      // Positions count from 0, so column 46 is position 45. The search begins after the colon so
      // that it finds the value and not the label.
      EXPECT_EQ(line.find_first_not_of(' ', line.find(':') + 1), 45u) << line;
    }
    ++lines;
    start = end + 1;
  }
  // Driver texts, extension header, limits and buffer sizes: 33 lines in all.
  EXPECT_EQ(lines, 3u + 1u + 27u + 2u);
}

TEST(GlInformationTest, ReportPrintsTheLearntValuesInTheTablesOrder) {
  StubInformation check(nullptr, nullptr, false, false);
  check.glVendor = "Mesa";
  check.glRenderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
  check.glVersion = "4.5 (Compatibility Profile) Mesa 22.3.6";
  check.extensions = {"GL_ARB_multisample", "GL_EXT_abgr"};
  // Each limit gets its row number times 1000, so a printed value tells which row it came from:
  // 1000 must stand beside the name in row 1.
  for (size_t row = 0; row < GlInformation::kLimitCount; ++row) check.limits[row] = static_cast<int32_t>(row) * 1000;
  check.limits[3] = -1;      // not learnt
  // Only -1 means unknown; other negative values are not turned into N/A.
  check.limits[26] = -2;     // a driver's odd answer is printed as it stands
  check.colorBits = 24;
  check.depthBits = 24;
  // Extensions have no label, so 45 blanks put them in the same column as the values.
  const std::string blanks(45, ' ');
  const std::string report = check.Report();
  EXPECT_TRUE(report.starts_with("\nGL_VENDOR:" + std::string(35, ' ') + "Mesa\nGL_RENDERER:" +
                                 std::string(33, ' ') + "llvmpipe (LLVM 15.0.6, 256 bits)\nGL_VERSION:" +
                                 std::string(34, ' ') + "4.5 (Compatibility Profile) Mesa 22.3.6\nOpenGL Extensions:\n" +
                                 blanks + "GL_ARB_multisample\n" + blanks + "GL_EXT_abgr\nGL_SHADER_STORAGE_BUFFER_BINDING:"))
      << report;
  EXPECT_NE(report.find("\nGL_MAX_FRAMEBUFFER_WIDTH:" + std::string(20, ' ') + "1000\n"), std::string::npos);
  EXPECT_NE(report.find("\nGL_MAX_FRAMEBUFFER_LAYERS:" + std::string(19, ' ') + "N/A\n"), std::string::npos);
  EXPECT_NE(report.find("\nGL_MAX_TEXTURE_SIZE:" + std::string(25, ' ') + "-2\nColor buffer bits:"),
            std::string::npos);
  // The labels follow the table, one each.
  size_t at = 0;
  // Each search goes on from the last hit, so a label printed out of table order is not found. The
  // newline before the name and the colon after it keep a name from matching inside a longer one.
  for (const GlInformation::Limit& limit : GlInformation::LimitTable()) {
    at = report.find("\n" + std::string(limit.name) + ":", at);
    ASSERT_NE(at, std::string::npos) << limit.name;
  }
  EXPECT_TRUE(report.ends_with("24\nDepth buffer bits:" + std::string(27, ' ') + "24\n"));
}

TEST(GlInformationTest, RendererNameTextsQuoteTheRendererOrFallBack) {
  StubInformation check(nullptr, nullptr, false, false);
  const mirova_ustring details = u"Tests that exercise your %s graphics card's capabilities have failed.";
  // With no renderer known, the fallback goes in without quotes.
  EXPECT_EQ(check.FillRendererName(details, u"%s", u"fallback").ToUtf8(), "fallback");
  EXPECT_EQ(check.QuotedRendererPrefix().ToUtf8(), "");
  // The placeholder touches the next word because the prefix brings its own trailing space. An
  // empty prefix therefore leaves one space, not two.
  EXPECT_EQ(check.InsertQuotedRendererPrefix(u"Your %sgraphics card", u"%s").ToUtf8(), "Your graphics card");

  check.glRenderer = "Radeon \xe2\x84\xa2 %s";  // a name that holds the placeholder is not scanned again
  // Both placeholders are filled, while the one inside the inserted name stays.
  EXPECT_EQ(check.FillRendererName(u"%s and %s", u"%s", u"fallback").ToUtf8(),
            "\"Radeon \xe2\x84\xa2 %s\" and \"Radeon \xe2\x84\xa2 %s\"");
  EXPECT_EQ(check.QuotedRendererPrefix().ToUtf8(), "\"Radeon \xe2\x84\xa2 %s\" ");
  EXPECT_EQ(check.InsertQuotedRendererPrefix(u"Your %sgraphics card", u"%s").ToUtf8(),
            "Your \"Radeon \xe2\x84\xa2 %s\" graphics card");
  // Without a placeholder the text comes back unchanged, and the known renderer is not added.
  EXPECT_EQ(check.FillRendererName(u"no placeholder", u"%s", u"fallback").ToUtf8(), "no placeholder");
}

}  // namespace
}  // namespace mirova::systemcheck
