/*
 * Implements a control point made of a position, three axes and an integer kind that is stored and
 * handed back without being interpreted here. Bounds, depth, picking and ray hits treat it as a
 * bare point; the axes matter for the transforms and for storage. The setters and Transform call
 * NotifyChanged before they write. Loading collects all values in locals and assigns the members
 * after the last one has been read.
 */
#include "model/components/custom_control_point.h"

#include <utility>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/ray3d.h"
#include "common/geometry/transform.h"
#include "common/serialization/archive.h"
#include "model/components/guide_picking.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/scenes/rendering_options.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CRay3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

// The base is CDrawingElement and not the construction geometry of the other guides, which is why
// picking, visibility and validity call on that class directly.
MIROVA_IMPLEMENT_SERIAL(CCustomControlPoint, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 0)

namespace {

CVector3d CustomControlPointAsVector(const CUnitVector3d& u) { return {u.x, u.y, u.z}; }

// An axis is mapped as a direction and not as a point, so a shift in the transform leaves it
// alone. The result is wrapped as a unit vector again.
CUnitVector3d MapAxis(const CTransform& transform, const CUnitVector3d& axis) {
  return CUnitVector3d(transform.TransformVector(CustomControlPointAsVector(axis)));
}

}  // namespace

CCustomControlPoint::CCustomControlPoint(const CPoint3d& position, const CUnitVector3d& x, const CUnitVector3d& y,
                                         const CUnitVector3d& z, int32_t kind)
    : position_(position), x_(x), y_(y), z_(z), kind_(kind) {}

CCustomControlPoint::CCustomControlPoint(const CPoint3d& position, const CUnitVector3d& x, const CUnitVector3d& y,
                                         const CUnitVector3d& z, int32_t kind, const CTransform& transform)
    : CCustomControlPoint(position, x, y, z, kind) {
  // For an identity the values set by the delegated constructor are already right, and the
  // inversion is spared.
  if (transform.IsIdentity()) return;
  // Going through the inverse turns outer coordinates into local ones: with a transform that
  // shifts by (10, 0, 0), a given position (12, 0, 0) is stored as (2, 0, 0) and the axes stay the
  // same.
  const CTransform inverse = transform.Inverse();
  position_ = inverse.TransformPoint(position_);
  x_ = MapAxis(inverse, x_);
  y_ = MapAxis(inverse, y_);
  z_ = MapAxis(inverse, z_);
}

// Since unit axes are kept, a scale in the transform does not come back from GetTransform.
CCustomControlPoint::CCustomControlPoint(const CTransform& transform, int32_t kind)
    : position_(transform.GetOrigin()),
      x_(transform.GetXAxis()),
      y_(transform.GetYAxis()),
      z_(transform.GetZAxis()),
      kind_(kind) {}

// Each field is listed by hand; a new one belongs here, in Swap and in both branches of Serialize.
CCustomControlPoint::CCustomControlPoint(const CCustomControlPoint& other)
    : CDrawingElement(other),
      position_(other.position_),
      x_(other.x_),
      y_(other.y_),
      z_(other.z_),
      kind_(other.kind_) {}

CEntity* CCustomControlPoint::Clone() { return new CCustomControlPoint(*this); }

void CCustomControlPoint::Swap(CEntity* other) {
  // The cast is unchecked: the caller must pass another custom control point.
  auto* point = static_cast<CCustomControlPoint*>(other);
  CDrawingElement::Swap(other);
  std::swap(position_, point->position_);
  std::swap(x_, point->x_);
  std::swap(y_, point->y_);
  std::swap(z_, point->z_);
  std::swap(kind_, point->kind_);
}

int CCustomControlPoint::GetType() const { return EntityType::kCustomControlPoint; }

CTransform CCustomControlPoint::GetTransform() const {
  // The axes come first, in x, y, z order, and the position last as the origin, so the result
  // takes local coordinates into the frame the point is stored in.
  return CTransform(CustomControlPointAsVector(x_), CustomControlPointAsVector(y_), CustomControlPointAsVector(z_), position_);
}

