#include "common/analytics/computer_system_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testsupport/TestSupport.h"

namespace mirova::analytics {
namespace {

TEST(ComputerSystemInfoTest, ReadsEachDmiFileOnItsOwn) {
  struct Case {
    const char* name;
    bool folder;
    std::optional<std::string> vendor;  // no file when absent
    std::optional<std::string> product;
    const char16_t* manufacturer;
    const char16_t* model;
  };
  const Case cases[] = {
      {"both files", true, "Framework\n", "  Laptop 13 (AMD)\n", u"Framework", u"Laptop 13 (AMD)"},
      {"no product_name", true, "QEMU\n", std::nullopt, u"QEMU", u"Not set"},
      {"blank sys_vendor", true, " \n", "Standard PC\n", u"Not set", u"Standard PC"},
      {"empty files", true, "", "", u"Not set", u"Not set"},
      {"not UTF-8", true, "\xFF\xFE\n", "ok", u"Not set", u"ok"},
      {"no folder", false, std::nullopt, std::nullopt, u"*UNKNOWN*", u"*UNKNOWN*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::filesystem::path folder = dir / "id";
    if (c.folder) std::filesystem::create_directory(folder);
    if (c.vendor) {
      ASSERT_TRUE(testing::WriteFile(folder / "sys_vendor", *c.vendor));
    }
    if (c.product) {
      ASSERT_TRUE(testing::WriteFile(folder / "product_name", *c.product));
    }
    for (int pass = 0; pass < 2; ++pass) {  // a second query reads afresh and agrees
      const ComputerSystemInfo info = QueryComputerSystemInfo(mirova_ustring(folder.string()));
      EXPECT_EQ(info.manufacturer, c.manufacturer);
      EXPECT_EQ(info.model, c.model);
    }
  }
}

TEST(ComputerSystemInfoTest, AFolderInPlaceOfAFileIsNotSetAndLongTextIsBounded) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "sys_vendor");
  ASSERT_TRUE(testing::WriteFile(dir / "product_name", std::string(100000, 'x')));
  const ComputerSystemInfo info = QueryComputerSystemInfo(mirova_ustring(dir.path().string()));
  EXPECT_EQ(info.manufacturer, u"Not set");
  EXPECT_EQ(info.model, mirova_ustring(std::string(4096, 'x')));
}

TEST(ComputerSystemInfoTest, ThisMachineAnswersWithTexts) {
  const ComputerSystemInfo info = QueryComputerSystemInfo();
  EXPECT_FALSE(info.manufacturer.empty());
  EXPECT_FALSE(info.model.empty());
}

}  // namespace
}  // namespace mirova::analytics
