/*
 * Converts font records to Pango descriptions and back, with sizes meeting in pixels. The trip is
 * not exact: reading from Pango keeps just two weights and a yes-or-no slant.
 */
#include "ui/gtk/pango_fonts.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/utils/ustring.h"

namespace mirova::gtk {

mfc::LOGFONT LogFontFromPango(const PangoFontDescription* description) {
  mfc::LOGFONT font;
  const char* family = pango_font_description_get_family(description);
  const utils::mirova_ustring face(family != nullptr ? family : "Sans");
  // A longer face name is cut at 31 UTF-16 units.
  std::copy_n(face.data(), std::min<size_t>(face.size(), 31), font.lfFaceName);
  double pixels = static_cast<double>(pango_font_description_get_size(description)) / PANGO_SCALE;
  if (!pango_font_description_get_size_is_absolute(description)) {
    GdkScreen* screen = gdk_screen_get_default();
    double dpi = screen != nullptr ? gdk_screen_get_resolution(screen) : 96;
    // GDK reports -1 when no resolution is set.
    if (dpi <= 0) dpi = 96;
    // A point is 1/72 inch: 12 points at 96 dpi give 16 pixels.
    pixels = pixels * dpi / 72.0;
  }
  // Negative, as in Windows font records, means character height rather than cell height.
  font.lfHeight = -static_cast<int32_t>(std::lround(pixels));
  // Semi-bold (600) falls below the bold limit (700) and becomes normal.
  font.lfWeight = pango_font_description_get_weight(description) >= PANGO_WEIGHT_BOLD ? mfc::FW_BOLD : mfc::FW_NORMAL;
  font.lfItalic = pango_font_description_get_style(description) != PANGO_STYLE_NORMAL ? 1 : 0;
  return font;
}

PangoFontDescription* PangoFromLogFont(const mfc::LOGFONT& font) {
  PangoFontDescription* description = pango_font_description_new();
  // A name that fills the array without a terminator is taken whole.
  const char16_t* end = std::find(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
  const utils::mirova_ustring face(font.lfFaceName, static_cast<size_t>(end - font.lfFaceName));
  pango_font_description_set_family(description, face.empty() ? "Sans" : face.ToUtf8().c_str());
  // The sign is dropped, so -16 and 16 both give 16 pixels; 0 picks 12.
  const int pixels = font.lfHeight == 0 ? 12 : std::abs(font.lfHeight);
  pango_font_description_set_absolute_size(description, static_cast<double>(pixels) * PANGO_SCALE);
  // Zero means no preference in a font record; other weights are held to Pango's range.
  const int weight = font.lfWeight <= 0 ? mfc::FW_NORMAL : std::clamp(font.lfWeight, 100, 1000);
  pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
  pango_font_description_set_style(description, font.lfItalic != 0 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return description;
}

}  // namespace mirova::gtk
