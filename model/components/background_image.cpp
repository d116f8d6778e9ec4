/*
 * Holds the state of a photo placed behind the model and turns its pixel size and principal point
 * offset into the numbers a camera and a viewport need to line up with it. The framing starts at
 * GetImageAspect, grows in GetFramedAspect and ends in GetImageTransform, which the view extents
 * and the photo projection reuse. Setters that record a change call NotifyChanged before they
 * write the field, and a stale texture is marked in needsUpload_, which EnsureUploaded consumes on
 * its next call. Serialize reads by class version but writes by save file generation, so its two
 * halves have to change together.
 */
#include "model/components/background_image.h"

#include <cmath>
#include <memory>
#include <utility>

#include "common/geometry/tolerance.h"
#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/image/image_rep.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using mirova::imageutils::ImageRep;
using mirova::mfc::CArchive;
using mirova::utils::mirova_ustring;

// Serialize branches on the class version when it reads. A field added to the stream needs a
// higher kSchema and a read branch of its own, or files already written would be read out of step.
MIROVA_IMPLEMENT_SERIAL(CBackgroundImage, CEntity,
                        mirova::mfc::CRuntimeClass::kVersionable | CBackgroundImage::kSchema)

namespace {

// Compares squared lengths, which needs no square root. A NaN in either vector makes the
// comparison false, so SetPrincipalPointDelta ignores such an offset.
bool DiffersBeyondTolerance(const CVector3d& a, const CVector3d& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz > mirova::geometry::kTolerance * mirova::geometry::kTolerance;
}

// The image-part form of a class version.
int32_t ImagePartForm(uint32_t version) {
  // Version 2 falls through to form 0, versions 3 and 4 give 1 and 2, and everything from 5 on
  // shares form 3. Versions 0 and 1 do not get here, because ReadImagePart reads a bare file name
  // for them.
  if (version == 3) return 1;
  if (version == 4) return 2;
  if (version >= 5) return 3;
  return 0;
}

}  // namespace

CBackgroundImage::CBackgroundImage() = default;

CBackgroundImage::CBackgroundImage(const CBackgroundImage& other)
    : CEntity(other),
      referenceCount_(other.referenceCount_),
      isVisible_(other.isVisible_),
      opacity_(other.opacity_),
      drawFlag_(other.drawFlag_),
      drawFraction_(other.drawFraction_),
      gripPoints_(other.gripPoints_),
      principalPointDelta_(other.principalPointDelta_),
      radialDistortionK1_(other.radialDistortionK1_),
      source_(other.source_) {
  imageReference_.SetFileName(other.imageReference_.GetFileName());
  imageReference_.SetState(other.imageReference_.GetState());
}

CBackgroundImage::~CBackgroundImage() {
  // A reader holding the lock finishes with the bitmaps before they go.
  lock_.Lock();
  imageReference_.SetDib(nullptr);
  imageReference_.SetPreviewDib(nullptr);
  // No drawing helper is at hand here, so the textures are released with null, as in Erase.
  glImage_.Release(nullptr);
  lock_.Unlock();
}

int CBackgroundImage::GetType() const { return EntityType::kBackgroundImage; }

CEntity* CBackgroundImage::Clone() { return new CBackgroundImage(*this); }

int32_t CBackgroundImage::AddReference() {
  // Called before the count moves, so whatever is recorded still holds the old count.
  NotifyChanged(true);
  return ++referenceCount_;
}

int32_t CBackgroundImage::DropReference() {
  NotifyChanged(true);
  if (referenceCount_ > 0) --referenceCount_;
  if (referenceCount_ > 0) return referenceCount_;
  // Erasing may delete the image: nothing of it is read afterwards.
  Erase();
  return 0;
}

void CBackgroundImage::Erase() {
  glImage_.Release(nullptr);
  CEntity::Erase();
}

