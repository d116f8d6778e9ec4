/*
 * Drives tool dialogs on a real X display with synthetic pointer events and checks where their
 * windows end up. Each test writes start positions into the preferences, creates dialogs, wraps
 * them in widgets and shows them, then moves the pointer in small steps while pumping the GTK
 * loop. Results arrive asynchronously, so the tests wait for a condition or let several rounds of
 * events pass before they look. The drag manager and the preferences are shared by the whole
 * process and are reset when a test ends. Without a display the tests are skipped.
 */
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <functional>

// Before the widget's header, whose namespace controls::gtk would hide mirova::gtk in it.
#include "ui/controls/tests/GtkStart.h"

#include "common/prefs/preferences.h"
#include "ui/controls/gtk/tool_dialog_widget.h"
#include "ui/controls/qd_dialog.h"
#include "ui/controls/tool_caption.h"
#include "ui/gtk/gtk_cursors.h"
#include "ui/framework/dialog_template.h"

namespace mirova::controls {
namespace {

using mfc::CRect;

constexpr uint32_t kWidgetTemplate = 9421;
// Registered during static initialisation, so the template is known before any test creates a
// dialog from it.
const mfc::DialogTemplateRegistration kWidgetRegistration({kWidgetTemplate, u"Docking", u"Sans", 8, {100, 60}, {}});

// The settings name is the preferences section where the tests put the dialog's x and y. One flag
// answers both questions, so a dialog here either has a fixed height and can stick, or can be
// resized and cannot. The name is kept as a pointer and must outlive the dialog, which string
// literals do.
class DockingDialog : public CQdDialog {
 public:
  explicit DockingDialog(const char16_t* name, bool fixedHeight = true)
      : CQdDialog(kWidgetTemplate, nullptr), name_(name), fixedHeight_(fixedHeight) {}
  void GetSettingsName(utils::mirova_ustring& name) const override { name = name_; }
  bool IsFixedHeight() const override { return fixedHeight_; }
  bool CanStick() const override { return fixedHeight_; }

