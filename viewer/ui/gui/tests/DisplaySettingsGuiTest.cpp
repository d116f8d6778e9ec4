// The display settings panel on the test display: a width typed with the
// real keyboard is range-checked when the focus leaves it, and the details
// button cuts the panel short on the screen.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/utils/support_files.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "ui/framework/message_box.h"
#include "viewer/ui/display_settings_dlg.h"
#include "viewer/ui/docking_tray_dialog.h"
#include "viewer/ui/header_drag.h"
#include "ui/gtk/test_hooks.h"
#include "viewer/ui/gui/tests/LayoutCheck.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/tests/GtkTestSupport.h"

namespace mirova::viewer {
namespace {

namespace gtktest = gtk::testing;
using mfc::CPoint;
using mfc::CRect;

// One object that is both a real window and an IDockingTrayWindow, so that the dialog gets its
// tray window without a full docking tray.
struct DisplayTrayWindow : mfc::CWnd, IDockingTrayWindow {};

// Builds a tray window, a docking dialog inside it and one panel entry around the settings panel,
// all on the real display. The tests reach the panel through `panel`, which is borrowed: the
// content was handed to the entry as a unique_ptr.
class DisplaySettingsGuiTest : public gtktest::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    // A skip raised in the base SetUp leaves only that function, so it has to be asked for here as
    // well.
    if (IsSkipped()) return;
    prefs::Destroy();
    prefs::SetPaths(u"", u"", u"");
    utils::SetSupportFolder(MIROVA_VIEWER_UI_DATA);
    // The model is made before the panel that shows its options, and the scope gets only a raw
    // pointer to it. TearDown therefore resets the scope first and the model after it.
    model = std::make_unique<CVellomarModel>(false);
    scope = std::make_unique<ActiveModelScope>(model.get());
    ASSERT_TRUE(tray.CreateEx(0, u"Tray", mfc::WS_OVERLAPPEDWINDOW, CRect(60, 60, 380, 560), nullptr, 0));
    ASSERT_TRUE(dialog.CreateTrayDialog(&tray));
    dialog.MoveWindow(CRect(0, 0, 320, 500));
    dialog.ShowWindow(mfc::SW_SHOW);
    ASSERT_TRUE(gtktest::ShowAndFocus(tray));
    ASSERT_TRUE(entry.CreateHeader(1218, std::make_unique<CDisplaySettingsDlg>()));
    ASSERT_TRUE(dialog.AddPanel(&entry));
    dialog.ArrangePanels();
    panel = dynamic_cast<CDisplaySettingsDlg*>(entry.GetContent());
    // dynamic_cast gives null for content of another type. Stopping here matters, because the
    // tests use `panel` without checking it.
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->GetSafeHwnd(), nullptr);
  }
  void TearDown() override {
    // GoogleTest runs TearDown after a skipped SetUp too, when none of the objects below were set
    // up.
    if (IsSkipped()) return;
    gtk::GtkTestHooks::Clear();
    // The dialog was given the address of `entry`, a member declared after it and so destroyed
    // before it. The panels are taken out while both still exist.
    dialog.RemoveAllPanels();
    tray.DestroyWindow();
    scope.reset();
    model.reset();
    utils::SetSupportFolder(u"");
    prefs::Destroy();
  }
  GtkWidget* Widget(uint32_t id) { return gtktest::Backend()->GetClientWidget(panel->GetDlgItem(id)->m_hWnd); }
  bool Drawable(uint32_t id) {
    GtkWidget* widget = Widget(id);
    return gtktest::PumpUntil([&] { return gtk_widget_is_drawable(widget) != FALSE; });
  }
  static void Press(KeySym key) {
    // Press and release make one keystroke. The condition that is never true then lets the loop
    // run to its limit, so that GTK handles the key before the next one is sent.
    gtktest::Key(key, true);
    gtktest::Key(key, false);
    gtktest::PumpUntil([] { return false; }, 5);
  }

  std::unique_ptr<CVellomarModel> model;
  std::unique_ptr<ActiveModelScope> scope;
  DisplayTrayWindow tray;
  CDockingTrayDialog dialog;
  CDockingPanel entry{0};
  CDisplaySettingsDlg* panel = nullptr;
};

// The panel's pixels, as the screen shows them.
std::vector<uint32_t> Shot(GtkWidget* body, int width, int height) {
  std::vector<uint32_t> pixels;
  // Gives null when the window can't be read. The picture is then empty, which the caller has to
  // tell apart from two equal pictures.
  GdkPixbuf* shown = gdk_pixbuf_get_from_window(gtk_widget_get_window(body), 0, 0, width, height);
  if (shown == nullptr) return pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Rows are stepped by the rowstride, since they may be padded, and pixels by the channel
      // count, which is 3 or 4.
      const guchar* p = gdk_pixbuf_get_pixels(shown) + y * gdk_pixbuf_get_rowstride(shown) +
                        x * gdk_pixbuf_get_n_channels(shown);
      // Red goes in the low byte, and alpha is left out: 255, 128, 0 becomes 0x0080FF. Pixels are
      // stored row by row, so x, y is found at y * width + x.
      pixels.push_back(p[0] | p[1] << 8 | p[2] << 16);
    }
  g_object_unref(shown);
  return pixels;
}