void CBackgroundImage::Swap(CEntity* other) {
  auto* that = dynamic_cast<CBackgroundImage*>(other);
  // An entity of another type is turned away before the base class has exchanged anything.
  if (that == nullptr) return;
  CEntity::Swap(other);
  std::swap(referenceCount_, that->referenceCount_);
  std::swap(isVisible_, that->isVisible_);
  std::swap(opacity_, that->opacity_);
  std::swap(gripPoints_, that->gripPoints_);
  // Only the name and the state of the image reference cross over; each side keeps its own
  // bitmaps.
  const mirova_ustring fileName = imageReference_.GetFileName();
  imageReference_.SetFileName(that->imageReference_.GetFileName());
  that->imageReference_.SetFileName(fileName);
  const int32_t state = imageReference_.GetState();
  imageReference_.SetState(that->imageReference_.GetState());
  that->imageReference_.SetState(state);
  std::swap(principalPointDelta_, that->principalPointDelta_);
  std::swap(radialDistortionK1_, that->radialDistortionK1_);
  needsUpload_ = true;
}

// --- setters ------------------------------------------------------------------

void CBackgroundImage::SetImage(const mirova_ustring& path, CDib* dib, int32_t state) {
  NotifyChanged(true);
  needsUpload_ = true;
  imageReference_.Set(path, dib, state);
}

void CBackgroundImage::SetDib(CDib* dib) {
  if (dib == imageReference_.GetDib()) return;
  // The flag and the bitmap change under one lock, so a thread that holds Lock does not see the
  // bitmap replaced while it reads.
  lock_.Lock();
  needsUpload_ = true;
  imageReference_.SetDib(dib);
  lock_.Unlock();
}

void CBackgroundImage::SetFileName(const mirova_ustring& path) {
  if (path == imageReference_.GetFileName()) return;
  NotifyChanged(true);
  imageReference_.SetFileName(path);
}

void CBackgroundImage::SetState(int32_t state) {
  if (state == imageReference_.GetState()) return;
  NotifyChanged(true);
  imageReference_.SetState(state);
}

void CBackgroundImage::SetFullImageEmbedded(bool embedded) {
  // Every state other than kPreviewOnly counts as embedded, so asking for an embedded image leaves
  // such a state as it is instead of forcing kEmbedded.
  if (embedded == IsFullImageEmbedded()) return;
  SetState(embedded ? ImageReference::kEmbedded : ImageReference::kPreviewOnly);
}

void CBackgroundImage::SetVisible(bool visible) {
  if (visible == isVisible_) return;
  NotifyChanged(true);
  isVisible_ = visible;
  needsUpload_ = true;
}

void CBackgroundImage::SetOpacity(double opacity) {
  // The negated range test also rejects NaN, which fails both comparisons; testing for "below 0 or
  // above 1" would let it through.
  if (!(opacity >= 0.0 && opacity <= 1.0) || opacity == opacity_) return;
  NotifyChanged(true);
  opacity_ = opacity;
}

void CBackgroundImage::SetRadialDistortionK1(double k1) {
  if (k1 == radialDistortionK1_) return;
  NotifyChanged(true);
  radialDistortionK1_ = k1;
  needsUpload_ = true;
}

void CBackgroundImage::SetPrincipalPointDelta(const CVector3d& delta) {
  if (!DiffersBeyondTolerance(delta, principalPointDelta_)) return;
  NotifyChanged(true);
  principalPointDelta_ = delta;
}

void CBackgroundImage::SetPrincipalPointDelta(double x, double y) { SetPrincipalPointDelta(CVector3d(x, y, 0.0)); }

// Turns a point in the image rectangle into an offset from its centre. For a 1500 by 1000 image
// the centre is (0.75, 0.5), so the point (1.0, 0.5) is stored as (0.25, 0). The centre follows
// the cached size, so that size has to be in place first.
void CBackgroundImage::SetPrincipalPoint(const CPoint3d& point) {
  const CPoint3d centre = GetImageCenter();
  SetPrincipalPointDelta(CVector3d(point.x - centre.x, point.y - centre.y, point.z - centre.z));
}

