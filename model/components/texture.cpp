/*
 * Holds a picture with its scales, file name and average color, and turns it into pixels for
 * rendering, image files, archives and XML. The bitmap is reference counted and may be shared, so
 * GetRenderImage tints and fades a copy. Exports first work out a TextureCrop, then either hand
 * out the stored image as it is or go through ExportSize and RenderCropped, which calls
 * GetRenderImage. The setters call NotifyChanged before they alter a field, and scale changes and
 * swaps also post a material notice through the parent.
 */
#include "model/components/texture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/point3d.h"
#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/serialization/xml/dib_document_persister.h"
#include "common/serialization/xml/xml_input.h"
#include "common/serialization/xml/xml_output.h"
#include "common/utils/gl/texture_size.h"
#include "common/utils/image/color_shift.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_filters.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/notification_center.h"
#include "common/utils/path_utils.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/core/active_model.h"
#include "model/core/attribute_xml.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CMatrix3x3;
using mirova::geometry::CPoint3d;
using mirova::imageutils::ImageRep;
using mirova::mfc::CArchive;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;
namespace imageutils = mirova::imageutils;

// The 6 is the schema number that loading branches on, so a change of the stored layout needs a
// new number and a matching branch in Serialize.
MIROVA_IMPLEMENT_SERIAL(CTexture, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 6)
MIROVA_IMPLEMENT_XML_CLASS(CTexture, Texture, "texture", mirova::xmlns::kMaterialNamespace.data())

namespace {

// Used only for power-of-two exports of a JPEG source; other JPEG exports keep the bitmap's own
// quality.
constexpr int32_t kExportJpegQuality = 35;

// The largest power of two not above the size (1 below 2).
int32_t LowerToPowerOfTwo(int32_t size) {
  // Comparing with half the size keeps the shift from overflowing: for 2147483647 it stops at
  // 1073741824. For 300 the half is 150, so 128 still doubles to 256 and the loop ends.
  int32_t power = 1;
  while (power <= size / 2) power <<= 1;
  return power;
}

}  // namespace

CTexture::CTexture() = default;

CTexture::CTexture(const mirova_ustring& fileName, CDib* dib, double xScale, double yScale)
    : fileName_(fileName), dib_(dib), xScale_(xScale), yScale_(yScale) {
  // The texture takes its own reference, which the destructor releases; the caller keeps any
  // reference it had.
  if (dib_ != nullptr) {
    averageColor_ = dib_->GetAverageColor();
    dib_->Retain();
  }
}

// The bitmap and the colorize settings are left at their defaults, so Clone gives a texture
// without a picture. CopyFrom is the call that carries them over.
CTexture::CTexture(const CTexture& source)
    : CEntity(source),
      IXMLSerializableObject(),
      fileName_(source.fileName_),
      xScale_(source.xScale_),
      yScale_(source.yScale_),
      averageColor_(source.averageColor_) {}

CTexture::~CTexture() {
  if (dib_ != nullptr) dib_->Release();
}

mirova::IXMLSerializableObject* CTexture::CreateForXml() { return new CTexture; }

CEntity* CTexture::Clone() { return new CTexture(*this); }

int CTexture::GetType() const { return EntityType::kTexture; }

// After construction dib_ changes only through here, so that the texture ends up with exactly one
// reference on the bitmap it holds.
void CTexture::ReplaceDib(CDib* dib) { CDib::Replace(dib_, dib); }

void CTexture::CopyFrom(const CTexture& other) {
  if (&other == this) return;
  CDib* dib = nullptr;
  if (other.dib_ != nullptr && other.dib_->HasEncodedImage()) {
    // A bitmap that the active model returns is shared instead of duplicated; a private copy is
    // made only without a model or a match.
    if (g_activeModel != nullptr) dib = g_activeModel->FindImageDib(other.dib_);
    if (dib == nullptr) {
      auto copy = std::make_unique<CDib>();
      copy->CopyFrom(*other.dib_);
      // If the copy has no encoded image, the unique_ptr frees it and this texture ends up without
      // a bitmap.
      if (copy->HasEncodedImage()) dib = copy.release();
    }
  }
  ReplaceDib(dib);
  xScale_ = other.xScale_;
  yScale_ = other.yScale_;
  fileName_ = other.fileName_;
  averageColor_ = other.averageColor_;
  colorizeColor_ = other.colorizeColor_;
  relativeHue_ = other.relativeHue_;
  alpha_ = other.alpha_;
}

