// The main frame on the test display: the chrome where the layout puts it,
// seen in the window's picture as the X server has it, the scene tabs below
// the view, and the Window menu opened with real input showing the trays.
#include <gtest/gtest.h>

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/utils/dpi_scale.h"
#include "common/utils/support_files.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/local_time.h"
#include "model/scenes/page_list.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_page.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/view.h"
#include "ui/framework/win_app.h"
#include "ui/controls/draw/draw_context.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/controls/toolbar_slider_button.h"
#include "viewer/main_frame.h"
#include "viewer/view/status_bar.h"
#include "viewer/view/viewer_hooks.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/tests/GtkTestSupport.h"

namespace {

namespace mfc = mirova::mfc;
namespace gtktest = mirova::gtk::testing;
using mirova::utils::mirova_ustring;

// The window's picture as ImageMagick's import reads it from the server: RGB rows.
struct Picture {
  // Width and height stay 0 when no picture could be had, so the tests assert the width before
  // they read any pixel.
  int width = 0;
  int height = 0;
  // Three bytes a pixel, with no padding between the rows: in a picture 100 wide, pixel (5, 2)
  // starts at (2 * 100 + 5) * 3 = 615.
  std::vector<unsigned char> rgb;
  // Near-white counts as white: each channel must be above 245, so 246 passes and 245 does not.
  // The caller keeps x and y inside the picture, as nothing is checked here.
  bool White(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return rgb[at] > 245 && rgb[at + 1] > 245 && rgb[at + 2] > 245;
  }
};

// Runs import and waits for it to end, so the picture shows what the server holds at that moment;
// let the window settle before the call. A program that cannot be started is reported here as a
// test failure, while one that ends with an error only gives an empty picture, which the caller's
// check of the width then catches.
Picture Import(unsigned long window, int width, int height) {
  const std::string id = std::to_string(window);
  const std::string size = std::to_string(width) + "x" + std::to_string(height) + "+0+0";
  // The crop from the top left corner sets the picture's size to the one asked for. The id and
  // size entries borrow their characters from the two strings above, which must live until the
  // program has ended; the null closes the list.
  const char* argv[] = {"import", "-window", id.c_str(), "-crop", size.c_str(), "-depth", "8", "rgb:-", nullptr};
  gchar* out = nullptr;
  gint status = -1;
  GError* error = nullptr;
  gsize length = 0;
  Picture picture;
  // Binary output: read from the standard output as bytes.
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                    &status, &error)) {
    ADD_FAILURE() << (error != nullptr ? error->message : "import failed");
    g_clear_error(&error);
    return picture;
  }
  length = static_cast<gsize>(width) * static_cast<gsize>(height) * 3;
  if (status == 0 && out != nullptr) {
    picture.width = width;
    picture.height = height;
    picture.rgb.assign(out, out + length);
  }
  g_free(out);
  return picture;
}

// The command ids of a toolbar's items, left to right (0 for a separator).
std::vector<uint32_t> ToolbarIds(GtkWidget* toolbar) {
  // Pairs sort by their x first, so the result follows the places on the screen and not the order
  // of the container's children. The toolbar must therefore have been laid out before this is
  // asked.
  std::vector<std::pair<int, uint32_t>> items;
  GList* children = gtk_container_get_children(GTK_CONTAINER(toolbar));
  for (GList* at = children; at != nullptr; at = at->next) {
    GtkWidget* item = GTK_WIDGET(at->data);
    GtkAllocation allocation;
    gtk_widget_get_allocation(item, &allocation);
    // An item without the stored value gives a null pointer, which turns into 0; this is how a
    // separator gets its 0.
    const auto id = static_cast<uint32_t>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "mirova-command-id")));
    items.emplace_back(allocation.x, id);
  }
  // Frees the list's links only; the items still belong to the toolbar.
  g_list_free(children);
  std::sort(items.begin(), items.end());
  std::vector<uint32_t> ids;
  for (const auto& [x, id] : items) ids.push_back(id);
  return ids;
}

class View : public mfc::CView {
 public:
  void OnDraw(mfc::CDC*) override {}
  // Left empty because the fixture holds the view by value: a view that deleted itself at the end
  // of its window, as MFC's views do, would free a member.
  void PostNcDestroy() override {}
};

