/*
 * Offers GDI-style drawing on a cairo context: solid rectangles, one-pixel lines, text, focus
 * rectangles and icons. Colours, modes, pen position and origin are kept as members, and the
 * setters for colours, mode and alignment return the old value so that a caller can put it back.
 * DrawText and TextOut both build their layout with MakeLayout, so measured and drawn text agree.
 * The cairo context is saved on construction and restored on destruction, so it must outlive this
 * object.
 */
#include "ui/controls/draw/draw_context.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "common/utils/image/win_bmp.h"

namespace mirova::controls {
namespace {

void SetSource(cairo_t* cr, COLORREF color) {
  cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

struct LayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// The UTF-8 text with prefix marks taken out, and the byte ranges of the
// characters they underline.
std::string StripPrefixes(const std::string& text, bool prefix, std::vector<std::pair<int, int>>& underlined) {
  // With DT_NOPREFIX the marks are ordinary text. Otherwise "&File && E&xit" becomes "File & Exit"
  // with the ranges 0–1 and 8–9 underlined; the ranges count bytes of the output, as Pango
  // expects.
  if (!prefix) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    if (i + 1 >= text.size()) break;  // a trailing mark shows nothing
    if (text[i + 1] == '&') {
      out += '&';
      ++i;
      continue;
    }
    // The next whole UTF-8 character is underlined.
    size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[i + 1]);
    // The lead byte tells the character's length: 0xC3, which starts "é", gives 2. Underlining a
    // single byte would split the character.
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    // A sequence cut off at the end of the text must not be read past it.
    length = std::min(length, text.size() - (i + 1));
    underlined.emplace_back(static_cast<int>(out.size()), static_cast<int>(out.size() + length));
    out.append(text, i + 1, length);
    // Skips the character; the loop's own step accounts for the mark.
    i += length;
  }
  return out;
}

LayoutPtr MakeLayout(cairo_t* cr, const LogFontW& font, const utils::mirova_ustring& text, uint32_t format,
                     int wrapWidth) {
  LayoutPtr layout(pango_cairo_create_layout(cr));
  // Fixed options, so a control draws the same text on every surface.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
  cairo_font_options_destroy(options);
  // The layout was created before the options changed, so it has to be told to drop what it
  // derived from its context.
  pango_layout_context_changed(layout.get());

  PangoFontDescription* description = pango_font_description_new();
  const std::string face = font.lfFaceName.empty() ? std::string("Sans") : font.lfFaceName.ToUtf8();
  pango_font_description_set_family(description, face.c_str());
  // The sign of the height is ignored: −16 and 16 both give 16 pixels, and 0 gives 12.
  const int pixels = font.lfHeight == 0 ? 12 : std::abs(font.lfHeight);
  pango_font_description_set_absolute_size(description, static_cast<double>(pixels) * PANGO_SCALE);
  // Zero or less means the normal weight; other values are held to 100–1000, so 50 becomes 100.
  const int weight = font.lfWeight <= 0 ? FW_NORMAL : std::clamp(font.lfWeight, 100, 1000);
  pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
  pango_font_description_set_style(description, font.lfItalic != 0 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout.get(), description);
  pango_font_description_free(description);

  std::vector<std::pair<int, int>> underlined;
  const std::string shown = StripPrefixes(text.ToUtf8(), (format & DT_NOPREFIX) == 0, underlined);
  pango_layout_set_text(layout.get(), shown.c_str(), static_cast<int>(shown.size()));

  PangoAttrList* attributes = pango_attr_list_new();
  // An underlined font underlines everything, since an attribute without a range covers the whole
  // text, and the marked characters need none of their own.
  if (font.lfUnderline != 0) {
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  } else {
    for (const auto& [start, end] : underlined) {
      PangoAttribute* attribute = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
      attribute->start_index = static_cast<guint>(start);
      attribute->end_index = static_cast<guint>(end);
      // The list takes ownership of the attribute, so it is not freed here.
      pango_attr_list_insert(attributes, attribute);
    }
  }
  pango_layout_set_attributes(layout.get(), attributes);
  pango_attr_list_unref(attributes);

  // In this mode a line break in the text does not start a new line.
  pango_layout_set_single_paragraph_mode(layout.get(), (format & DT_SINGLELINE) != 0);
  if ((format & DT_CENTER) != 0) pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
  else if ((format & DT_RIGHT) != 0) pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT);
  if ((format & DT_WORDBREAK) != 0 && (format & DT_SINGLELINE) == 0) {
    // Setting a width is also how DrawText later recognises a wrapping layout. At least 1 is used,
    // because a negative width would turn wrapping off.
    pango_layout_set_width(layout.get(), std::max(wrapWidth, 1) * PANGO_SCALE);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  }
  return layout;
}

}  // namespace

