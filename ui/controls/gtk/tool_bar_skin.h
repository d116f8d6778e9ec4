// A framework toolbar shown on the GTK backend: a GtkToolbar of the bar's buttons filling the bar's window.
#pragma once

#include <memory>

#include "ui/framework/win_types.h"

namespace mirova::mfc {
class CMFCToolBar;
}
namespace mirova::gtk {
class ToolBarWidget;
}

namespace mirova::controls::gtk {

// The bar keeps its buttons, places and visibility; the skin shows them.
// Clicks become WM_COMMAND to the command window, and the buttons' enabled
// and check states come from its update handlers at idle.
class ToolBarSkin {
 public:
  // A column when `vertical` (a bar docked at a side), else a row. Inert
  // without the GTK backend.
  ToolBarSkin(mfc::CMFCToolBar& bar, mfc::HWND commandWindow, bool vertical);
  ~ToolBarSkin();
  ToolBarSkin(const ToolBarSkin&) = delete;
  ToolBarSkin& operator=(const ToolBarSkin&) = delete;

  // The bar's buttons and image size again (after a reset, large icons).
  void Rebuild();
  // What the toolkit's bar asks for; (0, 0) without it.
  mfc::CSize GetPreferredSize() const;

 private:
  friend struct ToolBarSkinSignals;
  mfc::CMFCToolBar& bar_;
  mfc::HWND commandWindow_;
  std::unique_ptr<::mirova::gtk::ToolBarWidget> widget_;
};

}  // namespace mirova::controls::gtk
