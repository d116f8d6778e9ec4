#include "common/internet/vellomar_dat_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/utils/language_settings.h"
#include "common/utils/support_files.h"
#include "testsupport/TestSupport.h"

namespace mirova::internet {
namespace {

// The process-wide file read from a scratch support folder, in a fixed language.
class VellomarDatFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    utils::SetSupportFolder(mirova_ustring(dir_.path().string()));
    DestroyVellomarDatFile();
    SetLanguage(u"en-US");
  }
  void TearDown() override {
    DestroyVellomarDatFile();
    utils::SetSupportFolder({});
    SetLanguage({});
  }
  static void SetLanguage(const mirova_ustring& tag) {
    utils::LanguageSettings::GetInstance().SetRequestedLanguage(tag);
  }
  void WriteDatFile(const std::string& text) {
    std::filesystem::create_directories(dir_ / "Support");
    ASSERT_TRUE(testing::WriteFile(dir_ / "Support" / "Vellomar.dat", text));
  }

  testing::TempDir dir_;
};

TEST_F(VellomarDatFileTest, ExpandsLanguageServerAndPlatformPlaceholders) {
  WriteDatFile(
      "{ZR_SERVER}=https://www.example.test\n"
      "{DASHBOARD_SERVER}=\"https://dash.example.test\";\n"
      "{VERSION}=21.1\n"
      "{HELPCENTER_SERVER}=\n"
      // The name itself is not expanded, and what it brings in is not expanded again.
      "{IDP_SERVER}=https://idp.test/{IDP_SERVER}\n"
      "DASHBOARD_PING={DASHBOARD_SERVER}/ping\n"
      "Link={ZR_SERVER}/{CULTURE}/{KRV_CULTURE}/{VERSION}/{PLATFORM}/{ZR_SERVER}\n"
      "Help={HELPCENTER_SERVER}/{GEO_SERVER}/x\n"
      "Idp={IDP_SERVER}\n"
      "Count=12abc\n"
      "Ratio=2.5\n");
  VellomarDatFile& file = *VellomarDatFile::GetInstance();
  EXPECT_EQ(VellomarDatFile::GetUrl(u"dashboard_ping"), u"https://dash.example.test/ping");
  EXPECT_EQ(file.GetString(u"Link", u""),
            u"https://www.example.test/en-US/en/21.1/win/https://www.example.test");
  // Empty or missing names keep their placeholders.
  EXPECT_EQ(file.GetString(u"Help", u""), u"{HELPCENTER_SERVER}/{GEO_SERVER}/x");
  EXPECT_EQ(file.GetString(u"Idp", u""), u"https://idp.test/{IDP_SERVER}");
  EXPECT_EQ(VellomarDatFile::GetUrl(u"NO_SUCH_KEY"), u"");
  EXPECT_EQ(file.GetString(u"NO_SUCH_KEY", u"{PLATFORM}-default"), u"win-default");
  EXPECT_EQ(file.GetInt(u"Count", 7), 12);
  EXPECT_EQ(file.GetInt(u"Missing", 7), 7);
  EXPECT_EQ(file.GetDouble(u"Ratio", 0.0), 2.5);

  struct Case {
    const char16_t* language;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"en-GB", u"en-GB/en"},
      {u"de", u"de/de"},
      {u"pt-BR", u"pt-BR/pt-BR"},
  };
  for (const Case& c : cases) {
    SetLanguage(c.language);
    EXPECT_EQ(file.ExpandUrlPlaceholders(u"{CULTURE}/{KRV_CULTURE}"), c.expected);
  }
}

TEST_F(VellomarDatFileTest, MissingFileGivesDefaultsAndIsLookedForAgain) {
  EXPECT_EQ(VellomarDatFile::GetUrl(u"DASHBOARD_PING"), u"");
  EXPECT_EQ(VellomarDatFile::GetInstance()->GetString(u"Key", u"{ZR_SERVER}/{PLATFORM}"), u"{ZR_SERVER}/win");
  EXPECT_EQ(ExpandUrlPlaceholders(u"no braces"), u"no braces");

  WriteDatFile("{ZR_SERVER}=https://z.test\nKey={ZR_SERVER}/a\n");
  EXPECT_EQ(VellomarDatFile::GetUrl(u"KEY"), u"https://z.test/a");
  EXPECT_EQ(ExpandUrlPlaceholders(u"{ZR_SERVER}"), u"https://z.test");
}

}  // namespace
}  // namespace mirova::internet
