// The window extras on GTK: the scroll bar worked with the pointer, tool tips on hover, the menu font, static bitmaps and typing into rich text.
#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/framework/control_state.h"
#include "ui/framework/controls.h"
#include "ui/framework/message_box.h"
#include "ui/framework/tool_tips.h"
#include "ui/gtk/tests/GtkTestSupport.h"

// Last: Xlib's macros (None, Status) stay out of the headers above.
#include <gdk/gdkx.h>

namespace mirova::gtk {
namespace {

using namespace mfc;
using testing::Backend;
using utils::mirova_ustring;

constexpr uint32_t kTipButton = 51, kPicture = 52, kRichNotes = 53;

// Follows its bar as a program does: the thumb goes where the user put it.
class ScrolledPanel : public CWnd {
 public:
  std::vector<uint32_t> codes;
  std::vector<int> sizes;
  void OnVScroll(uint32_t code, uint32_t position, CWnd*) override {
    codes.push_back(code);
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) SetScrollPos(SB_VERT, static_cast<int>(position));
  }
  void OnSize(uint32_t, int cx, int) override { sizes.push_back(cx); }
};

class ExtrasParent : public CWnd {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  int changes = 0;
  void OnNeedText(uint32_t, NMHDR* header, LRESULT* result) {
    std::u16string text = u"Runs the long command: ";
    while (text.size() < 120) text += u'z';
    SetToolTipText(reinterpret_cast<NMTTDISPINFO*>(header), mirova_ustring(text));
    *result = 0;
  }
  void OnNotesChange() { ++changes; }
};
MIROVA_BEGIN_MESSAGE_MAP(ExtrasParent, CWnd)
  MIROVA_ON_NOTIFY_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, OnNeedText)
  MIROVA_ON_EN_CHANGE(kRichNotes, OnNotesChange)
MIROVA_END_MESSAGE_MAP()

class GtkWindowExtrasTest : public testing::GtkTest {};

TEST_F(GtkWindowExtrasTest, ScrollBarSitsAtTheRightAndReportsThePointersWork) {
  ExtrasParent parent;
  ASSERT_TRUE(parent.Create(u"Scrolling", WS_OVERLAPPEDWINDOW, {60, 60, 460, 360}, nullptr, 0));
  ScrolledPanel panel;
  ASSERT_TRUE(panel.Create(u"", WS_CHILD | WS_VISIBLE, {10, 10, 210, 160}, &parent, 1));
  ASSERT_TRUE(testing::ShowAndFocus(parent));
  panel.sizes.clear();
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMax = 599;
  info.nPage = 150;
  panel.SetScrollInfo(SB_VERT, info);
  GtkWidget* bar = Backend()->GetScrollBarWidget(panel.m_hWnd);
  ASSERT_NE(bar, nullptr);
  testing::Settle();
  GtkAllocation a;
  gtk_widget_get_allocation(bar, &a);
  CRect client;
  panel.GetClientRect(&client);
  EXPECT_GT(a.width, 0);
  EXPECT_EQ(client.Width(), 200 - a.width);
  EXPECT_EQ(a.x, client.Width());
  EXPECT_EQ(a.height, 150);
  EXPECT_EQ(panel.sizes, std::vector<int>{client.Width()});

  // The window laid out again (a status-bar prompt as the pointer moves, in
  // the middle of a drag of the thumb) leaves the bar where it is: first
  // put at the client area's left at its smallest, it would jump there and back.
  struct Watch {
    GtkAllocation place;
    int moved = 0;
  } watch{a};
  g_signal_connect(bar, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* now, gpointer data) {
                     auto* watched = static_cast<Watch*>(data);
                     if (now->x != watched->place.x || now->height != watched->place.height) ++watched->moved;
                   }), &watch);
  for (int pass = 0; pass < 5; ++pass) {
    panel.MoveWindow(CRect(10, 10, 210, 160));
    gtk_widget_queue_resize(Backend()->GetClientWidget(panel.m_hWnd));
    testing::PumpUntil([] { return false; }, 20);
  }
  EXPECT_EQ(watch.moved, 0) << "the bar moved while its window was laid out again";
  g_signal_handlers_disconnect_by_data(bar, &watch);

  // A press low in the trough takes the thumb there; the release ends it.
  testing::Click(testing::OnScreen(bar, a.width / 2, a.height - 4));
  ASSERT_TRUE(testing::PumpUntil([&] { return !panel.codes.empty() && panel.codes.back() == SB_ENDSCROLL; }, 300));
  ASSERT_GE(panel.codes.size(), 3u);
  EXPECT_EQ(panel.codes.front(), SB_THUMBTRACK);
  EXPECT_EQ(panel.codes[panel.codes.size() - 2], SB_THUMBPOSITION);
  EXPECT_GT(panel.GetScrollPos(SB_VERT), 300);
  EXPECT_LE(panel.GetScrollPos(SB_VERT), 450);
  EXPECT_EQ(gtk_range_get_value(GTK_RANGE(bar)), panel.GetScrollPos(SB_VERT));

  info.fMask = SIF_PAGE;
  info.nPage = 600;  // everything fits: the bar goes and the client area is whole again
  panel.SetScrollInfo(SB_VERT, info);
  EXPECT_EQ(Backend()->GetScrollBarWidget(panel.m_hWnd), nullptr);
  panel.GetClientRect(&client);
  EXPECT_EQ(client.Width(), 200);
  parent.DestroyWindow();
}

