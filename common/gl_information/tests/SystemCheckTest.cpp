// The requirement tests over fake checks: every threshold, the order of the
// results, the summary, the log and the progress callback; and the filter of
// results that a fatal graphics failure makes moot.
#include "common/gl_information/system_check.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/gl/tests/GraphicsLogCapture.h"
#include "common/gl_information/tests/FakeChecks.h"
#include "common/gl_information/tests/SystemCheckTestSupport.h"
#include "common/utils/file_utils.h"

namespace mirova::systemcheck {
namespace {

using testing::FakeGlInformation;
using testing::FakeSystemInformation;
using testing::ResultLog;

using Expected = testing::ExpectedResult;

// The outcomes that several tests share, as type, status and message. A failed summary is a
// warning with status 0, so the status alone does not tell a pass from a failure.
const Expected kGpuRamPassed{0, 0, "Graphics card recommended RAM requirement test succeeded."};
const Expected kAccelerationPassed{0, 0, "Graphics card Hardware Acceleration requirement succeeded."};
const Expected kColorPassed{0, 0, "Graphics card color buffer requirement succeeded."};
const Expected kDepthPassed{0, 0, "Graphics card depth buffer requirement succeeded."};
const Expected kStencilPassed{0, 0, "Graphics card stencil buffer requirement succeeded."};
const Expected kOptimalPassed{0, 0, "Optimal graphics card requirement succeeded."};
const Expected kAllPassed{0, 0, "All GPU tests have passed."};
const Expected kSomeFailed{2, 0, "Some GPU tests have failed."};

// A SystemCheck over fakes that all deliver into one log, which shows the order of results across
// the parts. The check owns the fakes; the raw pointers let a test change them before a run and
// read their counters afterwards. The log is declared before the check, so it is destroyed after
// it.
struct Fixture {
  ResultLog log;
  FakeSystemInformation* system = nullptr;
  FakeGlInformation* gl = nullptr;
  std::unique_ptr<SystemCheck> check;

