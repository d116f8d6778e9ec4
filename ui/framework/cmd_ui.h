// The state a command's update handler sets for a menu item, button or pane: enabled, check, text.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::mfc {

class CCmdTarget;
class CMenu;
class CWnd;

// A backend fills one per item, asks DoUpdate, and reads the state back (or
// overrides the setters to apply it at once).
class CCmdUI {
 public:
  CCmdUI() = default;
  explicit CCmdUI(uint32_t id) : m_nID(id) {}
  virtual ~CCmdUI() = default;

  virtual void Enable(bool on = true);
  // 0 unchecked, 1 checked, 2 indeterminate.
  virtual void SetCheck(int check = 1);
  virtual void SetText(const utils::mirova_ustring& text);
  // Lets the target after the current one update the item too.
  void ContinueRouting() { m_bContinueRouting = true; }

  // Asks the target's update handlers; when none changed the enabled state
  // and `disableIfNoHandler` is set, the item is enabled exactly when some
  // target handles the command. Answers whether an update handler ran.
  bool DoUpdate(CCmdTarget* target, bool disableIfNoHandler);

  bool IsEnabled() const { return enabled_; }
  int GetCheck() const { return check_; }
  bool HasText() const { return hasText_; }
  const utils::mirova_ustring& GetText() const { return text_; }

  uint32_t m_nID = 0;
  uint32_t m_nIndex = 0;
  uint32_t m_nIndexMax = 0;
  CWnd* m_pOther = nullptr;  // the control, for items that are not menu entries
  // The menu of a menu entry (m_nIndex is its position): a handler that
  // puts items in its place leaves m_nIndex at the last one it put.
  CMenu* m_pMenu = nullptr;
  bool m_bEnableChanged = false;
  bool m_bContinueRouting = false;

 private:
  bool enabled_ = true;
  int check_ = 0;
  bool hasText_ = false;
  utils::mirova_ustring text_;
};

}  // namespace mirova::mfc
