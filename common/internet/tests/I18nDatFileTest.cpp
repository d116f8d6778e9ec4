/*
 * Checks that I18nDatFile finds i18n.dat in the resource folder of the requested language, decodes
 * it and expands the placeholders in its values. The fixture redirects the support folder and the
 * language, which are settings of the whole process, and drops both data file singletons around
 * each test so that no entries carry over. Test files are encoded by the iconv tool and written
 * into the language's folder, then read through the shared instance.
 */
#include "common/internet/i18n_dat_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/internet/vellomar_dat_file.h"
#include "common/utils/app_folders.h"
#include "common/utils/language_settings.h"
#include "common/utils/support_files.h"
#include "testsupport/TestSupport.h"

namespace mirova::internet {
namespace {

namespace fs = std::filesystem;

// `utf8` re-encoded by iconv, which knows nothing of our reader; the mark,
// when the encoding has one, is written first as the program's files have it.
std::string Iconv(const std::string& utf8, const std::string& encoding, const std::string& mark) {
  // UTF-8 input needs no conversion, so no external tool is run for it.
  if (encoding == "UTF-8") return mark + utf8;
  testing::TempDir dir;
  EXPECT_TRUE(testing::WriteFile(dir / "in", utf8));
  // Naming the byte order makes iconv write no mark of its own, so the one passed in is not
  // doubled.
  const std::string command = "iconv -f UTF-8 -t " + encoding + " '" + (dir / "in").string() + "' > '" +
                              (dir / "out").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  // If the output cannot be read, the result is the mark alone and the caller's value checks fail.
  return mark + testing::ReadFile(dir / "out").value_or("");
}

// The file lives in the test program's own resource folder under a language
// of this process alone, so parallel tests never share it.
class I18nDatFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DestroyI18nDatFile();
    DestroyVellomarDatFile();
    utils::SetSupportFolder(mirova_ustring(scratch_.path().string()));
    utils::LanguageSettings::GetInstance().SetRequestedLanguage(mirova_ustring(language_));
  }
  void TearDown() override {
    DestroyI18nDatFile();
    DestroyVellomarDatFile();
    utils::SetSupportFolder({});
    utils::LanguageSettings::GetInstance().SetRequestedLanguage({});
    // The overloads with an error code do not throw, so a folder that was never made or is still
    // in use cannot break the teardown.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    fs::remove(folder_.parent_path(), ignored);  // only when empty
  }
  void Write(const std::string& bytes) {
    fs::create_directories(folder_);
    // A failed ASSERT leaves just this helper; the calling test continues.
    ASSERT_TRUE(testing::WriteFile(folder_ / "i18n.dat", bytes));
  }

  // Process 4321 gets "zz-T4321". This must be declared before folder_, whose initializer uses it.
  const std::string language_ = "zz-T" + std::to_string(getpid());
  const fs::path folder_ = fs::path(utils::GetModuleFolder().ToUtf8()) / "Resources" / language_;
  testing::TempDir scratch_;
};

TEST_F(I18nDatFileTest, ReadsTheLanguagesFileInEveryEncoding) {
  const std::string text =
      "// Default location\n"
      "[Location]\n"
      "  default_city = \"Gen\xC3\xA8ve; Suisse\";\n"
      "DEFAULT_COUNTRY=Switzerland\n"
      "Default_Country=Schweiz\n"
      "Link=a=b\n"
      " =ignored\n"
      "DEFAULT_LONGITUDE=6.14\n"
      "Levels=12 storeys\n"
      "Empty=\n";
  struct Case {
    const char* encoding;
    const char* mark;
  };
  const Case cases[] = {
      {"UTF-8", ""}, {"UTF-8", "\xEF\xBB\xBF"}, {"UTF-16LE", "\xFF\xFE"}, {"UTF-16BE", "\xFE\xFF"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + (*c.mark ? " with mark" : ""));
    // Without this the instance from the previous encoding could answer from entries it already
    // holds.
    DestroyI18nDatFile();
    Write(Iconv(text, c.encoding, c.mark));
    I18nDatFile& file = *I18nDatFile::GetInstance();
    EXPECT_EQ(file.GetString(u"DEFAULT_CITY", u""), mirova_ustring("Gen\xC3\xA8ve; Suisse"));
    EXPECT_EQ(file.GetString(u"default_country", u""), u"Schweiz");
    EXPECT_EQ(file.GetString(u"LINK", u""), u"a=b");
    // The line " =ignored" has only a blank before the equals sign and must not create an entry
    // with an empty key.
    EXPECT_EQ(file.GetString(u"", u"none"), u"none");
    // An empty value is present for GetString, which returns it instead of the default, but GetInt
    // below falls back to 7.
    EXPECT_EQ(file.GetString(u"Empty", u"none"), u"");
    EXPECT_DOUBLE_EQ(file.GetDouble(u"DEFAULT_LONGITUDE", 0.0), 6.14);
    EXPECT_EQ(file.GetInt(u"Levels", 0), 12);
    EXPECT_EQ(file.GetInt(u"Empty", 7), 7);
    EXPECT_EQ(file.GetInt(u"Missing", 7), 7);
  }
}

TEST_F(I18nDatFileTest, AMissingFileIsLookedForAgainAndValuesAreExpanded) {
  I18nDatFile& file = *I18nDatFile::GetInstance();
  // The instance is asked before its file exists. The same instance must find the file later, so a
  // failed lookup may not be remembered as final.
  EXPECT_EQ(file.GetString(u"HELP", u"none"), u"none");

  fs::create_directories(scratch_ / "Support");
  ASSERT_TRUE(testing::WriteFile(scratch_ / "Support" / "Vellomar.dat", "{ZR_SERVER}=https://z.test\n"));
  Write("HELP={ZR_SERVER}/{CULTURE}/{PLATFORM}/{GEO_SERVER}\n");
  // {ZR_SERVER} comes from Vellomar.dat, {CULTURE} is the requested language and {PLATFORM} is
  // "win". {GEO_SERVER} has no entry there and stays as written.
  EXPECT_EQ(file.GetString(u"HELP", u"none"), mirova_ustring("https://z.test/" + language_ + "/win/{GEO_SERVER}"));
}

}  // namespace
}  // namespace mirova::internet
