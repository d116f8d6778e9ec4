/*
 * Checks that loading the preferences carries the keys of a JSON file into settings scattered over
 * the program, and that a value a setting cannot use leaves it as it was. Those settings are
 * global to the process, so the fixture puts them back before and after each test, and the big
 * table does so again before each case. A case runs in a fixed order: drop the preferences object,
 * write the shared file, bring about a prior state, call Load, then ask the getters. Further tests
 * go the other way, from setters to a saved file read by Python, or follow the default location
 * from a localisation text to a model's sun settings.
 */
#include "viewer/app/preferences.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "common/internet/i18n_dat_file.h"
#include "common/internet/vellomar_dat_file.h"
#include "common/prefs/preferences.h"
#include "common/serialization/xml/npr_edge.h"
#include "common/utils/app_folders.h"
#include "common/utils/color.h"
#include "common/utils/culling_size.h"
#include "common/utils/gl/texture_size.h"
#include "common/utils/language_settings.h"
#include "graphics/classic/hidden_line_item_buffer.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/operations/merge_controller.h"
#include "model/scenes/default_location.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "testsupport/TestSupport.h"
#include "viewer/app/default_location.h"
#include "viewer/view/view_settings.h"

namespace {

namespace fs = std::filesystem;
using mirova::NPREdge;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// Every setting the read touches, back to its built-in value.
void ResetSettings() {
  Preferences::ResetForTesting();
  ViewSettings::Reset();
  // For both texture settings -1 stands for no limit; it is also what the cases expect when a
  // file's value is refused.
  mirova::gl::SetMaxTextureSize(-1);
  mirova::gl::SetTextureRoundDownIfAbove(-1);
  CheckValidity::SetSettings(CheckValidity::Settings());
  // The colour cases compare against these five pure colours to tell that a colour text was not
  // taken.
  CColor::SetAccentRed(CColor(255, 0, 0, 255));
  CColor::SetAccentGreen(CColor(0, 255, 0, 255));
  CColor::SetAccentBlue(CColor(0, 0, 255, 255));
  CColor::SetAccentMagenta(CColor(255, 0, 255, 255));
  CColor::SetAccentCyan(CColor(0, 255, 255, 255));
  // A later check on a model's undo manager finds this same 100 as its limit.
  SetUndoDepth(100);
  ResetDefaultLocation();
}

// The preferences in a scratch folder; the localisation data in the test
// program's resource folder under a language of this process alone.
class PreferencesTest : public ::testing::Test {
 protected:
  // Save flags are off just while the old preferences object is destroyed, so dropping it does not
  // write its values. The paths follow after that, and so apply to the object made next.
  void SetUp() override {
    ResetSettings();
    mirova::prefs::SetSavePrefsFlag(false, false);
    mirova::prefs::Destroy();
    mirova::prefs::SetSavePrefsFlag(true, true);
    mirova::prefs::SetPaths(mirova_ustring((dir_ / "Private.json").string()),
                            mirova_ustring((dir_ / "Shared.json").string()), u"");
    mirova::utils::LanguageSettings::GetInstance().SetRequestedLanguage(mirova_ustring(language_));
    // The localisation data is dropped after the language has changed, so the next reader looks in
    // the folder of language_.
    mirova::internet::DestroyI18nDatFile();
  }
  void TearDown() override {
    mirova::prefs::SetSavePrefsFlag(false, false);
    mirova::prefs::Destroy();
    mirova::prefs::SetSavePrefsFlag(true, true);
    // The scratch folder belongs to this fixture object, so the paths must stop naming it before
    // the next test.
    mirova::prefs::SetPaths(u"", u"", u"");
    mirova::internet::DestroyI18nDatFile();
    mirova::internet::DestroyVellomarDatFile();
    mirova::utils::LanguageSettings::GetInstance().SetRequestedLanguage({});
    std::error_code ignored;
    // The overloads with an error code do not throw, so a folder that was never made, as in tests
    // without WriteI18n, does not break the teardown.
    fs::remove_all(resources_, ignored);
    fs::remove(resources_.parent_path(), ignored);  // only when empty
    ResetSettings();
  }
  // The shared file, read by the next preferences object.
  void WritePreferences(const std::string& json) {
    // The old object goes first: alive, it would still answer with the earlier file's values, and
    // a save from it could replace the new text.
    mirova::prefs::SetSavePrefsFlag(false, false);
    mirova::prefs::Destroy();
    mirova::prefs::SetSavePrefsFlag(true, true);
    // A failed ASSERT here leaves just this helper; the calling test carries on and reports its
    // own failures as well.
    ASSERT_TRUE(mirova::testing::WriteFile(dir_ / "Shared.json", json));
  }
  // Writes the text for language_ and drops the parsed data afterwards, so the next lookup reads
  // the new text. Tests may call it repeatedly; the folder may exist already.
  void WriteI18n(const std::string& text) {
    fs::create_directories(resources_);
    ASSERT_TRUE(mirova::testing::WriteFile(resources_ / "i18n.dat", text));
    mirova::internet::DestroyI18nDatFile();
  }