// Gives each test a shown main frame with an active view, and preferences kept in a temporary
// folder, so that no test starts from what another one stored. The tests reach the widgets behind
// the windows through the backend, and call Redraw after a change before they measure anything.
class MainFrameGuiTest : public gtktest::GtkTest {
 protected:
  void SetUp() override {
    gtktest::GtkTest::SetUp();
    // The base may have skipped the test. Leaving here keeps frame null, which tells TearDown that
    // there are no windows to take down.
    if (IsSkipped()) return;
    // The toolbar icons the program ships.
    mirova::utils::SetSupportFolder(MIROVA_VIEWER_APP_DATA);
    // The preferences are dropped and given new paths before the frame is made, so the frame finds
    // nothing stored; the check of the starting width in ChromeOnTheScreen depends on that.
    mirova::prefs::Destroy();
    mirova::prefs::SetPaths(mirova_ustring((dir.path() / "Private.json").string()),
                            mirova_ustring((dir.path() / "Shared.json").string()), u"");
    // Made with new and never deleted by the fixture, which ends it through DestroyWindow alone.
    frame = new CMainFrame;
    ASSERT_TRUE(frame->LoadFrame(303, mfc::WS_OVERLAPPEDWINDOW));
    app.m_pMainWnd = frame;
    // The 10 by 10 rectangle is only a start; the layout gives the view its real place further
    // down.
    ASSERT_TRUE(view.Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, mfc::CRect(0, 0, 10, 10), frame, 0xE900));
    frame->SetActiveView(&view, false);
    ASSERT_TRUE(gtktest::ShowAndFocus(*frame));
    // Laid out once more now that the window is shown and the view is active, then left to settle,
    // so each test begins with places that no longer move.
    frame->RecalcLayout();
    gtktest::Settle();
  }
  void TearDown() override {
    if (frame != nullptr) {
      // The application and the frame let go of their pointers first, then the child goes before
      // its parent, so neither is left holding a window that is already destroyed.
      app.m_pMainWnd = nullptr;
      frame->SetActiveView(nullptr, false);
      view.DestroyWindow();
      frame->DestroyWindow();
    }
    // The flags are lowered before Destroy and raised again after it. They outlive the fixture, so
    // leaving them down would carry over into the next test.
    mirova::prefs::SetSavePrefsFlag(false, false);
    mirova::prefs::Destroy();
    mirova::prefs::SetSavePrefsFlag(true, true);
    mirova::prefs::SetPaths(u"", u"", u"");
  }
  GtkWidget* Top() { return gtktest::Backend()->GetToplevelWidget(frame->m_hWnd); }
  // A child window's rectangle in the frame's client area.
  mfc::CRect Rect(mfc::CWnd& window) {
    // Goes through screen coordinates, the one system that windows with different parents share,
    // so that the results can be compared with each other.
    mfc::CRect rect;
    window.GetWindowRect(&rect);
    frame->ScreenToClient(&rect);
    return rect;
  }
  // Lets the chrome settle after a change of the layout.
  void Redraw() {
    // The condition counts its own calls and first holds at the 31st, so the events are pumped for
    // a number of turns and not until some state is reached. Its result is not looked at, since
    // there is nothing here that could fail.
    frame->RecalcLayout();
    int turns = 0;
    gtktest::PumpUntil([&] { return ++turns > 30; }, 60);
    gtktest::Settle();
  }

  // Declared first and so destroyed last: the folder with the preference files outlives the
  // application and the view.
  mirova::testing::TempDir dir;
  mfc::CWinApp app{u"Viewer"};
  CMainFrame* frame = nullptr;
  View view;
};