// The label text anywhere inside a widget tree.
std::string LabelText(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  std::string found;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* at = children; at != nullptr && found.empty(); at = at->next) found = LabelText(GTK_WIDGET(at->data));
    g_list_free(children);
  }
  return found;
}

std::string ShownToolTip() {
  std::string text;
  GList* tops = gtk_window_list_toplevels();
  for (GList* at = tops; at != nullptr && text.empty(); at = at->next) {
    GtkWindow* window = GTK_WINDOW(at->data);
    if (gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_TOOLTIP && gtk_widget_get_visible(GTK_WIDGET(window)))
      text = LabelText(GTK_WIDGET(window));
  }
  g_list_free(tops);
  return text;
}

// The message box on the screen now, or null.
GtkWidget* ShownMessageBox() {
  GtkWidget* box = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* at = tops; at != nullptr; at = at->next)
    if (GTK_IS_MESSAGE_DIALOG(at->data) && gtk_widget_get_mapped(GTK_WIDGET(at->data))) box = GTK_WIDGET(at->data);
  g_list_free(tops);
  return box;
}

TEST_F(GtkWindowExtrasTest, HoverShowsTheTipTheWindowGivesCutToSeventyNineCharacters) {
  ExtrasParent parent;
  ASSERT_TRUE(parent.Create(u"Tips", WS_OVERLAPPEDWINDOW, {80, 80, 380, 280}, nullptr, 0));
  CButton button;
  ASSERT_TRUE(button.CreateControl("BUTTON", u"Run", WS_CHILD | WS_VISIBLE, {20, 20, 120, 50}, &parent, kTipButton));
  parent.EnableToolTips();
  ASSERT_TRUE(testing::ShowAndFocus(parent));
  const CPoint over = testing::OnScreen(Backend()->GetControlWidget(button.m_hWnd), 50, 15);
  testing::MovePointer(over.x - 3, over.y);
  testing::Settle();
  testing::MovePointer(over.x, over.y);
  ASSERT_TRUE(testing::PumpUntil([] { return !ShownToolTip().empty(); }, 600));
  const mirova_ustring shown(ShownToolTip());
  EXPECT_EQ(shown.size(), static_cast<size_t>(kToolTipTextMax));
  EXPECT_EQ(shown.substr(0, 22), u"Runs the long command:");
  testing::MovePointer(0, 0);
  parent.DestroyWindow();
}

