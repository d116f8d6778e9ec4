// One panel of the trays: its header and content, where the last arrangement put them, and its place in a tray's list.
#pragma once

#include <memory>

#include "ui/framework/window_types.h"
#include "viewer/ui/panel_content.h"
#include "viewer/ui/panel_header.h"

namespace mirova::viewer {

class IDockingPanelObserver;

class CDockingPanel {
 public:
  explicit CDockingPanel(int panelId) : panelId_(panelId) {}
  ~CDockingPanel();
  CDockingPanel(const CDockingPanel&) = delete;
  CDockingPanel& operator=(const CDockingPanel&) = delete;

  // Takes the content; false (and no header) without one.
  bool CreateHeader(int headerId, std::unique_ptr<CPanelContent> content);
  void SetCollapsed(bool collapsed);
  void Attach(mfc::CWnd* dialog, IDockingPanelObserver* observer);
  void Detach();
  void Destroy();

  bool HasHeaderId(int id) const { return header_ != nullptr && header_->GetHeaderId() == id; }
  bool ContainsWindow(mfc::HWND window) const;
  mfc::CPoint GetCenter() const;
  int GetHeight() const;
  int GetMinWidth() const { return content_ != nullptr ? content_->GetInitialWidth() : 0; }
  void ClearDragState() {
    if (header_ != nullptr) header_->ClearDragState();
  }
  void Enable();
  void Disable();

  int GetPanelId() const { return panelId_; }
  CPanelHeader* GetHeader() const { return header_.get(); }
  CPanelContent* GetContent() const { return content_.get(); }
  bool IsCollapsed() const { return collapsed_; }
  bool ShowsContent() const { return !collapsed_ && content_ != nullptr; }

  // Kept by the tray dialog: the places in its content coordinates and the list link.
  mfc::CRect headerRect;
  mfc::CRect contentRect;
  CDockingPanel* next = nullptr;

 private:
  int panelId_;
  std::unique_ptr<CPanelHeader> header_;
  std::unique_ptr<CPanelContent> content_;
  bool collapsed_ = false;
};

}  // namespace mirova::viewer
