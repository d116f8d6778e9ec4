/*
 * Checks how the viewer picks, lists, validates and stores its multisampling count and
 * fast-feedback flag, with a fake card in place of the real one. Each test sets the fake card's
 * formats, vendor kind or failure flag, calls the settings functions, and then reads the returned
 * pair, the captured log, the recorded message boxes or the preferences file. The settings
 * functions keep their results in caches, so a test that changes the card halfway has to reset
 * these first, unless it checks the caching itself. Preferences, view settings, the preferred
 * pixel format and the message box service are global, which is why the fixture resets them before
 * and after each test.
 */
#include "viewer/app/graphics_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/gl/platform_caps_and_wars.h"
#include "common/gl/tests/GraphicsLogCapture.h"
#include "common/prefs/preferences.h"
#include "graphics/scene_graph/preferred_pixel_format.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/message_box.h"
#include "viewer/app/message_box_ui.h"
#include "viewer/app/preferences.h"
#include "viewer/app/tests/FakeGraphicsCardProbe.h"
#include "viewer/view/view_settings.h"

namespace {

using mirova::gl::PixelFormatConfig;
using mirova::gl::PlatformCapabilitiesAndWorkarounds;
using mirova::utils::mirova_ustring;
using vellomar::testing::CardFormat;
using Pairs = std::vector<std::pair<int32_t, bool>>;

// Stands in for the message box service: it keeps what each box would have shown and answers OK at
// once, so the startup check runs on without a user.
class RecordedBoxes : public vellomar::MessageBoxUI {
 public:
  struct Box {
    mirova_ustring text;
    uint32_t buttons;
    uint32_t icon;
    mirova_ustring caption;
  };
  int Show(const mirova_ustring& message, uint32_t buttons, uint32_t icon, const mirova_ustring& caption) override {
    boxes.push_back({message, buttons, icon, caption});
    return mirova::mfc::IDOK;
  }
  std::vector<Box> boxes;
};

class GraphicsSettingsTest : public ::testing::Test {
 protected:
  // Starts from empty preferences in a directory of the test's own. Saving is switched off around
  // Destroy because Destroy writes the preferences out while saving is on; without that, values
  // left by earlier code would go to whatever paths were set then. Saving goes back on before the
  // new paths are set, as StoredGraphics depends on the file being written.
  void SetUp() override {
    Preferences::ResetForTesting();
    ViewSettings::Reset();
    vellomar::graphics::SetPreferredPixelFormat(PixelFormatConfig());
    mirova::prefs::SetSavePrefsFlag(false, false);
    mirova::prefs::Destroy();
    mirova::prefs::SetSavePrefsFlag(true, true);
    mirova::prefs::SetPaths(mirova_ustring((dir_ / "Private.json").string()),
                            mirova_ustring((dir_ / "Shared.json").string()), u"");
    // The earlier service is kept so that TearDown can put it back before boxes_ is destroyed.
    previousBoxes_ = SetMessageBoxService(&boxes_);
  }
  // Undoes SetUp: the message box service goes back first, then the preferences are dropped
  // without a save and the paths cleared, so nothing is written into the temporary directory,
  // which is about to go.
  void TearDown() override {
    SetMessageBoxService(previousBoxes_);
    mirova::prefs::SetSavePrefsFlag(false, false);
    mirova::prefs::Destroy();
    mirova::prefs::SetSavePrefsFlag(true, true);
    mirova::prefs::SetPaths(u"", u"", u"");
    Preferences::ResetForTesting();
    ViewSettings::Reset();
    vellomar::graphics::SetPreferredPixelFormat(PixelFormatConfig());
  }
  // The graphics keys as Python reads them from the stored file.
  std::string StoredGraphics() {
    // Destroy is what writes the preferences to the file. It also drops the values in memory, so
    // the tests call this as their last step.
    mirova::prefs::Destroy();
    const auto read = mirova::testing::RunPython(
        "import json, sys\n"
        "p = json.load(open(sys.stdin.readline().strip()))['Preferences']\n"
        "print(p['AAMethod'], p['UseFastFeedback'], p['ValidateGraphicsCardPrefs'])\n",
        (dir_ / "Shared.json").string() + "\n");
    // A missing file or key makes the script fail, and the comparison then shows this word in
    // place of the three values.
    return read.value_or("unreadable");
  }
  // Keeps the order of the pairs, which matters because the fake card numbers its formats from 1
  // in list order before matching.
  static std::vector<PixelFormatConfig> Formats(const Pairs& pairs) {
    std::vector<PixelFormatConfig> formats;
    for (const auto& [samples, feedback] : pairs) formats.push_back(CardFormat(samples, feedback));
    return formats;
  }
  // Formats without fast feedback, one per sample count: {0, 2} gives the pairs (0, off) and (2,
  // off).
  static std::vector<PixelFormatConfig> Plain(const std::vector<int>& counts) {
    Pairs pairs;
    for (int count : counts) pairs.emplace_back(count, false);
    return Formats(pairs);
  }