// Goes from the outside in: the window against the monitor, the menu bar, the order and places of
// the toolbars, and last the pixels of the status bar. The menu bar is measured in GTK's window
// and the toolbars in the frame's client area below it, which is why both can start at 0.
TEST_F(MainFrameGuiTest, ChromeOnTheScreen) {
  GtkWidget* top = Top();
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(top), &width, &height);
  // Nothing stored: at least the screen less 100 pixels each way.
  GdkMonitor* monitor = gdk_display_get_monitor(gtk_widget_get_display(top), 0);
  ASSERT_NE(monitor, nullptr);
  GdkRectangle screen;
  gdk_monitor_get_geometry(monitor, &screen);
  // Two more pixels of slack are allowed: on a screen 1280 wide, anything from 1178 to 1280
  // passes.
  EXPECT_GE(width, screen.width - 100 - 2);
  EXPECT_LE(width, screen.width);

  // The menu bar heads the window.
  GtkWidget* menuBar = gtktest::FindOfType(top, GTK_TYPE_MENU_BAR);
  ASSERT_NE(menuBar, nullptr);
  GtkAllocation menuPlace;
  gtk_widget_get_allocation(menuBar, &menuPlace);
  EXPECT_EQ(menuPlace.y, 0);

  // The first row: Standard's buttons, then Views', then Styles'.
  auto barIds = [&](uint32_t id) {
    // A bar without a GTK toolbar gives an empty list, which the comparisons of whole lists below
    // then report.
    GtkWidget* client = gtktest::Backend()->GetClientWidget(frame->GetToolbar(id).m_hWnd);
    GtkWidget* toolbar = gtktest::FindOfType(client, GTK_TYPE_TOOLBAR);
    return toolbar != nullptr ? ToolbarIds(toolbar) : std::vector<uint32_t>{};
  };
  // In the command table these are Open, Print and Model Info, with a separator between each two.
  EXPECT_EQ(barIds(303), (std::vector<uint32_t>{57601, 0, 57607, 0, 10538}));
  // Iso, Top, Front, Right, Back and Left: the order on the screen, which is not the order of the
  // ids.
  EXPECT_EQ(barIds(362), (std::vector<uint32_t>{10507, 10501, 10502, 10503, 10505, 10504}));
  EXPECT_EQ(barIds(360).front(), 10508u);
  const mfc::CRect standard = Rect(frame->GetToolbar(303));
  const mfc::CRect views = Rect(frame->GetToolbar(362));
  const mfc::CRect styles = Rect(frame->GetToolbar(355));
  const mfc::CRect camera = Rect(frame->GetToolbar(360));
  EXPECT_EQ(standard.top, 0);
  EXPECT_LT(standard.left, views.left);
  EXPECT_LT(views.left, styles.left);
  // LayOutFrame starts the column at the client's left edge under the last toolbar row. The test
  // for its top is not an equality, because a row that wraps or a further row pushes the column
  // lower than Standard's bottom.
  EXPECT_EQ(camera.left, 0);
  EXPECT_GE(camera.top, standard.bottom);
  EXPECT_GT(camera.Height(), camera.Width()) << "a column down the left";

  // The status bar at the bottom, its value box white once enabled, 200 wide.
  StatusBar::EnableValue(true);
  // Invalidated before the Redraw, so that the enabled box has been painted by the time the
  // picture is taken.
  frame->GetStatusBar().Invalidate();
  Redraw();
  mfc::CRect client;
  frame->GetClientRect(&client);
  const mfc::CRect status = Rect(frame->GetStatusBar());
  EXPECT_EQ(status.bottom, client.bottom);
  const unsigned long window = gtktest::Backend()->GetXWindow(frame->m_hWnd);
  const Picture picture = Import(window, client.Width(), client.Height());
  ASSERT_EQ(picture.width, client.Width());
  // One line of pixels through the middle of the bar is enough, as the box is looked for by its
  // width only.
  const int row = (status.top + status.bottom) / 2;
  // Finds the longest run of white: whiteRun falls back to 0 at each other pixel, while longest
  // and end keep the best run so far and its last x. White at 3, 4 and at 7, 8, 9 gives a longest
  // of 3 and an end of 9.
  int whiteRun = 0, longest = 0, end = 0;
  for (int x = 0; x < picture.width; ++x) {
    whiteRun = picture.White(x, row) ? whiteRun + 1 : 0;
    if (whiteRun > longest) {
      longest = whiteRun;
      end = x;
    }
  }
  // The pane's inside: its width less the one-pixel edge on each side.
  EXPECT_NEAR(longest, 200 - 2, 2);
  // For a picture 1000 wide the run has to end beyond 880, which a box in the left or middle of
  // the bar would not do.
  EXPECT_GT(end, picture.width - 200 / 2 - 20) << "the value box is the right-hand pane";
}

