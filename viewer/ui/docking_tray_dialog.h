// The inside of a tray: its panels stacked from the top, a scroll bar when they do not fit, and their reordering.
#pragma once

#include <cstdint>

#include "ui/framework/controls.h"
#include "ui/framework/dialog.h"
#include "viewer/ui/docking_observers.h"
#include "viewer/ui/docking_panel.h"

namespace mirova::viewer {

class CDockingTrayDialog : public mfc::CDialog, public IDockingPanelObserver {
 public:
  static constexpr uint32_t kTemplateId = 583;
  static constexpr uint32_t kEmptyTextId = 1159;

  CDockingTrayDialog();
  ~CDockingTrayDialog() override;

  bool CreateTrayDialog(mfc::CWnd* tray) { return Create(kTemplateId, tray); }
  void SetTrayObserver(IDockingTrayDialogObserver* observer) { trayObserver_ = observer; }

  bool AddPanel(CDockingPanel* entry);
  bool RemovePanel(CDockingPanel* entry);
  bool RemovePanelById(int headerId);
  void RemoveAllPanels();
  bool InsertPanelAt(CDockingPanel* entry, mfc::CPoint point);
  bool MovePanel(int headerId, mfc::CPoint point);
  void ShowPanel(int panelId);
  CDockingPanel* PanelFromPoint(mfc::CPoint point) const;
  mfc::CSize GetMinSize() const;
  mfc::CSize GetTotalSize() const;
  mfc::CWnd* GetWheelTarget(mfc::CPoint screenPoint, bool forward) const;
  void ShowContents(bool show);
  CDockingPanel* FindPanelByHeaderId(int headerId) const;
  CDockingPanel* FindPanelById(int panelId) const;
  CDockingPanel* GetFirstPanel() const { return first_; }
  CDockingPanel* GetLastPanel() const;
  CDockingPanel* GetPreviousPanel(const CDockingPanel* entry) const;
  bool UnlinkPanel(CDockingPanel* entry);

  void ArrangePanels();
  // While open, list changes do not arrange; ending arranges once.
  void BeginUpdate() { updateOpen_ = true; }
  void EndUpdate() {
    updateOpen_ = false;
    ArrangePanels();
  }
  bool IsScrollBarShown() const { return scrollShown_; }

  void OnHidePanel(int headerId) override;
  void OnToggleCollapsed(int headerId) override;
  void OnPanelResized() override { ArrangePanels(); }

  bool OnInitDialog() override;
  bool PreTranslateMessage(mfc::MSG* msg) override;

 protected:
  void OnSize(uint32_t type, int cx, int cy) override;
  void OnVScroll(uint32_t code, uint32_t position, mfc::CWnd* scrollBar) override;

 private:
  // Where the drag decisions look: the content's middle, or the header's when collapsed.
  static int Middle(const CDockingPanel* entry);
  void LinkAfter(CDockingPanel* entry, CDockingPanel* previous);  // null: at the head
  void ScrollTo(int position);

  CDockingPanel* first_ = nullptr;
  bool scrollShown_ = false;
  IDockingTrayDialogObserver* trayObserver_ = nullptr;
  bool arranging_ = false;
  bool updateOpen_ = false;
};

}  // namespace mirova::viewer