void CTexture::SetFileName(const mirova_ustring& fileName) {
  // The comparison ignores case, so a name that differs only in case counts as no change and the
  // old spelling stays.
  if (fileName_.CompareNoCase(fileName) == 0) return;
  NotifyChanged();
  fileName_ = fileName;
}

void CTexture::SetXScale(double xScale) {
  if (xScale_ == xScale) return;
  NotifyChanged();
  xScale_ = xScale;
  // Posted after the new value is stored, so an observer that reads the scale during the notice
  // sees the new one.
  PostMaterialNotification(2);
}

void CTexture::SetYScale(double yScale) {
  if (yScale_ == yScale) return;
  NotifyChanged();
  yScale_ = yScale;
  PostMaterialNotification(2);
}

void CTexture::SetDib(CDib* dib) {
  if (dib == dib_) return;
  NotifyChanged();
  ReplaceDib(dib);
  // Only clearing the bitmap resets the average color. After a new bitmap the old average stays
  // until RefreshAverageColor or SetAverageColor is called.
  if (dib_ == nullptr) averageColor_ = CColor();
}

void CTexture::SetAverageColor(CColor color) {
  if (averageColor_ == color) return;
  NotifyChanged();
  averageColor_ = color;
}

void CTexture::UpdateColorize(CColor color, bool relativeHue, double transparency) {
  colorizeColor_ = color;
  relativeHue_ = relativeHue;
  // Transparency runs from 0 to 1 and is clamped: 0.25 gives 0.75 * 255 = 191.25, stored as 191,
  // and 1.5 gives 0.
  const double opacity = std::clamp(1.0 - transparency, 0.0, 1.0);
  alpha_ = static_cast<uint8_t>(static_cast<int>(opacity * 255.0));
}

void CTexture::RefreshAverageColor() {
  if (dib_ != nullptr) averageColor_ = dib_->GetAverageColor();
}

void CTexture::PostMaterialNotification(int32_t code) {
  CEntity* material = GetParent();
  if (material == nullptr) return;
  // The payload lives on this stack frame, so observers must not keep its address after Post
  // returns. A texture without a parent posts nothing.
  MaterialNotificationPayload payload{code, material, mirova_ustring()};
  CNotificationCenter::GetInstance().Post(kMaterialNotification, &payload);
}

// A packed value of 0 means that no colorize color is set, here and in the rendering and export
// paths.
CColor CTexture::GetColor() const { return colorizeColor_.GetPacked() != 0 ? colorizeColor_ : averageColor_; }

int32_t CTexture::GetWidth() const { return dib_ != nullptr ? dib_->GetWidth() : 0; }

int32_t CTexture::GetHeight() const { return dib_ != nullptr ? dib_->GetHeight() : 0; }

void CTexture::GetColorShift(double& hue, double& lightness, double& saturation, CColor target,
                             bool relativeHue) const {
  // The shift is measured from averageColor_, so an outdated average changes the tint of the
  // rendered image.
  imageutils::GetHslShift(hue, lightness, saturation, averageColor_, target, relativeHue);
}

bool CTexture::IsEqual(const CTexture& other) const {
  if (fileName_ != other.fileName_ || GetWidth() != other.GetWidth() || GetHeight() != other.GetHeight() ||
      xScale_ != other.xScale_ || yScale_ != other.yScale_ || !(averageColor_ == other.averageColor_))
    return false;
  // Pixels are compared last, and only when both sides have separate decoded images. If either
  // image is missing, the fields compared above decide alone; the colorize settings play no part.
  ImageRep* mine = dib_ != nullptr ? dib_->GetImageRep() : nullptr;
  ImageRep* theirs = other.dib_ != nullptr ? other.dib_->GetImageRep() : nullptr;
  if (mine != nullptr && theirs != nullptr && mine != theirs) return mine->Equals(*theirs);
  return true;
}

void CTexture::ReleaseUnreadableImage() {
  if (dib_ != nullptr && !dib_->HasEncodedImage()) ReplaceDib(nullptr);
}

