// The trays of the main frame: made, docked, loaded, saved, renamed and
// deleted here, with every panel entry, and the drag of panels between them.
#pragma once

#include <memory>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/wnd.h"
#include "viewer/ui/docking_panel.h"
#include "viewer/ui/docking_tray.h"
#include "viewer/ui/header_drag.h"

namespace mirova::mfc {
class CMenu;
}

namespace mirova::viewer {

class CDockingTrayManager : public CDockingTrayDragHelper {
 public:
  static constexpr int kDefaultTrayId = 104;
  static constexpr int kFirstTrayId = 105;
  static constexpr int kLastTrayId = 113;
  static constexpr int kFirstHeaderId = 1218;
  static constexpr int kLastHeaderId = 1231;
  // The most a stored layout may claim: one tray per tray id, one panel per
  // header id. A larger count is damage, not a layout.
  static constexpr int kMostStoredTrays = kLastTrayId - kDefaultTrayId + 1;
  static constexpr int kMostStoredPanes = kLastHeaderId - kFirstHeaderId + 1;

  CDockingTrayManager() = default;
  // Deletes nothing: the frame calls DestroyAll first.
  ~CDockingTrayManager() override = default;
  CDockingTrayManager(const CDockingTrayManager&) = delete;
  CDockingTrayManager& operator=(const CDockingTrayManager&) = delete;

  bool DragOver(int headerId, mfc::CWnd* window, mfc::CPoint point) override;
  bool Drop(int headerId, mfc::CWnd* window, mfc::CPoint point) override;
  virtual void LoadTrays(mfc::CWnd* frame, bool flag);
  virtual void DestroyAll();
  virtual bool BuildTrayMenu(mfc::CMenu* menu);
  virtual void RestoreViewFocus(mfc::CWnd* focus);
  virtual int GetMaxTrayCount() const { return 1; }
  virtual void CreateDefaultTrays(mfc::CWnd* frame, bool flag);
  virtual std::unique_ptr<CPanelContent> CreatePanelContent(int panelId);
  virtual CDockingPanel* AddPanelToTray(CDockingTray* tray, int panelId, bool collapsed);
  virtual utils::mirova_ustring GetRegistryPath() const { return u"Software\\Vellomar\\Viewer\\Workspace"; }

  CDockingTray* LoadTray(const utils::mirova_ustring& parentSection, int index, mfc::CWnd* frame);
  bool LoadPane(const utils::mirova_ustring& traySection, CDockingTray* tray, int position);
  // A created tray, or null (deleted) when its window could not be made.
  CDockingTray* NewTrayWindow(const utils::mirova_ustring& name, int trayId, mfc::CWnd* frame);
  void DockNewTray(CDockingTray* tray, mfc::CWnd* frame);
  void SaveTrays();

  int CreateTray(const utils::mirova_ustring& name, mfc::CWnd* frame, const std::vector<int>& panelIds = {});
  bool CanCreateTray() const { return GetTrayCount() < GetMaxTrayCount(); }
  utils::mirova_ustring MakeNewTrayName() const;
  bool ValidateTrayName(const utils::mirova_ustring& name, utils::mirova_ustring& error) const;
  bool DeleteTray(int index);
  void RemoveTray(CDockingTray* tray);
  void RemoveTrays(const std::vector<int>& indexes);

  utils::mirova_ustring GetTrayName(int index) const;
  bool SetTrayName(int index, const utils::mirova_ustring& name);
  int GetTrayCount() const { return static_cast<int>(trays_.size()); }
  bool IsTrayVisible(int index) const;
  bool IsTrayAutoHidden(int index) const;
  void ToggleTray(int index);
  bool TrayHasPanel(int index, int panelId) const;
  CDockingPanel* AddPanelToTrayAt(int index, int panelId);
  bool RemovePanelFromTray(int index, int panelId);
  void ShowPanel(int panelId, mfc::CWnd* focus);
  mfc::CWnd* GetWheelTarget(mfc::CPoint screenPoint, bool forward);
  void UpdateTrayMinSizes();
  void FloatTray(CDockingTray* tray, const mfc::CRect& screenRect, mfc::CWnd* frame);

  CDockingPanel* FindPanel(int panelId) const;
  CDockingPanel* FindPanelByHeaderId(int headerId) const;
  CPanelContent* GetPanelContent(int panelId) const;
  CDockingTray* GetTray(int index) const;
  CDockingTray* FindTrayByName(const utils::mirova_ustring& name) const;
  int FindTrayIndex(const utils::mirova_ustring& name) const;
  CDockingTray* FindTrayByWindow(mfc::HWND window) const;
  CDockingTray* TrayFromPoint(mfc::CPoint screenPoint) const;
  bool IsKeyForPanel(mfc::CWnd* window) const;
  int NextTrayId() const;
  int NextHeaderId() const;

 protected:
  // The first tray holding an entry with the header id.
  CDockingTray* FindTrayWithHeader(int headerId) const;
  void RepositionPanes(mfc::CWnd* frame);

  std::vector<std::unique_ptr<CDockingTray>> trays_;
  std::vector<std::unique_ptr<CDockingPanel>> panels_;
  mfc::CWnd* frame_ = nullptr;
};

}  // namespace mirova::viewer
