// Where a text's leader and label stand in a view, and how it bounds, moves,
// hides, draws and picks itself.
#include <cmath>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/utils/gl/drawing_helper.h"
#include "model/components/component_instance.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/core/text_drawing_helper.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/dimension.h"
#include "model/styles/qd_font.h"
#include "model/styles/text.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;

namespace {

// OpenGL's values for the one-pixel depth read-back.
constexpr uint32_t kFrontBuffer = 0x0404;
constexpr uint32_t kDepthComponent = 0x1902;
constexpr uint32_t kFloat = 0x1406;
// Bits 0011 repeated: two pixels drawn, two skipped.
constexpr uint16_t kDashed = 0x3333;
// With all sixteen bits set the line is unbroken; Draw sets this again after a dashed text.
constexpr uint16_t kSolid = 0xFFFF;

IModelView* TextDrawingModelViewOf(IDesignView* view) { return view != nullptr ? view->GetModelView() : nullptr; }

const CViewDefinition* TextDrawingDefinitionOf(IDesignView* view) {
  IModelView* modelView = TextDrawingModelViewOf(view);
  return modelView != nullptr ? modelView->GetViewDefinition() : nullptr;
}

IDrawingBase* TextDrawingBaseOf(IDesignView* view) {
  IModelView* modelView = TextDrawingModelViewOf(view);
  return modelView;
}

// Takes the points of the text's own frame to the space the camera is described in. Without a view
// it is a default transform, so callers need no null test of their own.
CTransform CurrentTransform(IDesignView* view) {
  const IDrawingBase* base = TextDrawingBaseOf(view);
  return base != nullptr ? base->GetTransform() : CTransform();
}

CTransform CurrentInverse(IDesignView* view) {
  const IDrawingBase* base = TextDrawingBaseOf(view);
  return base != nullptr ? base->GetInverseTransform() : CTransform();
}

double TextDrawingDot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CVector3d TextDrawingAsVector(const CUnitVector3d& u) { return {u.x, u.y, u.z}; }
double TextDrawingLength(const CVector3d& v) { return std::sqrt(TextDrawingDot(v, v)); }

// The closest point of the segment to the line.
CPoint3d ClosestOnSegment(const CPoint3d& a, const CPoint3d& b, const CLine3d& line) {
  // Minimises the distance between a + u * s and the endless line, then limits s to the segment.
  // For a = (0,0,0), b = (4,0,0) and a line through (1,0,10) along (0,0,-1), s = (0 * 10 - 1 * -4)
  // / 16 = 0.25, which gives (1,0,0).
  const CVector3d u = b - a;
  const CVector3d d = TextDrawingAsVector(line.direction);
  const CVector3d w = a - line.origin;
  const double uu = TextDrawingDot(u, u);
  // A segment of almost no length has no usable direction, and its uu would make the denominator
  // vanish.
  if (uu < kTolerance * kTolerance) return a;
  const double ud = TextDrawingDot(u, d);
  const double dd = TextDrawingDot(d, d);
  const double denominator = uu * dd - ud * ud;
  double s = 0.0;
  // For a line parallel to the segment the denominator is near zero and every s is equally close,
  // so s stays 0 and the start point is returned.
  if (std::fabs(denominator) > 1e-12) s = (ud * TextDrawingDot(d, w) - dd * TextDrawingDot(u, w)) / denominator;
  s = std::fmin(1.0, std::fmax(0.0, s));
  return a + u * s;
}

}  // namespace

// --- leader vectors and text points --------------------------------------------------------

CPoint3d CText::GetAnchorPosition() { return anchor_.GetPosition(); }

// Only the view-based kind needs the view. Without a view definition its vector is zero, so the
// leader's end falls on the anchor.
CVector3d CText::GetModelLeaderVec(IDesignView* view) const {
  if (leaderType_ == kModelLeader) return leaderVec_;
  if (leaderType_ != kViewBasedLeader) return {};
  const CViewDefinition* definition = TextDrawingDefinitionOf(view);
  if (definition == nullptr) return {};
  // leaderVec_ holds amounts along the camera's axes here and its z is not used. The axes are in
  // world space, hence the inverse transform before the vector may be added to the anchor.
  const CVector3d world =
      TextDrawingAsVector(definition->GetXAxis()) * leaderVec_.x + TextDrawingAsVector(definition->GetYAxis()) * leaderVec_.y;
  return CurrentInverse(view).TransformVector(world);
}