// Checks both parts of Orbit's text where they appear, the name as the button's tooltip and the
// prompt in the first pane. The pane gets a text of its own beforehand, so that bringing it back
// can be told from merely clearing the prompt.
TEST_F(MainFrameGuiTest, PointerOverAButtonShowsItsPromptAndTooltip) {
  GtkWidget* toolbar = gtktest::FindOfType(gtktest::Backend()->GetClientWidget(frame->GetToolbar(360).m_hWnd), GTK_TYPE_TOOLBAR);
  ASSERT_NE(toolbar, nullptr);
  GtkToolItem* first = gtk_toolbar_get_nth_item(GTK_TOOLBAR(toolbar), 0);
  ASSERT_NE(first, nullptr);
  GtkWidget* orbit = GTK_WIDGET(first);
  // GTK hands out a copy of the text, which has to be freed here.
  gchar* tip = gtk_widget_get_tooltip_text(orbit);
  EXPECT_STREQ(tip, "Orbit");
  g_free(tip);
  CViewerStatusBar& status = frame->GetStatusBar();
  status.SetPaneText(0, u"Ready to orbit");
  GtkAllocation place;
  gtk_widget_get_allocation(orbit, &place);
  const mfc::CPoint over = gtktest::OnScreen(orbit, place.width / 2, place.height / 2);
  // The pointer first goes elsewhere and settles, so that the next move really enters the button;
  // one already resting on it would bring no enter event.
  gtktest::MovePointer(over.x, over.y + place.height * 4);
  gtktest::Settle();
  gtktest::MovePointer(over.x, over.y);
  EXPECT_TRUE(gtktest::PumpUntil([&] { return status.GetPaneText(0) == u"Orbit the camera around the model"; }, 200))
      << status.GetPaneText(0).ToUtf8();
  // Away from the bar, the pane shows what it showed before.
  gtktest::MovePointer(over.x + place.width * 2, over.y + place.height * 4);
  // The pointer has moved sideways as well as down: the Camera bar is a column, and a move
  // straight down could have ended on another of its buttons with a prompt of its own.
  EXPECT_TRUE(gtktest::PumpUntil([&] { return status.GetPaneText(0) == u"Ready to orbit"; }, 200))
      << status.GetPaneText(0).ToUtf8();
}

