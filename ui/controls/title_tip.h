// A small bordered pop-up of text lines beside the cursor that its owner arms with a text, a place and a delay.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/controls/draw/draw_context.h"
#include "ui/framework/wnd.h"

namespace mirova::controls {

inline constexpr int SW_SHOWNOACTIVATE = 4;

// It shows after the show delay while the cursor stays near where it was
// armed, flips to the other side of the anchor at the screen's right and
// bottom edges, and hides after the hide delay, when the cursor leaves its
// area or on any key or mouse button. The cursor, the focus window and the
// screen size come from GetScreen(). Its border is the window's outermost
// ring of pixels.
class CTitleTip : public mfc::CWnd {
 public:
  static constexpr mfc::UINT_PTR kShowTimerId = 200916;
  static constexpr mfc::UINT_PTR kHideTimerId = 200917;
  static constexpr const char16_t* kWindowClass = u"ZTitleTip";

  // Registers the window class on first use; a failed registration throws
  // the resource exception.
  CTitleTip();

  // A WS_POPUP | WS_BORDER window owned by the parent, which must have the
  // focus for the tip to show.
  bool CreateTipWindow(mfc::CWnd* parent);

  // Split at line feeds; a trailing one adds no empty line.
  void SetLines(const utils::mirova_ustring& text);
  const std::vector<utils::mirova_ustring>& GetLines() const { return lines_; }
  const utils::mirova_ustring& GetText() const { return text_; }

  void ArmAt(mfc::CPoint anchor);
  void ArmAtCursor();
  void Dismiss(bool clearText);
  bool IsArmed() const { return showTimer_ || hideTimer_; }
  // The owner's messages: mouse moves away from the cursor area, keys and
  // mouse buttons hide the tip.
  void ForwardMessage(const mfc::MSG& msg);

  void SetTextColor(COLORREF color) { textColor_ = color; }
  void SetBackgroundColor(COLORREF color) { backgroundColor_ = color; }
  void SetTolerance(int tolerance) { tolerance_ = tolerance; }
  void SetOffset(int dx, int dy) { offset_ = {dx, dy}; }
  void SetShowDelay(uint32_t ms) { showDelay_ = ms; }
  void SetHideDelay(uint32_t ms) { hideDelay_ = ms; }
  void SetMouseIgnored(bool ignored) { mouseIgnored_ = ignored; }
  void SetShowWithoutFocus(bool allowed) { showWithoutFocus_ = allowed; }
  void SetFont(const LogFontW& font) { font_ = font; }

  // The widest and the tallest line in the tip's font.
  mfc::CSize MeasureLines() const;
  // Where the tip was last shown, in screen coordinates.
  const mfc::CRect& GetTipRect() const { return tipRect_; }
  const mfc::CRect& GetCursorArea() const { return cursorArea_; }
  int GetTextMargin() const { return textMargin_; }

  void Paint(mfc::CDC* dc);

 protected:
  void OnTimer(mfc::UINT_PTR id) override;
  void OnMouseMove(uint32_t flags, mfc::CPoint point) override;
  void OnSysKeyDown(uint32_t key, uint32_t repeatCount, uint32_t flags) override;
  void OnSysKeyUp(uint32_t key, uint32_t repeatCount, uint32_t flags) override;
  void OnPaint() override;

 private:
  void PopUp();
  void StopTimers();
  void HideAndClear();
  bool InCursorArea(mfc::CPoint screen) const;

  mfc::CWnd* parent_ = nullptr;
  COLORREF textColor_;
  COLORREF backgroundColor_;
  LogFontW font_ = GetDefaultGuiFont();
  utils::mirova_ustring text_;
  std::vector<utils::mirova_ustring> lines_;
  bool showTimer_ = false;
  bool hideTimer_ = false;
  uint32_t hideDelay_ = 5000;
  uint32_t showDelay_ = 0;
  mfc::CPoint armedCursor_{-1, -1};
  mfc::CPoint position_{-1, -1};
  int tolerance_ = 0;
  mfc::CPoint offset_;
  int textMargin_ = 2;
  mfc::CRect cursorArea_;
  bool mouseIgnored_ = false;
  bool showWithoutFocus_ = false;
  mfc::CRect tipRect_;
};

}  // namespace mirova::controls