  mirova::testing::TempDir dir_;
  // Must stay declared before resources_, whose initialiser uses it: members are initialised in
  // order of declaration. Process 4711 gets "zz-P4711", so test processes running side by side do
  // not share a folder.
  const std::string language_ = "zz-P" + std::to_string(getpid());
  const fs::path resources_ = fs::path(mirova::utils::GetModuleFolder().ToUtf8()) / "Resources" / language_;
};

// Runs a table of cases through the same steps. Each check looks at a setting by its getter, so it
// proves what reached the setting and not merely what the file says.
TEST_F(PreferencesTest, LoadTakesWhatEachSettingAccepts) {
  struct Case {
    const char* name;
    const char* json;  // null: no preference files at all
    // Runs after the file is written and just before Load, to put a setting into a state other
    // than its built-in one.
    std::function<void()> before;
    std::function<void()> check;
  };
  // Changes three options of the settings in force and keeps the rest, so a case can set repair
  // separately.
  const auto validity = [](bool enabled, bool notify, bool transactions) {
    CheckValidity::Settings settings = CheckValidity::GetSettings();
    settings.enabled = enabled;
    settings.notifyAfterFix = notify;
    settings.checkAfterEachOperation = transactions;
    CheckValidity::SetSettings(settings);
  };
  const Case cases[] = {
      {"no files: built-in values, both groups skipped", nullptr,
       [&] {
         // With a Preferences group present but empty, as in a later case, enabled would become
         // true and notifyAfterFix false. Starting from the opposite values shows that a missing
         // group is skipped altogether.
         validity(false, true, true);
         CColor::SetAccentRed(CColor(1, 2, 3, 255));
       },
       [] {
         EXPECT_FALSE(CheckValidity::GetSettings().enabled);
         EXPECT_TRUE(CheckValidity::GetSettings().notifyAfterFix);
         // A reset colour would be 255 0 0, so 1 2 3 can only have survived the load.
         EXPECT_EQ(CColor::GetAccentRed(1.0), CColor(1, 2, 3, 255));
         EXPECT_EQ(mirova::gl::GetMaxTextureSize(), -1);
         EXPECT_EQ(mirova::gl::GetTextureRoundDownIfAbove(), -1);
         EXPECT_EQ(GetUndoDepth(), 100u);
         EXPECT_TRUE(Preferences::GetDisplayTabs());
         EXPECT_FALSE(Preferences::GetValidateGraphicsCardPrefs());
         EXPECT_DOUBLE_EQ(ViewSettings::GetMaxDrawTime(), 0.1667);
         EXPECT_EQ(GetDefaultLocation().city, mirova_ustring(kShadowDefaultLocation.city));
       }},
      {"MaxGLSize 3 is no power of two", R"({"Textures": {"MaxGLSize": 3}})", [] {},
       [] { EXPECT_EQ(mirova::gl::GetMaxTextureSize(), -1); }},
      {"MaxGLSize 1024", R"({"Textures": {"MaxGLSize": 1024}})", [] {},
       [] { EXPECT_EQ(mirova::gl::GetMaxTextureSize(), 1024); }},
      {"MaxGLSize -1 lifts the program's limit", R"({"Textures": {"MaxGLSize": -1}})",
       [] { mirova::gl::SetMaxTextureSize(512); }, [] { EXPECT_EQ(mirova::gl::GetMaxTextureSize(), -1); }},
      {"RoundDownIfAbove below -1", R"({"Textures": {"RoundDownIfAbove": -2}})",
       [] { mirova::gl::SetTextureRoundDownIfAbove(256); },
       [] { EXPECT_EQ(mirova::gl::GetTextureRoundDownIfAbove(), 256); }},
      {"FaceShadowsDrawingMethod 7", R"({"Preferences": {"FaceShadowsDrawingMethod": 7}})", [] {},
       [] { EXPECT_EQ(ViewSettings::GetFaceShadowsDrawingMethod(), 0); }},
      {"values no setting could use keep the built-in ones",
       R"({"Preferences": {"MinFeatureCullingSizeInPixels": 2147483647, "ItemBufferMaxSize": 4294967295,
                           "HLRItemBufferMaxSize": -1, "ItemBufferTestInterval": 0, "MaxContextSize": 1e308,
                           "AAMethod": -1, "WheelStyle": 2147483647, "ItemBufferReductionTarget": 1e308},
           "LODPreferences": {"MaxDrawTime": 1e308, "RequiredToolLOD": 4294967295,
                              "FullDetailRenderDelayMax": -1},
           "Textures": {"MaxGLSize": 2147483647}})",
       [] { mirova::utils::SetMinFeatureCullingSize(2); },
       [] {
         // The 2 comes from the case's own preparation: a refused value leaves the setting in
         // force, whatever set it.
         EXPECT_EQ(mirova::utils::GetMinFeatureCullingSize(), 2);
         // 4294967295 does not fit a signed 32-bit integer; cut down to 32 bits it would turn into
         // -1.
         EXPECT_EQ(NPREdge::GetItemBufferMaxSize(), 800);
         EXPECT_EQ(vellomar::graphics::GetHiddenLineItemBufferSize(), 8192);
         EXPECT_EQ(NPREdge::GetItemBufferTestInterval(), 8);
         EXPECT_EQ(ViewSettings::GetMaxContextSize(), 0);
         EXPECT_EQ(Preferences::GetAAMethod(), 0);
         EXPECT_EQ(ViewSettings::GetWheelStyle(), 0);
         // 1e308 is a valid finite double, so keeping 0.5 takes a check of the range and not just
         // of the type.
         EXPECT_DOUBLE_EQ(NPREdge::GetItemBufferReductionTarget(), 0.5);
         EXPECT_DOUBLE_EQ(ViewSettings::GetMaxDrawTime(), 0.1667);
         EXPECT_EQ(ViewSettings::GetRequiredToolLOD(), 3);
         EXPECT_DOUBLE_EQ(ViewSettings::GetFullDetailRenderDelayMax(), 5.0);
         // 2147483647 is one less than a power of two, so it is refused as the 3 is above.
         EXPECT_EQ(mirova::gl::GetMaxTextureSize(), -1);
       }},
      {"FaceShadowsDrawingMethod 3", R"({"Preferences": {"FaceShadowsDrawingMethod": 3}})", [] {},
       [] { EXPECT_EQ(ViewSettings::GetFaceShadowsDrawingMethod(), 3); }},
      {"colours",
       R"({"Preferences": {"ColorX_RGB": "0 0 0", "ColorY_RGB": "256 0 0", "ColorZ_RGB": "12 34",
                           "ColorParallelPerpendicular_RGB": "1 2 3 4", "ColorTangent_RGB": "0 128 0"}})",
       [] {},
       [] {
         // Three well-formed zeros, yet the accent stays red: black is not taken as a colour.
         EXPECT_EQ(CColor::GetAccentRed(1.0), CColor(255, 0, 0, 255));
         // Channels count by their low byte, as the next case shows with 257 giving 1. Here 256
         // gives 0, so the text amounts to black again.
         EXPECT_EQ(CColor::GetAccentGreen(1.0), CColor(0, 255, 0, 255));
         // Two numbers are too few for a colour, and the four given for the next one are too many.
         EXPECT_EQ(CColor::GetAccentBlue(1.0), CColor(0, 0, 255, 255));
         EXPECT_EQ(CColor::GetAccentMagenta(1.0), CColor(255, 0, 255, 255));
         // The one text of the five that is taken; the alpha of 255 is not in the file.
         EXPECT_EQ(CColor::GetAccentCyan(1.0), CColor(0, 128, 0, 255));
       }},
      {"a colour's low bytes", R"({"Preferences": {"ColorX_RGB": "257 -1 99999999999"}})", [] {},
       [] { EXPECT_EQ(CColor::GetAccentRed(1.0), CColor(1, 255, 255, 255)); }},
      {"the validity options are replaced together", R"({"Preferences": {"EnableTransactionCV": false}})",
       [&] {
         // All three options start opposite to what the load should leave, so each of the three
         // checks shows a change.
         validity(false, true, true);
         CheckValidity::Settings settings = CheckValidity::GetSettings();
         settings.repair = false;
         CheckValidity::SetSettings(settings);
       },
       [] {
         const CheckValidity::Settings settings = CheckValidity::GetSettings();
         // The file names neither this option nor notifyAfterFix; with the group present, their
         // missing keys yield true and false.
         EXPECT_TRUE(settings.enabled);
         EXPECT_FALSE(settings.notifyAfterFix);
         EXPECT_FALSE(settings.checkAfterEachOperation);
         EXPECT_FALSE(settings.repair);  // not a preference
       }},
      {"a missing transaction key keeps its option", R"({"Preferences": {}})", [&] { validity(false, true, true); },
       [] {
         const CheckValidity::Settings settings = CheckValidity::GetSettings();
         EXPECT_TRUE(settings.enabled);
         EXPECT_FALSE(settings.notifyAfterFix);
         // Unlike its two neighbours, this option has no fallback of its own: without its key the
         // value from before the load stays.
         EXPECT_TRUE(settings.checkAfterEachOperation);
       }},
      {"a negative undo depth", R"({"Preferences": {"MaxUndo": -5}})", [] {},
       [] { EXPECT_EQ(GetUndoDepth(), 100u); }},
      {"every other key",
       R"({"Preferences": {"IntersectEdges": false, "UseNewComponentHighlight": false, "WheelStyle": 1,
                           "ItemBufferMaxSize": 640, "ItemBufferReductionTarget": 0.25, "ItemBufferCheckPad": 2,
                           "ItemBufferTestInterval": 9, "ItemBufferTestIntervalSlow": 3,
                           "MinFeatureCullingSizeInPixels": 4, "HLRItemBufferMaxSize": 4096, "NewModelCount": 6,
                           "DisplayTabs": false, "MaxUndo": 5, "MaxContextSize": 2048, "UseFastFeedback": false,
                           "AAMethod": 4, "ValidateGraphicsCardPrefs": true, "NotifyAfterFix": true},
           "LODPreferences": {"MaxDrawTime": 0.5, "RequiredToolLOD": 7, "RequiredCameraLOD": 2,
                              "FullDetailRenderDelayMin": 0.5, "FullDetailRenderDelayMax": 9.0}})",
       [] {},
       [] {
         // The loop sets this and the selection highlight to true before each load, so false must
         // come from the file.
         EXPECT_FALSE(GetIntersectEdgesPreference());
         EXPECT_FALSE(IsSelectionHighlightEnabled());
         EXPECT_EQ(ViewSettings::GetWheelStyle(), 1);
         EXPECT_EQ(NPREdge::GetItemBufferMaxSize(), 640);
         EXPECT_DOUBLE_EQ(NPREdge::GetItemBufferReductionTarget(), 0.25);
         EXPECT_EQ(NPREdge::GetItemBufferCheckPad(), 2);
         EXPECT_EQ(NPREdge::GetItemBufferTestInterval(), 9);
         EXPECT_EQ(NPREdge::GetItemBufferTestIntervalSlow(), 3);
         EXPECT_EQ(mirova::utils::GetMinFeatureCullingSize(), 4);
         EXPECT_EQ(vellomar::graphics::GetHiddenLineItemBufferSize(), 4096);
         // Both start at -1, so the 6 and the 0 below must have been written by the call.
         int32_t count = -1;
         int32_t second = -1;
         Preferences::GetNewModelCount(count, second);
         EXPECT_EQ(count, 6);
         EXPECT_EQ(second, 0);
         EXPECT_FALSE(Preferences::GetDisplayTabs());
         EXPECT_EQ(GetUndoDepth(), 5u);
         EXPECT_EQ(ViewSettings::GetMaxContextSize(), 2048);
         EXPECT_FALSE(ViewSettings::GetUseFastFeedback());
         EXPECT_EQ(Preferences::GetAAMethod(), 4);
         EXPECT_TRUE(Preferences::GetValidateGraphicsCardPrefs());
         // Without its key this option would be false after the load, as the validity cases show.
         EXPECT_TRUE(CheckValidity::GetSettings().notifyAfterFix);
         EXPECT_DOUBLE_EQ(ViewSettings::GetMaxDrawTime(), 0.5);
         EXPECT_EQ(ViewSettings::GetRequiredToolLOD(), 7);
         EXPECT_EQ(ViewSettings::GetRequiredCameraLOD(), 2);
         EXPECT_DOUBLE_EQ(ViewSettings::GetFullDetailRenderDelayMin(), 0.5);
         EXPECT_DOUBLE_EQ(ViewSettings::GetFullDetailRenderDelayMax(), 9.0);
         // The direct lookup finds a key of the Preferences group, and returns the caller's
         // fallback, here 17, for a key that is not there.
         EXPECT_EQ(Preferences::GetInt(u"MaxContextSize", 0), 2048);
         EXPECT_EQ(Preferences::GetInt(u"NoSuchKey", 17), 17);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSettings();
    // ResetSettings does not cover these two, so without these lines the last value loaded would
    // reach the next case.
    SetIntersectEdgesPreference(true);
    SetSelectionHighlightEnabled(true);
    if (c.json != nullptr) {
      WritePreferences(c.json);
    } else {
      // Called for its side effect of dropping the old preferences object; the empty file it
      // leaves is then removed.
      WritePreferences("");
      fs::remove(dir_ / "Shared.json");
    }
    c.before();
    Preferences::Load();
    c.check();
  }
}

