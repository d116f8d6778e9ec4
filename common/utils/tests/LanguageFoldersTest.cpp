/*
 * Checks with one table that a tag gives two separate folder names: en-US and en-GB share the tag
 * folder en yet keep distinct .lproj names, and matching is case-sensitive, so en-us passes
 * through unchanged.
 */
#include "common/utils/language_folders.h"

#include <gtest/gtest.h>

namespace mirova::utils {
namespace {

TEST(LanguageFoldersTest, TagsAndLprojNames) {
  struct Case {
    const char* tag;
    const char* folderTag;
    const char* lproj;
  };
  const Case cases[] = {
      {"en-US", "en", "en.lproj"},       {"en-GB", "en", "en-GB.lproj"},
      {"en-us", "en-us", "en-us.lproj"}, {"fr-FR", "fr-FR", "fr-FR.lproj"},
      {"zh-CN", "zh-CN", "zh_CN.lproj"}, {"zh-TW", "zh-TW", "zh_TW.lproj"},
      {"pt-BR", "pt-BR", "pt.lproj"},    {"", "", ".lproj"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetLanguageFolderTag(c.tag).ToUtf8(), c.folderTag) << c.tag;
    EXPECT_EQ(GetLprojFolderName(c.tag).ToUtf8(), c.lproj) << c.tag;
  }
}

}  // namespace
}  // namespace mirova::utils
