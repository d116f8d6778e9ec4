/*
 * Holds a coordinate system as an origin and three unit axes, and derives transforms, the ground
 * plane, depth and pick results from these four values. The setters, Reset, Transform and
 * MoveAndRotate announce the change before they write, while CopyFrom, Swap and ResetFields write
 * without a notice. The axes are stored independently and nothing forces them to stay at right
 * angles, so callers that set them one at a time have to see to that. Validation looks at the
 * origin and at the length of each axis.
 */
#include "model/components/design_cs.h"

#include <cmath>
#include <limits>
#include <utility>

#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/serialization/archive.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"

using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;
using mirova::geometry::kToleranceSquared;

MIROVA_IMPLEMENT_SERIAL(CDesignCS, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 0)

namespace {

CVector3d DesignCsAsVector(const CUnitVector3d& u) { return {u.x, u.y, u.z}; }

// An exact comparison, meant for axes that were stored as zeros; a very short axis does not count
// as zero.
bool IsZero(const CUnitVector3d& u) { return u.x == 0.0 && u.y == 0.0 && u.z == 0.0; }

// Compares the squared length with 1, which saves the root: (0.6, 0.8, 0) gives 0.36 + 0.64 = 1
// and passes, (1, 1, 0) gives 2 and fails.
bool IsFiniteUnit(const CUnitVector3d& u) {
  if (!std::isfinite(u.x) || !std::isfinite(u.y) || !std::isfinite(u.z)) return false;
  return std::fabs(u.x * u.x + u.y * u.y + u.z * u.z - 1.0) < kToleranceSquared;
}

}  // namespace

CDesignCS::CDesignCS() {
  SetMaterialField(nullptr);
  SetLayerField(nullptr);
}

CDesignCS::CDesignCS(const CPoint3d& origin, const CUnitVector3d& x, const CUnitVector3d& y, const CUnitVector3d& z)
    : origin_(origin), x_(x), y_(y), z_(z) {
  SetMaterialField(nullptr);
}

CDesignCS::CDesignCS(const CDesignCS& other)
    : CDrawingElement(other), origin_(other.origin_), x_(other.x_), y_(other.y_), z_(other.z_) {
  // The element part was copied from the other object and may have brought a material along; the
  // copy is to have none.
  SetMaterialField(nullptr);
}

CEntity* CDesignCS::Clone() { return new CDesignCS(*this); }

// The cast is unchecked, so `other` must be a CDesignCS.
void CDesignCS::Swap(CEntity* other) {
  auto* axes = static_cast<CDesignCS*>(other);
  CDrawingElement::Swap(other);
  std::swap(origin_, axes->origin_);
  std::swap(x_, axes->x_);
  std::swap(y_, axes->y_);
  std::swap(z_, axes->z_);
}

void CDesignCS::Serialize(mirova::mfc::CArchive& archive) {
  // A fault in the element part propagates: going on would write a broken
  // record or read the rest of the stream out of step.
  CDrawingElement::Serialize(archive);
  if (archive.IsStoring()) {
    archive << origin_ << x_ << y_ << z_;
    return;
  }
  // Read into locals, so that a failure halfway leaves the origin and axes of this object
  // untouched. The order has to match the one used for storing above.
  CPoint3d origin;
  CUnitVector3d x;
  CUnitVector3d y;
  CUnitVector3d z;
  try {
    archive >> origin >> x >> y >> z;
  } catch (...) {
    DiscardElementOfFailedRead();
    throw;
  }
  // One zero axis is enough to drop all the values read, the origin included, and fall back to the
  // default system.
  if (IsZero(x) || IsZero(y) || IsZero(z)) {
    NotifyChanged(true);
    ResetFields();
  } else {
    origin_ = origin;
    x_ = x;
    y_ = y;
    z_ = z;
  }
  // Reached only when reading: the element part just read may have set a material or a layer, and
  // neither is kept.
  if (GetMaterial() != nullptr) SetMaterial(nullptr);
  SetLayerField(nullptr);
}

// Ignores a transform that is not rigid, that mirrors or that scales, without any notice: such a
// transform could leave axes that are not unit length or that change handedness.
void CDesignCS::Transform(const CTransform& transform) {
  if (!transform.isRigid || transform.IsMirrored() || std::fabs(transform.scale - 1.0) > 1e-12) return;
  NotifyChanged(true);
  origin_ = transform.TransformPoint(origin_);
  transform.TransformUnitVector(x_);
  transform.TransformUnitVector(y_);
  transform.TransformUnitVector(z_);
}

