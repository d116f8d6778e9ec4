// The shadow panel on the test display: realised in a tray it shows every
// control, and a date chosen in the date picker's calendar reaches the
// shadow settings when the calendar closes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/utils/support_files.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "viewer/ui/header_drag.h"
#include "viewer/ui/docking_tray_dialog.h"
#include "viewer/ui/gui/tests/LayoutCheck.h"
#include "viewer/ui/shadow_ps.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/tests/GtkTestSupport.h"

namespace mirova::viewer {
namespace {

namespace gtktest = gtk::testing;
using mfc::CRect;
using Id = CShadowPS::ControlId;

// The panel under test with its settings supplied by the fixture. Both pointers are null until
// Show sets them, and the objects they point to are not owned.
class SettingsPanel : public CShadowPS {
 public:
  CShadowInfo* info = nullptr;
  CRenderingOptions* options = nullptr;

 protected:
  CShadowInfo* GetShadowSettings() const override { return info; }
  CRenderingOptions* GetRenderingSettings() const override { return options; }
  bool CanDrawShadowsOnFaces() const override { return true; }
};

// A window that also carries the tray interface, to serve as parent of the tray dialog.
struct ShadowTrayWindow : mfc::CWnd, IDockingTrayWindow {};

class ShadowPanelGuiTest : public gtktest::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (IsSkipped()) return;
    prefs::Destroy();
    prefs::SetPaths(u"", u"", u"");
    utils::SetSupportFolder(MIROVA_VIEWER_UI_DATA);
    // Fixed starting values, 21 June 2024 at 13:30 with no time zone offset, from which the times
    // and dates expected in the tests are worked out.
    info.SetLatitude(40.0);
    info.SetTZOffset(0.0);
    info.SetShadowTime(CLocalTime(2024, 6, 21, 13, 30, 0));
    info.SetDisplayShadows(true);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    // The dialog was given the address of entry, which is declared after it and so destroyed
    // before it. Taking the panels out first leaves no pointer to a dead panel.
    dialog.RemoveAllPanels();
    tray.DestroyWindow();
    utils::SetSupportFolder(u"");
    prefs::Destroy();
  }
  // The panel in a tray dialog of a top-level window, on the screen.
  SettingsPanel* Show() {
    // Checks here use EXPECT because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(tray.CreateEx(0, u"Tray", mfc::WS_OVERLAPPEDWINDOW, CRect(60, 60, 360, 560), nullptr, 0));
    EXPECT_TRUE(dialog.CreateTrayDialog(&tray));
    dialog.MoveWindow(CRect(0, 0, 300, 500));
    dialog.ShowWindow(mfc::SW_SHOW);
    auto content = std::make_unique<SettingsPanel>();
    // The plain pointer is taken before ownership moves into entry, and is valid only as long as
    // entry keeps its content.
    SettingsPanel* panel = content.get();
    // The settings are connected before the panel is handed over, so it never has to work with
    // null pointers once its window exists.
    panel->info = &info;
    panel->options = &options;
    EXPECT_TRUE(entry.CreateHeader(1218, std::move(content)));
    EXPECT_TRUE(dialog.AddPanel(&entry));
    dialog.ArrangePanels();
    EXPECT_TRUE(gtktest::ShowAndFocus(tray));
    return panel;
  }

  CShadowInfo info;
  CRenderingOptions options;
  ShadowTrayWindow tray;
  CDockingTrayDialog dialog;
  CDockingPanel entry{1};
};

TEST_F(ShadowPanelGuiTest, EveryControlIsOnTheScreen) {
  SettingsPanel* panel = Show();
  ASSERT_NE(panel->GetSafeHwnd(), nullptr);
  for (uint32_t id : {Id::kToggle, Id::kTimeZone, Id::kDetails, Id::kTimeSlider, Id::kTimePicker, Id::kDateSlider,
                      Id::kDatePicker, Id::kLightSlider, Id::kLightEdit, Id::kLightSpin, Id::kDarkSlider,
                      Id::kDarkEdit, Id::kDarkSpin, Id::kOnFaces, Id::kOnGround, Id::kFromEdges, Id::kUseSun}) {
    mfc::CWnd* control = panel->GetDlgItem(id);
    ASSERT_NE(control, nullptr) << id;
    GtkWidget* widget = gtktest::Backend()->GetClientWidget(control->m_hWnd);
    ASSERT_NE(widget, nullptr) << id;
    // Existing is not enough: a widget is drawable only when it is both visible and mapped. The id
    // in the message tells which control failed.
    EXPECT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_is_drawable(widget) != FALSE; })) << id;
  }
  GtkWidget* clock = gtktest::Backend()->GetControlWidget(panel->GetTimePicker().m_hWnd);
  ASSERT_NE(clock, nullptr);
  // The time picker is built as a frame around its fields, while the date picker is a menu button
  // that opens a calendar.
  EXPECT_TRUE(GTK_IS_FRAME(clock));
  EXPECT_TRUE(GTK_IS_MENU_BUTTON(gtktest::Backend()->GetControlWidget(panel->GetDatePicker().m_hWnd)));
  EXPECT_EQ(panel->GetDatePicker().GetText(), u"06/21");
}

TEST_F(ShadowPanelGuiTest, NoTextIsCutAndNoControlsOverlap) {
  SettingsPanel* panel = Show();
  GtkWidget* widget = gtktest::Backend()->GetClientWidget(panel->GetDlgItem(Id::kUseSun)->m_hWnd);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_is_drawable(widget) != FALSE; }));
  // Gives the layout time to come to rest after the widget has become drawable, so that no
  // half-finished sizes are measured.
  gtktest::PumpUntil([] { return false; }, 100);
  // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
  // problems found.
  EXPECT_EQ(testing::LayoutProblems(*panel, *gtktest::Backend()), std::vector<std::string>{});
}