  explicit Fixture(bool withSystem = true, bool withGl = true, ProgressCallback progress = nullptr) {
    auto systemInformation = withSystem ? std::make_unique<FakeSystemInformation>(log.Callback()) : nullptr;
    auto glInformation = withGl ? std::make_unique<FakeGlInformation>(log.Callback()) : nullptr;
    // Taken before the moves below, which leave both unique pointers null. Without the matching
    // fake the pointer is null and must not be used.
    system = systemInformation.get();
    gl = glInformation.get();
    // The progress callback goes to the SystemCheck alone; the fakes are built with none.
    check = std::make_unique<SystemCheck>(std::move(progress), log.Callback(), std::move(systemInformation),
                                          std::move(glInformation));
  }
};

// The expected operating-system line is built from the running kernel, so the test does not depend
// on one machine.
std::string KernelRelease() {
  utsname names{};
  return uname(&names) == 0 ? names.release : "";
}

// The graphics check is left out, so the memory test is the only one that can deliver a result.
TEST(SystemCheckTest, GraphicsCardMemoryMeetsTheRecommendationAtOneGigabyte) {
  struct Case {
    int32_t kb;
    Expected expected;
    std::string details;
  };
  // 1048576 KB is 1024 MB, the recommended amount, and 262144 KB is 256 MB, the minimum. Each
  // limit is tried at its exact value and one KB below. The value at the limit belongs to the
  // better side.
  const std::vector<Case> cases = {
      {1048576, kGpuRamPassed, "Graphics card RAM requirement has been met!"},
      {1048575, {1, 12, "Graphics card RAM is below the recommended amount."},
       "Your %s graphics card has %d MB of graphics card memory. Vellomar recommends that your graphics card have %d "
       "MB or more of RAM. Performance may be significantly impacted."},
      {262144, {1, 12, "Graphics card RAM is below the recommended amount."}, ""},
      {262143, {1, 0, "Graphics card RAM is below the minimum amount."},
       "We were unable to determine the graphics memory available. Vellomar requires 256MB of graphics memory to run."},
      {-1, {3, 10, "Graphics card RAM information is missing."}, "Graphics card information is missing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kb);
    Fixture f(true, false);
    f.system->adapterRamKB = c.kb;
    // Both type and status must be 0 for a pass: too little for the minimum is advice with status
    // 0 and still makes the answer false.
    EXPECT_EQ(f.check->RunGraphicsCardTests(true), c.expected.status == 0 && c.expected.type == 0);
    testing::ExpectOutcomes(f.log.results, {c.expected});
    // An empty text in the table means that the details are not compared for that row.
    if (!c.details.empty()) {
      EXPECT_EQ(f.log.results[0].details.ToUtf8(), c.details);
    }
  }
  // Without system information the memory is not judged.
  Fixture f(true, false);
  // Unknown memory would be an error if it were judged, so a true answer and an empty log show
  // that the test was skipped.
  f.system->adapterRamKB = -1;
  EXPECT_TRUE(f.check->RunGraphicsCardTests(false));
  EXPECT_TRUE(f.log.results.empty());
}

TEST(SystemCheckTest, SystemMemoryIsJudgedAgainstTwoAndFourGigabytes) {
  struct Case {
    int32_t kb;
    Expected expected;
    std::string details;
  };
  // 4194304 KB is 4 GB and 2097152 KB is 2 GB. Exactly 2 GB is still advice; one KB less is an
  // error. The size placeholders remain in the details.
  const std::vector<Case> cases = {
      {4194304, {0, 0, "System recommended RAM requirement test succeeded."}, "System RAM requirement has been met!"},
      {2097152, {1, 9, "System RAM is below the recommended amount."},
       "Your computer's system RAM is %ld MB. Vellomar recommends %ld GB or more of system RAM. Performance may be "
       "significantly impacted."},
      {2097151, {3, 8, "System RAM is below the minimum amount."},
       "Your computer's system RAM is %ld MB. Vellomar requires %ld GB or more of system RAM."},
      {-1, {3, 7, "System RAM information is missing."}, "System RAM information is missing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kb);
    Fixture f;
    f.system->installedRamKB = c.kb;
    // The operating-system verdict judges Windows versions: nothing of it here.
    f.system->osVersion = "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0)";
    f.check->RunSystemTests();
    // One expected outcome although an operating-system text is set: the system tests deliver
    // nothing about it.
    testing::ExpectOutcomes(f.log.results, {c.expected});
    EXPECT_EQ(f.log.results[0].details.ToUtf8(), c.details);
  }
}

// Each row spoils one value of a card that is otherwise good, so exactly one of the five results
// may differ from a pass.
TEST(SystemCheckTest, EachGraphicsTestJudgesItsOwnValue) {
  struct Case {
    const char* name;
    std::function<void(FakeGlInformation&)> set;
    size_t index;  // among acceleration, colour, depth, stencil, best card
    Expected expected;
  };
  // Colour must be exactly 24 bits, so 32 fails like 16, while depth needs at least 24, so 32
  // passes. The row without a renderer also has the best-card flag off and still counts as passed,
  // which shows that the missing name is looked at first.
  const std::vector<Case> cases = {
      {"no acceleration", [](auto& gl) { gl.hardwareAccelerated = false; }, 0,
       {3, 17, "Hardware acceleration is not available."}},
      {"colour 32", [](auto& gl) { gl.colorBits = 32; }, 1,
       {1, 20, "Color buffer information does not meet the minimum requirement."}},
      {"colour 16", [](auto& gl) { gl.colorBits = 16; }, 1,
       {1, 20, "Color buffer information does not meet the minimum requirement."}},
      {"colour unknown", [](auto& gl) { gl.colorBits = -1; }, 1, {1, 19, "Color buffer information is missing."}},
      {"depth 32", [](auto& gl) { gl.depthBits = 32; }, 2, kDepthPassed},
      {"depth 16", [](auto& gl) { gl.depthBits = 16; }, 2,
       {1, 22, "Depth buffer information does not meet the minimum requirement."}},
      {"depth unknown", [](auto& gl) { gl.depthBits = -1; }, 2, {1, 21, "Depth buffer information is missing."}},
      {"stencil 0", [](auto& gl) { gl.stencilBits = 0; }, 3,
       {1, 24, "Stencil buffer information does not meet the minimum requirement."}},
      {"stencil unknown", [](auto& gl) { gl.stencilBits = -1; }, 3, {1, 23, "Stencil buffer information is missing."}},
      {"no renderer", [](auto& gl) { gl.glRenderer.clear(), gl.optimalGpu = false; }, 4,
       {0, 0, "Skipping optimal graphics card requirement test."}},
      {"weaker card", [](auto& gl) { gl.optimalGpu = false; }, 4, {2, 18, "Using non-optimal graphics card."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(false, true);
    c.set(*f.gl);
    // The five passes in the order the tests deliver them; the next line replaces the one under
    // test.
    std::vector<Expected> expected = {kAccelerationPassed, kColorPassed, kDepthPassed, kStencilPassed,
                                      kOptimalPassed};
    expected[c.index] = c.expected;
    // Advice makes the answer false just as an error does. Of these rows, the 32-bit depth and the
    // missing renderer give true.
    EXPECT_EQ(f.check->RunGraphicsCardTests(false), c.expected.status == 0 && c.expected.type == 0);
    testing::ExpectOutcomes(f.log.results, expected);
  }

  // The placeholders stay for the consumer to fill, typos and all.
  Fixture f(false, true);
  // Everything fails at once, to show that a failure does not stop the tests after it: five
  // results must arrive.
  f.gl->colorBits = 16;
  f.gl->depthBits = 16;
  f.gl->stencilBits = 0;
  f.gl->hardwareAccelerated = false;
  f.gl->optimalGpu = false;
  EXPECT_FALSE(f.check->RunGraphicsCardTests(false));
  ASSERT_EQ(f.log.results.size(), 5u);
  EXPECT_EQ(f.log.results[0].details.ToUtf8(),
            "Hardware acceleration is unsupported or has been disabled on your %s graphics card. Vellomar requires "
            "that you use a hardware accelerated graphics card.");
  EXPECT_EQ(f.log.results[1].details.ToUtf8(),
            "Your %1$s graphics card has a color buffer other than %2$d bits. Vellomar recommends a %2$d bit color "
            "buffer for your graphics card. You may see display issues with your current configuration.");
  EXPECT_EQ(f.log.results[2].details.ToUtf8(),
            "Your %1$sgraphics card has a depth buffer that is less than %2$d bits. Vellomar recommends a %2$d bit or "
            "more depth buffer for your graphics card. You may see display issues with your current configuration.");
  EXPECT_EQ(f.log.results[3].details.ToUtf8(),
            "Your %s graphics card has a stencil buffer that is less than %d bits. Shadows may display incorrectly on "
            "your current configuration.");
  EXPECT_EQ(f.log.results[4].details.ToUtf8(),
            "Vellomar has detected you are using a %s graphics card when your system is capable of using an AMD or "
            "NVIDIA graphics card. Vellomar will likely perform better if you change your system to use the AMD or "
            "NVIDIA card.");
}

// The whole path of a good run. Each fake delivers its marker when it runs, so the list shows that
// the memory verdict follows the gathering, and the card tests follow the graphics check.
TEST(SystemCheckTest, ARunDeliversTheSystemPartThenTheGraphicsPartThenTheSummary) {
  gl::testing::GraphicsLogCapture capture;
  Fixture f;
  const mirova_ustring path = f.check->Run(true);
  testing::ExpectOutcomes(f.log.results, {{0, 0, "Fake system information gathered."},
                                 {0, 0, "System recommended RAM requirement test succeeded."},
                                 {0, 0, "Fake graphics tests ran."},
                                 kGpuRamPassed,
                                 kAccelerationPassed,
                                 kColorPassed,
                                 kDepthPassed,
                                 kStencilPassed,
                                 kOptimalPassed,
                                 kAllPassed});
  EXPECT_EQ(f.log.results.back().details.ToUtf8(), "Graphics card capability tests have passed.");
  // The system information ran in the temporary folder and named its report.
  mirova_ustring temp;
  // The folder is asked for in the test too, since it depends on the machine.
  utils::GetTempFolder(temp);
  EXPECT_EQ(path.ToUtf8(), temp.ToUtf8() + "/fake-report");
  EXPECT_EQ(f.check->GetGlRenderer().ToUtf8(), "Fake renderer");
  EXPECT_EQ(f.check->GetGlVendor().ToUtf8(), "Fake vendor");
  EXPECT_EQ(f.check->GetGlVersion().ToUtf8(), "4.5 Fake");
}

// When the graphics check fails, its values are not judged: the 16-bit colour buffer would give
// status 20 but leaves no result. Only the marker and the warning in the summary remain.
TEST(SystemCheckTest, FailedGraphicsTestsSkipTheCardTestsAndTheSummarySaysSo) {
  Fixture f(false, true);
  f.gl->testsPass = false;
  f.gl->colorBits = 16;
  // The path is empty because no system information was included.
  EXPECT_TRUE(f.check->Run(false).empty());
  testing::ExpectOutcomes(f.log.results, {{0, 0, "Fake graphics tests ran."}, kSomeFailed});
  EXPECT_TRUE(f.log.results.back().details.empty());
  // Its texts are copied even so.
  EXPECT_EQ(f.check->GetGlRenderer().ToUtf8(), "Fake renderer");
}

// With no graphics check to run, the summary follows the memory verdict: 2097152 KB passes, and
// 1048575 KB, one KB under the recommendation, turns it into the warning.
TEST(SystemCheckTest, WithoutTheGraphicsCheckOnlyTheMemoryTestDecides) {
  for (const int32_t kb : {2097152, 1048575}) {
    SCOPED_TRACE(kb);
    Fixture f(true, false);
    f.system->adapterRamKB = kb;
    f.check->Run(true);
    const bool passes = kb >= 1048576;
    testing::ExpectOutcomes(f.log.results,
                   {{0, 0, "Fake system information gathered."},
                    {0, 0, "System recommended RAM requirement test succeeded."},
                    passes ? kGpuRamPassed : Expected{1, 12, "Graphics card RAM is below the recommended amount."},
                    passes ? kAllPassed : kSomeFailed});
    // No graphics check means no texts to copy, whether the memory test passed or not.
    EXPECT_TRUE(f.check->GetGlRenderer().empty());
  }
}

TEST(SystemCheckTest, WithoutSystemInformationOnlyTheOsLineAndTheGraphicsReportAreLogged) {
  gl::testing::GraphicsLogCapture capture;
  Fixture f;
  // The system fake is present but not asked for, so its run counter must stay at 0.
  f.check->Run(false);
  EXPECT_EQ(f.system->runs, 0);
  // The graphics part runs in full: its marker, five card results and the summary make the seven
  // counted below.
  EXPECT_EQ(f.gl->runs, 1);
  // No memory test and no system information among the results.
  EXPECT_EQ(f.log.results.size(), 7u);
  // The short form pads the label to 21 characters and ends with its own newline. A line holding a
  // single space comes next, then the graphics report, whose percent signs must come out
  // unchanged.
  EXPECT_EQ(capture.Text(),
            "OS Version:          linux " + KernelRelease() + "\n \nFake graphics report: 100% %s %d\n");
}

TEST(SystemCheckTest, WithSystemInformationTheFullReportIsLoggedVerbatim) {
  gl::testing::GraphicsLogCapture capture;
  Fixture f;
  // Looks like a format on purpose: both reports must reach the log as plain text.
  f.system->osVersion = "100% %s";
  f.check->Run(true);
  EXPECT_EQ(capture.Text(), f.system->Report() + "\nFake graphics report: 100% %s %d\n");
  // The full report pads the label to 23 characters, so twelve spaces stand before the value, two
  // more than in the short form.
  EXPECT_NE(capture.Text().find("OS Version:            100% %s\n"), std::string::npos);
}

// An answer of true from the callback abandons the run, false lets it go on. The amounts heard
// show how many points were reached.
TEST(SystemCheckTest, TheProgressCallbackCanAbandonTheRunAtEachOfItsPoints) {
  // The first point comes before anything runs.
  {
    gl::testing::GraphicsLogCapture capture;
    std::vector<int> heard;
    Fixture f(true, true, [&](int amount) { heard.push_back(amount); return true; });
    // The gatherer never ran, so there is no report to name.
    EXPECT_TRUE(f.check->Run(true).empty());
    EXPECT_EQ(heard, std::vector<int>{5});
    EXPECT_TRUE(f.log.results.empty());
    EXPECT_EQ(f.system->runs + f.gl->runs, 0);
    EXPECT_EQ(capture.Text(), "");
  }
  // The second comes after the system information ran: its report is logged and nothing else runs.
  {
    gl::testing::GraphicsLogCapture capture;
    std::vector<int> heard;
    // The answer is true at the second call only, when the list has grown to two entries.
    Fixture f(true, true, [&](int amount) { heard.push_back(amount); return heard.size() == 2; });
    // The path is returned even from an abandoned run, because the report was already named by
    // then.
    EXPECT_FALSE(f.check->Run(true).empty());
    EXPECT_EQ(heard, (std::vector<int>{5, 5}));
    // The memory test is missing as well: the second point lies between the gathering and the
    // first verdict.
    testing::ExpectOutcomes(f.log.results, {{0, 0, "Fake system information gathered."}});
    EXPECT_EQ(f.gl->runs, 0);
    EXPECT_EQ(capture.Text(), f.system->Report() + "\n");
  }
  // Without system information there is only the first.
  {
    std::vector<int> heard;
    // Answering false each time lets the run reach its summary, so a second point would have been
    // heard.
    Fixture f(true, true, [&](int amount) { heard.push_back(amount); return false; });
    f.check->Run(false);
    EXPECT_EQ(heard, std::vector<int>{5});
    EXPECT_EQ(f.log.results.back().message.ToUtf8(), "All GPU tests have passed.");
  }
}

// Statuses 15, 16 and 17 are fatal. One of them removes the lesser graphics failures, while
// results about memory, the operating system and passes stay.
TEST(SystemCheckTest, AFatalGraphicsFailureHidesTheLesserOnes) {
  // All results get the same type and texts, so the filter can tell them apart by status alone.
  auto statuses = [](std::initializer_list<int32_t> list) {
    std::vector<SystemResult> results;
    for (const int32_t status : list) results.emplace_back(SystemResult::kError, u"m", u"d", status);
    return results;
  };
  auto of = [](const std::vector<SystemResult>& results) {
    std::vector<int32_t> out;
    for (const SystemResult& result : results) out.push_back(result.status);
    return out;
  };
  struct Case {
    std::vector<int32_t> input;
    std::vector<int32_t> output;
  };
  // A 16 hides the 20 but keeps the 8, which is about system memory. 15 and 16 do not hide each
  // other, but 17 hides a 15 as well, wherever it stands. With no fatal status, as in the list
  // that starts with 4, nothing is removed.
  const std::vector<Case> cases = {
      {{16, 20, 8}, {16, 8}},
      {{17, 15, 5}, {17}},
      {{15, 16, 4}, {15, 16}},
      // A later 17 still wins over an earlier 15.
      {{15, 4, 17, 24, 9}, {17, 9}},
      {{16, 6, 18, 19, 21, 22, 23, 24, 7, 10, 12, 13, 14, 0}, {16, 7, 10, 12, 13, 14, 0}},
      {{4, 5, 6, 18, 20, 8}, {4, 5, 6, 18, 20, 8}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<SystemResult> input;
    for (const int32_t status : c.input) input.emplace_back(SystemResult::kError, u"m", u"d", status);
    SCOPED_TRACE(::testing::PrintToString(c.input));
    // Comparing whole lists checks the order of what is kept as well as the choice.
    EXPECT_EQ(of(SystemCheck::FilterFatalResults(input)), c.output);
  }
  // The results pass whole and in order.
  const std::vector<SystemResult> kept = SystemCheck::FilterFatalResults(statuses({8, 16}));
  // Neither 8 nor 16 is removed, so both entries come back, and the second must still carry its
  // message and details.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].message.ToUtf8(), "m");
  EXPECT_EQ(kept[1].details.ToUtf8(), "d");
}

}  // namespace
}  // namespace mirova::systemcheck
