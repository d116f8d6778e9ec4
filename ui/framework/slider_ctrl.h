// The trackbar: a slider's range, position, selection and tick marks, its layout, its keys and drags, and its custom-draw protocol.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/framework/messages.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {

// Styles.
inline constexpr uint32_t TBS_AUTOTICKS = 0x0001;
inline constexpr uint32_t TBS_HORZ = 0x0000;
inline constexpr uint32_t TBS_VERT = 0x0002;
inline constexpr uint32_t TBS_NOTICKS = 0x0010;
inline constexpr uint32_t TBS_ENABLESELRANGE = 0x0020;

// Messages.
inline constexpr uint32_t TBM_GETPOS = WM_USER + 0;
inline constexpr uint32_t TBM_GETRANGEMIN = WM_USER + 1;
inline constexpr uint32_t TBM_GETRANGEMAX = WM_USER + 2;
inline constexpr uint32_t TBM_SETTIC = WM_USER + 4;
inline constexpr uint32_t TBM_SETPOS = WM_USER + 5;  // wParam: repaint
inline constexpr uint32_t TBM_SETRANGE = WM_USER + 6;  // wParam: repaint; lParam: MAKELONG(min, max)
inline constexpr uint32_t TBM_SETRANGEMIN = WM_USER + 7;
inline constexpr uint32_t TBM_SETRANGEMAX = WM_USER + 8;
inline constexpr uint32_t TBM_CLEARTICS = WM_USER + 9;
inline constexpr uint32_t TBM_SETSEL = WM_USER + 10;
inline constexpr uint32_t TBM_GETNUMTICS = WM_USER + 16;
inline constexpr uint32_t TBM_GETSELSTART = WM_USER + 17;
inline constexpr uint32_t TBM_GETSELEND = WM_USER + 18;
inline constexpr uint32_t TBM_CLEARSEL = WM_USER + 19;
inline constexpr uint32_t TBM_SETPAGESIZE = WM_USER + 21;
inline constexpr uint32_t TBM_GETPAGESIZE = WM_USER + 22;
inline constexpr uint32_t TBM_SETLINESIZE = WM_USER + 23;
inline constexpr uint32_t TBM_GETLINESIZE = WM_USER + 24;
inline constexpr uint32_t TBM_GETTHUMBRECT = WM_USER + 25;  // lParam: CRect*
inline constexpr uint32_t TBM_GETCHANNELRECT = WM_USER + 26;  // lParam: CRect*

// Scroll codes in the low word of WM_HSCROLL / WM_VSCROLL; the thumb codes
// carry the position in the high word.
inline constexpr uint32_t TB_LINEUP = 0;
inline constexpr uint32_t TB_LINEDOWN = 1;
inline constexpr uint32_t TB_PAGEUP = 2;
inline constexpr uint32_t TB_PAGEDOWN = 3;
inline constexpr uint32_t TB_THUMBPOSITION = 4;
inline constexpr uint32_t TB_THUMBTRACK = 5;
inline constexpr uint32_t TB_TOP = 6;
inline constexpr uint32_t TB_BOTTOM = 7;
inline constexpr uint32_t TB_ENDTRACK = 8;

// Custom draw: NM_CUSTOMDRAW in WM_NOTIFY, its stages, items and answers.
inline constexpr uint32_t NM_CUSTOMDRAW = static_cast<uint32_t>(-12);
inline constexpr uint32_t CDDS_PREPAINT = 0x00000001;
inline constexpr uint32_t CDDS_ITEM = 0x00010000;
inline constexpr uint32_t CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
inline constexpr LRESULT CDRF_DODEFAULT = 0x00;
inline constexpr LRESULT CDRF_SKIPDEFAULT = 0x04;
inline constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
inline constexpr uintptr_t TBCD_TICS = 1;
inline constexpr uintptr_t TBCD_THUMB = 2;
inline constexpr uintptr_t TBCD_CHANNEL = 3;

struct NMCUSTOMDRAW {
  NMHDR hdr;
  uint32_t dwDrawStage = 0;
  CDC* hdc = nullptr;  // null when the paint has no drawing context
  CRect rc;
  uintptr_t dwItemSpec = 0;
  uint32_t uItemState = 0;
  LPARAM lItemlParam = 0;
};