// Follows one drag from the pointer to the model: the slider's thumb is moved with real input, and
// the shadow time, the redraw hook and the slider's position must all agree afterwards.
TEST_F(MainFrameGuiTest, ShadowSlidersSitInTheToolbarAndADragMovesTheShadowTime) {
  CVellomarModel model(true);
  // Declared after the model, so it ends first and the model is no longer the active one when it
  // is destroyed.
  ActiveModelScope scope(&model);
  CShadowInfo& shadows = *model.GetShadowInfo();
  // A morning time leaves later hours to the right of the thumb for the drag to reach.
  shadows.SetShadowTime(CLocalTime(2023, 6, 21, 7, 30, 0));
  shadows.SetDisplayShadows(true);
  int refreshes = 0;
  ViewerHooks::Functions hooks;
  hooks.refreshAllViews = [&] { ++refreshes; };
  ViewerHooks::Install(std::move(hooks));

  // The bar starts hidden; the menu command shows it.
  frame->SendMessage(mfc::WM_COMMAND, 10546);
  CShadowToolBar& bar = frame->GetShadowToolBar();
  bar.UpdateSliders(true);
  Redraw();
  ASSERT_TRUE(bar.IsWindowVisible());
  GtkWidget* toolbar = gtktest::FindOfType(gtktest::Backend()->GetClientWidget(bar.m_hWnd), GTK_TYPE_TOOLBAR);
  ASSERT_NE(toolbar, nullptr);
  // The sliders answer to the ids of the buttons whose places they take, so the bar still lists
  // three items in their usual order.
  EXPECT_EQ(ToolbarIds(toolbar), (std::vector<uint32_t>{1213, 10632, 10633}));
  ASSERT_NE(bar.GetDateButton(), nullptr);
  ASSERT_NE(bar.GetTimeButton(), nullptr);
  mirova::controls::CGradientSliderCtrl* date = bar.GetDateButton()->GetSlider();
  mirova::controls::CGradientSliderCtrl* time = bar.GetTimeButton()->GetSlider();
  ASSERT_TRUE(date != nullptr && time != nullptr);
  GtkWidget* dateWidget = gtktest::Backend()->GetClientWidget(date->m_hWnd);
  GtkWidget* timeWidget = gtktest::Backend()->GetClientWidget(time->m_hWnd);
  // Items of the toolbar itself, in the buttons' places, on the screen.
  EXPECT_EQ(gtk_widget_get_ancestor(dateWidget, GTK_TYPE_TOOLBAR), toolbar);
  EXPECT_EQ(gtk_widget_get_ancestor(timeWidget, GTK_TYPE_TOOLBAR), toolbar);
  // The slider may be mapped only in a later turn of the main loop, so the places are read after
  // this wait.
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_get_mapped(timeWidget) != FALSE; }, 200));
  GtkAllocation datePlace, timePlace;
  gtk_widget_get_allocation(dateWidget, &datePlace);
  gtk_widget_get_allocation(timeWidget, &timePlace);
  // With whole pixels the added 1 lets the two touch but not overlap: a date slider that ends at
  // 200 passes with a time slider that starts at 200.
  EXPECT_LT(datePlace.x + datePlace.width, timePlace.x + 1) << "the date slider, then the time slider";
  EXPECT_GT(timePlace.width, 50);
  // The tooltip is set on the widget around the slider, not on the slider itself. Its text has no
  // newline in the command table, so it is compared whole.
  gchar* tip = gtk_widget_get_tooltip_text(gtk_widget_get_parent(timeWidget));
  EXPECT_STREQ(tip, "Change the time to change the shadows.");
  g_free(tip);

  // A drag of the time slider's thumb to the right: a later time of the same day.
  const CLocalTime before = shadows.GetShadowTime();
  mfc::CRect thumb;
  time->GetThumbRect(&thumb);
  // The press must land on the thumb to drag it, so the start is the middle of the rectangle the
  // slider itself reports, turned into screen coordinates.
  const mfc::CPoint start = gtktest::OnScreen(timeWidget, (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
  gtktest::MovePointer(start.x, start.y);
  gtktest::Settle();
  gtktest::Button(1, true);
  gtktest::Settle();
  // Each step adds an eighth of the slider's width, half of it in all: 20, 40, 60 and 80 pixels
  // for one 160 wide. Settling after each step lets the slider see a series of moves and not one
  // jump.
  for (int step = 1; step <= 4; ++step) {
    gtktest::MovePointer(start.x + step * timePlace.width / 8, start.y);
    gtktest::Settle();
  }
  gtktest::Button(1, false);
  EXPECT_TRUE(gtktest::PumpUntil([&] { return shadows.GetShadowTime().GetSeconds() > before.GetSeconds(); }, 200));
  const CLocalTime after = shadows.GetShadowTime();
  EXPECT_EQ(after.GetDayOfYear(), before.GetDayOfYear());
  EXPECT_LE(after.GetSeconds(), shadows.GetSunSet().GetSeconds());
  EXPECT_GT(refreshes, 0) << "the views were redrawn";
  // The position counts whole minutes since sunrise from the low end of the range, and the
  // division drops the seconds: 11430 seconds after sunrise is position 190.
  EXPECT_EQ(time->GetPos() - time->GetRangeMin(), (after.GetSeconds() - shadows.GetSunRise().GetSeconds()) / 60);
  // The installed hook refers to the local counter, so it is taken out before the counter goes.
  ViewerHooks::Reset();
}

// Switches the bar on and off three times, so that a size that creeps a little each time, or goes
// wrong only at a second showing, is caught as well.
TEST_F(MainFrameGuiTest, ShowingAndHidingTheShadowsBarKeepsTheWindowSize) {
  CVellomarModel model(true);
  ActiveModelScope scope(&model);
  // A tray with panels, whose contents follow the tray's size only later.
  CMainFrame::TrayManager& trays = frame->GetTrayManager();
  ASSERT_GT(trays.GetTrayCount(), 0);
  // A panel is added only where the tray lacks it, as the default tray may already hold either
  // one.
  if (!trays.TrayHasPanel(0, CMainFrame::kShadowSettingsPanel))
    trays.AddPanelToTrayAt(0, CMainFrame::kShadowSettingsPanel);
  if (!trays.TrayHasPanel(0, CMainFrame::kDisplaySettingsPanel))
    trays.AddPanelToTrayAt(0, CMainFrame::kDisplaySettingsPanel);
  Redraw();
  // Asks GTK for the top-level window's size, which would show it if the contents had forced the
  // window to grow.
  auto windowSize = [&] {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(Top()), &width, &height);
    return std::make_pair(width, height);
  };
  const auto size = windowSize();
  // Taken after the panels are in and the layout has settled. In LayOutFrame a new row moves the
  // view's top down by the row's height, so a view 600 high must shrink to 560 for a bar 40 high,
  // and be 600 again once it is hidden.
  const int viewHeight = Rect(view).Height();
  CShadowToolBar& bar = frame->GetShadowToolBar();
  ASSERT_FALSE(bar.IsWindowVisible());
  for (int round = 0; round < 3; ++round) {
    // The same command shows and hides the bar, so the order of the two sends in a round matters:
    // each one relies on the state the one before it left.
    frame->SendMessage(mfc::WM_COMMAND, 10546);
    Redraw();
    ASSERT_TRUE(bar.IsWindowVisible());
    EXPECT_EQ(windowSize(), size) << "shown, round " << round;
    // The client area gives the bar its row.
    EXPECT_EQ(Rect(view).Height(), viewHeight - Rect(bar).Height());
    frame->SendMessage(mfc::WM_COMMAND, 10546);
    Redraw();
    ASSERT_FALSE(bar.IsWindowVisible());
    EXPECT_EQ(windowSize(), size) << "hidden, round " << round;
    EXPECT_EQ(Rect(view).Height(), viewHeight);
  }
}