// The clock's fields step by the arrow keys and by its one pair of arrows,
// which steps the field that last had the keys; typed digits count once
// Enter is pressed, and digits out of range leave the clock as it was.
TEST_F(ShadowPanelGuiTest, TheClockStepsByItsArrowsAndKeysAndTakesTypedDigits) {
  SettingsPanel* panel = Show();
  GtkWidget* clock = gtktest::Backend()->GetControlWidget(panel->GetTimePicker().m_hWnd);
  ASSERT_NE(clock, nullptr);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_is_drawable(clock) != FALSE; }));
  // The picker attaches its two entry fields to the frame under these names, so the test need not
  // depend on their place in the widget tree.
  GtkWidget* hour = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(clock), "mirova-picker-hour"));
  GtkWidget* minute = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(clock), "mirova-picker-minute"));
  GtkWidget* arrows = gtktest::FindOfType(clock, GTK_TYPE_DRAWING_AREA);
  ASSERT_TRUE(hour != nullptr && minute != nullptr && arrows != nullptr);
  // Presses and releases a key, then runs the loop so that the change is handled before the caller
  // checks it.
  auto press = [](KeySym key) {
    gtktest::Key(key, true);
    gtktest::Key(key, false);
    gtktest::PumpUntil([] { return false; }, 20);
  };
  auto clickArrow = [&](bool up) {
    const int height = gtk_widget_get_allocated_height(arrows);
    // Both arrows share one drawing area, so the height of the click chooses between them. In an
    // area 24 pixels high, up clicks at 6 and down at 18.
    gtktest::Click(gtktest::OnScreen(arrows, gtk_widget_get_allocated_width(arrows) / 2, up ? height / 4 : height * 3 / 4));
    gtktest::PumpUntil([] { return false; }, 20);
  };
  // Replaces the whole text of a field and presses Enter, without which the digits would not
  // count.
  auto type = [&](GtkWidget* field, const char* text) {
    gtk_widget_grab_focus(field);
    gtk_entry_set_text(GTK_ENTRY(field), text);
    press(XK_Return);
  };
  gtk_widget_grab_focus(minute);
  gtktest::PumpUntil([&] { return gtk_widget_has_focus(minute) != FALSE; });
  press(XK_Up);
  EXPECT_EQ(info.GetShadowTime(), CLocalTime(2024, 6, 21, 13, 31, 0)) << "Up in the minutes";
  clickArrow(false);
  clickArrow(false);
  EXPECT_EQ(info.GetShadowTime(), CLocalTime(2024, 6, 21, 13, 29, 0)) << "the lower arrow, twice, on the minutes";
  gtk_widget_grab_focus(hour);
  // The arrows step the field that had the focus last, so the click has to wait until the hours
  // have it; otherwise the minutes would change.
  gtktest::PumpUntil([&] { return gtk_widget_has_focus(hour) != FALSE; });
  clickArrow(true);
  EXPECT_EQ(info.GetShadowTime(), CLocalTime(2024, 6, 21, 14, 29, 0)) << "the upper arrow on the hours";
  type(minute, "45");
  EXPECT_EQ(info.GetShadowTime(), CLocalTime(2024, 6, 21, 14, 45, 0)) << "45 typed";
  // 75 is beyond the last minute, 59. The time stays at 14:45 and the field goes back to showing
  // 45.
  type(minute, "75");
  EXPECT_EQ(info.GetShadowTime(), CLocalTime(2024, 6, 21, 14, 45, 0)) << "75 refused";
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(minute)), "45");
  type(minute, "59");
  gtk_widget_grab_focus(minute);
  // From 14:59 one step up gives 14:00 and not 15:00, since nothing is carried into the hours.
  press(XK_Up);
  EXPECT_EQ(info.GetShadowTime(), CLocalTime(2024, 6, 21, 14, 0, 0)) << "the minutes wrap alone";
}

TEST_F(ShadowPanelGuiTest, ADateChosenInTheCalendarReachesTheSettings) {
  SettingsPanel* panel = Show();
  GtkWidget* button = gtktest::Backend()->GetControlWidget(panel->GetDatePicker().m_hWnd);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_is_drawable(button) != FALSE; }));
  GtkAllocation box;
  gtk_widget_get_allocation(button, &box);
  gtktest::Click(gtktest::OnScreen(button, box.width / 2, box.height / 2));
  GtkPopover* popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(button));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)) != FALSE; }));
  GtkWidget* calendar = gtk_bin_get_child(GTK_BIN(popover));
  ASSERT_TRUE(GTK_IS_CALENDAR(calendar));
  // Picks a day in the month the calendar is showing, June 2024, so the result is 9 June.
  gtk_calendar_select_day(GTK_CALENDAR(calendar), 9);
  gtktest::Key(XK_Escape, true);
  gtktest::Key(XK_Escape, false);
  // The date is passed on when the calendar closes, so the settings are checked only after the
  // popover is gone.
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)) == FALSE; }));
  // Only the date changes; the time of day stays at 13:30.
  EXPECT_EQ(info.GetShadowTime(), CLocalTime(2024, 6, 9, 13, 30, 0));
  // The slider counts days of the year. In the leap year 2024, 152 days come before June, which
  // makes 9 June the 161st.
  EXPECT_EQ(panel->GetDateSlider().GetPos(), CLocalTime(2024, 6, 9, 0, 0, 0).GetDayOfYear());
}

}  // namespace
}  // namespace mirova::viewer
