/*
 * Measures and draws the radius or diameter of an arc, normally one borrowed from an edge. GetArc
 * is the common source: it refreshes the stored arc from the edge's curve whenever there is one,
 * so the stored copy can take over once the edge is gone. ComputeRadialPoints turns that arc and
 * the two leader values into a leader point and two tips, and drawing, picking, bounds and text
 * placement all build on these points. The edge pointer is paired with a back reference through
 * AttachReferences and DetachReferences, so code that changes the edge has to detach while the old
 * pointer is still set.
 */
#include "model/styles/dimension_radial.h"

#include <cmath>
#include <utility>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/archive.h"
#include "common/serialization/version_map.h"
#include "common/utils/string_table.h"
#include "model/core/design_view.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/text_drawing_helper.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/core/back_reference_map.h"
#include "model/scenes/units_formatters.h"
#include "model/scenes/view_definition.h"
#include "model/styles/qd_font.h"
#include "model/topology/archive_forms.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"

using mirova::geometry::CArc3d;
using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kPi;
using mirova::geometry::kTolerance;
using mirova::mfc::CArchive;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// Serialize asks for the class version when it reads a stored arc, so the number here and the test
// there belong together.
MIROVA_IMPLEMENT_SERIAL(CDimensionRadial, CDimension, mirova::mfc::CRuntimeClass::kVersionable | 2)

namespace {

IModelView* DimensionRadialModelViewOf(IDesignView* view) { return view != nullptr ? view->GetModelView() : nullptr; }

// The model view is converted to its drawing base, and a null view stays null all the way through.
IDrawingBase* DimensionRadialBaseOf(IDesignView* view) {
  IModelView* modelView = DimensionRadialModelViewOf(view);
  return modelView;
}

CVector3d DimensionRadialAsVector(const CUnitVector3d& u) { return {u.x, u.y, u.z}; }

void DimensionRadialDrawSegment(ITextDrawingHelper* helper, const CPoint3d& a, const CPoint3d& b) {
  helper->Begin(ITextDrawingHelper::kLines);
  helper->Vertex(a);
  helper->Vertex(b);
  helper->End();
}

// The tolerance is absolute, not relative to the size of the values compared.
bool Agree(double a, double b) { return std::fabs(a - b) < kTolerance; }

}  // namespace

// --- construction and copies ------------------------------------------------------------------------

CDimensionRadial::CDimensionRadial() = default;

// GetArc is called for its side effect: it fills arc_ from the edge, so a copy exists from the
// start. A null edge is accepted and registers nothing.
CDimensionRadial::CDimensionRadial(CEdge* edge) : arcEdge_(edge) {
  GetArc();
  AttachReferences();
}

// The arc is copied too: a copy of a dimension without an edge would
// otherwise have nothing to show.
CDimensionRadial::CDimensionRadial(const CDimensionRadial& other)
    : CDimension(other),
      arcEdge_(other.arcEdge_),
      arc_(other.arc_),
      leaderPosParam_(other.leaderPosParam_),
      leaderPosRatio_(other.leaderPosRatio_),
      isDiameter_(other.isDiameter_) {}

CEntity* CDimensionRadial::Clone() { return new CDimensionRadial(*this); }

int CDimensionRadial::GetType() const { return EntityType::kDimensionRadial; }

// The other entity must be a CDimensionRadial, as the cast is unchecked. Only this object's back
// reference follows the exchange; the other's registration is left alone, which suits a copy from
// Clone, since copying registers none.
void CDimensionRadial::Swap(CEntity* other) {
  CDimension::Swap(other);
  auto* radial = static_cast<CDimensionRadial*>(other);
  DetachReferences();
  std::swap(arcEdge_, radial->arcEdge_);
  std::swap(arc_, radial->arc_);
  std::swap(leaderPosParam_, radial->leaderPosParam_);
  std::swap(leaderPosRatio_, radial->leaderPosRatio_);
  std::swap(isDiameter_, radial->isDiameter_);
  AttachReferences();
}

void CDimensionRadial::AttachReferences() {
  if (arcEdge_ != nullptr) AddBackReference(arcEdge_, this);
}

void CDimensionRadial::DetachReferences() {
  if (arcEdge_ != nullptr) RemoveBackReference(arcEdge_, this);
}

void CDimensionRadial::OnErase() { DetachReferences(); }