ImageRep* CTexture::GetRenderImage(int32_t alpha, bool powerOfTwo, bool forceAlpha, bool& owned) const {
  // Tells the caller who owns the result: when false, the pointer belongs to the bitmap and must
  // not be deleted; when true, the caller deletes it.
  owned = false;
  if (dib_ == nullptr) return nullptr;
  // Passing -1 selects the texture's own alpha_; other values are clamped to 0..255.
  if (alpha == -1) alpha = alpha_;
  alpha = std::clamp(alpha, 0, 255);
  double hue = 0.0, lightness = 0.0, saturation = 0.0;
  if (colorizeColor_.GetPacked() != 0) GetColorShift(hue, lightness, saturation, colorizeColor_, relativeHue_);
  ImageRep* image = dib_->GetImageRep();
  if (image == nullptr) return nullptr;

  int32_t width = image->GetWidth();
  int32_t height = image->GetHeight();
  const bool resize = powerOfTwo && mirova::gl::FitTextureSize(width, height);
  const int32_t bytesPerPixel = image->GetBytesPerPixel();
  const bool shifted = hue != 0.0 || lightness != 0.0 || saturation != 0.0;
  // One-byte pixels are expanded in any case, three-byte pixels only when the caller insists on an
  // alpha channel.
  const bool expand = bytesPerPixel == 1 || (bytesPerPixel == 3 && forceAlpha);
  // With nothing to change, the bitmap's own image goes out without a copy. A three-byte image at
  // alpha 255 with no resize, tint or forced alpha takes this way.
  if (!resize && !shifted && alpha == 255 && !expand) return image;

  auto copy = std::make_unique<ImageRep>();
  // The work is done on a copy because the bitmap can have other owners that need the original
  // pixels.
  if (!copy->CopyFrom(*image) || (resize && !copy->Resize(width, height)) || !copy->IsValid()) return nullptr;
  if (expand) {
    const bool toRGB = alpha == 255 && !forceAlpha;
    if (!(toRGB ? copy->ConvertToRGB() : copy->ConvertToRGBA())) return nullptr;
  }
  copy->AdjustHsl(hue, lightness, saturation, relativeHue_);
  // Scaling alpha needs an alpha channel, so each copied result ends up as RGBA, even one that was
  // expanded to RGB above.
  if (!copy->IsRGBA() && !copy->ConvertToRGBA()) return nullptr;
  imageutils::ScaleAlpha scale(alpha / 255.0);
  copy->ApplyFilter(scale);
  // Set only after the last step that can fail, so a null result always comes with owned false and
  // the unique_ptr frees the copy.
  owned = true;
  return copy.release();
}

// Finds how much of the image a box in texture space covers once the matrix is applied. With an
// identity matrix and a box of 0..0.5 by 0..2, uMax becomes 0.5, vMax keeps its default because
// the height is not below 1, and needsTransform is true.
TextureCrop TextureCrop::Compute(const CMatrix3x3* matrix, const CBoundingBox3d* uvBox) {
  TextureCrop crop;
  if (matrix != nullptr) crop.matrix = *matrix;
  const bool placed = matrix != nullptr && !crop.matrix.IsIdentity();
  if (uvBox == nullptr) {
    crop.needsTransform = placed;
    return crop;
  }
  const double corners[4][2] = {
      {uvBox->xmin, uvBox->ymin}, {uvBox->xmax, uvBox->ymin}, {uvBox->xmin, uvBox->ymax}, {uvBox->xmax, uvBox->ymax}};
  double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
  // All four corners are mapped, since a rotation or perspective can make any of them the extreme
  // one.
  for (const auto& corner : corners) {
    CPoint3d point(corner[0], corner[1], 1.0);
    crop.matrix.TransformPoint(point);
    // Perspective division; a point with z of 0 stays undivided to avoid infinities in the
    // extents.
    if (point.z != 0.0) {
      point.x /= point.z;
      point.y /= point.z;
    }
    minX = std::min(minX, point.x);
    maxX = std::max(maxX, point.x);
    minY = std::min(minY, point.y);
    maxY = std::max(maxY, point.y);
  }
  const double mappedWidth = std::max(0.0, maxX - minX);
  const double mappedHeight = std::max(0.0, maxY - minY);
  if (mappedWidth < 1.0) crop.uMax = mappedWidth;
  if (mappedHeight < 1.0) crop.vMax = mappedHeight;
  // The box is kept untransformed because RenderCropped applies the matrix to it again.
  crop.x0 = uvBox->xmin;
  crop.y0 = uvBox->ymin;
  crop.x1 = uvBox->xmax;
  crop.y1 = uvBox->ymax;
  const bool cropped = crop.uMin != 0.0 || crop.uMax != 1.0 || crop.vMin != 0.0 || crop.vMax != 1.0;
  crop.needsTransform = cropped || placed;
  return crop;
}

