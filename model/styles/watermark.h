// An image drawn behind or in front of the model: tiled, stretched over the
// view or placed at one of nine positions. Shared between the model's
// manager, style lists and transitions by reference counting.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "model/core/entity.h"

class CDib;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
namespace mirova::imageutils {
class ImageRep;
}
namespace mirova::gl {
class IDrawingHelper;
}

inline constexpr const char* kWatermarkNotification = "Watermark Notification";

// The payload of "Watermark Notification".
struct WatermarkNotificationPayload {
  int32_t code;
  void* object;
};

namespace WatermarkChange {
inline constexpr int32_t kErased = 1;
inline constexpr int32_t kAddedOrRemoved = 2;
inline constexpr int32_t kRenamed = 3;
inline constexpr int32_t kImageSet = 4;
inline constexpr int32_t kBackgroundSet = 5;
inline constexpr int32_t kChangedDuringUndo = 6;
inline constexpr int32_t kManagerCleared = 7;
}  // namespace WatermarkChange

void PostWatermarkNotification(int32_t code, void* object);

class CWatermark : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CWatermark)

 public:
  static constexpr int32_t kSchema = 1;
  static constexpr int32_t kLastPosition = 8;

  CWatermark();
  // Defaults, except that the aspect is not kept.
  explicit CWatermark(const mirova::utils::mirova_ustring& name);
  // The undo copy: the settings and the base entity's state, without the
  // image, caches or holders.
  CWatermark(const CWatermark& other);
  CWatermark& operator=(const CWatermark&) = delete;
  ~CWatermark() override;

  // --- entity ----------------------------------------------------------------
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The watermark record of the model file, its image a part of its own.
  // Defined with the file format.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  void Erase() override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override { return true; }
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  // A copy with a new runtime id, no persistent id, sharing the image.
  CWatermark* Duplicate() const;

  void Retain() { ++refCount_; }
  // At a count of 1 or 0 the watermark is erased; answers the new count.
  uint32_t Release();
  uint32_t GetRefCount() const { return refCount_; }

  // --- getters ---------------------------------------------------------------
  const mirova::utils::mirova_ustring& GetFileName() const { return fileName_; }
  void GetFileInfo(mirova::utils::mirova_ustring& fileName, bool& found, int64_t& modifiedTime) const;
  bool IsFileFound() const { return fileFound_ != 0; }
  int64_t GetFileModifiedTime() const { return fileModifiedTime_; }
  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  int32_t GetPosition() const { return position_; }
  bool IsTiled() const { return tiled_ != 0; }
  bool IsStretched() const { return stretchToFit_ == 1; }
  bool IsPositioned() const { return tiled_ == 0 && stretchToFit_ != 1; }
  bool GetMaintainAspect() const { return maintainAspect_ != 0; }
  bool IsForBackground() const { return forBackground_ != 0; }
  double GetScale() const { return scale_; }
  bool GetIntensityForAlpha() const { return intensityForAlpha_ != 0; }
  double GetAlphaScale() const { return alphaScale_; }
  CDib* GetImage() const { return image_; }
  double GetTransitionOpacity() const { return transitionOpacity_; }
  void SetTransitionOpacity(double opacity) { transitionOpacity_ = opacity; }
  int32_t GetTextureName() const { return texture_; }
  bool IsTextureStale() const { return textureStale_ != 0; }
  const mirova::imageutils::ImageRep* GetCachedImage() const { return cachedImage_; }

  // --- setters ---------------------------------------------------------------
  void SetName(const mirova::utils::mirova_ustring& name);
  void SetImage(CDib* image);
  void SetFileName(const mirova::utils::mirova_ustring& fileName);
  // Silent, as is SetPosition.
  void SetFileInfo(const mirova::utils::mirova_ustring& fileName, bool found, int64_t modifiedTime);
  void SetPosition(int32_t position) { position_ = position; }
  void SetTiled(bool tiled);
  void SetStretched(bool stretched);
  // Either value leaves the watermark positioned.
  void SetPositioned(bool positioned);
  void SetMaintainAspect(bool maintain);
  void SetForBackground(bool background);
  void SetScale(double scale);
  void SetIntensityForAlpha(bool on);
  void SetAlphaScale(double alphaScale);

  // --- comparisons -----------------------------------------------------------
  // Same image content and settings as the lists see them.
  bool IsEqual(const CWatermark& other) const;
  // The very same image object and every setting.
  bool IsIdentical(const CWatermark& other) const;

  // --- drawing ---------------------------------------------------------------
  // True when a usable texture exists afterwards. Without a helper a stale
  // texture is kept and still drawn.
  bool GetTexture(mirova::gl::IDrawingHelper* helper);
  void ReleaseTexture(mirova::gl::IDrawingHelper* helper);
  void InvalidateImageCache();
  void DropInvalidImage();

 private:
  void CopySettings(const CWatermark& other);
  void MarkTextureStale() {
    if (texture_ != 0) textureStale_ = 1;
  }

  mirova::utils::mirova_ustring fileName_;
  uint8_t fileFound_ = 0;
  int64_t fileModifiedTime_ = 0;
  mirova::utils::mirova_ustring name_;
  int32_t position_ = 4;
  CDib* image_ = nullptr;
  uint8_t tiled_ = 0;
  uint8_t stretchToFit_ = 1;
  uint8_t maintainAspect_ = 1;
  uint8_t forBackground_ = 0;
  double scale_ = 0.5;
  uint8_t intensityForAlpha_ = 0;
  double alphaScale_ = 1.0;
  mirova::imageutils::ImageRep* cachedImage_ = nullptr;
  int32_t texture_ = 0;
  uint8_t textureStale_ = 0;
  uint32_t refCount_ = 0;
  double transitionOpacity_ = 1.0;
};

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CWatermark*& watermark);