// A model takes its undo limit when it is constructed. Loading a new depth does not reach back to
// a model that already exists.
TEST_F(PreferencesTest, MaxUndoAppliesToModelsMadeAfterwards) {
  CVellomarModel* before = new CVellomarModel(true);
  WritePreferences(R"({"Preferences": {"MaxUndo": 5}})");
  Preferences::Load();
  CVellomarModel* after = new CVellomarModel(true);
  EXPECT_EQ(before->GetUndoManager()->GetUndoLimit(), 100);
  EXPECT_EQ(after->GetUndoManager()->GetUndoLimit(), 5);
  delete after;
  delete before;
}

// Follows values from the setters to the JSON on disk. Python prints the type names, because True
// and 1 compare equal there and a number in place of a boolean would go unnoticed.
TEST_F(PreferencesTest, GraphicsSettingsAreWrittenWithTheirTypes) {
  ViewSettings::SetUseFastFeedback(false);
  Preferences::SetAAMethod(8);
  Preferences::SetValidateGraphicsCardPrefs(true);
  Preferences::SetMaxTextureSize(2048);
  Preferences::SetMaxTextureSize(3);  // refused: the size in force is written again
  EXPECT_EQ(mirova::gl::GetMaxTextureSize(), 2048);
  Preferences::SaveGraphicsSettings();
  // The object is let go before another process opens the file.
  mirova::prefs::Destroy();

  const auto read = mirova::testing::RunPython(
      "import json, sys\n"
      "d = json.load(open(sys.stdin.readline().strip()))\n"
      "p, t = d['Preferences'], d['Textures']\n"
      "print(type(p['UseFastFeedback']).__name__, p['UseFastFeedback'], type(p['AAMethod']).__name__,\n"
      "      p['AAMethod'], type(t['MaxGLSize']).__name__, t['MaxGLSize'],\n"
      "      type(p['ValidateGraphicsCardPrefs']).__name__, p['ValidateGraphicsCardPrefs'])\n",
      (dir_ / "Shared.json").string() + "\n");
  // No answer from Python fails this test; it is not skipped.
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, "bool False int 8 int 2048 bool True\n");
}

