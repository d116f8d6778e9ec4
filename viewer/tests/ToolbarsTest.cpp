// The toolbars' buttons and icons, and how the icons are found and registered.
#include "viewer/toolbars.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "common/utils/feature_switches.h"
#include "common/utils/support_files.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/recording_backend.h"
#include "viewer/app/svg_icons.h"

namespace {

namespace fs = std::filesystem;
using mirova::utils::mirova_ustring;
using namespace mirova::viewer;

constexpr const char* kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#0000ff"/></svg>)";

void SetAlternateFolderSwitch(bool on) {
  const std::set<std::string> names = {"UseAlternateImageFolder"};
  FeatureSwitches::Enable(on ? names : std::set<std::string>{"!UseAlternateImageFolder"}, names);
}

TEST(ToolbarTables, ButtonsAndIconsAsTheMenusExpect) {
  ASSERT_EQ(std::size(kToolbarIcons), 26u);
  EXPECT_EQ(kToolbarIcons[0].imageId, 439u);
  EXPECT_EQ(mirova_ustring(kToolbarIcons[9].file), u"tb_nextview.svg");
  EXPECT_EQ(kToolbarIcons[25].imageId, 459u);
  std::set<uint32_t> ids;
  for (const ToolbarIcon& icon : kToolbarIcons) ids.insert(icon.imageId);
  EXPECT_EQ(ids.size(), 26u) << "each image id once";

  // Every button's image is in the table; image 475 is on no button.
  std::set<uint32_t> used;
  const uint32_t expectedIds[] = {303, 360, 355, 362, 103};
  const uint32_t expectedCounts[] = {5, 8, 8, 6, 3};
  for (size_t t = 0; t < std::size(kToolbars); ++t) {
    const ToolbarSpec& bar = kToolbars[t];
    EXPECT_EQ(bar.id, expectedIds[t]);
    EXPECT_EQ(bar.count, expectedCounts[t]);
    for (uint32_t i = 0; i < bar.count; ++i) {
      const ToolBarButtonRecord& button = bar.buttons[i];
      if (button.command == 0) {
        EXPECT_EQ(button.image, 0);
        continue;
      }
      EXPECT_EQ(ids.count(static_cast<uint32_t>(button.image)), 1u) << button.command;
      used.insert(static_cast<uint32_t>(button.image));
    }
  }
  EXPECT_EQ(used.count(475u), 0u);
  EXPECT_EQ(used.size(), 25u);
  EXPECT_EQ(kToolbars[4].dockSides, kDockTop | kDockBottom);
  EXPECT_EQ(kShadowsButtons[1].command, 10632u);
  EXPECT_EQ(kShadowsButtons[2].command, 10633u);
  EXPECT_EQ(kStylesButtons[2].command, 0u);
}

class ToolbarIconsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "Images");
    ASSERT_TRUE(mirova::testing::WriteFile(dir_ / "Images" / "tb_open.svg", kSquare));
    mirova::utils::SetSupportFolder(mirova_ustring(dir_.path().string()));
    mirova::controls::ResetToolbarImageCache();
  }
  void TearDown() override {
    mirova::utils::SetSupportFolder({});
    SetAlternateFolderSwitch(false);
    mirova::controls::ResetToolbarImageCache();
    mirova::mfc::CMFCToolBar::ResetShared();
  }
  mirova_ustring InImages(const char* name) const {
    return mirova_ustring((dir_.path() / "Images" / name).string());
  }
  mirova::mfc::RecordingBackend backend;
  mirova::testing::TempDir dir_;
  mirova::testing::TempDir alternate_;
};

TEST_F(ToolbarIconsTest, IconPathsFallBackToTheUnknownIcon) {
  // The support folder comes before the program's own folder, where the build
  // puts the shipped icons.
  EXPECT_EQ(ResolveToolbarIconPath(u"tb_open.svg"), InImages("tb_open.svg"));
  ASSERT_TRUE(mirova::testing::WriteFile(dir_ / "Images" / "tb_unknown.svg", kSquare));
  EXPECT_EQ(ResolveToolbarIconPath(u"tb_no_such_icon.svg"), InImages("tb_unknown.svg"));

  // The alternate folder first; its own unknown icon, else the standard one.
  SetAlternateFolderSwitch(true);
  SetAlternateImageFolder(mirova_ustring(alternate_.path().string()));
  ASSERT_TRUE(mirova::testing::WriteFile(alternate_ / "tb_pan.svg", kSquare));
  EXPECT_EQ(ResolveToolbarIconPath(u"tb_pan.svg"), mirova_ustring((alternate_ / "tb_pan.svg").string()));
  EXPECT_EQ(ResolveToolbarIconPath(u"tb_zoom.svg"), InImages("tb_unknown.svg"));
  ASSERT_TRUE(mirova::testing::WriteFile(alternate_ / "tb_unknown.svg", kSquare));
  EXPECT_EQ(ResolveToolbarIconPath(u"tb_zoom.svg"), mirova_ustring((alternate_ / "tb_unknown.svg").string()));
}

TEST_F(ToolbarIconsTest, RegistrationGivesEachIdOneIndexAndTheToolbarUsesIt) {
  ASSERT_TRUE(mirova::testing::WriteFile(dir_ / "Images" / "tb_unknown.svg", kSquare));
  PrepareToolbarImages();
  EXPECT_TRUE(mirova::mfc::CMFCToolBar::IsLargeIcons());
  RegisterToolbarIcons();
  const int open = mirova::controls::GetCachedImage(439);
  const int pan = mirova::controls::GetCachedImage(402);
  EXPECT_GE(open, 0);
  EXPECT_NE(open, pan);
  RegisterToolbarIcons();
  EXPECT_EQ(mirova::controls::GetCachedImage(439), open) << "a second registration gives the first index";

  mirova::mfc::CWnd frame;
  frame.Create(u"frame", mirova::mfc::WS_OVERLAPPEDWINDOW, mirova::mfc::CRect(0, 0, 400, 300), nullptr, 0);
  mirova::controls::CToolBarWrapper bar;
  ASSERT_TRUE(CreateViewerToolbar(bar, &frame, kToolbars[0]));
  EXPECT_EQ(bar.GetBarName(), u"Standard");
  EXPECT_EQ(bar.GetCount(), 5);
  EXPECT_EQ(mirova::mfc::CMFCToolBar::GetDefaultCommandImage(57601), open) << "menus show the same icon";
  bar.DestroyWindow();
  frame.DestroyWindow();
}

}  // namespace
