/*
 * Checks byte counts written with two decimals and a binary unit, and what a formatter for
 * fixed-size buffers returns.
 */
#include "common/utils/text_functions.h"

#include <gtest/gtest.h>

#include <string>

namespace mirova::utils {
namespace {

TEST(TextFunctionsTest, FormatByteSize) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  // Units stop at TiB, so 2^50 bytes read as 1024.00 TiB. INT64_MIN is -2^63, which is 2^23 =
  // 8388608 TiB, and has no positive int64_t counterpart.
  const Case cases[] = {
      {0, "0.00 B"},
      {512, "512.00 B"},
      {1023, "1023.00 B"},
      {1024, "1.00 KiB"},
      {1536, "1.50 KiB"},
      {-2048, "-2.00 KiB"},
      {5LL * 1024 * 1024 * 1024, "5.00 GiB"},
      {1024LL * 1024 * 1024 * 1024 * 1024, "1024.00 TiB"},
      {INT64_MIN, "-8388608.00 TiB"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(TextFunctionsTest, FormatToBufferReportsWhatItWrote) {
  char buffer[kFormatBufferSize];
  EXPECT_EQ(FormatToBuffer(buffer, "%s-%03d", "id", 7), 6);
  EXPECT_STREQ(buffer, "id-007");
  // One character too many once the terminator is counted.
  const std::string tooLong(kFormatBufferSize, 'x');
  EXPECT_EQ(FormatToBuffer(buffer, "%s", tooLong.c_str()), -1);
  EXPECT_EQ(std::string(buffer).size(), static_cast<size_t>(kFormatBufferSize - 1)) << "still terminated";
}

}  // namespace
}  // namespace mirova::utils
