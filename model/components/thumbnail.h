// The small preview picture of a component definition: the camera it is
// taken from and the rendered bitmap, which is dropped whenever the camera is
// exchanged so that it is rendered again.
#pragma once

#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/scenes/camera.h"

class CDib;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

inline constexpr const char* kThumbnailClearedNotification = "Thumbnail Cleared";

class CThumbnail : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CThumbnail)

 public:
  static constexpr int32_t kSchema = 1;

  CThumbnail();
  // Takes one reference on the bitmap.
  CThumbnail(const CCamera& camera, CDib* dib);
  // The camera only, no bitmap.
  CThumbnail(const CThumbnail& other);
  CThumbnail& operator=(const CThumbnail&) = delete;
  ~CThumbnail() override;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // Records of the model body (model/file). The picture is stored as a part
  // named after the definition.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer, const mirova::utils::mirova_ustring& definitionName);
  CEntity* Clone() override;
  // Exchanges the cameras; this thumbnail's bitmap is dropped and the drop posted.
  void Swap(CEntity* other) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  const CCamera& GetCamera() const { return camera_; }
  void SetCamera(const CCamera& camera);
  // The default preview camera; records no change.
  void ResetCamera();

  CDib* GetDib() const { return dib_; }
  // Retains the new bitmap and releases the old one; no change record. A null
  // bitmap posts "Thumbnail Cleared" with this thumbnail.
  void SetDib(CDib* dib);
  // Hands the caller the thumbnail's reference on its bitmap.
  CDib* TakeDib();

 private:
  CCamera camera_;
  CDib* dib_ = nullptr;
};

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CThumbnail*& thumbnail);
