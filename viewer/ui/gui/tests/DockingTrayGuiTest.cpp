// Trays in a real frame on the test display: tabs of one notebook in the
// column right of the client area, an auto-hidden tray sliding out over it
// and back, a floated tray in a window of its own, and a header dragged with
// the real pointer from one tray into another.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/utils/support_files.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/dialog_template.h"
#include "ui/gtk/gtk_pane_host.h"
#include "viewer/ui/docking_tray_manager.h"
#include "viewer/ui/panel_header.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/tests/GtkTestSupport.h"
#undef DestroyAll  // X's close-down mode, not the manager's

namespace mirova::viewer {
namespace {

namespace gtktest = gtk::testing;
using mfc::CPoint;
using mfc::CRect;

constexpr uint32_t kTrayGuiContentTemplate = 9302;
constexpr uint32_t kWideCheckBox = 9303;

class TrayGuiContent : public CPanelContent {
 public:
  explicit TrayGuiContent(int panelId) : CPanelContent(kTrayGuiContentTemplate), panelId_(panelId) {}
  void GetTitle(utils::mirova_ustring& title) const override {
    title = u"Panel ";
    title += static_cast<char16_t>(u'0' + panelId_);
  }

 private:
  int panelId_;
};

// The viewer's rules: three trays, the default tray with panels 1 and 0.
class TestTrayManager : public CDockingTrayManager {
 public:
  int GetMaxTrayCount() const override { return 3; }
  void CreateDefaultTrays(mfc::CWnd* frame, bool) override {
    CDockingTray* tray = NewTrayWindow(u"Default Tray", kDefaultTrayId, frame);
    if (tray == nullptr) return;
    DockNewTray(tray, frame);
    trays_.emplace_back(tray);
    AddPanelToTray(tray, 1, false);
    AddPanelToTray(tray, 0, false);
  }
  std::unique_ptr<CPanelContent> CreatePanelContent(int panelId) override {
    if (panelId < 0 || panelId > 2) return nullptr;
    return std::make_unique<TrayGuiContent>(panelId);
  }
};

// Pointer steps played from the GLib loop, so that they go on inside the drag's own loop.
struct PointerScript {
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  guint source = 0;
  static gboolean Step(gpointer data) {
    auto* script = static_cast<PointerScript*>(data);
    if (script->next < script->steps.size()) script->steps[script->next++]();
    if (script->next < script->steps.size()) return G_SOURCE_CONTINUE;
    script->source = 0;
    return G_SOURCE_REMOVE;
  }
  void Start() { source = g_timeout_add(60, &PointerScript::Step, this); }
  ~PointerScript() {
    if (source != 0) g_source_remove(source);
  }
  bool Done() const { return next >= steps.size(); }
};

CRect ScreenRect(GtkWidget* widget) {
  const CPoint origin = gtktest::OnScreen(widget, 0, 0);
  return {origin.x, origin.y, origin.x + gtk_widget_get_allocated_width(widget),
          origin.y + gtk_widget_get_allocated_height(widget)};
}

CPoint PointerPosition() {
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return {x, y};
}

class DockingTrayGuiTest : public gtktest::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (IsSkipped()) return;
    prefs::Destroy();
    UsePrefs();
    utils::SetSupportFolder(MIROVA_VIEWER_UI_DATA);
    // A check box whose GTK widget is wider than its place in the template,
    // and wider than the tray, as a translated label can be.
    registration_ = std::make_unique<mfc::DialogTemplateRegistration>(mfc::DialogTemplate{
        kTrayGuiContentTemplate,
        u"",
        u"MS Shell Dlg",
        8,
        {120, 60},
        {{kWideCheckBox, mfc::ControlKind::kCheckBox,
          u"A check box whose label runs far wider than the tray that holds its panel", mfc::WS_VISIBLE, {4, 4, 110, 14}}},
        mfc::WS_CHILD});
    ASSERT_TRUE(frame_.CreateEx(0, u"Frame", mfc::WS_OVERLAPPEDWINDOW, CRect(20, 20, 920, 620), nullptr, 0));
    ASSERT_TRUE(gtktest::ShowAndFocus(frame_));
    manager_ = std::make_unique<TestTrayManager>();
    manager_->LoadTrays(&frame_, false);
    ASSERT_EQ(manager_->GetTrayCount(), 1);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    manager_->DestroyAll();
    manager_.reset();
    frame_.DestroyWindow();
    utils::SetSupportFolder(u"");
    prefs::SetSavePrefsFlag(false, false);
    prefs::Destroy();
    prefs::SetSavePrefsFlag(true, true);
    prefs::SetPaths(u"", u"", u"");
  }
  void UsePrefs() {
    prefs::SetPaths(utils::mirova_ustring((dir_ / "Private.json").string()),
                    utils::mirova_ustring((dir_ / "Shared.json").string()), u"");
  }
  static gtk::GtkPaneHost& Host() { return gtktest::Backend()->Panes(); }
  GtkWidget* FrameClient() { return gtktest::Backend()->GetClientWidget(frame_.m_hWnd); }
  // Pumps until the widget is on the screen at a size of its own.
  static bool Drawn(GtkWidget* widget) {
    return gtktest::PumpUntil([&] {
      return gtk_widget_is_drawable(widget) && gtk_widget_get_allocated_width(widget) > 1;
    });
  }