// Measures the box around the dark pixels of the word twice, drawn alone in memory and as the
// slider shows it. A label that is cut or squeezed gives a smaller box, wherever on the slider it
// stands.
TEST_F(MainFrameGuiTest, TheToolbarTimeSliderShowsNoonWhole) {
  CVellomarModel model(true);
  ActiveModelScope scope(&model);
  // Before sunrise: the thumb stands at the left end, clear of the middle.
  model.GetShadowInfo()->SetShadowTime(CLocalTime(2023, 6, 21, 2, 0, 0));
  frame->SendMessage(mfc::WM_COMMAND, 10546);
  CShadowToolBar& bar = frame->GetShadowToolBar();
  bar.UpdateSliders(true);
  Redraw();
  ASSERT_NE(bar.GetTimeButton(), nullptr);
  mirova::controls::CGradientSliderCtrl* time = bar.GetTimeButton()->GetSlider();
  ASSERT_NE(time, nullptr);
  GtkWidget* timeWidget = gtktest::Backend()->GetClientWidget(time->m_hWnd);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_get_mapped(timeWidget) != FALSE; }, 200));
  time->Invalidate();
  Redraw();
  GtkAllocation place;
  gtk_widget_get_allocation(timeWidget, &place);
  // The channel is in the slider's own coordinates, and the picture is taken of the slider's own
  // window, so the two can be used together without a shift.
  mfc::CRect channel;
  time->GetChannelRect(&channel);

  // "Noon" drawn alone, uncut, in the labels' font on the bar's face.
  const auto face = mirova::controls::GetSysColor(mirova::controls::COLOR_BTNFACE);
  // Ink is a pixel with all three channels below 128. The same test is used on both pictures, so
  // the faint edges of smoothed letters are left out of both alike.
  auto dark = [](int r, int g, int b) { return r < 128 && g < 128 && b < 128; };
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 60);
  cairo_t* cr = cairo_create(surface);
  {
    // The context has a block of its own, so it is gone before the surface is flushed and read.
    mirova::controls::DrawContext dc(cr);
    dc.FillSolidRect({0, 0, 200, 60}, face);
    mirova::controls::LogFontW font;
    font.lfFaceName = u"Arial";
    // Face, height and weight have to follow the font of the slider's labels; otherwise the boxes
    // would differ although nothing was cut.
    font.lfHeight = mirova::utils::ScaleForDpi(12);
    font.lfWeight = mirova::controls::FW_NORMAL;
    dc.SelectFont(font);
    mfc::CRect at(10, 10, 190, 50);
    dc.DrawText(u"Noon", &at, mirova::controls::DT_LEFT | mirova::controls::DT_NOCLIP);
  }
  // Cairo may hold drawing back, so the pixels may be read directly only after a flush.
  cairo_surface_flush(surface);
  mfc::CRect expected;
  // Cairo chooses the length of a row in bytes, and it may be more than 200 * 4, so rows are found
  // by the stride and not by the width.
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) {
      // This format keeps each pixel as one 32-bit number with red in bits 16 to 23, so reading it
      // whole and shifting works with either byte order.
      const auto pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      if (!dark((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF)) continue;
      // Right and bottom lie one past the last dark pixel: (12, 20) alone gives 12, 20, 13, 21,
      // and (15, 18) widens that to 12, 18, 16, 21. The first pixel has to replace the empty box,
      // as its zeros would otherwise hold left and top at 0.
      expected = expected.IsRectEmpty() ? mfc::CRect(x, y, x + 1, y + 1)
                                        : mfc::CRect(std::min<int>(expected.left, x), std::min<int>(expected.top, y),
                                                     std::max<int>(expected.right, x + 1),
                                                     std::max<int>(expected.bottom, y + 1));
    }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // Without this, a font that drew nothing could match a slider that showed nothing.
  ASSERT_FALSE(expected.IsRectEmpty());

  // On the screen: the middle third under the channel holds all of it.
  const Picture picture =
      Import(gtktest::Backend()->GetXWindow(time->m_hWnd), place.width, place.height);
  ASSERT_EQ(picture.width, place.width);
  // For a channel from 10 to 130 the third is 40 and the columns 50 to 89 are searched, which
  // leaves out the thumb at the left end. The search starts at the channel's lower edge, so its
  // own colours are not taken for ink.
  const int third = channel.Width() / 3;
  mfc::CRect ink;
  for (int y = channel.bottom; y < picture.height; ++y)
    for (int x = channel.left + third; x < channel.right - third; ++x) {
      const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 3;
      if (!dark(picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2])) continue;
      ink = ink.IsRectEmpty() ? mfc::CRect(x, y, x + 1, y + 1)
                              : mfc::CRect(std::min<int>(ink.left, x), std::min<int>(ink.top, y),
                                           std::max<int>(ink.right, x + 1), std::max<int>(ink.bottom, y + 1));
    }
  EXPECT_EQ(ink.Size(), expected.Size()) << "the label at its natural size";
  // The bottom is one past the last dark row, so at least one clear row must remain under the
  // letters.
  EXPECT_LT(ink.bottom, place.height) << "above the slider's lower edge";
  EXPECT_NEAR((ink.left + ink.right) / 2, (channel.left + channel.right) / 2, 2);
}

