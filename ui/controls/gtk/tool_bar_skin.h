// A framework toolbar shown on the GTK backend: a GtkToolbar of the bar's buttons filling the bar's window.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ui/framework/window_types.h"

namespace mirova::mfc {
class CMFCToolBar;
}
namespace mirova::gtk {
class ToolBarWidget;
}

namespace mirova::controls::gtk {

// The bar keeps its buttons, places and visibility; the skin shows them.
// A button that hosts a control of its own (a slider) shows that control's
// window as an item of the row, in the button's place; the row then keeps
// its natural size instead of filling the bar. Clicks become WM_COMMAND to
// the command window, the pointer over a button its WM_SETMESSAGESTRING
// (WM_POPMESSAGESTRING as it leaves), and the buttons' enabled and check
// states come from its update handlers at idle, when the row is also built
// again if the bar's buttons or their controls changed. A bar given less
// room than its buttons need shows the ones that fit whole and an overflow
// arrow with the others in its menu, never a button cut in half.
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
  // The smallest the toolkit's bar can be: its first button, and the others
  // behind its overflow arrow; (0, 0) without it.
  mfc::CSize GetMinimumSize() const;

 private:
  friend struct ToolBarSkinSignals;
  // The visible buttons' commands and control windows, as the row shows them.
  std::vector<std::pair<uint32_t, mfc::HWND>> ShownButtons() const;
  // The control windows go back to the bar's own client area.
  void ReturnControls();

  mfc::CMFCToolBar& bar_;
  mfc::HWND commandWindow_;
  std::unique_ptr<::mirova::gtk::ToolBarWidget> widget_;
  bool hostsControls_ = false;
  std::vector<std::pair<uint32_t, mfc::HWND>> shown_;
  std::vector<mfc::HWND> lent_;
};

}  // namespace mirova::controls::gtk
