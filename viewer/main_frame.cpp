#include "viewer/main_frame.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/dpi_scale.h"
#include "common/utils/string_table.h"
#include "ui/controls/gtk/tool_bar_skin.h"
#include "ui/controls/screen.h"
#include "ui/controls/window_placement_record.h"
#include "ui/framework/cmd_ui.h"
#include "ui/framework/command_strings.h"
#include "ui/framework/command_ids.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"
#include "ui/framework/view.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/window_placement.h"
#include "viewer/command_strings.h"
#include "viewer/frame_layout.h"
#include "viewer/main_menus.h"
#include "viewer/toolbars.h"
#include "viewer/ui/docking_tray.h"
#include "viewer/ui/new_tray_dialog.h"
#include "viewer/ui/rename_tray_dialog.h"

namespace mfc = mirova::mfc;
namespace controls = mirova::controls;
using mirova::utils::GetString;
using mirova::utils::mirova_ustring;

namespace {

// The registered message a toolbar sends its frame when it was reset to its buttons.
constexpr uint32_t kResetToolbarMessage = 0x0400 + 0x0E20;
// Pane-menu commands: one per toolbar, in the order of the toolbar table.
constexpr uint32_t kPaneMenuFirst = 0xE870;
constexpr uint32_t kPaneMenuLast = kPaneMenuFirst + std::size(mirova::viewer::kToolbars) - 1;
// The bottom-border bit of a pane style.
constexpr uint32_t kBorderBottom = 0x0200;
// The smallest side the view keeps when the window is made small.
constexpr int kMinViewSide = 120;

// The primary monitor, or the virtual screen when no monitor is known.
mfc::CRect PrimaryScreen() {
  const controls::IScreen& screen = controls::GetScreen();
  const std::vector<mfc::CRect> monitors = screen.GetMonitorRects();
  return monitors.empty() ? screen.GetVirtualScreenRect() : monitors.front();
}

// Shown by its own state, whether or not the frame is on the screen yet: the
// toolkit asks for the smallest layout before the frame is first shown.
bool Shown(const mfc::CWnd& window) { return window.m_hWnd != nullptr && (window.GetStyle() & mfc::WS_VISIBLE) != 0; }

bool Intersects(const mfc::CRect& a, const mfc::CRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A rectangle read back from the profile that a window can have: a positive
// size within what X11 windows allow (the sides measured without overflow).
bool UsableWindowRect(const mfc::CRect& rect) {
  constexpr int64_t kLargestSide = 32767;
  const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
  const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
  return width > 0 && height > 0 && width <= kLargestSide && height <= kLargestSide;
}

}  // namespace

using mirova::mfc::CFrameWnd;
MIROVA_IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

MIROVA_BEGIN_MESSAGE_MAP(CMainFrame, mirova::mfc::CFrameWnd)
MIROVA_ON_COMMAND(10531, OnToggleStandardBar)
MIROVA_ON_UPDATE_COMMAND_UI(10531, OnUpdateStandardBar)
MIROVA_ON_COMMAND(10532, OnToggleCameraBar)
MIROVA_ON_UPDATE_COMMAND_UI(10532, OnUpdateCameraBar)
MIROVA_ON_COMMAND(10537, OnToggleViewsBar)
MIROVA_ON_UPDATE_COMMAND_UI(10537, OnUpdateViewsBar)
MIROVA_ON_COMMAND(10534, OnToggleSceneTabs)
MIROVA_ON_UPDATE_COMMAND_UI(10534, OnUpdateToggleSceneTabs)
MIROVA_ON_COMMAND(10546, OnToggleShadowsBar)
MIROVA_ON_UPDATE_COMMAND_UI(10546, OnUpdateShadowsBar)
MIROVA_ON_COMMAND(10551, OnToggleLargeButtons)
MIROVA_ON_UPDATE_COMMAND_UI(10551, OnUpdateLargeButtons)
MIROVA_ON_COMMAND(10576, OnToggleStylesBar)
MIROVA_ON_UPDATE_COMMAND_UI(10576, OnUpdateStylesBar)
MIROVA_ON_COMMAND(CMainFrame::kCustomizeCommand, OnViewCustomize)
MIROVA_ON_UPDATE_COMMAND_UI(CMainFrame::kCustomizeCommand, OnUpdateViewCustomize)
MIROVA_ON_UPDATE_COMMAND_UI(CViewerStatusBar::kLabelPaneId, OnUpdateStatusPane)
MIROVA_ON_UPDATE_COMMAND_UI(CViewerStatusBar::kValuePaneId, OnUpdateStatusPane)
MIROVA_ON_MESSAGE(kResetToolbarMessage, OnToolbarResetMessage)
MIROVA_ON_MESSAGE(mfc::WM_GETMINMAXINFO, OnGetMinMaxInfo)
MIROVA_ON_COMMAND(10634, OnNewTray)
MIROVA_ON_UPDATE_COMMAND_UI(10634, OnUpdateNewTray)
MIROVA_ON_COMMAND_RANGE(CMainFrame::kToggleTrayFirst, CMainFrame::kToggleTrayFirst + 9, OnToggleTray)
MIROVA_ON_UPDATE_COMMAND_UI_RANGE(CMainFrame::kToggleTrayFirst, CMainFrame::kToggleTrayFirst + 9, OnUpdateToggleTray)
MIROVA_ON_COMMAND_RANGE(CMainFrame::kDeleteTrayFirst, CMainFrame::kDeleteTrayFirst + 9, OnDeleteTray)
MIROVA_ON_COMMAND_RANGE(CMainFrame::kRenameTrayFirst, CMainFrame::kRenameTrayFirst + 9, OnRenameTray)
MIROVA_ON_UPDATE_COMMAND_UI_RANGE(CMainFrame::kDisplaySettingsFirst, CMainFrame::kDisplaySettingsFirst + 9,
                                  OnUpdateTrayDisplaySettings)
MIROVA_ON_COMMAND_RANGE(CMainFrame::kDisplaySettingsFirst, CMainFrame::kDisplaySettingsFirst + 9,
                        OnTrayDisplaySettings)
MIROVA_ON_UPDATE_COMMAND_UI_RANGE(CMainFrame::kShadowSettingsFirst, CMainFrame::kShadowSettingsFirst + 9,
                                  OnUpdateTrayShadowSettings)
MIROVA_ON_COMMAND_RANGE(CMainFrame::kShadowSettingsFirst, CMainFrame::kShadowSettingsFirst + 9, OnTrayShadowSettings)
MIROVA_ON_COMMAND_RANGE(kPaneMenuFirst, kPaneMenuLast, OnPaneMenuToolbar)
MIROVA_ON_UPDATE_COMMAND_UI_RANGE(kPaneMenuFirst, kPaneMenuLast, OnUpdatePaneMenuToolbar)
MIROVA_END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
  m_trayManager.DestroyAll();
}

