// Drawing for owner-drawn controls over a cairo context, with the classic integer pixel rules.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/controls/draw/log_font.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/framework/window_types.h"

typedef struct _cairo cairo_t;

namespace mirova::bmputils {
class CWinBmp;
}

namespace mirova::controls {

// DrawText formats.
inline constexpr uint32_t DT_LEFT = 0x0000;
inline constexpr uint32_t DT_TOP = 0x0000;
inline constexpr uint32_t DT_CENTER = 0x0001;
inline constexpr uint32_t DT_RIGHT = 0x0002;
inline constexpr uint32_t DT_VCENTER = 0x0004;
inline constexpr uint32_t DT_BOTTOM = 0x0008;
inline constexpr uint32_t DT_WORDBREAK = 0x0010;
inline constexpr uint32_t DT_SINGLELINE = 0x0020;
inline constexpr uint32_t DT_EXPANDTABS = 0x0040;
inline constexpr uint32_t DT_NOCLIP = 0x0100;
inline constexpr uint32_t DT_CALCRECT = 0x0400;
inline constexpr uint32_t DT_NOPREFIX = 0x0800;

// Text alignment of TextOut: the point is the top left, or on the baseline.
inline constexpr uint32_t TA_TOP = 0;
inline constexpr uint32_t TA_BASELINE = 24;

// Background modes of text.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Rectangles leave out their right and bottom edges, a line leaves out its
// last pixel, and every pixel is set whole (no antialiasing), as the
// controls' edge pixels must be exact. Text goes through Pango; only text is
// antialiased. The context is borrowed; its state is saved and restored.
class DrawContext {
 public:
  explicit DrawContext(cairo_t* cairo);
  ~DrawContext();
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;

  cairo_t* GetCairo() const { return cairo_; }

  // Logical point (x, y) lands on the device's (0, 0).
  void SetWindowOrg(int x, int y);
  mfc::CPoint GetWindowOrg() const { return origin_; }

  void FillSolidRect(const mfc::CRect& rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color) { FillSolidRect({x, y, x + cx, y + cy}, color); }
  void SetPixel(int x, int y, COLORREF color) { FillSolidRect(x, y, 1, 1, color); }

  // One-pixel pen lines from the current position; the end pixel is not drawn.
  COLORREF SetPenColor(COLORREF color);
  void MoveTo(int x, int y) { position_ = {x, y}; }
  void LineTo(int x, int y);

  COLORREF SetTextColor(COLORREF color);
  COLORREF SetBkColor(COLORREF color);
  int SetBkMode(int mode);
  void SelectFont(const LogFontW& font) { font_ = font; }
  const LogFontW& GetFont() const { return font_; }

  // Draws (or with DT_CALCRECT only measures, setting the rectangle's right
  // and bottom) the text; answers the text's height. "&" underlines the next
  // character unless DT_NOPREFIX ("&&" is one "&"). Vertical placement
  // (DT_VCENTER, DT_BOTTOM) needs DT_SINGLELINE; DT_WORDBREAK breaks lines
  // at the rectangle's width.
  int DrawText(const utils::mirova_ustring& text, mfc::CRect* rect, uint32_t format);
  // One line at the point, no prefix marks, turned by the font's escapement
  // about the point.
  void TextOut(int x, int y, const utils::mirova_ustring& text);
  uint32_t SetTextAlign(uint32_t align);
  // The text's width and height in the selected font, on one line.
  mfc::CSize GetTextExtent(const utils::mirova_ustring& text);
  // The embossed look of disabled text: the text in the highlight colour at
  // (+1, +1), then in the shadow colour in place.
  void DrawDisabledText(const utils::mirova_ustring& text, const mfc::CRect& rect, uint32_t format);

  // A dotted one-pixel frame that inverts every other pixel of the
  // rectangle's edge (those with x + y even), so a second call undoes it.
  void DrawFocusRect(const mfc::CRect& rect);

  // An icon at its own size, blended by its alpha; disabled, only its alpha
  // mask is drawn, embossed as DrawDisabledText.
  void DrawIconState(const bmputils::CWinBmp& icon, int x, int y, bool disabled);
  // The image at the rectangle's top left, stretched to it or at its own size.
  bool DrawImage(const bmputils::CWinBmp& image, const mfc::CRect& rect, bool stretch);

 private:
  cairo_t* cairo_;
  mfc::CPoint origin_;
  mfc::CPoint position_;
  COLORREF pen_ = 0;
  COLORREF text_ = 0;
  COLORREF background_ = 0xFFFFFF;
  int backgroundMode_ = OPAQUE;
  uint32_t textAlign_ = TA_TOP;
  LogFontW font_;
};

}  // namespace mirova::controls