// The control keeps its state itself, so it behaves alike on every backend;
// a backend's widget paints it through Paint. Layout (client w × h, along
// the axis x for a horizontal bar, y for a vertical one):
//   channel: from kChannelMargin to w − kChannelMargin along the axis;
//   thumb: kThumbLength along the axis, across from kThumbInset to
//     kThumbInset + min(h − 2·kThumbInset, kThumbThickness); its leading
//     edge at channel start + (pos − min)·(channel length − kThumbLength) / (max − min);
//   channel across: with TBS_ENABLESELRANGE the thumb's span less
//     kSelChannelInset on each side, else kChannelThickness centred on the thumb.
// Keys (arrows by the line size, Page Up/Down by the page size, Home, End)
// and mouse (a drag of the thumb, or paging toward a click beside it) tell
// the parent WM_HSCROLL (WM_VSCROLL when vertical) with the TB_* code and
// the control's handle, and TB_ENDTRACK when the key or button is released.
class CSliderCtrl : public CWnd {
 public:
  static constexpr int kChannelMargin = 8;
  static constexpr int kThumbLength = 11;
  static constexpr int kThumbInset = 1;
  static constexpr int kThumbThickness = 20;
  static constexpr int kChannelThickness = 4;
  static constexpr int kSelChannelInset = 2;

  // A trackbar window ("msctls_trackbar32").
  bool Create(uint32_t style, const CRect& rect, CWnd* parent, uint32_t id);

  int GetRangeMin() const { return min_; }
  int GetRangeMax() const { return max_; }
  void GetRange(int& min, int& max) const { min = min_, max = max_; }
  // The position is kept inside the range.
  void SetRange(int min, int max, bool redraw = false);
  void SetRangeMin(int min, bool redraw = false) { SetRange(min, max_, redraw); }
  void SetRangeMax(int max, bool redraw = false) { SetRange(min_, max, redraw); }
  int GetPos() const { return pos_; }
  // Clamped to the range; repaints.
  void SetPos(int pos);
  int GetLineSize() const { return line_; }
  int SetLineSize(int size);  // answers the previous size
  int GetPageSize() const { return page_; }
  int SetPageSize(int size);
  void GetSelection(int& start, int& end) const { start = selStart_, end = selEnd_; }
  void SetSelection(int start, int end);
  void ClearSel(bool redraw = false);
  // False for a position outside the range.
  bool SetTic(int pos);
  void ClearTics(bool redraw = false);
  int GetNumTics() const;  // the set marks and the two ends
  const std::vector<int>& GetTics() const { return tics_; }
  void GetChannelRect(CRect* rect) const;
  void GetThumbRect(CRect* rect) const;
  bool IsVerticalStyle() const { return (GetStyle() & TBS_VERT) != 0; }

  // The custom-draw round, after the background: CDDS_PREPAINT to the parent (reflected to the
  // control first); when it asks for items, CDDS_ITEMPREPAINT for the tick
  // marks, the channel and the thumb, each drawn plainly (DrawPlainPart)
  // unless the answer has CDRF_SKIPDEFAULT.
  void Paint(CDC* dc);

  LRESULT WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) override;

 protected:
  // The look without custom drawing; the headless control draws nothing.
  virtual void DrawPlainPart(CDC* dc, uintptr_t item, const CRect& rect);
  // The client area's background, before anything else is drawn.
  virtual void EraseBackground(CDC* dc);
  // WM_HSCROLL or WM_VSCROLL to the parent.
  void NotifyScroll(uint32_t code);

  void OnPaint() override;
  void OnLButtonDown(uint32_t flags, CPoint point) override;
  void OnMouseMove(uint32_t flags, CPoint point) override;
  void OnLButtonUp(uint32_t flags, CPoint point) override;
  void OnKeyDown(uint32_t key, uint32_t repeatCount, uint32_t flags) override;
  void OnKeyUp(uint32_t key, uint32_t repeatCount, uint32_t flags) override;
  void OnCaptureChanged(CWnd* window) override;

 private:
  LRESULT SendCustomDraw(NMCUSTOMDRAW& draw);
  void Redraw();
  // The position of a thumb whose leading edge is at `edge`.
  int PosFromThumbEdge(int edge) const;

  int min_ = 0;
  int max_ = 100;
  int pos_ = 0;
  int line_ = 1;
  int page_ = 20;
  int selStart_ = 0;
  int selEnd_ = 0;
  std::vector<int> tics_;
  enum class Drag { kNone, kThumb, kPage } drag_ = Drag::kNone;
  int grab_ = 0;  // pointer offset from the thumb's leading edge
  bool keyDown_ = false;
};

}  // namespace mirova::mfc