// The reverse of GetModelLeaderVec: anchor and end go to world space, the end is brought to the
// anchor's depth, and the offset is measured along the camera's two axes.
CVector3d CText::GetScreenLeaderVec(IDesignView* view, const CVector3d& vector) {
  const CViewDefinition* definition = TextDrawingDefinitionOf(view);
  if (definition == nullptr) return {};
  const CTransform toModel = CurrentTransform(view);
  const CPoint3d anchor = anchor_.GetPosition();
  const CPoint3d p = toModel.TransformPoint(anchor);
  CPoint3d q = toModel.TransformPoint(anchor + vector);
  const CCamera& camera = definition->GetCamera();
  const CVector3d c = TextDrawingAsVector(camera.GetDirection());
  // Onto the plane through p facing the viewer: along the view direction,
  // or in perspective along the ray from the eye.
  if (camera.Perspective) {
    // The ray is scaled until its depth equals the anchor's. With the anchor at depth 10 and the
    // end at depth 20, 4 units to the side, the factor is 0.5 and the offset on screen becomes 2.
    const CVector3d ray = q - camera.Eye;
    const double along = TextDrawingDot(ray, c);
    // A ray at right angles to the view direction never meets the plane; the end is then left
    // where it is rather than divided by almost zero.
    if (std::fabs(along) > 1e-12) q = camera.Eye + ray * (TextDrawingDot(p - camera.Eye, c) / along);
  } else {
    // Taking away the part of the offset along the view direction leaves only what is seen from
    // the camera.
    q = q - c * TextDrawingDot(q - p, c);
  }
  const CVector3d offset = q - p;
  return {TextDrawingDot(offset, TextDrawingAsVector(definition->GetXAxis())), TextDrawingDot(offset, TextDrawingAsVector(definition->GetYAxis())), 0.0};
}

CPoint3d CText::GetLeaderEnd(IDesignView* view) { return anchor_.GetPosition() + GetModelLeaderVec(view); }

// Drawing, picking and the depth range all take their points from here, so that they agree on
// where the label stands. Points are in the text's own frame, not in world space.
CText::TextPoints CText::ComputeTextPoints(IDesignView* view) {
  TextPoints out;
  CPoint3d* p = out.points;
  p[0] = anchor_.GetPosition();
  p[1] = HasLeader() ? GetLeaderEnd(view) : CPoint3d();
  // Defaults for the early return: without a view definition there is no short leader and the text
  // starts at the leader's end.
  p[2] = p[3] = p[1];
  const CViewDefinition* definition = TextDrawingDefinitionOf(view);
  if (definition == nullptr) return out;
  out.anchorCode = CQdFont::kFirstLineLeft;
  out.alignment = 0;
  if (HasLeader()) {
    // With no leader vector there is no side to choose, so all four points fall together on the
    // anchor.
    if (TextDrawingLength(leaderVec_) < kTolerance) {
      p[1] = p[2] = p[3] = p[0];
      return out;
    }
    // The side is chosen by how the leader looks on screen, so a model leader may change sides as
    // the camera turns.
    const CVector3d v = leaderType_ == kViewBasedLeader ? leaderVec_ : GetScreenLeaderVec(view, leaderVec_);
    CVector3d e;
    // A model leader pointing straight at the viewer has no length on screen. Then e stays zero
    // and the text starts at the leader's end, anchored left.
    if (TextDrawingLength(v) >= kTolerance) {
      // An extension direction of 1 forces right and 2 forces left; any other value follows the
      // leader. With v.x = -2 and direction 0 the text goes left, is anchored by its right side
      // and gets alignment 2, so that it grows away from the leader.
      const bool right = leaderExtDirection_ == 1 || (leaderExtDirection_ != 2 && v.x >= 0.0);
      out.anchorCode = right ? CQdFont::kFirstLineLeft : CQdFont::kFirstLineRight;
      out.alignment = right ? 0 : 2;
      IModelView* modelView = TextDrawingModelViewOf(view);
      const CQdFont* font = GetFont();
      double height = 0.0;
      if (font != nullptr && modelView != nullptr)
        height = font->GetPixelHeight(modelView, p[1]) * modelView->ScaledPixelsToModel(1.0, p[1]);
      // The short leader is as long as the font is high at the leader's end: 16 pixels at 0.25
      // model units each give 4. Without a font the height is 0 and the short leader vanishes.
      const CVector3d side = TextDrawingAsVector(definition->GetXAxis()) * (right ? height : -height);
      e = CurrentInverse(view).TransformVector(side);
    }
    p[2] = p[1] + e;
    // The extra half leaves a gap between line and text: with a height of 4 the line ends 4 units
    // from p[1] and the text starts at 6.
    p[3] = p[1] + e * 1.5;
    return out;
  }
  // A screen text has a single place, so all four points are the same and callers can read p[3]
  // for either kind.
  const CPoint3d position = WindowToScreenTextPoint(view, GetOffsetsWindowPoint(view));
  p[0] = p[1] = p[2] = p[3] = position;
  return out;
}

