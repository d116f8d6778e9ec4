/*
 * Implements a dimension that measures between two anchors along a chosen direction, and draws,
 * picks, moves, stores and checks it. GetFrame turns the anchors, normal, X axis and type into a
 * local frame; ComputePoints then uses that frame and yPos_ to give the six points that measuring,
 * drawing, picking and bounds share. GetTextBasePoint and then ComputeTextPoint place the text,
 * the latter working in frame coordinates. The anchors can refer to other entities, so this object
 * registers as their dependant, and an event from them can end in its erasure.
 */
#include "model/styles/dimension_linear.h"

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "model/components/component.h"
#include "model/core/design_view.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/text_drawing_helper.h"
#include "model/core/validity_check.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/units_formatters.h"
#include "model/scenes/view_definition.h"
#include "model/styles/qd_font.h"
#include "model/topology/vertex.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;
using mirova::mfc::CArchive;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// The number 6 is the newest layout that Serialize knows. A further stored field needs a higher
// number here and a matching branch on the reading side, or older data would be read out of step.
MIROVA_IMPLEMENT_SERIAL(CDimensionLinear, CDimension, mirova::mfc::CRuntimeClass::kVersionable | 6)

namespace {

constexpr double kHalfPi = 1.57079632679489661923;

IModelView* DimensionLinearModelViewOf(IDesignView* view) { return view != nullptr ? view->GetModelView() : nullptr; }

// A null model view converts to a null base pointer, so callers need just the one test on the
// result.
IDrawingBase* BaseOf(IDesignView* view) {
  IModelView* modelView = DimensionLinearModelViewOf(view);
  return modelView;
}

CVector3d DimensionLinearAsVector(const CUnitVector3d& u) { return {u.x, u.y, u.z}; }

double Distance(const CPoint3d& a, const CPoint3d& b) { return a.Distance(b); }

// The direction from a to b on screen, normalised; zero when they meet.
CVector3d ScreenDirection(IModelView* view, const CPoint3d& a, const CPoint3d& b) {
  const CPoint3d sa = view->ProjectToScreen(a);
  const CPoint3d sb = view->ProjectToScreen(b);
  CVector3d v(sb.x - sa.x, sb.y - sa.y, 0.0);
  v.Normalize();
  return v;
}

void DrawSegment(ITextDrawingHelper* helper, const CPoint3d& a, const CPoint3d& b) {
  helper->Begin(ITextDrawingHelper::kLines);
  helper->Vertex(a);
  helper->Vertex(b);
  helper->End();
}

// Objects a failed read brought that nobody holds go with it.
void EraseUnheld(const std::vector<CEntity*>& fresh) {
  // The same pointer may be listed twice. The set is consulted before GetParent, so an entity that
  // was already erased in this loop is not touched again.
  std::set<CEntity*> seen;
  for (CEntity* entity : fresh)
    if (entity != nullptr && seen.insert(entity).second && entity->GetParent() == nullptr) entity->Erase();
}

}  // namespace

// --- construction and copies ------------------------------------------------------------------------

CDimensionLinear::CDimensionLinear() = default;

// The anchors must be in place before registration, since AttachReferences works through them.
CDimensionLinear::CDimensionLinear(const AnchorPoint& start, const AnchorPoint& end)
    : startRef_(start), endRef_(end) {
  AttachReferences();
}

// The copy takes over the anchors but does not register itself with the entities they refer to.
// AttachReferences does that later, for example through OnRestore.
CDimensionLinear::CDimensionLinear(const CDimensionLinear& other)
    : CDimension(other),
      startRef_(other.startRef_),
      endRef_(other.endRef_),
      normal_(other.normal_),
      xAxis_(other.xAxis_),
      type_(other.type_),
      yPos_(other.yPos_),
      xPos_(other.xPos_),
      textPos_(other.textPos_) {}

CEntity* CDimensionLinear::Clone() { return new CDimensionLinear(*this); }

int CDimensionLinear::GetType() const { return EntityType::kDimensionLinear; }

// The other entity must be a CDimensionLinear, because the cast is unchecked. This object drops
// its registrations while it still holds its old anchors and registers again once it holds the new
// ones; in the reverse order it would stay listed with entities it no longer refers to. The
// registrations of the other object are not touched here.
void CDimensionLinear::Swap(CEntity* other) {
  CDimension::Swap(other);
  auto* linear = static_cast<CDimensionLinear*>(other);
  DetachReferences();
  std::swap(startRef_, linear->startRef_);
  std::swap(endRef_, linear->endRef_);
  std::swap(normal_, linear->normal_);
  std::swap(xAxis_, linear->xAxis_);
  std::swap(type_, linear->type_);
  std::swap(yPos_, linear->yPos_);
  std::swap(xPos_, linear->xPos_);
  std::swap(textPos_, linear->textPos_);
  AttachReferences();
}