// --- creation ----------------------------------------------------------------------

bool CMainFrame::PreCreateWindow(mfc::CREATESTRUCT& cs) {
  controls::WindowPlacementRecord record;
  record.LoadFromProfile(kPlacementSection);
  const mfc::WINDOWPLACEMENT& stored = record.placement;
  const mfc::CRect screen = PrimaryScreen();
  bool useStored = stored.rcNormalPosition.bottom != 0;
  // A normal rectangle left on a monitor that is gone would open the window
  // where nobody sees it: such a placement counts as none.
  if (useStored && stored.showCmd != static_cast<uint32_t>(mfc::SW_SHOWMAXIMIZED) &&
      (!UsableWindowRect(stored.rcNormalPosition) ||
       !Intersects(stored.rcNormalPosition, controls::GetScreen().GetVirtualScreenRect())))
    useStored = false;
  if (useStored) {
    if (stored.showCmd == static_cast<uint32_t>(mfc::SW_SHOWMAXIMIZED))
      cs.rect = mfc::CRect(0, 0, screen.Width(), screen.Height());
    else
      cs.rect = stored.rcNormalPosition;
  } else {
    const int width = std::max(cs.rect.Width(), screen.Width() - 100);
    const int height = std::max(cs.rect.Height(), screen.Height() - 100);
    int x = cs.rect.left, y = cs.rect.top;
    if (x + width > screen.right) x = screen.right - width;
    if (y + height > screen.bottom) y = screen.bottom - height;
    cs.rect = mfc::CRect(x, y, x + width, y + height);
  }
  return mfc::CFrameWnd::PreCreateWindow(cs);
}

bool CMainFrame::LoadFrame(uint32_t resourceId, uint32_t style, mfc::CWnd* parent, mfc::CCreateContext* context) {
  // No user-defined toolbars exist on this platform, so no customise
  // buttons are added after the framework's part.
  return mfc::CFrameWnd::LoadFrame(resourceId, style, parent, context);
}

