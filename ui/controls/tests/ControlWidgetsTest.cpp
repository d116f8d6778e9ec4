/*
 * Runs the controls as GTK widgets on an X display and checks what reaches the screen: pixels,
 * placement, fonts, focus and theme colours. Each test starts GTK first and is skipped without a
 * display. ShowOnScreen has to run the main loop before anything is read back, since mapping,
 * layout and drawing happen there. ExpectScreenEqualsCore then compares the window with the
 * control's own Paint on an image surface, while LayOutAgain repeats a layout so that signal
 * handlers can catch states that last only an instant.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "GtkStart.h"
#include "platform/display.h"
#include "ui/controls/button_st.h"
#include "ui/controls/label.h"
#include "ui/controls/gtk/control_widgets.h"
#include "ui/controls/gtk/tab_strip_widget.h"
#include "ui/controls/gtk/tool_bar_skin.h"
#include "ui/controls/status_bar_ex.h"
#include "ui/controls/tests/ControlPixels.h"
#include "ui/controls/title_tip.h"
#include "ui/controls/toolbar_slider_button.h"
#include "ui/framework/mfc_button.h"
#include "ui/framework/mfc_tool_bar.h"

namespace mirova::controls {
namespace {

using mfc::CRect;

// Runs the loop until the widget has been drawn on screen and nothing is pending.
bool ShowOnScreen(GtkWidget* widget) {
  // A blocking iteration returns only when a source fires, so this 10 ms timer keeps both loops
  // below from hanging on an idle display.
  const guint wake = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // Bounded, so a widget that never becomes drawable ends in a false result: about 20 seconds if
  // only the timer fires.
  for (int i = 0; i < 2000 && !gtk_widget_is_drawable(widget); ++i) gtk_main_iteration_do(TRUE);
  // Being drawable does not mean being drawn. These extra turns, about half a second when idle,
  // let queued layouts and paints reach the window.
  for (int i = 0; i < 50; ++i) gtk_main_iteration_do(TRUE);
  g_source_remove(wake);
  return gtk_widget_is_drawable(widget);
}

// The window laid out again a few times at the same place, as a status-bar
// prompt does each time the pointer enters a button.
void LayOutAgain(mfc::CWnd& window, const CRect& place, GtkWidget* client, GtkWidget* shown) {
  for (int pass = 0; pass < 5; ++pass) {
    // Moving a window to where it already is may change nothing by itself, so the resize queued
    // next forces a fresh layout, and running the loop carries it out before the next pass.
    window.MoveWindow(place);
    gtk_widget_queue_resize(client);
    ShowOnScreen(shown);
  }
}

// Every pixel of the widget on screen equals the core's drawing on an image surface.
void ExpectScreenEqualsCore(GtkWidget* widget, mfc::CWnd& window, const gtk::PaintArea::Painter& paint) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  mfc::CRect client;
  window.GetClientRect(&client);
  // The framework's idea of the client size and GTK's allocation must agree first, or the two
  // drawings would cover different areas and the pixel loop would tell nothing useful.
  ASSERT_EQ(client.Width(), allocation.width);
  ASSERT_EQ(client.Height(), allocation.height);
  // Copies the pixels from the window's origin, so the widget must fill its GDK window from (0,
  // 0). The pixbuf belongs to the caller and is released at the end.
  GdkPixbuf* shown = gdk_pixbuf_get_from_window(gtk_widget_get_window(widget), 0, 0, allocation.width,
                                                allocation.height);
  ASSERT_NE(shown, nullptr);
  testing::PixelSurface core(allocation.width, allocation.height);
  mfc::CDC dc = core.Dc(&window);
  paint(&dc);
  // A pixbuf may carry an alpha channel and padded rows, so both the pixel step and the row step
  // are asked for rather than assumed.
  const int channels = gdk_pixbuf_get_n_channels(shown);
  const int stride = gdk_pixbuf_get_rowstride(shown);
  const guchar* pixels = gdk_pixbuf_get_pixels(shown);
  int differing = 0;
  for (int y = 0; y < allocation.height; ++y)
    for (int x = 0; x < allocation.width; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      const COLORREF screen = p[0] | p[1] << 8 | p[2] << 16;
      // The counter moves only for pixels that differ. The first five are reported one by one and
      // the rest only counted, which keeps a wholly wrong picture from flooding the log.
      if (screen != core.At(x, y) && differing++ < 5) ADD_FAILURE() << x << "," << y << std::hex << " " << screen;
    }
  EXPECT_EQ(differing, 0);
  g_object_unref(shown);
}

TEST(ControlWidgetsTest, ARealisedButtonAndStatusBarShowTheCoresPixels) {
  if (testing::GtkStart() == nullptr) GTEST_SKIP() << "needs an X display";
  mfc::CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, u"Controls", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(40, 40, 340, 200),
                             nullptr, 0));
  CButtonST button;
  ASSERT_TRUE(button.Create(u"&Apply", mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(20, 20, 110, 46), &frame, 1));
  button.SetFlatLook(0);
  gtk::ButtonWidget buttonWidget(button);
  ASSERT_NE(buttonWidget.GetWidget(), nullptr);

  CStatusBarEx bar;
  ASSERT_TRUE(bar.Create(u"", mfc::WS_CHILD, CRect(0, 0, 300, 22), &frame, 2));
  const uint32_t ids[] = {1, 2, 3};
  // The three panes differ on purpose in style, width, text and background, so that the comparison
  // covers more than one way of drawing a pane.
  bar.SetPanes(ids, 3);
  bar.SetPaneInfo(1, 2, mfc::SBPS_NORMAL, 90);
  bar.SetPaneInfo(2, 3, mfc::SBPS_NOBORDERS | mfc::SBPS_POPOUT, 40);
  bar.SetPaneText(0, u"Ready");
  bar.SetPaneText(1, u"12 mm");
  bar.SetPaneBackground(2, 0x40C0FF);
  gtk::StatusBarWidget barWidget(bar, frame.m_hWnd, 22);
  ASSERT_NE(barWidget.GetWidget(), nullptr);

  ASSERT_TRUE(ShowOnScreen(buttonWidget.GetWidget()));
  ASSERT_TRUE(ShowOnScreen(barWidget.GetWidget()));
  // The lambda calls the control's Paint on the image surface, so any difference comes from the
  // way to the screen, not from a hand-written expectation.
  ExpectScreenEqualsCore(buttonWidget.GetWidget(), button, [&](mfc::CDC* dc) { button.Paint(dc); });
  ExpectScreenEqualsCore(barWidget.GetWidget(), bar, [&](mfc::CDC* dc) { bar.Paint(dc); });
  frame.DestroyWindow();
}

TEST(ControlWidgetsTest, AToolbarShowsItsDateAndTimeSlidersAtTheirButtonsWithTheCoresPixels) {
  ::mirova::gtk::GtkBackend* backend = testing::GtkStart();
  if (backend == nullptr) GTEST_SKIP() << "needs an X display";
  mfc::CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, u"Shadows", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(40, 40, 440, 160),
                             nullptr, 0));
  mfc::CMFCToolBar bar;
  ASSERT_TRUE(bar.CreateEx(&frame, mfc::TBSTYLE_FLAT, mfc::WS_CHILD | mfc::WS_VISIBLE | mfc::CBRS_TOP,
                           CRect(1, 1, 1, 1), 300));
  const uint32_t ids[] = {0x8101, 0x8102, 0x8103};
  ASSERT_TRUE(bar.SetButtons(ids, 3));
  CToolBarDateSliderButton date(0x8102);
  date.SetCtrlInfo(0x8102, CRect(0, 0, 130, 16), mfc::WS_CHILD | mfc::WS_VISIBLE);
  date.SetFontAndLabels(u"", u"J,F,M,A,M,J,J,A,S,O,N,D");
  date.SetDateInfo(365, 172, true);
  bar.ReplaceButton(0x8102, date);
  CToolBarTimeSliderButton time(0x8103);
  time.SetCtrlInfo(0x8103, CRect(0, 0, 130, 16), mfc::WS_CHILD | mfc::WS_VISIBLE);
  time.SetRange(360, 1200);
  time.SetPos(800);
  time.SetSelectionColor(0x00A0FF);
  bar.ReplaceButton(0x8103, time);

  // Index 0 keeps its plain button; 1 and 2 are the places of the two replaced ones. The buttons
  // are fetched from the bar, not taken from the local objects, because it is the bar's own that
  // must have a slider.
  for (int index : {1, 2}) {
    auto* button = mfc::DynamicDowncast<CToolBarGradientSliderButton>(bar.GetButton(index));
    ASSERT_NE(button, nullptr);
    CGradientSliderCtrl* slider = button->GetSlider();
    ASSERT_NE(slider, nullptr);
    GtkWidget* widget = backend->GetClientWidget(slider->m_hWnd);
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(ShowOnScreen(widget));
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    const CRect place = button->Rect();
    int x = 0, y = 0;
    // The allocation's own x and y need not be relative to the bar, so the widget's corner is
    // translated into the bar's client area, where the button's rectangle is measured.
    ASSERT_TRUE(gtk_widget_translate_coordinates(widget, backend->GetClientWidget(bar.m_hWnd), 0, 0, &x, &y));
    // The slider keeps the button's left, top and bottom but ends two pixels before its right
    // edge: a button from 30 to 160 has a slider from 30 to 158.
    EXPECT_EQ(CRect(x, y, x + allocation.width, y + allocation.height),
              CRect(place.left, place.top, place.right - 2, place.bottom))
        << "the slider at its button's place";
    ExpectScreenEqualsCore(widget, *slider, [&](mfc::CDC* dc) { slider->Paint(dc); });
  }
  frame.DestroyWindow();
}

// Laying the window out again (a status-bar prompt as the pointer enters a
// button moves the bars to where they are) leaves a bar's buttons shown where
// they were: a button hidden for an instant ends the pointer grab of a press
// on it, and the release after it clicks nothing.
TEST(ControlWidgetsTest, LayingABarOutAgainNeverHidesOrMovesItsButtons) {
  ::mirova::gtk::GtkBackend* backend = testing::GtkStart();
  if (backend == nullptr) GTEST_SKIP() << "needs an X display";
  mfc::CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, u"Styles", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(40, 40, 440, 160),
                             nullptr, 0));
  mfc::CMFCToolBar bar;
  ASSERT_TRUE(bar.CreateEx(&frame, mfc::TBSTYLE_FLAT, mfc::WS_CHILD | mfc::WS_VISIBLE | mfc::CBRS_TOP,
                           CRect(1, 1, 1, 1), 300));
  const uint32_t ids[] = {0x8101, 0x8102, 0x8103, 0x8104};
  ASSERT_TRUE(bar.SetButtons(ids, 4));
  const CRect place(0, 0, 380, 40);
  bar.MoveWindow(place);
  auto skin = std::make_unique<gtk::ToolBarSkin>(bar, frame.m_hWnd, false);
  GtkWidget* client = backend->GetClientWidget(bar.m_hWnd);
  ASSERT_NE(client, nullptr);
  // The list is a fresh copy and is freed here, but the widgets in it are borrowed. The first
  // child is taken as the button row, and the toolbar check below confirms it.
  GList* children = gtk_container_get_children(GTK_CONTAINER(client));
  ASSERT_NE(children, nullptr);
  GtkWidget* row = GTK_WIDGET(children->data);
  g_list_free(children);
  ASSERT_TRUE(GTK_IS_TOOLBAR(row));
  ASSERT_TRUE(ShowOnScreen(row));

  // The signal handlers write to these locals through raw pointers, so they have to be
  // disconnected before the locals go out of scope.
  int hidden = 0, moved = 0;
  std::vector<GtkAllocation> shown;
  for (int i = 0; i < gtk_toolbar_get_n_items(GTK_TOOLBAR(row)); ++i) {
    GtkWidget* item = GTK_WIDGET(gtk_toolbar_get_nth_item(GTK_TOOLBAR(row), i));
    // A button that does not fit is never mapped and so could never be hidden; the test would then
    // pass without having checked anything.
    ASSERT_TRUE(gtk_widget_get_mapped(item)) << "button " << i << " fits the bar";
    GtkAllocation allocation;
    gtk_widget_get_allocation(item, &allocation);
    shown.push_back(allocation);
    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    g_signal_connect(item, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer count) { ++*static_cast<int*>(count); }),
                     &hidden);
    // Despite the counter's name this catches a button squeezed below two pixels in either
    // direction, even if a later allocation restores it. Real moves are found by comparing x and
    // width after the loop.
    g_signal_connect(item, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* now, gpointer count) {
                       if (now->width < 2 || now->height < 2) ++*static_cast<int*>(count);
                     }), &moved);
  }
  // Five passes at the unchanged place; anything the handlers count from here on is a disturbance
  // the user would notice.
  LayOutAgain(bar, place, client, row);
  EXPECT_EQ(hidden, 0) << "buttons hidden while the bar was laid out again";
  EXPECT_EQ(moved, 0) << "buttons squeezed while the bar was laid out again";
  for (int i = 0; i < gtk_toolbar_get_n_items(GTK_TOOLBAR(row)); ++i) {
    GtkWidget* item = GTK_WIDGET(gtk_toolbar_get_nth_item(GTK_TOOLBAR(row), i));
    GtkAllocation allocation;
    gtk_widget_get_allocation(item, &allocation);
    EXPECT_TRUE(gtk_widget_get_mapped(item));
    EXPECT_EQ(allocation.x, shown[static_cast<size_t>(i)].x);
    EXPECT_EQ(allocation.width, shown[static_cast<size_t>(i)].width);
    // Disconnected before the teardown, which unmaps the buttons and would still call the
    // handlers.
    g_signal_handlers_disconnect_by_data(item, &hidden);
    g_signal_handlers_disconnect_by_data(item, &moved);
  }
  // The skin goes while its bar and frame still have their windows.
  skin.reset();
  frame.DestroyWindow();
}

// What fills a window's client area keeps the window's size while the
// window is laid out again: squeezed to its smallest for an instant, a paint
// area flickers and the tab strip's tabs are hidden, ending the grab of a
// press on one.
TEST(ControlWidgetsTest, LayingAWindowOutAgainNeverSqueezesWhatFillsIt) {
  ::mirova::gtk::GtkBackend* backend = testing::GtkStart();
  if (backend == nullptr) GTEST_SKIP() << "needs an X display";
  mfc::CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, u"Fills", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(40, 40, 440, 240),
                             nullptr, 0));
  // The filling's owner and its widget.
  using Filling = std::pair<std::shared_ptr<void>, GtkWidget*>;
  // Each maker returns the owner as a shared_ptr<void>, which still runs the right destructor, so
  // one loop can hold different widget types. The caller must keep the pair, since the widget
  // depends on its owner.
  const std::pair<const char*, std::function<Filling(mfc::HWND)>> cases[] = {
      {"a paint area",
       [](mfc::HWND window) {
         // The painter is empty because only the area's size and visibility are examined.
         auto area = std::make_shared<gtk::PaintArea>(window, [](mfc::CDC*) {});
         return Filling(area, area->GetWidget());
       }},
      {"a tab strip",
       [](mfc::HWND window) {
         auto strip = std::make_shared<gtk::TabStripWidget>(window, nullptr, nullptr);
         strip->SetTabs({{u"First", false}, {u"Second", true}}, 0);
         return Filling(strip, strip->GetWidget());
       }},
  };
  const CRect place(10, 10, 330, 90);
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    mfc::CWnd window;
    ASSERT_TRUE(window.Create({}, mfc::WS_CHILD | mfc::WS_VISIBLE, place, &frame, 1));
    const Filling filling = make(window.m_hWnd);
    GtkWidget* widget = filling.second;
    ASSERT_NE(widget, nullptr);
    GtkWidget* client = backend->GetClientWidget(window.m_hWnd);
    ASSERT_TRUE(ShowOnScreen(widget));
    GtkAllocation full;
    gtk_widget_get_allocation(widget, &full);
    // The filling must start at the full 320 by 80; otherwise the comparison in the handler would
    // have the wrong base.
    ASSERT_EQ(full.width, place.Width());
    ASSERT_EQ(full.height, place.Height());

    // Only the first member is given here; the two counters start at 0 from their initialisers.
    struct Watch {
      GtkAllocation full;
      int hidden = 0, resized = 0;
    } watch{full};
    g_signal_connect(widget, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       ++static_cast<Watch*>(data)->hidden;
                     }), &watch);
    g_signal_connect(widget, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* now, gpointer data) {
                       auto* watched = static_cast<Watch*>(data);
                       // Compared on every allocation, not just at the end, because a squeeze that
                       // is undone in the same layout leaves the final size correct.
                       if (now->width != watched->full.width || now->height != watched->full.height)
                         ++watched->resized;
                     }), &watch);
    LayOutAgain(window, place, client, widget);
    EXPECT_EQ(watch.hidden, 0) << "hidden while the window was laid out again";
    EXPECT_EQ(watch.resized, 0) << "given another size while the window was laid out again";
    EXPECT_TRUE(gtk_widget_get_mapped(widget));
    // The watch is declared after the filling and so destroyed before it; a handler left connected
    // could write to it when the widget is unmapped.
    g_signal_handlers_disconnect_by_data(widget, &watch);
    window.DestroyWindow();
  }
  frame.DestroyWindow();
}

}  // namespace
}  // namespace mirova::controls

namespace mirova::controls {
namespace {

// The pixels of the window darker than mid-grey.
int InkPixels(GtkWidget* widget) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  GdkPixbuf* shown = gdk_pixbuf_get_from_window(gtk_widget_get_window(widget), 0, 0, allocation.width,
                                                allocation.height);
  // A failed capture gives -1, which no real count can equal, and the caller's check for a
  // positive count then fails.
  if (shown == nullptr) return -1;
  int ink = 0;
  for (int y = 0; y < allocation.height; ++y)
    for (int x = 0; x < allocation.width; ++x) {
      const guchar* p = gdk_pixbuf_get_pixels(shown) + y * gdk_pixbuf_get_rowstride(shown) +
                        x * gdk_pixbuf_get_n_channels(shown);
      // The sum of the channels is compared with 384, so (100, 120, 150) at 370 is ink and (130,
      // 130, 130) at 390 is not. The pale edges of smoothed letters are left out.
      if (p[0] + p[1] + p[2] < 3 * 128) ++ink;
    }
  g_object_unref(shown);
  return ink;
}

// The font a label's attributes give its text.
PangoFontDescription* AttributeFont(GtkWidget* label) {
  // The caller frees the description. For a label without attributes it stays unset, which Pango
  // reads as normal weight and size 0.
  PangoFontDescription* font = pango_font_description_new();
  if (PangoAttrList* attributes = gtk_label_get_attributes(GTK_LABEL(label))) {
    // A new iterator stands on the first range of the text, so only the attributes in force at its
    // beginning are read.
    PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
    pango_attr_iterator_get_font(it, font, nullptr, nullptr);
    pango_attr_iterator_destroy(it);
  }
  return font;
}

TEST(ControlWidgetsTest, ALabelOnAStaticControlShowsItsFontSettings) {
  ::mirova::gtk::GtkBackend* backend = testing::GtkStart();
  if (backend == nullptr) GTEST_SKIP() << "needs an X display";
  mfc::CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, u"Labels", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(40, 40, 340, 160),
                             nullptr, 0));
  CLabel label;
  ASSERT_TRUE(label.CreateControl("STATIC", u"Name of the tray", mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(10, 10, 210, 40),
                                  &frame, 3));
  GtkWidget* text = backend->GetControlWidget(label.m_hWnd);
  ASSERT_TRUE(text != nullptr && GTK_IS_LABEL(text));
  // The label starts from the font its window shows.
  const LogFontW shown = label.GetLogFont();
  EXPECT_EQ(shown.lfWeight, FW_NORMAL);
  // A negative height follows the Windows convention for a character height in pixels, as opposed
  // to the height of the whole cell.
  EXPECT_LT(shown.lfHeight, 0);
  EXPECT_NE(shown, GetDefaultGuiFont());
  GtkWidget* window = backend->GetClientWidget(label.m_hWnd);
  ASSERT_TRUE(ShowOnScreen(window));
  // The baseline has to be taken before SetBold, in the same window with the same text, so that
  // only the weight can change the count.
  const int normalInk = InkPixels(window);
  ASSERT_GT(normalInk, 0);

  label.SetBold(true);
  ASSERT_TRUE(ShowOnScreen(window));
  PangoFontDescription* font = AttributeFont(text);
  EXPECT_EQ(pango_font_description_get_weight(font), PANGO_WEIGHT_BOLD);
  // Pango counts in units of 1/1024, so a height of -13 must come out as 13312.
  EXPECT_EQ(pango_font_description_get_size(font), -shown.lfHeight * PANGO_SCALE) << "the size stays the window's";
  pango_font_description_free(font);
  // Asks for more than a tenth extra ink, so slight changes in smoothing do not pass for bold: 500
  // pixels must become more than 550.
  EXPECT_GT(InkPixels(window), normalInk + normalInk / 10) << "bold strokes are wider";
  frame.DestroyWindow();
}

TEST(ControlWidgetsTest, AShownTitleTipSitsAtItsOriginWithoutTakingTheFocus) {
  if (testing::GtkStart() == nullptr) GTEST_SKIP() << "needs an X display";
  mfc::CWnd view;
  ASSERT_TRUE(view.CreateEx(0, u"View", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(60, 60, 460, 360), nullptr, 0));
  CTitleTip tip;
  ASSERT_TRUE(tip.CreateTipWindow(&view));
  gtk::TitleTipWidget widget(tip);
  ASSERT_NE(widget.GetWidget(), nullptr);
  // The view takes the focus before the tip appears, so that the checks below can tell whether
  // showing the tip moved it.
  view.SetFocus();
  tip.SetOffset(5, 0);
  tip.SetLines(u"Edge\nLength 12 mm");
  tip.ArmAt({150, 120});
  ASSERT_TRUE(tip.IsWindowVisible());
  ASSERT_TRUE(ShowOnScreen(widget.GetWidget()));

  GtkWidget* toplevel = gtk_widget_get_toplevel(widget.GetWidget());
  int x = 0, y = 0;
  // The origin is in root window coordinates. The armed point (150, 120) plus the offset (5, 0)
  // gives (155, 120), without the view's own position of (60, 60) being added.
  gdk_window_get_origin(gtk_widget_get_window(toplevel), &x, &y);
  EXPECT_EQ(x, 155);
  EXPECT_EQ(y, 120);
  ::Window focus = 0;
  int revert = 0;
  // The focus is checked at three levels: the X server's focus window, GTK's record for the
  // toplevel, and the framework's focus window, which must still be the view.
  XGetInputFocus(gdk_x11_get_default_xdisplay(), &focus, &revert);
  EXPECT_NE(focus, GDK_WINDOW_XID(gtk_widget_get_window(toplevel)));
  EXPECT_FALSE(gtk_window_has_toplevel_focus(GTK_WINDOW(toplevel)));
  EXPECT_EQ(mfc::CWnd::GetFocus(), &view);

  const CRect rect = tip.GetTipRect();
  GdkPixbuf* shown = gdk_pixbuf_get_from_window(gtk_widget_get_window(widget.GetWidget()), 0, 0, rect.Width(),
                                                rect.Height());
  ASSERT_NE(shown, nullptr);
  const int channels = gdk_pixbuf_get_n_channels(shown);
  const int stride = gdk_pixbuf_get_rowstride(shown);
  const guchar* pixels = gdk_pixbuf_get_pixels(shown);
  const COLORREF background = GetSysColor(COLOR_INFOBK);
  const int lineHeight = tip.MeasureLines().cy;
  // Both start past the far edges, so a tip without any ink keeps its full width as inkLeft and
  // fails the upper limit below.
  int inkLeft = rect.Width(), inkTop = rect.Height();
  // The outermost row and columns are left out, but row and column 1 are scanned, so text that
  // starts too early is caught by the lower limits.
  for (int py = 1; py < 2 + lineHeight; ++py)
    for (int px = 1; px < rect.Width() - 1; ++px) {
      const guchar* p = pixels + py * stride + px * channels;
      if (static_cast<COLORREF>(p[0] | p[1] << 8 | p[2] << 16) == background) continue;
      inkLeft = std::min(inkLeft, px);
      inkTop = std::min(inkTop, py);
    }
  g_object_unref(shown);
  // The first line's box starts at (2, 2); its ink a pixel or two inside.
  EXPECT_GE(inkLeft, 2);
  EXPECT_LE(inkLeft, 4);
  EXPECT_GE(inkTop, 2);
  tip.Dismiss(true);
  view.DestroyWindow();
}

TEST(ControlWidgetsTest, TheThemesColoursReachTheSystemColoursAndTheFrameworksButtons) {
  if (testing::GtkStart() == nullptr) GTEST_SKIP() << "needs an X display";
  // The display keeps its window colours once read: read before the change.
  const uint32_t windowBefore = platform::WindowBackgroundColor();
  const uint32_t textBefore = platform::WindowTextColor();
  // The stand-alone provider defines only named colours, each with three different channels, so a
  // swapped red and blue would show in the results.
  GtkCssProvider* theme = gtk_css_provider_new();
  ASSERT_TRUE(gtk_css_provider_load_from_data(theme,
                                              "@define-color theme_bg_color #204060;"
                                              "@define-color theme_fg_color #e0d0c0;"
                                              "@define-color theme_base_color #0a1b2c;"
                                              "@define-color theme_text_color #f0e0d1;"
                                              "@define-color borders #102030;",
                                              -1, nullptr));
  // User priority ranks above the theme's own, so these definitions win whichever theme is
  // installed.
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(theme),
                                            GTK_STYLE_PROVIDER_PRIORITY_USER);
  // The colours are copied at this call, so it has to follow the provider's installation, and
  // again its removal.
  gtk::FollowThemeColors();
  // CSS writes red first while a COLORREF keeps red in the lowest byte, so #0a1b2c is expected as
  // 0x2C1B0A.
  EXPECT_EQ(platform::WindowBackgroundColor(), 0x2C1B0Au) << "the views' background follows the theme";
  EXPECT_EQ(platform::WindowTextColor(), 0xD1E0F0u);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0x604020u);
  const mfc::ButtonColors& colors = mfc::GetButtonColors();
  EXPECT_EQ(colors.face, 0x604020u);
  EXPECT_EQ(colors.text, 0xC0D0E0u);
  EXPECT_EQ(colors.shadow, 0x302010u);
  // Each channel two fifths of the way to white: 0x20 → 0x79, 0x40 → 0x8C, 0x60 → 0x9F.
  EXPECT_EQ(colors.hover, 0x9F8C79u);
  mfc::CMFCButton button;
  EXPECT_EQ(button.GetFaceColor(), 0x604020u) << "a button made now takes the theme's face";

  // Removed while the test still holds its own reference; the unref after it gives that one up.
  gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(theme));
  g_object_unref(theme);
  gtk::FollowThemeColors();
  EXPECT_EQ(platform::WindowBackgroundColor(), windowBefore) << "and back";
  EXPECT_EQ(platform::WindowTextColor(), textBefore);
  // System and button colours are shared by the whole process, so both are put back for the tests
  // that run after this one.
  ResetSysColors();
  mfc::SetButtonColors({});
}

}  // namespace
}  // namespace mirova::controls