LogFontW GetDefaultGuiFont() { return LogFontW{}; }

DrawContext::DrawContext(cairo_t* cairo) : cairo_(cairo) {
  cairo_save(cairo_);
  // Keeps the edges of filled shapes hard; text is smoothed through the font options in
  // MakeLayout.
  cairo_set_antialias(cairo_, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cairo_, CAIRO_OPERATOR_OVER);
}

DrawContext::~DrawContext() { cairo_restore(cairo_); }

void DrawContext::SetWindowOrg(int x, int y) {
  // Moves by the difference from the old origin, so calls do not add up: 10,5 and then 12,5 shifts
  // by −10,−5 and then by −2,0.
  cairo_translate(cairo_, origin_.x - x, origin_.y - y);
  origin_ = {x, y};
}

void DrawContext::FillSolidRect(const mfc::CRect& rect, COLORREF color) {
  if (rect.IsRectEmpty()) return;
  // Drops any path left on the context, which the fill would otherwise include.
  cairo_new_path(cairo_);
  SetSource(cairo_, color);
  cairo_rectangle(cairo_, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_fill(cairo_);
}

COLORREF DrawContext::SetPenColor(COLORREF color) { return std::exchange(pen_, color); }

void DrawContext::LineTo(int x, int y) {
  // The pen position moves even when nothing is drawn. The start pixel is painted and the end
  // pixel is not, so joined lines meet without overlap: from x 5 to 2 paints 5, 4 and 3, and a
  // line to its own start paints nothing.
  const mfc::CPoint from = position_;
  position_ = {x, y};
  if (from.y == y) {
    if (from.x < x) FillSolidRect({from.x, y, x, y + 1}, pen_);
    else if (from.x > x) FillSolidRect({x + 1, y, from.x + 1, y + 1}, pen_);
    return;
  }
  if (from.x == x) {
    if (from.y < y) FillSolidRect({x, from.y, x + 1, y}, pen_);
    else FillSolidRect({x, y + 1, x + 1, from.y + 1}, pen_);
    return;
  }
  // Bresenham's walk, stopping before the end point.
  const int dx = std::abs(x - from.x), sx = from.x < x ? 1 : -1;
  // dy is kept negative, so that error balances the steps along both axes.
  const int dy = -std::abs(y - from.y), sy = from.y < y ? 1 : -1;
  int error = dx + dy;
  int px = from.x, py = from.y;
  while (px != x || py != y) {
    SetPixel(px, py, pen_);
    // Taken once, so both tests see the error from before this step. From 0,0 to 3,1 the walk
    // paints 0,0, then 1,0, then 2,1.
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      px += sx;
    }
    if (twice <= dx) {
      error += dx;
      py += sy;
    }
  }
}

COLORREF DrawContext::SetTextColor(COLORREF color) { return std::exchange(text_, color); }
COLORREF DrawContext::SetBkColor(COLORREF color) { return std::exchange(background_, color); }
int DrawContext::SetBkMode(int mode) { return std::exchange(backgroundMode_, mode); }

