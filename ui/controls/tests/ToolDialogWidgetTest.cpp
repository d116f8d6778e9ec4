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
#include "ui/framework/dialog_template.h"

namespace mirova::controls {
namespace {

using mfc::CRect;

constexpr uint32_t kWidgetTemplate = 9421;
const mfc::DialogTemplateRegistration kWidgetRegistration({kWidgetTemplate, u"Docking", u"Sans", 8, {100, 60}, {}});

class DockingDialog : public CQdDialog {
 public:
  explicit DockingDialog(const char16_t* name) : CQdDialog(kWidgetTemplate, nullptr), name_(name) {}
  void GetSettingsName(utils::mirova_ustring& name) const override { name = name_; }

 private:
  const char16_t* name_;
};

bool PumpUntilTrue(const std::function<bool()>& done) {
  for (int i = 0; i < 400; ++i) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (done()) return true;
    g_usleep(5000);
  }
  return false;
}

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
  manager.Reset();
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
    gtk::ToolDialogWidget topWidget(top), nextWidget(next), movedWidget(moved);
    ASSERT_NE(movedWidget.GetCaption(), nullptr);
    for (DockingDialog* d : {&top, &next, &moved}) d->ShowDialog(true);
    ASSERT_TRUE(PumpUntilTrue([&] { return moved.GetRect().TopLeft() == mfc::CPoint(500, 400); }));
    PumpAll();
    manager.InsertAt(&top, 0);
    manager.InsertAt(&next, 1);
    manager.ApplyMoves();
    ASSERT_TRUE(PumpUntilTrue([&] { return next.GetRect().top == top.GetRect().bottom; }));
    const CRect column(top.GetRect().left, top.GetRect().top, top.GetRect().right, next.GetRect().bottom);

    // Grab the caption and pull the dialog's corner to 19 pixels right of the column, 10 below it.
    const mfc::CPoint grab(500 + 30, 400 + ToolCaption::kHeight / 2);
    const mfc::CPoint target(column.left + 19 + 30, column.bottom + 10 + ToolCaption::kHeight / 2);
    XTestFakeMotionEvent(x, -1, grab.x, grab.y, CurrentTime);
    PumpAll();
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    PumpAll();
    for (int step = 1; step <= 8; ++step) {
      XTestFakeMotionEvent(x, -1, grab.x + (target.x - grab.x) * step / 8, grab.y + (target.y - grab.y) * step / 8,
                           CurrentTime);
      PumpAll();
    }
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    PumpAll();

    EXPECT_TRUE(manager.IsDocked(&moved));
    EXPECT_FALSE(moved.IsRolledUp()) << "a drag is not a click";
    ASSERT_TRUE(PumpUntilTrue([&] { return moved.GetRect().TopLeft() == mfc::CPoint(column.left, column.bottom); }))
        << moved.GetRect().left << "," << moved.GetRect().top;
  }
  manager.Reset();
  manager.SetMainWindowRectSource(nullptr);
  prefs::Destroy();
}

}  // namespace
}  // namespace mirova::controls