  mirova::testing::TempDir dir_;
  std::unique_ptr<mfc::DialogTemplateRegistration> registration_;
  mfc::CWnd frame_;
  std::unique_ptr<TestTrayManager> manager_;
};

TEST_F(DockingTrayGuiTest, TwoTraysAreTabsOfOneNotebookRightOfTheClientArea) {
  ASSERT_EQ(manager_->CreateTray(u"Second", &frame_, {2}), 1);
  CDockingTray* first = manager_->GetTray(0);
  CDockingTray* second = manager_->GetTray(1);
  GtkWidget* notebook = Host().GetNotebook(first);
  ASSERT_NE(notebook, nullptr);
  EXPECT_EQ(Host().GetNotebook(second), notebook);
  ASSERT_EQ(gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook)), 2);
  EXPECT_STREQ(gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(notebook), Host().GetPaneBox(first)), "Default Tray");
  EXPECT_STREQ(gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(notebook), Host().GetPaneBox(second)), "Second");
  EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook)), 1) << "the new tray is made active";

  // The column sits right of the client area, at least the trays' minimum wide.
  ASSERT_TRUE(Drawn(notebook));
  const CRect client = ScreenRect(FrameClient());
  const CRect column = ScreenRect(notebook);
  EXPECT_GE(column.left, client.right);
  EXPECT_GE(column.Width(), first->GetMinSize().cx);
  EXPECT_GT(client.Width(), 300) << "the client area keeps the rest";
  // The tray's dialog follows the column's size once its deferred resize has run.
  ASSERT_TRUE(gtktest::PumpUntil([&] {
    CRect dialog, tray;
    second->GetDialog().GetWindowRect(&dialog);
    second->GetWindowRect(&tray);
    return dialog.Width() == tray.Width() && dialog.Height() == tray.Height();
  }));

  // A tab chosen on the screen becomes the container's active pane; a rename shows on its tab.
  gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), 0);
  EXPECT_EQ(first->GetParentTabbedPane()->GetActivePane(), first);
  ASSERT_TRUE(manager_->SetTrayName(1, u"Renamed"));
  EXPECT_STREQ(gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(notebook), Host().GetPaneBox(second)), "Renamed");

  // A wider minimum widens the column.
  const int wider = column.Width() + 60;
  first->SetMinSize(mfc::CSize(wider, 20));
  first->GetParentTabbedPane()->SetMinSize(mfc::CSize(wider, 20));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_get_allocated_width(notebook) >= wider; }));

  // The last tab left is a docked column of its own; the notebook goes.
  manager_->RemoveTray(second);
  EXPECT_EQ(Host().GetNotebook(first), nullptr);
  EXPECT_EQ(first->GetPlace(), mfc::PanePlace::kDocked);
  ASSERT_TRUE(Drawn(Host().GetPaneBox(first)));
  EXPECT_GE(ScreenRect(Host().GetPaneBox(first)).left, ScreenRect(FrameClient()).right);
}