CVellomarModel* CDesignCS::GetModel() const { return model_ != nullptr ? model_ : CDrawingElement::GetModel(); }

int CDesignCS::GetType() const { return EntityType::kDesignCS; }

bool CDesignCS::IsHidden(IDesignView* /*view*/) { return IsHiddenFlagSet(); }

void CDesignCS::CopyFrom(const CDesignCS& other) {
  origin_ = other.origin_;
  x_ = other.x_;
  y_ = other.y_;
  z_ = other.z_;
}

// Gives no notice itself, so callers that need one send it first, as Reset and Serialize do.
void CDesignCS::ResetFields() {
  origin_ = CPoint3d(0, 0, 0);
  x_ = CUnitVector3d(1, 0, 0);
  y_ = CUnitVector3d(0, 1, 0);
  z_ = CUnitVector3d(0, 0, 1);
}

void CDesignCS::Reset() {
  NotifyChanged(true);
  ResetFields();
}

void CDesignCS::SetFromTransform(const CTransform& transform) {
  NotifyChanged(true);
  origin_ = transform.GetOrigin();
  x_ = transform.GetXAxis();
  y_ = transform.GetYAxis();
  z_ = transform.GetZAxis();
}

// The axes are taken as given. Neither their length nor the angles between them are checked here.
void CDesignCS::Set(const CPoint3d& origin, const CUnitVector3d& x, const CUnitVector3d& y, const CUnitVector3d& z) {
  NotifyChanged(true);
  origin_ = origin;
  x_ = x;
  y_ = y;
  z_ = z;
}

void CDesignCS::SetOrigin(const CPoint3d& origin) {
  NotifyChanged(true);
  origin_ = origin;
}

// Replaces this axis alone; the other two do not turn with it, and the same holds for SetYAxis and
// SetZAxis.
void CDesignCS::SetXAxis(const CUnitVector3d& axis) {
  NotifyChanged(true);
  x_ = axis;
}

void CDesignCS::SetYAxis(const CUnitVector3d& axis) {
  NotifyChanged(true);
  y_ = axis;
}

void CDesignCS::SetZAxis(const CUnitVector3d& axis) {
  NotifyChanged(true);
  z_ = axis;
}

void CDesignCS::MoveAndRotate(double dx, double dy, double dz, double ax, double ay, double az) {
  NotifyChanged(true);
  // The offsets run along the system's own axes as they were before the turn. With the origin at
  // (1, 0, 0) and the X axis at (0, 1, 0), dx = 2 moves the origin to (1, 2, 0).
  origin_ = origin_ + DesignCsAsVector(x_) * dx + DesignCsAsVector(y_) * dy + DesignCsAsVector(z_) * dz;
  // Turns the two other axes about the given one, which itself stays fixed. Angles below the
  // tolerance are skipped, which leaves the axes exactly as they were.
  auto turn = [&](double angle, const CUnitVector3d& axis, CUnitVector3d& a, CUnitVector3d& b) {
    if (std::fabs(angle) < kTolerance) return;
    const CTransform rotation = CTransform::Rotation(origin_, DesignCsAsVector(axis), angle);
    a = CUnitVector3d(rotation.TransformVector(DesignCsAsVector(a)));
    b = CUnitVector3d(rotation.TransformVector(DesignCsAsVector(b)));
  };
  // The order counts: each turn uses the axes as the previous one left them, so `az` turns about a
  // Z axis that `ax` and `ay` may already have moved.
  turn(ax, x_, y_, z_);
  turn(ay, y_, z_, x_);
  turn(az, z_, x_, y_);
}

CTransform CDesignCS::GetTransform() const { return GetTransformAt(origin_); }

CTransform CDesignCS::GetTransformAt(const CPoint3d& origin) const {
  return CTransform(DesignCsAsVector(x_), DesignCsAsVector(y_), DesignCsAsVector(z_), origin);
}