void CDimensionLinear::AttachReferences() {
  startRef_.AddDependant(this);
  endRef_.AddDependant(this);
}

void CDimensionLinear::DetachReferences() {
  startRef_.RemoveDependant(this);
  endRef_.RemoveDependant(this);
}

// Erasing and restoring mirror each other: registrations are dropped while the object is erased
// and made again from the same anchors when it comes back.
void CDimensionLinear::OnErase() { DetachReferences(); }

void CDimensionLinear::OnRestore() { AttachReferences(); }

// The dimension joins the erase set just when both of its anchors lie within that set. With one
// end outside it stays out and returns false, as it does for a null set or when it is already
// included.
bool CDimensionLinear::CollectForErase(CEntitySet* set) {
  if (set == nullptr || set->Contains(this)) return false;
  if (!startRef_.IsWithin(*set) || !endRef_.IsWithin(*set)) return false;
  return set->Insert(this);
}

void CDimensionLinear::OnReferenceEvent(int code, CEntity* referenced, void* data) {
  // Both results are taken before they are tested, so the second anchor handles the event even
  // when the first has already reported a change.
  const bool startChanged = startRef_.OnReferenceEvent(this, code, referenced, data);
  const bool endChanged = endRef_.OnReferenceEvent(this, code, referenced, data);
  if (!startChanged && !endChanged) return;
  // The dimension goes away once its ends coincide within kTolerance, and this is tested just
  // after an event that changed an anchor. Erasure runs through the owning component, so without a
  // component as parent the object stays.
  if (!startRef_.GetPosition().IsWithin(endRef_.GetPosition(), kTolerance)) return;
  // Nothing is left to measure.
  CEntity* parent = GetParent();
  if (parent != nullptr && parent->IsKindOf(&CComponent::classCComponent))
    EraseFromComponent(static_cast<CComponent*>(parent));
}

// --- references ----------------------------------------------------------------------------------------

bool CDimensionLinear::ReferencesEntity(CEntity* entity) const {
  return startRef_.References(entity) || endRef_.References(entity);
}

void CDimensionLinear::CollectReferencedEntities(CEntitySet* set, bool include) {
  if (set == nullptr) return;
  startRef_.CollectReferenced(*set, include);
  endRef_.CollectReferenced(*set, include);
}

void CDimensionLinear::ReplaceReferencedEntity(CEntity* oldEntity, CEntity* newEntity) {
  startRef_.ReplaceEntity(this, oldEntity, newEntity);
  endRef_.ReplaceEntity(this, oldEntity, newEntity);
}

// Handles anchors that reach outside the set. With markOnly the anchor stays attached and is
// flagged to be written as a plain point; otherwise it is detached for good. Anchors within the
// set are left as they are.
void CDimensionLinear::DetachFromSet(CEntitySet* set, bool markOnly) {
  if (set == nullptr) return;
  for (AnchorPoint* anchor : {&startRef_, &endRef_}) {
    if (anchor->IsWithin(*set)) continue;
    if (markOnly) {
      anchor->GetPosition();
      anchor->SetWriteAsPoint(true);
    } else {
      anchor->Detach(this);
    }
  }
}

void CDimensionLinear::DetachErasedReferences(CEntitySet* set, const std::map<CEntity*, CEntity*>& /*map*/) {
  if (set == nullptr) return;
  // Paths are not rebuilt yet: an anchor on an erased entity keeps its last
  // place as a free point.
  for (AnchorPoint* anchor : {&startRef_, &endRef_}) {
    // The set is built afresh for each anchor, so a hit at one end does not detach the other. One
    // erased entity among those an anchor refers to is enough to detach it.
    CEntitySet referenced;
    anchor->CollectReferenced(referenced, true);
    bool hit = false;
    for (CEntity* entity : referenced)
      if (set->Contains(entity)) hit = true;
    if (hit) anchor->Detach(this);
  }
}

void CDimensionLinear::RemapReferences(CEntity* entity, const std::map<CEntity*, CEntity*>& map) {
  startRef_.RemoveInstance(this, entity, map);
  endRef_.RemoveInstance(this, entity, map);
}

// Both ends must be tied to something; one free point makes the dimension unassociated.
bool CDimensionLinear::IsAssociated() const { return !startRef_.IsFreePoint() && !endRef_.IsFreePoint(); }

// --- setters --------------------------------------------------------------------------------------------

