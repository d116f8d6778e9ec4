// Tray panels on the test display: a header paints inside a real tray
// dialog, a grip's feedback line shows on the screen while dragged, and a
// header dragged with the real pointer reaches the other tray's drop target.
#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/utils/support_files.h"
#include "ui/framework/dialog_template.h"
#include "viewer/ui/docking_tray_dialog.h"
#include "viewer/ui/header_drag.h"
#include "viewer/ui/panel_header.h"
#include "viewer/ui/panel_resizer.h"
#include "viewer/ui/resizer_overlay.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/tests/GtkTestSupport.h"

namespace mirova::viewer {
namespace {

namespace gtktest = gtk::testing;
using mfc::CPoint;
using mfc::CRect;

// Links NamedContent to the template registered in SetUp; the content can only be created while
// that registration exists.
constexpr uint32_t kContentTemplate = 9301;

// The smallest content a panel can be tested with: an empty dialog template and a fixed title for
// the header to show.
class NamedContent : public CPanelContent {
 public:
  NamedContent() : CPanelContent(kContentTemplate) {}
  void GetTitle(utils::mirova_ustring& title) const override { title = u"Display Settings"; }
};

// Carries the tray interface beside the window, which CDockingTrayDropTarget looks for with a
// dynamic cast. A plain window would be refused as a place to drop.
struct TrayWindow : mfc::CWnd, IDockingTrayWindow {};

// Logs what the drop targets report. A run of moves with the same id makes one entry, so the log
// does not depend on how many motion events arrive; the latest point is kept in last. Five moves
// and a drop of header 1218 give two entries.
struct RecordingHelper : CDockingTrayDragHelper {
  std::vector<std::string> calls;
  bool DragOver(int id, mfc::CWnd*, CPoint p) override {
    const std::string call = "over " + std::to_string(id);
    if (calls.empty() || calls.back() != call) calls.push_back(call);
    last = p;
    return true;
  }
  bool Drop(int id, mfc::CWnd*, CPoint p) override {
    calls.push_back("drop " + std::to_string(id) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    return true;
  }
  CPoint last;
};

// Pointer steps played from the GLib loop, so that they go on inside a modal loop.
struct PointerScript {
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  guint source = 0;
  // Plays one step per tick. The call that plays the last step also ends the timer and clears
  // source, so that the destructor does not remove a source that is already gone.
  static gboolean Step(gpointer data) {
    auto* script = static_cast<PointerScript*>(data);
    if (script->next < script->steps.size()) script->steps[script->next++]();
    if (script->next < script->steps.size()) return G_SOURCE_CONTINUE;
    script->source = 0;
    return G_SOURCE_REMOVE;
  }
  void Start() { source = g_timeout_add(60, &PointerScript::Step, this); }
  // A timer still running would call Step with a pointer to a destroyed object.
  ~PointerScript() {
    if (source != 0) g_source_remove(source);
  }
  bool Done() const { return next >= steps.size(); }
};

// The screen's pixel (0x00BBGGRR).
uint32_t ScreenPixel(int x, int y) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  // No real pixel can have this value, as the top byte of a pixel is zero.
  if (shot == nullptr) return 0xFFFFFFFF;
  const guchar* p = gdk_pixbuf_get_pixels(shot);
  // Red goes into the lowest byte, so the colour (21, 0, 0) reads as 21 and pure blue as 0xFF0000.
  const uint32_t pixel = p[0] | p[1] << 8 | p[2] << 16;
  g_object_unref(shot);
  return pixel;
}

class TrayPanelsGuiTest : public gtktest::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (IsSkipped()) return;
    prefs::Destroy();
    prefs::SetPaths(u"", u"", u"");
    utils::SetSupportFolder(MIROVA_VIEWER_UI_DATA);
    // Held in a member so that the template stays registered for the whole test.
    registration_ = std::make_unique<mfc::DialogTemplateRegistration>(
        mfc::DialogTemplate{kContentTemplate, u"", u"MS Shell Dlg", 8, {120, 60}, {}, mfc::WS_CHILD});
  }
  void TearDown() override {
    if (IsSkipped()) return;
    utils::SetSupportFolder(u"");
    prefs::Destroy();
  }
  // A panel with the named header, the dialog's only or newest panel, laid out.
  void AddHeaderPanel(CDockingTrayDialog& dialog, CDockingPanel& panel) {
    // A failed ASSERT only leaves this helper, not the test. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop there too.
    ASSERT_TRUE(panel.CreateHeader(1218, std::make_unique<NamedContent>()));
    ASSERT_TRUE(dialog.AddPanel(&panel));
    dialog.ArrangePanels();
  }
  // A top-level tray at the screen rectangle with its dialog filling it.
  void MakeTray(TrayWindow& tray, CDockingTrayDialog& dialog, const CRect& rect) {
    ASSERT_TRUE(tray.CreateEx(0, u"Tray", mfc::WS_OVERLAPPEDWINDOW, rect, nullptr, 0));
    ASSERT_TRUE(dialog.CreateTrayDialog(&tray));
    // The dialog starts at the tray's own origin: a tray at (60, 60, 320, 300) gets a dialog 260
    // wide and 240 high at (0, 0).
    dialog.MoveWindow(CRect(0, 0, rect.Width(), rect.Height()));
    dialog.ShowWindow(mfc::SW_SHOW);
    ASSERT_TRUE(gtktest::ShowAndFocus(tray));
  }
  std::unique_ptr<mfc::DialogTemplateRegistration> registration_;
};

