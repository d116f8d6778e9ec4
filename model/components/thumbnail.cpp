/*
 * Manages a camera and a counted reference to the bitmap that belongs to it. The reference is
 * taken and given back through CDib::Replace; TakeDib instead hands it over uncounted. Saving and
 * loading treat the camera first and the bitmap second, and a bitmap without an encoded image does
 * not survive loading. Swap exchanges only cameras and then drops this side's bitmap, which no
 * longer matches.
 */
#include "model/components/thumbnail.h"

#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/notification_center.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::mfc::CArchive;

MIROVA_IMPLEMENT_SERIAL(CThumbnail, CEntity, mirova::mfc::CRuntimeClass::kVersionable | CThumbnail::kSchema)

CThumbnail::CThumbnail() { ResetCamera(); }

CThumbnail::CThumbnail(const CCamera& camera, CDib* dib) : camera_(camera) { CDib::Replace(dib_, dib); }

CThumbnail::CThumbnail(const CThumbnail& other) : CEntity(other), camera_(other.camera_) {}

CThumbnail::~CThumbnail() { CDib::Replace(dib_, nullptr); }

int CThumbnail::GetType() const { return EntityType::kThumbnail; }

CEntity* CThumbnail::Clone() { return new CThumbnail(*this); }

void CThumbnail::ResetCamera() {
  camera_ = CCamera();
  camera_.SetEyeDirection(CPoint3d(0, 0, 1), CUnitVector3d(0, 0, 1), CUnitVector3d(0, 1, 0), 0.0, 0.0, true, 30.0,
                          1.0);
}

void CThumbnail::SetCamera(const CCamera& camera) {
  // Announced before the assignment, so that a change record can still see the old camera.
  NotifyChanged(true);
  camera_ = camera;
}

void CThumbnail::SetDib(CDib* dib) {
  CDib::Replace(dib_, dib);
  // The pointer is already null when the notice goes out. It is posted even if there was no bitmap
  // before.
  if (dib == nullptr) CNotificationCenter::GetInstance().Post(kThumbnailClearedNotification, this);
}

// Clears the pointer without releasing, so the destructor will not give the reference back; the
// caller has to. The result may be null.
CDib* CThumbnail::TakeDib() {
  CDib* dib = dib_;
  dib_ = nullptr;
  return dib;
}

void CThumbnail::Swap(CEntity* other) {
  auto* that = dynamic_cast<CThumbnail*>(other);
  // A null or foreign entity is refused before the base state is touched, so no half-done exchange
  // remains.
  if (that == nullptr) return;
  CEntity::Swap(other);
  CCamera camera;
  camera.CopyRaw(camera_);
  camera_.CopyRaw(that->camera_);
  that->camera_.CopyRaw(camera);
  SetDib(nullptr);
}

void CThumbnail::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    if (IsVersionAtLeast4(GetSaveFileVersion())) {
      archive.WriteObject(&camera_);
      // From generation 4 on, a bitmap without encoded bytes is stored as a null object, which
      // keeps its slot in the archive.
      const bool encoded = dib_ != nullptr && dib_->HasEncodedImage();
      archive.WriteObject(encoded ? dib_ : nullptr);
    } else {
      camera_.WriteInline(archive);
      archive.WriteObject(dib_);
    }
    return;
  }
  try {
    camera_.ReadFromArchive(archive, GetClassVersion(&classCThumbnail) == 0);
    // Read into a local first: if the read throws, dib_ still holds its earlier, counted value.
    CDib* dib = nullptr;
    archive >> dib;
    // The bitmap may be a back reference another owner also holds: it is
    // counted, never deleted outright.
    CDib::Replace(dib_, dib);
    // Dropped through Replace and not SetDib, so loading posts no notice.
    if (dib_ != nullptr && !dib_->HasEncodedImage()) CDib::Replace(dib_, nullptr);
  } catch (...) {
    DiscardAttributesOfFailedRead();
    throw;
  }
}

int CThumbnail::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCThumbnail, context, result)) return result;
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    if (mode != ValidityMode::kAfterLoad && !camera_.IsValid()) {
      ValidityLog::AppendMessage("The camera for %s is not valid\n", GetDisplayName());
      result = ValidityResult::kUnusable;
    }
    if (dib_ != nullptr) {
      const bool isDib = dib_->IsKindOf(&CDib::classCDib);
      // The kind is tested first, so CheckFormat runs only on a real CDib. This result replaces
      // the camera's: a wrong kind ends as kFatal even after kUnusable.
      if (!isDib || !dib_->CheckFormat()) {
        ValidityLog::AppendMessage("The DIB for %s is not valid\n", GetDisplayName());
        result = isDib ? ValidityResult::kUnusable : ValidityResult::kFatal;
      }
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

CArchive& operator>>(CArchive& archive, CThumbnail*& thumbnail) {
  thumbnail = static_cast<CThumbnail*>(archive.ReadObject(CThumbnail::GetThisClass()));
  return archive;
}