int DrawContext::DrawText(const utils::mirova_ustring& text, mfc::CRect* rect, uint32_t format) {
  if (rect == nullptr) return 0;
  LayoutPtr layout = MakeLayout(cairo_, font_, text, format, rect->Width());
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  // An unset width reads as −1.
  const bool wraps = pango_layout_get_width(layout.get()) >= 0;
  const int width = logical.width;
  const int height = logical.height;
  // Measuring moves only right and bottom and draws nothing; the height is returned in both cases.
  if ((format & DT_CALCRECT) != 0) {
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return height;
  }
  int x = rect->left;
  // Pango aligns wrapped lines within the layout's width; an unwrapped block is placed here.
  // Centring a text 40 wide between 10 and 110 gives x 40.
  if (!wraps) {
    if ((format & DT_CENTER) != 0) x = rect->left + (rect->Width() - width) / 2;
    else if ((format & DT_RIGHT) != 0) x = rect->right - width;
    x -= logical.x;
  }
  int y = rect->top;
  // Vertical alignment counts only together with DT_SINGLELINE; other text starts at the top.
  if ((format & DT_SINGLELINE) != 0) {
    if ((format & DT_VCENTER) != 0) y = rect->top + (rect->Height() - height) / 2;
    else if ((format & DT_BOTTOM) != 0) y = rect->bottom - height;
  }
  cairo_save(cairo_);
  // The clip is set before moving and rotating, so it stays the caller's upright rectangle even
  // for slanted text.
  if ((format & DT_NOCLIP) == 0) {
    cairo_rectangle(cairo_, rect->left, rect->top, rect->Width(), rect->Height());
    cairo_clip(cairo_);
  }
  cairo_translate(cairo_, x, y);
  // Escapement is in tenths of a degree anticlockwise, while cairo turns clockwise for positive
  // angles with y pointing down: 900 becomes −π/2. The turn is around x,y.
  if (font_.lfEscapement != 0) cairo_rotate(cairo_, -font_.lfEscapement * G_PI / 1800.0);
  if (backgroundMode_ == OPAQUE) {
    SetSource(cairo_, background_);
    cairo_rectangle(cairo_, logical.x, logical.y, width, height);
    cairo_fill(cairo_);
  }
  SetSource(cairo_, text_);
  cairo_move_to(cairo_, 0, 0);
  // Comes after the rotation, so that the layout is adapted to the final transformation.
  pango_cairo_update_layout(cairo_, layout.get());
  pango_cairo_show_layout(cairo_, layout.get());
  cairo_restore(cairo_);
  return height;
}

uint32_t DrawContext::SetTextAlign(uint32_t align) { return std::exchange(textAlign_, align); }

void DrawContext::TextOut(int x, int y, const utils::mirova_ustring& text) {
  LayoutPtr layout = MakeLayout(cairo_, font_, text, DT_SINGLELINE | DT_NOPREFIX, 0);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  // The baseline comes in Pango units and is scaled to pixels; for any other alignment y is the
  // top of the text.
  const int baseline = textAlign_ == TA_BASELINE ? pango_layout_get_baseline(layout.get()) / PANGO_SCALE : 0;
  cairo_save(cairo_);
  cairo_translate(cairo_, x, y);
  if (font_.lfEscapement != 0) cairo_rotate(cairo_, -font_.lfEscapement * G_PI / 1800.0);
  // Shifting after the rotation moves along the turned text's own vertical, so x,y stays on the
  // baseline at any angle.
  cairo_translate(cairo_, 0, -baseline);
  if (backgroundMode_ == OPAQUE) {
    SetSource(cairo_, background_);
    cairo_rectangle(cairo_, logical.x, logical.y, logical.width, logical.height);
    cairo_fill(cairo_);
  }
  SetSource(cairo_, text_);
  cairo_move_to(cairo_, 0, 0);
  pango_cairo_update_layout(cairo_, layout.get());
  pango_cairo_show_layout(cairo_, layout.get());
  cairo_restore(cairo_);
}