CPoint3d CText::GetTextPoint(IDesignView* view) { return ComputeTextPoints(view).points[3]; }

CPoint3d CText::GetOffsetsWindowPoint(IDesignView* view) const {
  const CViewDefinition* definition = TextDrawingDefinitionOf(view);
  if (definition == nullptr) return {};
  // Offsets are fractions of the viewport, cut to whole pixels: 0.5 of a width of 801 gives 400.
  return {std::trunc(xOffset_ * definition->GetViewportWidth()), std::trunc(yOffset_ * definition->GetViewportHeight()),
          0.0};
}

CPoint3d CText::WindowToScreenTextPoint(IDesignView* view, const CPoint3d& window) const {
  const CViewDefinition* definition = TextDrawingDefinitionOf(view);
  if (definition == nullptr) return window;
  const double nearPlane = definition->GetNearPlane();
  const bool inFront = definition->GetDepthMin() <= nearPlane - kTolerance;
  CPoint3d model;
  // The direct way back from the window to world space is tried first; when it is ruled out or
  // fails, the code below intersects with a plane facing the viewer instead.
  if (inFront && definition->ScreenToModel(CPoint3d(window.x, window.y, 0.1), model))
    return CurrentInverse(view).TransformPoint(model);
  const CCamera& camera = definition->GetCamera();
  // The substitute plane stands on the camera's axis at the near plane, or at the smallest depth
  // when that is not in front of the near plane.
  const double distance = inFront ? nearPlane : definition->GetDepthMin();
  const CPoint3d through = camera.Eye + TextDrawingAsVector(camera.GetDirection()) * distance;
  // If this fails too, the point on the camera's axis is used, so the caller still gets a place in
  // front of the eye.
  if (!definition->ProjectScreenPointToViewPlane(static_cast<int>(window.x), static_cast<int>(window.y), through,
                                                 model))
    model = through;
  return CurrentInverse(view).TransformPoint(model);
}

CPoint3d CText::ProjectAnchorToViewPlane(IDesignView* view, const CPoint3d& window) {
  const CPoint3d anchor = anchor_.GetPosition();
  const CViewDefinition* definition = TextDrawingDefinitionOf(view);
  if (definition == nullptr) return anchor;
  CPoint3d onPlane;
  // The view definition works in world space: the anchor goes in through the current transform and
  // the hit comes back through its inverse.
  if (!definition->ProjectScreenPointToViewPlane(static_cast<int>(window.x), static_cast<int>(window.y),
                                                 CurrentTransform(view).TransformPoint(anchor), onPlane))
    return anchor;
  return CurrentInverse(view).TransformPoint(onPlane);
}

bool CText::ModelToWindow(IDesignView* view, const CPoint3d& point, int& x, int& y) {
  IModelView* modelView = TextDrawingModelViewOf(view);
  // x and y are left untouched on failure, so callers must test the result before using them.
  if (modelView == nullptr || modelView->GetViewDefinition() == nullptr) return false;
  const CPoint3d window = modelView->ProjectToScreen(point);
  x = static_cast<int>(window.x);
  y = static_cast<int>(window.y);
  return true;
}

CVector3d CText::WindowOffsetToModelVector(IDesignView* view, double dx, double dy) {
  IModelView* modelView = TextDrawingModelViewOf(view);
  const CViewDefinition* definition = TextDrawingDefinitionOf(view);
  if (modelView == nullptr || definition == nullptr) return {};
  const CPoint3d anchor = anchor_.GetPosition();
  const CPoint3d window = modelView->ProjectToScreen(anchor);
  CPoint3d moved;
  const CPoint3d anchorWorld = CurrentTransform(view).TransformPoint(anchor);
  // The plane passes through the anchor, so the moved point keeps the anchor's depth and the
  // difference lies in the view plane. The window position is cut to whole pixels first.
  if (!definition->ProjectScreenPointToViewPlane(static_cast<int>(window.x + dx), static_cast<int>(window.y + dy),
                                                 anchorWorld, moved))
    return {};
  return CurrentInverse(view).TransformVector(moved - anchorWorld);
}

