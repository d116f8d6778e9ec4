/*
 * Checks how a resource is looked up by name and type: a loaded language bundle answers first, the
 * program's own resources answer for what it lacks, and otherwise there is no module. Loading and
 * freeing through a ResourceLoader changes what the global look-up functions return, so each test
 * looks at both the loader and those functions. Unusable bundle files must leave the state as it
 * was. An image found this way is compared with Pillow's decoding of the same file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/image/image_rep.h"
#include "testsupport/TestSupport.h"
#include "ui/controls/resource_loader.h"

namespace mirova::controls {
namespace {

using utils::mirova_ustring;

const mirova_ustring kLanguageBundle(MIROVA_TEST_LANGUAGE_BUNDLE);

// Which module answers: the language bundle, the program's, or none.
enum class From { kLanguage, kProgram, kNone };

// Turns a module pointer into a value that can be compared and printed. The language bundle counts
// only while the loader reports it loaded; a pointer that matches neither module gives kNone.
From Holder(const utils::IResourceModule* module, const ResourceLoader& loader) {
  if (module == nullptr) return From::kNone;
  if (module == &ResourceBundle::Program()) return From::kProgram;
  return loader.IsLoaded() && module == AfxGetLanguageResourceModule() ? From::kLanguage : From::kNone;
}

TEST(ResourceLoaderTest, LanguageBundleFirstThenTheProgram) {
  ResourceLoader loader;
  ASSERT_TRUE(loader.TryLoadResourceDll(kLanguageBundle));
  struct Case {
    const char16_t* name;
    const char16_t* type;
    // Both parts of the key must match exactly, including the case of the type: "#101" is found as
    // "PNG" but not as "png".
    From from;
  } const cases[] = {
      {u"#101", u"PNG", From::kProgram},   // only in the program's
      {u"#102", u"PNG", From::kLanguage},  // in both: the language wins
      {u"#103", u"SVG", From::kProgram},
      {u"#103", u"PNG", From::kNone},  // the right name, another type
      {u"#101", u"png", From::kNone},
      {u"#999", u"PNG", From::kNone},
      {u"#", u"PNG", From::kNone},
      {u"#101", u"", From::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Holder(GetResourceModuleFor(mirova_ustring(c.name), mirova_ustring(c.type)), loader), c.from)
        << mirova_ustring(c.name).ToUtf8() << " " << mirova_ustring(c.type).ToUtf8();
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(GetResourceModuleFor(mirova_ustring(u"#103"), mirova_ustring(u"SVG"))
                  ->FindResource(mirova_ustring(u"#103"), mirova_ustring(u"SVG"), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "<svg");

  // Freeing takes the language bundle out of the look-up: "#102", which it answered above, now
  // comes from the program.
  loader.FreeResourceDll();
  EXPECT_FALSE(loader.IsLoaded());
  EXPECT_EQ(AfxGetLanguageResourceModule(), nullptr);
  EXPECT_EQ(Holder(GetResourceModuleFor(mirova_ustring(u"#102"), mirova_ustring(u"PNG")), loader), From::kProgram);
}

TEST(ResourceLoaderTest, BadPathsLoadNothingAndKeepTheProgramsResources) {
  const mirova::testing::TempDir temp;
  // The length is given because the text contains a zero byte; without it the string would end
  // after "GVariant". The count is 8 + 1 + 29 = 38.
  ASSERT_TRUE(mirova::testing::WriteFile(temp / "junk", std::string("GVariant\0junk bytes that are no bundle", 38)));
  ASSERT_TRUE(mirova::testing::WriteFile(temp / "empty", ""));
  // A real bundle whose entry holds a value of another type than GLib's
  // look-up expects (which would crash it).
  std::string retyped = mirova::testing::ReadFile(MIROVA_TEST_LANGUAGE_BUNDLE).value_or("");
  const size_t type = retyped.find("(uuay)");
  ASSERT_NE(type, std::string::npos);
  // Both type strings have six characters, so nothing behind them in the file shifts and only the
  // type differs.
  retyped.replace(type, 6, "(uuuy)");
  ASSERT_TRUE(mirova::testing::WriteFile(temp / "retyped", retyped));
  for (const std::string& path : {std::string(), (temp / "missing").string(), (temp / "junk").string(),
                                  (temp / "empty").string(), temp.path().string(), (temp / "retyped").string()}) {
    ResourceLoader loader;
    loader.LoadResourceDll(mirova_ustring(path));
    EXPECT_FALSE(loader.IsLoaded()) << path;
    EXPECT_FALSE(loader.TryLoadResourceDll(mirova_ustring(path))) << path;
    EXPECT_EQ(AfxGetLanguageResourceModule(), nullptr) << path;
    // "#102" is in both bundles, so an answer from the program shows that no language bundle is in
    // use.
    EXPECT_EQ(GetResourceModuleFor(mirova_ustring(u"#102"), mirova_ustring(u"PNG")), &ResourceBundle::Program())
        << path;
  }

  // A failed load keeps the bundle that was loaded before.
  ResourceLoader loader;
  ASSERT_TRUE(loader.TryLoadResourceDll(kLanguageBundle));
  const utils::IResourceModule* language = AfxGetLanguageResourceModule();
  EXPECT_FALSE(loader.TryLoadResourceDll(mirova_ustring((temp / "junk").string())));
  EXPECT_TRUE(loader.IsLoaded());
  EXPECT_EQ(AfxGetLanguageResourceModule(), language);
}

TEST(ResourceLoaderTest, ImageResourceDecodesAsPillowDoes) {
  const auto expected = mirova::testing::HexLines(mirova::testing::RunPython(
      "from PIL import Image\n"
      "im = Image.open('" MIROVA_TEST_RESOURCE_DATA "/program/PNG/101.png').convert('RGBA')\n"
      "print(im.tobytes().hex())\n"));
  imageutils::ImageRep image;
  ASSERT_TRUE(LoadImageResource(&image, 101, mirova_ustring(u"PNG")));
  ASSERT_TRUE(image.ConvertToRGBA());
  ASSERT_EQ(image.GetWidth(), 3);
  ASSERT_EQ(image.GetHeight(), 2);
  // Without Python the loading and the size have still been checked; the comparison and the
  // refusals at the end are skipped.
  if (expected.size() != 1) GTEST_SKIP() << "needs Python with Pillow";
  // Ours are blue, green, red, alpha; Pillow's red, green, blue, alpha.
  std::string ours;
  const uint8_t* pixels = image.GetPixels();
  // Three by two pixels of four bytes each, read as one run without padding between the rows.
  for (int i = 0; i < 6; ++i) {
    const uint8_t* p = pixels + 4 * i;
    ours += std::string{static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0]), static_cast<char>(p[3])};
  }
  EXPECT_EQ(ours, expected[0]);

  // Refused are a missing target, an unknown id and a known id under another type.
  EXPECT_FALSE(LoadImageResource(nullptr, 101, mirova_ustring(u"PNG")));
  EXPECT_FALSE(LoadImageResource(&image, 999, mirova_ustring(u"PNG")));
  EXPECT_FALSE(LoadImageResource(&image, 101, mirova_ustring(u"SVG")));
}

}  // namespace
}  // namespace mirova::controls
