/*
 * Holds the settings and image of a watermark and turns them into a GL texture on demand. Pixels
 * flow from the reference-counted image_ through cachedImage_, a resized RGBA copy owned by this
 * object, into texture_, which GetTexture builds. Edits that affect the picture don't touch GL:
 * they mark the texture stale, and the next GetTexture call that has a drawing helper replaces it.
 * Tiled, stretched and positioned are exclusive modes kept in two flags, positioned being the
 * absence of both. The same settings are also copied, swapped, compared, archived and validated
 * here.
 */
#include "model/styles/watermark.h"

#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/serialization/version_map.h"
#include "common/utils/color.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/gl/texture_size.h"
#include "common/utils/image/image_filters.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/notification_center.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"

#include <ctime>
#include <memory>
#include <utility>

using mirova::imageutils::ImageRep;
using mirova::mfc::CArchive;
using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CWatermark, CEntity, mirova::mfc::CRuntimeClass::kVersionable | CWatermark::kSchema)

void PostWatermarkNotification(int32_t code, void* object) {
  // The payload lives on this stack frame, so its address is valid only until Post returns; an
  // observer that needs the values later must copy them.
  WatermarkNotificationPayload payload{code, object};
  CNotificationCenter::GetInstance().Post(kWatermarkNotification, &payload);
}

CWatermark::CWatermark() : fileModifiedTime_(static_cast<int64_t>(std::time(nullptr))) {}

CWatermark::CWatermark(const mirova_ustring& name) : CWatermark() {
  name_ = name;
  maintainAspect_ = 0;
}

// image_, the cache, the texture and the count keep their initial values, so destroying the copy
// releases nothing that belongs to the original.
CWatermark::CWatermark(const CWatermark& other) : CEntity(other) { CopySettings(other); }

// Writes the fields directly, without NotifyChanged or a notification. A new setting has to be
// added here and also in Swap, the comparisons and both halves of Serialize, or it gets lost on
// one of those paths.
void CWatermark::CopySettings(const CWatermark& other) {
  fileName_ = other.fileName_;
  fileFound_ = other.fileFound_;
  fileModifiedTime_ = other.fileModifiedTime_;
  name_ = other.name_;
  position_ = other.position_;
  tiled_ = other.tiled_;
  stretchToFit_ = other.stretchToFit_;
  maintainAspect_ = other.maintainAspect_;
  forBackground_ = other.forBackground_;
  scale_ = other.scale_;
  intensityForAlpha_ = other.intensityForAlpha_;
  alphaScale_ = other.alphaScale_;
}

// The image is shared, so just this object's reference is given up, while the cached copy has a
// single owner and is deleted.
CWatermark::~CWatermark() {
  if (image_ != nullptr) image_->Release();
  delete cachedImage_;
}

int CWatermark::GetType() const { return EntityType::kWatermark; }

CEntity* CWatermark::Clone() { return new CWatermark(*this); }

CWatermark* CWatermark::Duplicate() const {
  // A watermark of its own, not an undo snapshot: new runtime id, no
  // persistent id, no shared attributes.
  auto* copy = new CWatermark;
  // Starting from the default constructor keeps the CEntity state of the source out of the copy.
  // The image needs its own Retain because each destructor releases it once.
  copy->CopySettings(*this);
  if (image_ != nullptr) {
    image_->Retain();
    copy->image_ = image_;
  }
  return copy;
}

uint32_t CWatermark::Release() {
  // Testing before decrementing keeps the unsigned count from wrapping: 3 becomes 2, while 1 and
  // the initial 0 both end at 0 and erase.
  if (refCount_ > 1) return --refCount_;
  refCount_ = 0;
  Erase();
  return 0;
}

void CWatermark::Erase() {
  InvalidateImageCache();
  CEntity::Erase();
}