int CMainFrame::OnCreate(mfc::CREATESTRUCT* cs) {
  // 1. The framework's part (the view).
  if (mfc::CFrameWnd::OnCreate(cs) == -1) return -1;
  // 2. The visual manager and docking modes have no counterpart here.
  // 3. The menu bar.
  mirova::viewer::BuildMainMenu(m_wndMenuBar);
  if (m_wndMenuBar.GetMenuItemCount() == 0 || !SetMenu(&m_wndMenuBar)) return -1;
  // The main menu's keys.
  SetAccelerators({{mfc::FVIRTKEY | mfc::FCONTROL, 'N', 57600},
                   {mfc::FVIRTKEY | mfc::FCONTROL, 'O', 57601},
                   {mfc::FVIRTKEY | mfc::FCONTROL, 'P', 57607},
                   {mfc::FVIRTKEY, static_cast<uint16_t>(mfc::VK_NEXT), 10535},
                   {mfc::FVIRTKEY, static_cast<uint16_t>(mfc::VK_PRIOR), 10536}});
  // The commands' prompts and tooltips, for the menus and the toolbars.
  mfc::SetCommandStringLookup(&mirova::viewer::GetCommandString);
  // 4. Image lists and icons.
  mirova::viewer::PrepareToolbarImages();
  mirova::viewer::RegisterToolbarIcons();
  // 5. The toolbars, in order; their results do not matter.
  for (const mirova::viewer::ToolbarSpec& spec : mirova::viewer::kToolbars) {
    if (spec.id == 103) {
      m_wndShadowBar.CreateToolBar(this, spec.id, GetString(spec.name), spec.count, spec.buttons);
      continue;
    }
    mirova::viewer::CreateViewerToolbar(GetToolbar(spec.id), this, spec);
  }
  // The Shadows toolbar's sliders, as after a reset.
  OnToolbarReset(103, 0);
  // 6. The status bar.
  if (!m_wndStatusBar.Create(this)) return -1;
  // 7. Docking: the bars' places are the layout's (Standard, Views, Styles
  // in one row; Shadows below; Camera on the left).
  // 8. The scene tabs, hidden until a model has scenes.
  if (!m_wndPageTabs.Create(this, mfc::WS_CHILD | mfc::CBRS_ALIGN_TOP | kBorderBottom, kPageTabsId)) return -1;
  // 9. The pane menu is the right-click menu of the toolbar rows (ShowPaneMenu).
  // 10, 11. Alt-dragging buttons and user toolbars have no counterpart here.
  // 12. Shadows starts hidden unless a stored state shows it.
  m_wndShadowBar.ShowPane(false, true, false);
  // The toolkit's skins of the bars (inert headless).
  for (controls::CToolBarWrapper* bar : {&m_wndToolBar, &m_wndCameraBar, &m_wndStylesBar, &m_wndViewsBar,
                                         static_cast<controls::CToolBarWrapper*>(&m_wndShadowBar)})
    skins_[bar] = std::make_unique<controls::gtk::ToolBarSkin>(*bar, m_hWnd, bar == &m_wndCameraBar);
  // 13. The trays, then the arrangement. The toolkit's pane host places
  // them beside this client area (docked, tabbed, auto-hidden or floating),
  // so the layout below never moves a tray and a tray never covers a bar.
  m_trayManager.LoadTrays(this, false);
  LoadTrayPlaces();
  RecalcLayout();
  return 0;
}

void CMainFrame::OnDestroy() {
  skins_.clear();
  SetMenu(nullptr);
  mfc::CFrameWnd::OnDestroy();
}

controls::CToolBarWrapper& CMainFrame::GetToolbar(uint32_t toolbarId) {
  switch (toolbarId) {
    case 360:
      return m_wndCameraBar;
    case 355:
      return m_wndStylesBar;
    case 362:
      return m_wndViewsBar;
    case 103:
      return m_wndShadowBar;
    default:
      return m_wndToolBar;
  }
}

// --- layout ------------------------------------------------------------------------

mfc::CSize CMainFrame::BarSize(controls::CToolBarWrapper& bar, bool vertical) const {
  mfc::CSize size = bar.CalcSize(vertical);
  if (auto skin = skins_.find(&bar); skin != skins_.end() && skin->second != nullptr) {
    const mfc::CSize wanted = skin->second->GetPreferredSize();
    size.cx = std::max(size.cx, wanted.cx);
    size.cy = std::max(size.cy, wanted.cy);
  }
  return size;
}

