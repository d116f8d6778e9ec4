/*
 * Sets the locale variables for the length of a scope and checks what the locale functions make of
 * them. The name-splitting and precedence tests work on strings alone, while the separator and
 * clock tests need the de_DE and en_US locales installed.
 */
#include "platform/user_locale.h"

#include <gtest/gtest.h>

#include <clocale>

#include "testsupport/TestSupport.h"

namespace mirova::platform {
namespace {

TEST(UserLocaleTest, SplitsPosixLocaleNames) {
  struct Case {
    const char* name;
    const char* language;
    const char* region;
  };
  // The codeset and modifier are cut off at the first '.' or '@' before the name is judged, so
  // "C.UTF-8" becomes "C" and gives an empty language.
  const Case cases[] = {
      {"de_DE.UTF-8", "de", "DE"}, {"en_GB", "en", "GB"},         {"pt_BR.utf8@x", "pt", "BR"},
      {"sr_RS@latin", "sr", "RS"}, {"fr", "fr", ""},               {"ja.UTF-8", "ja", ""},
      {"C", "", ""},               {"POSIX", "", ""},             {"C.UTF-8", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const LocaleName split = SplitLocaleName(c.name);
    EXPECT_EQ(split.language, c.language) << c.name;
    EXPECT_EQ(split.region, c.region) << c.name;
  }
}

using ScopedEnv = testing::ScopedEnvironment;

TEST(UserLocaleTest, MessagesLocaleFollowsPosixPrecedence) {
  ScopedEnv all("LC_ALL", nullptr);
  ScopedEnv messages("LC_MESSAGES", "fr_FR.UTF-8");
  ScopedEnv lang("LANG", "de_DE.UTF-8");
  EXPECT_EQ(UserMessagesLocale().language, "fr");
  {
    // LC_ALL wins over the two variables set above, but only inside this block; the checks after
    // it need it gone again.
    ScopedEnv override("LC_ALL", "ja_JP.UTF-8");
    EXPECT_EQ(UserMessagesLocale().language, "ja");
  }
  // An empty value counts as unset, so the search goes on to LANG and finds "de".
  ScopedEnv noMessages("LC_MESSAGES", "");
  EXPECT_EQ(UserMessagesLocale().language, "de");
  ScopedEnv noLang("LANG", nullptr);
  EXPECT_EQ(UserMessagesLocale().language, "");
}

TEST(UserLocaleTest, DecimalSeparatorComesFromTheUsersNumberLocale) {
  // LC_ALL decides in each block below. Its changed value also changes the key of the per-thread
  // locale cache, so no block sees the locale of the one before.
  ScopedEnv numeric("LC_NUMERIC", nullptr);
  {
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(UserDecimalSeparator(), U',');
  }
  {
    ScopedEnv all("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(UserDecimalSeparator(), U'.');
  }
  {
    ScopedEnv all("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(UserDecimalSeparator(), 0u);
  }
  // The process locale is never touched.
  EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
}

TEST(UserLocaleTest, ClockKindComesFromTheUsersTimeFormat) {
  ScopedEnv time("LC_TIME", nullptr);
  struct Case {
    const char* locale;
    std::optional<bool> hours24;
  };
  // The C locale's time format is %H:%M:%S and so counts to 24. A locale that is not installed
  // gives no answer rather than a default.
  const Case cases[] = {
      {"de_DE.UTF-8", true}, {"en_US.UTF-8", false}, {"C", true}, {"xx_NOWHERE.UTF-8", std::nullopt}};
  for (const Case& c : cases) {
    ScopedEnv all("LC_ALL", c.locale);
    EXPECT_EQ(UserUses24HourClock(), c.hours24) << c.locale;
  }
}

}  // namespace
}  // namespace mirova::platform