void CCustomControlPoint::SetPosition(const CPoint3d& position) {
  NotifyChanged(true);
  position_ = position;
}

// Replaces the whole frame under one notification. The axes are taken as given, so keeping them
// perpendicular is up to the caller.
void CCustomControlPoint::SetAxes(const CUnitVector3d& x, const CUnitVector3d& y, const CUnitVector3d& z) {
  NotifyChanged(true);
  x_ = x;
  y_ = y;
  z_ = z;
}

void CCustomControlPoint::SetKind(int32_t kind) {
  // Notifies even when the new kind equals the old one.
  NotifyChanged(true);
  kind_ = kind;
}

void CCustomControlPoint::Transform(const CTransform& transform) {
  NotifyChanged(true);
  position_ = transform.TransformPoint(position_);
  x_ = MapAxis(transform, x_);
  y_ = MapAxis(transform, y_);
  z_ = MapAxis(transform, z_);
}

void CCustomControlPoint::ExtendBounds(const CTransform& transform, CBoundingBox3d& box) {
  // The axes have no length that would count, so the box grows by the position alone.
  box.Add(transform.TransformPoint(position_));
}

void CCustomControlPoint::ExtendBounds(CBoundingBox3d& box) { box.Add(position_); }

bool CCustomControlPoint::GetDepthRange(const CLine3d& eyeLine, double& nearest, double& farthest) {
  nearest = farthest = position_.Distance(eyeLine.origin);
  return true;
}

bool CCustomControlPoint::IsVisible(IDesignView* view) {
  // The base class can hide the point first; the rendering option below can hide it further but
  // cannot bring it back.
  if (!CDrawingElement::IsVisible(view)) return false;
  // With no view, no model view or no options there is nothing to read the setting from, and the
  // point counts as visible.
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  const CRenderingOptions* options = modelView != nullptr ? modelView->GetRenderingOptions() : nullptr;
  return options == nullptr || !options->GetHideCustomControlPoints();
}

int CCustomControlPoint::Pick(IPickHelper* picker, int /*mode*/) {
  if (picker == nullptr || !picker->AcceptsElement(this)) return 0;
  // A position cut away by a section gives 2 without a point test; 0 above is for a missing picker
  // or a refused element.
  return picker->IsCutAwayBySection(position_) ? 2 : picker->TestPoint(position_);
}

bool CCustomControlPoint::IntersectRay(const CRay3d& ray, IDesignView* view, CPoint3d& hit, double& distance,
                                       bool skipHidden) {
  if (skipHidden && IsHidden(view)) return false;
  // The hit point is written after this test, so a miss leaves it untouched.
  if (!guidepicking::PointMeetsRay(position_, ray, distance)) return false;
  hit = position_;
  return true;
}

void CCustomControlPoint::Serialize(mirova::mfc::CArchive& archive) {
  CDrawingElement::Serialize(archive);
  if (archive.IsStoring()) {
    // The reading side takes the values in this same order; changing one side alone would shift
    // every value after it.
    archive << position_ << x_ << y_ << z_ << kind_;
    return;
  }
  CPoint3d position;
  CUnitVector3d x;
  CUnitVector3d y;
  CUnitVector3d z;
  int32_t kind = 0;
  try {
    archive >> position >> x >> y >> z >> kind;
  } catch (...) {
    // The members have not been assigned at this point, and the bare throw lets the original
    // exception travel on.
    DiscardElementOfFailedRead();
    throw;
  }
  position_ = position;
  x_ = x;
  y_ = y;
  z_ = z;
  kind_ = kind;
}

int CCustomControlPoint::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCCustomControlPoint, context, result)) return result;
    result = CDrawingElement::CheckValidity(mode, context);
    // A bad base result, or a check made after a load, is reported without testing the position.
    if (result != ValidityResult::kValid || mode == ValidityMode::kAfterLoad)
      return ValidityNumbering::Report(this, result, context);
    if (!position_.IsValid()) {
      ValidityLog::AppendMessage("The position for %s is not valid.", GetDisplayName());
      result = ValidityResult::kUnusable;
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    // An exception during the check becomes a result, which is still reported below like the
    // others.
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}