void CTexture::ExportSize(const TextureCrop& crop, bool powerOfTwo, int32_t& width, int32_t& height) const {
  const double fullWidth = GetWidth();
  const double fullHeight = GetHeight();
  // Adding 0.5 before the cast rounds to nearest: a width of 301 with uMax 0.5 gives 150.5 + 0.5 =
  // 151, and powerOfTwo then lowers it to 128.
  const double w = fullWidth * (crop.uMax - crop.uMin) + 0.5;
  const double h = fullHeight * (crop.vMax - crop.vMin) + 0.5;
  // The upper test comes before the cast because converting a double outside the int32_t range is
  // undefined. The lower limit of 1 keeps a thin crop from giving an empty image.
  width = std::max(1, w < 2147483647.0 ? static_cast<int32_t>(w) : 2147483647);
  height = std::max(1, h < 2147483647.0 ? static_cast<int32_t>(h) : 2147483647);
  if (powerOfTwo) {
    width = LowerToPowerOfTwo(width);
    height = LowerToPowerOfTwo(height);
  }
}

int32_t CTexture::RenderCropped(ImageRep& out, const CMatrix3x3& matrix, double x0, double y0, double x1, double y1,
                                int32_t width, int32_t height) const {
  bool owned = false;
  // Rendered at alpha 255, so exports carry the colorize tint but not the texture's own alpha_.
  ImageRep* render = GetRenderImage(255, false, false, owned);
  if (render == nullptr) return kWriteFailed;
  if (matrix.IsIdentity()) {
    out.CopyFrom(*render);
  } else {
    // The y1 edge comes first and y is negated after the transform, so the corner order and the
    // sign must change together. Unlike in Compute, z is passed on undivided.
    const double box[4][2] = {{x0, y1}, {x1, y1}, {x0, y0}, {x1, y0}};
    double corners[4][3];
    for (int i = 0; i < 4; ++i) {
      CPoint3d point(box[i][0], box[i][1], 1.0);
      matrix.TransformPoint(point);
      corners[i][0] = point.x;
      corners[i][1] = -point.y;
      corners[i][2] = point.z;
    }
    out.Create(width, height, render->GetPixelType());
    out.WarpFromQuad(*render, corners, true, false);
  }
  if (owned) delete render;
  return kWritten;
}

int32_t CTexture::WriteTextureFile(const mirova_ustring& path, const CMatrix3x3* matrix, const CBoundingBox3d* uvBox,
                                   bool powerOfTwo) const {
  if (dib_ == nullptr) return kWriteFailed;
  if (!dib_->CanSaveAs(mirova::utils::GetExtension(path))) return kFormatUnsupported;
  const TextureCrop crop = TextureCrop::Compute(matrix, uvBox);
  const bool plain = !crop.needsTransform && colorizeColor_.GetPacked() == 0 && !powerOfTwo;
  const imageutils::ImageBuffer* encoded = dib_->GetEncodedBuffer();
  // When nothing has to be applied and the path asks for the stored format, or for none that is
  // known, the encoded bytes are written as they are, without a second lossy compression.
  if (plain && dib_->HasEncodedImage() && encoded->GetKind() != imageutils::kFormatUnknown) {
    const int32_t wanted = imageutils::FormatKindFromPath(path);
    if (wanted == imageutils::kFormatUnknown || wanted == encoded->GetKind())
      return encoded->SaveToFile(path) ? kWritten : kWriteFailed;
  }
  int32_t width = 0, height = 0;
  ExportSize(crop, powerOfTwo, width, height);
  ImageRep image;
  if (RenderCropped(image, crop.matrix, crop.x0, crop.y0, crop.x1, crop.y1, width, height) != kWritten ||
      !image.IsValid())
    return kWriteFailed;
  int32_t quality = 0;
  // The quality follows the format of the source bitmap, not the extension of the path; sources
  // other than JPEG and PNG pass 0. A JPEG quality of 0 or less falls back to the default.
  if (dib_->GetEncodedKind() == imageutils::kFormatJpeg) {
    quality = powerOfTwo ? kExportJpegQuality : dib_->GetJpegQuality();
    if (quality <= 0) quality = CDib::kJpegQuality;
  } else if (dib_->GetEncodedKind() == imageutils::kFormatPng) {
    quality = CDib::kPngOption;
  }
  try {
    return image.SaveToFileAs(path, quality) ? kWritten : kWriteFailed;
  } catch (const std::exception&) {
    return kWriteFailed;
  }
}