TEST_F(GtkWindowExtrasTest, AModalBoxTakesDownTheTipOnShow) {
  ExtrasParent parent;
  ASSERT_TRUE(parent.Create(u"Tips", WS_OVERLAPPEDWINDOW, {80, 80, 380, 280}, nullptr, 0));
  CButton button;
  ASSERT_TRUE(button.CreateControl("BUTTON", u"Run", WS_CHILD | WS_VISIBLE, {20, 20, 120, 50}, &parent, kTipButton));
  parent.EnableToolTips();
  ASSERT_TRUE(testing::ShowAndFocus(parent));
  const CPoint over = testing::OnScreen(Backend()->GetControlWidget(button.m_hWnd), 50, 15);
  testing::MovePointer(over.x - 3, over.y);
  testing::Settle();
  testing::MovePointer(over.x, over.y);
  ASSERT_TRUE(testing::PumpUntil([] { return !ShownToolTip().empty(); }, 600));

  // What shows while the box is up, seen from the box's own loop.
  struct Seen {
    bool boxUp = false;
    std::string tip;
  } seen;
  // Once the box is mapped, what shows is read and the box answered.
  g_timeout_add(10, [](gpointer data) -> gboolean {
    auto* s = static_cast<Seen*>(data);
    GtkWidget* box = ShownMessageBox();
    if (box == nullptr) return G_SOURCE_CONTINUE;
    s->boxUp = true;
    s->tip = ShownToolTip();
    gtk_dialog_response(GTK_DIALOG(box), IDOK);
    return G_SOURCE_REMOVE;
  }, &seen);
  EXPECT_EQ(Backend()->ShowMessageBox(&parent, u"Busy", u"Tips", MB_OK), IDOK);
  EXPECT_TRUE(seen.boxUp);
  EXPECT_EQ(seen.tip, "") << "the tip stayed over the box's owner";
  testing::MovePointer(0, 0);
  parent.DestroyWindow();
}

// GTK shows a tip wherever the pointer rests, whatever window holds the
// input: the button that opened a modal box (the toolbar's Print) would get
// its tip again while the box is up, and nothing the user does could take
// it down. The owner's tips stay down while the box is up.
TEST_F(GtkWindowExtrasTest, NoTipShowsOverTheOwnerWhileAModalBoxIsUp) {
  ExtrasParent parent;
  // The button far from the middle, where the box comes up.
  ASSERT_TRUE(parent.Create(u"Tips", WS_OVERLAPPEDWINDOW, {80, 80, 880, 680}, nullptr, 0));
  CButton button;
  ASSERT_TRUE(button.CreateControl("BUTTON", u"Run", WS_CHILD | WS_VISIBLE, {10, 10, 110, 40}, &parent, kTipButton));
  // GTK's own tip, as a toolbar's buttons have.
  gtk_widget_set_tooltip_text(Backend()->GetControlWidget(button.m_hWnd), "Run it");
  ASSERT_TRUE(testing::ShowAndFocus(parent));
  const CPoint over = testing::OnScreen(Backend()->GetControlWidget(button.m_hWnd), 50, 15);
  testing::MovePointer(over.x + 300, over.y + 300);
  testing::Settle();

  // Once the box is up the pointer comes to rest on the button; what shows
  // a while later is read from the box's own loop.
  struct Seen {
    CPoint over;
    gint64 restedAt = 0;  // negative: since when the pointer rests on the box's button
    std::string tip;
    std::string boxTip;
  } seen;
  seen.over = over;
  g_timeout_add(20, [](gpointer data) -> gboolean {
    auto* s = static_cast<Seen*>(data);
    GtkWidget* box = ShownMessageBox();
    if (box == nullptr) return G_SOURCE_CONTINUE;
    if (s->restedAt == 0) {
      testing::MovePointer(s->over.x - 3, s->over.y);
      testing::MovePointer(s->over.x, s->over.y);
      s->restedAt = g_get_monotonic_time();
    }
    // Longer than GTK's delay before a tip.
    if (g_get_monotonic_time() - s->restedAt < 2 * G_USEC_PER_SEC) return G_SOURCE_CONTINUE;
    if (s->restedAt > 0) {
      s->tip = ShownToolTip();
      // Then on the box's own button, whose tip shows.
      GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), IDOK);
      gtk_widget_set_tooltip_text(ok, "Done");
      const CPoint onOk = testing::OnScreen(ok, 10, 5);
      testing::MovePointer(onOk.x - 3, onOk.y);
      testing::MovePointer(onOk.x, onOk.y);
      s->restedAt = -g_get_monotonic_time();
      return G_SOURCE_CONTINUE;
    }
    s->boxTip = ShownToolTip();
    if (s->boxTip.empty() && g_get_monotonic_time() + s->restedAt < 3 * G_USEC_PER_SEC) return G_SOURCE_CONTINUE;
    gtk_dialog_response(GTK_DIALOG(box), IDOK);
    return G_SOURCE_REMOVE;
  }, &seen);
  EXPECT_EQ(Backend()->ShowMessageBox(&parent, u"Busy", u"Tips", MB_OK), IDOK);
  EXPECT_NE(seen.restedAt, 0);
  EXPECT_EQ(seen.tip, "") << "a tip showed over the box's owner";
  EXPECT_EQ(seen.boxTip, "Done") << "the box's own tips show";
  // Once the box is gone the owner's tips show again.
  testing::MovePointer(over.x - 3, over.y);
  testing::MovePointer(over.x, over.y);
  EXPECT_TRUE(testing::PumpUntil([] { return !ShownToolTip().empty(); }, 600));
  testing::MovePointer(0, 0);
  parent.DestroyWindow();
}

