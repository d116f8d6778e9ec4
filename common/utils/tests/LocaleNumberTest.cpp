/*
 * Parses numbers by the locale named in LC_ALL and checks that this never shows in the process
 * locale, even to a thread calling strtod meanwhile. Each test sets the variable through a scoped
 * guard that puts the former state back.
 */
#include "common/utils/locale_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>

namespace mirova::utils {
namespace {

// The environment belongs to the whole process, so create the guard before starting threads and
// let it go after they are joined.
class ScopedLocaleEnv {
 public:
  explicit ScopedLocaleEnv(const char* value) {
    // Copied because setenv may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("LC_ALL")) old_ = old, had_ = true;
    setenv("LC_ALL", value, 1);
  }
  ~ScopedLocaleEnv() {
    if (had_) {
      setenv("LC_ALL", old_.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(LocaleNumberTest, ReadsTheUsersDecimalSeparator) {
  struct Case {
    const char* locale;
    const char16_t* text;
    bool ok;
    double value;
  };
  // Parsing stops at the first character that does not fit and still succeeds: in German "2.5"
  // ends at the dot and gives 2.0.
  const Case cases[] = {
      {"de_DE.UTF-8", u"  2,5", true, 2.5},
      {"de_DE.UTF-8", u"2.5", true, 2.0},
      {"de_DE.UTF-8", u"-1,25e2 mm", true, -125.0},
      {"de_DE.UTF-8", u"abc", false, 0.0},
      {"de_DE.UTF-8", u"", false, 0.0},
      {"en_US.UTF-8", u"2,5", true, 2.0},
      {"en_US.UTF-8", u"\t3.75", true, 3.75},
      {"C", u"3.25", true, 3.25},
      {"xx_NOWHERE.UTF-8", u"4.5", true, 4.5},  // not installed: classic rules
  };
  for (const Case& c : cases) {
    ScopedLocaleEnv env(c.locale);
    // Starts at -1.0, so the failing cases prove that 0.0 is written.
    double value = -1.0;
    EXPECT_EQ(ParseLocaleDouble(c.text, value), c.ok) << c.locale;
    EXPECT_EQ(value, c.value) << c.locale;
  }
  double value = -1.0;
  EXPECT_FALSE(ParseLocaleDouble(nullptr, value));
}

TEST(LocaleNumberTest, ProcessLocaleStaysClassic) {
  ScopedLocaleEnv env("de_DE.UTF-8");
  double value = 0.0;
  // Another thread reading numbers meanwhile keeps the classic rules too.
  std::thread reader([] {
    // Under German rules strtod would stop at the dot and return 1.0.
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(std::strtod("1.5", nullptr), 1.5);
  });
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(ParseLocaleDouble(u"1,5", value));
  reader.join();
  EXPECT_EQ(value, 1.5);
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

}  // namespace
}  // namespace mirova::utils