int32_t CTexture::RenderToImage(ImageRep& out, const CMatrix3x3* matrix, const CBoundingBox3d* uvBox,
                                bool powerOfTwo) const {
  if (dib_ == nullptr) return kWriteFailed;
  const TextureCrop crop = TextureCrop::Compute(matrix, uvBox);
  // Same shortcut as in WriteTextureFile, but it copies decoded pixels, so neither the encoded
  // bytes nor the format matter.
  if (colorizeColor_.GetPacked() == 0 && !crop.needsTransform && !powerOfTwo) {
    ImageRep* image = dib_->GetImageRep();
    return image != nullptr && out.CopyFrom(*image) ? kWritten : kWriteFailed;
  }
  int32_t width = 0, height = 0;
  ExportSize(crop, powerOfTwo, width, height);
  return RenderCropped(out, crop.matrix, crop.x0, crop.y0, crop.x1, crop.y1, width, height);
}

mirova_ustring CTexture::GetWritableFileName(const mirova_ustring& name) {
  switch (imageutils::FormatKindFromPath(name)) {
    case imageutils::kFormatJpeg:
    case imageutils::kFormatTiff:
    case imageutils::kFormatPng:
      return name;
    default: {
      // The extension is what follows the name's last dot, also when the
      // name is nothing but an extension (".bmp").
      const size_t separator = name.find_last_of(u"/\\");
      const size_t dot = name.rfind(u'.');
      // A dot before the last separator belongs to a folder: "a.b/wood" becomes "a.b/wood.png",
      // while "wood.bmp" becomes "wood.png".
      const bool hasDot = dot != mirova_ustring::npos && (separator == mirova_ustring::npos || dot > separator);
      return (hasDot ? mirova_ustring(name.substr(0, dot)) : name) + u".png";
    }
  }
}

void CTexture::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    const int32_t generation = GetSaveFileVersion();
    // Newer files store the bitmap as an archive object, which lets several owners share it by
    // back reference. Older ones get a flag byte and the bitmap inline, without the entity part,
    // which matches what loading expects for versions 2 and 4.
    if (IsVersionAtLeast6(generation)) {
      CEntity::Serialize(archive);
      archive.WriteObject(dib_);
    } else {
      archive << static_cast<uint8_t>(dib_ != nullptr ? 1 : 0);
      if (dib_ != nullptr) dib_->Serialize(archive);
    }
    archive << xScale_ << yScale_ << fileName_;
    // Writes the colorize color if one is set, and loading puts it into averageColor_.
    archive << GetColor();
    return;
  }

  const uint32_t version = GetClassVersion(&classCTexture);
  if (version > 4) CEntity::Serialize(archive);
  try {
    // Versions 2 to 5 hold the flag byte and an inline bitmap; the versions before and after hold
    // an archive object.
    if (version >= 6 || version < 2) {
      CDib* dib = nullptr;
      archive >> dib;
      ReplaceDib(dib);
    } else {
      uint8_t hasBitmap = 0;
      archive >> hasBitmap;
      if (hasBitmap == 1) {
        // A bitmap of its own: the one held may be shared with other owners.
        auto dib = std::make_unique<CDib>();
        dib->Serialize(archive);
        ReplaceDib(dib.release());
      }
    }
    archive >> xScale_ >> yScale_ >> fileName_;
    if (version != 0) archive >> averageColor_;
    // Version 3 has two more 32-bit values at the end; they are read and dropped so that the next
    // object starts at the right position.
    if (version == 3) {
      int32_t skipped = 0;
      archive >> skipped >> skipped;
    }
  } catch (...) {
    // Covers failures after the entity part only, because CEntity::Serialize runs before the try
    // block.
    DiscardAttributesOfFailedRead();
    throw;
  }
}