mfc::CSize DrawContext::GetTextExtent(const utils::mirova_ustring& text) {
  mfc::CRect rect;
  // Prefix marks count as visible characters here, so "&A" measures wider than "A".
  DrawText(text, &rect, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
  return rect.Size();
}

void DrawContext::DrawDisabledText(const utils::mirova_ustring& text, const mfc::CRect& rect, uint32_t format) {
  const COLORREF oldText = text_;
  // An opaque background would let the second pass cover the highlight drawn by the first.
  const int oldMode = SetBkMode(TRANSPARENT);
  mfc::CRect shifted = rect;
  shifted.OffsetRect(1, 1);
  // The highlight copy, one pixel right and down, has to come first so that the shadow copy lies
  // on top and the text looks engraved.
  text_ = GetSysColor(COLOR_BTNHIGHLIGHT);
  DrawText(text, &shifted, format);
  mfc::CRect inPlace = rect;
  text_ = GetSysColor(COLOR_BTNSHADOW);
  DrawText(text, &inPlace, format);
  text_ = oldText;
  SetBkMode(oldMode);
}

void DrawContext::DrawFocusRect(const mfc::CRect& rect) {
  if (rect.IsRectEmpty()) return;
  // A set keeps each pixel once, though corners are reached twice and a rectangle one pixel high
  // has the same top and bottom row.
  std::set<std::pair<int, int>> edge;
  for (int x = rect.left; x < rect.right; ++x) {
    edge.emplace(x, rect.top);
    edge.emplace(x, rect.bottom - 1);
  }
  for (int y = rect.top; y < rect.bottom; ++y) {
    edge.emplace(rect.left, y);
    edge.emplace(rect.right - 1, y);
  }
  cairo_save(cairo_);
  cairo_new_path(cairo_);
  // White with DIFFERENCE inverts what is below, so on opaque pixels drawing the same rectangle
  // again removes it.
  cairo_set_operator(cairo_, CAIRO_OPERATOR_DIFFERENCE);
  cairo_set_source_rgb(cairo_, 1, 1, 1);
  // Only pixels with an even x + y are taken, such as 0,0, 2,0 and 1,1, which gives the dotted
  // edge.
  for (const auto& [x, y] : edge)
    if (((x + y) & 1) == 0) cairo_rectangle(cairo_, x, y, 1, 1);
  cairo_fill(cairo_);
  cairo_restore(cairo_);
}

void DrawContext::DrawIconState(const bmputils::CWinBmp& icon, int x, int y, bool disabled) {
  // The surface belongs to this call and is released at the end; without one nothing is drawn.
  cairo_surface_t* surface = icon.CreateDIBSection();
  if (surface == nullptr) return;
  cairo_new_path(cairo_);
  if (!disabled) {
    cairo_set_source_surface(cairo_, surface, x, y);
    cairo_rectangle(cairo_, x, y, icon.GetWidth(), icon.GetHeight());
    cairo_fill(cairo_);
  } else {
    SetSource(cairo_, GetSysColor(COLOR_BTNHIGHLIGHT));
    // Only the icon's alpha is used, as a stencil: a highlight shape one pixel off, then the
    // shadow shape over it, as in DrawDisabledText.
    cairo_mask_surface(cairo_, surface, x + 1, y + 1);
    SetSource(cairo_, GetSysColor(COLOR_BTNSHADOW));
    cairo_mask_surface(cairo_, surface, x, y);
  }
  cairo_surface_destroy(surface);
}

bool DrawContext::DrawImage(const bmputils::CWinBmp& image, const mfc::CRect& rect, bool stretch) {
  return image.DrawToDC(cairo_, utils::IntRect(rect.left, rect.top, rect.right, rect.bottom), stretch);
}

}  // namespace mirova::controls