TEST_F(DockingTrayGuiTest, AnAutoHiddenTraySlidesOutOverTheClientAreaOntoThePanelAndBackIn) {
  CDockingTray* tray = manager_->GetTray(0);
  ASSERT_TRUE(Drawn(Host().GetPaneBox(tray)));
  GtkWidget* paned = Host().GetDockPaned(frame_.m_hWnd);
  ASSERT_NE(paned, nullptr);
  tray->SetAutoHideMode(true);
  GtkWidget* revealer = Host().GetRevealer(tray);
  GtkWidget* edge = Host().GetEdgeButton(tray);
  ASSERT_NE(revealer, nullptr);
  ASSERT_NE(edge, nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(edge)))), "Default Tray");
  // Slid in, the tray leaves the whole width to the client area.
  ASSERT_TRUE(gtktest::PumpUntil(
      [&] { return gtk_widget_get_allocated_width(FrameClient()) == gtk_widget_get_allocated_width(paned); }));
  EXPECT_FALSE(gtk_revealer_get_child_revealed(GTK_REVEALER(revealer)));

  // Showing a panel slides the tray out after the delay and puts the pointer on the panel.
  ASSERT_TRUE(Drawn(edge));
  gtktest::MovePointer(5, 5);
  manager_->ShowPanel(0, &frame_);
  EXPECT_EQ(tray->GetPendingPanel(), 0);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return tray->GetSlide() == mfc::PaneSlide::kOut; }));
  EXPECT_TRUE(gtk_revealer_get_child_revealed(GTK_REVEALER(revealer)));
  EXPECT_EQ(tray->GetPendingPanel(), CDockingTray::kNoPendingPanel);
  const CRect client = ScreenRect(FrameClient());
  const CRect shown = ScreenRect(Host().GetPaneBox(tray));
  EXPECT_EQ(shown.right, client.right) << "over the client area, at its right edge";
  EXPECT_GT(shown.left, client.left);
  const CPoint centre = tray->GetPanelCenter(0);
  EXPECT_TRUE(shown.PtInRect(centre));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return PointerPosition() == centre; }));

  // The edge button slides it back in.
  gtktest::Click(gtktest::OnScreen(edge, 4, 10));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return tray->GetSlide() == mfc::PaneSlide::kIn; }));
  EXPECT_FALSE(gtk_revealer_get_child_revealed(GTK_REVEALER(revealer)));
  EXPECT_FALSE(tray->IsWindowVisible());

  // Out of auto-hide it is a docked column again.
  tray->SetAutoHideMode(false);
  EXPECT_EQ(Host().GetRevealer(tray), nullptr);
  EXPECT_EQ(Host().GetEdgeButton(tray), nullptr);
  ASSERT_TRUE(Drawn(Host().GetPaneBox(tray)));
}

