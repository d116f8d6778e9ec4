#include "common/gl/log_printf.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "common/gl/tests/GraphicsLogCapture.h"

namespace mirova::gl {
namespace {

// The start line belongs to the first message of the process, and other
// tests of this program log too; the "threadsafe" style runs the body in a
// fresh copy of the program where nothing has logged yet.
TEST(LogPrintfTest, StartLineOnceThenTheTextAsFormatted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::GraphicsLogCapture log;
        LogPrintf("%S %s %d\n", "narrow", u"wide", 42);
        LogPrintf("%S\n", "100% sure");
        LogPrintf("100%% done, %s\n", utils::mirova_ustring("of %d"));
        const std::string expected =
            "======== Starting GL ========\n"
            "narrow wide 42\n"
            "100% sure\n"
            "100% done, of %d\n";
        const std::string text = log.Text();
        if (text != expected) std::fprintf(stderr, "logged:\n%s", text.c_str());
        std::exit(text == expected ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mirova::gl