// Another entity type, or null, leaves both sides untouched, base state included. Image, texture,
// reference count and transition opacity stay with their objects; holders keep counting the same
// instance.
void CWatermark::Swap(CEntity* other) {
  auto* that = dynamic_cast<CWatermark*>(other);
  if (that == nullptr) return;
  std::swap(fileName_, that->fileName_);
  std::swap(fileFound_, that->fileFound_);
  std::swap(fileModifiedTime_, that->fileModifiedTime_);
  std::swap(position_, that->position_);
  std::swap(tiled_, that->tiled_);
  std::swap(stretchToFit_, that->stretchToFit_);
  std::swap(maintainAspect_, that->maintainAspect_);
  std::swap(forBackground_, that->forBackground_);
  std::swap(intensityForAlpha_, that->intensityForAlpha_);
  std::swap(scale_, that->scale_);
  std::swap(alphaScale_, that->alphaScale_);
  std::swap(name_, that->name_);
  InvalidateImageCache();
  that->InvalidateImageCache();
  CEntity::Swap(other);
}

void CWatermark::GetFileInfo(mirova_ustring& fileName, bool& found, int64_t& modifiedTime) const {
  fileName = fileName_;
  found = fileFound_ != 0;
  modifiedTime = fileModifiedTime_;
}

// --- setters ------------------------------------------------------------------

void CWatermark::SetName(const mirova_ustring& name) {
  // Case is ignored, so renaming "Logo" to "LOGO" counts as no change and keeps the old spelling.
  if (name.CompareNoCase(name_) == 0) return;
  NotifyChanged();
  name_ = name;
  // Posted after the assignment, so an observer that calls GetName sees the new name.
  PostWatermarkNotification(WatermarkChange::kRenamed, this);
}

void CWatermark::SetImage(CDib* image) {
  // Besides saving work, this protects the shared image: with the same pointer, the Release below
  // could drop the last reference before Retain adds one.
  if (image == image_) return;
  NotifyChanged();
  if (image_ != nullptr) image_->Release();
  image_ = image;
  if (image_ != nullptr) image_->Retain();
  // The cached pixels come from the previous image; if they stayed, GetTexture would rebuild the
  // texture from them and never look at the new one.
  delete cachedImage_;
  cachedImage_ = nullptr;
  MarkTextureStale();
  PostWatermarkNotification(WatermarkChange::kImageSet, this);
}

void CWatermark::SetFileName(const mirova_ustring& fileName) {
  NotifyChanged();
  fileName_ = fileName;
}

void CWatermark::SetFileInfo(const mirova_ustring& fileName, bool found, int64_t modifiedTime) {
  fileName_ = fileName;
  fileFound_ = found ? 1 : 0;
  fileModifiedTime_ = modifiedTime;
}

void CWatermark::SetTiled(bool tiled) {
  if (tiled_ == (tiled ? 1 : 0)) return;
  NotifyChanged();
  tiled_ = tiled ? 1 : 0;
  // Keeps the modes exclusive. From the default stretched state, SetTiled(true) gives tiled 1,
  // stretch 0; a following SetTiled(false) gives 0 and 0, which is positioned, not stretched
  // again.
  if (stretchToFit_ == 1) stretchToFit_ = 0;
}

void CWatermark::SetStretched(bool stretched) {
  if (stretched == IsStretched()) return;
  NotifyChanged();
  // Turning stretching off leaves both flags at 0, so the watermark falls back to its stored
  // position.
  stretchToFit_ = stretched ? 1 : 0;
  tiled_ = 0;
}

void CWatermark::SetPositioned(bool positioned) {
  if (positioned == IsPositioned()) return;
  NotifyChanged();
  tiled_ = 0;
  stretchToFit_ = 0;
}

void CWatermark::SetMaintainAspect(bool maintain) {
  if (maintainAspect_ == (maintain ? 1 : 0)) return;
  NotifyChanged();
  maintainAspect_ = maintain ? 1 : 0;
}