  // Members are destroyed in reverse order, so the directory outlives everything that may use it,
  // and the log capture is in place before the fake card starts the WGL utilities and until after
  // it has ended them.
  mirova::testing::TempDir dir_;
  mirova::gl::testing::GraphicsLogCapture log_;
  vellomar::testing::ScopedFakeCard fake_;
  RecordedBoxes boxes_;
  vellomar::MessageBoxUI* previousBoxes_ = nullptr;
};

// Kinds 2 and 3 get 4 samples when offered, even if 8 is there too, and fewer when 4 is missing:
// {0, 2} gives 2. Kind 1 gets 0 whatever is offered, and a card without formats gives 0 as well.
TEST_F(GraphicsSettingsTest, DefaultsFollowTheVendorKindAndTheOfferedCounts) {
  struct Case {
    int kind;
    Pairs formats;
    int32_t samples;
    bool fastFeedback;
  };
  const Case cases[] = {
      {2, {{0, false}, {2, false}, {4, false}, {8, false}}, 4, false},
      {3, {{0, false}, {2, false}, {4, false}, {8, false}}, 4, false},
      {3, {{0, false}, {2, false}}, 2, false},
      {3, {}, 0, false},
      {1, {{0, false}, {2, false}, {4, false}, {8, false}}, 0, false},
      // Fast feedback comes with the count when the card offers the pair.
      {3, {{0, false}, {4, false}, {4, true}}, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Without the reset, each later case would be answered from the results cached for the first
    // case's card.
    ResetGraphicsSettingsCaches();
    fake_.card.vendorKind = c.kind;
    fake_.card.formats = Formats(c.formats);
    // -7 is no expected count and true is the wrong flag for all cases but the last, so outputs
    // left unwritten would show up.
    int32_t samples = -7;
    bool fastFeedback = true;
    ComputeDefaultGraphicsSettings(samples, fastFeedback);
    EXPECT_EQ(samples, c.samples);
    EXPECT_EQ(fastFeedback, c.fastFeedback);
  }
}

// Both formats have fast feedback on. The first choice is therefore 4 samples with feedback; for
// this vendor the choice is then looked up again with feedback off, nothing matches, and the pair
// falls to 0 and off. The two log lines prove that both steps ran.
TEST_F(GraphicsSettingsTest, AnIntelCardThatKeepsFastFeedbackOnGetsNoMultisampling) {
  fake_.card.vendorKind = 2;
  fake_.card.vendor = "Intel";
  fake_.card.formats = Formats({{0, true}, {4, true}});
  int32_t samples = -1;
  bool fastFeedback = true;
  ComputeDefaultGraphicsSettings(samples, fastFeedback);
  EXPECT_EQ(samples, 0);
  EXPECT_FALSE(fastFeedback);
  EXPECT_EQ(log_.Count("ComputeDefaultGraphicsSettings: Selected default settings: MSAA: 4 FF: 1\n"), 1);
  EXPECT_EQ(log_.Count("ComputeDefaultGraphicsSettings: Found no match with disabled FF.Settings forced to: MSAA: 0 "
                       "FF: 0\n"),
            1);
}

// Two counts times feedback on and off make four requests, but the card has only two formats, so
// the four combinations must contain repeats. They are not reduced to distinct pairs.
TEST_F(GraphicsSettingsTest, ChoicesHoldTheBestMatchesAndAreBuiltOnceLoggingTheOptions) {
  fake_.card.formats = Formats({{0, false}, {4, true}});
  const ChoosableGraphicsSettings& settings = GetChoosableGraphicsSettings();
  ASSERT_TRUE(settings.computed);
  // One best match per asked pair, each one of the card's own formats.
  ASSERT_EQ(settings.combinations.size(), 4u);
  for (const auto& [samples, feedback] : settings.combinations) {
    SCOPED_TRACE(samples);
    // A count of exactly one means the pair is a format the card really has, not merely one that
    // was asked for.
    EXPECT_TRUE(std::count(fake_.card.formats.begin(), fake_.card.formats.end(), CardFormat(samples, feedback)) == 1);
  }
  EXPECT_EQ(log_.Count("GetChoosableGraphicsSettings: Found the following MSAA options: 0 4 \n"), 1);
  EXPECT_EQ(log_.Count("GetChoosableGraphicsSettings: Found the following FF options: 0 1 \n"), 1);

  // From here on the card offers nothing, so the same address, the same options and an unchanged
  // instance count can only come from the stored result.
  const int made = fake_.card.instancesMade;
  fake_.card.formats.clear();
  EXPECT_EQ(&GetChoosableGraphicsSettings(), &settings);
  EXPECT_EQ(GetChoosableMsaaOptions(), (std::set<int32_t>{0, 4}));
  EXPECT_EQ(fake_.card.instancesMade, made) << "built once";
}

// A failure must not be cached. While no instance can be made, the options are empty, the vendor
// kind is answered as 1 and the capabilities stay uninitialized; once the card works, all three
// come right with no reset of the caches in between.
TEST_F(GraphicsSettingsTest, AFailedBuildIsTriedAgain) {
  fake_.card.formats = Plain({0, 2});
  fake_.card.failInstances = true;
  EXPECT_FALSE(GetChoosableGraphicsSettings().computed);
  EXPECT_TRUE(GetChoosableMsaaOptions().empty());
  EXPECT_EQ(GetGLVendorKind(), 1);
  EXPECT_FALSE(GetPlatformCapabilities().IsInitialized());

  fake_.card.failInstances = false;
  // Differs from the 1 answered during the failure, so a remembered fallback would be noticed.
  fake_.card.vendorKind = 2;
  EXPECT_EQ(GetChoosableMsaaOptions(), (std::set<int32_t>{0, 2}));
  EXPECT_EQ(GetGLVendorKind(), 2);
  EXPECT_TRUE(GetPlatformCapabilities().IsInitialized());
}

// The limit applies to pairs with fast feedback whose count is above it; a pair exactly at the
// limit stays. Limit 4 drops only (8, on), limit 0 drops (4, on) and (8, on) but keeps (0, on),
// and -1 drops nothing. The two option sets stay complete in each case, so an option can be listed
// although its pair is not.
TEST_F(GraphicsSettingsTest, TheFastFeedbackLimitDropsOnlyListPairsAboveIt) {
  const Pairs all = {{0, false}, {4, false}, {8, false}, {0, true}, {4, true}, {8, true}};
  struct Case {
    int limit;
    Pairs kept;
  };
  const Case cases[] = {
      {-1, all},
      {4, {{0, false}, {4, false}, {8, false}, {0, true}, {4, true}}},
      {0, {{0, false}, {4, false}, {8, false}, {0, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    ResetGraphicsSettingsCaches();
    // Has to come before the first request for the settings, since the list is built then and
    // kept. The fixture's fake card resets the override when it is destroyed.
    PlatformCapabilitiesAndWorkarounds::SetMaxSampleCountWithFastFeedbackOverride(c.limit);
    fake_.card.formats = Formats(all);
    const ChoosableGraphicsSettings& settings = GetChoosableGraphicsSettings();
    EXPECT_EQ(settings.combinations, c.kept);
    EXPECT_EQ(settings.msaaOptions, (std::set<int32_t>{0, 4, 8}));
    EXPECT_EQ(settings.fastFeedbackOptions, (std::set<bool>{false, true}));
  }
}

// Result 0 means the pair was kept, 1 that it was replaced by another one, and 2 that no instance
// could be made. For example, 8 with feedback is matched exactly, but under limit 4 it still comes
// back as 4 with feedback and result 1.
TEST_F(GraphicsSettingsTest, ValidationKeepsChangesOrForcesThePair) {
  const Pairs all = {{0, false}, {4, false}, {8, false}, {0, true}, {4, true}, {8, true}};
  struct Case {
    const char* name;
    Pairs formats;
    int limit;
    bool noInstance;
    int32_t samples;
    bool fastFeedback;
    int result;
    int32_t outSamples;
    bool outFastFeedback;
    // Lines that must appear in this order; other lines may stand between them.
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"exact", all, -1, false, 8, true, 0, 8, true, {"ValidateGraphicsSettings: Desired settings are okay.\n"}},
      {"none listed", {}, -1, false, 4, true, 1, 0, false,
       {"ValidateGraphicsSettings: Found no match for desired settings.\n",
        "ValidateGraphicsSettings: Settings reset to: MSAA: 0 FF: 0\n"}},
      {"another match", {{0, false}, {4, false}}, -1, false, 16, false, 1, 4, false,
       {"ValidateGraphicsSettings: Best match has different settings.\n",
        "ValidateGraphicsSettings: Settings reset to: MSAA: 4 FF: 0\n"}},
      {"limited", all, 4, false, 8, true, 1, 4, true,
       {"ValidateGraphicsSettings: Desired settings are okay.\n",
        "ValidateGraphicsSettings: Settings MSAA: 8 FF: 1 not allowed by workarounds\n",
        "ValidateGraphicsSettings: Settings reset to MSAA: 4 FF: 1\n"}},
      {"limit spares no feedback", all, 0, false, 8, false, 0, 8, false,
       {"ValidateGraphicsSettings: Desired settings are okay.\n"}},
      {"no instance", all, -1, true, 4, true, 2, 0, false,
       {"ValidateGraphicsSettings: Unable to talk to WGL. Settings forced to: MSAA: 0 FF: 0\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGraphicsSettingsCaches();
    // The counts of 1 below hold for a single case, so the lines of the case before must go.
    log_.Clear();
    PlatformCapabilitiesAndWorkarounds::SetMaxSampleCountWithFastFeedbackOverride(c.limit);
    fake_.card.formats = Formats(c.formats);
    fake_.card.failInstances = c.noInstance;
    int32_t samples = c.samples;
    bool fastFeedback = c.fastFeedback;
    EXPECT_EQ(ValidateGraphicsSettings(samples, fastFeedback), c.result);
    EXPECT_EQ(samples, c.outSamples);
    EXPECT_EQ(fastFeedback, c.outFastFeedback);
    const std::string text = log_.Text();
    EXPECT_EQ(log_.Count("ValidateGraphicsSettings: Starting up.\n"), 1);
    EXPECT_EQ(log_.Count("ValidateGraphicsSettings: Desired settings values: MSAA: " + std::to_string(c.samples) +
                         " FF: " + (c.fastFeedback ? "1" : "0") + "\n"),
              1);
    // Each search starts where the last line was found, so a line that occurs only earlier in the
    // log fails the check.
    size_t at = 0;
    for (const std::string& line : c.lines) {
      at = text.find(line, at);
      EXPECT_NE(at, std::string::npos) << line << "in order in:\n" << text;
    }
    // The path without an instance leaves before the closing line is logged.
    EXPECT_EQ(log_.Count("ValidateGraphicsSettings: All done.\n"), c.noInstance ? 0 : 1);
  }
}

// With the validation flag off, the startup check computes defaults instead of validating: 4 out
// of 0, 2, 4 and 8. It then turns the flag on, so the next start validates the stored pair.
TEST_F(GraphicsSettingsTest, AFirstRunStoresTheDefaultsSilently) {
  fake_.card.formats = Plain({0, 2, 4, 8});
  ASSERT_FALSE(Preferences::GetValidateGraphicsCardPrefs());
  CheckGraphicsSettingsAtStartup();
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(Preferences::GetValidateGraphicsCardPrefs());
  EXPECT_EQ(vellomar::graphics::GetPreferredPixelFormat().samples, 4);
  EXPECT_EQ(StoredGraphics(), "4 False True\n");
}

// The flag is already on, so the stored pair is validated; the card has it exactly, and it is both
// handed to the views and written back unchanged.
TEST_F(GraphicsSettingsTest, AStoredPairTheCardMatchesIsSavedAgainWithoutABox) {
  fake_.card.formats = Formats({{0, false}, {2, true}});
  Preferences::SetValidateGraphicsCardPrefs(true);
  Preferences::SetAAMethod(2);
  ViewSettings::SetUseFastFeedback(true);
  CheckGraphicsSettingsAtStartup();
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(vellomar::graphics::GetPreferredPixelFormat(), CardFormat(2, true)) << "installed for the views";
  EXPECT_EQ(StoredGraphics(), "2 True True\n");
}

// The stored 8 is gone from the card, whose best match is now 2. The new pair is stored and the
// user is told.
TEST_F(GraphicsSettingsTest, AVanishedSampleCountIsReplacedAndToldOnce) {
  fake_.card.formats = Plain({0, 2});
  Preferences::SetValidateGraphicsCardPrefs(true);
  Preferences::SetAAMethod(8);
  ViewSettings::SetUseFastFeedback(false);
  CheckGraphicsSettingsAtStartup();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text,
            u"Your graphics card's settings or capabilities have changed since the last time you ran Vellomar. As a "
            u"result, Vellomar has adjusted the settings in Preferences > OpenGL to provide the best support for your "
            u"graphics hardware.");
  EXPECT_EQ(boxes_.boxes[0].caption, u"Vellomar");
  EXPECT_EQ(boxes_.boxes[0].buttons, mirova::mfc::MB_OK);
  EXPECT_EQ(boxes_.boxes[0].icon, 0u);
  EXPECT_EQ(Preferences::GetAAMethod(), 2);

  // The stored count is now 2, which the card has, so this run finds nothing to change and the
  // number of boxes stays at one.
  CheckGraphicsSettingsAtStartup();  // the next start
  EXPECT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(StoredGraphics(), "2 False True\n");
}

// The forced pair of 0 and off is stored as well, but unlike a changed match it is not announced.
// The validation flag stays on.
TEST_F(GraphicsSettingsTest, NoCardToAskStoresNoMultisamplingWithoutABox) {
  fake_.card.failInstances = true;
  Preferences::SetValidateGraphicsCardPrefs(true);
  Preferences::SetAAMethod(4);
  CheckGraphicsSettingsAtStartup();
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(StoredGraphics(), "0 False True\n");
}

}  // namespace