// Builds a frame on a plane from its normal. In the default system the normal (1, 0, 0) gives X =
// (0, 1, 0) and Y = (0, 0, 1), so X lies along the ground and Y points up.
CTransform CDesignCS::GetPlaneTransform(const CPoint3d& origin, const CUnitVector3d& normal) const {
  // Crossing with Z would give a zero vector for a normal parallel to it, so Y steps in: the
  // normal (0, 0, 1) then gives X = (1, 0, 0) and Y = (0, 1, 0) in the default system.
  const CUnitVector3d& reference = normal.IsParallelTo(z_) ? y_ : z_;
  const CUnitVector3d x(reference.Cross(normal));
  const CUnitVector3d y(normal.Cross(x));
  return CTransform(DesignCsAsVector(x), DesignCsAsVector(y), DesignCsAsVector(normal), origin);
}

CPlane3d CDesignCS::GetGroundPlane() const {
  // The last coefficient makes the plane pass through the origin of the system: with Z = (0, 0, 1)
  // and the origin at (0, 0, 5) it is -5.
  return CPlane3d(z_.x, z_.y, z_.z, -(z_.x * origin_.x + z_.y * origin_.y + z_.z * origin_.z));
}

// Any index other than 1 or 2 answers the X axis. The result refers to the member itself, so it
// changes when the axis is set.
const CUnitVector3d& CDesignCS::GetAxis(int index) const {
  if (index == 1) return y_;
  if (index == 2) return z_;
  return x_;
}

// Takes, for each axis line, its point closest to the eye line and keeps the smallest distance
// from the eye's origin. Both ends of the range get that one value. Distances carry no sign, so a
// point behind the eye counts as well.
bool CDesignCS::GetDepthRange(const CLine3d& eyeLine, double& nearest, double& farthest) {
  double depth = std::numeric_limits<double>::infinity();
  for (const CUnitVector3d* axis : {&x_, &y_, &z_}) {
    CPoint3d onAxis;
    CPoint3d onEye;
    if (!ClosestPointsOfLines(CLine3d(origin_, *axis), eyeLine, onAxis, onEye)) continue;
    depth = std::min(depth, onAxis.Distance(eyeLine.origin));
  }
  // Still infinite when no axis gave a closest point; the range is then set to zero and reported
  // as missing.
  if (!std::isfinite(depth)) {
    nearest = farthest = 0.0;
    return false;
  }
  nearest = farthest = depth;
  return true;
}

int CDesignCS::Pick(IPickHelper* picker, int /*mode*/) {
  if (picker == nullptr || !picker->AcceptsElement(this) || picker->GetPickKind() != 1) return 0;
  CLine3d ray;
  if (!picker->GetPickRay(ray)) return 0;
  int result = 0;
  for (const CUnitVector3d* axis : {&x_, &y_, &z_}) {
    CPoint3d onAxis;
    CPoint3d onRay;
    if (!ClosestPointsOfLines(CLine3d(origin_, *axis), ray, onAxis, onRay)) continue;
    // The first axis whose result has the lowest bit set wins. Without such a hit the answer is
    // the result of the last axis tested, or 0 if none was.
    result = picker->TestPoint(onAxis);
    if ((result & 1) != 0) return result;
  }
  return result;
}

int CDesignCS::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCDesignCS, context, result)) return result;
    result = CDrawingElement::CheckValidity(mode, context);
    // After a load only the element part is checked, and a fault there ends the check in any mode.
    if (result != ValidityResult::kValid || mode == ValidityMode::kAfterLoad)
      return ValidityNumbering::Report(this, result, context);
    if (!origin_.IsValid()) {
      ValidityLog::AppendMessage("The origin for %s is not valid", GetDisplayName());
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged(true);
        origin_ = CPoint3d(0, 0, 0);
      });
    }
    // Pairs each axis with its message and its default direction, so that one loop can check all
    // three and replace a bad axis without touching the others.
    const struct {
      CUnitVector3d* axis;
      const char* message;
      CUnitVector3d fallback;
    } axes[] = {{&x_, "The X axis for %s is not valid", CUnitVector3d(1, 0, 0)},
                {&y_, "The Y axis for %s is not valid", CUnitVector3d(0, 1, 0)},
                {&z_, "The Z axis for %s is not valid", CUnitVector3d(0, 0, 1)}};
    for (const auto& entry : axes) {
      if (IsFiniteUnit(*entry.axis)) continue;
      ValidityLog::AppendMessage(entry.message, GetDisplayName());
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged(true);
        *entry.axis = entry.fallback;
      });
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}