void CBackgroundImage::SetPrincipalPoint(double x, double y) { SetPrincipalPoint(CPoint3d(x, y, 0.0)); }

void CBackgroundImage::AppendGripPoint(const CPoint3d& point) {
  NotifyChanged(true);
  gripPoints_.push_back(point);
}

void CBackgroundImage::SetGripPoint(int32_t index, const CPoint3d& point) {
  if (index < 0 || static_cast<size_t>(index) >= gripPoints_.size()) return;
  NotifyChanged(true);
  gripPoints_[static_cast<size_t>(index)] = point;
}

void CBackgroundImage::ClearGripPoints() {
  if (gripPoints_.empty()) return;
  NotifyChanged(true);
  gripPoints_.clear();
}

void CBackgroundImage::SetFileTime(int64_t time) {
  if (time == imageReference_.GetModifiedTime()) return;
  NotifyChanged(true);
  imageReference_.SetModifiedTime(time);
}

void CBackgroundImage::SetSource(int32_t source) {
  if (source == source_) return;
  NotifyChanged(true);
  source_ = source;
}

// --- derived values -----------------------------------------------------------

double CBackgroundImage::GetImageAspect() const {
  const int32_t height = GetCachedHeight();
  return height == 0 ? 1.0 : static_cast<double>(GetCachedWidth()) / height;
}

// Grows the frame by twice the offset on each axis, which makes the principal point its centre.
// For b = 1.5 and an offset of (0.25, 0.125) the width is 2 and the height 1.25, which gives 1.6.
// The signs matter only in GetImageTransform.
double CBackgroundImage::GetFramedAspect() const {
  const double b = GetImageAspect();
  const CVector3d& d = principalPointDelta_;
  if (d.x == 0.0 && d.y == 0.0) return b;
  return (b + 2.0 * std::abs(d.x)) / (1.0 + 2.0 * std::abs(d.y));
}

CPoint3d CBackgroundImage::GetImageCenter() const { return CPoint3d(GetImageAspect() / 2.0, 0.5, 0.0); }

CPoint3d CBackgroundImage::GetPrincipalPoint() const {
  const CPoint3d centre = GetImageCenter();
  const CVector3d& d = principalPointDelta_;
  return CPoint3d(centre.x + d.x, centre.y + d.y, centre.z + d.z);
}