CVector3d CText::ScreenToModelVector(IDesignView* view, double x, double y) const {
  const CViewDefinition* definition = TextDrawingDefinitionOf(view);
  if (definition == nullptr) return {};
  const CVector3d world = TextDrawingAsVector(definition->GetXAxis()) * x + TextDrawingAsVector(definition->GetYAxis()) * y;
  return CurrentInverse(view).TransformVector(world);
}

// --- bounds and moves ------------------------------------------------------------------------------

void CText::ExtendBounds(const CTransform& transform, CBoundingBox3d& box) {
  // A screen text has no place in the model and adds nothing, so the box from GetBounds may be
  // invalid; the overload without a transform tests for that.
  if (!HasLeader()) return;
  const CPoint3d anchor = anchor_.GetPosition();
  box.Add(transform.TransformPoint(anchor));
  // The end of a view-based leader depends on the camera, which is not known here, so such a text
  // is bounded by its anchor alone.
  if (leaderType_ == kModelLeader) box.Add(transform.TransformPoint(anchor + leaderVec_));
}

void CText::ExtendBounds(CBoundingBox3d& box) {
  const CBoundingBox3d own = GetBounds();
  if (own.IsValid()) box.Add(own);
}

CBoundingBox3d CText::GetBounds() {
  CBoundingBox3d box;
  ExtendBounds(CTransform(), box);
  return box;
}

CPoint3d CText::GetAnchorPositionBeforeMove() {
  // Geometry an anchor stands on may have moved already; its last computed
  // position is where the leader started.
  return anchor_.IsFreePoint() ? anchor_.GetPosition() : anchor_.GetCachedPosition();
}

void CText::MoveLeaderEnd(const CTransform& transform, const CPoint3d& before) {
  // For a model leader (1,0,0) at the origin and a move by (5,0,0), the end goes to (6,0,0). If
  // the anchor moved along, the vector stays (1,0,0); if it stayed behind, the vector becomes
  // (6,0,0).
  const CPoint3d end = transform.TransformPoint(before + leaderVec_);
  leaderVec_ = end - anchor_.GetPosition();
}

void CText::Transform(const CTransform& transform) {
  if (transform.IsIdentity()) return;
  NotifyChanged(true);
  // Must be read before the stored point is transformed: a free anchor would otherwise give its
  // new position and the leader's end would be moved from the wrong start.
  const CPoint3d before = GetAnchorPositionBeforeMove();
  anchor_.TransformStoredPoint(transform);
  if (HasLeader()) MoveLeaderEnd(transform, before);
}

void CText::TransformWithMode(const CTransform& transform, int kind, IDesignView* view) {
  if (transform.IsIdentity()) return;
  NotifyChanged(true);
  const CPoint3d before = GetAnchorPositionBeforeMove();
  anchor_.TransformStoredPoint(transform);
  if (kind == 2) {
    auto moveLeader = [&] { MoveLeaderEnd(transform, before); };
    if (leaderType_ == kModelLeader) {
      moveLeader();
    } else if (leaderType_ == kViewBasedLeader) {
      // Without a view there is no model form to move.
      SetLeaderType(kModelLeader, view);
      // The conversion did not take place. The anchor has been moved by now, and the leader keeps
      // its screen offset.
      if (leaderType_ != kModelLeader) return;
      moveLeader();
      SetLeaderType(kViewBasedLeader, view);
    }
    return;
  }
  if (leaderType_ == kModelLeader) {
    // For the other kinds the vector is transformed as a direction, without regard to where the
    // anchor was. A view-based leader keeps its offset unchanged.
    leaderVec_ = transform.TransformVector(leaderVec_);
  } else if (leaderType_ == kScreenText) {
    // The two fractions are moved as a point, so a shift of 0.1 in x takes an offset of 0.5 to
    // 0.6, a tenth of the viewport's width.
    const CPoint3d moved = transform.TransformPoint(CPoint3d(xOffset_, yOffset_, 0.0));
    xOffset_ = moved.x;
    yOffset_ = moved.y;
  }
}

