// Placing, drawing, bounding and picking annotation texts with a font: the
// text is a rectangle of so many pixels, scaled at the anchor's depth to the
// model length of those pixels.
#include <cmath>
#include <memory>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/int_rect.h"
#include "model/core/design_view.h"
#include "model/scenes/view_definition.h"
#include "model/styles/gl_text_image_cache.h"
#include "model/styles/qd_font.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

namespace {

double QdFontTextDot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

CVector3d QdFontTextAsVector(const CUnitVector3d& u) { return {u.x, u.y, u.z}; }

CVector3d QdFontTextUnit(const CVector3d& v) { return QdFontTextAsVector(CUnitVector3d(v)); }

// The frame's axes at the origin, scaled in x and y: text pixels to model space.
CTransform TextFrame(const CVector3d& ax, const CVector3d& ay, const CVector3d& az, const CPoint3d& origin,
                     double sx, double sy) {
  // The scaling stands on the right and so acts first, on text pixels, before the axes and origin
  // place the result.
  return CTransform(ax, ay, az, origin) * CTransform::Scaling(sx, sy, 1.0);
}

// Falls back to the shared helper when the view is null or has none. That one may be null as well,
// so DrawScreenText checks the answer.
mirova::gl::IDrawingHelper* HelperOf(IModelView* view) {
  mirova::gl::IDrawingHelper* helper = view != nullptr ? view->GetDrawingHelper() : nullptr;
  return helper != nullptr ? helper : mirova::gl::GetDrawingHelper();
}

}  // namespace

// Gives the step from the anchor to the text's lower left corner, as fractions of the edges X and
// Y, in whatever unit these have. For kCentre and a box of 200 by 40 it is (-100, -20). A code
// without a case leaves the corner on the anchor.
CVector3d CQdFont::GetAlignmentOffset(const CVector3d& X, const CVector3d& Y, int32_t code, int lineCount) const {
  double fx = 0.0;
  double fy = 0.0;
  switch (code) {
    case kLowerCentre: fx = -0.5; break;
    case kLowerRight: fx = -1.0; break;
    case kMiddleLeft: fy = -0.5; break;
    case kCentre: fx = -0.5; fy = -0.5; break;
    case kMiddleRight: fx = -1.0; fy = -0.5; break;
    case kUpperLeft: fy = -1.0; break;
    case kUpperCentre: fx = -0.5; fy = -1.0; break;
    case kUpperRight: fx = -1.0; fy = -1.0; break;
    case kFirstLineLeft:
    case kFirstLineRight: {
      fx = code == kFirstLineRight ? -1.0 : 0.0;
      if (lineCount <= 1) {
        fy = -0.5;
      } else {
        // The middle of the first line; its top for a font without a point size.
        const double f = static_cast<int>(pointSize_ * 1.3333) != 0 ? 0.5 : 0.0;
        // With 4 lines and f = 0.5 this is -0.875, the middle of the top quarter; with f = 0 it is
        // -1, the upper edge.
        fy = -(1.0 - f / lineCount);
      }
      break;
    }
    default: break;
  }
  return X * fx + Y * fy;
}

