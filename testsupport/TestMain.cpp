#include <gmock/gmock.h>
#include <gtest/gtest.h>

// CTest runs a whole suite per entry, so one skipped case must not hide the
// others' results: only a run in which nothing passed and nothing failed, but
// something was skipped, reports itself as skipped (SKIP_RETURN_CODE).
constexpr int kAllSkipped = 77;

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (result == 0 && unit.successful_test_count() == 0 && unit.skipped_test_count() > 0) {
    return kAllSkipped;
  }
  return result;
}
