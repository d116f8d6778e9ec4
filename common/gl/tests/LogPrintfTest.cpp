#include "common/gl/log_printf.h"

#include <gtest/gtest.h>

#include "common/gl/tests/GraphicsLogCapture.h"

namespace mirova::gl {
namespace {

// The start line belongs to the first message of the process, so this is
// the only test of the program that logs.
TEST(LogPrintfTest, StartLineOnceThenTheTextAsFormatted) {
  testing::GraphicsLogCapture log;
  LogPrintf("%S %s %d\n", "narrow", u"wide", 42);
  LogPrintf("%S\n", "100% sure");
  LogPrintf("100%% done, %s\n", utils::mirova_ustring("of %d"));
  EXPECT_EQ(log.Text(),
            "======== Starting GL ========\n"
            "narrow wide 42\n"
            "100% sure\n"
            "100% done, of %d\n");
}

}  // namespace
}  // namespace mirova::gl