// Works out where the text lies and pushes the transform that takes text pixels there. On true,
// two transforms are on the stack and the caller must pop both; on false, none is left. X and Y
// come back in text pixels, to be used under the pushed placement.
bool CQdFont::PlaceScreenText(IModelView* view, const CPoint3d& anchor, const mirova_ustring& text, int32_t code,
                              int32_t /*alignment*/, bool faceViewer, const CPlane3d* plane, bool readable,
                              double width, double height, CVector3d& X, CVector3d& Y) const {
  IDrawingBase* base = view;
  const CViewDefinition* definition = view != nullptr ? view->GetViewDefinition() : nullptr;
  if (base == nullptr || definition == nullptr) return false;
  std::vector<mirova_ustring> lines;
  const int lineCount = SplitTextLines(text, lines);
  X = CVector3d(width, 0.0, 0.0);
  Y = CVector3d(0.0, height, 0.0);
  const CVector3d offset = GetAlignmentOffset(X, Y, code, lineCount);

  double sx = 1.0 / view->GetPixelScale();
  double sy = sx;
  // Called while the transform that `anchor` belongs to is still the current one. Text facing the
  // viewer needs no flip, as its axes come from the view.
  if (readable && !faceViewer) FlipForReadability(view, anchor, sx, sy);

  // Drawing goes on in model space: the frame's inverse is pushed first.
  const CTransform frame = base->GetTransform();
  // Position and axes are taken from the frame before the push below changes the current
  // transform.
  const CPoint3d position = frame.TransformPoint(anchor);
  CVector3d ax = QdFontTextAsVector(frame.GetXAxis());
  CVector3d ay = QdFontTextAsVector(frame.GetYAxis());
  CVector3d az = QdFontTextAsVector(frame.GetZAxis());
  base->PushTransform(base->GetInverseTransform(), true);
  if (faceViewer) {
    ax = QdFontTextAsVector(definition->GetXAxis());
    ay = QdFontTextAsVector(definition->GetYAxis());
    az = QdFontTextUnit(ax.Cross(ay));
  }

  // The model length of one pixel at the anchor's depth, so the text keeps its size on screen at
  // any distance.
  double pixel = view->ScaledPixelsToModel(1.0, position);
  CTransform placement =
      TextFrame(ax, ay, az, position, pixel * sx, pixel * sy) * CTransform::Translation(offset);
  if (plane != nullptr && faceViewer) {
    const CPlane3d modelPlane = frame.TransformPlane(*plane);
    CPoint3d origin = placement.TransformPoint(CPoint3d());
    // `origin` is the text's lower left corner in model space here, no longer the anchor, and is
    // moved toward the eye if the text would dip behind the plane.
    if (!ClipTextToPlane(view, modelPlane, placement.TransformVector(X), placement.TransformVector(Y), origin)) {
      base->PopTransform(true);
      return false;
    }
    // The corner may now lie at another depth, so the pixel length is measured again there. The
    // new placement has no alignment offset because `origin` already includes it.
    pixel = view->ScaledPixelsToModel(1.0, origin);
    placement = TextFrame(ax, ay, az, origin, pixel * sx, pixel * sy);
  }
  // Scales of zero or axes that fall together cannot be undone; the inverse pushed above has to
  // come off before leaving.
  if (!placement.IsInvertible()) {
    base->PopTransform(true);
    return false;
  }
  base->PushTransform(placement, true);
  return true;
}

// Projects the anchor and a unit step along x and y, then changes the signs of the scales: one
// sign for text seen mirrored, both for text seen upside down. As the scales act about the anchor,
// the text box turns around it.
void CQdFont::FlipForReadability(IModelView* view, const CPoint3d& anchor, double& sx, double& sy) {
  const CPoint3d at = view->ProjectToScreen(anchor);
  const CVector3d ux = QdFontTextUnit(view->ProjectToScreen(anchor + CVector3d(1.0, 0.0, 0.0)) - at);
  const CVector3d uy = QdFontTextUnit(view->ProjectToScreen(anchor + CVector3d(0.0, 1.0, 0.0)) - at);
  // Screen y runs downward, so text read the right way round turns clockwise
  // from x to y.
  if (ux.Cross(uy).z > 0.0) sy = -sy;
  // Text within about 6 degrees of vertical is judged by y, so text running down the screen is
  // turned to run up. Other text is turned when it runs to the left.
  const bool turn = std::fabs(ux.x) < 0.1 ? ux.y > 0.0 : ux.x < 0.0;
  // Changing both signs is a half turn, so it does not bring back a mirroring removed above.
  if (turn) {
    sx = -sx;
    sy = -sy;
  }
}

// Finds the corner of the text that reaches furthest behind the plane and how far it must travel
// toward the eye to come out, then moves `origin` by that distance. It answers false, with
// `origin` unchanged, when there is no view definition or the corner's line does not meet the
// plane.
bool CQdFont::ClipTextToPlane(IModelView* view, const CPlane3d& plane, const CVector3d& X, const CVector3d& Y,
                              CPoint3d& origin) {
  const CViewDefinition* definition = view != nullptr ? view->GetViewDefinition() : nullptr;
  if (definition == nullptr) return false;
  const CCamera& camera = definition->GetCamera();
  const CPoint3d eye = camera.Eye;
  const bool perspective = camera.Perspective;

  const CVector3d x = QdFontTextUnit(X);
  const CVector3d y = QdFontTextUnit(Y);
  const CVector3d n = QdFontTextUnit(x.Cross(y));
  CVector3d normal = QdFontTextAsVector(plane.GetNormal());
  // Turns the normal to the side the eye is on, since the direction found next depends on its
  // sign. Only the local copy changes.
  if (QdFontTextDot(normal, eye - CPoint3d()) + plane.d < 0.0) normal = -normal;
  // The direction within the text's plane along which it runs into the plane.
  const CVector3d w = QdFontTextUnit(QdFontTextUnit(normal.Cross(n)).Cross(n));
  // Starting from the lower left, each edge that leads toward `w` is added. With text normal (0,
  // 0, 1) and plane normal (0.6, 0, 0.8), `w` is (-1, 0, 0): for text along x the corner stays on
  // the left edge.
  CPoint3d corner = origin;
  if (QdFontTextDot(x, w) >= 0.0) corner += X;
  if (QdFontTextDot(y, w) >= 0.0) corner += Y;

  // In perspective a point moved toward the eye keeps its place on screen; in a parallel view
  // moving along the text's normal does the same.
  const CUnitVector3d direction = perspective ? CUnitVector3d(corner, eye) : CUnitVector3d(n);
  const CLine3d line(corner, direction);
  double t = 0.0;
  if (!plane.IntersectSegmentParameter(line, t)) return false;
  // The plane is behind the corner or touches it, so the text is already in front and stays put.
  if (t <= 0.0) return true;

  // Never nearer to the eye than a hundredth of the depth range beyond the near plane.
  const double nearest =
      definition->GetNearPlane() + (definition->GetFarPlane() - definition->GetNearPlane()) / 100.0;
  const CUnitVector3d viewDirection = camera.GetDirection();
  const CPlane3d limit(eye + QdFontTextAsVector(viewDirection) * nearest, viewDirection);
  double limitT = 0.0;
  // With the near plane at 10 and the far plane at 1010 the limit lies 20 from the eye; a longer
  // move is cut there, even if the text then stays partly behind the plane.
  if (limit.IntersectSegmentParameter(line, limitT) && limitT < t) t = limitT;

  origin += (perspective ? QdFontTextAsVector(CUnitVector3d(origin, eye)) : n) * t;
  return true;
}