// A query's hit test asks for the place of each child the pointer might be
// over and of their parent; every place a round trip to the X server would
// make a window full of controls answer GTK's query, sent with each crossing
// as the main window settles, in hundreds of round trips.
TEST_F(GtkWindowExtrasTest, ATipQueryAsksTheServerForEachPlaceOnce) {
  ExtrasParent parent;
  ASSERT_TRUE(parent.Create(u"Tips", WS_OVERLAPPEDWINDOW, {80, 80, 680, 480}, nullptr, 0));
  CButton button;
  ASSERT_TRUE(button.CreateControl("BUTTON", u"Run", WS_CHILD | WS_VISIBLE, {20, 20, 120, 50}, &parent, kTipButton));
  // Made later, so lying on top: the hit test goes through all of them first.
  constexpr int kOthers = 30;
  std::vector<std::unique_ptr<CWnd>> others;
  for (int i = 0; i < kOthers; ++i) {
    auto other = std::make_unique<CWnd>();
    const int x = 20 + (i % 10) * 50, y = 100 + (i / 10) * 50;
    ASSERT_TRUE(other->Create(u"", WS_CHILD | WS_VISIBLE, {x, y, x + 40, y + 40}, &parent, 100 + i));
    others.push_back(std::move(other));
  }
  parent.EnableToolTips();
  ASSERT_TRUE(testing::ShowAndFocus(parent));
  testing::Settle();

  GtkWidget* client = Backend()->GetClientWidget(parent.m_hWnd);
  Display* display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(client));
  GtkTooltip* tooltip = GTK_TOOLTIP(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
  const unsigned long before = XNextRequest(display);
  gboolean answered = FALSE;
  g_signal_emit_by_name(client, "query-tooltip", 50, 30, FALSE, tooltip, &answered);
  const unsigned long requests = XNextRequest(display) - before;
  g_object_unref(tooltip);
  EXPECT_TRUE(answered) << "the button's tip was not found under the pointer";
  EXPECT_LT(requests, 5u) << "the query went to the server for each child's place";
  parent.DestroyWindow();
}

TEST_F(GtkWindowExtrasTest, MenuFontFollowsTheToolkitsFontAtTheScreensResolution) {
  GtkSettings* settings = gtk_settings_get_default();
  gchar* saved = nullptr;
  g_object_get(settings, "gtk-font-name", &saved, nullptr);
  g_object_set(settings, "gtk-font-name", "DejaVu Sans Bold 9", nullptr);
  const LOGFONT font = AfxGetMenuFont();
  g_object_set(settings, "gtk-font-name", saved, nullptr);
  g_free(saved);
  double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
  if (dpi <= 0) dpi = 96;
  EXPECT_EQ(font.lfHeight, -static_cast<int>(9 * dpi / 72 + 0.5));
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_EQ(mirova_ustring(font.lfFaceName), u"DejaVu Sans");
}

