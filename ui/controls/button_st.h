// The owner-drawn push button of the dialogs and tool panels: flat or raised, icon and caption, own colours, tip and cursor.
#pragma once

#include <cstdint>
#include <memory>

#include "common/utils/ustring.h"
#include "ui/controls/draw/draw_context.h"
#include "ui/controls/owner_draw.h"
#include "ui/framework/controls.h"
#include "ui/framework/tool_tips.h"

namespace mirova::bmputils {
class CWinBmp;
}

namespace mirova::controls {

// The button keeps its own pressed state as a push button does (pressed
// while the left button is held over it; a release over it tells the parent
// BN_CLICKED) and draws through DrawItem. Paint hands DrawItem a context and
// the state; the GTK widget calls it from its "draw".
class CButtonST : public mfc::CButton {
 public:
  CButtonST();
  ~CButtonST() override;

  // The control's font (the dialog font unless set).
  void SetFont(const LogFontW& font, bool redraw = true);
  const LogFontW& GetLogFont() const { return font_; }

  // Called once the window exists: the default-button flag from the style.
  virtual void PreSubclassWindow();
  // The button style after subclassing: the window style's low 16 bits with BS_OWNERDRAW.
  uint32_t GetButtonStyle() const { return buttonStyle_; }

  bool PreTranslateMessage(mfc::MSG* msg) override;
  virtual void DrawItem(DRAWITEMSTRUCT* item);
  // DrawItem on the context with the button's current state.
  void Paint(mfc::CDC* dc);
  // ODS_SELECTED while pushed, ODS_FOCUS with the focus, ODS_DISABLED when disabled.
  uint32_t GetItemState() const;

  virtual void PaintGlyph(DrawContext& dc, const utils::mirova_ustring& caption, const mfc::CRect& item,
                          mfc::CRect* captionRect, bool pressed, bool disabled);
  virtual void MeasureCaption(DrawContext& dc, utils::mirova_ustring caption, mfc::CRect* rect);
  virtual void EnsureTooltip();
  virtual mfc::CToolTipCtrl& TooltipControl() { return tooltip_; }

  // Type "ICON" through the resource search order; a second id of 0 uses
  // the first icon for both states.
  void LoadIcons(int iconIn, int iconOut = 0);
  // −1 removes the cursor and answers true.
  bool LoadHoverCursor(int cursorId);
  mfc::HCURSOR GetHoverCursor() const { return cursor_; }

  void SetGlyphPlacement(int alignment, int margin);
  void SetFlatLook(int flat);
  void SetCaptionVisible(int show);
  void SetBorderEnabled(int enable) { drawBorder_ = enable; }
  void SetPlainBorder(int plain) { plainBorder_ = plain; }
  void SetFlatFocusRect(int flag, int repaint);
  void SetFocusRectEnabled(int flag, int repaint);
  void SetPressedState(int checked, int repaint);
  void TogglePressedState(int repaint);
  void SetHotBackground(COLORREF color, int repaint);
  void SetHotForeground(COLORREF color, int repaint);
  void SetIdleBackground(COLORREF color, int repaint);
  void SetIdleForeground(COLORREF color, int repaint);
  void ResetHotBackground(int repaint);
  void ResetHotForeground(int repaint);
  void ResetIdleBackground(int repaint);
  void ResetIdleForeground(int repaint);
  void ResetBorderColor(int repaint);

  int GetGlyphAlignment() const { return alignment_; }
  int GetGlyphMargin() const { return iconMargin_; }
  int GetCaptionVisible() const { return showText_; }
  int GetFlatLook() const { return flat_; }
  int GetFlatFocusRect() const { return flatFocus_; }
  int GetFocusRectEnabled() const { return focusRect_; }
  int GetIsDefault() const { return isDefault_; }
  int GetPressedState() const { return checked_; }
  int GetMouseOver() const { return mouseOver_; }
  COLORREF GetHotBackground() const { return activeBackground_; }
  COLORREF GetHotForeground() const { return activeForeground_; }
  COLORREF GetIdleBackground() const { return inactiveBackground_; }
  COLORREF GetIdleForeground() const { return inactiveForeground_; }
  COLORREF GetBorderColor() const { return borderColor_; }
  int GetIconWidth() const { return iconWidth_; }
  int GetIconHeight() const { return iconHeight_; }

  void SetTipText(const utils::mirova_ustring& text, bool activate = true);
  void EnableTip(int enable);

  static int VersionNumber() { return 25; }
  static const char16_t* VersionText() { return u"2.5"; }

 protected:
  int OnCreate(mfc::CREATESTRUCT* cs) override;
  void OnPaint() override;
  bool OnEraseBkgnd(mfc::CDC* dc) override;
  void OnLButtonDown(uint32_t flags, mfc::CPoint point) override;
  void OnLButtonUp(uint32_t flags, mfc::CPoint point) override;
  void OnLButtonDblClk(uint32_t flags, mfc::CPoint point) override;
  void OnMouseMove(uint32_t flags, mfc::CPoint point) override;
  void OnMouseLeave() override;
  bool OnSetCursor(mfc::CWnd* window, uint32_t hitTest, uint32_t message) override;
  void OnKillFocus(mfc::CWnd* newWindow) override;
  void OnCaptureChanged(mfc::CWnd* window) override;

  void Repaint(int repaint) {
    if (repaint == 1) Invalidate();
  }
  void RedrawNow();
  void FreeIcons();
  void FreeCursor();

  int32_t alignment_ = 0;
  int32_t iconMargin_ = 0;
  int32_t showText_ = 1;
  int32_t drawBorder_ = 1;
  int32_t flat_ = 1;
  int32_t mouseOver_ = 0;
  int32_t flatFocus_ = 0;
  int32_t focusRect_ = 0;
  int32_t plainBorder_ = 0;
  mfc::CToolTipCtrl tooltip_;
  mfc::HCURSOR cursor_ = nullptr;
  std::shared_ptr<const bmputils::CWinBmp> iconIn_;
  std::shared_ptr<const bmputils::CWinBmp> iconOut_;  // may be iconIn_
  uint8_t iconHeight_ = 0;
  uint8_t iconWidth_ = 0;
  int32_t isDefault_ = 0;
  COLORREF inactiveBackground_;
  COLORREF inactiveForeground_;
  COLORREF activeBackground_;
  COLORREF activeForeground_;
  COLORREF borderColor_;
  int32_t checked_ = 0;

 private:
  bool pushed_ = false;    // left button held over the button
  bool tracking_ = false;  // left button held since a press on the button
  uint32_t buttonStyle_ = BS_OWNERDRAW;
  LogFontW font_ = GetDefaultGuiFont();
};

}  // namespace mirova::controls
