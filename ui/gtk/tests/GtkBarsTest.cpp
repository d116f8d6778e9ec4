/*
 * Checks the GTK tool bars, status bar, menu bar layout and cursors on a real frame window that
 * the fixture creates for each test. Commands travel from a tool button through the frame's
 * message map into its log; states travel back, from the frame's update handlers to the GTK items,
 * during idle work or when UpdateCommandStates is called. Pictures go into a shared list, so a
 * test keeps the index Add gave it instead of assuming one. Sizes and colours are read from GTK
 * itself, which is why those tests pump the loop until the widgets are mapped before they measure.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "ui/framework/cmd_ui.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/menu.h"
#include "ui/gtk/gtk_cursors.h"
#include "ui/gtk/status_bar_widget.h"
#include "ui/gtk/tests/GtkTestSupport.h"
#include "ui/gtk/tool_bar_widget.h"

namespace mirova::gtk {
namespace {

using namespace mfc;
using testing::Backend;
using testing::PumpUntil;

constexpr uint32_t kOrbit = 301, kPan = 302, kGridButton = 303, kSlider = 304;

class BarFrame : public CFrameWnd {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  std::vector<std::string> log;
  // Handed to SetCheck as it is: 0 is off, 1 is on, 2 is indeterminate. A change shows on the bar
  // after its next update.
  int gridCheck = 1;
  void OnOrbit() { log.push_back("orbit"); }
  void OnGrid() { log.push_back("grid"); }
  // Gives kPan a command handler, so that it is OnUpdatePan that disables the button and not the
  // lack of a handler.
  void OnAny() {}
  void OnUpdatePan(CCmdUI* ui) { ui->Enable(false); }
  void OnUpdateGrid(CCmdUI* ui) { ui->SetCheck(gridCheck); }
  // In MFC a frame deletes itself here. This one is a member of the fixture, so that must not
  // happen.
  void PostNcDestroy() override {}
};

// kSlider has no entry at all, which is what greys its item in the first test. kOrbit has a
// command handler but no updater, and that is enough to keep it enabled.
MIROVA_BEGIN_MESSAGE_MAP(BarFrame, CFrameWnd)
MIROVA_ON_COMMAND(kOrbit, OnOrbit)
MIROVA_ON_COMMAND(kPan, OnAny)
MIROVA_ON_COMMAND(kGridButton, OnGrid)
MIROVA_ON_UPDATE_COMMAND_UI(kPan, OnUpdatePan)
MIROVA_ON_UPDATE_COMMAND_UI(kGridButton, OnUpdateGrid)
MIROVA_END_MESSAGE_MAP()

RgbaImage Solid(int size, uint8_t red) {
  RgbaImage image;
  image.width = image.height = size;
  // Four bytes a pixel, red first and alpha last, fully opaque: Solid(16, 200) holds 256 pixels in
  // 1024 bytes.
  for (int i = 0; i < size * size; ++i) image.pixels.insert(image.pixels.end(), {red, 0, 0, 255});
  return image;
}

// The colour at a point of a widget drawn into an image surface, packed 0x00BBGGRR.
uint32_t DrawnColour(GtkWidget* widget, int x, int y) {
  // x and y count from the widget's own top left corner and must lie inside its allocation,
  // because they index the pixel memory directly.
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, a.width, a.height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  // Cairo may still hold drawing back; the flush makes the memory current before it is read.
  cairo_surface_flush(surface);
  // The stride is in bytes and can be larger than four times the width, so the row is found on the
  // byte pointer before the cast to 32-bit pixels.
  const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  const uint32_t argb = reinterpret_cast<const uint32_t*>(row)[x];
  cairo_surface_destroy(surface);
  // A cairo pixel is 0xAARRGGBB, so red and blue change places and alpha is dropped: 0xFF996633
  // gives 0x99 | 0x6600 | 0x330000 = 0x00336699.
  return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}

// The frame is created but left hidden, so a test can add its bars first and show it when they are
// filled.
class GtkBarsTest : public testing::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    // A skip in the base class returns from that function alone, so it has to be asked for here
    // before a window is made.
    if (IsSkipped()) return;
    ASSERT_TRUE(frame.CreateEx(0, u"Bars", WS_OVERLAPPEDWINDOW, {40, 40, 640, 440}, nullptr, 1));
  }
  void TearDown() override {
    if (frame.m_hWnd != nullptr) frame.DestroyWindow();
  }
  BarFrame frame;
};

TEST_F(GtkBarsTest, ToolbarButtonsFollowUpdateHandlersAndIconSize) {
  ToolBarImages& images = ToolBarImages::Shared();
  // One index stands for a small and a large picture, each with a disabled version of its own.
  const int image = images.Add(Solid(16, 200), Solid(16, 100), Solid(32, 200), Solid(32, 100));
  ASSERT_GE(image, 0);
  EXPECT_EQ(images.Add(Solid(16, 1), RgbaImage{}, Solid(32, 1), Solid(32, 1)), -1);  // a set would go short

  ToolBarWidget bar(frame.m_hWnd, ToolBarWidget::kTopRow);
  // The part of the text after the newline is the short name that the tooltip shows; a text
  // without a newline, such as Pan, serves as its own short name. Picture -1 means none.
  bar.SetButtons({{kOrbit, image, u"Orbit the camera\nOrbit", false},
                  {0, -1, {}, false},
                  {kPan, image, u"Pan", false},
                  {kGridButton, image, u"Show the grid\nGrid", true},
                  {kSlider, -1, u"Shadows", false}});
  GtkWidget* scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 10, 1);
  // The hosted widget becomes the child of the item with that id, so an id the bar does not have,
  // such as 999, is refused.
  EXPECT_TRUE(bar.HostWidget(kSlider, scale));
  EXPECT_FALSE(bar.HostWidget(999, gtk_label_new("x")));
  EXPECT_EQ(gtk_widget_get_parent(scale), bar.GetItem(kSlider));

  std::vector<utils::mirova_ustring> prompts;
  bar.SetPromptHandler([&](const utils::mirova_ustring& text) { prompts.push_back(text); });
  frame.ShowWindow(SW_SHOW);
  // The loop's idle work after a message brings the states up to date; a
  // timer ends the loop once idle work has run (counted by an updater of
  // the test's own, which runs after the bar's).
  static int idleRuns;
  // Reset here because a static keeps its count when the test is repeated in one process. It is
  // static so that the timer's lambda can reach it without a capture.
  idleRuns = 0;
  Backend()->AddIdleUpdater(&idleRuns, [] { ++idleRuns; });
  frame.PostMessage(WM_NULL);
  // Fires again and again until idle work has been counted, so the loop cannot end before the
  // states are up to date. Killing the timer before quitting keeps it from posting another quit
  // into a later loop.
  mfc::SetTimer(nullptr, 0, 10, [](HWND, uint32_t, UINT_PTR id, uint32_t) {
    if (idleRuns == 0) return;
    mfc::KillTimer(nullptr, id);
    Backend()->PostQuitMessage(0);
  });
  Backend()->RunMessageLoop();
  Backend()->RemoveIdleUpdater(&idleRuns);
  EXPECT_TRUE(gtk_widget_get_sensitive(bar.GetItem(kOrbit)));
  EXPECT_FALSE(gtk_widget_get_sensitive(bar.GetItem(kPan)));
  EXPECT_FALSE(gtk_widget_get_sensitive(bar.GetItem(kSlider)));  // no handler takes it
  EXPECT_TRUE(gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(bar.GetItem(kGridButton))));
  EXPECT_TRUE(frame.log.empty());  // showing a check state is not a click
  // GTK returns a copy of the text here, which the caller must free.
  gchar* tooltip = gtk_widget_get_tooltip_text(bar.GetItem(kOrbit));
  EXPECT_STREQ(tooltip, "Orbit");
  g_free(tooltip);

  GtkWidget* icon = gtk_tool_button_get_icon_widget(GTK_TOOL_BUTTON(bar.GetItem(kPan)));
  // Pan is disabled by now, so its icon has to be the very pixbuf of the disabled list; the
  // pointers are compared, not the pixels.
  EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(icon)), images.Get(ToolBarImages::kSmallDisabled, image));
  // The icon widget fetched above is used again below: a change of size must put another picture
  // into it, not leave it with the old one.
  bar.SetLargeIcons(true);
  EXPECT_EQ(gdk_pixbuf_get_width(gtk_image_get_pixbuf(GTK_IMAGE(icon))), 32);
  EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(icon)), images.Get(ToolBarImages::kLargeDisabled, image));

  // The tool item is just a container, and the real button is its child.
  gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(bar.GetItem(kOrbit)))));
  GtkWidget* gridButton = gtk_bin_get_child(GTK_BIN(bar.GetItem(kGridButton)));
  EXPECT_FALSE(gtk_toggle_button_get_inconsistent(GTK_TOGGLE_BUTTON(gridButton)));
  // Indeterminate shows mixed, not pressed.
  frame.gridCheck = 2;
  bar.UpdateCommandStates();
  EXPECT_FALSE(gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(bar.GetItem(kGridButton))));
  EXPECT_TRUE(gtk_toggle_button_get_inconsistent(GTK_TOGGLE_BUTTON(gridButton)));
  frame.gridCheck = 0;
  bar.UpdateCommandStates();
  EXPECT_FALSE(gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(bar.GetItem(kGridButton))));
  // GTK keeps the mixed look in a flag apart from the active state, so going from 2 to 0 has to
  // clear that flag too.
  EXPECT_FALSE(gtk_toggle_button_get_inconsistent(GTK_TOGGLE_BUTTON(gridButton)));
  // Only the real click is logged. The two state changes set the toggle from code, and neither may
  // come back as a grid command.
  EXPECT_EQ(frame.log, (std::vector<std::string>{"orbit"}));

  bar.Show(false);
  EXPECT_FALSE(bar.IsVisible());
  EXPECT_EQ(ToolBarWidget::SplitText(u"Orbit the camera\nOrbit").first, u"Orbit the camera");
  EXPECT_EQ(ToolBarWidget::SplitText(u"Pan").second, u"Pan");
}

// A bar too short for its buttons lists the rest in its overflow menu: each
// entry names its button (a bare check box tells the user nothing) and
// runs its command, while the bar itself still shows pictures alone.
TEST_F(GtkBarsTest, TheOverflowMenuNamesTheButtonsThatDoNotFit) {
  const int image = ToolBarImages::Shared().Add(Solid(16, 200), Solid(16, 100), Solid(32, 200), Solid(32, 100));
  ASSERT_GE(image, 0);
  for (const ToolBarWidget::Placement placement : {ToolBarWidget::kLeftColumn, ToolBarWidget::kTopRow}) {
    SCOPED_TRACE(placement == ToolBarWidget::kLeftColumn ? "left column" : "top row");
    ToolBarWidget bar(frame.m_hWnd, placement);
    bar.SetButtons({{kOrbit, image, u"Orbit the camera\nOrbit", false}, {kGridButton, image, u"Show the grid\nGrid", true}});
    frame.ShowWindow(SW_SHOW);
    // Waiting for the button to be mapped gives the label check below its meaning, since before
    // that no label would be mapped either.
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(bar.GetItem(kOrbit)); }));
    for (uint32_t id : {kOrbit, kGridButton}) {
      GtkWidget* label = testing::FindOfType(bar.GetItem(id), GTK_TYPE_LABEL);
      EXPECT_TRUE(label == nullptr || !gtk_widget_get_mapped(label)) << "a name shown on the bar";
    }
    // Asks the item for the entry GTK would place in the overflow menu, so the bar need not really
    // be made too short.
    GtkWidget* orbit = gtk_tool_item_retrieve_proxy_menu_item(GTK_TOOL_ITEM(bar.GetItem(kOrbit)));
    GtkWidget* grid = gtk_tool_item_retrieve_proxy_menu_item(GTK_TOOL_ITEM(bar.GetItem(kGridButton)));
    ASSERT_NE(orbit, nullptr);
    ASSERT_NE(grid, nullptr);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(orbit)), "Orbit");
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(grid)), "Grid");
    frame.log.clear();
    // The entry belongs to a check button. If the toggle bounced between entry and button, the
    // command would be logged twice.
    gtk_menu_item_activate(GTK_MENU_ITEM(grid));
    EXPECT_EQ(frame.log, (std::vector<std::string>{"grid"}));
    frame.ShowWindow(SW_HIDE);
  }
}

TEST_F(GtkBarsTest, StatusPanesShowTheirWidthsAndColours) {
  StatusBarWidget status(frame.m_hWnd);
  status.SetPaneCount(3);
  status.SetPaneWidth(1, 120);
  status.SetPaneWidth(2, 60);
  status.SetPaneBackground(1, 0x00336699);  // red 0x99, green 0x66, blue 0x33
  status.SetPaneBackground(2, 0x000000FF);
  status.SetPaneBorder(2, true);
  status.SetPaneText(0, u"Ready");
  status.SetPaneText(1, u"1:100");
  status.SetPaneRightAligned(1, true);
  status.SetMinHeight(24);
  status.SetFontSize(11);
  // With three panes the valid indexes are 0 to 2; a text for any other must be dropped without
  // harm to the rest.
  status.SetPaneText(7, u"ignored");
  EXPECT_EQ(status.GetPaneText(0), u"Ready");
  frame.ShowWindow(SW_SHOW);
  GtkWidget* first = status.GetPaneWidget(0);
  // GTK reports a width of 1 until the first layout, so a larger width shows that the allocations
  // below are real.
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(first) && gtk_widget_get_allocated_width(first) > 1; }));

  GtkAllocation bar, panes[3];
  gtk_widget_get_allocation(status.GetWidget(), &bar);
  for (int i = 0; i < 3; ++i) gtk_widget_get_allocation(status.GetPaneWidget(i), &panes[i]);
  EXPECT_GE(bar.height, 24);
  EXPECT_EQ(panes[1].width, 120);
  EXPECT_EQ(panes[2].width, 60);
  // 600 - 120 - 60 leaves 420 at most; the limit of 300 allows for borders and spacing.
  EXPECT_GT(panes[0].width, 300);  // pane 0 stretches over the rest of the 600 pixels
  // The text is aligned to the right, so a point 3 pixels from the left edge shows the bare
  // background.
  EXPECT_EQ(DrawnColour(status.GetPaneWidget(1), 3, panes[1].height / 2), 0x00336699u);
  EXPECT_EQ(DrawnColour(status.GetPaneWidget(2), 30, panes[2].height / 2), 0x000000FFu);
  EXPECT_NE(DrawnColour(status.GetPaneWidget(2), 0, 0), 0x000000FFu);  // the border

  GtkWidget* label = gtk_bin_get_child(GTK_BIN(status.GetPaneWidget(1)));
  PangoFontDescription* font = nullptr;
  gtk_style_context_get(gtk_widget_get_style_context(label), gtk_widget_get_state_flags(label), "font", &font,
                        nullptr);
  ASSERT_NE(font, nullptr);
  // 11 pixels are 8.25 points, and Pango counts 1024 units to a point: 11 * 1024 * 3 / 4 = 8448.
  EXPECT_EQ(pango_font_description_get_size(font), 11 * PANGO_SCALE * 3 / 4);  // CSS pixels are 3/4 of a point
  pango_font_description_free(font);
}

TEST_F(GtkBarsTest, FrameShowsMenuBarToolbarsAndStatusBarAroundTheClientArea) {
  CMenu menu;
  menu.AppendSubMenu(u"&File")->AppendMenu(MF_STRING, kOrbit, u"&Orbit");
  frame.SetMenu(&menu);
  ToolBarWidget top(frame.m_hWnd, ToolBarWidget::kTopRow);
  ToolBarWidget left(frame.m_hWnd, ToolBarWidget::kLeftColumn);
  top.SetButtons({{kOrbit, -1, u"Orbit", false}});
  left.SetButtons({{kPan, -1, u"Pan", false}});
  StatusBarWidget status(frame.m_hWnd);
  status.SetPaneCount(2);
  frame.ShowWindow(SW_SHOW);
  GtkWidget* client = Backend()->GetClientWidget(frame.m_hWnd);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(client) && gtk_widget_get_mapped(status.GetWidget()); }));

  // Allocations can be relative to different GDK windows, so each origin is moved into the
  // toplevel's coordinates before they are compared.
  auto inToplevel = [&](GtkWidget* widget) {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, Backend()->GetToplevelWidget(frame.m_hWnd), 0, 0, &x, &y);
    return CPoint(x, y);
  };
  const CPoint clientAt = inToplevel(client), topAt = inToplevel(top.GetWidget()),
               leftAt = inToplevel(left.GetWidget()), statusAt = inToplevel(status.GetWidget());
  EXPECT_LT(topAt.y, clientAt.y);
  EXPECT_LT(leftAt.x, clientAt.x);
  EXPECT_GT(statusAt.y, clientAt.y);
  CRect rect;
  frame.GetClientRect(&rect);
  // The client rectangle must match the client widget alone, without the space that the menu and
  // the bars take.
  EXPECT_EQ(rect.Width(), gtk_widget_get_allocated_width(client));
  EXPECT_EQ(rect.Height(), gtk_widget_get_allocated_height(client));
  // The menu is a local and dies before the fixture destroys the frame, so the frame has to let go
  // of it first.
  frame.SetMenu(nullptr);
}

TEST_F(GtkBarsTest, CursorsByNameAndFromPictures) {
  EXPECT_GT(GtkCursors::DefaultCursorSize(), 0);
  HCURSOR arrow = GtkCursors::LoadSystemCursor("default");
  ASSERT_NE(arrow, nullptr);
  const int size = GtkCursors::DefaultCursorSize();
  // The hot spot is scaled from a 32-pixel grid with integer division: size 32 gives (5, 9), size
  // 24 gives (3, 6).
  HCURSOR picture = GtkCursors::CreateImageCursor(Solid(size, 255), 5 * size / 32, 9 * size / 32);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(GtkCursors::CreateImageCursor(RgbaImage{}, 0, 0), nullptr);
  // The handle is the GdkCursor pointer itself, which allows the comparison with the window's
  // cursor below.
  auto* cursor = reinterpret_cast<GdkCursor*>(picture);

  frame.ShowWindow(SW_SHOW);
  GtkWidget* client = Backend()->GetClientWidget(frame.m_hWnd);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(client); }));
  // The pointer is put over the client area first, because the cursor is then looked up on that
  // widget's GDK window.
  CPoint inside(10, 10);
  frame.ClientToScreen(&inside);
  testing::MovePointer(inside.x, inside.y);
  testing::Settle();
  // SetCursor returns the cursor it replaces, which is put back at the end.
  HCURSOR before = SetCursor(picture);
  EXPECT_EQ(GetCursor(), picture);
  EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(client)), cursor);
  SetCursor(before);
}

}  // namespace
}  // namespace mirova::gtk