TEST_F(GtkWindowExtrasTest, StaticShowsTheBitmapItIsGiven) {
  ExtrasParent parent;
  ASSERT_TRUE(parent.Create(u"Picture", WS_OVERLAPPEDWINDOW, {100, 100, 300, 250}, nullptr, 0));
  CStatic picture;
  ASSERT_TRUE(picture.CreateControl("STATIC", u"", WS_CHILD | WS_VISIBLE | SS_BITMAP, {10, 10, 42, 42}, &parent, kPicture));
  cairo_surface_t* bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
  cairo_t* cr = cairo_create(bitmap);
  cairo_set_source_rgb(cr, 0.0, 0.5, 1.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  EXPECT_EQ(picture.SetBitmap(bitmap), nullptr);
  EXPECT_EQ(picture.GetBitmap(), bitmap);
  ASSERT_TRUE(testing::ShowAndFocus(parent));
  testing::Settle();

  GtkWidget* image = Backend()->GetControlWidget(picture.m_hWnd);
  ASSERT_TRUE(GTK_IS_IMAGE(image));
  cairo_surface_t* shot = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
  cr = cairo_create(shot);
  gtk_widget_draw(image, cr);
  cairo_destroy(cr);
  cairo_surface_flush(shot);
  const auto* pixel = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(shot) +
                                                         16 * cairo_image_surface_get_stride(shot)) + 16;
  EXPECT_EQ(*pixel & 0xFFFFFF, 0x0080FFu);
  cairo_surface_destroy(shot);
  parent.DestroyWindow();
  cairo_surface_destroy(bitmap);
}

TEST_F(GtkWindowExtrasTest, TypedTextJoinsTheRunsOfAnEditableRichEdit) {
  ExtrasParent parent;
  ASSERT_TRUE(parent.Create(u"Notes", WS_OVERLAPPEDWINDOW, {120, 120, 520, 320}, nullptr, 0));
  CRichEditCtrl rich;
  ASSERT_TRUE(rich.CreateControl("RichEdit20W", u"", WS_CHILD | WS_VISIBLE, {10, 10, 390, 110}, &parent, kRichNotes));
  for (const auto& [text, format] : {std::pair<const char16_t*, CHARFORMAT2>{u"Bold ", {CFM_BOLD, CFE_BOLD, 0}},
                                     {u"link", {CFM_LINK, CFE_LINK, 0}}}) {
    rich.SetSel(-1, -1);
    rich.SetSelectionCharFormat(format);
    rich.ReplaceSel(text);
  }
  ASSERT_TRUE(testing::ShowAndFocus(parent));
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(Backend()->GetControlWidget(rich.m_hWnd)));
  gtk_widget_grab_focus(view);
  testing::Settle();
  parent.changes = 0;
  for (KeySym key : {XK_Control_L}) testing::Key(key, true);
  testing::Key(XK_Home, true);
  testing::Key(XK_Home, false);
  testing::Key(XK_Control_L, false);
  for (KeySym key : {XK_a, XK_b, XK_BackSpace}) {  // at the start: "a", "b", then "b" rubbed out
    testing::Key(key, true);
    testing::Key(key, false);
  }
  testing::Key(XK_Control_L, true);
  testing::Key(XK_End, true);
  testing::Key(XK_End, false);
  testing::Key(XK_Control_L, false);
  testing::Key(XK_x, true);
  testing::Key(XK_x, false);
  ASSERT_TRUE(testing::PumpUntil([&] { return rich.GetWindowText() == u"aBold linkx"; }, 300)) << rich.GetWindowText().ToUtf8();
  EXPECT_EQ(parent.changes, 4);
  const std::vector<RichRun> runs = Backend()->GetControlState(rich.m_hWnd)->Runs(rich.GetWindowText());
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, u"aBold ");
  EXPECT_EQ(runs[1].text, u"link");
  EXPECT_TRUE(runs[1].format.link);
  EXPECT_EQ(runs[2].text, u"x");
  EXPECT_EQ(runs[2].format, (RichFormat{true, 0, false}));
  parent.DestroyWindow();
}

}  // namespace
}  // namespace mirova::gtk