TEST_F(DisplaySettingsGuiTest, TheDropDownListsTakeOnlyTheirClosedBoxes) {
  GtkWidget* body = gtktest::Backend()->GetClientWidget(panel->m_hWnd);
  for (uint32_t id : {CDisplaySettingsDlg::kEdgeColor, CDisplaySettingsDlg::kQuality}) ASSERT_TRUE(Drawable(id));
  gtktest::PumpUntil([] { return false; }, 300);  // the whole panel drawn
  const int width = gtk_widget_get_allocated_width(body);
  const int height = gtk_widget_get_allocated_height(body);
  // Where each list is on the screen, in the panel.
  auto placeOf = [&](mfc::CWnd* control) {
    GtkWidget* widget = gtktest::Backend()->GetClientWidget(control->m_hWnd);
    int x = 0, y = 0;
    // Relative to the panel's body, the same origin as the pictures from Shot, so that boxes and
    // pixels can be compared directly.
    gtk_widget_translate_coordinates(widget, body, 0, 0, &x, &y);
    return CRect(x, y, x + gtk_widget_get_allocated_width(widget), y + gtk_widget_get_allocated_height(widget));
  };
  std::vector<CRect> boxes;
  for (uint32_t id : {CDisplaySettingsDlg::kEdgeColor, CDisplaySettingsDlg::kQuality}) {
    mfc::CWnd* list = panel->GetDlgItem(id);
    const CRect box = placeOf(list);
    CRect rect;
    list->GetWindowRect(&rect);
    EXPECT_EQ(box.Height(), rect.Height()) << id << ": the window is the box on the screen";
    // Nothing else of the panel lies under the box: its label beside it, the rows below.
    for (mfc::CWnd* other : panel->GetChildren()) {
      if (other == list || !other->IsWindowVisible()) continue;
      const CRect place = placeOf(other);
      // Two rectangles are apart when one ends before the other begins in either direction.
      // Sharing an edge is allowed: a label ending at 100 is clear of a box starting at 100.
      EXPECT_TRUE(place.right <= box.left || place.left >= box.right || place.bottom <= box.top ||
                  place.top >= box.bottom)
          << id << " covers control " << other->GetDlgCtrlID() << " (" << other->GetWindowText().ToUtf8() << ")";
    }
    boxes.push_back(box);
  }

  // The picture with and without the lists differs only inside their boxes.
  const std::vector<uint32_t> with = Shot(body, width, height);
  for (uint32_t id : {CDisplaySettingsDlg::kEdgeColor, CDisplaySettingsDlg::kQuality})
    panel->GetDlgItem(id)->ShowWindow(mfc::SW_HIDE);
  gtktest::PumpUntil([] { return false; }, 30);
  const std::vector<uint32_t> without = Shot(body, width, height);
  ASSERT_EQ(with.size(), without.size());
  // Two failed shots would have equal sizes and no differing pixels, so equal sizes alone prove
  // nothing.
  ASSERT_FALSE(with.empty());
  int outside = 0, inside = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (with[y * width + x] == without[y * width + x]) continue;
      bool inBox = false;
      for (const CRect& box : boxes) inBox = inBox || box.PtInRect(CPoint(x, y));
      ++(inBox ? inside : outside);
    }
  // Without this, lists that were never drawn would pass the check for pixels outside.
  EXPECT_GT(inside, 0) << "the lists were on the screen";
  EXPECT_EQ(outside, 0) << "pixels outside the lists' boxes belonged to them";
}