void CDimensionLinear::SetStartRef(const AnchorPoint& anchor) {
  // The notification comes before the write here and in the other setters, so whatever it triggers
  // still sees the old value.
  NotifyChanged(true);
  // The old registration has to go before the assignment, because afterwards the old anchor is
  // lost. Kinds up to kPoint are not registered by this setter.
  if (startRef_.GetKind() > AnchorPoint::kPoint) startRef_.RemoveDependant(this);
  startRef_ = anchor;
  if (startRef_.GetKind() > AnchorPoint::kPoint) startRef_.AddDependant(this);
}

void CDimensionLinear::SetEndRef(const AnchorPoint& anchor) {
  NotifyChanged(true);
  if (endRef_.GetKind() > AnchorPoint::kPoint) endRef_.RemoveDependant(this);
  endRef_ = anchor;
  if (endRef_.GetKind() > AnchorPoint::kPoint) endRef_.AddDependant(this);
}

void CDimensionLinear::SetNormal(const CUnitVector3d& normal) {
  // An equal value returns before the notification, so setting the same value twice does not count
  // as a change.
  if (normal == normal_) return;
  NotifyChanged(true);
  normal_ = normal;
}

void CDimensionLinear::SetXAxis(const CUnitVector3d& xAxis) {
  if (xAxis == xAxis_) return;
  NotifyChanged(true);
  xAxis_ = xAxis;
}

void CDimensionLinear::SetType(int32_t type) {
  if (type == type_) return;
  NotifyChanged(true);
  type_ = type;
}

void CDimensionLinear::SetYPos(double value) {
  if (value == yPos_) return;
  NotifyChanged(true);
  yPos_ = value;
}

void CDimensionLinear::SetXPos(double value) {
  if (value == xPos_) return;
  NotifyChanged(true);
  xPos_ = value;
}

// A side is -1, 0 or 1 and is stored as xPos_: before the line's start, centred, or past its end.
// Other values are ignored.
void CDimensionLinear::SetXPosSide(int side) {
  if (side < -1 || side > 1) return;
  SetXPos(static_cast<double>(side));
}

int CDimensionLinear::GetXPosSide() const { return xPos_ < 0.0 ? -1 : (xPos_ > 0.0 ? 1 : 0); }

// The frame has its origin at the start anchor and does not depend on yPos_, so the y of the point
// in that frame is directly the offset of the dimension line.
void CDimensionLinear::SetYPosFromPoint(const CPoint3d& point) {
  SetYPos(GetFrame().Inverse().TransformPoint(point).y);
}

void CDimensionLinear::SetTextPos(int32_t value) {
  if (value == textPos_) return;
  NotifyChanged(true);
  textPos_ = value;
}

void CDimensionLinear::ApplyStyle(CDimensionStyle* style) {
  CDimension::ApplyStyle(style);
  // The text position is copied into this object, so GetTextPlacement and drawing read textPos_
  // and not the style. A null style leaves it unchanged.
  if (style != nullptr) SetTextPos(style->GetTextPosition());
}

// --- frame and points ------------------------------------------------------------------------------------

CTransform CDimensionLinear::GetFrame() const {
  if (type_ < kAligned || type_ > kAcrossXAxis) return CTransform();
  CVector3d y = normal_.Cross(xAxis_);
  y.Normalize();
  const CTransform f0(DimensionLinearAsVector(xAxis_), y, DimensionLinearAsVector(normal_), startRef_.GetPosition());
  if (type_ == kAlongXAxis) return f0;
  double angle = kHalfPi;
  if (type_ == kAligned) {
    const CPoint3d e = f0.Inverse().TransformPoint(endRef_.GetPosition());
    angle = std::atan2(e.y, e.x);
  }
  // The rotation stands on the right, so it acts in the plane's own axes about the start anchor,
  // before f0 places the result.
  return f0 * CTransform::Rotation(CPoint3d(), CVector3d(0.0, 0.0, 1.0), angle);
}

// Points 0 and 1 are the measured points flattened into the plane, 2 and 3 are the ends of the
// dimension line, and 4 and 5 are the measured points with their height kept. With an end at (3,
// 4, 2) and yPos_ 10, the line runs from (0, 10) to (3, 10), point 1 is (3, 4, 0) and point 5
// keeps z = 2. Code that draws or picks relies on this numbering.
CDimensionLinear::Points CDimensionLinear::ComputePoints(const CTransform& frame) const {
  const CTransform inverse = frame.Inverse();
  const CPoint3d s = inverse.TransformPoint(startRef_.GetPosition());
  const CPoint3d e = inverse.TransformPoint(endRef_.GetPosition());
  Points points;
  points.p[0] = CPoint3d(s.x, s.y, 0.0);
  points.p[1] = CPoint3d(e.x, e.y, 0.0);
  points.p[2] = CPoint3d(s.x, s.y + yPos_, 0.0);
  points.p[3] = CPoint3d(e.x, yPos_, 0.0);
  points.p[4] = s;
  points.p[5] = e;
  return points;
}

