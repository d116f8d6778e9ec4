// The toolbars' buttons and icons, and how the icons are found and registered.
#include "viewer/toolbars.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/utils/feature_switches.h"
#include "common/utils/support_files.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/command_strings.h"
#include "ui/framework/menu.h"
#include "ui/framework/recording_backend.h"
#include "viewer/app/svg_icons.h"
#include "viewer/command_strings.h"
#include "viewer/main_menus.h"

namespace {

namespace fs = std::filesystem;
using mirova::utils::mirova_ustring;
using namespace mirova::viewer;

// Serves as the content of each icon file these tests write. The checks compare paths and image
// indexes and not pixels, so one drawing can stand for every icon.
constexpr const char* kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#0000ff"/></svg>)";

// Turns the switch off by passing its name with a leading "!", not by passing an empty set. The
// second argument carries the plain name in both cases.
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
  // The set drops duplicates, so a size equal to the table's 26 entries proves that no image id is
  // listed twice.
  for (const ToolbarIcon& icon : kToolbarIcons) ids.insert(icon.imageId);
  EXPECT_EQ(ids.size(), 26u) << "each image id once";

  // Every button's image is in the table; image 475 is on no button.
  std::set<uint32_t> used;
  // Both arrays are indexed by a bar's position in kToolbars, so a bar added there needs an entry
  // in each. The counts include entries that are not buttons: 5 + 8 + 8 + 6 + 3 = 30 entries hold
  // 27 buttons, and the other 3 have command 0.
  const uint32_t expectedIds[] = {303, 360, 355, 362, 103};
  const uint32_t expectedCounts[] = {5, 8, 8, 6, 3};
  for (size_t t = 0; t < std::size(kToolbars); ++t) {
    const ToolbarSpec& bar = kToolbars[t];
    EXPECT_EQ(bar.id, expectedIds[t]);
    EXPECT_EQ(bar.count, expectedCounts[t]);
    for (uint32_t i = 0; i < bar.count; ++i) {
      const ToolBarButtonRecord& button = bar.buttons[i];
      // An entry with command 0 is no button. It must carry image 0 and is kept out of the used
      // set, which would otherwise gain an id no button shows.
      if (button.command == 0) {
        EXPECT_EQ(button.image, 0);
        continue;
      }
      EXPECT_EQ(ids.count(static_cast<uint32_t>(button.image)), 1u) << button.command;
      used.insert(static_cast<uint32_t>(button.image));
    }
  }
  EXPECT_EQ(used.count(475u), 0u);
  // The table's 26 ids less 475 leave 25. Since each button's image was found in the table, this
  // count proves that every other icon is on at least one button. There are 27 buttons, so some of
  // them share an image.
  EXPECT_EQ(used.size(), 25u);
  EXPECT_EQ(kToolbars[4].dockSides, kDockTop | kDockBottom);
  EXPECT_EQ(kShadowsButtons[1].command, 10632u);
  EXPECT_EQ(kShadowsButtons[2].command, 10633u);
  EXPECT_EQ(kStylesButtons[2].command, 0u);
}