TEST_F(DisplaySettingsGuiTest, AWidthOutOfRangeTypedAndTabbedAwayIsRefused) {
  CRenderingOptions& options = *model->GetRenderingOptions();
  // The starting value must differ from the 25 typed below, or an unchanged option would not show
  // the refusal.
  ASSERT_EQ(options.GetSilhouetteWidth(), 3);
  ASSERT_TRUE(Drawable(CDisplaySettingsDlg::kProfileWidth));
  gtktest::PumpUntil([] { return false; }, 20);
  mfc::CWnd* box = panel->GetDlgItem(CDisplaySettingsDlg::kProfileWidth);
  GtkWidget* entry = gtktest::Backend()->GetControlWidget(box->m_hWnd);
  ASSERT_NE(entry, nullptr);
  gtktest::Click(gtktest::OnScreen(entry, 4, 4));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_has_focus(entry) != FALSE; }));
  Press(XK_End);
  // Clears up to three characters from the end of the text, so that the box holds just the digits
  // typed next.
  for (int i = 0; i < 3; ++i) Press(XK_BackSpace);
  Press(XK_2);
  Press(XK_5);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return box->GetWindowText() == u"25"; }));
  EXPECT_TRUE(panel->IsBoxPending(CDisplaySettingsDlg::kProfileWidth));

  // Queued before the Tab key, since leaving the box is what brings up the message.
  gtk::GtkTestHooks::QueueMessageBoxAnswer(mfc::IDOK);
  Press(XK_Tab);
  ASSERT_TRUE(gtktest::PumpUntil([] { return !gtk::GtkTestHooks::LastMessageBoxKind().empty(); }));
  gtktest::PumpUntil([] { return false; }, 20);
  EXPECT_EQ(gtk::GtkTestHooks::LastMessageBoxKind(), "warning");
  // The model keeps its 3 while the box still shows the refused 25: the text is not put back.
  EXPECT_EQ(options.GetSilhouetteWidth(), 3);
  EXPECT_EQ(box->GetWindowText(), u"25");
}

TEST_F(DisplaySettingsGuiTest, TheDetailsButtonCollapsesThePanelOnScreen) {
  ASSERT_TRUE(Drawable(CDisplaySettingsDlg::kDetails));
  GtkWidget* body = gtktest::Backend()->GetClientWidget(panel->m_hWnd);
  const int full = panel->GetPanelHeight(true);
  const int cut = panel->GetPanelHeight(false);
  // The two heights must differ, or the height checks below could not tell the short form from the
  // long one.
  ASSERT_LT(cut, full);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_get_allocated_height(body) == full; }));

  gtktest::Click(gtktest::OnScreen(Widget(CDisplaySettingsDlg::kDetails), 5, 5));
  // The panel's state changes first; the widget's new height is waited for separately, as GTK
  // allocates it in a later layout.
  ASSERT_TRUE(gtktest::PumpUntil([&] { return !panel->IsExpanded(); }));
  EXPECT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_get_allocated_height(body) == cut; }));
  // It stays cut once GTK has laid the tray out again, though the controls
  // of the long form still reach below its edge.
  gtktest::PumpUntil([] { return false; }, 30);
  EXPECT_EQ(gtk_widget_get_allocated_height(body), cut);
  CRect rect;
  panel->GetWindowRect(&rect);
  EXPECT_EQ(rect.Height(), cut);
  EXPECT_EQ(panel->GetDetailsButton().GetState(), CDetailsButton::kDetailsHidden);
}

}  // namespace
}  // namespace mirova::viewer

namespace mirova::viewer {
namespace {

// Every text of the panel fits its control and no two controls overlap.
TEST_F(DisplaySettingsGuiTest, NoTextIsCutAndNoControlsOverlap) {
  ASSERT_TRUE(Drawable(CDisplaySettingsDlg::kQuality));
  gtktest::PumpUntil([] { return false; }, 100);
  // Compared with an empty list rather than by size, so that a failure prints the problems
  // themselves.
  EXPECT_EQ(testing::LayoutProblems(*panel, *gtktest::Backend()), std::vector<std::string>{});
}

// The same at one and a half times the default font size: the screen's
// resolution raised by half, as a desktop's font scaling does.
class LargeFontDisplaySettingsGuiTest : public DisplaySettingsGuiTest {
 protected:
  // The resolution is raised before the base SetUp, because that is where the panel is created and
  // measured.
  void SetUp() override {
    if (GdkScreen* screen = gdk_screen_get_default()) {
      resolution_ = gdk_screen_get_resolution(screen);
      gdk_screen_set_resolution(screen, 96.0 * 1.5);
    }
    DisplaySettingsGuiTest::SetUp();
  }
  void TearDown() override {
    DisplaySettingsGuiTest::TearDown();
    // Put back after the panel is gone, and without asking for a skip, because SetUp changes it
    // before a skip can happen.
    if (GdkScreen* screen = gdk_screen_get_default()) gdk_screen_set_resolution(screen, resolution_);
  }
  // -1 is also GDK's own value for a screen with no resolution set, so restoring it brings back
  // the default.
  double resolution_ = -1;
};

TEST_F(LargeFontDisplaySettingsGuiTest, NoTextIsCutAndNoControlsOverlap) {
  ASSERT_TRUE(Drawable(CDisplaySettingsDlg::kQuality));
  gtktest::PumpUntil([] { return false; }, 100);
  mfc::CRect window;
  panel->GetWindowRect(&window);
  // Multiplied before dividing: 177 * 3 / 2 is 265 in whole numbers, so the window must be at
  // least 266 high.
  EXPECT_GT(window.Height(), 177 * 3 / 2) << "the dialog units follow the font";
  EXPECT_EQ(testing::LayoutProblems(*panel, *gtktest::Backend()), std::vector<std::string>{});
}

}  // namespace
}  // namespace mirova::viewer
