/*
 * Finds the model entities under a pixel aperture or inside a screen rectangle. Setting the pick
 * point or rectangle builds a world ray, four corners and a filter on the view; RunTraversal then
 * lets components and elements test themselves against the helper, and AddHit records what they
 * report. PushInstance and PopInstance carry the ray, corners and depth range into an instance's
 * coordinates and back. Transforms, layers, filters and section planes live on the shared view, so
 * pushes and pops must stay paired. For point picks SortHits orders the hits by depth, and
 * ChooseBestHits cuts off what the front face hides and picks the best edge, face and other hit.
 */
#include "viewer/view/pick_helper.h"

#include <algorithm>
#include <cmath>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line_intersections.h"
#include "common/geometry/segment_algorithms.h"
#include "common/geometry/tolerance.h"
#include "common/utils/dpi_scale.h"
#include "model/components/component.h"
#include "model/components/component_instance.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/components/custom_control_point.h"
#include "model/components/design_cs.h"
#include "model/components/instance_path.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_type.h"
#include "model/core/selection_set.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/geom_filter.h"
#include "model/styles/section_clipper.h"
#include "model/styles/section_plane.h"
#include "model/topology/bounded_line3d.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"
#include "viewer/view/design_view.h"

using mirova::geometry::CBoundedLine3d;
using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