// Load is called without any preference file here, so the location is read whether or not there
// are preferences. In the first text the quotes and the semicolon around Bern are dropped.
TEST_F(PreferencesTest, LoadStartsWithTheDefaultLocation) {
  struct Case {
    const char* i18n;
    const char16_t* country;
    const char16_t* city;
    double longitude;
    double timeZone;
  };
  const Case cases[] = {
      {"DEFAULT_COUNTRY=Switzerland\nDEFAULT_CITY=\"Bern\";\nDEFAULT_LONGITUDE=7.44\nDEFAULT_TIMEZONE=1\n",
       u"Switzerland", u"Bern", 7.44, 1.0},
      // Empty texts and numbers keep what was there.
      {"DEFAULT_COUNTRY=\nDEFAULT_CITY=\"\"\nDEFAULT_LONGITUDE=\n", kShadowDefaultLocation.country,
       kShadowDefaultLocation.city, kShadowDefaultLocation.longitude, kShadowDefaultLocation.tzOffset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.i18n);
    // Without this the second case would start from Bern, and its empty entries would keep Bern
    // instead of the built-in city.
    ResetDefaultLocation();
    WriteI18n(c.i18n);
    Preferences::Load();
    const DefaultLocation& location = GetDefaultLocation();
    EXPECT_EQ(location.country, mirova_ustring(c.country));
    EXPECT_EQ(location.city, mirova_ustring(c.city));
    EXPECT_DOUBLE_EQ(location.longitude, c.longitude);
    // Neither text gives a latitude, so the built-in one stays even when the city changes.
    EXPECT_DOUBLE_EQ(location.latitude, kShadowDefaultLocation.latitude);
    EXPECT_DOUBLE_EQ(location.tzOffset, c.timeZone);
  }
  // A model's sun settings made now stand there.
  WriteI18n("DEFAULT_CITY=Bern\n");
  LoadDefaultLocation();
  // The settings object is built after the load and picks up the city in its constructor.
  EXPECT_EQ(CShadowInfo().GetCity(), u"Bern");
}

