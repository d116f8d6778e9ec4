/*
 * Keeps a guide as one bounded line plus a dash pattern and answers the model's queries from them:
 * bounds, depth, picking and ray hits. An end is either bounded, by a parameter measured along the
 * direction from the origin, or open, and the queries that depend on this branch on it themselves.
 * The setters and Transform call NotifyChanged before they write a field. Loading reads into
 * locals and assigns the members after the whole read has succeeded.
 */
#include "model/components/construction_line.h"

#include <algorithm>
#include <utility>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/ray3d.h"
#include "common/geometry/segment_algorithms.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "model/components/guide_picking.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/topology/archive_forms.h"

using mirova::geometry::CBoundedLine3d;
using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CRay3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::gl::LineStipplePattern;

// The 1 is the class version that Serialize tests on loading: from 1 on a record holds the bounded
// line and a pattern value, before that just the carrier line.
MIROVA_IMPLEMENT_SERIAL(CConstructionLine, CConstructionGeometry, mirova::mfc::CRuntimeClass::kVersionable | 1)

namespace {

// How far a pick reaches along an open end: the helper tests segments only.
constexpr double kPickReach = 1e7;

// The point at parameter t from the origin. With a unit direction t is a distance: origin (1, 0,
// 0), direction (0, 0, 1) and t = 5 give (1, 0, 5).
CPoint3d PointAt(const CBoundedLine3d& line, double t) {
  return CPoint3d(line.origin.x + t * line.direction.x, line.origin.y + t * line.direction.y,
                  line.origin.z + t * line.direction.z);
}

}  // namespace

CConstructionLine::CConstructionLine() = default;

CConstructionLine::CConstructionLine(const CBoundedLine3d& line) : line_(line) {}

CConstructionLine::CConstructionLine(const CPoint3d& start, const CPoint3d& end)
    : line_(CBoundedLine3d::FromPoints(start, end)) {}

CConstructionLine::CConstructionLine(const CPoint3d& origin, const CUnitVector3d& direction)
    : line_(CBoundedLine3d::FromOriginDirection(origin, direction, true, true)) {}

// The fields are copied by hand, so a new field has to be added here, and in Swap as well.
CConstructionLine::CConstructionLine(const CConstructionLine& other)
    : CConstructionGeometry(other), ILineProvider(), line_(other.line_), stipple_(other.stipple_) {}

CEntity* CConstructionLine::Clone() { return new CConstructionLine(*this); }

void CConstructionLine::Swap(CEntity* other) {
  // The cast is unchecked: the caller must pass another construction line.
  auto* guide = static_cast<CConstructionLine*>(other);
  CDrawingElement::Swap(other);
  std::swap(line_, guide->line_);
  std::swap(stipple_, guide->stipple_);
}

int CConstructionLine::GetType() const { return EntityType::kConstructionLine; }

// Drops the ends: a bounded guide yields the same carrier as an open one.
CLine3d CConstructionLine::GetLine() const { return CLine3d(line_.origin, line_.direction); }

// The ends are parameters counted from the origin, so a bounded guide moves as a whole: along x
// with ends 0 and 3, a move to (2, 0, 0) puts them at x = 2 and x = 5.
void CConstructionLine::SetPosition(const CPoint3d& point) {
  NotifyChanged(true);
  line_.origin = point;
}

// Bounds the guide had before are lost, since the line is rebuilt with both ends open.
void CConstructionLine::SetInfiniteLine(const CPoint3d& origin, const CUnitVector3d& direction) {
  NotifyChanged(true);
  line_ = CBoundedLine3d::FromOriginDirection(origin, direction, true, true);
}

void CConstructionLine::SetStipple(const LineStipplePattern& pattern) {
  if (pattern == stipple_) return;
  NotifyChanged(true);
  stipple_ = pattern;
}

void CConstructionLine::Transform(const CTransform& transform) {
  NotifyChanged(true);
  CLine3d carrier = GetLine();
  carrier.Transform(transform);
  line_.origin = carrier.origin;
  line_.direction = carrier.direction;
}

void CConstructionLine::ExtendBounds(const CTransform& transform, CBoundingBox3d& box) {
  // One open end is enough to leave no finite extent, so the origin alone stands for the guide,
  // even when the other end is bounded.
  if (!line_.IsStartBounded() || !line_.IsEndBounded()) {
    box.Add(transform.TransformPoint(line_.origin));
    return;
  }
  box.Add(transform.TransformPoint(PointAt(line_, line_.start)));
  box.Add(transform.TransformPoint(PointAt(line_, line_.end)));
}

void CConstructionLine::ExtendBounds(CBoundingBox3d& box) {
  if (!line_.IsStartBounded() || !line_.IsEndBounded()) {
    box.Add(line_.origin);
    return;
  }
  box.Add(PointAt(line_, line_.start));
  box.Add(PointAt(line_, line_.end));
}

