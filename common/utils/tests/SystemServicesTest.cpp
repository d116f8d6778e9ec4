/*
 * Pins down what callers can count on from the system services here: running elevated reports
 * failure, window and text colours can be told apart, and digits are 0 to 9 alone.
 */
#include "common/utils/system_services.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace mirova::utils {
namespace {

TEST(SystemServicesTest, ServicesWithoutAPlatformCounterpartReportFailure) {
  EXPECT_FALSE(RunElevated(u"/bin/true", u""));
  errno = ENOENT;
  ReportLastError(u"open");  // fetches and drops the text; must not disturb anything
}

TEST(SystemServicesTest, WindowColoursAreOpaqueAndDistinct) {
  const CColor window = GetSystemWindowColor();
  const CColor text = GetSystemWindowTextColor();
  EXPECT_EQ(window.GetAlpha(), 255);
  EXPECT_EQ(text.GetAlpha(), 255);
  EXPECT_NE(window.GetPacked(), text.GetPacked());
}

TEST(SystemServicesTest, DecimalDigitsAreTheAsciiOnes) {
  // The range takes in digits of other scripts, such as the Arabic-Indic ones from U+0660, which
  // must be refused.
  for (char16_t c = 0; c < 0x3000; ++c) {
    EXPECT_EQ(IsDecimalDigit(c), c >= u'0' && c <= u'9') << static_cast<int>(c);
  }
}

}  // namespace
}  // namespace mirova::utils