void CDimensionRadial::OnRestore() { AttachReferences(); }

// The order matters: GetArc takes a last copy while the edge can still be asked, and
// DetachReferences needs the pointer to know which edge to leave. After that the dimension lives
// on the stored arc alone.
void CDimensionRadial::DropEdge() {
  if (arcEdge_ == nullptr) return;
  GetArc();
  DetachReferences();
  NotifyChanged(true);
  arcEdge_ = nullptr;
  AttachReferences();
}

// A dimension with an edge joins the set only if that edge is already in it, so the edge has to be
// collected first. Without an edge nothing holds it back. False also means that it was in the set
// before.
bool CDimensionRadial::CollectForErase(CEntitySet* set) {
  if (set == nullptr || set->Contains(this)) return false;
  if (arcEdge_ != nullptr && !set->Contains(arcEdge_)) return false;
  return set->Insert(this);
}

// Code 2 drops the edge whatever the data holds. With code 5 the data is read as the edge's curve,
// and the edge is kept only if that curve is an arc; a null curve drops it too.
void CDimensionRadial::OnReferenceEvent(int code, CEntity* referenced, void* data) {
  if (referenced == nullptr || referenced != arcEdge_) return;
  const auto* curve = static_cast<CCurve*>(data);
  if (code == 2 || (code == 5 && (curve == nullptr || curve->AsArcCurve() == nullptr))) DropEdge();
}

// --- references ----------------------------------------------------------------------------------------

bool CDimensionRadial::ReferencesEntity(CEntity* entity) const {
  return entity != nullptr && entity == arcEdge_;
}

void CDimensionRadial::CollectReferencedEntities(CEntitySet* set, bool include) {
  if (set != nullptr && include && arcEdge_ != nullptr) set->Insert(arcEdge_);
}

// A null replacement, or one that is no edge, ends the association through DropEdge, so the
// dimension goes on showing the last arc.
void CDimensionRadial::ReplaceReferencedEntity(CEntity* oldEntity, CEntity* newEntity) {
  if (oldEntity == nullptr || oldEntity != arcEdge_) return;
  if (newEntity != nullptr && newEntity->IsKindOf(&CEdge::classCEdge))
    arcEdge_ = static_cast<CEdge*>(newEntity);
  else
    DropEdge();
}

// Acts when the edge lies outside the set. With markOnly the edge stays in use and only the next
// Serialize writes the dimension as if it had none; otherwise the edge is dropped at once.
void CDimensionRadial::DetachFromSet(CEntitySet* set, bool markOnly) {
  if (set == nullptr || arcEdge_ == nullptr || set->Contains(arcEdge_)) return;
  if (markOnly) {
    GetArc();
    detachOnWrite_ = true;
  } else {
    DropEdge();
  }
}

// The test is the reverse of the one in DetachFromSet: here an edge inside the set is the one to
// let go.
void CDimensionRadial::DetachErasedReferences(CEntitySet* set, const std::map<CEntity*, CEntity*>& /*map*/) {
  if (set != nullptr && arcEdge_ != nullptr && set->Contains(arcEdge_)) DropEdge();
}

// Having an edge is not enough: the edge must currently yield an arc curve.
bool CDimensionRadial::IsAssociated() const { return GetArcCurve() != nullptr; }

// --- fields --------------------------------------------------------------------------------------------

CArcCurve* CDimensionRadial::GetArcCurve() const { return arcEdge_ != nullptr ? arcEdge_->GetArcCurve() : nullptr; }

// Although const, this updates the mutable arc_. If there is no edge, or its curve is no arc, the
// copy from the last successful read is returned.
CArc3d CDimensionRadial::GetArc() const {
  if (const CArcCurve* curve = GetArcCurve()) arc_ = curve->GetArc();
  return arc_;
}

void CDimensionRadial::SetArcEdge(CEdge* edge) {
  if (edge == arcEdge_) return;
  DetachReferences();
  NotifyChanged(true);
  arcEdge_ = edge;
  AttachReferences();
  // Runs after the new pointer is set, so that arc_ takes the new edge's arc. With a null edge it
  // leaves the last copy in place.
  GetArc();
}

void CDimensionRadial::ClearArcEdge() { DropEdge(); }

