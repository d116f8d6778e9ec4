#include "viewer/app/svg_icons.h"

#include <cairo.h>

#include "common/serialization/dib.h"
#include "common/utils/feature_switches.h"
#include "common/utils/file_utils.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/image/svg_icons.h"
#include "common/utils/path_utils.h"
#include "common/utils/string_table.h"
#include "common/utils/support_files.h"
#include "common/utils/system_info.h"
#include "ui/framework/message_box.h"

using mirova::imageutils::ImageRep;
using mirova::utils::mirova_ustring;

namespace {

constexpr const char16_t* kDefaultImageFolder = u"Images/";
constexpr int kThumbnailSize = 256;

mirova_ustring& AlternateImageFolder() {
  static mirova_ustring folder;
  return folder;
}

bool RenderInto(const mirova_ustring& path, int width, int height, int dpi, ImageRep& image) {
  // These checks come before Create, so an empty path, a missing file or a size of zero or less
  // leaves the caller's image as it was. A failure while rasterizing leaves it already recreated.
  if (path.empty() || !mirova::utils::FileExists(path) || width <= 0 || height <= 0) return false;
  image.Create(width, height, ImageRep::kRGBA);
  return mirova::imageutils::RasterizeSvgFile(path, static_cast<float>(dpi), image) && image.IsValid();
}

}  // namespace

bool UsingAlternateImageFolder() {
  return FeatureSwitches::IsEnabled("UseAlternateImageFolder") && !AlternateImageFolder().empty();
}

mirova_ustring FindIconFile(const mirova_ustring& fileName) {
  if (UsingAlternateImageFolder()) {
    const mirova_ustring path = mirova::utils::JoinPath(AlternateImageFolder(), fileName);
    // There is no fallback to the support files here: an icon the alternate folder lacks counts as
    // missing, which is what lets LoadSvgIcon show it in magenta.
    return mirova::utils::FileExists(path) ? path : mirova_ustring();
  }
  return mirova::utils::FindSupportFile(fileName, kDefaultImageFolder);
}

mirova_ustring GetImageFolder() {
  return UsingAlternateImageFolder() ? AlternateImageFolder() : mirova_ustring(kDefaultImageFolder);
}

void SetAlternateImageFolder(const mirova_ustring& path) {
  if (!FeatureSwitches::IsEnabled("UseAlternateImageFolder") || path.empty()) return;
  // The message shows the folder the way the program's users write it; the
  // file system here only knows the path with its '/' separators.
  const mirova_ustring shown = mirova::utils::ToBackslashes(path);
  mirova_ustring message;
  if (mirova::utils::IsDirectoryNoThrow(path)) {
    AlternateImageFolder() = path;
    message.Format(mirova::utils::GetString("Using Alternate Image Path:\n\t %s\n"), shown);
  } else {
    message.Format(mirova::utils::GetString("Alternate Image Path:\n\t '%s'\n\n\n NOT FOUND!\n"), shown);
  }
  mirova::mfc::AfxMessageBox(message, mirova::mfc::MB_ICONINFORMATION);
}

bool LoadSvgIcon(const mirova_ustring& fileName, int width, int height, ImageRep& image) {
  // An icon that was not found arrives as an empty path, which RenderInto refuses, so missing and
  // unrenderable files are handled alike below.
  if (RenderInto(FindIconFile(fileName), width, height, mirova::utils::GetScreenDpi(), image)) return true;
  if (!UsingAlternateImageFolder()) return false;
  return image.CreateFilled(width, height, kMissingIconColor) && image.IsValid();
}

bool RenderSvgIcon(const mirova_ustring& fileName, int width, int height, ImageRep* image,
                   mirova::utils::CColor background) {
  if (image == nullptr || !LoadSvgIcon(fileName, width, height, *image)) return false;
  if (background != mirova::utils::CColor()) image->BlendIntoBackground(background);
  return true;
}

cairo_surface_t* RenderSvgIconSurface(const mirova_ustring& fileName, int width, int height,
                                      mirova::utils::CColor background) {
  ImageRep image;
  if (!RenderSvgIcon(fileName, width, height, &image, background) || !image.IsValid()) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.GetWidth(), image.GetHeight());
  // Cairo reports a failed creation through an error surface rather than a null pointer, so the
  // status must be asked, and the error surface is released like any other.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Cairo requires a flush before its pixels are touched directly and mark_dirty after they were
  // changed, so the loop must stay between the two calls.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.GetHeight(); ++y) {
    // Rows are found by the stride, which cairo chooses and which may exceed four bytes times the
    // width.
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < image.GetWidth(); ++x) {
      const mirova::utils::CColor c = image.GetPixelColor(x, y);
      const uint32_t a = c.GetAlpha();
      // ARGB32 is one native-endian 32-bit word with alpha on top and the colours premultiplied.
      // Red 200 at alpha 128 is stored as 200 * 128 / 255 = 100; at alpha 255 the colours stay
      // unchanged, at 0 the whole word is 0.
      row[x] = (a << 24) | ((c.GetRed() * a / 255) << 16) | ((c.GetGreen() * a / 255) << 8) | (c.GetBlue() * a / 255);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

bool LoadSvgCursorImage(const mirova_ustring& fileName, int width, int height, int dpi, ImageRep& image) {
  return RenderInto(FindIconFile(fileName), width, height, dpi, image);
}

bool RenderSvgFile(const mirova_ustring& path, int width, int height, int dpi, ImageRep& image) {
  return RenderInto(path, width, height, dpi, image);
}

std::unique_ptr<ImageRep> MakeImageThumbnail(const ImageRep* image, bool /*finish*/) {
  if (image == nullptr || !image->IsValid()) return nullptr;
  auto thumbnail = std::make_unique<ImageRep>();
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  bool copied = false;
  // An image of exactly 256 by 256 is copied without scaling.
  if (width > kThumbnailSize || height > kThumbnailSize) {
    const bool wide = width >= height;
    const int64_t longer = wide ? width : height;
    const int64_t shorter = wide ? height : width;
    // Computed in 64 bits because the product could pass the 32-bit range for a very long side.
    // For 1024 by 300 it is 300 * 256 / 1024 = 75, giving a thumbnail of 256 by 75.
    const int32_t scaled = static_cast<int32_t>(shorter * kThumbnailSize / longer);
    copied = (wide ? thumbnail->CopyFromScaled(*image, kThumbnailSize, scaled)
                   : thumbnail->CopyFromScaled(*image, scaled, kThumbnailSize)) &&
             thumbnail->ConvertToRGBA();
  } else {
    copied = thumbnail->CopyAsRGBA(*image);
  }
  // The move must be written out: the pointer is an operand of a conditional expression, where it
  // would otherwise be copied, and a unique_ptr cannot be.
  return copied && thumbnail->IsValid() ? std::move(thumbnail) : nullptr;
}

std::unique_ptr<ImageRep> MakeDibThumbnail(CDib* dib) {
  return dib != nullptr ? MakeImageThumbnail(dib->GetImageRep(), true) : nullptr;
}