// Both public draw calls end here. The cache is brought up to date first, because its width and
// height decide the placement. Frame and text are then drawn in text pixels under the pushed
// transforms.
void CQdFont::DrawScreenText(IModelView* view, const CPoint3d& anchor, const mirova_ustring& text, int32_t code,
                             int32_t alignment, const CColor* color, bool drawFrame, bool drawText, bool faceViewer,
                             const CPlane3d* plane, bool readable, IGLTextCache* cache) const {
  mirova::gl::IDrawingHelper* helper = HelperOf(view);
  if (view == nullptr || helper == nullptr) return;
  std::unique_ptr<CGLTextImageCache> temporary;
  // Without a caller's cache one is made for this call alone, and it is released at the end with
  // the same helper, also when the text could not be placed.
  if (cache == nullptr) {
    temporary = std::make_unique<CGLTextImageCache>();
    cache = temporary.get();
  }
  cache->Update(helper, text, alignment, GetDescription(GetPixelHeight(view, anchor)));

  CVector3d X;
  CVector3d Y;
  if (PlaceScreenText(view, anchor, text, code, alignment, faceViewer, plane, readable, cache->GetWidth(),
                      cache->GetHeight(), X, Y)) {
    if (drawFrame) {
      const CPoint3d origin;
      helper->Begin(mirova::gl::kLineLoop);
      helper->Vertex(origin);
      helper->Vertex(origin + X);
      helper->Vertex(origin + X + Y);
      helper->Vertex(origin + Y);
      helper->End();
    }
    if (drawText) {
      // Without a colour the text takes the one currently set.
      if (color != nullptr) view->SetColor(*color);
      // Negative offsets bring the text forward in depth, so a face in the same plane does not
      // cover it.
      view->PushPolygonOffset(true, -2.5f, -2.5f);
      // The mode is remembered and put back, so later textured drawing is not affected.
      const bool replace = helper->IsTextureReplaceMode();
      helper->SetTextureReplaceMode(true);
      cache->Draw(helper);
      helper->SetTextureReplaceMode(replace);
      view->PopPolygonOffset();
    }
    IDrawingBase* base = view;
    // Matches the two pushes PlaceScreenText leaves on success; on failure there is nothing to
    // pop.
    base->PopTransform(true);
    base->PopTransform(true);
  }
  if (temporary != nullptr) temporary->Release(helper);
}

void CQdFont::DrawText(IModelView* view, const CPoint3d& anchor, const mirova_ustring& text, int32_t code,
                       int32_t alignment, bool readable, const CColor* color, bool drawFrame, bool drawText) const {
  DrawScreenText(view, anchor, text, code, alignment, color, drawFrame, drawText, false, nullptr, readable, nullptr);
}

// Passes `readable` as false because text parallel to the screen is never mirrored or upside down.
// A plane, if given, keeps the text in front of it.
void CQdFont::DrawTextFacingViewer(IModelView* view, const CPoint3d& anchor, const mirova_ustring& text,
                                   int32_t code, int32_t alignment, const CColor* color, const CPlane3d* plane,
                                   bool drawFrame, bool drawText) const {
  DrawScreenText(view, anchor, text, code, alignment, color, drawFrame, drawText, true, plane, false, nullptr);
}