// --- visibility --------------------------------------------------------------------------------------

bool CText::IsVisible(IDesignView* view) {
  // The tests run from cheap to costly; the depth read-back in PassesAnchorTest comes last.
  if (!CDrawingElement::IsVisible(view)) return false;
  IModelView* modelView = TextDrawingModelViewOf(view);
  const CViewDefinition* definition = TextDrawingDefinitionOf(view);
  const CPoint3d anchor = anchor_.GetPosition();
  // A leader starting at the eye itself has no direction to be seen in and cannot be projected
  // sensibly.
  if (definition != nullptr &&
      CurrentTransform(view).TransformPoint(anchor).Distance(definition->GetCamera().Eye) <= kTolerance)
    return false;
  const CRenderingOptions* options = modelView != nullptr ? modelView->GetRenderingOptions() : nullptr;
  if (options != nullptr && !options->GetDisplayText()) return false;

  CEntity* leaf = anchor_.GetLeaf();
  // An anchor without a drawable leaf has nothing whose visibility could hide the text, so only
  // the window and depth tests remain.
  if (leaf == nullptr || !leaf->IsDrawingElement()) return PassesAnchorTest(view);
  const CInstancePath& path = anchor_.GetFirstPath();
  // One hidden instance anywhere along the path hides the text, even when the leaf itself is
  // shown.
  for (int index = 0; index < path.GetInstanceCount(); ++index)
    if (CComponentInstance* instance = path.GetInstance(index))
      if (!instance->IsVisible(view)) return false;
  if (!static_cast<CDrawingElement*>(leaf)->IsVisible(view)) return false;
  if (leaderType_ == kViewBasedLeader && leaf->GetType() == EntityType::kFace && definition != nullptr) {
    // The side of the face the view sees must be the text's side.
    const CTransform toModel = CurrentTransform(view);
    const CVector3d normal = toModel.TransformVector(TextDrawingAsVector(anchor_.GetPlane().GetNormal()));
    const CCamera& camera = definition->GetCamera();
    // In perspective the line of sight differs from point to point, so it runs from the eye to the
    // anchor; in a parallel view it is the same everywhere.
    const CVector3d sight =
        camera.Perspective ? toModel.TransformPoint(anchor) - camera.Eye : TextDrawingAsVector(camera.GetDirection());
    // A normal running against the sight faces the viewer: normal (0,0,1) and sight (0,0,-1) give
    // -1, so the front is seen. Only the sign counts, so the normal need not have unit length.
    const bool frontSeen = TextDrawingDot(normal, sight) < 0.0;
    if (frontSeen != faceFront_) return false;
  }
  return PassesAnchorTest(view);
}

bool CText::PassesAnchorTest(IDesignView* view) {
  IModelView* modelView = TextDrawingModelViewOf(view);
  // Screen texts have no anchor to test, and display mode 4 skips the test altogether.
  if (modelView == nullptr || modelView->GetDisplayMode() == 4 || !HasLeader()) return true;
  const CViewDefinition* definition = modelView->GetViewDefinition();
  if (definition == nullptr) return true;
  const double width = definition->GetViewportWidth();
  const double height = definition->GetViewportHeight();
  auto inside = [&](const CPoint3d& window) {
    return window.x >= 0.0 && window.x <= width && window.y >= 0.0 && window.y <= height;
  };
  const CPoint3d anchor = anchor_.GetPosition();
  const CPoint3d window = modelView->ProjectToScreen(anchor);
  // This must precede the read-back, which needs a pixel within the viewport.
  if (!inside(window)) return false;
  if (displayLeader_ && !inside(modelView->ProjectToScreen(GetLeaderEnd(view)))) return false;
  // The depth test is left for anchors on geometry, and there for view-based leaders or model
  // leaders whose line is turned off.
  if (!modelView->HasDrawingContext() || (leaderType_ == kModelLeader && displayLeader_) || anchor_.IsFreePoint())
    return true;
  mirova::gl::IDrawingHelper* helper = modelView->GetDrawingHelper();
  if (helper == nullptr) return true;
  float depth = 1.0f;
  const int x = static_cast<int>(window.x);
  // OpenGL counts rows from the bottom, window points from the top.
  const int y = static_cast<int>(height) - static_cast<int>(window.y);
  helper->ReadPixels(kFrontBuffer, x, y, 1, 1, kDepthComponent, kFloat, &depth);
  const CCamera& camera = definition->GetCamera();
  const double seen = definition->WindowToDepth(depth);
  const double own = TextDrawingDot(CurrentTransform(view).TransformPoint(anchor) - camera.Eye, TextDrawingAsVector(camera.GetDirection()));
  // The text is hidden when something stands clearly in front of its anchor. The margin of a
  // hundredth of the depth range keeps the anchor's own surface from hiding it: with a range of
  // 100 and the anchor at depth 50, the seen depth must be below 49.
  return !(seen < own - (definition->GetFarPlane() - definition->GetNearPlane()) / 100.0);
}