// Just the sign of xPos_ matters. Zero gives the middle of the line; otherwise the text sits one
// text height beyond the chosen end. For a line from (0, 10) to (50, 10), height 4 and a positive
// xPos_, the result is (54, 10). If the ends coincide there is no direction to move in and the end
// itself is returned.
CPoint3d CDimensionLinear::GetTextBasePoint(IDesignView* view, const CPoint3d& p2, const CPoint3d& p3) {
  if (xPos_ == 0.0) return CPoint3d((p2.x + p3.x) / 2, (p2.y + p3.y) / 2, (p2.z + p3.z) / 2);
  const CPoint3d& end = xPos_ < 0.0 ? p2 : p3;
  const CPoint3d& other = xPos_ < 0.0 ? p3 : p2;
  CVector3d away = end - other;
  if (!away.Normalize()) return end;
  return end + away * GetTextHeight(view, end);
}

// Tells whether the dimension line lies on the same side of both measured points. With points at y
// 0 and 4, a yPos_ of 10 lies above both and gives true, while 2 lies between them and gives
// false.
bool CDimensionLinear::IsSameSide(const Points& points) const {
  if (std::fabs(yPos_) < kTolerance) return true;
  const double y0 = yPos_ < points.p[0].y ? -1.0 : 1.0;
  const double y1 = yPos_ < points.p[1].y ? -1.0 : 1.0;
  return y0 == y1;
}

CDimensionLinear::TextPoint CDimensionLinear::ComputeTextPoint(IDesignView* view, const CPoint3d& base,
                                                              bool sameSide, const Points& points) {
  TextPoint out;
  out.point = base;
  IModelView* modelView = DimensionLinearModelViewOf(view);
  if (!Is3dText()) {
    out.anchor = CQdFont::kCentre;
    out.interrupts = true;
  } else {
    // X and Y are the frame's own axes. The steps below may turn Y round so that it matches the
    // direction that looks upward to the reader.
    CVector3d X(1.0, 0.0, 0.0);
    CVector3d Y(0.0, 1.0, 0.0);
    if (IsAlwaysReadable() && modelView != nullptr) {
      const CVector3d sx = ScreenDirection(modelView, base, base + X);
      const CVector3d sy = ScreenDirection(modelView, base, base + Y);
      // Window y runs downward: a frame that shows unmirrored has a negative z here.
      if (sx.x * sy.y - sx.y * sy.x > 0.0) Y = -Y;
      const double l = sx.x;
      // When the line looks almost vertical, the sign of its horizontal part is unreliable, so the
      // vertical part decides. Otherwise a line that runs right to left on screen turns the text
      // over.
      if (std::fabs(l) < 0.1) {
        if (sx.y > 0.0) Y = -Y;
      } else if (l < 0.0) {
        Y = -Y;
      }
    }
    // True when the text's up direction points from the dimension line back towards the measured
    // side.
    const bool flip = Y.y * yPos_ < 0.0;
    // The gap is half the line weight plus two pixels, rounded: a weight of 4 gives 4 pixels.
    // Without a model view the gap is zero.
    const int pixels = static_cast<int>(GetStyleLineWeight() * 0.5 + 2 + 0.5);
    const double b = modelView != nullptr ? modelView->ScaledPixelsToModel(pixels, base) : 0.0;
    auto above = [&] {
      out.anchor = CQdFont::kLowerCentre;
      out.interrupts = false;
      return b;
    };
    auto below = [&] {
      out.anchor = CQdFont::kUpperCentre;
      out.interrupts = false;
      return -b;
    };
    double offset = 0.0;
    switch (textPos_) {
      case kTextCentred:
        out.anchor = CQdFont::kCentre;
        out.interrupts = true;
        break;
      case kTextAbove: offset = above(); break;
      case kTextBelow: offset = below(); break;
      // Keeps the text on the outer side of the line. With the points at y 0, yPos_ -10 and Y
      // pointing up, flip is true, so below() puts the text at -10 - b, away from the points; with
      // yPos_ 10 above() puts it at 10 + b. When the line runs between the points there is no
      // outer side and flip is ignored.
      case kTextAboveUnlessFlipped: offset = sameSide && flip ? below() : above(); break;
      case kTextBelowUnlessFlipped: offset = sameSide && flip ? above() : below(); break;
      default: out.interrupts = true; break;
    }
    out.point = base + Y * offset;
  }
  // Text beyond an end overrides the placement found above: it sits on the base point, does not
  // break the line, and is anchored on the side facing the line so that it grows away from it. If
  // it lies to the right of the end on screen, its left edge is the anchor. Close to vertical, the
  // up or down direction chooses the side.
  if (std::fabs(xPos_) >= kTolerance) {
    out.point = base;
    const CPoint3d& end = xPos_ < 0.0 ? points.p[2] : points.p[3];
    const CVector3d v = modelView != nullptr ? ScreenDirection(modelView, end, base) : CVector3d();
    if (v.x > 0.1)
      out.anchor = CQdFont::kMiddleLeft;
    else if (v.x < -0.1)
      out.anchor = CQdFont::kMiddleRight;
    else
      out.anchor = v.y < 0.0 ? CQdFont::kMiddleLeft : CQdFont::kMiddleRight;
    out.interrupts = false;
  }
  return out;
}