 private:
  const char16_t* name_;
  bool fixedHeight_;
};

// The X window of a dialog's top level.
::Window XWindowOf(const CQdDialog& dialog) {
  GtkWidget* top = ::mirova::gtk::GtkBackend::Instance()->GetToplevelWidget(dialog.m_hWnd);
  // A widget that is not realized has no GdkWindow; the answer is then 0, which is no valid X
  // window.
  GdkWindow* window = top != nullptr ? gtk_widget_get_window(top) : nullptr;
  return window != nullptr ? gdk_x11_window_get_xid(window) : 0;
}

// Where the window stands among the root's children, bottom first.
int StackPlace(::Window window) {
  Display* x = gdk_x11_get_default_xdisplay();
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  // The answer is -1 when the query fails and also when the window is not a direct child of the
  // root, as happens under a window manager that puts windows into frames of its own.
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return -1;
  int place = -1;
  for (unsigned i = 0; i < count; ++i)
    if (children[i] == window) place = static_cast<int>(i);
  // The list was allocated by Xlib and belongs to the caller.
  if (children != nullptr) XFree(children);
  return place;
}

// Drains the pending events before each check and gives up after 400 rounds of 5 ms, about two
// seconds plus the time spent on events. The condition should have no side effects, as it may run
// many times.
bool PumpUntilTrue(const std::function<bool()>& done) {
  for (int i = 0; i < 400; ++i) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (done()) return true;
    g_usleep(5000);
  }
  return false;
}

// For places with no single condition to wait for. Handling one event can send new requests to the
// server, so one pass is not enough; ten rounds with a sync in each let such chains settle.
void PumpAll() {
  Display* x = gdk_x11_get_default_xdisplay();
  for (int round = 0; round < 10; ++round) {
    XSync(x, False);
    g_usleep(5000);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
}

// Without a window manager: the window goes where the dialog asks, at once.
TEST(ToolDialogWidgetTest, ACaptionDragOfRealPointerEventsDocksNearAColumn) {
  if (testing::GtkStart() == nullptr) GTEST_SKIP() << "needs an X display";
  Display* x = gdk_x11_get_default_xdisplay();
  prefs::SetPaths({}, {}, {});
  CStickyDragManager& manager = CStickyDragManager::Instance();
  // The manager outlives the tests, so dialogs docked earlier must be forgotten first.
  manager.Reset();
  // A rectangle far off the screen keeps the main window away from the dialogs, so the column is
  // the only thing near the drag.
  manager.SetMainWindowRectSource([] { return CRect(-3000, -3000, -2900, -2900); });
  prefs::Get().SetInt(u"DockTop", u"x", 100);
  prefs::Get().SetInt(u"DockTop", u"y", 100);
  prefs::Get().SetInt(u"DockNext", u"x", 100);
  prefs::Get().SetInt(u"DockNext", u"y", 300);
  prefs::Get().SetInt(u"DockMoved", u"x", 500);
  prefs::Get().SetInt(u"DockMoved", u"y", 400);

  {
    DockingDialog top(u"DockTop"), next(u"DockNext"), moved(u"DockMoved");
    ASSERT_TRUE(top.Create(kWidgetTemplate, nullptr) && next.Create(kWidgetTemplate, nullptr) &&
                moved.Create(kWidgetTemplate, nullptr));
    // The widgets refer to the dialogs and are declared after them, so they are destroyed first.
    gtk::ToolDialogWidget topWidget(top), nextWidget(next), movedWidget(moved);
    ASSERT_NE(movedWidget.GetCaption(), nullptr);
    for (DockingDialog* d : {&top, &next, &moved}) d->ShowDialog(true);
    // The pointer coordinates below assume that this dialog really stands at (500, 400).
    ASSERT_TRUE(PumpUntilTrue([&] { return moved.GetRect().TopLeft() == mfc::CPoint(500, 400); }));
    PumpAll();
    // Builds a column of two. The second dialog must leave its stored y of 300 and close up to the
    // bottom of the first.
    manager.InsertAt(&top, 0);
    manager.InsertAt(&next, 1);
    manager.ApplyMoves();
    ASSERT_TRUE(PumpUntilTrue([&] { return next.GetRect().top == top.GetRect().bottom; }));
    const CRect column(top.GetRect().left, top.GetRect().top, top.GetRect().right, next.GetRect().bottom);

    // Grab the caption and pull the dialog's corner to 19 pixels right of the column, 10 below it.
    const mfc::CPoint grab(500 + 30, 400 + ToolCaption::kHeight / 2);
    // Adds the same offset within the caption as the grab point, so the dialog's corner, not the
    // pointer, lands 19 right of and 10 below the column's lower left corner.
    const mfc::CPoint target(column.left + 19 + 30, column.bottom + 10 + ToolCaption::kHeight / 2);
    // Screen -1 means the one the pointer is on. The last argument is a delay, and CurrentTime is
    // 0, so the event is sent at once.
    XTestFakeMotionEvent(x, -1, grab.x, grab.y, CurrentTime);
    PumpAll();
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    PumpAll();
    // Several small moves make this a drag and not a jump. Multiplying before dividing makes step
    // 8 land exactly on the target.
    for (int step = 1; step <= 8; ++step) {
      XTestFakeMotionEvent(x, -1, grab.x + (target.x - grab.x) * step / 8, grab.y + (target.y - grab.y) * step / 8,
                           CurrentTime);
      PumpAll();
    }
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    PumpAll();

    EXPECT_TRUE(manager.IsDocked(&moved));
    EXPECT_FALSE(moved.IsRolledUp()) << "a drag is not a click";
    // On release the 19 and 10 pixels of distance are gone: the dialog sits flush under the
    // column.
    ASSERT_TRUE(PumpUntilTrue([&] { return moved.GetRect().TopLeft() == mfc::CPoint(column.left, column.bottom); }))
        << moved.GetRect().left << "," << moved.GetRect().top;
  }
  // Runs after the inner block has destroyed widgets and dialogs, so nothing still uses the
  // manager or the preferences.
  manager.Reset();
  manager.SetMainWindowRectSource(nullptr);
  prefs::Destroy();
}

// A press on the bottom edge of a resizable dialog's client area is the
// frame's, shown by the sizing cursor: dragging it sizes the dialog. A dialog shown again comes on top.
TEST(ToolDialogWidgetTest, TheClientEdgeSizesAndShowingRaises) {
  if (testing::GtkStart() == nullptr) GTEST_SKIP() << "needs an X display";
  Display* x = gdk_x11_get_default_xdisplay();
  prefs::SetPaths({}, {}, {});
  CStickyDragManager::Instance().Reset();
  prefs::Get().SetInt(u"Sized", u"x", 200);
  prefs::Get().SetInt(u"Sized", u"y", 150);
  prefs::Get().SetInt(u"Other", u"x", 260);
  prefs::Get().SetInt(u"Other", u"y", 180);
  {
    // Only the first dialog can be resized; the second is there to overlap it and be stacked above
    // it.
    DockingDialog sized(u"Sized", false), other(u"Other");
    ASSERT_TRUE(sized.Create(kWidgetTemplate, nullptr) && other.Create(kWidgetTemplate, nullptr));
    gtk::ToolDialogWidget sizedWidget(sized), otherWidget(other);
    sized.ShowDialog(true);
    other.ShowDialog(true);
    ASSERT_TRUE(PumpUntilTrue([&] { return sized.GetRect().TopLeft() == mfc::CPoint(200, 150); }));
    PumpAll();
    const CRect before = sized.GetRect();

    // Two pixels above the bottom, left of the other dialog.
    const mfc::CPoint grab(before.left + 20, before.bottom - 2);
    // The point is at x = 220, while the other dialog starts at 260 and so does not cover it.
    XTestFakeMotionEvent(x, -1, grab.x, grab.y, CurrentTime);
    PumpAll();
    // Hovering the edge shows the sizing cursor before any press.
    const mfc::HCURSOR sizing = mirova::gtk::GtkCursors::LoadSystemCursor("ns-resize");
    ASSERT_NE(sizing, nullptr);
    // Compares handles, so it relies on the loader answering the same handle for the same cursor
    // name.
    EXPECT_TRUE(PumpUntilTrue([&] { return mfc::GetCursor() == sizing; }));
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    PumpAll();
    // Four steps of 10 pixels, so the height must grow by exactly 40 while the top left corner
    // stays put.
    for (int step = 1; step <= 4; ++step) {
      XTestFakeMotionEvent(x, -1, grab.x, grab.y + 10 * step, CurrentTime);
      PumpAll();
    }
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    PumpAll();
    ASSERT_TRUE(PumpUntilTrue([&] { return sized.GetRect().Height() == before.Height() + 40; }))
        << sized.GetRect().Height() << " from " << before.Height();
    EXPECT_EQ(sized.GetRect().TopLeft(), before.TopLeft());

    // The other dialog was shown last and lies above; shown again, the first does.
    ASSERT_LT(StackPlace(XWindowOf(sized)), StackPlace(XWindowOf(other)));
    // Hiding comes first, so that the second call really shows the dialog again.
    sized.ShowDialog(false);
    PumpAll();
    sized.ShowDialog(true);
    PumpAll();
    EXPECT_GT(StackPlace(XWindowOf(sized)), StackPlace(XWindowOf(other)));
  }
  CStickyDragManager::Instance().Reset();
  prefs::Destroy();
}

}  // namespace
}  // namespace mirova::controls