void CDimensionRadial::SetArc(const CArc3d& arc) {
  NotifyChanged(true);
  // This lasts only while no edge supplies an arc curve; otherwise the next GetArc overwrites it.
  arc_ = arc;
}

void CDimensionRadial::SetIsDiameter(bool value) {
  // An unchanged value returns before NotifyChanged, so setting the same value again announces
  // nothing. The two leader setters below work the same way, with an exact comparison.
  if (value == isDiameter_) return;
  NotifyChanged(true);
  isDiameter_ = value;
}

void CDimensionRadial::SetLeaderPosParam(double value) {
  if (value == leaderPosParam_) return;
  NotifyChanged(true);
  leaderPosParam_ = value;
}

void CDimensionRadial::SetLeaderPosRatio(double value) {
  if (value == leaderPosRatio_) return;
  NotifyChanged(true);
  leaderPosRatio_ = value;
}

void CDimensionRadial::SetLeaderPoint(const CPoint3d& point, bool byRatio, bool keepOutside) {
  const CArc3d arc = GetArc();
  const double distance = point.Distance(arc.center);
  // A measured ratio is the distance from the centre over the radius, and stays 0 for an arc
  // without radius, which avoids the division.
  double ratio = 0.0;
  if (!byRatio)
    ratio = arc.radius > 0.0 ? distance / arc.radius : 0.0;
  else
    ratio = isDiameter_ ? 0.0 : 1.5;
  // Outside the arc the ratio is traded for a fixed gap, stored as a negative number. With radius
  // 10 and a point 14 from the centre, 1.4 becomes -4, which ComputeRadialPoints reads back as 10
  // + 4.
  if (!keepOutside && ratio >= 1.0) ratio = -(distance - arc.radius);
  SetLeaderPosParam(arc.AngleOf(point));
  SetLeaderPosRatio(ratio);
}

// --- geometry ------------------------------------------------------------------------------------------

CDimensionRadial::Points CDimensionRadial::ComputeRadialPoints() const {
  const CArc3d arc = GetArc();
  const CPoint3d& c = arc.center;
  const double r = arc.radius;
  const double a0 = arc.startAngle;
  const double a1 = arc.endAngle;
  const double g = leaderPosParam_;
  const double k = leaderPosRatio_;
  CVector3d u = arc.PointAt(g) - c;
  u.Normalize();
  Points points;
  // The sign of k selects its unit: from 0 up it multiplies the radius, below 0 its size is a
  // length added to the radius. With radius 10, both 1.4 and -4 put the leader 14 from the centre;
  // if the radius grows to 20, they give 28 and 24.
  points.p[0] = k < 0.0 ? c + u * (r + std::fabs(k)) : c + u * (r * k);
  points.p[1] = c + u * r;
  points.p[2] = c - u * r;
  // The tips on the line through the leader's angle are kept for a diameter, for a closed arc and
  // for a leader angle not past the arc's end.
  if (isDiameter_ || arc.IsClosed(true) || g < a1 + kTolerance) return points;

  // The leader lies beyond the arc's end: the arrow goes where the arc is.
  if (a1 > kPi - kTolerance || (g >= a0 + kPi - kTolerance && g <= a1 + kPi + kTolerance)) {
    // The opposite point lies on the arc, so the tips trade places and the leader line runs
    // through the centre. For an arc from 0 to 1 radian and a leader at 3.5, the opposite angle is
    // about 0.36, which is on the arc.
    points.p[1] = c - u * r;
    points.p[2] = c + u * r;
  } else {
    // Here neither the leader's angle nor its opposite meets the arc, so the arrow has to settle
    // on one of the arc's ends. q0 and q1 are the points facing those ends across the centre.
    const CPoint3d e0 = arc.GetStartPoint();
    const CPoint3d e1 = arc.GetEndPoint();
    const CPoint3d q0 = arc.PointAt(a0 + kPi);
    const CPoint3d q1 = arc.PointAt(a1 + kPi);
    // The cross product lies in the arc's plane, at right angles to the chord between the ends, so
    // the sign of s tells on which side of the chord's direction the leader lies.
    CVector3d n = DimensionRadialAsVector(arc.plane.GetNormal()).Cross(e0 - e1);
    n.Normalize();
    const CVector3d toLeader = points.p[0] - c;
    const double s = n.x * toLeader.x + n.y * toLeader.y + n.z * toLeader.z;
    // For a unit arc from 0 to a quarter turn, a leader at 2 radians gives s of about 0.35 and
    // picks the end point. At 3 radians s is about -0.6 and the start point is picked, reached
    // through the centre. Past half a turn from the start the test is reversed.
    const bool towardEnd = g <= a0 + kPi - kTolerance ? s > 0.0 : s <= 0.0;
    points.p[1] = towardEnd ? e1 : e0;
    points.p[2] = towardEnd ? q1 : q0;
    CVector3d along = points.p[1] - c;
    if (along.Normalize()) {
      const CVector3d d = points.p[0] - c;
      // The leader is projected onto the line through the centre and the chosen end, to keep the
      // leader line radial. The projection may be negative, which puts the leader on the far side
      // of the centre. If the end coincides with the centre there is no direction and the leader
      // stays.
      points.p[0] = c + along * (d.x * along.x + d.y * along.y + d.z * along.z);
    }
  }
  return points;
}

