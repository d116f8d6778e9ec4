// The up-down control: a range, a position and a buddy edit that shows it;
// each step asks the parent first.
#pragma once

#include <cstdint>

#include "ui/framework/scroll_bar.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {

// Styles.
inline constexpr uint32_t UDS_SETBUDDYINT = 0x0002;
inline constexpr uint32_t UDS_ALIGNRIGHT = 0x0004;
inline constexpr uint32_t UDS_AUTOBUDDY = 0x0010;
inline constexpr uint32_t UDS_ARROWKEYS = 0x0020;

// WM_NOTIFY code of a step about to happen; a non-zero answer refuses it.
inline constexpr uint32_t UDN_DELTAPOS = static_cast<uint32_t>(-722);

struct NMUPDOWN {
  NMHDR hdr;
  int iPos = 0;
  int iDelta = 0;
};

// The control keeps its state itself, so it behaves alike on every backend.
// The upper half of the window steps up, the lower half down.
class CSpinButtonCtrl : public CWnd {
 public:
  // An up-down window ("msctls_updown32").
  bool Create(uint32_t style, const CRect& rect, CWnd* parent, uint32_t id);

  void SetRange(int lower, int upper);
  void GetRange(int& lower, int& upper) const { lower = lower_, upper = upper_; }
  // Kept inside the range; the buddy shows it with UDS_SETBUDDYINT. Answers the previous.
  int SetPos(int pos);
  int GetPos() const { return pos_; }
  // The buddy is kept by its window, as the platform keeps it: once that
  // window is destroyed (its dialog made again, say) there is no buddy.
  CWnd* SetBuddy(CWnd* buddy);
  CWnd* GetBuddy() const { return FromHandle(buddy_); }

  // A step as a click or an arrow key makes it: UDN_DELTAPOS to the parent;
  // unless refused, the position moves (kept in the range), the buddy shows
  // it and the parent hears WM_VSCROLL. False when refused or without change.
  bool Step(int delta);
  // The up-down with UDS_ARROWKEYS beside `buddy` whose buddy it is, whose
  // step the Up and Down keys make in that window; null when none.
  static CSpinButtonCtrl* StepsWithArrowKeys(const CWnd* buddy);

 protected:
  void OnLButtonDown(uint32_t flags, CPoint point) override;
  void OnLButtonUp(uint32_t flags, CPoint point) override;
  // Two raised halves with their arrows, where pixels go through cairo.
  void OnPaint() override;

 private:
  void ShowInBuddy();

  int lower_ = 0;
  int upper_ = 100;
  int pos_ = 0;
  HWND buddy_ = nullptr;
};

}  // namespace mirova::mfc
