/*
 * Checks how numeric language ids, language tags and POSIX locale names map to each other, then
 * what the user's own settings yield. The pure conversions run from tables, while the tests that
 * depend on the user's locale first set the environment variables through ScopedEnvironment. The
 * last test fixes the answers given where no platform version is known.
 */
#include "common/utils/system_info.h"

#include <gtest/gtest.h>

#include <clocale>

#include "testsupport/TestSupport.h"

namespace mirova::utils {
namespace {

std::string SystemInfoUtf8(const mirova_ustring& text) { return text.ToUtf8(); }

TEST(SystemInfoTest, TagsFromLanguageIds) {
  struct Case {
    LanguageId id;
    const char* tag;
    const char* code;
    const char* region;
  };
  // Several ids may share a tag, so a tag does not lead back to one id: 0x0809 and 0x0C09 both
  // give en-GB. The region is empty where the tag has no region part. For languages outside the
  // table the tag falls back to en-US, but code and region stay empty, which lets a caller tell
  // the fallback from real American English.
  const Case cases[] = {
      {0x0409, "en-US", "en", "US"}, {0x0809, "en-GB", "en", "GB"}, {0x0C09, "en-GB", "en", "GB"},
      {0x0804, "zh-CN", "zh", "CN"}, {0x1004, "zh-CN", "zh", "CN"}, {0x0404, "zh-TW", "zh", "TW"},
      {0x0C04, "zh-TW", "zh", "TW"}, {0x0816, "pt-PT", "pt", "PT"}, {0x0416, "pt-BR", "pt", "BR"},
      {0x0407, "de", "de", ""},      {0x041A, "hr", "hr", ""},      {0x081A, "hr", "hr", ""},
      {0x040D, "iw", "iw", ""},      {0x0464, "tl", "tl", ""},      {0x0401, "ar", "ar", ""},
      {0x0413, "nl", "nl", ""},      {0x0439, "hi", "hi", ""},      {0x0414, "no", "no", ""},
      {0x040A, "es", "es", ""},      {0x042A, "vi", "vi", ""},      {0x0422, "uk", "uk", ""},
      // Languages outside the table.
      {0x0436, "en-US", "", ""},     {0x0000, "en-US", "", ""},     {0x0425, "en-US", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.id);
    EXPECT_EQ(SystemInfoUtf8(TagFromLangId(c.id)), c.tag);
    EXPECT_EQ(SystemInfoUtf8(LanguageCodeFromLangId(c.id)), c.code);
    EXPECT_EQ(SystemInfoUtf8(RegionCodeFromLangId(c.id)), c.region);
  }
}

TEST(SystemInfoTest, LanguageIdsFromPosixLocaleNames) {
  struct Case {
    const char* language;
    const char* region;
    const char* tag;
  };
  // Names go to an id and from there to a tag, so different spellings meet: he gives iw, nb gives
  // no and sr gives hr. Without a region, en means en-US and zh means zh-CN, while en with AU or
  // NG lands on en-GB.
  const Case cases[] = {
      {"en", "US", "en-US"}, {"en", "", "en-US"},    {"en", "GB", "en-GB"}, {"en", "AU", "en-GB"},
      {"en", "NG", "en-GB"}, {"zh", "CN", "zh-CN"},  {"zh", "SG", "zh-CN"}, {"zh", "TW", "zh-TW"},
      {"zh", "HK", "zh-TW"}, {"zh", "", "zh-CN"},    {"pt", "BR", "pt-BR"}, {"pt", "PT", "pt-PT"},
      {"de", "AT", "de"},    {"he", "IL", "iw"},     {"nb", "NO", "no"},    {"sr", "RS", "hr"},
      {"fil", "PH", "tl"},   {"af", "ZA", "en-US"}, {"", "", "en-US"},     {"xx", "YY", "en-US"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemInfoUtf8(TagFromLangId(LanguageIdFromLocale(c.language, c.region))), c.tag)
        << c.language << "_" << c.region;
  }
}

TEST(SystemInfoTest, UserLanguageFollowsTheMessagesLocale) {
  // POSIX ranks LC_ALL above LC_MESSAGES and that above LANG. LC_ALL must be out of the way here,
  // and pt-BR instead of de shows that LANG lost.
  testing::ScopedEnvironment all("LC_ALL", nullptr);
  testing::ScopedEnvironment messages("LC_MESSAGES", "pt_BR.UTF-8");
  testing::ScopedEnvironment lang("LANG", "de_DE.UTF-8");
  EXPECT_EQ(SystemInfoUtf8(GetUserLanguageTag()), "pt-BR");
  EXPECT_EQ(SystemInfoUtf8(GetUserLanguageCode()), "pt");
  EXPECT_EQ(SystemInfoUtf8(GetUserRegionCode()), "BR");
  // The same process now has to give a different answer, so the language cannot be remembered from
  // the first call. The C locale names no language: the tag falls back, the code is empty.
  testing::ScopedEnvironment c("LC_MESSAGES", "C");
  EXPECT_EQ(SystemInfoUtf8(GetUserLanguageTag()), "en-US");
  EXPECT_EQ(SystemInfoUtf8(GetUserLanguageCode()), "");
}

TEST(SystemInfoTest, SeparatorsOfTheUsersLocale) {
  testing::ScopedEnvironment numeric("LC_NUMERIC", nullptr);
  {
    testing::ScopedEnvironment all("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(GetLocaleDecimalSeparator(), u',');
  }
  {
    // A locale name that does not exist gives the plain point instead of an error.
    testing::ScopedEnvironment all("LC_ALL", "not_A_LOCALE");
    EXPECT_EQ(GetLocaleDecimalSeparator(), u'.');
  }
  EXPECT_EQ(GetLocaleListSeparator(), 0);
  // With a null name setlocale just reports. The process must still be in the C locale, since
  // switching it while looking up separators would change number formatting everywhere else.
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

TEST(SystemInfoTest, PlatformVersionIsTheUnknownRow) {
  // Starts with other text to show that the call overwrites it although it returns 0.
  mirova_ustring name = u"x";
  EXPECT_EQ(GetWindowsVersionName(name), 0);
  EXPECT_EQ(SystemInfoUtf8(name), "Unknown OS Version");
  EXPECT_EQ(GetWindowsVersionCode(), 0);
  EXPECT_EQ(SystemInfoUtf8(GetWindowsVersionNumber()), "Unknown OS Version");
  // With no version to compare, even a low requirement such as 5.1 counts as not met.
  EXPECT_FALSE(IsWindowsVersionOrGreater(5, 1, 0));
  EXPECT_TRUE(Is64Bit());
  EXPECT_FALSE(IsDotNet35Installed());
}

}  // namespace
}  // namespace mirova::utils