namespace {

// Takes points, vectors and unit vectors in whatever mix, since it reads nothing but x, y and z.
template <class A, class B>
double PickDot(const A& a, const B& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Positive on the side the normal points to.
double PickSignedDistance(const CPlane3d& plane, const CPoint3d& p) {
  return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

// Depths closer than the square of the model tolerance count as equal.
constexpr double kDepthTolerance = 0.000001;

// Entries of these three types are cast to CComponentInstance in GetPathTransform and
// PushInstance, so a type added here must derive from that class.
bool IsInstanceEntry(const CEntity* entity) {
  const int type = entity != nullptr ? entity->GetType() : -1;
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

// A section plane counts as a face only when its hit carries the section face value, which AddHit
// stores when it is called with useHitValue.
bool IsFaceHit(const PickHit& hit) {
  const CEntity* leaf = hit.GetLeaf();
  if (leaf == nullptr) return false;
  return leaf->GetType() == EntityType::kFace ||
         (leaf->GetType() == EntityType::kSectionPlane && hit.value == CPickHelper::kSectionFaceHitValue);
}

// The plane of a face hit in the world (a section plane's own plane).
bool HitPlane(const PickHit& hit, CPlane3d& plane) {
  CEntity* leaf = hit.GetLeaf();
  if (leaf == nullptr) return false;
  if (leaf->GetType() == EntityType::kFace) {
    plane = static_cast<CFace*>(leaf)->GetPlane();
  } else if (leaf->GetType() == EntityType::kSectionPlane) {
    plane = static_cast<CSectionPlane*>(leaf)->GetPlane();
  } else {
    return false;
  }
  // A path of one entry has no instance above the leaf, so there is no transform to apply.
  if (hit.path.size() > 1) plane = hit.GetPathTransform().TransformPlane(plane);
  return true;
}

// The end points of an edge leaf, in the world.
// The picture a face hit lies on: the entry before the face is an image.
CImage* ImageOfFaceHit(const PickHit& hit) {
  // The face is the last entry, so its holder is the one before it; a path of one entry has no
  // holder.
  if (hit.path.size() < 2) return nullptr;
  CEntity* holder = hit.path[hit.path.size() - 2];
  return holder->GetType() == EntityType::kImage ? static_cast<CImage*>(holder) : nullptr;
}

// Answers false, with start and end untouched, unless the leaf is an edge that has both of its
// vertices.
bool EdgeEnds(const PickHit& hit, CPoint3d& start, CPoint3d& end) {
  CEntity* leaf = hit.GetLeaf();
  if (leaf == nullptr || leaf->GetType() != EntityType::kEdge) return false;
  auto* edge = static_cast<CEdge*>(leaf);
  if (edge->GetStartVertex() == nullptr || edge->GetEndVertex() == nullptr) return false;
  start = edge->GetStartVertex()->GetPosition();
  end = edge->GetEndVertex()->GetPosition();
  if (hit.path.size() > 1) {
    const CTransform transform = hit.GetPathTransform();
    start = transform.TransformPoint(start);
    end = transform.TransformPoint(end);
  }
  return true;
}

// The position of a construction or control point leaf, in the world.
bool PointOfHit(const PickHit& hit, CPoint3d& point) {
  CEntity* leaf = hit.GetLeaf();
  if (leaf == nullptr) return false;
  if (leaf->GetType() == EntityType::kConstructionPoint) {
    point = static_cast<CConstructionPoint*>(leaf)->GetPosition();
  } else if (leaf->GetType() == EntityType::kCustomControlPoint) {
    point = static_cast<CCustomControlPoint*>(leaf)->GetPosition();
  } else {
    return false;
  }
  if (hit.path.size() > 1) point = hit.GetPathTransform().TransformPoint(point);
  return true;
}

CPoint3d PointOnRay(const CLine3d& ray, double t) { return ray.origin + ray.direction * t; }

}  // namespace

// Multiplies the instance transforms from the outermost inwards and leaves out the leaf: a path of
// A, B and a face gives A * B. It stops at the first entry that is not an instance, and a path
// with fewer than two entries gives the default transform.
CTransform PickHit::GetPathTransform() const {
  CTransform product;
  for (size_t index = 0; index + 1 < path.size(); ++index) {
    if (!IsInstanceEntry(path[index])) break;
    product = product * static_cast<CComponentInstance*>(path[index])->GetTransform();
  }
  return product;
}

// --- set-up -----------------------------------------------------------------

CPickHelper::CPickHelper(IDesignView* view) : view_(view) { Reset(); }

// view_ has to be set first, because SetPickPoint hands it to Setup and asks it for the ray.
CPickHelper::CPickHelper(IDesignView* view, int x, int y, int aperture) : view_(view) {
  SetPickPoint(x, y, aperture);
}

CPickHelper::CPickHelper(IDesignView* view, int x1, int y1, int x2, int y2, int kind) : view_(view) {
  SetPickRectangle(x1, y1, x2, y2, kind);
}

// Takes back what the pick left on the view. The active pick is cleared only while it is still
// this helper, since another pick may have registered itself in the meantime.
CPickHelper::~CPickHelper() {
  if (view_ == nullptr) return;
  if (filterPushed_) view_->PopFilter();
  if (auto* design = dynamic_cast<CDesignView*>(view_); design != nullptr && design->GetActivePick() == this)
    design->SetActivePick(nullptr);
}

void CPickHelper::Setup(IDesignView* view) {
  view_ = view;
  kind_ = 0;
  if (view_ != nullptr && view_->GetFilter() != nullptr) view_->ClearFilters();
  // The filters have just been cleared, so the destructor must not pop one for an earlier pick
  // point or rectangle.
  filterPushed_ = false;
  if (auto* design = dynamic_cast<CDesignView*>(view_)) design->SetActivePick(this);
  Reset();
}

void CPickHelper::SetPickPoint(int x, int y, int aperture) {
  Setup(view_);
  pixelX_ = x;
  pixelY_ = y;
  if (view_ != nullptr) worldRay_ = view_->GetPickRay(x, y);
  localRay_ = worldRay_;
  kind_ = 1;
  // An aperture below 1 selects the default of 6 pixels times the display scale, cut to a whole
  // number: at a factor of 1.5 it is 9. The square then reaches 4.5 pixels to each side, so x =
  // 100 covers 95.5 to 104.5.
  aperture_ = aperture >= 1 ? aperture : static_cast<int>(6.0 * mirova::utils::GetDpiScaleFactor());
  const double half = aperture_ * 0.5;
  left_ = x - half;
  right_ = x + half;
  top_ = y - half;
  bottom_ = y + half;
  // Reads the four bounds just set, so it has to come after them.
  SetAperture();
  if (view_ != nullptr) {
    if (view_->GetFilter() != nullptr) view_->ClearFilters();
    view_->PushPickFilter(x, y, aperture_);
    filterPushed_ = true;
  }
  rectanglePick_ = false;
}

void CPickHelper::SetPickRectangle(int x1, int y1, int x2, int y2, int kind) {
  Setup(view_);
  // A rectangle's ray goes through its middle pixel, with whole-number division: 10 and 15 give
  // 12.
  pixelX_ = (x1 + x2) / 2;
  pixelY_ = (y1 + y2) / 2;
  if (view_ != nullptr) worldRay_ = view_->GetPickRay(pixelX_, pixelY_);
  localRay_ = worldRay_;
  kind_ = kind;
  // A rectangle without width or height still covers its one pixel.
  auto span = [](int a, int b, double& low, double& high) {
    // The two corners may come in either order. Equal values such as 40 and 40 widen to 39.5 and
    // 40.5, so the volume never has zero width.
    low = std::min(a, b);
    high = std::max(a, b);
    if (a == b) {
      low -= 0.5;
      high += 0.5;
    }
  };
  span(x1, x2, left_, right_);
  span(y1, y2, top_, bottom_);
  SetAperture();
  if (view_ != nullptr) {
    if (view_->GetFilter() != nullptr) view_->ClearFilters();
    // Kind 2 gets a window filter and each other kind a crossing filter; TestLine and PickQuad
    // make the matching distinction by asking for all end points or corners in kind 2.
    if (kind == 2)
      view_->PushWindowFilter(left_, top_, right_, bottom_);
    else
      view_->PushCrossingFilter(left_, top_, right_, bottom_);
    filterPushed_ = true;
  }
  rectanglePick_ = true;
}

// Turns the screen bounds into model points, in the order bottom left, bottom right, top right,
// top left. Without a view definition the pixel values stay as they are. The local corners start
// out equal to the world ones because no instance has been entered yet.
void CPickHelper::SetAperture() {
  const double xs[4] = {left_, right_, right_, left_};
  const double ys[4] = {bottom_, bottom_, top_, top_};
  const CViewDefinition* definition = view_ != nullptr ? view_->GetViewDefinitionConst() : nullptr;
  for (int k = 0; k < 4; ++k) {
    worldCorners_[k] = CPoint3d(xs[k], ys[k], 0.0);
    if (definition != nullptr) definition->ScreenToModel(CPoint3d(xs[k], ys[k], 0.0), worldCorners_[k]);
    localCorners_[k] = worldCorners_[k];
  }
}

// Drops the results of the previous run and measures the depth range anew. The pick area, the
// instance stack, fullPath_ and the filter on the view are left alone, so the same helper can pick
// again.
void CPickHelper::Reset() {
  hits_.clear();
  bestEdge_ = bestFace_ = bestOther_ = Best();
  frontFaceFound_ = false;
  hitValue_ = kDefaultHitValue;
  keptCount_ = 0;
  sortedCount_ = 0;
  const CViewDefinition* definition = view_ != nullptr ? view_->GetViewDefinitionConst() : nullptr;
  if (definition == nullptr) {
    near_ = far_ = 0.0;
    return;
  }
  // The plane distances are measured along the camera direction; dividing by the cosine turns them
  // into distances along the ray. A near plane at 10 and a ray at 60 degrees to the camera
  // direction (cosine 0.5) give 20. A ray at right angles gives 0 instead of a division by zero.
  const double cosine = PickDot(definition->GetCamera().GetDirection(), worldRay_.direction);
  near_ = cosine != 0.0 ? definition->GetNearPlane() / cosine : 0.0;
  far_ = cosine != 0.0 ? definition->GetFarPlane() / cosine : 0.0;
}

void CPickHelper::GetPickRectangle(double& left, double& right, double& top, double& bottom) const {
  left = left_;
  right = right_;
  top = top_;
  bottom = bottom_;
}

// --- the frame ----------------------------------------------------------------

const CTransform& CPickHelper::GetTransform() const {
  // Static because the method returns a reference, which must outlive the call when there is no
  // view.
  static const CTransform identity;
  return view_ != nullptr ? view_->GetTransform() : identity;
}

// Derives the local ray, corners and depth range from the world ones through the view's current
// inverse transform, so it has to run after the view's transform has changed. Inside an instance
// scaled by 2, a world depth of 10 becomes 5.
void CPickHelper::UpdateLocalFrame() {
  if (view_ == nullptr) return;
  const CTransform& inverse = view_->GetInverseTransform();
  const CPoint3d origin = inverse.TransformPoint(worldRay_.origin);
  // Once an instance is open, near_ and far_ are already in local units, so the depths saved in
  // the outermost frame are used instead.
  const CPoint3d atNear = inverse.TransformPoint(PointOnRay(worldRay_, frames_.empty() ? near_ : frames_.front().nearDepth));
  const CPoint3d atFar = inverse.TransformPoint(PointOnRay(worldRay_, frames_.empty() ? far_ : frames_.front().farDepth));
  CVector3d direction = inverse.TransformVector(worldRay_.direction * 1.0);
  localRay_ = CLine3d(origin, CUnitVector3d(direction));
  for (int k = 0; k < 4; ++k) localCorners_[k] = inverse.TransformPoint(worldCorners_[k]);
  near_ = origin.Distance(atNear);
  far_ = origin.Distance(atFar);
}

// Enters an instance: saves the local state, pushes layer, transform and edit instance on the
// view, then recomputes the local frame. A frame is stored even without a view, so a PopInstance
// is needed for each call.
void CPickHelper::PushInstance(CDrawingElement* instance, CLayer* layer, const CTransform& transform) {
  Frame saved;
  saved.ray = localRay_;
  for (int k = 0; k < 4; ++k) saved.corners[k] = localCorners_[k];
  saved.nearDepth = near_;
  saved.farDepth = far_;
  // The two flags record which optional pushes take place, so that PopInstance takes back exactly
  // those.
  saved.layerPushed = layer != nullptr && view_ != nullptr;
  saved.editPushed = view_ != nullptr && IsInstanceEntry(instance);
  frames_.push_back(saved);
  instances_.push_back(instance);
  if (view_ == nullptr) return;
  if (saved.layerPushed) view_->PushLayer(layer);
  view_->PushTransform(transform);
  // Entering an instance of the open component changes what the edit
  // context hides inside it.
  if (saved.editPushed) view_->PushEditInstance(static_cast<CComponentInstance*>(instance));
  // Comes last because it reads the inverse of the transform pushed above.
  UpdateLocalFrame();
}

// Undoes PushInstance in reverse order; with no frame left it does nothing. The ray, corners and
// depths come back from the saved copy and are not computed again, so no rounding error builds up
// over many instances.
void CPickHelper::PopInstance() {
  if (frames_.empty()) return;
  const Frame saved = frames_.back();
  frames_.pop_back();
  if (!instances_.empty()) instances_.pop_back();
  if (view_ != nullptr) {
    if (saved.editPushed) view_->PopEditInstance();
    view_->PopTransform();
    if (saved.layerPushed) view_->PopLayer();
  }
  localRay_ = saved.ray;
  for (int k = 0; k < 4; ++k) localCorners_[k] = saved.corners[k];
  near_ = saved.nearDepth;
  far_ = saved.farDepth;
}

mirova::geometry::IGeomFilter* CPickHelper::GetGeomFilter() { return view_ != nullptr ? view_->GetFilter() : nullptr; }

CSectionClipper* CPickHelper::GetSectionClipper() {
  return view_ != nullptr ? view_->GetSectionClipper() : nullptr;
}

CUnitVector3d CPickHelper::GetViewDirection() {
  if (view_ == nullptr) return CUnitVector3d(0, 0, 1);
  return CUnitVector3d(view_->GetLocalViewDirection());
}

// Only kinds 1 and 3 offer a ray; for the others the answer is false and ray is left untouched.
bool CPickHelper::GetPickRay(CLine3d& ray) {
  if (kind_ != 1 && kind_ != 3) return false;
  ray = localRay_;
  return true;
}

// The eye line and corners are those of the instance being visited, not of the world. Kind 0 means
// that no pick area has been set, and out is then left as it was.
bool CPickHelper::GetViewCorners(IModelView::ViewCorners& out) const {
  if (kind_ == 0) return false;
  out.eyeLine = localRay_;
  for (int k = 0; k < 4; ++k) out.corners[k] = localCorners_[k];
  const CViewDefinition* definition = view_ != nullptr ? view_->GetViewDefinitionConst() : nullptr;
  out.perspective = definition != nullptr && definition->GetCamera().Perspective;
  return true;
}

void CPickHelper::GetApertureCorners(CPoint3d (&corners)[4]) const {
  for (int k = 0; k < 4; ++k) corners[k] = localCorners_[k];
}

void CPickHelper::PushSectionPlane(CSectionPlane* plane) {
  if (view_ != nullptr) view_->PushSectionPlane(plane);
}

void CPickHelper::PopSectionPlane() {
  if (view_ != nullptr) view_->PopSectionPlane();
}

// --- tests ---------------------------------------------------------------------

int CPickHelper::TestSegment(const CPoint3d& start, const CPoint3d& end) {
  return IPickHelper::TestSegment(start, end);
}

int CPickHelper::TestPoint(const CPoint3d& point) { return IPickHelper::TestPoint(point); }

int CPickHelper::TestBox(const CBoundingBox3d& box) { return IPickHelper::TestBox(box); }

bool CPickHelper::TestBounds(const CBoundingBox3d& box) {
  // Kind 4 lets each box through. Further down, a missing filter or an empty box (xmin above xmax)
  // also passes, so that an element without bounds is still tested in detail.
  if (kind_ == 4) return true;
  const mirova::geometry::IGeomFilter* filter = GetGeomFilter();
  return filter == nullptr || box.xmin > box.xmax || filter->TouchesBox(box);
}

// In the answers the lowest bit means a hit; other values, such as 2, are handed on unchanged so
// that the caller can tell them from a plain miss.
int CPickHelper::TestLine(const CBoundedLine3d& line) {
  const bool hasStart = line.IsStartBounded();
  const bool hasEnd = line.IsEndBounded();
  CPoint3d start, end;
  line.GetStartPoint(start);
  line.GetEndPoint(end);
  if (kind_ == 2 || kind_ == 4) {
    // These kinds need both end points to pass, which a line running on without end cannot do.
    if (!hasStart || !hasEnd) return 0;
    const int first = TestPoint(start);
    if ((first & 1) == 0) return first;
    return TestPoint(end);
  }
  CPoint3d onRay, onLine;
  const CLine3d carrier(line.origin, line.direction);
  // For the remaining kinds the line has to come near the ray in front of the ray's origin; a
  // nearest point with a negative parameter lies behind the viewer and is a miss.
  if (!mirova::geometry::ClosestPointsOfLines(localRay_, carrier, onRay, onLine)) return 0;
  if (localRay_.GetParameter(onRay) < 0.0) return 0;
  if (hasStart && hasEnd) return TestSegment(start, end);
  const double at = carrier.GetParameter(onLine);
  if (hasStart) {
    const int answer = TestPoint(start);
    if ((answer & 1) != 0) return answer;
    // The nearest point lies before the line begins, so it is not on the line: with a start at 5,
    // a parameter of 3 is a miss, while 7 goes on to the point test.
    if (at < line.start) return 0;
    return TestPoint(onLine);
  }
  if (hasEnd) {
    const int answer = TestPoint(end);
    if ((answer & 1) != 0) return answer;
    if (at > line.end) return 0;
    return TestPoint(onLine);
  }
  // Without either end, the line's point nearest the ray stands for it.
  return TestPoint(onLine);
}

bool CPickHelper::IsPickable(CEntity* entity) {
  if (entity == nullptr || !entity->IsDrawingElement()) return false;
  return static_cast<CDrawingElement*>(entity)->IsVisible(view_);
}

bool CPickHelper::IsVisibleForPick(CDrawingElement* element) { return IsPickable(element); }

// The distance is unsigned, so the side of the plane is lost. When there is no filter or no plane
// with that index, the answer is 0.001.
double CPickHelper::DistanceToVolumePlane(const CPoint3d& point, int index) {
  const mirova::geometry::IGeomFilter* filter = GetGeomFilter();
  const CPlane3d* plane = filter != nullptr ? filter->GetPlane(index) : nullptr;
  if (plane == nullptr) return 0.001;
  return std::fabs(plane->DistanceTo(point));
}

int CPickHelper::PickQuad(CEntity* entity, const CPoint3d corners[4]) {
  // In these kinds all four corners must pass, and the first one that fails gives the answer. No
  // hit entity is set on this path.
  if (kind_ == 2 || kind_ == 4) {
    int answer = 0;
    for (int k = 0; k < 4; ++k) {
      answer = TestPoint(corners[k]);
      if ((answer & 1) == 0) return answer;
    }
    return answer;
  }
  // The ray through the quad, else its sides.
  const CPlane3d plane(corners[0], corners[1], corners[2]);
  CPoint3d hit;
  // The plane comes from the first three corners, so the fourth is taken to lie on it as well.
  if (kind_ == 1 && mirova::geometry::IntersectLinePlane(localRay_, plane, hit)) {
    const CVector3d normal = plane.GetNormal() * 1.0;
    bool inside = true;
    double sign = 0.0;
    // The point is inside when it lies on the same side of all four sides, whichever way round the
    // corners run; the quad must be convex. In a unit square with its normal along +z, (0.5, 0.5)
    // turns by 0.5 at each side, while (2, 0.5) gives 0.5 and then -1 and is outside.
    for (int k = 0; k < 4 && inside; ++k) {
      const CVector3d side = corners[(k + 1) % 4] - corners[k];
      const double turn = PickDot(side.Cross(hit - corners[k]), normal);
      // A turn of almost zero means the point is on the line through this side, which decides
      // nothing.
      if (std::fabs(turn) < 1e-12) continue;
      if (sign == 0.0) sign = turn;
      inside = (turn > 0.0) == (sign > 0.0);
    }
    if (inside && (TestPoint(hit) & 1) != 0) {
      SetHitEntity(entity);
      return 1;
    }
  }
  // Reached when the ray misses the inside, or for kinds that do not use the ray, so a quad that
  // just touches the aperture with a side still counts.
  for (int k = 0; k < 4; ++k) {
    const int answer = TestSegment(corners[k], corners[(k + 1) % 4]);
    if ((answer & 1) != 0) {
      SetHitEntity(entity);
      return answer;
    }
  }
  return 0;
}

// --- hits ------------------------------------------------------------------------

void CPickHelper::AddHit(CEntity* entity, bool force, bool useHitValue) {
  if (entity == nullptr) return;
  PickHit hit;
  // Depths are worked out for point picks alone, as only those are sorted; other kinds keep the
  // depths a new PickHit starts with.
  if (kind_ == 1) {
    if (!entity->IsDrawingElement()) return;
    double n = 0.0, f = 0.0;
    auto* element = static_cast<CDrawingElement*>(entity);
    // The view answers depth estimates through this pick's ray and corners;
    // a view that cannot still has the ray.
    bool known = element->GetDepthRange(view_, n, f);
    // Faces get no second try with the bare ray: one whose depth the view cannot give is not
    // recorded.
    if (!known && element->GetType() != EntityType::kFace) known = element->GetDepthRange(localRay_, n, f);
    if (!known) return;
    if (n > f) std::swap(n, f);
    // An element reaching behind the ray's origin is put at the near depth with both ends, so its
    // two fractions become 0 and it sorts to the front.
    if (n < 0.0) n = f = near_;
    // force lifts the range check but not the need for a known depth above.
    if (!force && (n < near_ || f > far_)) return;
    // Depths are stored as fractions of the local range: with near 10 and far 110, a depth of 35
    // becomes 0.25. This makes hits from instances of different scale comparable.
    const double span = far_ - near_;
    hit.nearDepth = span != 0.0 ? (n - near_) / span : 0.0;
    hit.farDepth = span != 0.0 ? (f - near_) / span : 0.0;
  }
  // A full path starts at the root, through the open edit path, so that its
  // transform reaches the world; otherwise the outermost instance inside
  // the open component stands for the hit.
  if (fullPath_) {
    // The leaf always goes last, since GetLeaf and GetPathTransform rely on that place.
    hit.path.assign(instances_.begin(), instances_.end());
    hit.path.push_back(entity);
  } else {
    // With one edit path instance E and a stack of E, A, B, the hit becomes A; with E alone on the
    // stack it is the entity itself.
    hit.path.push_back(instances_.size() > static_cast<size_t>(editPathInstances_)
                           ? static_cast<CEntity*>(instances_[editPathInstances_])
                           : entity);
  }
  hit.value = useHitValue ? hitValue_ : kDefaultHitValue;
  // An element that reports itself and is then reported by its component is
  // one hit.
  if (!hits_.empty() && hits_.back().path == hit.path) return;
  hits_.push_back(std::move(hit));
}

// --- sorting -----------------------------------------------------------------------

bool CPickHelper::LiesOnFace(const PickHit& a, const PickHit& b) {
  // Tells whether a lies in the plane of b. b has to be a real face: a section plane is refused
  // here although HitPlane could give its plane.
  const CEntity* faceLeaf = b.GetLeaf();
  const CEntity* leaf = a.GetLeaf();
  if (faceLeaf == nullptr || leaf == nullptr || faceLeaf->GetType() != EntityType::kFace) return false;
  CPlane3d plane;
  if (!HitPlane(b, plane)) return false;
  switch (leaf->GetType()) {
    // With both ends in the plane, the whole straight edge is in it.
    case EntityType::kEdge: {
      CPoint3d start, end;
      return EdgeEnds(a, start, end) && std::fabs(plane.DistanceTo(start)) < kDepthTolerance &&
             std::fabs(plane.DistanceTo(end)) < kDepthTolerance;
    }
    case EntityType::kConstructionPoint:
    case EntityType::kCustomControlPoint: {
      CPoint3d point;
      return PointOfHit(a, point) && std::fabs(plane.DistanceTo(point)) < kDepthTolerance;
    }
    case EntityType::kConstructionLine: {
      const CBoundedLine3d& line = static_cast<const CConstructionLine*>(leaf)->GetBoundedLine();
      CPoint3d origin = line.origin;
      CVector3d direction = line.direction * 1.0;
      if (a.path.size() > 1) {
        const CTransform transform = a.GetPathTransform();
        origin = transform.TransformPoint(origin);
        direction = transform.TransformVector(direction);
        // A scaling instance changes the vector's length; without this the dot product below would
        // grow or shrink with the scale and no longer fit the tolerance.
        direction.Normalize();
      }
      // In the plane means that one point is on it and the direction is at right angles to its
      // normal.
      return std::fabs(plane.DistanceTo(origin)) < mirova::geometry::kTolerance &&
             std::fabs(PickDot(direction, plane.GetNormal())) < kDepthTolerance;
    }
    default:
      return false;
  }
}

// Ranks two hits for SortHits. What lies in a face goes before that face even when its own depth
// is greater: an edge at 0.3 beats its face at 0.1. After that the smaller near depth wins, then
// the smaller far depth.
bool CPickHelper::CompareHits(const PickHit& a, const PickHit& b) const {
  if (LiesOnFace(a, b)) return true;
  if (LiesOnFace(b, a)) return false;
  if (std::fabs(a.nearDepth - b.nearDepth) >= kDepthTolerance) return a.nearDepth < b.nearDepth;
  if (std::fabs(a.farDepth - b.farDepth) >= kDepthTolerance) return a.farDepth < b.farDepth;
  const CEntity* leaf = a.GetLeaf();
  // With both depths equal, an edge goes ahead.
  return leaf != nullptr && leaf->GetType() == EntityType::kEdge;
}

// When back edges or hidden geometry are drawn, or the render mode is 0, no front face is looked
// for and ChooseBestHits cuts nothing off.
bool CPickHelper::FrontFaceHides() {
  const CRenderingOptions* options = view_ != nullptr ? view_->GetRenderingOptions() : nullptr;
  return options != nullptr && options->GetRenderMode() != 0 && !options->GetDrawBackEdges() &&
         !options->GetDrawHiddenGeometry();
}

bool CPickHelper::IsSeeThrough() {
  const CRenderingOptions* options = view_ != nullptr ? view_->GetRenderingOptions() : nullptr;
  return options != nullptr && options->GetModelTransparency();
}

// Puts the accepted hits among the first count in order at the front of hits_, finds the front
// face, and leaves the choice of best hits to ChooseBestHits.
void CPickHelper::SortHits(int count, const HitFilter& filter) {
  count = std::min(count, static_cast<int>(hits_.size()));
  std::vector<PickHit> kept;
  std::vector<PickHit> rejected;
  const CVellomarModel* model = view_ != nullptr ? view_->GetModel() : nullptr;
  const int editDepth = model != nullptr ? model->GetEditPath().GetLength() : 0;
  for (int index = 0; index < count; ++index) {
    PickHit& hit = hits_[index];
    if (!filter || filter(hit)) {
      // Inserted after every hit that does not come after it, so that equal
      // hits keep their recording order.
      auto at = std::upper_bound(kept.begin(), kept.end(), hit,
                                 [this](const PickHit& a, const PickHit& b) { return CompareHits(a, b); });
      kept.insert(at, hit);
    } else if (static_cast<int>(hit.path.size()) <= editDepth + 1) {
      // Refused by the filter, yet a face here may still hide others, so it is kept for the front
      // face search. With an edit path of length 2, paths of up to three entries qualify.
      rejected.push_back(hit);
    }
  }
  sortedCount_ = static_cast<int>(kept.size());
  keptCount_ = sortedCount_;
  // The front face: the first face hit lying wholly in front of the one
  // recorded so far.
  frontFaceFound_ = false;
  if (FrontFaceHides()) {
    double faceNear = std::numeric_limits<double>::infinity();
    double faceFar = std::numeric_limits<double>::infinity();
    auto consider = [&](const PickHit& hit) {
      if (!IsFaceHit(hit)) return;
      // The infinities let the first face through. After a face from 0.4 to 0.6, one from 0.1 to
      // 0.3 replaces it, but one from 0.3 to 0.5 does not, because its far end is not in front of
      // 0.4.
      if (!(hit.nearDepth + kDepthTolerance <= faceFar && hit.farDepth + kDepthTolerance <= faceNear)) return;
      CPlane3d plane;
      if (!HitPlane(hit, plane)) return;
      frontFace_ = plane;
      frontFaceFound_ = true;
      faceNear = hit.nearDepth;
      faceFar = hit.farDepth;
    };
    for (const PickHit& hit : kept) consider(hit);
    for (const PickHit& hit : rejected) consider(hit);
  }
  // Turns the plane so that the eye is on its positive side; ChooseBestHits then reads a negative
  // distance as behind the face.
  if (frontFaceFound_ && view_ != nullptr && view_->GetViewDefinitionConst() != nullptr &&
      PickSignedDistance(frontFace_, view_->GetViewDefinitionConst()->GetCamera().Eye) < 0.0) {
    frontFace_.Reverse();
  }
  // The kept hits first, in order; the rest follow.
  std::vector<PickHit> ordered = std::move(kept);
  for (int index = 0; index < static_cast<int>(hits_.size()); ++index) {
    const PickHit& hit = hits_[index];
    // The filter is asked a second time about the same hits, so it must give the same answer both
    // times; otherwise a hit would be lost or listed twice.
    if (index >= count || (filter && !filter(hit))) ordered.push_back(hit);
  }
  hits_ = std::move(ordered);
  ChooseBestHits();
}

// Finds the world point of an edge or construction line nearest the pick ray. Other leaves answer
// false and leave point untouched.
bool CPickHelper::ClosestLinePoint(const PickHit& hit, CPoint3d& point) const {
  CPoint3d start, end;
  if (EdgeEnds(hit, start, end)) {
    mirova::geometry::ClosestPointOnSegment(start, end, worldRay_, worldRay_.direction, point);
    return true;
  }
  const CEntity* leaf = hit.GetLeaf();
  if (leaf != nullptr && leaf->GetType() == EntityType::kConstructionLine) {
    const CBoundedLine3d& line = static_cast<const CConstructionLine*>(leaf)->GetBoundedLine();
    // The line is treated as endless here; its start and end are not looked at.
    CLine3d carrier(line.origin, line.direction);
    if (hit.path.size() > 1) hit.GetPathTransform().TransformLineInPlace(carrier);
    CPoint3d onRay;
    return mirova::geometry::ClosestPointsOfLines(worldRay_, carrier, onRay, point);
  }
  return false;
}

void CPickHelper::ChooseBestHits() {
  keptCount_ = sortedCount_;
  const bool seeThrough = IsSeeThrough();
  // Becomes the far depth of the first kept face in sorted order. If the front face came from a
  // refused hit and no face was kept, it stays at minus infinity and each hit is checked against
  // the plane.
  double frontFar = -std::numeric_limits<double>::infinity();
  if (frontFaceFound_) {
    for (int index = 0; index < sortedCount_; ++index) {
      if (IsFaceHit(hits_[index])) {
        CPlane3d plane;
        if (HitPlane(hits_[index], plane)) {
          frontFar = hits_[index].farDepth;
          break;
        }
      }
    }
  }
  for (int index = 0; index < sortedCount_; ++index) {
    const PickHit& hit = hits_[index];
    // With the front face ending at 0.3, a hit starting at 0.5 is checked here and one starting at
    // 0.2 is not. A transparent model skips the cut altogether.
    if (frontFaceFound_ && !seeThrough && hit.nearDepth >= frontFar + kDepthTolerance) {
      CPoint3d point;
      // Lines in the front face or just behind it stay visible.
      if (!ClosestLinePoint(hit, point) || PickSignedDistance(frontFace_, point) < -mirova::geometry::kTolerance) {
        // The hits are sorted, so the list ends here. The rest stay in hits_ beyond keptCount_ and
        // are not considered for the best hits.
        keptCount_ = index;
        break;
      }
    }
    CEntity* leaf = hit.GetLeaf();
    const int type = leaf != nullptr ? leaf->GetType() : -1;
    if (type == EntityType::kEdge) {
      CPoint3d point;
      ClosestLinePoint(hit, point);
      const double distance = point.DistanceToLine(worldRay_);
      if (bestEdge_.entity == nullptr) {
        bestEdge_ = Best{leaf, index, distance};
      } else if (hit.nearDepth + kDepthTolerance <= hits_[bestEdge_.index].farDepth &&
                 distance + mirova::geometry::kTolerance <= bestEdge_.distance) {
        // A later edge wins when it is nearer the ray by at least the tolerance and starts no
        // deeper than the best one ends. The swap moves it to the earlier place: with the best at
        // index 2 and the new one at 5, the best index stays 2. leaf and distance were read
        // beforehand, because hit now names the other entry.
        std::swap(hits_[index], hits_[bestEdge_.index]);
        bestEdge_ = Best{leaf, bestEdge_.index, distance};
      }
    } else if (type == EntityType::kFace) {
      CImage* image = ImageOfFaceHit(hit);
      if (image != nullptr) {
        CPlane3d plane;
        // The side is true when the picture's normal points against the ray. It is stored on the
        // image itself and set before PassesSideTest is asked below.
        image->SetViewSide(HitPlane(hit, plane) && PickDot(plane.GetNormal(), worldRay_.direction) < 0.0);
      }
      if (bestFace_.entity == nullptr) {
        bestFace_ = Best{leaf, index, 0.0};
      } else if (image != nullptr && image->PassesSideTest()) {
        const CImage* bestImage = ImageOfFaceHit(hits_[bestFace_.index]);
        // A picture that passes its side test takes the place of a plain face or of a picture that
        // fails, but not of one that passes as well.
        if (bestImage == nullptr || !bestImage->PassesSideTest()) {
          std::swap(hits_[index], hits_[bestFace_.index]);
          bestFace_ = Best{leaf, bestFace_.index, 0.0};
        }
      }
    } else if (bestOther_.entity == nullptr && leaf != nullptr) {
      // The first hit that is neither edge nor face is kept, which in sorted order is the
      // foremost.
      bestOther_ = Best{leaf, index, 0.0};
    }
  }
}

// --- running a pick --------------------------------------------------------------

void CPickHelper::RunTraversal(CComponent* component, const std::vector<CDrawingElement*>* entities) {
  // Runs the tests over a whole component, or over the given elements alone, inside the view's
  // model context. It neither clears old hits nor sorts, so Pick and PickEntities call Reset
  // before it and SortHits after it.
  CVellomarModel* model = view_ != nullptr ? view_->GetModel() : nullptr;
  const bool root = model == nullptr || component == model->GetRootComponent();
  if (view_ != nullptr) view_->BeginModelContext(root);
  // The view's context already applies the open edit path's transforms: the
  // instances only join the stack so that hits keep their place in it.
  editPathInstances_ = 0;
  if (!root) {
    const CInstancePath& path = model->GetEditPath();
    for (CDrawingElement* instance : path.GetInstances()) instances_.push_back(instance);
    // Counts the edit path entries at the bottom of the stack; AddHit uses the number to find the
    // first instance inside the open component.
    editPathInstances_ = static_cast<int>(instances_.size());
    // The context has moved the view's transform, so the ray and corners must follow before the
    // first test.
    UpdateLocalFrame();
  }
  if (entities == nullptr) {
    if (component != nullptr) component->Pick(this, kind_);
  } else {
    CSectionPlane* active = nullptr;
    CComponent* holder = model != nullptr ? model->GetActiveComponent() : nullptr;
    if (holder != nullptr)
      active = holder->GetActiveSectionPlane(view_ != nullptr ? view_->GetRenderingOptions() : nullptr);
    // Picking from a list does not go through the component's own Pick, so the active section
    // plane is put in force here for the length of the loop.
    if (active != nullptr) PushSectionPlane(active);
    for (CDrawingElement* element : *entities) {
      if (element == nullptr || !element->IsVisible(view_) || element->IsHidden(view_)) continue;
      const int type = element->GetType();
      const int result = element->Pick(this, kind_);
      if ((result & 1) == 0) continue;
      // These types get no hit of their own here; unless full paths are wanted, AddHit already
      // names the outermost instance for what is recorded inside it.
      if (type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage)
        continue;
      AddHit(element, false, false);
    }
    if (active != nullptr) PopSectionPlane();
  }
  // Removes as many entries as the edit path added, which is right only if the traversal has
  // popped each instance it pushed.
  instances_.resize(instances_.size() - editPathInstances_);
  editPathInstances_ = 0;
  if (view_ != nullptr) {
    view_->EndModelContext(root);
    // Must follow EndModelContext, so that the local frame is taken from the transform in force
    // outside the component.
    if (!root) UpdateLocalFrame();
  }
}

void CPickHelper::PickDrawingAxes() {
  CVellomarModel* model = view_ != nullptr ? view_->GetModel() : nullptr;
  const CRenderingOptions* options = view_ != nullptr ? view_->GetRenderingOptions() : nullptr;
  if (kind_ != 1 || model == nullptr || options == nullptr || !options->GetDisplayDesignAxes()) return;
  CDesignCS* axes = model->GetDesignAxes();
  if (axes == nullptr || axes->IsHidden(view_)) return;
  // Forced, so the axes are recorded even when they reach beyond the near or far depth.
  if ((axes->Pick(this, kind_) & 1) != 0) AddHit(axes, true, false);
}

int CPickHelper::Pick(CComponent* component, const HitFilter& filter) {
  // Needed even right after SetPickPoint: Setup calls Reset before the new ray is fetched, and
  // near_ and far_ depend on that ray.
  Reset();
  RunTraversal(component, nullptr);
  PickDrawingAxes();
  // Only point picks are filtered and sorted, and they answer the number of hits left after the
  // front face cut. Other kinds answer all hits in the order they were recorded.
  if (kind_ == 1 && !hits_.empty()) {
    SortHits(static_cast<int>(hits_.size()), filter);
    return keptCount_;
  }
  return static_cast<int>(hits_.size());
}

// Like Pick, but for a list of elements; a null list stands for the elements of the active
// component. An empty list is not null and picks nothing but, perhaps, the axes.
int CPickHelper::PickEntities(const std::vector<CDrawingElement*>* entities, const HitFilter& filter) {
  Reset();
  std::vector<CDrawingElement*> own;
  CVellomarModel* model = view_ != nullptr ? view_->GetModel() : nullptr;
  if (entities == nullptr && model != nullptr && model->GetActiveComponent() != nullptr) {
    model->GetActiveComponent()->GetEntityList().ForEach([&](CDrawingElement* element) { own.push_back(element); });
  }
  RunTraversal(model != nullptr ? model->GetActiveComponent() : nullptr, entities != nullptr ? entities : &own);
  PickDrawingAxes();
  if (kind_ == 1 && !hits_.empty()) {
    SortHits(static_cast<int>(hits_.size()), filter);
    return keptCount_;
  }
  return static_cast<int>(hits_.size());
}

void CPickHelper::PickInto(CComponent* component, const std::function<bool(CEntity*)>& filter,
                           std::vector<CEntity*>& out) {
  // Tests the component's direct elements and collects in out those that answer a hit. It calls
  // neither Reset nor RunTraversal, so it works in whatever context and frame are in force.
  if (component == nullptr) return;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element == nullptr || !element->IsVisible(view_)) return;
    if ((filter && !filter(element)) || !IsPickable(element)) return;
    const bool section = element->GetType() == EntityType::kSectionPlane;
    // A section plane is put in force for its own test alone and is taken off before the next
    // element.
    if (section) PushSectionPlane(static_cast<CSectionPlane*>(element));
    const int result = element->Pick(this, kind_);
    if (section) PopSectionPlane();
    if ((result & 1) != 0) out.push_back(element);
  });
}