// --- drawing -------------------------------------------------------------------------------------------

void CText::DrawAnnotation(IDesignView* view) {
  IModelView* modelView = TextDrawingModelViewOf(view);
  if (modelView == nullptr) return;
  ITextDrawingHelper* helper = modelView->GetTextDrawingHelper();
  // The view may draw in several passes; texts belong to the annotation pass only.
  if (helper == nullptr || (modelView->GetPassMask(this) & IModelView::kAnnotationPass) == 0) return;
  if (!IsVisible(view)) return;
  Draw(view, helper);
}

void CText::Draw(IDesignView* view, ITextDrawingHelper* helper) {
  IModelView* modelView = TextDrawingModelViewOf(view);
  const CViewDefinition* definition = modelView->GetViewDefinition();
  const CUnitVector3d c = definition != nullptr ? definition->GetCamera().GetDirection() : CUnitVector3d(0, 0, -1);
  bool hidden = false;
  // Both are unit vectors, so 0.6 is an angle of about 53 degrees; at 60 degrees the product is
  // 0.5 and the text counts as out of plane. The absolute value treats a view from behind like one
  // from the front.
  if (hideOutOfPlane_ && std::fabs(TextDrawingDot(TextDrawingAsVector(c), TextDrawingAsVector(viewDirection_))) < 0.6) {
    const CRenderingOptions* options = modelView->GetRenderingOptions();
    // Returning here, before stipple, width or colour is set, leaves the helper's state as it was.
    if (options == nullptr || !options->GetDrawHiddenGeometry()) return;
    hidden = true;
  }
  if (HasLeader() && modelView->IsCutAwayBySection(anchor_.GetPosition())) return;

  const bool dashed = IsHiddenFlagSet() || hidden;
  if (dashed) {
    helper->SetLineStipple(kDashed);
    helper->SetLineWidth(1.0f);
  } else {
    helper->SetLineWidth(static_cast<float>(lineWeight_));
  }
  mirova::utils::CColor color = GetDisplayColor(view);
  BlendFadedColor(view, color);
  modelView->SetColor(color);

  const bool solid = !dashed;
  const TextPoints points = ComputeTextPoints(view);
  const CPoint3d* p = points.points;
  CQdFont* font = GetFont();
  if (HasLeader() && displayLeader_) {
    IDrawingBase* base = modelView;
    const CTransform toModel = CurrentTransform(view);
    const CPoint3d w0 = toModel.TransformPoint(p[0]);
    const CPoint3d w1 = toModel.TransformPoint(p[1]);
    const CPoint3d w2 = toModel.TransformPoint(p[2]);
    // Pushing the inverse cancels the current transform, so the leader and arrowhead can be given
    // in world space, where the camera's direction is known. The pop must come before the text,
    // whose point is in the text's own frame.
    if (base != nullptr) base->PushTransform(toModel.Inverse(), true);
    helper->Begin(ITextDrawingHelper::kLines);
    // Each pair of vertices is a separate line, so w1 is given twice: once to end the leader and
    // once to start the short leader.
    helper->Vertex(w0);
    helper->Vertex(w1);
    helper->Vertex(w1);
    helper->Vertex(w2);
    helper->End();
    // The arrowhead is sized by the font: without one there is none.
    if (font != nullptr)
      CDimension::DrawArrowShape(helper, view, CPlane3d(w0, c), w0, w1 - w0, arrowType_,
                                 0.5 * font->GetModelHeight(modelView, p[0]), 1);
    if (base != nullptr) base->PopTransform(true);
  }
  if (font != nullptr) {
    CPlane3d plane;
    const bool hasPlane = HasLeader() && anchor_.HasPlane();
    if (hasPlane) plane = anchor_.GetPlane();
    // A screen text is not at any depth of the scene, so fog must not tint it. Fog is turned on
    // again only if it was on before.
    const bool fogOff = !HasLeader() && helper->IsFogOn();
    if (fogOff) helper->SetFog(false);
    // The cache is passed by reference and may be replaced here, so this must run before DrawText
    // is given textCache_.
    helper->PrepareTextCache(textCache_, font, false);
    // A dashed text is drawn as its frame alone, a solid one as its letters without the frame.
    helper->DrawText(modelView, font, p[3], text_, points.anchorCode, points.alignment, nullptr, !solid, solid, true,
                     hasPlane ? &plane : nullptr, false, textCache_);
    if (fogOff) helper->SetFog(true);
  }
  // The stipple stays set in the helper, so without this whatever is drawn next would be dashed
  // too.
  if (dashed) helper->SetLineStipple(kSolid);
}

