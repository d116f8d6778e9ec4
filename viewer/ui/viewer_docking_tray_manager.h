// The viewer's trays: at most three, the panels it offers by kind, and the
// default tray of a first start.
#pragma once

#include <memory>

#include "viewer/ui/docking_tray_manager.h"

namespace mirova::viewer {

class CViewerDockingTrayManager : public CDockingTrayManager {
 public:
  static constexpr int kDisplaySettingsPanel = 0;
  static constexpr int kShadowPanel = 1;

  CViewerDockingTrayManager() = default;
  ~CViewerDockingTrayManager() override;

  int GetMaxTrayCount() const override { return 3; }
  // "Default Tray" (id 104) with the shadows panel, then display settings,
  // at least as wide as the tray may be.
  void CreateDefaultTrays(mfc::CWnd* frame, bool flag) override;
  // A new panel of the kind; null for a kind the viewer does not offer.
  std::unique_ptr<CPanelContent> CreatePanelContent(int panelId) override;

  static int GetDisplaySettingsPanelKind() { return kDisplaySettingsPanel; }
  static int GetShadowPanelKind() { return kShadowPanel; }
};

}  // namespace mirova::viewer