TEST_F(TrayPanelsGuiTest, AHeaderInATrayDialogShowsItsOwnDrawing) {
  TrayWindow tray;
  CDockingTrayDialog dialog;
  MakeTray(tray, dialog, CRect(60, 60, 320, 300));
  CDockingPanel panel(1);
  ASSERT_NO_FATAL_FAILURE(AddHeaderPanel(dialog, panel));
  CPanelHeader* header = panel.GetHeader();
  ASSERT_NE(header->GetSafeHwnd(), nullptr);
  EXPECT_EQ(header->GetArrowImageCount(), 2);
  ASSERT_NE(header->GetHideImage(), nullptr);

  GtkWidget* widget = gtktest::Backend()->GetClientWidget(header->m_hWnd);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_is_drawable(widget) != FALSE; }));
  gtktest::PumpUntil([] { return false; }, 30);
  CRect client;
  header->GetClientRect(&client);
  const int strip = header->GetMetrics().headerHeight + 4;  // frame, gradient and arrow, left of the title
  // Only the left strip is compared, because the title is a window of its own and is not drawn by
  // the header's Paint.
  EXPECT_EQ(gtktest::DifferingFromPaint(*header, [&](mfc::CDC* dc) { header->Paint(dc); },
                                        CRect(0, 0, strip, client.Height())),
            0);
  // The panel is a local declared after the dialog and goes first, so it has to be taken out of
  // the dialog before the test ends.
  dialog.RemoveAllPanels();
  tray.DestroyWindow();
}

TEST_F(TrayPanelsGuiTest, AClickOnAHeadersTitleCollapsesAndExpandsItsPanel) {
  TrayWindow tray;
  CDockingTrayDialog dialog;
  MakeTray(tray, dialog, CRect(60, 60, 320, 300));
  CDockingPanel panel(1);
  ASSERT_NO_FATAL_FAILURE(AddHeaderPanel(dialog, panel));
  ASSERT_FALSE(panel.IsCollapsed());
  // The title is a child window, so the click lands on the label and must be passed on from there
  // to fold the panel.
  mfc::CWnd& label = panel.GetHeader()->GetTitleLabel();
  ASSERT_TRUE(gtktest::ShownAtItsSize(label));
  GtkWidget* title = gtktest::Backend()->GetClientWidget(label.m_hWnd);

  gtktest::Click(gtktest::OnScreen(title, 4, 4));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return panel.IsCollapsed(); }));
  EXPECT_FALSE(panel.GetContent()->IsWindowVisible());
  // Further along the title, beyond a double click's reach.
  gtktest::Click(gtktest::OnScreen(title, 24, 4));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return !panel.IsCollapsed(); }));
  EXPECT_TRUE(panel.GetContent()->IsWindowVisible());
  dialog.RemoveAllPanels();
  tray.DestroyWindow();
}

