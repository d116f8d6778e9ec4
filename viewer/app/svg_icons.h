// The pictures of the program's chrome (toolbar and dialog buttons, panel
// headers, cursors): SVG files found in the image folder and rendered for
// the screen's DPI, and thumbnails of images.
#pragma once

#include <memory>

#include "common/utils/color.h"
#include "common/utils/ustring.h"

class CDib;
typedef struct _cairo_surface cairo_surface_t;

namespace mirova::imageutils {
class ImageRep;
}

// Opaque magenta: the picture of a missing icon while the alternate image folder is in use.
inline constexpr mirova::utils::CColor kMissingIconColor{255, 0, 255, 255};

// The alternate image folder when the switch "UseAlternateImageFolder" is
// on and one was set; otherwise "Images/", searched like the support files.
mirova::utils::mirova_ustring GetImageFolder();
// Start-up's "imagepath": nothing unless the switch is on and the path is
// not empty. An existing folder is taken and an information box names it;
// otherwise a box says it was not found and nothing changes.
void SetAlternateImageFolder(const mirova::utils::mirova_ustring& path);
bool UsingAlternateImageFolder();
// The icon's path in the image folder, or empty.
mirova::utils::mirova_ustring FindIconFile(const mirova::utils::mirova_ustring& fileName);

// The icon file rendered into a width × height RGBA image at the screen's
// DPI; whether the image is valid. While the alternate folder is in use a
// failure gives a magenta image instead (and true when that could be made).
bool LoadSvgIcon(const mirova::utils::mirova_ustring& fileName, int width, int height,
                 mirova::imageutils::ImageRep& image);
// LoadSvgIcon, blended into the background unless it is the default (0) colour.
bool RenderSvgIcon(const mirova::utils::mirova_ustring& fileName, int width, int height,
                   mirova::imageutils::ImageRep* image, mirova::utils::CColor background);
// RenderSvgIcon as a premultiplied cairo image surface, the picture handle of
// a bitmap static; the caller destroys it. Null when nothing could be rendered.
cairo_surface_t* RenderSvgIconSurface(const mirova::utils::mirova_ustring& fileName, int width, int height,
                                      mirova::utils::CColor background);
// As LoadSvgIcon at the given DPI and never magenta.
bool LoadSvgCursorImage(const mirova::utils::mirova_ustring& fileName, int width, int height, int dpi,
                        mirova::imageutils::ImageRep& image);
// The SVG file at `path` (no folder search); false for an empty or missing path.
bool RenderSvgFile(const mirova::utils::mirova_ustring& path, int width, int height, int dpi,
                   mirova::imageutils::ImageRep& image);

// A copy fitted into 256 × 256: a larger image is scaled so that its longer
// side is 256 (the other truncated), a smaller one copied as RGBA. Null for
// a null image or a failed copy. Our images are ready for display as they
// are, so `finish` changes nothing.
std::unique_ptr<mirova::imageutils::ImageRep> MakeImageThumbnail(const mirova::imageutils::ImageRep* image,
                                                                 bool finish);
// MakeImageThumbnail of the bitmap's image; null for a null bitmap.
std::unique_ptr<mirova::imageutils::ImageRep> MakeDibThumbnail(CDib* dib);