// Scales by 1 / e to bring the grown frame back to height 1, then shifts the principal point onto
// the origin. With b = 1.5 and d = (0.25, 0), e is 1 and tx is -(0.5 + 1.5) / 2 = -1: the image
// runs from -1 to 0.5 and its principal point, at 1.0, goes to 0.
CTransform CBackgroundImage::GetImageTransform() const {
  const double b = GetImageAspect();
  const CVector3d& d = principalPointDelta_;
  const double e = 1.0 + 2.0 * std::abs(d.y);
  // A negative offset puts the added space on the left, so the image also moves right by 2 * |d.x|
  // / e; a positive one adds it on the right and needs no such move.
  const double tx = (d.x >= 0.0 ? 0.0 : -2.0 * d.x / e) - (2.0 * std::abs(d.x) + b) / (2.0 * e);
  // For a negative d.y, 1 - 2 * d.y equals e, so this term is the vertical counterpart of the one
  // in tx.
  const double ty = (d.y >= 0.0 ? 0.0 : -2.0 * d.y / (1.0 - 2.0 * d.y)) - 0.5;
  const double matrix[16] = {1.0 / e, 0, 0, 0, 0, 1.0 / e, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
  CTransform transform(matrix);
  transform.UpdateFlags();
  return transform;
}

// --- camera matching ----------------------------------------------------------

void CBackgroundImage::ApplyToCamera(CCamera& camera) const {
  camera.Is2D = true;
  camera.AspectRatio = GetFramedAspect();
}

// Places the image in a view of aspect x that shows the whole frame. A view at least as wide as
// the frame is limited by its height, a narrower one by its width. The centre is in half-view
// units, with -1 and 1 at the edges. For b = 1.5, an offset of (0.25, 0) and x = 1, c is 2,
// imageScale is 1.5 / 2 = 0.75 and centerX is 2 * -0.25 / 2 = -0.25.
void CBackgroundImage::GetViewExtents(double x, double& imageScale, double& centerX, double& centerY) const {
  const double b = GetImageAspect();
  const double c = GetFramedAspect();
  const CTransform t = GetImageTransform();
  const CPoint3d p0 = t.TransformPoint(CPoint3d(0, 0, 0));
  const CPoint3d p1 = t.TransformPoint(CPoint3d(b, 1, 0));
  const CPoint3d p2 = t.TransformPoint(CPoint3d(b / 2.0, 0.5, 0));
  if (x >= c) {
    // The scale is a share of the view's height when x is at least b, and of its width otherwise.
    imageScale = x >= b ? p1.y - p0.y : (p1.x - p0.x) / x;
    centerX = 2.0 * p2.x / x;
    centerY = 2.0 * p2.y;
  } else {
    imageScale = (x >= b ? (p1.y - p0.y) * x : p1.x - p0.x) / c;
    centerX = 2.0 * p2.x / c;
    centerY = 2.0 * p2.y * x / c;
  }
}

void CBackgroundImage::GetViewportExtents(const CViewDefinition& view, double& left, double& right, double& bottom,
                                          double& top) const {
  left = right = bottom = top = 0.0;
  const double a = view.GetAspect();
  if (a == 0.0) return;
  const double c = GetFramedAspect();
  const double w = std::max(a, c);
  left = -w / 2.0;
  right = w / 2.0;
  // With a = 1 and c = 1.5 the frame's width decides: w is 1.5 and half is 0.75, so the view shows
  // more than the unit height. With a = 2 the height decides and half stays 0.5.
  const double half = a >= c ? 0.5 : (c / a) / 2.0;
  bottom = -half;
  top = half;
  double bounds[4] = {}, extents[4] = {};
  // Each side is scaled by its own ratio, so both calls have to fill their values in the order of
  // the sides array: left, right, bottom, top.
  view.GetFrustumBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
  view.GetFrustumExtents(extents[0], extents[1], extents[2], extents[3], false);
  double* sides[4] = {&left, &right, &bottom, &top};
  for (int i = 0; i < 4; ++i) {
    // A degenerate nominal side keeps the unscaled value.
    if (extents[i] != 0.0 && std::isfinite(bounds[i] / extents[i])) *sides[i] *= bounds[i] / extents[i];
  }
}

void CBackgroundImage::BuildPhotoMatchProjection(PhotoMatchProjection& out, const CBackgroundImage& image,
                                                 const CCamera& camera) {
  // FOV is the full vertical angle. At 90 degrees s is 1, and a point one unit up at depth 1
  // projects to 0.5, the top edge of the unit-height view.
  const double s = 1.0 / std::tan(camera.FOV * CCamera::kDegreesToRadians / 2.0);
  const double aspect = camera.AspectRatio != 0.0 ? camera.AspectRatio : 1.0;
  const mirova::geometry::CUnitVector3d direction = camera.GetDirection();
  // The right axis is direction cross up, and the vertical axis is then right cross direction, so
  // camera.Up need not be perpendicular to the view direction.
  CVector3d xAxis(direction.y * camera.Up.z - direction.z * camera.Up.y,
                  direction.z * camera.Up.x - direction.x * camera.Up.z,
                  direction.x * camera.Up.y - direction.y * camera.Up.x);
  const double length = std::sqrt(xAxis.x * xAxis.x + xAxis.y * xAxis.y + xAxis.z * xAxis.z);
  if (length > 0.0) xAxis = CVector3d(xAxis.x / length, xAxis.y / length, xAxis.z / length);
  const CVector3d yAxis(xAxis.y * direction.z - xAxis.z * direction.y, xAxis.z * direction.x - xAxis.x * direction.z,
                        xAxis.x * direction.y - xAxis.y * direction.x);
  const CVector3d zAxis(direction.x, direction.y, direction.z);
  const CPoint3d& eye = camera.Eye;
  const CVector3d axes[3] = {xAxis, yAxis, zAxis};
  const double scales[3] = {s / aspect, s, 1.0};
  for (int r = 0; r < 3; ++r) {
    const CVector3d& v = axes[r];
    out.rows[r][0] = v.x * scales[r];
    out.rows[r][1] = v.y * scales[r];
    out.rows[r][2] = v.z * scales[r];
    out.rows[r][3] = -(v.x * eye.x + v.y * eye.y + v.z * eye.z) * scales[r];
  }
  out.aspect = camera.AspectRatio;
  out.inverseImageTransform = image.GetImageTransform().Inverse();
}

CPoint3d PhotoMatchProjection::Project(const CPoint3d& p) const {
  double h[3];
  for (int r = 0; r < 3; ++r) h[r] = rows[r][0] * p.x + rows[r][1] * p.y + rows[r][2] * p.z + rows[r][3];
  // The first row was divided by the aspect, so it is multiplied back here; x and y then share the
  // unit of GetImageTransform, the height of the view.
  if (std::abs(h[2]) > 1e-10) return CPoint3d(aspect * (h[0] / h[2]) / 2.0, (h[1] / h[2]) / 2.0, 0.0);
  return CPoint3d(h[0], h[1], h[2]);
}

CPoint3d PhotoMatchProjection::ProjectToImage(const CPoint3d& point) const {
  return inverseImageTransform.TransformPoint(Project(point));
}

// --- GL -------------------------------------------------------------------------

bool CBackgroundImage::EnsureUploaded(mirova::gl::IDrawingHelper* helper) {
  // Stale tiles go first, since HasTexture would otherwise report them and end the call. The flag
  // is cleared even if the upload below fails; the missing texture makes the next call try again.
  if (needsUpload_) {
    glImage_.Release(helper);
    needsUpload_ = false;
  }
  if (glImage_.HasTexture()) return false;
  CDib* dib = GetDisplayDib();
  if (dib == nullptr || !dib->HasEncodedImage()) return false;
  const ImageRep* source = dib->GetImageRep();
  if (source == nullptr || !source->IsValid()) return false;
  ImageRep rgba;
  if (!rgba.CopyAsRGBA(*source)) return false;
  glImage_.UploadColor(helper, rgba.GetWidth(), rgba.GetHeight(), rgba.GetPixels(), 32, rgba.GetRowBytes(), true,
                       255);
  return glImage_.HasTexture();
}

void CBackgroundImage::ReleaseGLImage(mirova::gl::IDrawingHelper* helper) { glImage_.Release(helper); }

// --- archive and validity ---------------------------------------------------------

void CBackgroundImage::ReadImagePart(CArchive& archive, uint32_t version) {
  // Versions 0 and 1 store just the file name here; their bitmap comes at the end of the record,
  // where Serialize reads it.
  if (version > 1) {
    imageReference_.Load(archive, ImagePartForm(version));
    return;
  }
  mirova_ustring fileName;
  archive >> fileName;
  imageReference_.SetFileName(fileName);
}

void CBackgroundImage::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    const int32_t generation = GetSaveFileVersion();
    const bool imagePart = IsVersionAtLeast7(generation);
    if (imagePart) {
      imageReference_.Store(archive);
    } else {
      archive << imageReference_.GetFileName();
    }
    archive << static_cast<uint8_t>(isVisible_ ? 1 : 0) << opacity_;
    archive << static_cast<int32_t>(gripPoints_.size());
    for (const CPoint3d& point : gripPoints_) archive << point.x << point.y << point.z;
    if (!imagePart) {
      // In this layout the bitmap goes last, after the grip points, and the principal point,
      // distortion and source are left out.
      archive.WriteObject(imageReference_.GetDib());
      return;
    }
    archive << principalPointDelta_.x << principalPointDelta_.y << principalPointDelta_.z << radialDistortionK1_;
    if (IsVersionAtLeast8(generation)) archive << source_;
    return;
  }

  const uint32_t version = GetClassVersion(&classCBackgroundImage);
  try {
    // Set before anything is read, so a read that throws halfway still leaves the textures marked
    // stale.
    needsUpload_ = true;
    ReadImagePart(archive, version);
    uint8_t visible = 1;
    archive >> visible >> opacity_;
    isVisible_ = visible != 0;
    gripPoints_.clear();
    int32_t count = 0;
    archive >> count;
    // A count of 0 or less reads no points. The list grows point by point and is not sized from
    // the count in the file.
    for (int32_t i = 0; i < count; ++i) {
      CPoint3d point;
      archive >> point.x >> point.y >> point.z;
      gripPoints_.push_back(point);
    }
    if (version > 5) archive >> principalPointDelta_.x >> principalPointDelta_.y >> principalPointDelta_.z;
    if (version > 6) {
      archive >> radialDistortionK1_;
      // The coefficient is kept at zero or below: a stored 0.2 becomes -0.2.
      if (radialDistortionK1_ > 0.0) radialDistortionK1_ = -radialDistortionK1_;
    }
    // Reset here because the version 8 branch returns early and versions below 10 carry no source.
    source_ = 0;
    if (version == 8) {
      int32_t skipped = 0, pairs = 0;
      archive >> skipped >> pairs;
      double dropped = 0.0;
      // Each group is six doubles. They are read and dropped only to bring the archive to the end
      // of the record.
      for (int32_t i = 0; i < pairs; ++i) {
        for (int j = 0; j < 6; ++j) archive >> dropped;
      }
      return;
    }
    if (version <= 1) {
      CDib* dib = nullptr;
      if (version == 0) {
        uint8_t inlineImage = 0;
        archive >> inlineImage;
        if (inlineImage != 0) {
          // Held by unique_ptr while it reads itself, so an exception from Serialize frees it.
          auto owned = std::make_unique<CDib>();
          owned->Serialize(archive);
          dib = owned.release();
        }
      } else {
        archive >> dib;
      }
      // Retained (or, never retained, freed) here; a back reference keeps its other owners.
      if (dib != nullptr) imageReference_.SetDib(dib);
    }
    if (version >= 10) archive >> source_;
  } catch (...) {
    DiscardAttributesOfFailedRead();
    throw;
  }
}