CDimensionRadial::TextPoint CDimensionRadial::ComputeRadialTextPoint(IDesignView* view, const Points& points) {
  TextPoint out;
  out.point = points.p[0];
  const double k = leaderPosRatio_;
  // Between the centre and the arc a diameter's text sits on the dimension line itself, with the
  // centred defaults and no leader.
  if (isDiameter_ && k >= 0.0 && k <= 1.0) return out;
  out.leader = true;
  IModelView* modelView = DimensionRadialModelViewOf(view);
  // Side 0 is used when the leader point is level with the arrow tip or right of it on screen,
  // side 2 when it is left. They give anchors 3 and 5, either side of the default 4. Without a
  // model view side 0 stands.
  int a = 0;
  if (modelView != nullptr)
    a = modelView->ProjectToScreen(points.p[0]).x >= modelView->ProjectToScreen(points.p[1]).x ? 0 : 2;
  out.anchor = a + 3;
  out.alignment = a;
  const CViewDefinition* definition = modelView != nullptr ? modelView->GetViewDefinition() : nullptr;
  IDrawingBase* base = DimensionRadialBaseOf(view);
  if (definition == nullptr) return out;
  CVector3d right = DimensionRadialAsVector(definition->GetXAxis());
  // The view's axis is brought into the coordinates the arc is given in, so that it can be
  // combined with the arc's normal.
  if (base != nullptr) right = base->GetInverseTransform().TransformVector(right);
  if (a == 2) right = right * -1.0;
  const CVector3d n = DimensionRadialAsVector(GetArc().plane.GetNormal());
  const CVector3d side = n.Cross(right);
  if (!side.IsValid()) return out;
  // Crossing twice with the normal leaves the part of the screen direction that lies in the arc's
  // plane. The text then moves one text height along it, away from the tip. If the direction is
  // parallel to the normal nothing is left, and the text stays at the leader point.
  CVector3d inPlane = side.Cross(n);
  if (!inPlane.Normalize()) return out;
  out.point = points.p[0] + inPlane * GetTextHeight(view, points.p[0]);
  return out;
}

CPlane3d CDimensionRadial::GetPlane() const { return GetArc().plane; }

CPoint3d CDimensionRadial::GetReferencePoint() const { return GetArc().center; }

void CDimensionRadial::ExtendBounds(const CTransform& transform, CBoundingBox3d& box) {
  const Points points = ComputeRadialPoints();
  // The opposite tip counts only for a diameter, as a radius does not draw to it. The text is not
  // part of these bounds.
  for (int i = 0; i < (isDiameter_ ? 3 : 2); ++i) box.Add(transform.TransformPoint(points.p[i]));
}

// --- measuring and drawing ------------------------------------------------------------------------------

