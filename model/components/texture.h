// The image a material repeats over a surface, with its size in model units.
#pragma once

#include <cstdint>

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"
#include "common/utils/color.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"

class CDib;

#include "common/geometry/matrix3x3.h"

namespace mirova::geometry {
class CBoundingBox3d;
}

namespace mirova::imageutils {
class ImageRep;
}

inline constexpr const char* kMaterialNotification = "Material Notification";

// The payload of "Material Notification". The material is the texture's
// parent entity.
struct MaterialNotificationPayload {
  int32_t code;
  CEntity* material;
  mirova::utils::mirova_ustring text;
};

// The part of the texture's image that a face uses and how it is placed:
// the texture-coordinate ranges, the placement and the face's box.
struct TextureCrop {
  double uMin = 0.0, uMax = 1.0;
  double vMin = 0.0, vMax = 1.0;
  mirova::geometry::CMatrix3x3 matrix;
  double x0 = 0.0, y0 = 0.0, x1 = 1.0, y1 = 1.0;
  bool needsTransform = false;

  // Either may be null: no placement (the identity) or no box.
  static TextureCrop Compute(const mirova::geometry::CMatrix3x3* matrix, const mirova::geometry::CBoundingBox3d* uvBox);
};

// The texture holds one reference on its bitmap; the owning material pushes
// its colorize state into it.
class CTexture : public CEntity, public mirova::IXMLSerializableObject {
  MIROVA_DECLARE_DYNCREATE(CTexture)

 public:
  static constexpr double kDefaultScale = 1.0 / 12.0;
  // WriteTextureFile's results.
  enum WriteStatus : int32_t { kWritten = 0, kFormatUnsupported = 1, kWriteFailed = 2 };

  CTexture();
  // Retains the bitmap and takes its average colour.
  CTexture(const mirova::utils::mirova_ustring& fileName, CDib* dib, double xScale, double yScale);
  // The undo snapshot: repeat sizes, name and average colour; no bitmap and
  // no colorize state.
  CTexture(const CTexture& source);
  CTexture& operator=(const CTexture&) = delete;
  ~CTexture() override;

  static mirova::IXMLSerializableObject* CreateForXml();

  // The other's whole state; its bitmap is shared through the active model
  // when the model already holds an equal one, else copied.
  void CopyFrom(const CTexture& other);

  void Serialize(mirova::mfc::CArchive& archive) override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  int GetType() const override;
  // Mends, in repair mode, an empty file name and zero or non-finite repeat
  // sizes; a bitmap in a format the model does not keep makes the texture
  // unusable.
  int CheckValidity(int mode, ValidityContext* context) override;

  // Setters record the change first and do nothing when the value is unchanged.
  void SetFileName(const mirova::utils::mirova_ustring& fileName);  // ignoring case
  void SetXScale(double xScale);                                     // exactly
  void SetYScale(double yScale);
  void SetDib(CDib* dib);
  void SetAverageColor(mirova::utils::CColor color);
  // Pushed by the material without a change record: alpha becomes
  // int((1 - transparency) * 255).
  void UpdateColorize(mirova::utils::CColor color, bool relativeHue, double transparency);
  void RefreshAverageColor();
  void PostMaterialNotification(int32_t code);

  const mirova::utils::mirova_ustring& GetFileName() const { return fileName_; }
  double GetXScale() const { return xScale_; }
  double GetYScale() const { return yScale_; }
  CDib* GetDib() const { return dib_; }
  mirova::utils::CColor GetAverageColor() const { return averageColor_; }
  mirova::utils::CColor GetColorizeColor() const { return colorizeColor_; }
  bool IsRelativeHue() const { return relativeHue_; }
  uint8_t GetAlpha() const { return alpha_; }
  // The colorize colour when set, else the average colour.
  mirova::utils::CColor GetColor() const;
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  // The shift that turns the average colour into the target.
  void GetColorShift(double& hue, double& lightness, double& saturation, mirova::utils::CColor target,
                     bool relativeHue) const;
  bool IsEqual(const CTexture& other) const;
  // Lets go of a bitmap without encoded bytes.
  void ReleaseUnreadableImage();

  // The image to upload: the bitmap's own decoded image (owned false) when
  // nothing needs changing, else a new RGBA image the caller deletes.
  // alpha -1 means the texture's own.
  mirova::imageutils::ImageRep* GetRenderImage(int32_t alpha, bool powerOfTwo, bool forceAlpha, bool& owned) const;
  // The part of the image a face uses, placed by `matrix` (texture
  // coordinates to normalised image coordinates), into a file or an image.
  int32_t WriteTextureFile(const mirova::utils::mirova_ustring& path, const mirova::geometry::CMatrix3x3* matrix,
                           const mirova::geometry::CBoundingBox3d* uvBox, bool powerOfTwo) const;
  int32_t RenderToImage(mirova::imageutils::ImageRep& out, const mirova::geometry::CMatrix3x3* matrix,
                        const mirova::geometry::CBoundingBox3d* uvBox, bool powerOfTwo) const;
  int32_t RenderCropped(mirova::imageutils::ImageRep& out, const mirova::geometry::CMatrix3x3& matrix, double x0,
                        double y0, double x1, double y1, int32_t width, int32_t height) const;
  // The name an exported copy of the image is written under: the extension
  // becomes "png" unless it names JPEG, TIFF or PNG.
  static mirova::utils::mirova_ustring GetWritableFileName(const mirova::utils::mirova_ustring& name);

  MIROVA_DECLARE_XML_CLASS()
  bool Write(mirova::IXMLOutput& output) override;
  bool Read(mirova::IXMLInput& input) override;
  bool WriteReplacement(mirova::IXMLOutput& output) override;
  mirova::IXMLSerializableObject* ReadReplacement(mirova::IXMLInput& input) override;
  bool IsWrittenInline(const mirova::utils::mirova_ustring& filter) override;

 private:
  void ReplaceDib(CDib* dib);
  void ExportSize(const TextureCrop& crop, bool powerOfTwo, int32_t& width, int32_t& height) const;

  mirova::utils::CColor colorizeColor_;
  bool relativeHue_ = false;
  uint8_t alpha_ = 255;
  mirova::utils::mirova_ustring fileName_;
  CDib* dib_ = nullptr;
  double xScale_ = kDefaultScale;
  double yScale_ = kDefaultScale;
  mirova::utils::CColor averageColor_;
};
