/*
 * Implements a guide point whose optional second position turns picking into a segment test.
 * Bounds, depth and ray hits use the main position alone, while the second one also takes part in
 * transforms, storage and validity checks. SetPosition and Transform call NotifyChanged before
 * they write, and loading fills locals first so that the members change together after a complete
 * read.
 */
#include "model/components/construction_point.h"

#include <utility>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/ray3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/serialization/archive.h"
#include "model/components/guide_picking.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CRay3d;
using mirova::geometry::CTransform;

MIROVA_IMPLEMENT_SERIAL(CConstructionPoint, CConstructionGeometry, mirova::mfc::CRuntimeClass::kVersionable | 0)

CConstructionPoint::CConstructionPoint(const CConstructionPoint& other)
    : CConstructionGeometry(other),
      position_(other.position_),
      fromPosition_(other.fromPosition_),
      hasFromPosition_(other.hasFromPosition_) {}

CEntity* CConstructionPoint::Clone() { return new CConstructionPoint(*this); }

void CConstructionPoint::Swap(CEntity* other) {
  // The cast is unchecked, so the other element must be a construction point too.
  auto* point = static_cast<CConstructionPoint*>(other);
  CDrawingElement::Swap(other);
  std::swap(position_, point->position_);
  std::swap(fromPosition_, point->fromPosition_);
  // The flag has to travel with the from position, as it alone says whether that position was
  // given.
  std::swap(hasFromPosition_, point->hasFromPosition_);
}

int CConstructionPoint::GetType() const { return EntityType::kConstructionPoint; }

// The from position stays where it is, so moving the point changes the segment that Pick tests.
void CConstructionPoint::SetPosition(const CPoint3d& point) {
  NotifyChanged(true);
  position_ = point;
}

void CConstructionPoint::Transform(const CTransform& transform) {
  NotifyChanged(true);
  position_ = transform.TransformPoint(position_);
  // Mapped whether or not the flag is set; the flag still decides whether Pick looks at it.
  fromPosition_ = transform.TransformPoint(fromPosition_);
}

void CConstructionPoint::ExtendBounds(const CTransform& transform, CBoundingBox3d& box) {
  box.Add(transform.TransformPoint(position_));
}

void CConstructionPoint::ExtendBounds(CBoundingBox3d& box) { box.Add(position_); }

bool CConstructionPoint::GetDepthRange(const CLine3d& eyeLine, double& nearest, double& farthest) {
  // The range has no depth of its own, and the eye line's direction plays no part in it.
  nearest = farthest = position_.Distance(eyeLine.origin);
  return true;
}

int CConstructionPoint::Pick(IPickHelper* picker, int /*mode*/) {
  if (picker == nullptr || !picker->AcceptsElement(this)) return 0;
  // A from position within tolerance of the point would give a segment of next to no length, so
  // the guide is then tested as a lone point.
  if (!hasFromPosition_ || fromPosition_.IsWithin(position_, mirova::geometry::kTolerance))
    return picker->IsCutAwayBySection(position_) ? 2 : picker->TestPoint(position_);
  // Clipping works on copies, which keeps the stored positions out of its reach.
  CPoint3d from = fromPosition_;
  CPoint3d to = position_;
  if (!guidepicking::ClipSegmentToSections(picker, from, to)) return 2;
  return picker->TestSegment(from, to);
}

bool CConstructionPoint::IntersectRay(const CRay3d& ray, IDesignView* view, CPoint3d& hit, double& distance,
                                      bool skipHidden) {
  if (skipHidden && IsHidden(view)) return false;
  if (!guidepicking::PointMeetsRay(position_, ray, distance)) return false;
  // Written after the test has passed, so a miss leaves the caller's hit point as it was.
  hit = position_;
  return true;
}

void CConstructionPoint::Serialize(mirova::mfc::CArchive& archive) {
  CConstructionGeometry::Serialize(archive);
  if (archive.IsStoring()) {
    // The order is the file layout and must stay in step with the read below. The from position is
    // written even when the flag is false.
    archive << position_ << fromPosition_ << hasFromPosition_;
    return;
  }
  CPoint3d position;
  CPoint3d from;
  bool hasFrom = false;
  try {
    archive >> position >> from >> hasFrom;
  } catch (...) {
    DiscardElementOfFailedRead();
    throw;
  }
  position_ = position;
  fromPosition_ = from;
  hasFromPosition_ = hasFrom;
}

int CConstructionPoint::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCConstructionPoint, context, result)) return result;
    result = CConstructionGeometry::CheckValidity(mode, context);
    if (result != ValidityResult::kValid || mode == ValidityMode::kAfterLoad)
      return ValidityNumbering::Report(this, result, context);
    // Both positions are tested, so one call can log two messages; the from position is tested
    // even when the flag is off.
    if (!position_.IsValid()) {
      ValidityLog::AppendMessage("The position for %s is not valid.\n", GetDisplayName());
      result = ValidityResult::kUnusable;
    }
    if (!fromPosition_.IsValid()) {
      ValidityLog::AppendMessage("The from position for %s is not valid\n", GetDisplayName());
      result = ValidityResult::kUnusable;
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}