void CPickHelper::SelectAll(CSelectionSet* selection, CComponent* component,
                            const std::function<bool(CEntity*)>& filter, bool flag) {
  // The entities are gathered first, so the selection does not change while the component's list
  // is being walked.
  std::vector<CEntity*> found;
  PickInto(component, filter, found);
  if (selection == nullptr) return;
  for (CEntity* entity : found) selection->Add(entity, flag);
}

bool CPickHelper::PickPoint(CPoint3d& point) {
  // The world position of a leaf needs the transforms of its whole path. The setting stays on for
  // later picks with this helper.
  fullPath_ = true;
  CVellomarModel* model = view_ != nullptr ? view_->GetModel() : nullptr;
  if (model == nullptr) return false;
  Pick(model->GetActiveComponent() != nullptr ? model->GetActiveComponent() : model->GetRootComponent());
  const double nearDistance =
      view_->GetViewDefinitionConst() != nullptr ? view_->GetViewDefinitionConst()->GetNearPlane() : 0.0;
  double best = std::numeric_limits<double>::infinity();
  bool found = false;
  for (int index = 0; index < keptCount_; ++index) {
    const PickHit& hit = hits_[index];
    const CEntity* leaf = hit.GetLeaf();
    if (leaf == nullptr) continue;
    CPoint3d candidate;
    bool have = false;
    CPoint3d start, end;
    if (EdgeEnds(hit, start, end)) {
      mirova::geometry::ClosestPointOnSegment(start, end, worldRay_, worldRay_.direction, candidate);
      // An edge point at or before the near plane distance is not accepted.
      have = worldRay_.GetParameter(candidate) > nearDistance;
    } else if (IsFaceHit(hit)) {
      CPlane3d plane;
      have = HitPlane(hit, plane) && mirova::geometry::IntersectLinePlane(worldRay_, plane, candidate);
    } else {
      have = PointOfHit(hit, candidate);
    }
    if (!have) continue;
    const double t = worldRay_.GetParameter(candidate);
    // The candidate nearest along the ray wins whatever its place in the list: parameters 12 and 8
    // give the one at 8. If nothing qualifies, point keeps its old value.
    if (t < best) {
      best = t;
      point = candidate;
      found = true;
    }
  }
  return found;
}