bool CConstructionLine::GetDepthRange(const CLine3d& eyeLine, double& nearest, double& farthest) {
  CPoint3d onGuide;
  CPoint3d onEye;
  // Without a closest pair both outputs are still set, to zero, and the false result tells the
  // caller not to use them.
  if (!ClosestPointsOfLines(GetLine(), eyeLine, onGuide, onEye)) {
    nearest = farthest = 0.0;
    return false;
  }
  // Near and far coincide: the guide counts as the single point of the eye line that lies closest
  // to it.
  nearest = farthest = onEye.Distance(eyeLine.origin);
  return true;
}

int CConstructionLine::Pick(IPickHelper* picker, int /*mode*/) {
  // The result 0 means there is no picker or it refuses this element; 2 below means the section
  // clip left nothing to test.
  if (picker == nullptr || !picker->AcceptsElement(this)) return 0;
  // An open end gets a far but finite parameter: start 2 with an open end is tested as the segment
  // from 2 to 1e7.
  const double start = line_.IsStartBounded() ? line_.start : -kPickReach;
  const double end = line_.IsEndBounded() ? line_.end : kPickReach;
  CPoint3d a = PointAt(line_, start);
  CPoint3d b = PointAt(line_, end);
  if (!guidepicking::ClipSegmentToSections(picker, a, b)) return 2;
  return picker->TestSegment(a, b);
}

bool CConstructionLine::IntersectRay(const CRay3d& ray, IDesignView* view, CPoint3d& hit, double& distance,
                                     bool skipHidden) {
  if (skipHidden && IsHidden(view)) return false;
  double s = 0.0;
  double t = 0.0;
  // Here s runs along the guide and t along the ray; just s is used afterwards. In the parallel
  // case s is a projection: a guide from (0, 0, 0) along x and a ray origin of (4, 1, 0) give s =
  // 4.
  if (!mirova::geometry::ClosestParametersOfLines(line_.origin, line_.direction, ray.origin, ray.direction, s, t)) {
    // Parallel: the guide's point abreast of the ray's origin.
    s = (ray.origin.x - line_.origin.x) * line_.direction.x + (ray.origin.y - line_.origin.y) * line_.direction.y +
        (ray.origin.z - line_.origin.z) * line_.direction.z;
  }
  // The clamp follows the solution for the endless line: with ends 0 and 3, s = 5 becomes 3 and
  // the end point is what the ray is tested against.
  if (line_.IsStartBounded()) s = std::max(s, line_.start);
  if (line_.IsEndBounded()) s = std::min(s, line_.end);
  const CPoint3d point = PointAt(line_, s);
  if (!guidepicking::PointMeetsRay(point, ray, distance)) return false;
  hit = point;
  return true;
}

void CConstructionLine::Serialize(mirova::mfc::CArchive& archive) {
  CConstructionGeometry::Serialize(archive);
  if (archive.IsStoring()) {
    const int32_t generation = GetSaveFileVersion();
    // The early return keeps the pattern value out of the old form, where the carrier line is the
    // whole of this class's data.
    if (!IsVersionAtLeast4(generation)) {
      archive << GetLine();
      return;
    }
    archive << line_;
    const bool zeroForDefault = !IsVersionAtLeast19(generation) && stipple_ == DefaultStipple();
    archive << static_cast<int32_t>(zeroForDefault ? 0 : stipple_.GetBits16());
    return;
  }
  CBoundedLine3d line;
  int32_t value = 0;
  try {
    // Records of class version 0 have no pattern value, so it stays 0 and becomes the default
    // pattern below, with both ends open.
    if (GetClassVersion(&classCConstructionLine) >= 1) {
      archive >> line >> value;
    } else {
      CLine3d carrier;
      archive >> carrier;
      line = CBoundedLine3d::FromOriginDirection(carrier, true, true);
    }
  } catch (...) {
    // The bare throw passes the original exception on once the element has been discarded.
    DiscardElementOfFailedRead();
    throw;
  }
  line_ = line;
  // Zero stands for the default pattern, matching what the storing branch writes; otherwise the
  // low 16 bits count, so 0x1F0F0 gives 0xF0F0.
  stipple_ = value == 0 ? DefaultStipple() : LineStipplePattern(static_cast<uint16_t>(value & 0xFFFF));
}

int CConstructionLine::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    // A settled result goes back as it stands, without passing through Report again.
    if (ValidityCheck::IsSettled(this, &classCConstructionLine, context, result)) return result;
    result = CConstructionGeometry::CheckValidity(mode, context);
    // Checking after a load ends with the base class; the line itself is tested in the other
    // modes.
    if (result != ValidityResult::kValid || mode == ValidityMode::kAfterLoad)
      return ValidityNumbering::Report(this, result, context);
    if (!line_.IsValid()) {
      ValidityLog::AppendMessage("The line for %s is not valid\n", GetDisplayName());
      result = ValidityResult::kUnusable;
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}