TEST_F(DockingTrayGuiTest, AFloatedTrayHasAWindowOfItsOwnOverTheFrame) {
  ASSERT_EQ(manager_->CreateTray(u"Second", &frame_, {2}), 1);
  CDockingTray* tray = manager_->GetTray(1);
  manager_->FloatTray(tray, CRect(500, 150, 800, 500), &frame_);
  GtkWidget* window = Host().GetFloatingWindow(tray);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_get_mapped(window) != FALSE; }));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(window)),
            GTK_WINDOW(gtktest::Backend()->GetToplevelWidget(frame_.m_hWnd)));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Second");
  EXPECT_EQ(gtk_widget_get_toplevel(gtktest::Backend()->GetClientWidget(tray->m_hWnd)), window);
  EXPECT_EQ(Host().GetNotebook(manager_->GetTray(0)), nullptr) << "the tray left behind is a column alone";
  EXPECT_TRUE(tray->IsWindowVisible());

  // Closing the window hides the tray; docking it again ends the window.
  gtk_window_close(GTK_WINDOW(window));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return !tray->IsWindowVisible(); }));
  EXPECT_FALSE(gtk_widget_get_visible(window));
  tray->DockToFrame(mfc::CBRS_ALIGN_RIGHT);
  tray->ShowPane(true, false, false);
  EXPECT_EQ(Host().GetFloatingWindow(tray), nullptr);
  ASSERT_TRUE(Drawn(Host().GetPaneBox(tray)));
  EXPECT_EQ(gtk_widget_get_toplevel(Host().GetPaneBox(tray)), gtktest::Backend()->GetToplevelWidget(frame_.m_hWnd));
}

// The panels of a tray, as far as they reach on the screen, lie inside it.
bool PanelsInside(CDockingTray& tray) {
  const CRect outer = ScreenRect(gtktest::Backend()->GetClientWidget(tray.m_hWnd));
  std::vector<mfc::CWnd*> windows{&tray.GetDialog()};
  for (int k = 0; k < tray.GetPanelCount(); ++k) {
    windows.push_back(tray.GetPanelAt(k)->GetHeader());
    windows.push_back(tray.GetPanelAt(k)->GetContent());
  }
  for (mfc::CWnd* window : windows) {
    GtkWidget* widget = gtktest::Backend()->GetClientWidget(window->m_hWnd);
    if (!gtk_widget_is_drawable(widget)) continue;
    const CRect rect = ScreenRect(widget);
    if (rect.left < outer.left || rect.right > outer.right) return false;
  }
  return true;
}

TEST_F(DockingTrayGuiTest, APanelNeverReachesPastItsTrayWhereverTheTrayGoes) {
  CDockingTray* tray = manager_->GetTray(0);
  GtkWidget* box = Host().GetPaneBox(tray);
  ASSERT_TRUE(Drawn(box));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return PanelsInside(*tray); })) << "docked";
  const int docked = gtk_widget_get_allocated_width(box);

  // Floated and docked again by the caption's button: the column it had, the panels inside it.
  gtktest::Click(gtktest::OnScreen(Host().GetFloatButton(tray), 4, 4));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return tray->IsFloating() && Drawn(Host().GetFloatingWindow(tray)); }));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return PanelsInside(*tray); })) << "floating";
  gtktest::Click(gtktest::OnScreen(Host().GetFloatButton(tray), 4, 4));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return !tray->IsFloating() && Drawn(Host().GetPaneBox(tray)); }));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_get_allocated_width(box) == docked; }));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return PanelsInside(*tray); })) << "docked again";

  // The column narrowed by its handle: the tray keeps the width it was given, and its panels follow.
  GtkWidget* paned = Host().GetDockPaned(frame_.m_hWnd);
  const int narrower = std::max(docked - 40, tray->GetMinSize().cx);
  ASSERT_LT(narrower, docked);
  gtk_paned_set_position(GTK_PANED(paned), gtk_paned_get_position(GTK_PANED(paned)) + docked - narrower);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_get_allocated_width(box) == narrower; }));
  EXPECT_EQ(tray->GetDockedWidth(), narrower);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return PanelsInside(*tray); })) << "narrowed";

  // A tray docked anew beside it comes at that width, the other at its own.
  ASSERT_EQ(manager_->CreateTray(u"Second", &frame_, {2}), 1);
  CDockingTray* second = manager_->GetTray(1);
  second->FloatPane(CRect(100, 100, 400, 500));
  second->DockToFrame(mfc::CBRS_ALIGN_RIGHT);
  second->ShowPane(true, false, false);
  ASSERT_TRUE(gtktest::PumpUntil([&] {
    return Drawn(Host().GetPaneBox(second)) && gtk_widget_get_allocated_width(box) == narrower &&
           gtk_widget_get_allocated_width(Host().GetPaneBox(second)) == second->GetDockedWidth();
  }));
  ASSERT_TRUE(gtktest::PumpUntil([&] { return PanelsInside(*tray) && PanelsInside(*second); }));
}

