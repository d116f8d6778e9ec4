// A static text with its own colours, gradient background, font settings, engraved, rotated and flashing text, and link behaviour.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/controls/draw/draw_context.h"
#include "ui/controls/static_styles.h"
#include "ui/framework/controls.h"

namespace mirova::controls {

// The WM_NOTIFY code a label with the notify flag sends its parent on a click.
inline constexpr uint32_t NM_LABELCLICK = 0x8200;

// The window's styles are read once it exists; the label keeps its own copy
// as its setters change them. Paint draws it (the GTK widget calls it from
// its "draw").
class CLabel : public mfc::CStatic {
 public:
  static constexpr mfc::UINT_PTR kFlashTimer = 1;
  static constexpr uint32_t kFlashPeriodMs = 500;

  CLabel();

  virtual CLabel& SetBackgroundColors(COLORREF color, COLORREF endColor, bool gradient);
  virtual CLabel& SetLabelTextColor(COLORREF color);
  virtual CLabel& SetLabelText(const utils::mirova_ustring& text);
  virtual CLabel& SetBold(bool bold);
  virtual CLabel& SetFaceName(const utils::mirova_ustring& face, uint8_t charSet);
  virtual CLabel& SetUnderline(bool underline);
  virtual CLabel& SetItalic(bool italic);
  virtual CLabel& SetPointSize(int points);
  virtual CLabel& SetSunkenEdge(bool sunken);
  virtual CLabel& SetThinBorder(bool border);
  virtual CLabel& SetTransparentBack(bool transparent);
  virtual CLabel& StartTextFlash(bool start);
  virtual CLabel& StartBackFlash(bool start);
  virtual CLabel& SetHyperlink(const utils::mirova_ustring& target, bool link, bool notify);
  virtual CLabel& SetHoverCursor(mfc::HCURSOR cursor);
  virtual CLabel& SetEngraved(bool engraved, bool raised);
  virtual CLabel& SetTextAngle(int degrees, bool rotate);
  virtual CLabel& SetEngraveColor(COLORREF color);
  virtual CLabel& SetLogFont(const LogFontW& font);
  virtual CLabel& SetMailto(bool mailto, bool notify);
  virtual CLabel& SetFallbackTarget(const utils::mirova_ustring& target);
  // Through the checked opener: web and mail addresses and existing files only.
  virtual CLabel& OpenTarget(const utils::mirova_ustring& target);

  // The font record from the window (the dialog font: our controls carry none).
  virtual void PreSubclassWindow();
  void Paint(mfc::CDC* dc);

  const LogFontW& GetLogFont() const { return font_; }
  uint32_t GetLabelStyle() const { return GetStyle(); }
  uint32_t GetLabelExStyle() const { return exStyle_; }
  int GetFlashPhase() const { return flashPhase_; }
  int GetFlashKind() const { return flashKind_; }
  bool IsFlashTimerRunning() const { return flashTimerRunning_ != 0; }
  int GetLinkKind() const { return linkKind_; }

 protected:
  int OnCreate(mfc::CREATESTRUCT* cs) override;
  void OnPaint() override;
  bool OnEraseBkgnd(mfc::CDC* dc) override;
  void OnTimer(mfc::UINT_PTR id) override;
  void OnLButtonDown(uint32_t flags, mfc::CPoint point) override;
  bool OnSetCursor(mfc::CWnd* window, uint32_t hitTest, uint32_t message) override;

 private:
  CLabel& Redraw();
  // Tells the window the font, then redraws.
  CLabel& FontChanged();
  void StopFlashTimer();
  uint32_t TextFormat(const utils::mirova_ustring& text) const;

  COLORREF textColor_;
  COLORREF engraveColor_ = 0xFFFFFF;
  bool hasBackgroundBrush_ = false;
  LogFontW font_;
  int32_t flashPhase_ = 0;
  int32_t flashTimerRunning_ = 0;
  int32_t linkKind_ = 0;
  utils::mirova_ustring target_;
  int32_t transparent_ = 0;
  int32_t engraved_ = 0;
  int32_t notify_ = 0;
  int32_t rotated_ = 0;
  int32_t flashKind_ = 0;
  mfc::HCURSOR hoverCursor_ = nullptr;
  int32_t raised_ = 0;
  int32_t gradient_ = 0;
  COLORREF gradientEnd_ = 0;
  COLORREF background_ = 0;
  utils::mirova_ustring fallbackTarget_;
  uint32_t exStyle_ = 0;
};

// Stripes from the start colour on the left to the end colour on the right:
// n = min(wanted, width) stripes (at least 1) of width / n pixels, the last
// reaching the right edge, each one pixel wider; the channels advance by
// (end − start) × 256 / n per stripe in 8.8 fixed point.
void DrawGradient(DrawContext& dc, const mfc::CRect& rect, COLORREF start, COLORREF end, int wanted);

}  // namespace mirova::controls
