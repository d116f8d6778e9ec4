// The viewer's one top-level window: menu bar, toolbars, scene tabs, status
// bar and docking trays around the main view, and the frame's own commands.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ui/controls/tool_bar_wrapper.h"
#include "ui/framework/dockable_pane.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/menu.h"
#include "viewer/app/page_tabs.h"
#include "viewer/frame_layout.h"
#include "viewer/shadow_toolbar.h"
#include "viewer/ui/viewer_docking_tray_manager.h"
#include "viewer/viewer_status_bar.h"

namespace mirova::controls::gtk {
class ToolBarSkin;
}

// The frame lays its chrome out itself, inside its client area: the toolbar
// rows at the top (Standard, Views, Styles; then Shadows), Camera down the
// left, the status bar along the bottom, and the view over the scene tabs in
// the middle. The trays are the pane host's to place, outside this area: one
// owner for each, so a docked, slid-out or floating tray and the chrome never
// fight over a rectangle (the area shrinks or grows as a column comes or goes).
class CMainFrame : public mirova::mfc::CFrameWnd {
  MIROVA_DECLARE_DYNCREATE(CMainFrame)
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  using TrayManager = mirova::viewer::CViewerDockingTrayManager;

  static constexpr uint32_t kMenuBarId = 59398;
  static constexpr uint32_t kStatusBarId = 59393;
  static constexpr uint32_t kPageTabsId = 59402;
  static constexpr uint32_t kCustomizeCommand = 21982;
  static constexpr uint32_t kViewToolbarsCommand = 59392;
  static constexpr uint32_t kFirstUserToolbarId = 59432;
  static constexpr uint32_t kLastUserToolbarId = 59441;
  static constexpr int kMaxTrays = 10;
  // Tray command ranges: the tray's index is the id less the range's first.
  static constexpr uint32_t kToggleTrayFirst = 10640;
  static constexpr uint32_t kDeleteTrayFirst = 10650;
  static constexpr uint32_t kDisplaySettingsFirst = 10660;
  static constexpr uint32_t kShadowSettingsFirst = 10670;
  static constexpr uint32_t kRenameTrayFirst = 10680;
  static constexpr int kDisplaySettingsPanel = 0;
  static constexpr int kShadowSettingsPanel = 1;
  // The placement section and the toolbar-state section of the profile.
  static constexpr const char16_t* kPlacementSection = u"MainFrame";
  static constexpr const char16_t* kToolbarStateSection = u"Toolbars";
  // A tray's place in the profile: this followed by its tray id.
  static constexpr const char16_t* kTrayPlaceSection = u"Trays-";
  static mirova::utils::mirova_ustring TrayPlaceSection(int trayId);

  CMainFrame();
  // The trays and their panels go first, before any member is destroyed.
  ~CMainFrame() override;

  bool LoadFrame(uint32_t resourceId, uint32_t style = mirova::mfc::WS_OVERLAPPEDWINDOW,
                 mirova::mfc::CWnd* parent = nullptr, mirova::mfc::CCreateContext* context = nullptr) override;
  bool PreCreateWindow(mirova::mfc::CREATESTRUCT& cs) override;
  // The Shadows toolbar sees every command first.
  bool OnCmdMsg(uint32_t id, int code, void* extra, mirova::mfc::AFX_CMDHANDLERINFO* handlerInfo) override;
  // A wheel turn over a tray scrolls the tray, unless a window holds the capture.
  bool PreTranslateMessage(mirova::mfc::MSG* msg) override;
  // The Window menu's placeholder becomes one sub-menu per tray.
  bool OnShowPopupMenu(mirova::mfc::CMenu* popup) override;
  bool OnShowCustomizePane(mirova::mfc::CMenu* pane, uint32_t toolbarId);
  // A toolbar was reset to its buttons: the Shadows toolbar builds its sliders again.
  virtual mirova::mfc::LRESULT OnToolbarReset(mirova::mfc::WPARAM toolbarId, mirova::mfc::LPARAM unused);

  // Called by start-up and by the document.
  void ShowPageTabs(bool show);
  void ClearPageTabSelection();
  void UpdateAndRefreshTrays();
  // The whole arrangement of the chrome for the client area's current size.
  void RecalcLayout();
  // The smallest client area the arrangement works in: the bars, the scene
  // tabs and the status bar around a small view. The window is never held
  // to the size it has now, so it can always be made smaller down to this.
  mirova::mfc::CSize GetLayoutMinimum();

  // Replaces the placeholder item at `index` of the popup by one sub-menu per tray.
  void BuildTrayMenu(mirova::mfc::CMenu* popup, int index);
  // The right-click menu of the toolbar rows: every toolbar, then "Customize...".
  void ShowPaneMenu(mirova::mfc::CPoint screen);

  // The message pane is the status bar's first pane.
  void SetMessageText(const mirova::utils::mirova_ustring& text) override;
  mirova::utils::mirova_ustring GetMessageText() const override;

  // Writes the trays, the toolbars' state and the placement, then closes.
  void OnClose() override;

  CViewerStatusBar& GetStatusBar() { return m_wndStatusBar; }
  CPageTabs& GetPageTabs() { return m_wndPageTabs; }
  mirova::controls::CToolBarWrapper& GetToolbar(uint32_t toolbarId);
  CShadowToolBar& GetShadowToolBar() { return m_wndShadowBar; }
  TrayManager& GetTrayManager() { return m_trayManager; }
  mirova::mfc::CMenu& GetMainMenu() { return m_wndMenuBar; }