TEST_F(TrayPanelsGuiTest, AGripKeepsItsHeightAndShowsItsOwnDrawing) {
  TrayWindow tray;
  ASSERT_TRUE(tray.CreateEx(0, u"Tray", mfc::WS_OVERLAPPEDWINDOW, CRect(80, 80, 300, 300), nullptr, 0));
  CPanelResizer grip;
  ASSERT_TRUE(grip.Create(mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(10, 100, 210, 106), &tray, 77));
  gtktest::MovePointer(0, 0);  // not over the grip: the resting fill
  ASSERT_TRUE(gtktest::ShowAndFocus(tray));
  GtkWidget* widget = gtktest::Backend()->GetClientWidget(grip.m_hWnd);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_is_drawable(widget) != FALSE; }));
  gtktest::PumpUntil([] { return false; }, 30);
  // GTK can give a widget more room than asked for when its minimum size is larger. The rectangle
  // from (10, 100) to (210, 106) must come out as 200 by 6 all the same.
  EXPECT_EQ(gtk_widget_get_allocated_width(widget), 200);
  EXPECT_EQ(gtk_widget_get_allocated_height(widget), 6);
  CRect client;
  grip.GetClientRect(&client);
  EXPECT_EQ(client, CRect(0, 0, 200, 6));

  // Paint draws the grip's present state, so the comparison holds only if the grip is at rest both
  // here and on the screen.
  ASSERT_FALSE(grip.IsHovering());
  EXPECT_EQ(gtktest::DifferingFromPaint(grip, [&](mfc::CDC* dc) { grip.Paint(dc); }), 0);
  tray.DestroyWindow();
}

struct LimitedResizee : IPanelResizee {
  // A value no drag in this test produces, so it shows when ApplyResize was never called.
  int applied = -999;
  void ApplyResize(int change) override { applied = change; }
};

TEST_F(TrayPanelsGuiTest, AGripDraggedByThePointerShowsTheLineOverTheTray) {
  TrayWindow tray;
  ASSERT_TRUE(tray.CreateEx(0, u"Tray", mfc::WS_OVERLAPPEDWINDOW, CRect(80, 80, 300, 300), nullptr, 0));
  CPanelResizer grip;
  ASSERT_TRUE(grip.Create(mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(10, 100, 210, 106), &tray, 77));
  LimitedResizee resizee;
  grip.SetResizee(&resizee);
  CResizerOverlay overlay;
  // The feedback is shared by all grips and the overlay is a local, so it is reset to null before
  // the test ends.
  CPanelResizer::SetFeedback(&overlay);
  ASSERT_TRUE(gtktest::ShowAndFocus(tray));

  GtkWidget* widget = gtktest::Backend()->GetClientWidget(grip.m_hWnd);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_is_drawable(widget) != FALSE; }));
  // Halfway down the grip, which is 6 pixels high.
  const CPoint press = gtktest::OnScreen(widget, 50, 3);
  gtktest::MovePointer(press.x, press.y);
  gtktest::Settle();
  gtktest::Button(1, true);
  // Waits for the drag to begin, as moves made before that would count only as hovering.
  ASSERT_TRUE(gtktest::PumpUntil([&] { return grip.IsDragging(); }));
  gtktest::MovePointer(press.x, press.y + 2);
  gtktest::PumpUntil([] { return false; }, 20);
  EXPECT_FALSE(overlay.GetLine().IsShown()) << "the first move only sets where the line is";
  for (int dy = 6; dy <= 20; dy += 2) {  // in steps, as a hand moves it
    gtktest::MovePointer(press.x, press.y + dy);
    gtktest::PumpUntil([] { return false; }, 5);
  }
  ASSERT_TRUE(gtktest::PumpUntil([&] { return overlay.GetLine().IsShown(); }));
  gtktest::PumpUntil([] { return false; }, 30);

  // Three rows in (21, 0, 0) across the grip, centred half a grip above the pointer.
  const CPoint left = gtktest::OnScreen(widget, 0, 0);
  CRect placed;
  grip.GetWindowRect(&placed);
  // The line's centre lies half a grip, 3 pixels, above the position that the grip reports.
  const int centre = grip.GetLineY() - placed.Height() / 2;
  // The pointer ends 20 pixels below the press; the line may lag behind it by up to 3.
  EXPECT_GT(grip.GetLineY(), press.y + 16) << "within a step of the pointer";
  for (int dy = -1; dy <= 1; ++dy) {
    EXPECT_EQ(ScreenPixel(left.x + 1, centre + dy), 21u) << dy;
    // One pixel inside the right end of a grip whose columns run from 0 to 199, as the check
    // before it is at the left end. Together they show that the line spans the width.
    EXPECT_EQ(ScreenPixel(left.x + 198, centre + dy), 21u) << dy;
  }
  // The rows just above and below must be free of the colour, which limits the line to three rows.
  EXPECT_NE(ScreenPixel(left.x + 1, centre - 2), 21u);
  EXPECT_NE(ScreenPixel(left.x + 1, centre + 2), 21u);

  gtktest::Button(1, false);
  // Letting go of the button ends the drag, hides the line and hands the change to the resizee.
  ASSERT_TRUE(gtktest::PumpUntil([&] { return !grip.IsDragging(); }));
  EXPECT_FALSE(overlay.GetLine().IsShown());
  EXPECT_EQ(resizee.applied, 23);
  CPanelResizer::SetFeedback(nullptr);
  tray.DestroyWindow();
}