int CBackgroundImage::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCBackgroundImage, context, result)) return result;
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    for (CDib* dib : {GetDib(), GetPreviewDib()}) {
      if (dib == nullptr) continue;
      // The kind is tested before the format: an object that is not a CDib gives kFatal without a
      // CheckFormat call, while a DIB with a bad format gives kUnusable.
      const bool isDib = dib->IsKindOf(&CDib::classCDib);
      if (!isDib || !dib->CheckFormat()) {
        ValidityLog::AppendMessage("The DIB for %s is not valid\n", GetDisplayName());
        return ValidityNumbering::Report(this, isDib ? ValidityResult::kUnusable : ValidityResult::kFatal, context);
      }
    }
    // The opacity is not judged right after a load. In other modes a value that is NaN, infinite
    // or outside 0..1 goes to RepairOrMark, with a repair that makes the image opaque.
    if (mode != ValidityMode::kAfterLoad && !(std::isfinite(opacity_) && opacity_ >= 0.0 && opacity_ <= 1.0)) {
      ValidityLog::AppendMessage("The opacity value for %s is not valid", GetDisplayName());
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged(true);
        opacity_ = 1.0;
      });
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

CArchive& operator>>(CArchive& archive, CBackgroundImage*& image) {
  image = static_cast<CBackgroundImage*>(archive.ReadObject(CBackgroundImage::GetThisClass()));
  return archive;
}