// --- picking and depth ----------------------------------------------------------------------------------

int CText::Pick(IPickHelper* picker, int /*mode*/) {
  if (picker == nullptr) return 0;
  IDesignView* view = picker->GetView();
  IModelView* modelView = TextDrawingModelViewOf(view);
  if (!HasLeader() && modelView != nullptr && modelView->GetDisplayMode() == 4) return 0;
  if (!picker->AcceptsElement(this)) return 0;
  const TextPoints points = ComputeTextPoints(view);
  const CPoint3d* p = points.points;
  CQdFont* font = GetFont();
  // Cut-away leader texts give 2, apart from 0 for a miss; this comes before the screen space
  // switch, so nothing needs undoing.
  if (HasLeader() && displayLeader_ && picker->IsCutAwayBySection(p[0])) return 2;
  std::vector<CPoint3d> tests;
  if (HasLeader()) tests = {p[0], p[1]};
  if (font != nullptr && modelView != nullptr) {
    // The eight corners are counted by bits, x in the lowest: corner 5 is binary 101 and gives
    // xmax, ymin, zmax.
    const CBoundingBox3d box = font->GetTextBounds(modelView, text_, p[3], points.anchorCode);
    if (box.IsValid())
      for (int corner = 0; corner < 8; ++corner)
        tests.emplace_back((corner & 1) ? box.xmax : box.xmin, (corner & 2) ? box.ymax : box.ymin,
                           (corner & 4) ? box.zmax : box.zmin);
  }
  // Set for the point tests and the text pick alike, and undone at the end; a return added in
  // between would leave the picker in screen space.
  if (!HasLeader()) picker->SetScreenSpace(true);
  int result = 0;
  const int pickMode = picker->GetPickKind();
  auto pickText = [&] {
    return font != nullptr ? font->PickText(picker, this, p[3], text_, points.anchorCode, points.alignment, true, true,
                                            false)
                           : 0;
  };
  // For these two kinds one hit on the leader or the text is enough. The second segment runs to
  // p[3], so the gap before the text can be picked as well.
  if (pickMode == 1 || pickMode == 3) {
    if (HasLeader() && (picker->TestSegment(p[0], p[1]) == 1 || picker->TestSegment(p[1], p[3]) == 1))
      result = 1;
    else
      result = pickText();
  } else {
    // For other kinds every gathered point must lie inside, and the text must be picked too; with
    // no points at all nothing is picked.
    bool allInside = !tests.empty();
    for (const CPoint3d& point : tests)
      if (picker->TestPoint(point) != 1) allInside = false;
    result = allInside ? pickText() : 0;
  }
  if (!HasLeader()) picker->SetScreenSpace(false);
  return result;
}

bool CText::GetDepthRange(const CLine3d& eyeLine, double& nearest, double& farthest) {
  if (!HasLeader()) {
    // A screen text has no depth in the model; -1 stands for both limits.
    nearest = farthest = -1.0;
    return true;
  }
  // Without a view there is no short leader, and a view-based leader shrinks to its anchor. Only a
  // model leader has a segment here on which to look for the closest point.
  const TextPoints points = ComputeTextPoints(nullptr);
  const CPoint3d* p = points.points;
  CPoint3d at = p[3];
  if (p[0].Distance(p[1]) > kTolerance)
    at = ClosestOnSegment(p[0], p[1], eyeLine);
  else if (p[1].Distance(p[2]) > kTolerance)
    at = ClosestOnSegment(p[1], p[2], eyeLine);
  // One point stands for the whole text, so both limits are its distance from the start of the eye
  // line.
  nearest = farthest = at.Distance(eyeLine.origin);
  return true;
}