int CTexture::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCTexture, context, result)) return result;
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    if (fileName_.empty()) {
      ValidityLog::AppendMessage("Texture file name for %s is not valid", GetDisplayName());
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged(true);
        mirova_ustring name(u"Texture");
        // A bitmap in an unknown format adds no bare ".".
        const mirova_ustring extension =
            dib_ != nullptr ? imageutils::GetFormatExtension(dib_->GetEncodedKind()) : mirova_ustring();
        if (!extension.empty()) name += mirova_ustring(u".") + extension;
        fileName_ = name;
      });
    }
    if (dib_ != nullptr) {
      // The class is checked first, so CheckFormat is not called on an object of another class.
      // Either failure returns at once and skips the scales.
      const bool isDib = dib_->IsKindOf(&CDib::classCDib);
      if (!isDib || !dib_->CheckFormat()) {
        ValidityLog::AppendMessage("The DIB for %s is not valid\n", GetDisplayName());
        return ValidityNumbering::Report(this, isDib ? ValidityResult::kUnusable : ValidityResult::kFatal, context);
      }
    }
    if (mode != ValidityMode::kAfterLoad) {
      struct Scale {
        // A reference, so the repair in the loop writes straight into xScale_ or yScale_.
        double& value;
        const char* message;
      };
      for (const Scale& scale : {Scale{xScale_, "The X scale for %s is not valid"},
                                 Scale{yScale_, "The Y scale for %s is not valid"}}) {
        // Zero, infinity and NaN are refused and repaired to 1.0; negative scales pass.
        if (std::isfinite(scale.value) && scale.value != 0.0) continue;
        ValidityLog::AppendMessage(scale.message, GetDisplayName());
        if (ValidityCheck::ReportFixed(mode)) {
          NotifyChanged(true);
          scale.value = 1.0;
        } else {
          result = CombineValidityResults(result, ValidityResult::kFixable);
        }
      }
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

// Only the scales, name and average color change sides; each texture keeps its bitmap and colorize
// settings. The notice goes to this texture's parent, even if the other entity is no texture.
void CTexture::Swap(CEntity* other) {
  CEntity::Swap(other);
  auto* texture = mirova::mfc::DynamicDowncast<CTexture>(other);
  if (texture != nullptr) {
    std::swap(xScale_, texture->xScale_);
    std::swap(yScale_, texture->yScale_);
    std::swap(fileName_, texture->fileName_);
    std::swap(averageColor_, texture->averageColor_);
  }
  PostMaterialNotification(4);
}

bool CTexture::Write(mirova::IXMLOutput& output) {
  output.WriteAttribute(u"textureFilename", fileName_);
  output.WriteAttribute(u"xScale", xScale_);
  output.WriteAttribute(u"yScale", yScale_);
  // The average color itself is written, not GetColor as in the archive form.
  output.WriteAttribute(u"avgColor", static_cast<unsigned long>(averageColor_.GetPacked()));
  WriteEntityAttributeDictionaries(output, this, true);
  if (dib_ != nullptr) {
    mirova_ustring name = mirova::utils::GetFileName(fileName_, true);
    // The package stores no image under an empty name, so an unnamed
    // texture would come back without its picture.
    if (mirova::utils::GetFileName(name, false).empty()) name = u"texture";
    // An extension the bitmap cannot be saved as is replaced for the stored image only;
    // textureFilename keeps the original.
    if (!dib_->CanSaveAs(mirova::utils::GetExtension(name)))
      name = mirova::utils::AppendExtension(mirova::utils::GetFileName(name, false), u"png");
    mirova::CBaseDibDocumentPersister::WriteImages(output, std::string(mirova::xmlns::View(mirova::xmlns::kMaterialNamespace)), dib_,
                                                   name);
  }
  return true;
}

bool CTexture::Read(mirova::IXMLInput& input) {
  bool ok = input.ReadAttribute(u"textureFilename", fileName_);
  // The read stands before "&& ok", so the remaining attributes are still read after one has
  // failed.
  ok = input.ReadAttribute(u"xScale", xScale_) && ok;
  ok = input.ReadAttribute(u"yScale", yScale_) && ok;
  unsigned long packed = 0;
  if (input.ReadAttribute(u"avgColor", packed)) {
    averageColor_ = CColor(static_cast<unsigned int>(packed));
  } else {
    ok = false;
  }
  ok = ReadAttributeDictionaries(input, this) && ok;
  bool found = false;
  CDib* dib = mirova::CBaseDibDocumentPersister::ReadImages(input, std::string(mirova::xmlns::View(mirova::xmlns::kMaterialNamespace)),
                                                            found);
  // No image in the input leaves the current bitmap alone and is no error; an image that was found
  // but could not be loaded makes the read fail.
  if (dib != nullptr && dib != dib_) {
    NotifyChanged();
    ReplaceDib(dib);
  } else if (found && dib == nullptr) {
    return false;
  }
  return ok;
}

// IsWrittenInline is always true, so the replacement pair has nothing to write or read.
bool CTexture::WriteReplacement(mirova::IXMLOutput& /*output*/) { return true; }
mirova::IXMLSerializableObject* CTexture::ReadReplacement(mirova::IXMLInput& /*input*/) { return nullptr; }
bool CTexture::IsWrittenInline(const mirova_ustring& /*filter*/) { return true; }