// --- measuring, placing and drawing ---------------------------------------------------------------------------

mirova_ustring CDimensionLinear::GetMeasuredText(IDesignView* view) {
  const CTransform frame = GetFrame();
  const Points points = ComputePoints(frame);
  IDrawingBase* base = BaseOf(view);
  // The view's current transform is applied to both ends, so a scale in it changes the measured
  // length. The ends of the dimension line are used, not the anchors, so height off the plane does
  // not count.
  const CTransform placed = base != nullptr ? base->GetTransform() * frame : frame;
  const double d = Distance(placed.TransformPoint(points.p[2]), placed.TransformPoint(points.p[3]));
  mirova_ustring text = LengthFormatterFromModel(GetModel()).FormatLength(d);
  const CDimensionStyle* style = GetStyle();
  // The leading mark and blanks are kept just when the style highlights dimensions that are not
  // associated.
  if (style == nullptr || !style->GetHighlightNonAssoc()) text.TrimLeft(u"~ ");
  return text;
}

int32_t CDimensionLinear::GetScreenSize(IDesignView* view) {
  IModelView* modelView = DimensionLinearModelViewOf(view);
  if (modelView == nullptr) return 0;
  const CTransform frame = GetFrame();
  const Points points = ComputePoints(frame);
  const CPoint3d p2 = frame.TransformPoint(points.p[2]);
  const CPoint3d p3 = frame.TransformPoint(points.p[3]);
  const double pixel = modelView->ScaledPixelsToModel(1.0, GetTextBasePoint(view, p2, p3));
  if (!(pixel > 0.0)) return 0;
  return static_cast<int32_t>(Distance(p2, p3) / pixel);
}

void CDimensionLinear::GetTextPlacement(IDesignView* view, CPoint3d& point, int32_t& anchor, int32_t& alignment) {
  const CTransform frame = GetFrame();
  const Points points = ComputePoints(frame);
  IDrawingBase* base = BaseOf(view);
  // The text's offsets are across the line, so they are found in the frame.
  if (base != nullptr) base->PushTransform(frame, false);
  const CPoint3d q = GetTextBasePoint(view, points.p[2], points.p[3]);
  const TextPoint text = ComputeTextPoint(view, q, IsSameSide(points), points);
  if (base != nullptr) base->PopTransform(false);
  point = frame.TransformPoint(text.point);
  anchor = text.anchor;
  alignment = 1;
}

CPlane3d CDimensionLinear::GetPlane() const { return CPlane3d(startRef_.GetPosition(), normal_); }

// The middle between the measured points; the offset of the dimension line plays no part.
CPoint3d CDimensionLinear::GetReferencePoint() const {
  const CPoint3d a = startRef_.GetPosition();
  const CPoint3d b = endRef_.GetPosition();
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}

void CDimensionLinear::ExtendBounds(const CTransform& transform, CBoundingBox3d& box) {
  const CTransform frame = GetFrame();
  const Points points = ComputePoints(frame);
  const CTransform placed = transform * frame;
  for (const CPoint3d& p : points.p) box.Add(placed.TransformPoint(p));
}