mfc::CSize CMainFrame::BarMinimum(controls::CToolBarWrapper& bar, bool vertical) const {
  // Without the toolkit's bar there is no overflow arrow: the bar's own size.
  if (auto skin = skins_.find(&bar); skin != skins_.end() && skin->second != nullptr) {
    const mfc::CSize minimum = skin->second->GetMinimumSize();
    if (minimum.cx > 0 && minimum.cy > 0) return minimum;
  }
  return BarSize(bar, vertical);
}

mirova::viewer::FrameChrome CMainFrame::Chrome(std::vector<std::vector<controls::CToolBarWrapper*>>& rows) {
  mirova::viewer::FrameChrome chrome;
  rows.clear();
  const std::vector<controls::CToolBarWrapper*> order[] = {{&m_wndToolBar, &m_wndViewsBar, &m_wndStylesBar},
                                                           {&m_wndShadowBar}};
  for (const std::vector<controls::CToolBarWrapper*>& row : order) {
    std::vector<controls::CToolBarWrapper*>& bars = rows.emplace_back();
    std::vector<mirova::viewer::FrameBar>& sizes = chrome.rows.emplace_back();
    for (controls::CToolBarWrapper* bar : row) {
      if (!Shown(*bar)) continue;
      bars.push_back(bar);
      sizes.push_back({BarSize(*bar, false), BarMinimum(*bar, false).cx});
    }
  }
  if (Shown(m_wndCameraBar)) {
    chrome.column = BarSize(m_wndCameraBar, true);
    chrome.columnMinHeight = BarMinimum(m_wndCameraBar, true).cy;
  }
  if (Shown(m_wndPageTabs)) {
    chrome.tabsHeight = m_wndPageTabs.CalcFixedSize().cy;
    chrome.tabsMinWidth = m_wndPageTabs.GetMinimumWidth();
  }
  if (Shown(m_wndStatusBar)) chrome.statusHeight = m_wndStatusBar.GetBarHeight();
  chrome.minView = mirova::utils::ScaleForDpi(kMinViewSide);
  return chrome;
}

mfc::CSize CMainFrame::GetLayoutMinimum() {
  // The toolbar rows, the scene tabs and the status bar keep their heights
  // and the Camera column its width around a small view; a toolbar that does
  // not fit beside them puts its last buttons behind its overflow arrow.
  std::vector<std::vector<controls::CToolBarWrapper*>> rows;
  return mirova::viewer::FrameLayoutMinimum(Chrome(rows));
}

mfc::LRESULT CMainFrame::OnGetMinMaxInfo(mfc::WPARAM, mfc::LPARAM lParam) {
  if (auto* info = reinterpret_cast<mfc::MINMAXINFO*>(lParam)) {
    const mfc::CSize minimum = GetLayoutMinimum();
    info->ptMinTrackSize = mfc::CPoint(minimum.cx, minimum.cy);
  }
  return 0;
}

void CMainFrame::RecalcLayout() {
  if (m_hWnd == nullptr || laying_) return;
  laying_ = true;
  mfc::CRect client;
  GetClientRect(&client);
  std::vector<std::vector<controls::CToolBarWrapper*>> rows;
  const mirova::viewer::FrameLayout layout = mirova::viewer::LayOutFrame(Chrome(rows), client);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t b = 0; b < rows[r].size(); ++b) rows[r][b]->MoveWindow(layout.rows[r][b]);
  if (Shown(m_wndStatusBar)) m_wndStatusBar.MoveWindow(layout.status);
  if (Shown(m_wndCameraBar)) m_wndCameraBar.MoveWindow(layout.column);
  if (Shown(m_wndPageTabs)) m_wndPageTabs.MoveWindow(layout.tabs);
  mfc::CWnd* view = GetActiveView();
  if (view == nullptr) view = GetDlgItem(mfc::AFX_IDW_PANE_FIRST);
  if (view != nullptr && view->m_hWnd != nullptr) view->MoveWindow(layout.view);
  // Slid-out trays keep between the toolbar rows and the tabs.
  SetPaneArea(layout.paneArea);
  laying_ = false;
}

void CMainFrame::OnSize(uint32_t type, int cx, int cy) {
  // The frame's own arrangement in place of the framework's view-fills-all.
  mfc::CWnd::OnSize(type, cx, cy);
  if (type == mfc::SIZE_MINIMIZED) return;
  RecalcLayout();
}