// Each command's text is "prompt\ntooltip"; the toolbar buttons' tooltips are the toolbars' own texts.
TEST(ToolbarTables, CommandTextsGiveEveryButtonItsTooltipAndEveryMenuItemAPrompt) {
  struct Case {
    uint32_t command;
    const char16_t* tooltip;
  };
  const Case cases[] = {
      {57601, u"Open"},        {57607, u"Print"},       {10538, u"Model Info"},       {10508, u"Orbit"},
      {10523, u"Pan"},         {10509, u"Zoom"},        {10526, u"Zoom Window"},      {10527, u"Zoom Extents"},
      {10529, u"Previous"},    {10525, u"Look Around"}, {10520, u"Walk"},             {10513, u"X-Ray"},
      {10619, u"Back Edges"},  {10510, u"Wireframe"},   {10511, u"Hidden Line"},      {10512, u"Shaded"},
      {10539, u"Shaded With Textures"},                 {10593, u"Monochrome"},       {10507, u"Iso"},
      {10501, u"Top"},         {10502, u"Front"},       {10503, u"Right"},            {10505, u"Back"},
      {10504, u"Left"},        {1213, u"Show/Hide Shadows"},
      {10632, u"Change the date to change the shadows."},
      {10633, u"Change the time to change the shadows."},
  };
  // Entries with command 0 are not counted, so the row count of the table above must follow every
  // button added to or removed from a bar.
  size_t buttons = 0;
  for (const ToolbarSpec& bar : kToolbars)
    for (uint32_t i = 0; i < bar.count; ++i) buttons += bar.buttons[i].command != 0 ? 1 : 0;
  EXPECT_EQ(std::size(cases), buttons) << "one row per toolbar button";
  for (const Case& c : cases) {
    const auto [prompt, tooltip] = mirova::mfc::SplitCommandString(GetCommandString(c.command));
    EXPECT_EQ(tooltip, c.tooltip) << c.command;
    EXPECT_FALSE(prompt.empty()) << c.command;
  }

  // Every item of the menus has a prompt of its own; tray commands answer
  // for their whole range.
  mirova::mfc::CMenu menu;
  // Both builders are given the same menu, so a single walk checks the main menu and the tray
  // template together.
  BuildMainMenu(menu);
  BuildTrayMenuTemplate(menu);
  std::vector<uint32_t> missing;
  // The lambda calls itself for submenus, so it needs a named std::function that it can capture by
  // reference.
  std::function<void(const mirova::mfc::CMenu&)> walk = [&](const mirova::mfc::CMenu& popup) {
    for (int i = 0; i < popup.GetMenuItemCount(); ++i) {
      const mirova::mfc::CMenu::Item* item = popup.GetItem(i);
      // A popup is entered and its own id is not checked. Among the other items, id 0 and the tray
      // placeholder are skipped. The ids without text are collected so that a failure lists them
      // together.
      if (item->subMenu != nullptr) walk(*item->subMenu);
      else if (item->id != 0 && item->id != kTrayPlaceholderCommand && GetCommandString(item->id).empty())
        missing.push_back(item->id);
    }
  };
  walk(menu);
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  EXPECT_EQ(GetCommandString(10689), GetCommandString(10680)) << "the last tray's Rename";
  // 10689 still answers with the text of 10680, while 10690, the next number, has none: the tray
  // range ends between them.
  EXPECT_TRUE(GetCommandString(10690).empty());
}

class ToolbarIconsTest : public ::testing::Test {
 protected:
  // The support folder is set before a test resolves any icon, and the image cache is emptied so
  // that indexes from an earlier test cannot answer for this one.
  void SetUp() override {
    fs::create_directories(dir_ / "Images");
    ASSERT_TRUE(mirova::testing::WriteFile(dir_ / "Images" / "tb_open.svg", kSquare));
    mirova::utils::SetSupportFolder(mirova_ustring(dir_.path().string()));
    mirova::controls::ResetToolbarImageCache();
  }
  // The support folder, the switch, the image cache and the toolbars' shared state all outlive the
  // fixture, so each is put back here. Otherwise later tests would look for icons in this test's
  // temporary folder.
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
  // The requested name has no file, so the lookup ends at the unknown icon, which has to exist by
  // then.
  ASSERT_TRUE(mirova::testing::WriteFile(dir_ / "Images" / "tb_unknown.svg", kSquare));
  EXPECT_EQ(ResolveToolbarIconPath(u"tb_no_such_icon.svg"), InImages("tb_unknown.svg"));

  // The alternate folder first; its own unknown icon, else the standard one.
  SetAlternateFolderSwitch(true);
  SetAlternateImageFolder(mirova_ustring(alternate_.path().string()));
  // Icons lie directly in the alternate folder, without the Images level that the support folder
  // has.
  ASSERT_TRUE(mirova::testing::WriteFile(alternate_ / "tb_pan.svg", kSquare));
  EXPECT_EQ(ResolveToolbarIconPath(u"tb_pan.svg"), mirova_ustring((alternate_ / "tb_pan.svg").string()));
  EXPECT_EQ(ResolveToolbarIconPath(u"tb_zoom.svg"), InImages("tb_unknown.svg"));
  // The same request for tb_zoom.svg now gives another path, so the answer follows the files
  // present at the time of the call.
  ASSERT_TRUE(mirova::testing::WriteFile(alternate_ / "tb_unknown.svg", kSquare));
  EXPECT_EQ(ResolveToolbarIconPath(u"tb_zoom.svg"), mirova_ustring((alternate_ / "tb_unknown.svg").string()));
}

TEST_F(ToolbarIconsTest, RegistrationGivesEachIdOneIndexAndTheToolbarUsesIt) {
  ASSERT_TRUE(mirova::testing::WriteFile(dir_ / "Images" / "tb_unknown.svg", kSquare));
  // The preparation comes before the registration and switches the toolbars to large icons, as the
  // next check shows.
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
  // Command 57601 leads to the index cached for image id 439, so the bar reuses the registered
  // picture.
  EXPECT_EQ(mirova::mfc::CMFCToolBar::GetDefaultCommandImage(57601), open) << "menus show the same icon";
  // The bar is a child of the frame and goes first, while its parent still exists.
  bar.DestroyWindow();
  frame.DestroyWindow();
}

}  // namespace
