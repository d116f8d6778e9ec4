/*
 * Ties a point to model geometry by a kind, up to two instance paths with a leaf entity, and
 * params_, whose meaning depends on the kind. GetPosition works the place out from the current
 * geometry and stores it in cachedPosition_. The handlers for splits, merges, replacements and
 * deletions then read that cache to learn where the anchor stood before the change, so GetPosition
 * has to run before they do. Handlers that change a path withdraw the owner's back references
 * while the old path is still in place and add them again afterwards. Read and Write store the
 * same state and convert older records.
 */
#include "model/operations/anchor_point.h"

#include <cmath>
#include <vector>

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/line_intersections.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/archive.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/core/active_model.h"
#include "model/core/back_reference_map.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/operations/face_projection2d.h"
#include "model/operations/geometry_finder.h"
#include "model/styles/section_plane.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/point_procs.h"
#include "model/topology/vertex.h"

using mirova::geometry::CBoundingBox2d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;
using mirova::mfc::CArchive;

namespace {

// The type code must match exactly, so an entity of a derived class with its own code gives null.
// Callers pass leaves unchecked and treat null as "not that kind".
template <class T>
T* As(CEntity* entity, int type) {
  return entity != nullptr && entity->GetType() == type ? static_cast<T*>(entity) : nullptr;
}

// NaN and infinity both fail, in whichever coordinate they occur.
bool IsFinite(const CPoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The face's frame: origin at the start of the outer loop's first edge use,
// x along that use, z the face normal; with the outer loop's extents in it.
struct FaceFrame {
  // Maps frame coordinates to the face's own coordinates; its inverse goes the other way.
  CTransform frame;
  // Extents of the loop, not distances from the origin. A loop running from x = -2 to x = 8 in the
  // frame has width 10, so a fraction taken from it can be negative or above 1.
  double width = 0.0;
  double height = 0.0;
};

// Fails without an outer loop, without a first edge use with two vertices, or when those vertices
// coincide, and leaves `out` untouched then. The frame depends on which edge use comes first, so
// fractions taken in it must be derived again when the loop changes.
bool GetFaceFrame(const CFace* face, FaceFrame& out) {
  const CLoop* loop = face != nullptr ? face->GetOuterLoop() : nullptr;
  const CEdgeUse* first = loop != nullptr ? loop->GetFirstEdgeUse() : nullptr;
  const CVertex* start = first != nullptr ? first->GetStartVertex() : nullptr;
  const CVertex* end = first != nullptr ? first->GetEndVertex() : nullptr;
  if (start == nullptr || end == nullptr) return false;
  CVector3d x = end->GetPosition() - start->GetPosition();
  if (!x.Normalize()) return false;
  const CUnitVector3d n = face->GetNormal();
  const CVector3d z(n.x, n.y, n.z);
  // z cross x completes a right-handed frame; the product has no length when the normal runs along
  // the edge, and the frame is refused.
  CVector3d y = z.Cross(x);
  if (!y.Normalize()) return false;
  out.frame = CTransform(x, y, z, start->GetPosition());
  // The bounds are gathered through the inverse, so the box is measured along the face's own axes
  // rather than the model's.
  const CTransform inverse = out.frame.Inverse();
  CBoundingBox2d box;
  CBoundsProc bounds(&box, &inverse);
  loop->ForEachVertexPosition(bounds);
  // A flat or inverted box counts as 0, so the extents cannot be negative.
  out.width = box.xmax > box.xmin ? box.xmax - box.xmin : 0.0;
  out.height = box.ymax > box.ymin ? box.ymax - box.ymin : 0.0;
  return true;
}

// A face too narrow to measure in gives 0, never a quotient without bound.
double Relative(double value, double extent) {
  // For a value of 3 and an extent of 12 the result is 0.25. The second test also turns a NaN or
  // infinite value into 0.
  const double relative = extent >= kTolerance ? value / extent : 0.0;
  return std::isfinite(relative) ? relative : 0.0;
}

// The face-relative point (u, v) in the face's own coordinates.
bool FaceRelativePoint(const CFace* face, double u, double v, CPoint3d& out) {
  // Undoes SetFaceParams: with u = 0.25 and a width of 12 the point lies at x = 3 in the frame.
  // `out` is not written when the face has no frame.
  FaceFrame frame;
  if (!GetFaceFrame(face, frame)) return false;
  out = frame.frame.TransformPoint(CPoint3d(u * frame.width, v * frame.height, 0.0));
  return true;
}

// The carrier line of an edge or a guide line, in its own coordinates.
bool LeafLine(CEntity* leaf, CLine3d& line) {
  if (const CEdge* edge = As<CEdge>(leaf, EntityType::kEdge)) {
    // An edge without both vertices has no line to ask for.
    if (edge->GetStartVertex() == nullptr || edge->GetEndVertex() == nullptr) return false;
    line = edge->GetLine();
    return true;
  }
  if (const CConstructionLine* guide = As<CConstructionLine>(leaf, EntityType::kConstructionLine)) {
    line = guide->GetLine();
    return true;
  }
  return false;
}

// The plane of a face or a section plane, in its own coordinates.
bool LeafPlane(CEntity* leaf, CPlane3d& plane) {
  if (const CFace* face = As<CFace>(leaf, EntityType::kFace)) {
    plane = face->GetPlane();
    return true;
  }
  if (const CSectionPlane* section = As<CSectionPlane>(leaf, EntityType::kSectionPlane)) {
    plane = section->GetPlane();
    return true;
  }
  return false;
}

// Gives the line in the coordinates outside the outermost instance. Without instances the leaf's
// own coordinates are already those.
bool PlacedLine(const CInstancePath& path, CLine3d& line) {
  if (!LeafLine(path.GetLeaf(), line)) return false;
  if (path.GetInstanceCount() > 0) line = path.GetTransform().TransformLine(line);
  return true;
}

// The counterpart of PlacedLine for faces and section planes, with the same rule for the path's
// transform.
bool PlacedPlane(const CInstancePath& path, CPlane3d& plane) {
  if (!LeafPlane(path.GetLeaf(), plane)) return false;
  if (path.GetInstanceCount() > 0) plane = path.GetTransform().TransformPlane(plane);
  return true;
}

// Where the two leaves meet, each placed by its own path: 0 nowhere, 1 in
// the point, 2 along the line.
int IntersectLeaves(const CInstancePath& first, const CInstancePath& second, CPoint3d& point, CLine3d& line) {
  // Leaves are first tried as lines; one that is not a line has to be a plane. Line with line and
  // line with plane give a point, face with section plane gives a line.
  if (first.GetLeaf() == nullptr || second.GetLeaf() == nullptr) return 0;
  CLine3d firstLine, secondLine;
  const bool firstIsLine = PlacedLine(first, firstLine);
  const bool secondIsLine = PlacedLine(second, secondLine);
  if (firstIsLine && secondIsLine) return firstLine.Intersect(secondLine, point) ? 1 : 0;
  CPlane3d firstPlane, secondPlane;
  if (!firstIsLine && !secondIsLine) {
    // Two planes are accepted only as one face and one section plane, in either order. Two faces,
    // or two section planes, count as not meeting.
    const int a = first.GetLeaf()->GetType();
    const int b = second.GetLeaf()->GetType();
    const bool faceAndSection = (a == EntityType::kFace && b == EntityType::kSectionPlane) ||
                                (a == EntityType::kSectionPlane && b == EntityType::kFace);
    if (!faceAndSection || !PlacedPlane(first, firstPlane) || !PlacedPlane(second, secondPlane)) return 0;
    return firstPlane.Intersect(secondPlane, line) ? 2 : 0;
  }
  // From here exactly one leaf is a line, so the other path must supply the plane.
  const CLine3d& along = firstIsLine ? firstLine : secondLine;
  CPlane3d plane;
  if (!PlacedPlane(firstIsLine ? second : first, plane)) return 0;
  return mirova::geometry::IntersectLinePlane(along, plane, point) ? 1 : 0;
}

// The bound is inclusive because the entry after the last instance is the leaf. Adding and
// removing walk the same entries, so the removal must run on the path as it was when the
// references were added.
void UpdateReferences(const CInstancePath& path, CEntity* owner, bool add) {
  for (int index = 0; index <= path.GetInstanceCount(); ++index) {
    CEntity* entity = path.GetEntryAt(index);
    if (entity == nullptr) continue;
    if (add)
      AddBackReference(entity, owner);
    else
      RemoveBackReference(entity, owner);
  }
}

// Each entry lies in the definition of the instance before it, and the
// outermost in the owner's component.
bool IsConsistent(const CInstancePath& path, const CEntity* owner) {
  // Walks outwards from the leaf. For instances A, B and a leaf e, e must lie in B's definition, B
  // in A's definition, and A in the component that holds the owner. A path without a leaf passes
  // only when it has no instances either.
  CEntity* current = path.GetLeaf();
  if (current == nullptr) return path.GetInstanceCount() == 0;
  for (int index = path.GetInstanceCount() - 1; index >= 0; --index) {
    CComponentInstance* instance = path.GetInstance(index);
    if (instance == nullptr || instance->GetDefinition() == nullptr) return false;
    if (current->GetParentComponent() != static_cast<CEntity*>(instance->GetDefinition())) return false;
    current = instance;
  }
  return current->GetParentComponent() == owner->GetParentComponent();
}

// The instance has to be pushed before the old path is appended, so that it becomes the outermost
// entry.
CInstancePath WithInstanceFirst(CComponentInstance* instance, const CInstancePath& path) {
  CInstancePath rebuilt;
  rebuilt.PushInstance(instance);
  rebuilt.Append(path);
  return rebuilt;
}

}  // namespace

// --- construction ---------------------------------------------------------------------------------------

AnchorPoint::AnchorPoint(const CPoint3d& point) : kind_(kPoint), params_(point) {}

AnchorPoint::AnchorPoint(CVertex* vertex) : kind_(kVertex) { firstPath_.Push(vertex); }

AnchorPoint::AnchorPoint(CConstructionPoint* point) : kind_(kConstructionPoint) { firstPath_.Push(point); }

// Stores no fraction; GetLocalPositionByKind uses 0.5 for this kind.
AnchorPoint::AnchorPoint(CEdge* edge) : kind_(kEdgeMidpoint) { firstPath_.Push(edge); }

// Projects the point onto the edge and keeps the fraction from start to end. For an edge from x =
// 2 to x = 10 and a point at x = 4, 2 * 8 / 64 gives 0.25. The fraction is not clamped, so a point
// beyond an end gives a value below 0 or above 1.
AnchorPoint::AnchorPoint(CEdge* edge, const CPoint3d& point) : kind_(kOnEdge) {
  firstPath_.Push(edge);
  const CVertex* start = edge != nullptr ? edge->GetStartVertex() : nullptr;
  const CVertex* end = edge != nullptr ? edge->GetEndVertex() : nullptr;
  if (start == nullptr || end == nullptr) return;
  const CVector3d along = end->GetPosition() - start->GetPosition();
  const double lengthSquared = along.x * along.x + along.y * along.y + along.z * along.z;
  // Guards the division below: a degenerate edge leaves params_ at its default.
  if (lengthSquared < kTolerance * kTolerance) return;
  const CVector3d to = point - start->GetPosition();
  params_.x = (to.x * along.x + to.y * along.y + to.z * along.z) / lengthSquared;
}

// params_.x is the line's own parameter, not a fraction, since a guide line has no length to
// divide by. GetLocalPositionByKind multiplies the direction by it.
AnchorPoint::AnchorPoint(CConstructionLine* line, const CPoint3d& point) : kind_(kOnConstructionLine) {
  firstPath_.Push(line);
  if (line != nullptr) params_.x = line->GetLine().GetParameter(point);
}

// The point is expected in the face's own coordinates, as SetFaceParams applies no instance
// transform.
AnchorPoint::AnchorPoint(CFace* face, const CPoint3d& point) : kind_(kOnFace) {
  firstPath_.Push(face);
  SetFaceParams(face, point);
}

// Stores fractions of the pixel size: pixel 50 of 200 gives 0.25. The place in the picture then
// holds when the pixel size changes. A size of 0 gives 0 instead of a division by zero.
AnchorPoint::AnchorPoint(CImage* image, const CPoint3d& pixels) : kind_(kOnImage) {
  firstPath_.Push(image);
  if (image == nullptr) return;
  const int width = image->GetPixelWidth();
  const int height = image->GetPixelHeight();
  params_.x = width > 0 ? pixels.x / width : 0.0;
  params_.y = height > 0 ? pixels.y / height : 0.0;
}

AnchorPoint::AnchorPoint(CEntity* first, CEntity* second) : kind_(kIntersection) {
  firstPath_.Push(first);
  secondPath_.Push(second);
}

// Stores where on the first leaf the crossing lies, which needs a single meeting point and a first
// leaf that is a line. An edge's parameter is divided by its length, so 3 on a length of 12 gives
// 0.25; a guide line keeps its parameter undivided.
AnchorPoint::AnchorPoint(CEntity* first, CEntity* second, WithFraction) : AnchorPoint(first, second) {
  CPoint3d point;
  CLine3d line;
  CLine3d firstLine;
  if (IntersectLeaves(firstPath_, secondPath_, point, line) != 1 || !LeafLine(firstPath_.GetLeaf(), firstLine)) return;
  const CEdge* edge = As<CEdge>(firstPath_.GetLeaf(), EntityType::kEdge);
  const double length = edge != nullptr ? edge->GetLength() : 1.0;
  if (length >= kTolerance) params_.x = firstLine.GetParameter(point) / length;
}

// Applies where a face and a section plane meet along a line, which alone does not fix a point.
// The fractions of `point` on the face record which part of the cut is meant, and
// GetIntersectionPosition reads them back. They are stored only when the face is the first leaf.
AnchorPoint::AnchorPoint(CEntity* first, CEntity* second, const CPoint3d& point) : AnchorPoint(first, second) {
  CPoint3d meeting;
  CLine3d line;
  if (IntersectLeaves(firstPath_, secondPath_, meeting, line) != 2) return;
  SetFaceParams(As<CFace>(firstPath_.GetLeaf(), EntityType::kFace), point);
}

AnchorPoint::AnchorPoint(CArcCurve* arc) : kind_(kArcCenter) {
  firstPath_.Push(arc);
  secondPath_ = CInstancePath();
}

// params_ holds a point on the plane rather than fractions. GetLocalPositionByKind projects it
// again, so the anchor stays on the plane when the plane moves.
AnchorPoint::AnchorPoint(CSectionPlane* section, const CPoint3d& point) : kind_(kOnSectionPlane), params_(point) {
  firstPath_.Push(section);
  if (section != nullptr) params_ = section->GetPlane().ProjectPoint(point);
}

// Without instances the paths stay empty and params_ is the position itself. With instances
// GetPosition takes the origin of the path's transform, or of the edit transform, instead.
AnchorPoint::AnchorPoint(const CInstancePath& path, const CPoint3d& point) : kind_(kInstanceOrigin), params_(point) {
  if (path.GetInstanceCount() == 0) return;
  firstPath_ = path;
  params_ = path.GetTransform().TransformPoint(point);
}

// Replaces the stored state alone: cachedPosition_ and the back references stay as they were, so
// the caller has to bring both up to date.
void AnchorPoint::Set(int32_t kind, const CPoint3d& params, const CInstancePath& first, const CInstancePath& second) {
  kind_ = kind;
  params_ = params;
  firstPath_ = first;
  secondPath_ = second;
}

// Takes a point in the face's own coordinates and leaves the old fractions in place when the face
// has no frame. At x = 3 on a width of 12 params_.x becomes 0.25; z is dropped because the anchor
// lies on the face.
void AnchorPoint::SetFaceParams(const CFace* face, const CPoint3d& point) {
  FaceFrame frame;
  if (!GetFaceFrame(face, frame)) return;
  const CPoint3d local = frame.frame.Inverse().TransformPoint(point);
  params_ = CPoint3d(Relative(local.x, frame.width), Relative(local.y, frame.height), 0.0);
}

// --- positions -----------------------------------------------------------------------------------------

CTransform AnchorPoint::GetPathTransform() const { return firstPath_.GetTransform(); }

// The result is in the leaf's own coordinates, before the path's transform. A leaf that is absent
// or of the wrong type falls through to a default point. Intersections and instance origins do not
// belong here; GetPosition handles them itself.
CPoint3d AnchorPoint::GetLocalPositionByKind() const {
  CEntity* leaf = firstPath_.GetLeaf();
  switch (kind_) {
    case kPoint: return params_;
    case kVertex:
      if (const CVertex* vertex = As<CVertex>(leaf, EntityType::kVertex)) return vertex->GetPosition();
      break;
    case kConstructionPoint:
      if (const CConstructionPoint* point = As<CConstructionPoint>(leaf, EntityType::kConstructionPoint))
        return point->GetPosition();
      break;
    case kEdgeMidpoint:
    case kOnEdge:
      if (const CEdge* edge = As<CEdge>(leaf, EntityType::kEdge)) {
        const CVertex* start = edge->GetStartVertex();
        const CVertex* end = edge->GetEndVertex();
        if (start == nullptr || end == nullptr) break;
        const double t = kind_ == kEdgeMidpoint ? 0.5 : params_.x;
        CPoint3d p;
        // With t = 0.25 on an edge from x = 2 to x = 10 this gives 0.75 * 2 + 0.25 * 10 = 4, the
        // point the constructor projected.
        p.SetWeighted(1.0 - t, start->GetPosition(), t, end->GetPosition());
        return p;
      }
      break;
    case kOnConstructionLine:
      if (const CConstructionLine* guide = As<CConstructionLine>(leaf, EntityType::kConstructionLine)) {
        const CLine3d line = guide->GetLine();
        return line.origin + line.direction * params_.x;
      }
      break;
    case kOnFace: {
      CPoint3d p;
      if (FaceRelativePoint(As<CFace>(leaf, EntityType::kFace), params_.x, params_.y, p)) return p;
      break;
    }
    case kOnImage:
      if (const CImage* image = As<CImage>(leaf, EntityType::kImage))
        return image->GetTransform().TransformPoint(
            CPoint3d(params_.x * image->GetPixelWidth(), params_.y * image->GetPixelHeight(), 0.0));
      break;
    case kArcCenter:
      if (const CArcCurve* arc = As<CArcCurve>(leaf, EntityType::kArcCurve)) return arc->GetArc().center;
      break;
    case kOnSectionPlane:
      if (const CSectionPlane* section = As<CSectionPlane>(leaf, EntityType::kSectionPlane))
        return section->GetPlane().ProjectPoint(params_);
      break;
    default: break;
  }
  return CPoint3d();
}

// Works in placed coordinates throughout, since the two leaves can lie under different instances.
CPoint3d AnchorPoint::GetIntersectionPosition() const {
  CPoint3d position;
  CLine3d line;
  const int meeting = IntersectLeaves(firstPath_, secondPath_, position, line);
  if (meeting == 0) position = CPoint3d();
  // The origin of the meeting line is a stand-by, returned when no better point on the cut can be
  // found below.
  if (meeting == 2) position = line.origin;
  if (As<CSectionPlane>(secondPath_.GetLeaf(), EntityType::kSectionPlane) == nullptr) return position;
  // A section keeps the anchor on the cut, where it comes nearest to the
  // place stored against the face, or where the edge crosses it.
  CEntity* leaf = firstPath_.GetLeaf();
  CPlane3d section;
  // The result needs no check: the leaf was just found to be a section plane, which PlacedPlane
  // accepts.
  PlacedPlane(secondPath_, section);
  if (const CFace* face = As<CFace>(leaf, EntityType::kFace)) {
    CPlane3d plane;
    CLine3d cut;
    CPoint3d stored;
    if (!PlacedPlane(firstPath_, plane) || !plane.Intersect(section, cut) ||
        !FaceRelativePoint(face, params_.x, params_.y, stored))
      return position;
    // The cut is in placed coordinates while the stored point is in the face's own. The cut is
    // therefore brought into the face's space, the point is projected onto it there, and the
    // result is placed again.
    const CTransform transform = firstPath_.GetTransform();
    const CLine3d local = transform.Inverse().TransformLine(cut);
    return transform.TransformPoint(local.ProjectPoint(stored));
  }
  CLine3d edgeLine;
  if (As<CEdge>(leaf, EntityType::kEdge) != nullptr && PlacedLine(firstPath_, edgeLine)) {
    CPoint3d crossing;
    if (mirova::geometry::IntersectLinePlane(edgeLine, section, crossing)) return crossing;
  }
  return position;
}

// Recomputes the place and refreshes cachedPosition_, on which GetLocalPosition, Detach and
// writing as a point depend. Where no usable place can be computed it returns the previous cached
// one.
CPoint3d AnchorPoint::GetPosition() {
  CPoint3d position;
  switch (kind_) {
    case kOnImage: {
      // Without its picture the image cannot say where it was.
      const CImage* image = As<CImage>(firstPath_.GetLeaf(), EntityType::kImage);
      if (image != nullptr && image->GetDefinition() == nullptr) return cachedPosition_;
      position = GetLocalPositionByKind();
      break;
    }
    case kIntersection: position = GetIntersectionPosition(); break;
    case kInstanceOrigin:
      if (firstPath_.GetInstanceCount() == 0) {
        position = params_;
      } else {
        const CComponentInstance* first = firstPath_.GetInstance(0);
        const CComponentDefinition* definition = first != nullptr ? first->GetDefinition() : nullptr;
        // While the definition is on the edit path, its edit transform says where it stands, and
        // the path's transform is not used.
        if (definition != nullptr && g_activeModel != nullptr && g_activeModel->IsOnEditPath(definition))
          position = definition->GetEditTransform().GetOrigin();
        else
          position = firstPath_.GetTransform().GetOrigin();
      }
      break;
    default: position = GetLocalPositionByKind(); break;
  }
  // Intersections and instance origins are already in placed coordinates. Transforming them again
  // would count the placement twice: under an instance moved by 5 they would land 10 away.
  if (kind_ != kIntersection && kind_ != kInstanceOrigin && firstPath_.GetInstanceCount() > 0)
    position = firstPath_.GetTransform().TransformPoint(position);
  // Damaged values never reach the cache, nor a file through it.
  if (!IsFinite(position)) return cachedPosition_;
  cachedPosition_ = position;
  return position;
}

// Uses the cached place without recomputing it. The event handlers rely on this, because the
// geometry may already have changed when they ask where the anchor was.
CPoint3d AnchorPoint::GetLocalPosition() const {
  if (firstPath_.GetInstanceCount() == 0) return cachedPosition_;
  return firstPath_.GetTransform().Inverse().TransformPoint(cachedPosition_);
}

CInstancePath AnchorPoint::GetInstancePath() const { return CopyInstances(firstPath_); }

// The kinds listed here must match the branches of GetPlane.
bool AnchorPoint::HasPlane() const { return kind_ == kOnFace || kind_ == kOnImage || kind_ == kArcCenter; }

CPlane3d AnchorPoint::GetPlane() const {
  // Fallback when the leaf does not match the kind or the kind has no plane: the normal is (0, 0,
  // 1). The path's transform below applies to it too.
  CPlane3d plane(0.0, 0.0, 1.0, 0.0);
  CEntity* leaf = firstPath_.GetLeaf();
  if (kind_ == kOnFace) {
    if (const CFace* face = As<CFace>(leaf, EntityType::kFace)) plane = face->GetPlane();
  } else if (kind_ == kOnImage) {
    if (const CImage* image = As<CImage>(leaf, EntityType::kImage))
      plane = CPlane3d(image->GetTransform().GetOrigin(), image->GetTransform().GetZAxis());
  } else if (kind_ == kArcCenter) {
    if (const CArcCurve* arc = As<CArcCurve>(leaf, EntityType::kArcCurve)) plane = arc->GetPlane();
  }
  if (firstPath_.GetInstanceCount() > 0) plane = firstPath_.GetTransform().TransformPlane(plane);
  return plane;
}

bool AnchorPoint::HasReferenceLine() const {
  return kind_ == kEdgeMidpoint || kind_ == kOnEdge || kind_ == kOnConstructionLine || kind_ == kArcCenter;
}

// Gives the carrier line of an edge or guide line, or the axis of an arc through its center.
CLine3d AnchorPoint::GetReferenceLine() {
  CLine3d line;
  bool found = false;
  if (kind_ == kEdgeMidpoint || kind_ == kOnEdge || kind_ == kOnConstructionLine) {
    found = LeafLine(firstPath_.GetLeaf(), line);
  } else if (kind_ == kArcCenter) {
    if (const CArcCurve* arc = As<CArcCurve>(firstPath_.GetLeaf(), EntityType::kArcCurve)) {
      line = CLine3d(arc->GetArc().center, arc->GetArc().plane.GetNormal());
      found = true;
    }
  }
  // A zero direction marks that there is no line. This returns early because GetPosition has
  // already applied the path's transform.
  if (!found) return CLine3d(GetPosition(), CUnitVector3d::FromRaw(0.0, 0.0, 0.0));
  if (firstPath_.GetInstanceCount() > 0) line = firstPath_.GetTransform().TransformLine(line);
  return line;
}

// --- references ------------------------------------------------------------------------------------------

bool AnchorPoint::References(const CEntity* entity) const {
  return entity != nullptr && (firstPath_.Contains(entity) || secondPath_.Contains(entity));
}

// Looks at the outermost entry of each path, since a set holding that instance covers what lies
// below it. Empty paths are skipped, so an anchor that refers to nothing is within every set.
bool AnchorPoint::IsWithin(const CEntitySet& set) const {
  for (const CInstancePath* path : {&firstPath_, &secondPath_}) {
    CEntity* outermost = path->GetEntryAt(0);
    if (outermost != nullptr && !set.Contains(outermost)) return false;
  }
  return true;
}

void AnchorPoint::CollectReferenced(CEntitySet& set, bool includeOutermost) const {
  // An anchor about to be written as a plain point stores no entities, so it has none to report.
  if (writeAsPoint_) return;
  for (const CInstancePath* path : {&firstPath_, &secondPath_}) {
    std::vector<CEntity*> entries;
    for (int index = 0; index <= path->GetInstanceCount(); ++index)
      if (CEntity* entity = path->GetEntryAt(index)) entries.push_back(entity);
    // For instances A, B and a leaf e this inserts B and e, and A as well when the outermost is
    // wanted. Null entries were left out before, so the one skipped is the first entry that
    // exists.
    for (size_t index = includeOutermost ? 0 : 1; index < entries.size(); ++index) set.Insert(entries[index]);
  }
}

void AnchorPoint::AddDependant(CEntity* owner) const {
  if (owner == nullptr) return;
  UpdateReferences(firstPath_, owner, true);
  UpdateReferences(secondPath_, owner, true);
}

// Must run before a path is changed, because it finds the entities to release by walking the
// paths. Without an enabled back reference map there is nothing to take back.
void AnchorPoint::RemoveDependant(CEntity* owner) const {
  if (owner == nullptr || g_activeModel == nullptr) return;
  const CBackReferenceMap* map = g_activeModel->GetBackReferenceMap();
  if (map == nullptr || !map->IsEnabled()) return;
  UpdateReferences(firstPath_, owner, false);
  UpdateReferences(secondPath_, owner, false);
}

// --- changes ---------------------------------------------------------------------------------------------

void AnchorPoint::Detach(CEntity* owner) {
  // Has to come before the paths are cleared below, or the entities would keep naming the owner.
  if (owner != nullptr) {
    RemoveDependant(owner);
    owner->NotifyChanged(true);
  }
  kind_ = kPoint;
  // The anchor stays where it was last computed. A caller that wants the present place has to call
  // GetPosition first.
  params_ = cachedPosition_;
  firstPath_ = CInstancePath();
  secondPath_ = CInstancePath();
  writeAsPoint_ = false;
}

// Requires an owner, and `path` must be one of this anchor's own paths so that both reference
// updates see it. Instances are kept and only the leaf changes; params_ still belongs to the old
// leaf, so face callers derive it again.
void AnchorPoint::MoveLeaf(CEntity* owner, CInstancePath& path, CEntity* entity) {
  RemoveDependant(owner);
  owner->NotifyChanged(true);
  path.Push(entity);
  AddDependant(owner);
}

bool AnchorPoint::OnFaceSplit(CEntity* owner, CEntity* entity, CEntity* part) {
  CFace* face = As<CFace>(firstPath_.GetLeaf(), EntityType::kFace);
  CFace* newFace = As<CFace>(part, EntityType::kFace);
  if (face == nullptr || face != entity || newFace == nullptr || newFace == face) return false;
  // Taken before the leaf can move, from the cached place, which the split has not altered.
  const CPoint3d local = GetLocalPosition();
  // A point on the cut stays with the face it was on.
  if (FaceProjection2d(newFace).ClassifyPoint(local) == FacePoint::kInside) MoveLeaf(owner, firstPath_, newFace);
  // Needed even when the leaf stays: the split can change the face's outer loop, and with it the
  // frame the old fractions referred to.
  SetFaceParams(As<CFace>(firstPath_.GetLeaf(), EntityType::kFace), local);
  return true;
}

// The meaning of `other` depends on the leaf's type: one replacement entity for a vertex or an
// edge, a vector of faces for a face. Passing the wrong one would be read through the wrong cast.
bool AnchorPoint::OnFaceReplaced(CEntity* owner, CEntity* entity, void* other) {
  CEntity* leaf = firstPath_.GetLeaf();
  if (leaf == nullptr || leaf != entity) return false;
  const int type = leaf->GetType();
  if (type == EntityType::kVertex || type == EntityType::kEdge) {
    if (other == nullptr) return false;
    MoveLeaf(owner, firstPath_, static_cast<CEntity*>(other));
    return true;
  }
  if (type != EntityType::kFace) return false;
  const auto* faces = static_cast<const std::vector<CFace*>*>(other);
  const CPoint3d local = GetLocalPosition();
  bool taken = false;
  if (faces != nullptr) {
    const bool single = faces->size() == 1;
    for (CFace* face : *faces) {
      if (face == nullptr) continue;
      // A single replacement is taken without a test, even when the point lies on its border.
      // Among several the point must be strictly inside, and if more than one qualifies the last
      // wins.
      if (single || FaceProjection2d(face).ClassifyPoint(local) == FacePoint::kInside) {
        MoveLeaf(owner, firstPath_, face);
        taken = true;
      }
      SetFaceParams(As<CFace>(firstPath_.GetLeaf(), EntityType::kFace), local);
    }
  }
  // Reached with no list, an empty one, or no face around the point; the anchor then becomes a
  // free point at its cached place.
  if (!taken) Detach(owner);
  return true;
}

// Returns true when the event concerned this anchor. `other` is cast according to the code, so the
// sender must pass what that code expects.
bool AnchorPoint::OnReferenceEvent(CEntity* owner, int code, CEntity* entity, void* other) {
  if (owner == nullptr) return false;
  if (entity == nullptr) {
    // Without an entity, code 8 detaches the anchor whatever it refers to; other codes are
    // ignored.
    if (code != 8) return false;
    Detach(owner);
    return true;
  }
  switch (code) {
    case 2:
    case 8:
      if (!References(entity)) return false;
      Detach(owner);
      return true;
    case 3: {
      auto* into = static_cast<CEntity*>(other);
      // When both paths end in the entity, only the first is moved to its replacement.
      const bool first = firstPath_.GetLeaf() == entity;
      if ((!first && secondPath_.GetLeaf() != entity) || into == nullptr) return false;
      MoveLeaf(owner, first ? firstPath_ : secondPath_, into);
      if (kind_ == kOnFace) SetFaceParams(As<CFace>(firstPath_.GetLeaf(), EntityType::kFace), GetLocalPosition());
      return true;
    }
    case 4:
      if (firstPath_.GetLeaf() != entity && secondPath_.GetLeaf() != entity) return false;
      // An intersection claims the event and keeps both of its leaves.
      if (kind_ == kIntersection) return true;
      if (kind_ != kOnFace) return false;
      return OnFaceSplit(owner, entity, static_cast<CEntity*>(other));
    // Reports the reference and changes nothing.
    case 5: return References(entity);
    case 6: return OnFaceReplaced(owner, entity, other);
    case 7:
      if (kind_ != kOnFace || firstPath_.GetLeaf() != entity) return false;
      if (const CFace* face = As<CFace>(entity, EntityType::kFace)) {
        owner->NotifyChanged(true);
        // Keeps the place and renews the fractions, as the face's frame or extents may no longer
        // be those they were taken in.
        SetFaceParams(face, GetLocalPosition());
        return true;
      }
      return false;
    default: return false;
  }
}

// Swaps the entity wherever it is a leaf or an instance on a path. Unlike MoveLeaf, it neither
// moves back references nor notifies the owner, except through Detach when there is no new entity.
void AnchorPoint::ReplaceEntity(CEntity* owner, CEntity* oldEntity, CEntity* newEntity) {
  if (oldEntity == nullptr) return;
  if (newEntity == nullptr) {
    Detach(owner);
    return;
  }
  if (firstPath_.GetLeaf() == oldEntity) firstPath_.Push(newEntity);
  // The second leaf has to be a drawing element; a new entity of another sort empties it.
  if (secondPath_.GetLeaf() == oldEntity) secondPath_.Push(newEntity->IsDrawingElement() ? newEntity : nullptr);
  if (!oldEntity->IsKindOf(&CComponentInstance::classCComponentInstance)) return;
  CDrawingElement* replacement = newEntity->IsKindOf(&CComponentInstance::classCComponentInstance)
                                     ? static_cast<CDrawingElement*>(newEntity)
                                     : nullptr;
  for (CInstancePath* path : {&firstPath_, &secondPath_}) {
    bool found = false;
    CInstancePath rebuilt;
    for (CDrawingElement* instance : path->GetInstances()) {
      // The path is rebuilt in the same order, with the old instance exchanged, and is assigned
      // only when the old instance was on it.
      found = found || instance == oldEntity;
      rebuilt.PushInstance(instance == oldEntity ? replacement : instance);
    }
    if (!found) continue;
    // Read after the leaves were swapped above, so a replaced leaf is carried over.
    rebuilt.Push(path->GetLeaf());
    *path = rebuilt;
  }
}

// Adjusts the paths when an instance is exploded; `copies` leads from an entity of its definition
// to the one now standing in the parent.
void AnchorPoint::RemoveInstance(CEntity* owner, CEntity* instance, const std::map<CEntity*, CEntity*>& copies) {
  if (instance == nullptr) return;
  // Only the outermost entry counts: an instance deeper in the path lies in another definition.
  const bool opensFirst = firstPath_.GetInstanceCount() > 0 && firstPath_.GetEntityAt(0) == instance;
  const bool opensSecond = secondPath_.GetInstanceCount() > 0 && secondPath_.GetEntityAt(0) == instance;
  // An image stands on nothing once it is exploded into a face.
  const bool image = instance->GetType() == EntityType::kImage && References(instance);
  if (!opensFirst && !opensSecond && !image) return;
  if (owner != nullptr) {
    owner->NotifyChanged(true);
    RemoveDependant(owner);
  }
  if (image) {
    // The references were withdrawn above and are not added again, since a free point refers to
    // nothing.
    kind_ = kPoint;
    params_ = cachedPosition_;
    firstPath_ = CInstancePath();
    secondPath_ = CInstancePath();
    writeAsPoint_ = false;
    return;
  }
  // An entity without a copy stands for itself, as one deeper in the path does.
  auto copyOf = [&](CEntity* entity) -> CEntity* {
    const auto copy = copies.find(entity);
    return copy != copies.end() ? copy->second : entity;
  };
  // Only a path that ran through the exploded instance is shortened; what
  // lay directly in its definition now has a copy in the parent.
  for (CInstancePath* path : {&firstPath_, &secondPath_}) {
    if (path->GetInstanceCount() == 0 || path->GetEntityAt(0) != instance) continue;
    CInstancePath rebuilt;
    // Starts at 1 to drop the exploded instance. Exploding A on the path A, B with leaf e leaves
    // B's copy with e; on the path A with leaf e it leaves e's copy and no instance.
    for (int index = 1; index < path->GetInstanceCount(); ++index) {
      CEntity* entry = copyOf(path->GetInstances()[static_cast<size_t>(index)]);
      rebuilt.PushInstance(entry != nullptr && entry->IsDrawingElement() ? static_cast<CDrawingElement*>(entry)
                                                                         : nullptr);
    }
    rebuilt.Push(copyOf(path->GetLeaf()));
    *path = rebuilt;
  }
  if (owner != nullptr) AddDependant(owner);
}

// Puts the new instance in front when entities that the anchor refers to were gathered into its
// definition. One hit on either path is enough.
void AnchorPoint::InsertInstance(CEntity* owner, const CEntitySet& entities, CComponentInstance* instance) {
  if (instance == nullptr) return;
  bool affected = false;
  for (const CInstancePath* path : {&firstPath_, &secondPath_})
    for (int index = 0; index <= path->GetInstanceCount() && !affected; ++index) {
      CEntity* entry = path->GetEntryAt(index);
      affected = entry != nullptr && entities.Contains(entry);
    }
  if (!affected) return;
  if (owner != nullptr) {
    owner->NotifyChanged(true);
    RemoveDependant(owner);
  }
  // The first path gets the instance even when the hit was on the second.
  firstPath_ = WithInstanceFirst(instance, firstPath_);
  CEntity* secondLeaf = secondPath_.GetLeaf();
  // A section plane keeps its path without the new instance, and an empty second path stays empty.
  if (secondLeaf != nullptr && secondLeaf->GetType() != EntityType::kSectionPlane)
    secondPath_ = WithInstanceFirst(instance, secondPath_);
  if (owner != nullptr) AddDependant(owner);
}

void AnchorPoint::TransformStoredPoint(const CTransform& transform) {
  // Other kinds keep their params_. The cache still holds the old place until GetPosition runs
  // again.
  if (kind_ == kPoint) params_ = transform.TransformPoint(params_);
}

// --- checks and storage ------------------------------------------------------------------------------

bool AnchorPoint::CheckValidity(CEntity* owner, bool repair) {
  // Makes two checks: that each entity on the paths names the owner in the back reference map, and
  // that the paths are nested properly. Without a model or a map there is nothing to compare, and
  // the anchor passes.
  CVellomarModel* model = owner != nullptr ? owner->GetModel() : nullptr;
  CBackReferenceMap* map = model != nullptr ? model->GetBackReferenceMap() : nullptr;
  if (map == nullptr) return true;
  bool valid = true;
  for (const CInstancePath* path : {&firstPath_, &secondPath_})
    for (int index = 0; index <= path->GetInstanceCount(); ++index) {
      CEntity* entity = path->GetEntryAt(index);
      if (entity == nullptr || map->HasReferences(entity, owner)) continue;
      // Stays false after a repair, so the result tells what was found; a second call shows
      // whether the repair held.
      valid = false;
      if (repair) map->AddBackReference(entity, owner);
    }
  // Instance origins are exempt from the nesting check.
  if (kind_ == kInstanceOrigin) return valid;
  if (IsConsistent(firstPath_, owner) && IsConsistent(secondPath_, owner)) return valid;
  if (repair) {
    // Refreshes the cache first, because Detach turns the cached place into the free point.
    GetPosition();
    Detach(owner);
  }
  return false;
}

void AnchorPoint::Write(CArchive& archive) {
  // When the flag is set, the record takes the form of a free point at the cached place. Its
  // layout is unchanged: the leaves are written as null and the instance counts as 0, so Read
  // needs no special case.
  const bool asPoint = writeAsPoint_;
  archive << (asPoint ? static_cast<int32_t>(kPoint) : kind_) << kFormatVersion;
  archive << (asPoint ? cachedPosition_ : params_);
  archive.WriteObject(asPoint ? nullptr : firstPath_.GetLeaf());
  archive.WriteObject(asPoint ? nullptr : secondPath_.GetLeaf());
  for (const CInstancePath* path : {&firstPath_, &secondPath_}) {
    const int32_t count = asPoint ? 0 : path->GetInstanceCount();
    archive << count;
    for (int32_t index = 0; index < count; ++index) archive.WriteObject(path->GetEntityAt(index));
  }
  // The flag holds for one write; the next one stores the references again.
  writeAsPoint_ = false;
}

void AnchorPoint::Read(CArchive& archive, std::vector<CEntity*>* freshOut) {
  // Reading goes into a separate anchor, so an exception leaves this one as it was.
  AnchorPoint read;
  // Objects this record brought that nobody else holds yet go with a failed read.
  std::vector<CEntity*> fresh;
  auto readEntity = [&]() -> CEntity* {
    CEntity* entity = nullptr;
    archive >> entity;
    // An object met before in the archive comes back as a reference and is not this record's to
    // erase.
    if (entity != nullptr && !archive.LastReadWasReference()) fresh.push_back(entity);
    return entity;
  };
  auto readInstances = [&](CInstancePath& path) {
    int32_t count = 0;
    archive >> count;
    // One by one: a forged count ends at the end of the data, not in an allocation.
    for (int32_t index = 0; index < count; ++index) {
      CEntity* entity = readEntity();
      // The entity is read in any case, to keep the archive in step; anything that is not a
      // component instance is then dropped.
      if (entity != nullptr && entity->IsKindOf(&CComponentInstance::classCComponentInstance))
        path.PushInstance(static_cast<CComponentInstance*>(entity));
    }
  };
  try {
    int32_t version = 0;
    archive >> read.kind_ >> version >> read.params_;
    read.firstPath_.Push(readEntity());
    // The order must match Write: both leaves come before both instance lists. Version 0 has no
    // second leaf, and versions below 4 have no instances for the second path.
    if (version > 0) read.secondPath_.Push(readEntity());
    readInstances(read.firstPath_);
    if (version >= 4) readInstances(read.secondPath_);
    // Image anchors once listed the image among the instances as well.
    if (version <= 1 && read.kind_ == kOnImage && As<CImage>(read.firstPath_.GetLeaf(), EntityType::kImage))
      read.firstPath_.PopInstance();
    // Face anchors once kept x and y in a frame about the loop's first vertex.
    const CFace* face = As<CFace>(read.firstPath_.GetLeaf(), EntityType::kFace);
    if (version <= 2 && read.kind_ == kOnFace && face != nullptr) {
      const CLoop* loop = face->GetOuterLoop();
      const CEdgeUse* use = loop != nullptr ? loop->GetFirstEdgeUse() : nullptr;
      const CVertex* vertex = use != nullptr ? use->GetStartVertex() : nullptr;
      if (vertex != nullptr) {
        const CTransform former(vertex->GetPosition(), face->GetNormal());
        // The old x and y are first taken to the face's own coordinates, from which SetFaceParams
        // makes the fractions in use now.
        read.SetFaceParams(face, former.TransformPoint(CPoint3d(read.params_.x, read.params_.y, 0.0)));
      }
      read.params_.z = 0.0;
    }
  } catch (...) {
    // An object that has gained a parent is held elsewhere and is left alone.
    for (CEntity* entity : fresh)
      if (entity->GetParent() == nullptr) entity->Erase();
    throw;
  }
  // The caller learns of the new objects only after a complete read. The cache is that of a new
  // anchor and no back references exist yet, so GetPosition and AddDependant are still to be
  // called.
  if (freshOut != nullptr) freshOut->insert(freshOut->end(), fresh.begin(), fresh.end());
  *this = read;
}
