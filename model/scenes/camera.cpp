#include "model/scenes/camera.h"

#include <algorithm>
#include <cmath>

#include "common/geometry/tolerance.h"
#include "common/geometry/xyz_math.h"
#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/feature_switches.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;
using mirova::geometry::detail::Dot;
using mirova::geometry::detail::LengthSquared;
using mirova::mfc::CArchive;
using mirova::mfc::CObject;

namespace {

// The part of the z axis perpendicular to d, or of the y axis when d runs
// along z: the up vector a camera gets when its own is unusable.
CUnitVector3d UpPerpendicularTo(const CUnitVector3d& direction) {
  CUnitVector3d xAxis;
  CUnitVector3d yAxis;
  CUnitVector3d::GetArbitraryAxes(direction, xAxis, yAxis);
  return yAxis;
}

// The perpendicular part of `up` when it is oblique to the direction, or the
// fallback up when it is parallel; an up already perpendicular stays.
CUnitVector3d StraightenUp(const CUnitVector3d& direction, const CUnitVector3d& up) {
  if (std::fabs(Dot(direction, up)) < kTolerance) {
    return up;
  }
  const CUnitVector3d right(direction.Cross(up));
  if (right.IsValid()) {
    return CUnitVector3d(right.Cross(direction));
  }
  return UpPerpendicularTo(direction);
}

bool CameraIsFinite(const CUnitVector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

double HalfAngleRadians(double degrees) { return degrees * CCamera::kDegreesToRadians / 2.0; }

}  // namespace

// Schema 5, versionable: older files carry the camera at versions 4 and 5.
MIROVA_IMPLEMENT_SERIAL(CCamera, CObject, 0x80000005)

CCamera::CCamera() = default;

CCamera::CCamera(const CPoint3d& eye, const CPoint3d& target, const CUnitVector3d& up) {
  SetLookAt(eye, target, up);
  Height = 2.0 * std::tan(HalfAngleRadians(FOV)) * eye.Distance(target);
}

CCamera::CCamera(const CPoint3d& eye, const CUnitVector3d& direction, const CUnitVector3d& up) {
  SetLookAt(eye, eye + direction * 1.0, up);
  Height = 2.0 * std::tan(HalfAngleRadians(FOV));
}

CCamera::CCamera(const CCamera& other) : CObject(other) { *this = other; }

CCamera& CCamera::operator=(const CCamera& other) {
  if (this != &other) {
    SetLookAt(other.Eye, other.Target, other.Up);
    CopyAllButLookAt(other);
  }
  return *this;
}

void CCamera::CopyRaw(const CCamera& other) {
  if (this == &other) {
    return;
  }
  Eye = other.Eye;
  Target = other.Target;
  Up = CUnitVector3d::FromRaw(other.Up.x, other.Up.y, other.Up.z);
  CopyAllButLookAt(other);
}

void CCamera::CopyAllButLookAt(const CCamera& other) {
  Near = other.Near;
  Far = other.Far;
  Perspective = other.Perspective;
  FOV = other.FOV;
  Height = other.Height;
  AspectRatio = other.AspectRatio;
  FOVIsHeight = other.FOVIsHeight;
  FixedFOV = other.FixedFOV;
  ReservedPoint = other.ReservedPoint;
  Description = other.Description;
  ImageWidth = other.ImageWidth;
  CopyImagePanZoom(other);
}

void CCamera::CopyImagePanZoom(const CCamera& other) {
  Is2D = other.Is2D;
  Scale2D = other.Scale2D;
  XCenter2D = other.XCenter2D;
  YCenter2D = other.YCenter2D;
}

void CCamera::SetLookAt(const CPoint3d& eye, const CPoint3d& target, const CUnitVector3d& up) {
  CVector3d offset = Eye - Target;
  Eye = eye;
  Target = target;

  // A target on the eye is pushed out along the former offset, growing it
  // until the two separate. Far from the origin a small offset vanishes in
  // the sum; the offset then grows until it does not (or becomes infinite),
  // so the loop is bounded, and the cap only guards against the unforeseen.
  if (Target.IsWithin(Eye, kTolerance)) {
    if (LengthSquared(offset) < kTolerance) {
      offset = CVector3d(0, 0, 1);
    }
    for (int step = 0; step < 400 && Target.IsWithin(Eye, kTolerance); ++step) {
      Target = Eye + offset;
      offset *= 10.0;
    }
  }

  // A target closer to the eye than a tenth of the larger distance from the
  // origin is pushed out to that tenth, along the direction asked for.
  const CPoint3d origin;
  const double minimum = 0.1 * std::max(Eye.Distance(origin), Target.Distance(origin));
  if (minimum > eye.Distance(target)) {
    Target = Eye + CUnitVector3d(eye, target) * minimum;
  }

  Up = up;
  OrthogonalizeUp();
}

void CCamera::Set(const CPoint3d& eye, const CPoint3d& target, const CUnitVector3d& up, double nearDistance,
                  double farDistance, bool perspective, double fov, double height) {
  SetLookAt(eye, target, up);
  SetProjection(nearDistance, farDistance, perspective, fov, height);
}

void CCamera::SetEyeDirection(const CPoint3d& eye, const CUnitVector3d& direction, const CUnitVector3d& up) {
  SetLookAt(eye, eye + direction * GetDistance(), up);
}

void CCamera::SetEyeDirection(const CPoint3d& eye, const CUnitVector3d& direction, const CUnitVector3d& up,
                              double nearDistance, double farDistance, bool perspective, double fov,
                              double height) {
  SetEyeDirection(eye, direction, up);
  SetProjection(nearDistance, farDistance, perspective, fov, height);
}

void CCamera::SetProjection(double nearDistance, double farDistance, bool perspective, double fov, double height) {
  Near = nearDistance;
  Far = farDistance;
  FOV = fov;
  Height = height;
  Perspective = perspective;
  FixedFOV = false;
}

void CCamera::SetTargetDistance(double distance) {
  CVector3d offset = Target - Eye;
  if (offset.SetLength(distance)) {
    Target = Eye + offset;
  }
}

void CCamera::SetPerspective(bool perspective) {
  if (perspective == Perspective) {
    return;
  }
  if (Perspective) {
    Height = GetDistance() * 2.0 * std::tan(HalfAngleRadians(FOV));
  }
  Perspective = perspective;
}

void CCamera::Transform(const CTransform& transform) {
  CUnitVector3d direction = GetDirection();
  Eye = transform.TransformPoint(Eye);
  Target = transform.TransformPoint(Target);
  transform.TransformUnitVector(Up);
  transform.TransformUnitVector(direction);
  const CUnitVector3d right(direction.Cross(Up));
  Up = CUnitVector3d(right.Cross(direction));
}

void CCamera::Scale(double factor) { Scale(factor, CPoint3d()); }

void CCamera::Scale(double factor, const CPoint3d& centre) {
  if (std::fabs(factor) < kTolerance) {
    return;
  }
  Transform(CTransform::ScalingAboutPoint(centre, factor, factor, factor));
}

void CCamera::OrthogonalizeUp() { Up = StraightenUp(GetDirection(), Up); }

bool CCamera::Normalize() {
  bool untouched = true;
  CVector3d direction = Target - Eye;
  if (Eye.Distance(Target) < kTolerance) {
    direction = Up.IsParallelTo(CUnitVector3d::FromRaw(0, 0, -1)) ? CVector3d(0, 1, 0) : CVector3d(0, 0, -1);
    Target = Eye + direction;
    untouched = false;
  }
  const CUnitVector3d unitDirection(direction);
  if (LengthSquared(Up) < mirova::geometry::kZeroLengthSquared ||
      Up.IsParallelTo(unitDirection)) {
    Up = UpPerpendicularTo(unitDirection);
    untouched = false;
  }
  // Non-finite target and up vectors (from a damaged file) are reset like a
  // non-finite eye: any of them would leave the view without a transform.
  if (!Eye.IsValid() || !Target.IsValid() || !CameraIsFinite(Up)) {
    Eye = CPoint3d(0, 0, 1);
    Target = CPoint3d(0, 0, 0);
    Up = CUnitVector3d::FromRaw(0, 1, 0);
    untouched = false;
  }
  return untouched;
}

CUnitVector3d CCamera::GetDirection() const { return CUnitVector3d(Eye, Target); }

double CCamera::GetDistance() const { return Eye.Distance(Target); }

double CCamera::GetViewTransform(CTransform& out, bool fromEye) const {
  const CPoint3d& origin = fromEye ? Eye : Target;
  const CUnitVector3d zAxis(Target, Eye);
  CVector3d xRaw = Up.Cross(zAxis);
  if (LengthSquared(xRaw) < mirova::geometry::kZeroLengthSquared) {
    return -1.0;
  }
  const CUnitVector3d xAxis(xRaw);
  const CVector3d yAxis = zAxis.Cross(xAxis);
  auto dot = [&](double x, double y, double z) { return x * origin.x + y * origin.y + z * origin.z; };
  // Rows x, y, z of the rotation, applied after the translation by -origin.
  const double matrix[16] = {xAxis.x, yAxis.x, zAxis.x, 0.0,
                             xAxis.y, yAxis.y, zAxis.y, 0.0,
                             xAxis.z, yAxis.z, zAxis.z, 0.0,
                             -dot(xAxis.x, xAxis.y, xAxis.z), -dot(yAxis.x, yAxis.y, yAxis.z),
                             -dot(zAxis.x, zAxis.y, zAxis.z), 1.0};
  out.SetColumnMajor(matrix);
  out.UpdateFlags();
  return GetDistance();
}

double CCamera::GetFovForAspect(double aspect) const {
  const double half = HalfAngleRadians(FOV);
  if (FOVIsHeight) {
    if (AspectRatio > 0.0 && AspectRatio > aspect) {
      // The image of the fixed aspect keeps its full width in a narrower viewport.
      return 2.0 * std::atan(std::tan(half) * AspectRatio / aspect) * kRadiansToDegrees;
    }
    return FOV;
  }
  double t = std::tan(half);
  if (AspectRatio > 0.0 && AspectRatio <= aspect) {
    t /= AspectRatio;
  } else {
    t /= aspect;
  }
  return 2.0 * std::atan(t) * kRadiansToDegrees;
}

double CCamera::GetImageWidthInUse() const { return ImageWidth < 0.1 ? kDefaultImageWidth : ImageWidth; }

double CCamera::GetFocalLength() const {
  if (!Perspective) {
    return 1000.0;
  }
  return FocalLengthFromFov(FOV);
}

double CCamera::FocalLengthFromFov(double fov) const {
  if (fov >= 180.0) {
    return 0.0;
  }
  return GetImageWidthInUse() / 2.0 / std::tan(HalfAngleRadians(fov));
}

double CCamera::FovFromFocalLength(double focalLength) const {
  if (focalLength < 1e-6) {
    return 180.0;
  }
  return 2.0 * std::atan(GetImageWidthInUse() / 2.0 / focalLength) * kRadiansToDegrees;
}

void CCamera::SetFocalLength(double focalLength) {
  if (Perspective) {
    FOV = FovFromFocalLength(focalLength);
  }
}

// Near, Far, FixedFOV, ReservedPoint, Description and ImageWidth do not
// change the picture and are left out; FOV counts for parallel cameras too.
bool CCamera::IsEqual(const CCamera& other) const {
  auto close = [](double a, double b) { return std::fabs(a - b) < kTolerance; };
  if (!Eye.IsWithin(other.Eye, kTolerance) || !Target.IsWithin(other.Target, kTolerance) || Up != other.Up ||
      Perspective != other.Perspective || FOVIsHeight != other.FOVIsHeight ||
      !close(AspectRatio, other.AspectRatio) || !close(FOV, other.FOV)) {
    return false;
  }
  if (!Perspective && !close(Height, other.Height)) {
    return false;
  }
  if (Is2D != other.Is2D) {
    return false;
  }
  return !Is2D || (close(Scale2D, other.Scale2D) && close(XCenter2D, other.XCenter2D) &&
                   close(YCenter2D, other.YCenter2D));
}

bool CCamera::IsValid() const {
  return Eye.IsValid() && Target.IsValid() && ReservedPoint.IsValid() && Up.IsValid() && std::isfinite(Near) &&
         std::isfinite(Far) && std::isfinite(FOV) && std::isfinite(Height) && std::isfinite(AspectRatio) &&
         std::isfinite(ImageWidth);
}

bool CCamera::HasIdentityImageTransform() const {
  return Is2D && std::fabs(Scale2D - 1.0) < kTolerance && std::fabs(XCenter2D) < kTolerance &&
         std::fabs(YCenter2D) < kTolerance;
}

void CCamera::SetImagePanZoom(bool is2D, double scale, double x, double y) {
  Is2D = is2D;
  Scale2D = scale;
  XCenter2D = x;
  YCenter2D = y;
}

void CCamera::Set2DCenter(double x, double y) {
  XCenter2D = x;
  YCenter2D = y;
}

void CCamera::PanImage(double dx, double dy) {
  XCenter2D += Scale2D * dx;
  YCenter2D += Scale2D * dy;
}

void CCamera::ZoomImageAbout(double x, double y, double k) {
  const double scale = Scale2D;
  Scale2D = (k + 1.0) * scale;
  XCenter2D -= scale * k * x;
  YCenter2D -= scale * k * y;
}

void CCamera::ZoomImageToPoint(double x, double y, double k) {
  const double scale = Scale2D;
  Scale2D = scale * k;
  XCenter2D += scale * x;
  YCenter2D += scale * y;
}

void CCamera::Serialize(CArchive& archive) {
  if (archive.IsLoading()) {
    // Read into a copy, so that a record cut short changes nothing.
    const uint32_t version = GetClassVersion(&classCCamera);
    CCamera read;
    read.CopyRaw(*this);
    archive >> read.Eye >> read.Target >> read.Up >> read.Near >> read.Far >> read.Perspective >> read.FOV >>
        read.Height >> read.ReservedPoint >> read.AspectRatio >> read.FOVIsHeight;
    read.FixedFOV = false;
    if (version >= 2) {
      archive >> read.FixedFOV;
    }
    if (version >= 3) {
      archive >> read.Description;
    }
    if (version >= 4) {
      archive >> read.ImageWidth;
    }
    if (version >= 5) {
      archive >> read.Is2D >> read.Scale2D >> read.XCenter2D >> read.YCenter2D;
    }
    CopyRaw(read);
    Normalize();
    return;
  }
  const int32_t generation = GetSaveFileVersion();
  if (generation == 3000) {
    WriteInline(archive);
    return;
  }
  if (!IsVersionAtLeast4(generation)) {
    return;
  }
  // Files of generations 4 and 5 keep no image pan and zoom; the fixed
  // aspect of a panned image is left out with it.
  const bool hideAspect = (generation == 4000 || generation == 5000) && Is2D;
  archive << Eye << Target << Up << Near << Far << Perspective << FOV << Height << ReservedPoint
          << (hideAspect ? 0.0 : AspectRatio) << FOVIsHeight << FixedFOV << Description << ImageWidth;
  if (IsVersionAtLeast6(generation)) {
    archive << Is2D << Scale2D << XCenter2D << YCenter2D;
  }
}

void CCamera::WriteInline(CArchive& archive) const {
  const CUnitVector3d direction = GetDirection();
  archive << Eye << direction << Up << Near << Far << Perspective << FOV << Height << ReservedPoint;
}

void CCamera::ReadInline(CArchive& archive) {
  if (!archive.IsLoading()) {
    return;
  }
  // The fields the inline form lacks take their defaults.
  CCamera read;
  CUnitVector3d direction;
  archive >> read.Eye >> direction >> read.Up >> read.Near >> read.Far >> read.Perspective >> read.FOV >>
      read.Height >> read.ReservedPoint;
  read.Target = read.Eye + direction * 1.0;
  CopyRaw(read);
  Normalize();
}

void CCamera::ReadFromArchive(CArchive& archive, bool inlineForm) {
  if (inlineForm) {
    ReadInline(archive);
    return;
  }
  CCamera* read = nullptr;
  archive >> read;
  if (read == nullptr) {
    return;
  }
  if (FeatureSwitches::IsEnabled("VFFRoundTripTest")) {
    CopyRaw(*read);
  } else {
    *this = *read;
  }
  // A back reference names a camera handed over when it was first read (or
  // one its reader keeps); only a new object becomes the archive's.
  if (!archive.LastReadWasReference()) {
    archive.DeleteOnClose(read);
  }
}

CArchive& operator>>(CArchive& archive, CCamera*& camera) {
  camera = static_cast<CCamera*>(archive.ReadObject(&CCamera::classCCamera));
  return archive;
}
