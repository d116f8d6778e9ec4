// SVG icons drawn into RGBA images at the size and DPI that the screen needs.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::imageutils {

class ImageRep;
class SvgDocument;

std::unique_ptr<SvgDocument> ParseSvgFile(const mirova::utils::mirova_ustring& path, float dpi);
std::unique_ptr<SvgDocument> ParseSvgText(std::string_view text, float dpi);

// A parsed SVG document with its size in pixels at the DPI it was parsed with.
class SvgDocument {
 public:
  ~SvgDocument();
  SvgDocument(const SvgDocument&) = delete;
  SvgDocument& operator=(const SvgDocument&) = delete;

  float GetWidth() const { return width_; }
  float GetHeight() const { return height_; }

  // Draws into an RGBA image that already has its size: scaled uniformly to
  // the largest size that fits and centred along the axis with room to
  // spare; the pixels are replaced, unpremultiplied. False for a target that
  // is not RGBA or has no pixels.
  bool DrawInto(ImageRep& target) const;

 private:
  friend std::unique_ptr<SvgDocument> ParseSvgFile(const mirova::utils::mirova_ustring& path, float dpi);
  friend std::unique_ptr<SvgDocument> ParseSvgText(std::string_view text, float dpi);
  SvgDocument() = default;
  // Takes the renderer's handle (null gives null) and reads its size.
  static std::unique_ptr<SvgDocument> Adopt(void* handle, float dpi);

  void* handle_ = nullptr;  // the renderer's handle
  float width_ = 0;
  float height_ = 0;
};

// Null for an empty path or a file that cannot be read or parsed. Units are
// pixels; physical units are converted at `dpi`.
std::unique_ptr<SvgDocument> ParseSvgFile(const mirova::utils::mirova_ustring& path, float dpi);
std::unique_ptr<SvgDocument> ParseSvgText(std::string_view text, float dpi);

bool RasterizeSvgFile(const mirova::utils::mirova_ustring& path, float dpi, ImageRep& target);
bool RasterizeSvgText(std::string_view text, float dpi, ImageRep& target);
// Parses once and draws into every target in order; false as soon as one
// target is unusable or ends invalid.
bool RasterizeSvgFileToImages(const mirova::utils::mirova_ustring& path, float dpi,
                              const std::vector<ImageRep*>& targets);

}  // namespace mirova::imageutils