TEST_F(TrayPanelsGuiTest, AHeaderDraggedIntoAnotherTrayReachesItsDropTarget) {
  // Two trays side by side with a gap of 60 pixels, so the pointer has to leave one before it
  // enters the other.
  TrayWindow trayA, trayB;
  CDockingTrayDialog dialogA, dialogB;
  MakeTray(trayA, dialogA, CRect(40, 40, 300, 340));
  MakeTray(trayB, dialogB, CRect(360, 40, 620, 340));
  // One log serves both targets, so it shows the order of events across the two trays.
  RecordingHelper helper;
  CDockingTrayDropTarget targetA(&helper), targetB(&helper);
  ASSERT_TRUE(targetA.Register(&trayA));
  ASSERT_TRUE(targetB.Register(&trayB));
  CDockingPanel panel(1);
  ASSERT_NO_FATAL_FAILURE(AddHeaderPanel(dialogA, panel));
  CPanelHeader* header = panel.GetHeader();
  GtkWidget* headerWidget = gtktest::Backend()->GetClientWidget(header->m_hWnd);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_is_drawable(headerWidget) != FALSE; }));

  const CPoint start = gtktest::OnScreen(headerWidget, 6, 6);  // on the arrow, the header's own area
  // The screen position of the second tray's client origin. Offsets added to it are the client
  // coordinates the drop target should report.
  const CPoint inB = gtktest::OnScreen(gtktest::Backend()->GetClientWidget(trayB.m_hWnd), 0, 0);
  PointerScript script;
  // Moves in small steps first, to be recognised as a drag, and then across to the other tray. The
  // last position is sent twice before the release, and the empty step at the end gives the drop
  // one more tick to be handled.
  script.steps = {
      [=] { gtktest::MovePointer(start.x, start.y); },
      [] { gtktest::Button(1, true); },
      [=] { gtktest::MovePointer(start.x + 8, start.y); },
      [=] { gtktest::MovePointer(start.x + 40, start.y); },
      [=] { gtktest::MovePointer(inB.x + 30, inB.y + 40); },
      [=] { gtktest::MovePointer(inB.x + 50, inB.y + 60); },
      [=] { gtktest::MovePointer(inB.x + 60, inB.y + 70); },
      [=] { gtktest::MovePointer(inB.x + 60, inB.y + 70); },
      [] { gtktest::Button(1, false); },
      [] {},
  };
  script.Start();
  // Waits for the end of the script as well as for the drop, since either may come first; rfind
  // from position 0 tests whether the entry begins with the word.
  ASSERT_TRUE(gtktest::PumpUntil([&] { return script.Done() && !helper.calls.empty() &&
                                              helper.calls.back().rfind("drop", 0) == 0; }, 600));
  ASSERT_GE(helper.calls.size(), 2u);
  // The id that travels is the header's, 1218, and not the panel's, 1.
  EXPECT_EQ(helper.calls.front(), "over 1218");
  EXPECT_EQ(helper.calls.back(), "drop 1218 60,70");
  EXPECT_EQ(helper.last, CPoint(60, 70));
  // The drag ended the press: the next click toggles the panel again.
  EXPECT_FALSE(header->IsButtonDown());
  EXPECT_FALSE(header->IsDragging());

  // The targets are withdrawn while their windows and the helper still exist.
  targetA.Revoke();
  targetB.Revoke();
  dialogA.RemoveAllPanels();
  trayA.DestroyWindow();
  trayB.DestroyWindow();
}

}  // namespace
}  // namespace mirova::viewer
