/*
 * Builds the default tray and creates panel content by kind. The new tray is docked and entered in
 * trays_ before its panels are added, and its width is checked last. A kind without a case yields
 * null.
 */
#include "viewer/ui/viewer_docking_tray_manager.h"

#include "common/utils/string_table.h"
#include "viewer/ui/shadow_ps.h"

namespace mirova::viewer {

CViewerDockingTrayManager::~CViewerDockingTrayManager() = default;

void CViewerDockingTrayManager::CreateDefaultTrays(mfc::CWnd* frame, bool) {
  CDockingTray* tray = NewTrayWindow(utils::GetString("Default Tray"), kDefaultTrayId, frame);
  if (tray == nullptr) return;
  DockNewTray(tray, frame);
  trays_.emplace_back(tray);
  AddPanelToTray(tray, kShadowPanel, false);
  AddPanelToTray(tray, kDisplaySettingsPanel, false);
  // The panels need the tray's minimum width: a narrower tray grows to the left.
  mfc::CRect rect;
  tray->GetWindowRect(&rect);
  const int minWidth = tray->GetMinSize().cx;
  if (rect.Width() >= minWidth) return;
  rect.left = rect.right - minWidth;
  // The rectangle is in screen coordinates, but MoveWindow places a child relative to its parent's
  // client area.
  if (mfc::CWnd* parent = tray->GetParent()) parent->ScreenToClient(&rect);
  tray->MoveWindow(rect, true);
}

std::unique_ptr<CPanelContent> CViewerDockingTrayManager::CreatePanelContent(int panelId) {
  switch (panelId) {
    case kShadowPanel: return std::make_unique<CShadowPS>();
    default: return nullptr;
  }
}

}  // namespace mirova::viewer
