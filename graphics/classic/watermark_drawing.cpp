/*
 * Picks the watermarks of one side, lays each out as a rectangle in frustum units and draws it
 * textured and blended. DrawWatermarks takes its entries from the transition's lists or else from
 * the manager's entries, and DrawAll hands them one by one to DrawWatermark. That replaces both
 * matrices, sets the drawing state, works out rectangle and texture repeats and leaves the
 * vertices to DrawTexturedQuad. Scope objects put the state back in reverse order of declaration.
 */
#include "graphics/classic/watermark_drawing.h"

#include "common/serialization/dib.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/classic/matrix_state_saver.h"
#include "graphics/scene_graph/frame_params.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_manager.h"

namespace vellomar::graphics {

namespace watermarkdrawingdetail {

// Entry order is drawing order: with the depth test off, a later watermark is blended over the
// earlier ones.
void DrawAll(const WatermarkEntries& entries, const CRenderingOptions& options, const CViewDefinition& view,
             mirova::gl::IDrawingHelper& helper, double pixelScale, const FrameParams& params) {
  for (CWatermark* watermark : entries)
    if (watermark != nullptr) DrawWatermark(*watermark, options, view, helper, pixelScale, params);
}

}  // namespace watermarkdrawingdetail

void DrawWatermarks(const CVellomarModel& model, const CRenderingOptions& options, const CViewDefinition& view,
                    mirova::gl::IDrawingHelper& helper, double pixelScale, const FrameParams& params,
                    bool background) {
  const CWatermarkManager* manager = model.GetWatermarkManager();
  if (manager == nullptr) return;
  if (const WatermarkTransitionLists* transition = manager->GetTransitionState()) {
    using Lists = WatermarkTransitionLists;
    const int order[2][3] = {{Lists::kBackgroundOut, Lists::kBackgroundKept, Lists::kBackgroundIn},
                             {Lists::kForegroundOut, Lists::kForegroundKept, Lists::kForegroundIn}};
    for (const int list : order[background ? 0 : 1])
      watermarkdrawingdetail::DrawAll(transition->lists[list], options, view, helper, pixelScale, params);
    return;
  }
  // Background entries, a null separator, foreground entries.
  WatermarkEntries side;
  // For entries A, null, B the background call collects A and the foreground call B; without a
  // null every entry is background.
  bool beforeSeparator = true;
  for (CWatermark* watermark : manager->GetEntries()) {
    if (watermark == nullptr) {
      beforeSeparator = false;
      continue;
    }
    if (beforeSeparator == background) side.push_back(watermark);
  }
  watermarkdrawingdetail::DrawAll(side, options, view, helper, pixelScale, params);
}

void DrawWatermark(CWatermark& watermark, const CRenderingOptions& options, const CViewDefinition& view,
                   mirova::gl::IDrawingHelper& helper, double pixelScale, const FrameParams& params) {
  CDib* image = watermark.GetImage();
  if (image == nullptr) return;
  const double w = image->GetWidth();
  const double h = image->GetHeight();
  if (w <= 0 || h <= 0) return;
  watermark.GetTexture(&helper);
  const int texture = watermark.GetTextureName();
  if (texture == 0) return;

  double left = 0, right = 0, bottom = 0, top = 0;
  view.GetFrustumExtents(left, right, bottom, top, true);
  // The region moves only the rectangle the quad is laid out in; the projection below still spans
  // the view's own bounds.
  if (params.hasRegion) {
    left = params.region.xmin;
    right = params.region.xmax;
    bottom = params.region.ymin;
    top = params.region.ymax;
  }

  ModelViewMatrixStateSaver modelView(&helper);
  ProjectionMatrixStateSaver projection(&helper);
  modelView.Push();
  helper.LoadIdentity(5888);
  projection.Push();
  helper.LoadIdentity(5889);
  double orthoLeft = 0, orthoRight = 0, orthoBottom = 0, orthoTop = 0;
  view.GetFrustumBounds(orthoLeft, orthoRight, orthoBottom, orthoTop);
  helper.SetOrtho(5889, orthoLeft, orthoRight, orthoBottom, orthoTop, -1, 1);

  // White leaves the image's colours as they are when texture and colour are multiplied.
  mirova::utils::CColor color =
      watermark.GetIntensityForAlpha() ? options.GetBackgroundColor() : mirova::utils::CColor(255, 255, 255, 255);
  color.SetAlpha(watermark.GetAlphaScale() * watermark.GetTransitionOpacity());
  // The fade counts for one draw, so a transition has to set it again before the next.
  watermark.SetTransitionOpacity(1.0);

  const bool depthTest = helper.IsDepthTestEnabled();
  // Without the depth test the model can't hide the quad, and without depth writes the quad can't
  // hide what is drawn later.
  helper.SetDepthTestEnabled(false);
  mirova::utils::ScopeExit restoreDepthTest([&] { helper.SetDepthTestEnabled(depthTest); });
  const bool depthMask = helper.GetDepthMask();
  helper.SetDepthMask(false);
  mirova::utils::ScopeExit restoreDepthMask([&] { helper.SetDepthMask(depthMask); });
  const bool blend = helper.IsBlendEnabled();
  uint32_t source = 0, destination = 0;
  helper.GetBlendFunc(&source, &destination);
  helper.SetBlendEnabled(true);
  mirova::utils::ScopeExit restoreBlend([&] {
    helper.SetBlendFunc(source, destination);
    helper.SetBlendEnabled(blend);
  });
  const bool lighting = helper.IsLightingEnabled();
  helper.SetLightingEnabled(false);
  mirova::utils::ScopeExit restoreLighting([&] { helper.SetLightingEnabled(lighting); });
  const bool replace = helper.IsTextureReplaceMode();
  // In replace mode the texture would override the colour, and with it the tint and the fade.
  helper.SetTextureReplaceMode(false);
  mirova::utils::ScopeExit restoreReplace([&] { helper.SetTextureReplaceMode(replace); });
  const mirova::utils::CColor savedColor = helper.GetColor();
  helper.Color(color);
  mirova::utils::ScopeExit restoreColor([&] { helper.Color(savedColor); });
  const bool texturing = helper.IsTexturingEnabled();
  helper.SetTexturingEnabled(true);
  mirova::utils::ScopeExit restoreTexturing([&] { helper.SetTexturingEnabled(texturing); });
  helper.BindTexture(texture);
  mirova::utils::ScopeExit unbind([&] { helper.BindTexture(0); });

  double x0 = left, x1 = right, y0 = bottom, y1 = top;
  double s = 1, t = 1;
  if (watermark.IsStretched()) {
    if (watermark.GetMaintainAspect()) {
      // These are width over height of rectangle and image. A 4 by 2 rectangle (e = 2) and a
      // square image (m = 1) give d = (1 - 0.5) * 4 * 0.5 = 1, cut from left and right, leaving 2
      // by 2.
      const double e = (right - left) / (top - bottom);
      const double m = w / h;
      if (e >= m) {
        const double d = (1 - m / e) * (right - left) * 0.5;
        x0 += d;
        x1 -= d;
      } else {
        const double d = (1 - e / m) * (top - bottom) * 0.5;
        y0 += d;
        y1 -= d;
      }
    }
  } else if (watermark.IsTiled()) {
    double viewportWidth = params.viewportWidth, viewportHeight = params.viewportHeight;
    if (!params.hasRegion) {
      viewportWidth = static_cast<int>(view.GetViewportWidth());
      viewportHeight = static_cast<int>(view.GetViewportHeight());
    }
    const double d = watermark.GetScale() * pixelScale;
    // Repeats across the viewport: 800 pixels, an image 100 wide and d = 1 give s = 8, over a quad
    // that still fills the whole rectangle.
    s = viewportWidth / (w * d);
    t = viewportHeight / (h * d);
  } else {
    const double d = watermark.GetScale();
    double quadWidth = 0, quadHeight = 0;
    // The scale applies to the image's longer side, a square counting as tall: at d = 0.25 in a
    // rectangle 8 wide, a 200 by 100 image becomes 2 by 1.
    if (h < w) {
      quadWidth = (right - left) * d;
      quadHeight = h * quadWidth / w;
    } else {
      quadHeight = (top - bottom) * d;
      quadWidth = w * quadHeight / h;
    }
    const int p = watermark.GetPosition();
    double cornerX = 0, cornerY = 0;
    if (p >= 0 && p <= CWatermark::kLastPosition) {
      // Positions run row by row from the top left: 5 gives column 2, row 1, the right edge at
      // middle height. Outside the range the quad's lower left corner stays at the origin.
      const int column = p % 3, row = p / 3;
      cornerX = column == 0 ? left : column == 1 ? (left + right - quadWidth) / 2 : right - quadWidth;
      cornerY = row == 0 ? top - quadHeight : row == 1 ? (bottom + top - quadHeight) / 2 : bottom;
    }
    x0 = cornerX;
    x1 = cornerX + quadWidth;
    y0 = cornerY;
    y1 = cornerY + quadHeight;
  }
  DrawTexturedQuad(helper, x0, x1, y0, y1, 0, s, t, 0);
}

void DrawTexturedQuad(mirova::gl::IDrawingHelper& helper, double left, double right, double bottom, double top,
                      double s0, double s1, double t1, double t0) {
  helper.SetNormal(0, 0, 1);
  helper.Begin(mirova::gl::kTriangleFan);
  // Each texture coordinate must come before its vertex, which takes the one current at that
  // moment.
  helper.TexCoord(s0, t0);
  helper.Vertex(left, top);
  helper.TexCoord(s1, t0);
  helper.Vertex(right, top);
  helper.TexCoord(s1, t1);
  helper.Vertex(right, bottom);
  helper.TexCoord(s0, t1);
  helper.Vertex(left, bottom);
  helper.End();
}

}  // namespace vellomar::graphics