// --- routing -----------------------------------------------------------------------

bool CMainFrame::OnCmdMsg(uint32_t id, int code, void* extra, mfc::AFX_CMDHANDLERINFO* handlerInfo) {
  if (m_wndShadowBar.m_hWnd != nullptr && m_wndShadowBar.OnCmdMsg(id, code, extra, handlerInfo)) return true;
  return mfc::CFrameWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

bool CMainFrame::OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) {
  if (mfc::CFrameWnd::OnNotify(wParam, lParam, result)) return true;
  // The scene tabs' clicks belong to the view.
  const auto* header = reinterpret_cast<const mfc::NMHDR*>(lParam);
  mfc::CView* view = GetActiveView();
  if (header == nullptr || header->idFrom != kPageTabsId || view == nullptr) return false;
  const mfc::LRESULT answer = view->SendMessage(mfc::WM_NOTIFY, wParam, lParam);
  if (result != nullptr) *result = answer;
  return true;
}

bool CMainFrame::PreTranslateMessage(mfc::MSG* msg) {
  if (msg != nullptr && msg->message == mfc::WM_MOUSEWHEEL && mfc::CWnd::GetCapture() == nullptr) {
    const mfc::CPoint screen(mfc::GET_X_LPARAM(msg->lParam), mfc::GET_Y_LPARAM(msg->lParam));
    const bool forward = mfc::GET_WHEEL_DELTA_WPARAM(msg->wParam) > 0;
    if (mfc::CWnd* target = m_trayManager.GetWheelTarget(screen, forward); target != nullptr && target->m_hWnd) {
      msg->hwnd = target->m_hWnd;
      msg->lParam = mfc::MAKELPARAM(screen.x, screen.y);
    }
  }
  return mfc::CFrameWnd::PreTranslateMessage(msg);
}

// --- menus -------------------------------------------------------------------------

void CMainFrame::RestoreTrayPlaceholder() {
  if (trayMenuPopup_ == nullptr) return;
  for (int i = 0; i < trayMenuCount_; ++i) trayMenuPopup_->RemoveMenu(trayMenuIndex_);
  trayMenuPopup_->InsertMenu(trayMenuIndex_, mfc::MF_STRING, mirova::viewer::kTrayPlaceholderCommand,
                             GetString("Tray Placeholder"));
  trayMenuPopup_ = nullptr;
  trayMenuCount_ = 0;
  trayMenuIndex_ = -1;
}

bool CMainFrame::OnShowPopupMenu(mfc::CMenu* popup) {
  mfc::CFrameWnd::OnShowPopupMenu(popup);
  if (popup == nullptr || mfc::CMFCToolBar::IsCustomizeMode()) return true;
  // The menu widgets are made again from the menu each time it opens, so the
  // sub-menus of the last opening give way to the placeholder first.
  if (popup == trayMenuPopup_) RestoreTrayPlaceholder();
  for (int n = 0; n < popup->GetMenuItemCount(); ++n) {
    if (popup->GetMenuItemID(n) != mirova::viewer::kTrayPlaceholderCommand) continue;
    BuildTrayMenu(popup, n);
    break;
  }
  return true;
}

void CMainFrame::BuildTrayMenu(mfc::CMenu* popup, int index) {
  if (popup == nullptr) return;
  if (trayMenuPopup_ != nullptr && trayMenuPopup_ != popup) RestoreTrayPlaceholder();
  popup->RemoveMenu(index);
  const int count = std::min(m_trayManager.GetTrayCount(), kMaxTrays);
  for (int i = 0; i < count; ++i) {
    mfc::CMenu loaded;
    mirova::viewer::BuildTrayMenuTemplate(loaded);
    const mfc::CMenu* tray = loaded.GetSubMenu(0);
    if (tray == nullptr) continue;
    const auto offset = static_cast<uint32_t>(i);
    const mirova_ustring toggleText = GetString(m_trayManager.IsTrayVisible(i) ? "Hide Tray" : "Show Tray");
    mfc::CMenu* sub = popup->InsertSubMenu(index + i, m_trayManager.GetTrayName(i));
    for (int k = 0; k < tray->GetMenuItemCount(); ++k) {
      const mfc::CMenu::Item* item = tray->GetItem(k);
      if (item == nullptr) continue;
      if ((item->state & mfc::MF_SEPARATOR) != 0) {
        sub->AppendMenu(mfc::MF_SEPARATOR);
        continue;
      }
      // The default tray cannot be deleted.
      if (i == 0 && item->id == kDeleteTrayFirst) continue;
      const mirova_ustring text = item->id == kToggleTrayFirst ? toggleText : item->text;
      sub->AppendMenu(mfc::MF_STRING, item->id + offset, text);
    }
  }
  trayMenuPopup_ = popup;
  trayMenuIndex_ = index;
  trayMenuCount_ = count;
}