mirova_ustring CDimensionRadial::GetMeasuredText(IDesignView* view) {
  const CArc3d arc = GetArc();
  IDrawingBase* base = DimensionRadialBaseOf(view);
  // Without a drawing base the arc is measured unscaled. With scale factors 2, 2, 1 a radius of 5
  // reads as 10 if the normal is along z, but as a question mark if it is along x, since the
  // circle would then become an ellipse.
  const CVector3d scale = base != nullptr ? base->GetTransform().GetScaleFactors() : CVector3d(1.0, 1.0, 1.0);
  const double sx = scale.x;
  const double sy = scale.y;
  const double sz = scale.z;
  // An arc stays a circle only where its plane is scaled alike in both of
  // its directions; the normal may point either way.
  const CUnitVector3d n = arc.plane.GetNormal();
  double radius = 0.0;
  if (Agree(sx, sy) && Agree(sy, sz))
    radius = arc.radius * sx;
  else if (Agree(sx, sy) && n.IsParallelTo(CUnitVector3d(0.0, 0.0, 1.0)))
    radius = arc.radius * sx;
  else if (Agree(sx, sz) && n.IsParallelTo(CUnitVector3d(0.0, 1.0, 0.0)))
    radius = arc.radius * sx;
  else if (Agree(sy, sz) && n.IsParallelTo(CUnitVector3d(1.0, 0.0, 0.0)))
    radius = arc.radius * sy;
  else
    return u"?";
  mirova_ustring text = LengthFormatterFromModel(GetModel()).FormatLength(isDiameter_ ? 2.0 * radius : radius);
  const CDimensionStyle* style = GetStyle();
  // The leading mark from the formatter survives only if the style asks for non-associated
  // dimensions to be highlighted; having no style removes it too.
  if (style == nullptr || !style->GetHighlightNonAssoc()) text.TrimLeft(u"~ ");
  if (style != nullptr && style->GetShowRadialDiamPrefix()) {
    mirova_ustring prefix = isDiameter_ ? mirova::utils::GetString("DIA ")
                                        : mirova::utils::GetString("Radius unit string (short)", "R");
    prefix += text;
    text = prefix;
  }
  return text;
}

int32_t CDimensionRadial::GetScreenSize(IDesignView* view) {
  IModelView* modelView = DimensionRadialModelViewOf(view);
  if (modelView == nullptr) return 0;
  const CArc3d arc = GetArc();
  const double pixel = modelView->ScaledPixelsToModel(1.0, arc.center);
  // Written as a negated comparison so that a NaN pixel size is turned away along with zero and
  // negative ones. With a radius of 50 and 0.5 model units to the pixel, the result is 100, or 200
  // for a diameter.
  if (!(pixel > 0.0)) return 0;
  return static_cast<int32_t>((isDiameter_ ? 2.0 * arc.radius : arc.radius) / pixel);
}

void CDimensionRadial::GetTextPlacement(IDesignView* view, CPoint3d& point, int32_t& anchor, int32_t& alignment) {
  const TextPoint text = ComputeRadialTextPoint(view, ComputeRadialPoints());
  point = text.point;
  anchor = text.anchor;
  alignment = text.alignment;
}

void CDimensionRadial::DrawGeometry(ITextDrawingHelper* helper, IDesignView* view, bool solid) {
  IModelView* modelView = DimensionRadialModelViewOf(view);
  IDrawingBase* base = DimensionRadialBaseOf(view);
  if (helper == nullptr || modelView == nullptr) return;
  const Points points = ComputeRadialPoints();
  const CPoint3d* p = points.p;
  // One tip hidden by the section hides the whole dimension. The opposite tip matters only for a
  // diameter, and the leader point is not tested.
  if (modelView->IsCutAwayBySection(p[1]) || (isDiameter_ && modelView->IsCutAwayBySection(p[2]))) return;

  bool overridden = false;
  const mirova_ustring text = GetDisplayText(view, overridden);
  const CColor color = GetTextOverrideColor(overridden);
  const TextPoint placed = ComputeRadialTextPoint(view, points);
  const CPlane3d plane = GetArc().plane;
  CQdFont* font = GetFont();
  if (isDiameter_) {
    // The line is broken around the text except in display mode 3, where it is drawn through.
    if (modelView->GetDisplayMode() != 3)
      DrawLineAroundText(helper, view, p[1], p[2], placed.point, font, text, placed.anchor, Is3dText());
    else
      DrawLine(helper, view, p[1], p[2]);
    DrawArrow(helper, view, plane, p[1], p[2] - p[1]);
    DrawArrow(helper, view, plane, p[2], p[1] - p[2]);
    // With an outside leader two more segments join the tip to the leader point and the leader
    // point to the text.
    if (placed.leader) {
      DimensionRadialDrawSegment(helper, p[0], p[1]);
      DimensionRadialDrawSegment(helper, p[0], placed.point);
    }
  } else {
    DimensionRadialDrawSegment(helper, p[0], p[1]);
    DrawArrow(helper, view, plane, p[1], p[0] - p[1]);
    if (placed.leader) DimensionRadialDrawSegment(helper, p[0], placed.point);
  }
  if (font == nullptr) return;
  // A packed value of zero stands for no override, and the helper then gets a null colour.
  const CColor* textColor = color.GetPacked() != 0 ? &color : nullptr;
  if (Is3dText() && base != nullptr) {
    // The text lies in the arc's plane, at the origin of a frame of its own.
    base->PushTransform(CTransform(placed.point, plane.GetNormal()), true);
    // Inside the pushed frame the text's plane is z = 0 and its position the origin, which is why
    // the call below passes a default point instead of placed.point.
    const CPlane3d own(0.0, 0.0, 1.0, 0.0);
    helper->DrawText(modelView, font, CPoint3d(), text, placed.anchor, placed.alignment, textColor, !solid, solid,
                     !Is3dText(), &own, IsAlwaysReadable(), GetTextCache());
    // Has to match the push above, or later drawing would stay in the text's frame.
    base->PopTransform(true);
  } else {
    helper->DrawText(modelView, font, placed.point, text, placed.anchor, placed.alignment, textColor, !solid, solid,
                     !Is3dText(), &plane, IsAlwaysReadable(), GetTextCache());
  }
}