// --- select-all ----------------------------------------------------------------------

CSelAllPickHelper::CSelAllPickHelper(IDesignView* view) : CPickHelper(view) {
  // Setup is not run for this kind, so the helper registers itself as the active pick here and
  // pushes no filter.
  if (auto* design = dynamic_cast<CDesignView*>(view)) design->SetActivePick(this);
  SetPickKind(4);
}

// The base method answers 0 for a line without both ends, which becomes 1 here, so endless lines
// are selected too; only 2, from a clipped end point, is kept.
int CSelAllPickHelper::TestLine(const CBoundedLine3d& line) { return CPickHelper::TestLine(line) == 2 ? 2 : 1; }

int CSelAllPickHelper::TestSegment(const CPoint3d& start, const CPoint3d& end) {
  if (mirova::geometry::IGeomFilter* filter = GetGeomFilter()) filter->TestSegment(start, end);
  CSectionClipper* clipper = GetSectionClipper();
  CPoint3d from = start, to = end;
  // Clipping works on the copies. A segment that is cut away completely answers 2, and one of
  // which a part remains answers 1.
  if (clipper != nullptr && clipper->GetEntryCount() > 0 && !clipper->ClipSegment(from, to)) return 2;
  return 1;
}

int CSelAllPickHelper::TestPoint(const CPoint3d& point) {
  if (mirova::geometry::IGeomFilter* filter = GetGeomFilter()) filter->TestPoint(point);
  CSectionClipper* clipper = GetSectionClipper();
  // Only a section clipper with entries can turn a point down, with 2 as the answer.
  if (clipper != nullptr && clipper->GetEntryCount() > 0 && !clipper->IsPointVisible(point)) return 2;
  return 1;
}

int CSelAllPickHelper::TestBox(const CBoundingBox3d& box) {
  if (mirova::geometry::IGeomFilter* filter = GetGeomFilter()) filter->TouchesBox(box);
  // Boxes are accepted wherever they lie, so the decision is left to the finer tests.
  return 1;
}