bool CMainFrame::OnShowCustomizePane(mfc::CMenu* pane, uint32_t toolbarId) {
  // The toolbar's default buttons are what the pane offers.
  if (pane == nullptr) return true;
  for (const mirova::viewer::ToolbarSpec& spec : mirova::viewer::kToolbars) {
    if (spec.id != toolbarId) continue;
    for (uint32_t i = 0; i < spec.count; ++i)
      if (spec.buttons[i].command != 0) pane->AppendMenu(mfc::MF_STRING, spec.buttons[i].command);
  }
  return true;
}

void CMainFrame::ShowPaneMenu(mfc::CPoint screen) {
  mfc::CMenu menu;
  uint32_t id = kPaneMenuFirst;
  for (const mirova::viewer::ToolbarSpec& spec : mirova::viewer::kToolbars)
    menu.AppendMenu(mfc::MF_STRING, id++, GetString(spec.name));
  menu.AppendMenu(mfc::MF_SEPARATOR);
  menu.AppendMenu(mfc::MF_STRING, kCustomizeCommand, GetString("Customize..."));
  menu.UpdateItems(this);
  menu.TrackPopupMenu(mfc::TPM_LEFTALIGN | mfc::TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CMainFrame::OnRButtonUp(uint32_t flags, mfc::CPoint point) {
  // A click on the frame's own area is a click beside the bars in a toolbar row.
  mfc::CPoint screen = point;
  ClientToScreen(&screen);
  ShowPaneMenu(screen);
  mfc::CFrameWnd::OnRButtonUp(flags, point);
}

void CMainFrame::OnPaneMenuToolbar(uint32_t id) {
  const size_t index = id - kPaneMenuFirst;
  if (index < std::size(mirova::viewer::kToolbars)) ToggleBar(GetToolbar(mirova::viewer::kToolbars[index].id));
}

void CMainFrame::OnUpdatePaneMenuToolbar(mfc::CCmdUI* cmdUI) {
  const size_t index = cmdUI->m_nID - kPaneMenuFirst;
  if (index < std::size(mirova::viewer::kToolbars)) UpdateBar(GetToolbar(mirova::viewer::kToolbars[index].id), cmdUI);
}

// --- toolbars ----------------------------------------------------------------------

void CMainFrame::ToggleBar(controls::CToolBarWrapper& bar) {
  if (bar.m_hWnd == nullptr) return;
  bar.ToggleVisible();
  RecalcLayout();
}

void CMainFrame::UpdateBar(controls::CToolBarWrapper& bar, mfc::CCmdUI* cmdUI) {
  cmdUI->SetCheck(bar.m_hWnd != nullptr && bar.IsWindowVisible() ? 1 : 0);
}

void CMainFrame::OnToggleStandardBar() { ToggleBar(m_wndToolBar); }
void CMainFrame::OnUpdateStandardBar(mfc::CCmdUI* cmdUI) { UpdateBar(m_wndToolBar, cmdUI); }
void CMainFrame::OnToggleCameraBar() { ToggleBar(m_wndCameraBar); }
void CMainFrame::OnUpdateCameraBar(mfc::CCmdUI* cmdUI) { UpdateBar(m_wndCameraBar, cmdUI); }
void CMainFrame::OnToggleViewsBar() { ToggleBar(m_wndViewsBar); }
void CMainFrame::OnUpdateViewsBar(mfc::CCmdUI* cmdUI) { UpdateBar(m_wndViewsBar, cmdUI); }
void CMainFrame::OnToggleShadowsBar() { ToggleBar(m_wndShadowBar); }
void CMainFrame::OnUpdateShadowsBar(mfc::CCmdUI* cmdUI) { UpdateBar(m_wndShadowBar, cmdUI); }
void CMainFrame::OnToggleStylesBar() { ToggleBar(m_wndStylesBar); }
void CMainFrame::OnUpdateStylesBar(mfc::CCmdUI* cmdUI) { UpdateBar(m_wndStylesBar, cmdUI); }

void CMainFrame::OnToggleSceneTabs() {
  ShowPageTabs(!(m_wndPageTabs.m_hWnd != nullptr && m_wndPageTabs.IsWindowVisible()));
}

void CMainFrame::OnUpdateToggleSceneTabs(mfc::CCmdUI* cmdUI) {
  cmdUI->SetCheck(m_wndPageTabs.m_hWnd != nullptr && m_wndPageTabs.IsWindowVisible() ? 1 : 0);
  cmdUI->Enable(m_wndPageTabs.GetItemCount() > 0);
}

void CMainFrame::OnToggleLargeButtons() {
  mfc::CMFCToolBar::SetLargeIcons(!mfc::CMFCToolBar::IsLargeIcons());
  for (controls::CToolBarWrapper* bar : {&m_wndToolBar, &m_wndCameraBar, &m_wndStylesBar, &m_wndViewsBar,
                                         static_cast<controls::CToolBarWrapper*>(&m_wndShadowBar)})
    if (bar->m_hWnd != nullptr) bar->AdjustLayout();
  for (auto& [bar, skin] : skins_)
    if (skin != nullptr) skin->Rebuild();
  RecalcLayout();
}

void CMainFrame::OnUpdateLargeButtons(mfc::CCmdUI* cmdUI) { cmdUI->SetCheck(mfc::CMFCToolBar::IsLargeIcons() ? 1 : 0); }

// There is no toolbar customisation on this platform: the command stays
// known to the map and is never enabled.
void CMainFrame::OnViewCustomize() {}

void CMainFrame::OnUpdateViewCustomize(mfc::CCmdUI* cmdUI) { cmdUI->Enable(false); }

void CMainFrame::OnUpdateStatusPane(mfc::CCmdUI* cmdUI) { cmdUI->Enable(true); }

void CMainFrame::SetMessageText(const mirova_ustring& text) {
  if (m_wndStatusBar.m_hWnd != nullptr) m_wndStatusBar.SetPaneText(0, text, true);
}

mirova_ustring CMainFrame::GetMessageText() const {
  return m_wndStatusBar.m_hWnd != nullptr ? m_wndStatusBar.GetPaneText(0) : mirova_ustring();
}

mfc::LRESULT CMainFrame::OnToolbarResetMessage(mfc::WPARAM wParam, mfc::LPARAM lParam) {
  return OnToolbarReset(wParam, lParam);
}

mfc::LRESULT CMainFrame::OnToolbarReset(mfc::WPARAM toolbarId, mfc::LPARAM) {
  if (toolbarId == 103 && m_wndShadowBar.m_hWnd != nullptr) {
    m_wndShadowBar.RebuildSliders();
    if (auto skin = skins_.find(&m_wndShadowBar); skin != skins_.end() && skin->second != nullptr)
      skin->second->Rebuild();
  }
  return 0;
}

// --- scene tabs and trays for the rest of the shell -----------------------------------

void CMainFrame::ShowPageTabs(bool show) {
  if (m_wndPageTabs.m_hWnd == nullptr) return;
  m_wndPageTabs.ShowWindow(show ? mfc::SW_SHOW : mfc::SW_HIDE);
  RecalcLayout();
}

void CMainFrame::ClearPageTabSelection() {
  if (m_wndPageTabs.GetCurSel() != -1) m_wndPageTabs.SelectItem(-1);
}

void CMainFrame::UpdateAndRefreshTrays() {
  UpdateWindow();
  m_trayManager.UpdateTrayMinSizes();
  RecalcLayout();
}

// --- tray commands ---------------------------------------------------------------------

void CMainFrame::OnNewTray() {
  mirova::viewer::CNewTrayDialog dialog(&m_trayManager, this);
  if (dialog.DoModal() != mfc::IDOK) return;
  const int index = m_trayManager.CreateTray(dialog.GetName(), this);
  if (index == -1) return;
  if (dialog.IsDisplaySettingsChosen()) m_trayManager.AddPanelToTrayAt(index, kDisplaySettingsPanel);
  if (dialog.IsShadowSettingsChosen()) m_trayManager.AddPanelToTrayAt(index, kShadowSettingsPanel);
  RecalcLayout();
  Invalidate();
  UpdateWindow();
}

void CMainFrame::OnUpdateNewTray(mfc::CCmdUI* cmdUI) { cmdUI->Enable(m_trayManager.CanCreateTray()); }

void CMainFrame::OnToggleTray(uint32_t id) {
  m_trayManager.ToggleTray(static_cast<int>(id - kToggleTrayFirst));
  RecalcLayout();
}

void CMainFrame::OnUpdateToggleTray(mfc::CCmdUI* cmdUI) {
  cmdUI->Enable(!m_trayManager.IsTrayAutoHidden(static_cast<int>(cmdUI->m_nID - kToggleTrayFirst)));
}

void CMainFrame::OnDeleteTray(uint32_t id) {
  m_trayManager.DeleteTray(static_cast<int>(id - kDeleteTrayFirst));
  RecalcLayout();
}

void CMainFrame::OnRenameTray(uint32_t id) {
  const int index = static_cast<int>(id - kRenameTrayFirst);
  if (m_trayManager.GetTray(index) == nullptr) return;
  mirova::viewer::CRenameTrayDialog dialog(&m_trayManager, m_trayManager.GetTrayName(index), this);
  if (dialog.DoModal() != mfc::IDOK) return;
  m_trayManager.SetTrayName(index, dialog.GetNewName());
  Invalidate();
  UpdateWindow();
}

void CMainFrame::TogglePanel(uint32_t id, uint32_t first, int panelId) {
  const int index = static_cast<int>(id - first);
  if (m_trayManager.GetTray(index) == nullptr) return;
  if (m_trayManager.TrayHasPanel(index, panelId)) {
    m_trayManager.RemovePanelFromTray(index, panelId);
  } else if (m_trayManager.AddPanelToTrayAt(index, panelId) != nullptr) {
    m_trayManager.ShowPanel(panelId, this);
  }
}

void CMainFrame::UpdatePanel(mfc::CCmdUI* cmdUI, uint32_t first, int panelId) {
  cmdUI->SetCheck(m_trayManager.TrayHasPanel(static_cast<int>(cmdUI->m_nID - first), panelId) ? 1 : 0);
}

void CMainFrame::OnTrayDisplaySettings(uint32_t id) { TogglePanel(id, kDisplaySettingsFirst, kDisplaySettingsPanel); }

void CMainFrame::OnUpdateTrayDisplaySettings(mfc::CCmdUI* cmdUI) {
  UpdatePanel(cmdUI, kDisplaySettingsFirst, kDisplaySettingsPanel);
}

void CMainFrame::OnTrayShadowSettings(uint32_t id) { TogglePanel(id, kShadowSettingsFirst, kShadowSettingsPanel); }

void CMainFrame::OnUpdateTrayShadowSettings(mfc::CCmdUI* cmdUI) {
  UpdatePanel(cmdUI, kShadowSettingsFirst, kShadowSettingsPanel);
}

// --- closing ---------------------------------------------------------------------------

void CMainFrame::SaveBarStates() {
  for (const mirova::viewer::ToolbarSpec& spec : mirova::viewer::kToolbars) {
    controls::CToolBarWrapper& bar = GetToolbar(spec.id);
    if (bar.m_hWnd != nullptr) bar.SaveState(kToolbarStateSection);
  }
}

mirova_ustring CMainFrame::TrayPlaceSection(int trayId) {
  return mirova_ustring(kTrayPlaceSection) + mirova_ustring(std::to_string(trayId));
}

void CMainFrame::SaveTrayPlaces() {
  for (int i = 0; i < m_trayManager.GetTrayCount(); ++i)
    if (mirova::viewer::CDockingTray* tray = m_trayManager.GetTray(i); tray != nullptr && tray->m_hWnd != nullptr)
      tray->SaveState(TrayPlaceSection(tray->GetTrayId()));
}

void CMainFrame::LoadTrayPlaces() {
  std::vector<std::pair<mfc::CDockablePane*, mirova_ustring>> places;
  for (int i = 0; i < m_trayManager.GetTrayCount(); ++i)
    if (mirova::viewer::CDockingTray* tray = m_trayManager.GetTray(i); tray != nullptr && tray->m_hWnd != nullptr)
      places.emplace_back(tray, TrayPlaceSection(tray->GetTrayId()));
  mfc::CDockablePane::LoadStates(places);
}

void CMainFrame::OnClose() {
  m_trayManager.SaveTrays();
  SaveTrayPlaces();
  SaveBarStates();
  controls::WindowPlacementRecord().SaveWindow(kPlacementSection, *this);
  mfc::CFrameWnd::OnClose();
}