// The files the program ships are read as its data files.
TEST(ShippedDataFilesTest, NameNoServerAndGiveADefaultLocation) {
  // The variable must name the root of the source tree; unset, it fails the test before a path is
  // built from null.
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const fs::path data = fs::path(source) / "viewer" / "app" / "data";
  // A reader of its own, apart from the program's shared data files, so no fixture has to clear up
  // after it.
  mirova::internet::DatFileBase product;
  ASSERT_TRUE(product.Read(mirova_ustring((data / "Support" / "Vellomar.dat").string())));
  for (const char16_t* key : {u"{KASTRELLY_SERVER}", u"{DASHBOARD_SERVER}", u"{ZR_SERVER}", u"{HELPCENTER_SERVER}",
                              u"{STATIC_CONTENT_SERVER}", u"{EXTENSIONSTORE_SERVER}", u"{IDP_SERVER}",
                              u"{GEO_SERVER}", u"DASHBOARD_PING"}) {
    EXPECT_TRUE(product.HasKey(key)) << mirova_ustring(key).ToUtf8();
    EXPECT_EQ(product.GetString(key, u"missing"), u"") << mirova_ustring(key).ToUtf8();
  }
  mirova::internet::DatFileBase i18n;
  ASSERT_TRUE(i18n.Read(mirova_ustring((data / "Resources" / "en-US" / "i18n.dat").string())));
  // An empty fallback makes a missing key and an empty entry fail alike.
  EXPECT_FALSE(i18n.GetString(u"DEFAULT_CITY", u"").empty());
  EXPECT_FALSE(i18n.GetString(u"DEFAULT_COUNTRY", u"").empty());
  // No latitude reaches 1000, so getting the fallback back means that the key is missing or has no
  // usable number.
  EXPECT_NE(i18n.GetDouble(u"DEFAULT_LATITUDE", 1000.0), 1000.0);
}

}  // namespace