// --- picking and moving ------------------------------------------------------------------------------------

int CDimensionRadial::Pick(IPickHelper* picker, int /*mode*/) {
  // The results are 0 for a miss or an element the picker refuses, 1 for a hit on a line and 2 for
  // a dimension cut away by the section; otherwise the font's own text pick decides.
  if (picker == nullptr || !picker->AcceptsElement(this)) return 0;
  const Points points = ComputeRadialPoints();
  const CPoint3d* p = points.p;
  if (picker->IsCutAwayBySection(p[1]) || (isDiameter_ && picker->IsCutAwayBySection(p[2]))) return 2;
  IDesignView* view = picker->GetView();
  auto pickText = [&]() -> int {
    CQdFont* font = GetFont();
    if (font == nullptr) return 0;
    bool overridden = false;
    const mirova_ustring text = GetDisplayText(view, overridden);
    const TextPoint at = ComputeRadialTextPoint(view, points);
    return font->PickText(picker, this, at.point, text, at.anchor, at.alignment, !Is3dText(), IsAlwaysReadable(),
                          false);
  };
  picker->SetAnnotationState(true);
  int result = 0;
  const int pickMode = picker->GetPickKind();
  // In these two kinds touching one line is enough, and the text is tried only if the lines miss.
  // In the others every point in use must pass before the text is asked.
  if (pickMode == 1 || pickMode == 3) {
    if (picker->TestSegment(p[0], p[1]) == 1 || (isDiameter_ && picker->TestSegment(p[1], p[2]) == 1))
      result = 1;
    else
      result = pickText();
  } else {
    bool inside = true;
    for (int i = 0; i < (isDiameter_ ? 3 : 2); ++i)
      if (picker->TestPoint(p[i]) != 1) inside = false;
    result = inside ? pickText() : 0;
  }
  // Every path after the state was switched on comes through here, so keep early returns out of
  // the part between.
  picker->SetAnnotationState(false);
  return result;
}

void CDimensionRadial::TransformWithMode(const CTransform& transform, int /*mode*/, int kind) {
  if (transform.IsIdentity()) return;
  // Taken before arc_ is transformed, because the leader is derived from the arc and would
  // otherwise be moved twice in the kind 2 case.
  const CPoint3d leader = ComputeRadialPoints().p[0];
  if (arcEdge_ == nullptr) {
    NotifyChanged(true);
    arc_.Transform(transform);
  }
  // For other kinds the angle and ratio are kept, and the leader simply follows the arc.
  if (kind != 2) return;
  const CArc3d arc = GetArc();
  const CPoint3d moved = transform.TransformPoint(leader);
  const double e = moved.Distance(arc.center);
  double ratio = arc.radius > 0.0 ? e / arc.radius : 0.0;
  // A leader stored as a gap stays a gap. Without an edge, doubling an arc of radius 10 with ratio
  // -4 about its centre moves the leader from 14 to 28; against the new radius of 20 that is
  // stored as -8. A positive 1.4 would stay 1.4.
  if (leaderPosRatio_ <= 0.0 && ratio >= 1.0) ratio = -(e - arc.radius);
  SetLeaderPosParam(arc.AngleOf(moved));
  SetLeaderPosRatio(ratio);
}