void CDimensionLinear::DrawGeometry(ITextDrawingHelper* helper, IDesignView* view, bool solid) {
  IModelView* modelView = DimensionLinearModelViewOf(view);
  IDrawingBase* base = BaseOf(view);
  if (helper == nullptr || modelView == nullptr || base == nullptr) return;
  const CTransform frame = GetFrame();
  const Points points = ComputePoints(frame);
  const CPoint3d* p = points.p;
  // From here on the points are used in frame coordinates. Each way out of the function has to pop
  // this transform, including the early return for points that are cut away.
  base->PushTransform(frame, true);
  if (modelView->IsCutAwayBySection(p[0]) || modelView->IsCutAwayBySection(p[1])) {
    base->PopTransform(true);
    return;
  }

  const CPoint3d q = GetTextBasePoint(view, p[2], p[3]);
  // The largest of the enabled edge effects, in pixels, decides how far the extension lines keep
  // clear of the model. Jitter with a line extension of 15 gives 15, not 25.
  double c = 0.0;
  if (const CRenderingOptions* options = modelView->GetRenderingOptions()) {
    if (options->GetJitterEdges()) c = 10.0;
    if (options->GetDrawSilhouettes()) c = std::max(c, static_cast<double>(options->GetSilhouetteWidth()));
    if (options->GetExtendLines()) c = std::max(c, static_cast<double>(options->GetLineExtension()));
  }
  const double f0 = modelView->ScaledPixelsToModel(c, p[0]);
  const double f1 = modelView->ScaledPixelsToModel(c, p[1]);
  // Drawing distances scale with the text: for a height of 8, the extension lines run 2 past the
  // dimension line and start 1 from the point, on top of the edge gap.
  const double h = GetTextHeight(view, q);
  const double o = 0.25 * h;
  const double t = o / 2;

  // The directions run from each measured point towards the dimension line and may differ when the
  // line lies between the points. They stay zero when yPos_ is about zero, so no gap or overshoot
  // is added.
  CVector3d d0;
  CVector3d d1;
  bool sameSide = true;
  if (std::fabs(yPos_) >= kTolerance) {
    d0 = CVector3d(0.0, yPos_ < p[0].y ? -1.0 : 1.0, 0.0);
    d1 = CVector3d(0.0, yPos_ < p[1].y ? -1.0 : 1.0, 0.0);
    sameSide = d0 == d1;
  }
  CPoint3d start0 = p[0] + d0 * (f0 + t);
  CPoint3d start1 = p[1] + d1 * (f1 + t);

  // Legs up to measured points that lie off the plane, unless they would be
  // seen end on.
  if (std::fabs(p[4].z) >= kTolerance || std::fabs(p[5].z) >= kTolerance) {
    const CViewDefinition* definition = modelView->GetViewDefinition();
    bool perspective = true;
    CVector3d direction(0.0, 0.0, 1.0);
    if (definition != nullptr) {
      perspective = definition->GetCamera().Perspective;
      direction = base->GetInverseTransform().TransformVector(DimensionLinearAsVector(definition->GetCamera().GetDirection()));
    }
    // Without perspective, a leg viewed along the frame's z axis would shrink to a dot, so it is
    // left out. With no view definition, perspective is assumed and the legs are drawn.
    const bool endOn = CUnitVector3d(direction).IsParallelTo(CUnitVector3d(0.0, 0.0, 1.0));
    auto leg = [&](const CPoint3d& foot, const CPoint3d& point, double gap, CPoint3d& lineStart) {
      if (std::fabs(point.z) < kTolerance || (!perspective && endOn)) return;
      // The leg stops short of the measured point by the gap: a z of 5 with a gap of 1 ends at 4,
      // and -5 ends at -4. The extension line then starts at the foot itself, so that the two
      // meet.
      const double stop = point.z > 0.0 ? point.z - gap : point.z + gap;
      DrawSegment(helper, foot, CPoint3d(point.x, point.y, stop));
      lineStart = foot;
    };
    leg(p[0], p[4], f0 + t, start0);
    leg(p[1], p[5], f1 + t, start1);
  }
  DrawSegment(helper, start0, p[2] + d0 * o);
  DrawSegment(helper, start1, p[3] + d1 * o);
  const CPlane3d plane(0.0, 0.0, 1.0, 0.0);
  DrawArrow(helper, view, plane, p[2], p[3] - p[2]);
  DrawArrow(helper, view, plane, p[3], p[2] - p[3]);

  bool overridden = false;
  const mirova_ustring text = GetDisplayText(view, overridden);
  const CColor color = GetTextOverrideColor(overridden);
  const TextPoint placed = ComputeTextPoint(view, q, sameSide, points);
  // Text beyond an end is joined to that end by a short line.
  if (std::fabs(xPos_) >= kTolerance) DrawSegment(helper, xPos_ < 0.0 ? p[2] : p[3], placed.point);
  CQdFont* font = GetFont();
  // The line is broken only for text that sits on it, and in display mode 3 it is drawn whole in
  // either case.
  if (modelView->GetDisplayMode() != 3 && placed.interrupts)
    DrawLineAroundText(helper, view, p[2], p[3], q, font, text, placed.anchor, Is3dText());
  else
    DrawLine(helper, view, p[2], p[3]);
  if (font != nullptr)
    helper->DrawText(modelView, font, placed.point, text, placed.anchor, 1, color.GetPacked() != 0 ? &color : nullptr,
                     !solid, solid, !Is3dText(), &plane, IsAlwaysReadable(), GetTextCache());
  base->PopTransform(true);
}