TEST_F(MainFrameGuiTest, SceneTabsShowBelowTheView) {
  CVellomarModel model(true);
  ActiveModelScope scope(&model);
  for (const char16_t* name : {u"Plan", u"Front", u"Detail"}) model.GetPageList()->InsertPage(new CViewPage(name));
  frame->ShowPageTabs(true);
  Redraw();
  GtkWidget* client = gtktest::Backend()->GetClientWidget(frame->GetPageTabs().m_hWnd);
  GtkWidget* notebook = gtktest::FindOfType(client, GTK_TYPE_NOTEBOOK);
  ASSERT_NE(notebook, nullptr);
  ASSERT_TRUE(gtk_widget_get_mapped(notebook));
  EXPECT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook)), 3);
  // Pages count from 0, so 2 is Detail, the scene added last.
  EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook)), 2);
  const mfc::CRect tabs = Rect(frame->GetPageTabs());
  // LayOutFrame takes the status bar off the bottom first and then the tabs, so view, tabs and
  // status bar must meet edge to edge.
  EXPECT_EQ(Rect(view).bottom, tabs.top);
  EXPECT_EQ(tabs.bottom, Rect(frame->GetStatusBar()).top);
  GtkAllocation strip;
  gtk_widget_get_allocation(notebook, &strip);
  EXPECT_GT(strip.height, 10);

  // A click on the first tab selects it in the strip and tells the frame.
  GtkWidget* label = gtk_notebook_get_tab_label(GTK_NOTEBOOK(notebook),
                                                gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), 0));
  GtkAllocation place;
  gtk_widget_get_allocation(label, &place);
  gtktest::Click(gtktest::OnScreen(label, place.width / 2, place.height / 2));
  // Asks the frame's own tabs and not the notebook, so it passes only once the click has got
  // through to them.
  EXPECT_TRUE(gtktest::PumpUntil([&] { return frame->GetPageTabs().GetCurSel() == 0; }));
  // The model is local to this test and goes before TearDown destroys the frame, so the tabs are
  // emptied while its scenes still exist.
  frame->GetPageTabs().DeleteAllItems();
}