void CWatermark::SetForBackground(bool background) {
  if (forBackground_ == (background ? 1 : 0)) return;
  NotifyChanged();
  forBackground_ = background ? 1 : 0;
  PostWatermarkNotification(WatermarkChange::kBackgroundSet, this);
}

// Doubles compare exactly, so a NaN always counts as a change.
void CWatermark::SetScale(double scale) {
  if (scale == scale_) return;
  NotifyChanged();
  scale_ = scale;
}

void CWatermark::SetIntensityForAlpha(bool on) {
  if (intensityForAlpha_ == (on ? 1 : 0)) return;
  NotifyChanged();
  intensityForAlpha_ = on ? 1 : 0;
  // The filter is applied while the texture is built, so the cached pixels remain usable and just
  // the texture is out of date.
  MarkTextureStale();
}

void CWatermark::SetAlphaScale(double alphaScale) {
  if (alphaScale == alphaScale_) return;
  NotifyChanged();
  alphaScale_ = alphaScale;
  MarkTextureStale();
}

// --- comparisons ----------------------------------------------------------------

bool CWatermark::IsEqual(const CWatermark& other) const {
  // Without an image of its own a watermark equals only another imageless one.
  if (image_ == nullptr ? other.image_ != nullptr : !image_->IsSameImage(other.image_)) return false;
  if (fileName_.CompareNoCase(other.fileName_) != 0) return false;
  if (tiled_ != other.tiled_ || stretchToFit_ != other.stretchToFit_) return false;
  // The flags already match here, so this object's mode speaks for both. Two stretched watermarks
  // with positions 0 and 8 can still be equal, as the position has no effect on them.
  if (IsPositioned() && position_ != other.position_) return false;
  return maintainAspect_ == other.maintainAspect_ && intensityForAlpha_ == other.intensityForAlpha_ &&
         alphaScale_ == other.alphaScale_ && scale_ == other.scale_ && name_.CompareNoCase(other.name_) == 0;
}

// Stricter than IsEqual: the image is compared by pointer, the position counts in every mode, and
// forBackground_ is included.
bool CWatermark::IsIdentical(const CWatermark& other) const {
  return fileName_.CompareNoCase(other.fileName_) == 0 && position_ == other.position_ && image_ == other.image_ &&
         tiled_ == other.tiled_ && stretchToFit_ == other.stretchToFit_ && maintainAspect_ == other.maintainAspect_ &&
         forBackground_ == other.forBackground_ && intensityForAlpha_ == other.intensityForAlpha_ &&
         alphaScale_ == other.alphaScale_ && scale_ == other.scale_ && name_.CompareNoCase(other.name_) == 0;
}

// --- drawing --------------------------------------------------------------------

bool CWatermark::GetTexture(mirova::gl::IDrawingHelper* helper) {
  // A current texture is returned at once; a stale one is deleted first, which takes a helper.
  if (texture_ != 0) {
    if (textureStale_ == 0) return true;
    if (helper == nullptr) return true;
    helper->DeleteTexture(texture_);
    texture_ = 0;
  }
  if (helper == nullptr) return false;
  if (cachedImage_ == nullptr) {
    ImageRep* source = image_ != nullptr ? image_->GetImageRep() : nullptr;
    if (source == nullptr) return false;
    // Resizing and conversion work on a copy, leaving the shared image's own pixels alone. The
    // unique_ptr frees it on an early return, so cachedImage_ is never set to a half-prepared
    // image.
    auto copy = std::make_unique<ImageRep>();
    if (!copy->CopyFrom(*source)) return false;
    mirova::gl::ResizeForTexture(*copy);
    if (!copy->ConvertToRGBA()) return false;
    cachedImage_ = copy.release();
  }
  if (intensityForAlpha_ == 0) {
    texture_ = helper->CreateTexture(cachedImage_, false, true, true);
  } else {
    // The cache keeps the unfiltered pixels, so switching back only rebuilds the texture.
    ImageRep filtered;
    if (filtered.CopyFrom(*cachedImage_) && filtered.ConvertToRGBA()) {
      mirova::imageutils::ApplyIntensityForAlpha filter(mirova::utils::CColor(0xFFFFFFFFu), 1.0);
      filtered.ApplyFilter(filter);
      texture_ = helper->CreateTexture(&filtered, false, true, true);
    }
  }
  textureStale_ = 0;
  // If creation failed, texture_ is 0 and the cache remains, so the next call retries without
  // preparing the pixels again.
  return texture_ != 0;
}