// --- picking and moving -------------------------------------------------------------------------------------------

int CDimensionLinear::Pick(IPickHelper* picker, int /*mode*/) {
  if (picker == nullptr || !picker->AcceptsElement(this)) return 0;
  const CTransform frame = GetFrame();
  const Points points = ComputePoints(frame);
  CPoint3d placed[6];
  for (int i = 0; i < 6; ++i) placed[i] = frame.TransformPoint(points.p[i]);
  // The section test comes before any hit test, so a dimension with a measured point cut away
  // returns 2 wherever the pick falls.
  if (picker->IsCutAwayBySection(placed[0]) || picker->IsCutAwayBySection(placed[1])) return 2;

  IDesignView* view = picker->GetView();
  auto pickText = [&]() -> int {
    IDrawingBase* base = BaseOf(view);
    CQdFont* font = GetFont();
    // Leaving here, before the push, matters: nothing has been pushed yet, so nothing has to be
    // popped.
    if (base == nullptr || font == nullptr) return 0;
    bool overridden = false;
    const mirova_ustring text = GetDisplayText(view, overridden);
    base->PushTransform(frame, true);
    const CPoint3d q = GetTextBasePoint(view, points.p[2], points.p[3]);
    const TextPoint at = ComputeTextPoint(view, q, IsSameSide(points), points);
    // The font pops the frame when it is done.
    return font->PickText(picker, this, at.point, text, at.anchor, 1, !Is3dText(), IsAlwaysReadable(), true);
  };

  picker->SetAnnotationState(true);
  int result = 0;
  const int pickMode = picker->GetPickKind();
  // These two kinds need a hit on one of the three lines or, failing that, on the text. The others
  // need all six points to pass and then the text as well, so a dimension partly outside is not
  // picked.
  if (pickMode == 1 || pickMode == 3) {
    if (picker->TestSegment(placed[0], placed[2]) == 1 || picker->TestSegment(placed[2], placed[3]) == 1 ||
        picker->TestSegment(placed[3], placed[1]) == 1)
      result = 1;
    else
      result = pickText();
  } else {
    bool inside = true;
    for (const CPoint3d& p : placed)
      if (picker->TestPoint(p) != 1) inside = false;
    result = inside ? pickText() : 0;
  }
  picker->SetAnnotationState(false);
  return result;
}

void CDimensionLinear::TransformWithMode(const CTransform& transform, int mode, int kind) {
  if (transform.IsIdentity()) return;
  NotifyChanged(true);
  startRef_.TransformStoredPoint(transform);
  endRef_.TransformStoredPoint(transform);
  transform.TransformUnitVector(normal_);
  transform.TransformUnitVector(xAxis_);
  // The anchors and axes have already moved, so this is the new frame. In the branch that works
  // with a vector, a shift has no effect, and a uniform scale by 2 turns a yPos_ of 10 into 20.
  // When neither branch applies, yPos_ is kept.
  const CTransform frame = GetFrame();
  const CTransform inverse = frame.Inverse();
  if (kind == 2 && mode != 2) {
    const CPoint3d p = inverse.TransformPoint(transform.TransformPoint(frame.TransformPoint(CPoint3d(xPos_, yPos_, 0))));
    SetYPos(p.y);
  } else if ((kind == 3 && mode == 3) || mode == 4) {
    const CVector3d v = inverse.TransformVector(transform.TransformVector(frame.TransformVector(CVector3d(0, yPos_, 0))));
    SetYPos(v.y);
  }
}

// --- storage and checks --------------------------------------------------------------------------------------------