TEST_F(MainFrameGuiTest, WindowMenuOpenedByHandShowsTheTrays) {
  // The default tray and one more.
  ASSERT_EQ(frame->GetTrayManager().CreateTray(u"Tray 1", frame), 1);
  // Both names are read back from the manager and not repeated here, so the test holds whatever
  // names it settles on.
  const mirova_ustring trayName = frame->GetTrayManager().GetTrayName(1);
  const std::string defaultName = frame->GetTrayManager().GetTrayName(0).ToUtf8();
  Redraw();
  CViewerStatusBar& status = frame->GetStatusBar();
  status.SetPaneText(0, u"Ready");
  GtkWidget* menuBar = gtktest::FindOfType(Top(), GTK_TYPE_MENU_BAR);
  ASSERT_NE(menuBar, nullptr);
  GList* items = gtk_container_get_children(GTK_CONTAINER(menuBar));
  // The Window menu is the fourth item of the menu bar; a menu added before it would need another
  // index here.
  GtkWidget* windowItem = GTK_WIDGET(g_list_nth_data(items, 3));
  g_list_free(items);
  ASSERT_NE(windowItem, nullptr);
  GtkAllocation place;
  gtk_widget_get_allocation(windowItem, &place);
  gtktest::Click(gtktest::OnScreen(windowItem, place.width / 2, place.height / 2));
  GtkWidget* popup = gtk_menu_item_get_submenu(GTK_MENU_ITEM(windowItem));
  ASSERT_NE(popup, nullptr);
  // The sub-menu's widget can be had while it is still closed, so this waits until it is on the
  // screen before its entries are read.
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_get_mapped(popup) != FALSE; }));

  // The tray's sub-menu stands where the placeholder was.
  std::vector<std::string> labels;
  GList* entries = gtk_container_get_children(GTK_CONTAINER(popup));
  GtkWidget* trayItem = nullptr;
  GtkWidget* newTrayItem = nullptr;
  for (GList* at = entries; at != nullptr; at = at->next) {
    GtkWidget* entry = GTK_WIDGET(at->data);
    // An entry without a label, such as a separator, is kept as an empty string. The list
    // therefore matches the menu entry for entry, and the check below that one tray directly
    // follows the other would notice anything between them.
    GtkWidget* text = gtktest::FindOfType(entry, GTK_TYPE_LABEL);
    const std::string shown = text != nullptr ? gtk_label_get_text(GTK_LABEL(text)) : "";
    labels.push_back(shown);
    if (shown == trayName.ToUtf8()) trayItem = entry;
    if (shown == "New Tray") newTrayItem = entry;
  }
  g_list_free(entries);
  ASSERT_NE(trayItem, nullptr) << "menu: " << ::testing::PrintToString(labels);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), std::string("Tray Placeholder")), 0);
  const auto first = std::find(labels.begin(), labels.end(), defaultName);
  ASSERT_NE(first, labels.end());
  EXPECT_EQ(*(first + 1), trayName.ToUtf8()) << "one sub-menu per tray, in order";
  GtkWidget* traySub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(trayItem));
  ASSERT_NE(traySub, nullptr);
  GtkWidget* toggle = gtktest::FindOfType(traySub, GTK_TYPE_LABEL);
  ASSERT_NE(toggle, nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(toggle)), "Hide Tray");

  // The item under the pointer shows its prompt until the menu closes.
  ASSERT_NE(newTrayItem, nullptr);
  GtkAllocation itemPlace;
  gtk_widget_get_allocation(newTrayItem, &itemPlace);
  const mfc::CPoint over = gtktest::OnScreen(newTrayItem, itemPlace.width / 2, itemPlace.height / 2);
  gtktest::MovePointer(over.x, over.y);
  // The pane must show the part of the command's text before the newline; the part after it is the
  // entry's own label.
  EXPECT_TRUE(gtktest::PumpUntil([&] { return status.GetPaneText(0) == u"Make a new tray"; }, 200))
      << status.GetPaneText(0).ToUtf8();
  // Off the menu, onto the status bar (where no button lies), and closed.
  GtkWidget* statusWidget = gtktest::Backend()->GetClientWidget(status.m_hWnd);
  const mfc::CPoint below = gtktest::OnScreen(statusWidget, 20, 5);
  gtktest::MovePointer(below.x, below.y);
  gtktest::Settle();
  // The pointer has left the menu before it closes, so it does not end up over a button that would
  // set a prompt itself. Cancelling at the menu bar closes the open menu below it too.
  gtk_menu_shell_cancel(GTK_MENU_SHELL(menuBar));
  gtktest::Settle();
  EXPECT_TRUE(gtktest::PumpUntil([&] { return status.GetPaneText(0) == u"Ready"; }, 200))
      << status.GetPaneText(0).ToUtf8();
}

}  // namespace
