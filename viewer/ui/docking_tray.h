// One tray: a side pane of the main frame holding a tray dialog of panels,
// with its own floating, sliding, deferred sizing and mouse wheel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/utils/ustring.h"
#include "ui/framework/dockable_pane.h"
#include "viewer/ui/docking_observers.h"
#include "viewer/ui/docking_tray_dialog.h"
#include "viewer/ui/header_drag.h"

namespace mirova::viewer {

class CDockingTrayManager;

// What the trays reach outside the window framework: the main view's
// drawing-suspended flag. Start-up installs it; unset, nothing happens.
struct TrayShellHooks {
  std::function<void(bool)> setViewDrawingSuspended;
};
void SetTrayShellHooks(TrayShellHooks hooks);
const TrayShellHooks& GetTrayShellHooks();

class CDockingTray : public mfc::CDockablePane, public IDockingTrayDialogObserver, public IDockingTrayWindow {
 public:
  static constexpr int kNoPendingPanel = 9999;
  static constexpr mfc::UINT_PTR kSlideTimerId = 10690;
  static constexpr uint32_t kTimerDelayMs = 250;
  static constexpr uint32_t kTrayStyle = 0x50004140;  // child, visible, right, left border, dynamic size
  static constexpr int kMinContentWidth = 200;
  static constexpr int kScrollBarWidth = 17;

  CDockingTray();
  ~CDockingTray() override;

  // Caption = name, control id = tray id, 280 × 200; the drop target is
  // bound to the manager and registered in every case.
  bool Create(const utils::mirova_ustring& name, int trayId, CDockingTrayManager* manager, mfc::CWnd* frame);
  int GetTrayId() const { return static_cast<int>(GetDlgCtrlID()); }
  CDockingTrayDialog& GetDialog() { return dialog_; }
  const CDockingTrayDialog& GetDialog() const { return dialog_; }
  CDockingTrayDropTarget* GetDropTarget() const { return dropTarget_.get(); }
  int GetPendingPanel() const { return pendingPanel_; }

  bool HasPanel(int panelId) const { return dialog_.FindPanelById(panelId) != nullptr; }
  bool HasPanelWithHeader(int headerId) const { return dialog_.FindPanelByHeaderId(headerId) != nullptr; }
  int GetPanelCount() const;
  CDockingPanel* GetPanelAt(int position) const;
  // Screen centre of the panel's visible window: its content when shown, else its header.
  mfc::CPoint GetPanelCenter(int panelId) const;
  bool AddPanel(CDockingPanel* entry) { return dialog_.AddPanel(entry); }
  bool RemovePanel(CDockingPanel* entry) { return dialog_.RemovePanel(entry); }
  bool RemovePanelById(int headerId) { return dialog_.RemovePanelById(headerId); }
  void RemoveAllPanels() { dialog_.RemoveAllPanels(); }
  bool MovePanel(int headerId, mfc::CPoint point) { return dialog_.MovePanel(headerId, point); }
  bool InsertPanelAt(CDockingPanel* entry, mfc::CPoint point) { return dialog_.InsertPanelAt(entry, point); }
  void BeginUpdate() { dialog_.BeginUpdate(); }
  void EndUpdate() { dialog_.EndUpdate(); }

  void ShowPanel(int panelId);
  void UpdateMinSize();
  bool ContainsWindow(mfc::HWND window) const;
  mfc::CWnd* GetWheelTarget(mfc::CPoint screenPoint, bool forward);
  void EnablePanels(bool enable);
  // "Workspace\Trays\<pane name>".
  utils::mirova_ustring GetPreferenceSection() const;

  void Slide(bool slideOut, bool animate) override;
  // A place put back from the profile gets the tray's minimum size again; a
  // tray stored floating floats at its stored rectangle, even the first time.
  bool LoadState(const utils::mirova_ustring& section) override;
  // Resting on the tray's button of the auto-hide bar slides it out after the
  // slide timer's delay, unless the pointer left the button first; slid out
  // so, the tray has the focus, so that the pointer or a click back in the
  // view (which then has none) slides it in again.
  void OnAutoHideButtonHover(bool entered) override;
  bool OnShowPaneMenu(mfc::CPoint point) override;
  void OnTrayDialogChanged() override { UpdateMinSize(); }

 protected:
  int OnCreate(mfc::CREATESTRUCT* cs) override;
  void OnDestroy() override;
  void OnSize(uint32_t type, int cx, int cy) override;
  void OnTimer(mfc::UINT_PTR id) override;
  void OnShowWindow(bool show, uint32_t status) override;
  bool OnMouseWheel(uint32_t flags, int16_t delta, mfc::CPoint point) override;
  bool OnBeforeFloat(mfc::CRect& rect) override;
  void OnAfterFloat() override;
  void OnSlideEnded(bool slidOut) override;
  void OnTabbedPaneCreated(mfc::CTabbedPane* tabbed) override { tabbed->SetMinSize(GetMinSize()); }

 private:
  void RestartResizeTimer(mfc::CSize size);

  CDockingTrayDialog dialog_;
  std::unique_ptr<CDockingTrayDropTarget> dropTarget_;
  int pendingPanel_ = kNoPendingPanel;
  CDockingTrayManager* manager_ = nullptr;
  mfc::UINT_PTR resizeTimer_ = 0;
  mfc::CSize pendingSize_;
  mfc::UINT_PTR slideTimer_ = 0;
  bool firstFloat_ = false;
  bool loadingState_ = false;
  bool hoverSlide_ = false;  // the slide timer runs for the pointer on the bar
};

}  // namespace mirova::viewer