void CDimensionLinear::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    CDimension::Serialize(archive);
    startRef_.Write(archive);
    endRef_.Write(archive);
    archive << normal_ << xAxis_ << type_ << yPos_ << xPos_;
    if (IsVersionAtLeast6(GetSaveFileVersion())) archive << textPos_;
    return;
  }
  const uint32_t version = GetClassVersion(&classCDimensionLinear);
  if (version >= 2) CDimension::Serialize(archive);
  // Values are read into locals and assigned at the end, so a read that throws leaves this class's
  // own fields as they were.
  AnchorPoint start;
  AnchorPoint end;
  CUnitVector3d normal = normal_;
  CUnitVector3d xAxis = xAxis_;
  int32_t type = type_;
  double yPos = yPos_;
  double xPos = xPos_;
  int32_t textPos = textPos_;
  std::vector<CEntity*> fresh;
  try {
    // Version 0 stored two plain vertices in place of anchors. A vertex that this read created,
    // rather than one met earlier in the archive, is noted for clean-up on failure.
    if (version == 0) {
      for (AnchorPoint* anchor : {&start, &end}) {
        CVertex* vertex = nullptr;
        ReadVertexRef(archive, vertex);
        if (vertex != nullptr && !archive.LastReadWasReference()) fresh.push_back(vertex);
        *anchor = AnchorPoint(vertex);
      }
    } else {
      start.Read(archive, &fresh);
      end.Read(archive, &fresh);
    }
    archive >> normal;
    // Up to version 3 the X axis was stored as an angle from the arbitrary axes of the normal. An
    // angle of 0 gives x and a quarter turn gives y.
    if (version <= 3) {
      double angle = 0.0;
      archive >> angle;
      CUnitVector3d x;
      CUnitVector3d y;
      CUnitVector3d::GetArbitraryAxes(normal, x, y);
      xAxis = CUnitVector3d(DimensionLinearAsVector(x) * std::cos(angle) + DimensionLinearAsVector(y) * std::sin(angle));
    } else {
      archive >> xAxis;
    }
    archive >> type >> yPos;
    // Versions 3 and 4 hold an xPos that has to be read to keep the archive in step, but it is
    // reset to 0 below. It counts from version 5 on, and a stored text position from version 6.
    if (version >= 3) archive >> xPos;
    if (version <= 5) {
      const CDimensionStyle* style = GetStyle();
      textPos = style != nullptr ? style->GetTextPosition() : kTextCentred;
      if (version <= 4) xPos = 0.0;
    } else {
      archive >> textPos;
    }
  } catch (...) {
    EraseUnheld(fresh);
    throw;
  }
  startRef_ = start;
  endRef_ = end;
  normal_ = normal;
  xAxis_ = xAxis;
  type_ = type;
  yPos_ = yPos;
  xPos_ = xPos;
  textPos_ = textPos;
  // Registration waits until the whole record has been read, so no entity is left pointing at a
  // dimension whose read failed.
  AttachReferences();
}

int CDimensionLinear::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCDimensionLinear, context, result)) return result;
    result = CDimension::CheckValidity(mode, context);
    // A failed base check ends the work here, and so does the mode after loading, which skips the
    // checks below.
    if (result != ValidityResult::kValid || mode == ValidityMode::kAfterLoad)
      return ValidityNumbering::Report(this, result, context);
    const bool repair = mode == ValidityMode::kRepair;
    // The anchors are checked just when a context is given. The checks from here on add up: each
    // can raise the result but not lower it.
    if (context != nullptr) {
      if (!startRef_.CheckValidity(this, repair)) {
        ValidityLog::AppendMessage("Point reference 1 for %s is not valid\n", GetDisplayName());
        result = std::max(result, ValidityResult::kUnusable);
      }
      if (!endRef_.CheckValidity(this, repair)) {
        ValidityLog::AppendMessage("Point reference 2 for %s is not valid\n", GetDisplayName());
        result = std::max(result, ValidityResult::kUnusable);
      }
    }
    if (!normal_.IsValid()) {
      ValidityLog::AppendMessage("The normal vector for %s is not valid\n", GetDisplayName());
      result = std::max(result, ValidityResult::kUnusable);
    }
    if (!xAxis_.IsValid()) {
      ValidityLog::AppendMessage("The X axis for %s is not valid \n", GetDisplayName());
      result = std::max(result, ValidityResult::kUnusable);
    }
    // The unsigned cast turns a negative type into a very large number, so one comparison catches
    // both ends of the range. In this function it is the one field with a replacement value,
    // kAlongXAxis.
    if (static_cast<uint32_t>(type_) > kAcrossXAxis) {
      ValidityLog::AppendMessage("The dimension type for %s is not valid", GetDisplayName());
      int fixable = ValidityResult::kValid;
      ValidityCheck::RepairOrMark(mode, fixable, [&] {
        NotifyChanged(true);
        type_ = kAlongXAxis;
      });
      result = std::max(result, fixable);
    }
    if (!std::isfinite(yPos_)) {
      ValidityLog::AppendMessage("The Y position for %s is not valid\n", GetDisplayName());
      result = std::max(result, ValidityResult::kUnusable);
    }
    if (!std::isfinite(xPos_)) {
      ValidityLog::AppendMessage("The X position for %s is not valid\n", GetDisplayName());
      result = std::max(result, ValidityResult::kUnusable);
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}