TEST_F(DockingTrayGuiTest, AHeaderDraggedIntoAnotherTrayMovesThePanelAndTheSaveSaysSo) {
  ASSERT_EQ(manager_->CreateTray(u"Second", &frame_), 1);
  CDockingTray* source = manager_->GetTray(0);
  CDockingTray* target = manager_->GetTray(1);
  manager_->FloatTray(target, CRect(960, 100, 1240, 500), &frame_);
  GtkWidget* targetClient = gtktest::Backend()->GetClientWidget(target->m_hWnd);
  CPanelHeader* header = manager_->FindPanel(0)->GetHeader();
  GtkWidget* headerWidget = gtktest::Backend()->GetClientWidget(header->m_hWnd);
  ASSERT_TRUE(Drawn(headerWidget));
  ASSERT_TRUE(Drawn(targetClient));
  // Laid out: the header spans the docked tray's dialog.
  ASSERT_TRUE(gtktest::PumpUntil([&] {
    CRect tray, dialog, headerRect;
    source->GetWindowRect(&tray);
    source->GetDialog().GetWindowRect(&dialog);
    header->GetWindowRect(&headerRect);
    return tray.Width() >= source->GetMinSize().cx && dialog == tray && headerRect.left == tray.left;
  }));

  CRect headerRect, targetRect;
  header->GetWindowRect(&headerRect);
  target->GetWindowRect(&targetRect);
  const CPoint start = headerRect.TopLeft() + CPoint(6, 6);  // on the arrow, the header's own area
  const CPoint into = targetRect.TopLeft() + CPoint(60, 60);
  // A fresh display may drop the first motion: the pointer goes there first
  // and the loop runs until the header has seen it.
  gtktest::MovePointer(start.x, start.y);
  gtktest::Settle();
  ASSERT_TRUE(gtktest::PumpUntil([&] { return PointerPosition() == start; }));
  PointerScript script;
  script.steps = {
      [=] { gtktest::MovePointer(start.x, start.y); },
      [] { gtktest::Button(1, true); },
      [=] { gtktest::MovePointer(start.x - 8, start.y); },
      [=] { gtktest::MovePointer(start.x - 40, start.y + 10); },
      [=] { gtktest::MovePointer(into.x - 20, into.y); },
      [=] { gtktest::MovePointer(into.x, into.y); },
      [=] { gtktest::MovePointer(into.x + 5, into.y + 5); },
      [=] { gtktest::MovePointer(into.x + 5, into.y + 5); },
      [] { gtktest::Button(1, false); },
      [] {},
  };
  script.Start();
  ASSERT_TRUE(gtktest::PumpUntil([&] { return script.Done() && target->HasPanel(0) && !header->IsDragging(); }, 1500));
  EXPECT_FALSE(source->HasPanel(0));
  EXPECT_TRUE(source->HasPanel(1));

  manager_->SaveTrays();
  prefs::ShareLevelOverride level(prefs::kPrivate);
  EXPECT_EQ(prefs::Get().GetInt(u"Workspace\\Trays\\Tray-0", u"PaneCount", -1), 1);
  EXPECT_EQ(prefs::Get().GetInt(u"Workspace\\Trays\\Tray-0\\Pane-0", u"PaneId", -9), 1);
  EXPECT_EQ(prefs::Get().GetString(u"Workspace\\Trays\\Tray-1", u"Name", u""), u"Second");
  EXPECT_EQ(prefs::Get().GetInt(u"Workspace\\Trays\\Tray-1", u"PaneCount", -1), 1);
  EXPECT_EQ(prefs::Get().GetInt(u"Workspace\\Trays\\Tray-1\\Pane-0", u"PaneId", -9), 0);
}

}  // namespace
}  // namespace mirova::viewer
