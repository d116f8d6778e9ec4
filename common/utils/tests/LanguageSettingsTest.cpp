/*
 * Checks how the language in use is chosen from the user's locale, an explicit request and the
 * localisation files on disk, and how resource paths follow that choice. The tests share the
 * LanguageSettings singleton, so the fixture destroys it around each test, and a test that changes
 * the files calls Reinitialize before asking again. PlacedFile objects hold the files, and their
 * scope decides when a file is there to be found.
 */
#include "common/utils/language_settings.h"

#include "common/utils/tests/SupportFolderFixture.h"

namespace mirova::utils {
namespace {

using namespace testing_support;

std::string LanguageSettingsUtf8(const mirova_ustring& text) { return text.ToUtf8(); }

// The user speaks Japanese; whether the program is localised for it depends
// on the files each test places.
class LanguageSettingsTest : public SupportFolderTest {
 protected:
  // Members are initialised before this body runs, so LC_ALL is already Japanese when the test
  // creates its instance. The destructor body likewise drops the instance before the old
  // environment returns.
  LanguageSettingsTest() { LanguageSettings::DestroyInstance(); }
  ~LanguageSettingsTest() override { LanguageSettings::DestroyInstance(); }

  testing::ScopedEnvironment all_{"LC_ALL", "ja_JP.UTF-8"};
};

TEST_F(LanguageSettingsTest, FallsBackToEnglishWithoutLocalisedResources) {
  LanguageSettings& settings = LanguageSettings::GetInstance();
  EXPECT_EQ(LanguageSettingsUtf8(settings.GetDefaultLanguage()), "en-US");
  EXPECT_EQ(LanguageSettingsUtf8(settings.GetUserLanguage()), "ja");
  EXPECT_EQ(LanguageSettingsUtf8(settings.GetResourceLanguage()), "en-US");
  EXPECT_EQ(LanguageSettingsUtf8(settings.GetLanguage()), "en-US");
  EXPECT_EQ(LanguageSettingsUtf8(settings.GetWebLanguage()), "en");
}

TEST_F(LanguageSettingsTest, UsesTheUsersLanguageWhenItsLocalisationFileExists) {
  for (const fs::path& folder : {RoamingProductFolder(), ProgramFolder()}) {
    PlacedFile localisation(folder / "Resources" / "ja" / "i18n.dat");
    LanguageSettings& settings = LanguageSettings::GetInstance();
    // Needed on the second pass, where the instance from the first folder already exists and has
    // made its choice.
    settings.Reinitialize();
    EXPECT_EQ(LanguageSettingsUtf8(settings.GetLanguage()), "ja") << folder;
    EXPECT_EQ(LanguageSettingsUtf8(settings.GetWebLanguage()), "ja") << folder;
  }
  // Both placed files went with their loop scopes, so a new look at the disk finds no Japanese and
  // falls back to en-US.
  LanguageSettings::GetInstance().Reinitialize();
  EXPECT_EQ(LanguageSettingsUtf8(LanguageSettings::GetInstance().GetLanguage()), "en-US");
}

TEST_F(LanguageSettingsTest, TheRequestedLanguageOverridesUntilReinitialised) {
  LanguageSettings& settings = LanguageSettings::GetInstance();
  settings.SetRequestedLanguage(u"fr-FR");
  EXPECT_EQ(LanguageSettingsUtf8(settings.GetLanguage()), "fr-FR");
  EXPECT_EQ(LanguageSettingsUtf8(settings.GetWebLanguage()), "fr-FR");
  // The web language shortens English variants to en, while fr-FR above stays whole.
  settings.SetRequestedLanguage(u"en-GB");
  EXPECT_EQ(LanguageSettingsUtf8(settings.GetWebLanguage()), "en");
  settings.Reinitialize();
  EXPECT_EQ(LanguageSettingsUtf8(settings.GetRequestedLanguage()), "");
  EXPECT_EQ(LanguageSettingsUtf8(settings.GetLanguage()), "en-US");

  settings.SetRequestedLanguage(u"de-DE");
  LanguageSettings::DestroyInstance();
  EXPECT_EQ(LanguageSettingsUtf8(LanguageSettings::GetInstance().GetRequestedLanguage()), "") << "a new instance starts afresh";
}

TEST_F(LanguageSettingsTest, ResourcePathsFallBackToEnglishThenToNothing) {
  const std::string file = Unique("strings") + ".dat";
  const fs::path resources = ProgramFolder() / "Resources";
  LanguageSettings& settings = LanguageSettings::GetInstance();
  settings.SetRequestedLanguage(u"de-DE");
  EXPECT_EQ(settings.GetResourcePath(FromPath(file)), u"");
  {
    PlacedFile english(resources / "en-US" / file);
    EXPECT_EQ(ToPath(settings.GetResourcePath(FromPath(file))), resources / "en-US" / file);
    // With both files present the requested language wins over English.
    PlacedFile german(resources / "de-DE" / file);
    EXPECT_EQ(ToPath(settings.GetResourcePath(FromPath(file))), resources / "de-DE" / file);
    // Only the program's folder counts here, not the working directory.
    settings.SetRequestedLanguage(u"it");
    PlacedFile local(WorkingFolder() / "Resources" / "it" / file);
    EXPECT_EQ(ToPath(settings.GetResourcePath(FromPath(file))), resources / "en-US" / file);
  }

  const std::string base = Unique("Viewer");
  // The library's path is a folder named after the base plus Rc, and the file inside makes that
  // folder exist. The requested language is still Italian here, so the English folder is the
  // fallback.
  PlacedFile resource(resources / "en-US" / (base + "Rc") / "menus.json");
  EXPECT_EQ(ToPath(GetResourceLibraryPath(FromPath(base))), resources / "en-US" / (base + "Rc"));
}

}  // namespace
}  // namespace mirova::utils
