// What a tray dialog hears from the headers and contents it shows, and what its tray hears from it.
#pragma once

namespace mirova::viewer {

class IDockingPanelObserver {
 public:
  virtual ~IDockingPanelObserver() = default;
  virtual void OnHidePanel(int headerId) = 0;
  virtual void OnToggleCollapsed(int headerId) = 0;
  // A content changed its own height.
  virtual void OnPanelResized() = 0;
};

// The tray: its dialog's scroll bar came or went, or a header hid its panel.
class IDockingTrayDialogObserver {
 public:
  virtual ~IDockingTrayDialogObserver() = default;
  virtual void OnTrayDialogChanged() = 0;
};

}  // namespace mirova::viewer