// Bounds the text as a rectangle parallel to the screen, without any flip or move before a plane.
// The anchor is used as given, so it must be in the same space as the view's axes. Without a view
// definition the box stays empty.
CBoundingBox3d CQdFont::GetTextBounds(IModelView* view, const mirova_ustring& text, const CPoint3d& anchor,
                                      int32_t code) const {
  CBoundingBox3d bounds;
  const CViewDefinition* definition = view != nullptr ? view->GetViewDefinition() : nullptr;
  if (definition == nullptr) return bounds;
  std::vector<mirova_ustring> lines;
  const int lineCount = SplitTextLines(text, lines);
  const mirova::geometry::CBoundingBox2d box = MeasureLines(view, lines, anchor);
  // Limits that are the wrong way round mean nothing was measured; the sizes become 0 and the
  // bounds shrink to the anchor.
  const bool empty = box.xmin > box.xmax || box.ymin > box.ymax;
  const double width = empty ? 0.0 : box.xmax - box.xmin;
  const double height = empty ? 0.0 : box.ymax - box.ymin;

  const double pixel = view->ScaledPixelsToModel(1.0, anchor);
  // Unlike in PlaceScreenText, the edges are model lengths here: 80 pixels at 0.5 per pixel give
  // 40. The alignment offset comes out in the same unit.
  const CVector3d X = QdFontTextAsVector(definition->GetXAxis()) * (pixel * width);
  const CVector3d Y = QdFontTextAsVector(definition->GetYAxis()) * (pixel * height);
  const CPoint3d origin = anchor + GetAlignmentOffset(X, Y, code, lineCount);
  bounds.Add(origin);
  bounds.Add(origin + X);
  bounds.Add(origin + X + Y);
  bounds.Add(origin + Y);
  return bounds;
}

// Places the text as for drawing, but only to find its four corners, and hands these to the pick
// helper as a quad. With `popExtra` it also pops one transform the caller had pushed, whether or
// not the placement succeeds; it answers 0 when there is no view or no placement.
int CQdFont::PickText(IPickHelper* helper, CEntity* entity, const CPoint3d& anchor, const mirova_ustring& text,
                      int32_t code, int32_t alignment, bool faceViewer, bool readable, bool popExtra) const {
  IDesignView* designView = helper != nullptr ? helper->GetView() : nullptr;
  IModelView* view = designView != nullptr ? designView->GetModelView() : nullptr;
  IDrawingBase* base = view;
  if (base == nullptr) return 0;
  mirova::utils::IntRect rect;
  TextRenderer::MeasureText(text, TextRenderer::kAlignLeft, GetDescription(GetPixelHeight(view, anchor)), rect);

  CVector3d X;
  CVector3d Y;
  if (!PlaceScreenText(view, anchor, text, code, alignment, faceViewer, nullptr, readable, rect.right - rect.left,
                       rect.bottom - rect.top, X, Y)) {
    if (popExtra) base->PopTransform(true);
    return 0;
  }
  const CPoint3d origin;
  CPoint3d corners[4] = {origin, origin + X, origin + X + Y, origin + Y};
  // Has to be read while the placement is still on the stack, as the corners are in text pixels.
  const CTransform toModel = helper->GetTransform();
  for (CPoint3d& corner : corners) corner = toModel.TransformPoint(corner);
  base->PopTransform(true);
  base->PopTransform(true);
  if (popExtra) base->PopTransform(true);
  // Taken after the pops, so the corners end up in the coordinates of the transform that is
  // current when PickQuad is called.
  const CTransform toFrame = base->GetInverseTransform();
  for (CPoint3d& corner : corners) corner = toFrame.TransformPoint(corner);
  return helper->PickQuad(entity, corners);
}

void CQdFont::PrepareTextCache(const mirova_ustring& text, int32_t alignment, IModelView* view,
                               const CPoint3d& anchor, IGLTextCache* cache) const {
  if (cache == nullptr) return;
  // Uses the same pixel height and description as DrawScreenText, so a cache prepared here fits a
  // later draw of the same text at that anchor.
  cache->Update(HelperOf(view), text, alignment, GetDescription(GetPixelHeight(view, anchor)));
}

void CQdFont::PrepareTextCache(const mirova_ustring& text, int32_t alignment, IDesignView* view,
                               const CPoint3d& anchor, IGLTextCache* cache) const {
  // The conditional has the type of a model view pointer, so this reaches the overload above and
  // does not call itself, even for a null view.
  PrepareTextCache(text, alignment, view != nullptr ? view->GetModelView() : nullptr, anchor, cache);
}