void CWatermark::ReleaseTexture(mirova::gl::IDrawingHelper* helper) {
  if (texture_ == 0) return;
  if (helper == nullptr) {
    // Deleting needs a helper, so the texture name is kept and marked; a later GetTexture with a
    // helper deletes and replaces it.
    textureStale_ = 1;
    return;
  }
  helper->DeleteTexture(texture_);
  texture_ = 0;
}

// For use when the source pixels may have changed: the next rebuild starts from image_ again.
void CWatermark::InvalidateImageCache() {
  delete cachedImage_;
  cachedImage_ = nullptr;
  MarkTextureStale();
}

void CWatermark::DropInvalidImage() {
  if (image_ == nullptr || image_->IsValid()) return;
  image_->Release();
  image_ = nullptr;
}

// --- archive and validity ---------------------------------------------------------

void CWatermark::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    // The fields carry no tags, so the order and widths here must match the reading half exactly.
    archive << fileFound_ << fileName_;
    archive.WriteInt64AsInt32(fileModifiedTime_);
    archive << position_ << tiled_ << stretchToFit_ << maintainAspect_ << forBackground_ << intensityForAlpha_;
    archive << alphaScale_ << scale_ << name_;
    archive.WriteObject(image_);
    return;
  }
  try {
    archive >> fileFound_ >> fileName_;
    archive.ReadInt32AsInt64(fileModifiedTime_);
    archive >> position_ >> tiled_ >> stretchToFit_ >> maintainAspect_ >> forBackground_ >> intensityForAlpha_;
    archive >> alphaScale_ >> scale_ >> name_;
    if (image_ != nullptr) image_->Release();
    // Cleared before the read, so that if it throws, the destructor doesn't release the old image
    // a second time.
    image_ = nullptr;
    CDib* image = nullptr;
    archive >> image;
    image_ = image;
    if (image_ != nullptr) image_->Retain();
  } catch (...) {
    DiscardAttributesOfFailedRead();
    // Rethrown after the cleanup so the caller still learns that the load failed.
    throw;
  }
}

int CWatermark::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    // When the check is already settled, result has been filled in and is returned without a new
    // report.
    if (ValidityCheck::IsSettled(this, &classCWatermark, context, result)) return result;
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    // The unsigned cast covers both ends of the range 0 to 8 in one test: -1 becomes 4294967295
    // and fails just as 9 does. The repair sets either to 8.
    if (mode != ValidityMode::kAfterLoad && static_cast<uint32_t>(position_) > kLastPosition) {
      ValidityLog::AppendMessage("The position value for %s is not valid", GetDisplayName());
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged();
        position_ = kLastPosition;
      });
    }
    // Runs after the position check and overrides its result, since a missing or badly formatted
    // image is graded on its own.
    if (image_ == nullptr) {
      ValidityLog::AppendMessage("The DIB for %s is not valid\n", GetDisplayName());
      result = ValidityResult::kFatal;
    } else if (!image_->CheckFormat()) {
      ValidityLog::AppendMessage("The DIB for %s is not valid\n", GetDisplayName());
      result = ValidityResult::kUnusable;
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    // An exception during the checks becomes a fatal result, which is then reported like the
    // others.
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

CArchive& operator>>(CArchive& archive, CWatermark*& watermark) {
  // The static_cast does no checking of its own; it relies on the class passed to ReadObject.
  watermark = static_cast<CWatermark*>(archive.ReadObject(CWatermark::GetThisClass()));
  return archive;
}