 protected:
  int OnCreate(mirova::mfc::CREATESTRUCT* cs) override;
  void OnDestroy() override;
  void OnSize(uint32_t type, int cx, int cy) override;
  void OnRButtonUp(uint32_t flags, mirova::mfc::CPoint point) override;
  bool OnNotify(mirova::mfc::WPARAM wParam, mirova::mfc::LPARAM lParam, mirova::mfc::LRESULT* result) override;

  // Toolbar toggles, in the order of the map.
  void OnSysColorChange() {}
  void OnToggleStandardBar();
  void OnUpdateStandardBar(mirova::mfc::CCmdUI* cmdUI);
  void OnToggleCameraBar();
  void OnUpdateCameraBar(mirova::mfc::CCmdUI* cmdUI);
  void OnToggleViewsBar();
  void OnUpdateViewsBar(mirova::mfc::CCmdUI* cmdUI);
  void OnToggleSceneTabs();
  void OnUpdateToggleSceneTabs(mirova::mfc::CCmdUI* cmdUI);
  void OnToggleShadowsBar();
  void OnUpdateShadowsBar(mirova::mfc::CCmdUI* cmdUI);
  void OnToggleLargeButtons();
  void OnUpdateLargeButtons(mirova::mfc::CCmdUI* cmdUI);
  void OnToggleStylesBar();
  void OnUpdateStylesBar(mirova::mfc::CCmdUI* cmdUI);
  void OnViewCustomize();
  void OnUpdateViewCustomize(mirova::mfc::CCmdUI* cmdUI);
  void OnUpdateStatusPane(mirova::mfc::CCmdUI* cmdUI);
  mirova::mfc::LRESULT OnToolbarResetMessage(mirova::mfc::WPARAM wParam, mirova::mfc::LPARAM lParam);
  void OnNewTray();
  void OnUpdateNewTray(mirova::mfc::CCmdUI* cmdUI);
  void OnToggleTray(uint32_t id);
  void OnUpdateToggleTray(mirova::mfc::CCmdUI* cmdUI);
  void OnDeleteTray(uint32_t id);
  void OnRenameTray(uint32_t id);
  void OnTrayDisplaySettings(uint32_t id);
  void OnUpdateTrayDisplaySettings(mirova::mfc::CCmdUI* cmdUI);
  void OnTrayShadowSettings(uint32_t id);
  void OnUpdateTrayShadowSettings(mirova::mfc::CCmdUI* cmdUI);
  void OnPaneMenuToolbar(uint32_t id);
  void OnUpdatePaneMenuToolbar(mirova::mfc::CCmdUI* cmdUI);

 private:
  void ToggleBar(mirova::controls::CToolBarWrapper& bar);
  void UpdateBar(mirova::controls::CToolBarWrapper& bar, mirova::mfc::CCmdUI* cmdUI);
  void TogglePanel(uint32_t id, uint32_t first, int panelId);
  void UpdatePanel(mirova::mfc::CCmdUI* cmdUI, uint32_t first, int panelId);
  // The bar's size on its row or column: its own, or the toolkit's when larger.
  mirova::mfc::CSize BarSize(mirova::controls::CToolBarWrapper& bar, bool vertical) const;
  // The narrowest (a row's bar) or shortest (the column) the bar can be made,
  // its last buttons behind its overflow arrow.
  mirova::mfc::CSize BarMinimum(mirova::controls::CToolBarWrapper& bar, bool vertical) const;
  // The shown bars' sizes for the layout, and the bars of each row in `rows`.
  mirova::viewer::FrameChrome Chrome(std::vector<std::vector<mirova::controls::CToolBarWrapper*>>& rows);
  mirova::mfc::LRESULT OnGetMinMaxInfo(mirova::mfc::WPARAM wParam, mirova::mfc::LPARAM lParam);
  void SaveBarStates();
  // Where each tray was left (docked, auto-hidden, floating, hidden), kept
  // in the profile beside the toolbars' state and put back at the next start.
  void SaveTrayPlaces();
  void LoadTrayPlaces();
  // The placeholder put back where tray sub-menus were inserted last time.
  void RestoreTrayPlaceholder();

  // The chrome, in construction order; destroyed in reverse, trays first.
  mirova::mfc::CMenu m_wndMenuBar;
  CViewerStatusBar m_wndStatusBar;
  CPageTabs m_wndPageTabs;
  mirova::controls::CToolBarWrapper m_wndToolBar;
  mirova::controls::CToolBarWrapper m_wndCameraBar;
  mirova::controls::CToolBarWrapper m_wndStylesBar;
  mirova::controls::CToolBarWrapper m_wndViewsBar;
  CShadowToolBar m_wndShadowBar;
  TrayManager m_trayManager;

  std::map<const mirova::controls::CToolBarWrapper*, std::unique_ptr<mirova::controls::gtk::ToolBarSkin>> skins_;
  bool laying_ = false;
  // Where the tray sub-menus went when the Window menu last opened.
  mirova::mfc::CMenu* trayMenuPopup_ = nullptr;
  int trayMenuIndex_ = -1;
  int trayMenuCount_ = 0;
};
