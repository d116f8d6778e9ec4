/*
 * Captures one chained run of insertions into a dump context and compares the whole text, numbers,
 * strings and objects alike.
 */
#include "common/utils/mfc/dump_context.h"

#include <gtest/gtest.h>

namespace mirova::mfc {
namespace {

class CThing : public CObject {};

TEST(DumpContextTest, EachInsertionIsOneTrace) {
  CDumpContext dc;
  CThing thing;
  ::testing::internal::CaptureStderr();
  dc << int8_t{-8} << "|" << int16_t{16} << u"|" << int32_t{-32} << "|" << 40L << "|" << 1.5f << "|" << 2.25
     << "|";
  // 255 comes out as ff, and the %s inside the text must not be taken for a format.
  dc.DumpAsHex(255) << "|" << utils::mirova_ustring(u"100%s") << "|" << &thing << "|" << thing;
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "-8|16|-32|40|1.500000|2.250000|ff|100%s|Only available in Debug build|Only available in Debug "
            "build");
}

}  // namespace
}  // namespace mirova::mfc