// --- storage and checks --------------------------------------------------------------------------------------

void CDimensionRadial::Serialize(CArchive& archive) {
  CDimension::Serialize(archive);
  if (archive.IsStoring()) {
    CEdge* edge = detachOnWrite_ ? nullptr : arcEdge_;
    CArc3d arc = GetArc();
    archive.WriteObject(edge);
    archive << leaderPosParam_ << leaderPosRatio_ << isDiameter_;
    // The arc is written only when no edge is, and reading relies on the same condition. GetArc
    // has refreshed it just before, so a detached record holds the current shape.
    if (edge == nullptr) mirova::mfc::SerializeArc3d(archive, arc, true);
    // The mark from DetachFromSet serves one write only.
    detachOnWrite_ = false;
    return;
  }
  // Reading goes into locals first, so a failure part way leaves this class's own fields as they
  // were.
  CEdge* edge = nullptr;
  bool fresh = false;
  double param = 0.0;
  double ratio = 0.0;
  bool diameter = false;
  CArc3d arc = arc_;
  try {
    edge = static_cast<CEdge*>(archive.ReadObject(&CEdge::classCEdge));
    // Tells an edge created by this read from one the archive had already delivered. Only a new
    // one without a parent is erased on failure; others belong elsewhere.
    fresh = edge != nullptr && !archive.LastReadWasReference();
    archive >> param >> ratio >> diameter;
    if (edge == nullptr) mirova::mfc::SerializeArc3d(archive, arc, GetClassVersion(&classCDimensionRadial) > 1);
  } catch (...) {
    if (fresh && edge->GetParent() == nullptr) edge->Erase();
    throw;
  }
  arcEdge_ = edge;
  arc_ = arc;
  leaderPosParam_ = param;
  leaderPosRatio_ = ratio;
  isDiameter_ = diameter;
  // The edge's own arc replaces the stored copy now that the pointer is set; a record without an
  // edge keeps the arc it just read.
  GetArc();
  AttachReferences();
}

int CDimensionRadial::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCDimensionRadial, context, result)) return result;
    result = CDimension::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    if (arcEdge_ != nullptr && !arcEdge_->IsKindOf(&CEdge::classCEdge)) {
      ValidityLog::AppendMessage("The arc edge for %s is not valid\n", GetDisplayName());
      ValidityNumbering::Report(arcEdge_, ValidityResult::kFatal, context);
      return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
    }
    // The map is looked up only when a context is given. Without one it stays null and the back
    // reference check below is skipped.
    CBackReferenceMap* map = nullptr;
    if (context != nullptr) {
      CVellomarModel* model = GetModel();
      if (model == nullptr) {
        ValidityLog::AppendMessage("The model pointer (accessed from %s) is not valid\n", GetDisplayName());
        return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
      }
      map = model->GetBackReferenceMap();
      if (map == nullptr) {
        ValidityLog::AppendMessage("The back reference manager (accessed from %s) is not valid \n", GetDisplayName());
        return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
      }
    }
    // The back reference and the leader values are not checked in the after-load mode.
    if (mode != ValidityMode::kAfterLoad) {
      if (map != nullptr && map->IsEnabled() && arcEdge_ != nullptr && !map->HasReferences(arcEdge_, this)) {
        ValidityLog::AppendMessage("The back reference to the arc edge for %s is not valid", GetDisplayName());
        // The missing back reference is handed over as a repair action; the mode and result passed
        // along let RepairOrMark choose between running it and marking the result.
        ValidityCheck::RepairOrMark(mode, result, [&] {
          NotifyChanged(true);
          map->AddBackReference(arcEdge_, this);
        });
      }
      // The leader point is computed from both values, so one that is not finite would spoil
      // drawing, picking and bounds alike.
      if (!std::isfinite(leaderPosParam_) || !std::isfinite(leaderPosRatio_)) {
        ValidityLog::AppendMessage("The ratio value for %s is not valid\n", GetDisplayName());
        result = std::max(result, ValidityResult::kUnusable);
      }
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}
