#include "common/render_device/dx12/com_exception.h"

#include <gtest/gtest.h>

#include <string>

namespace mirova::dx12 {
namespace {

TEST(ComExceptionTest, OsErrorsBecomeSystemFacilityResults) {
  struct Case {
    int32_t error;
    uint32_t result;
  };
  const Case cases[] = {
      {5, 0x80070005u},        // access denied
      {0x12345, 0x80072345u},  // only the low 16 bits are kept
      {0, 0u},                 // no error stays success
      {-2147467259, 0x80004005u},  // already an HRESULT
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(HResultFromOsError(c.error)), c.result) << c.error;
  }
}

TEST(ComExceptionTest, FailuresThrowWithTheirOwnText) {
  EXPECT_NO_THROW(CheckHResult(0));
  EXPECT_NO_THROW(CheckHResult(1));
  try {
    CheckHResult(static_cast<int32_t>(0x887A0005u));  // device removed
    FAIL() << "no exception";
  } catch (const com_exception& removed) {
    EXPECT_EQ(static_cast<uint32_t>(removed.GetResult()), 0x887A0005u);
    // A later exception leaves the earlier one's text alone.
    const com_exception other(static_cast<int32_t>(0x80070005u));
    EXPECT_STREQ(other.what(), "Failure with HRESULT of 80070005");
    EXPECT_STREQ(removed.what(), "Failure with HRESULT of 887A0005");
  }
}

}  // namespace
}  // namespace mirova::dx12
