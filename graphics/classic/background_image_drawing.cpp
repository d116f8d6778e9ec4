/*
 * Draws a matched photo into the viewport, or a red notice for when the image cannot be found, and
 * computes the colour that veils the photo. Both drawing functions work in a flat orthographic
 * space of their own: they push the model-view and projection matrices, reset them, switch off
 * lighting, depth testing and depth writes, and let scope objects undo it all. The photo is placed
 * as a rectangle from low to high, filled in pixel units and then outlined in the rectangle's own
 * units.
 */
#include "graphics/classic/background_image_drawing.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/utils/scope_exit.h"
#include "common/geometry/matrix4x4.h"
#include "common/geometry/transform.h"
#include "common/serialization/dib.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/int_rect.h"
#include "common/utils/string_table.h"
#include "common/utils/text_renderer.h"
#include "graphics/classic/matrix_state_saver.h"
#include "model/components/background_image.h"
#include "model/scenes/view_definition.h"
#include "model/styles/gl_text_image_cache.h"
#include "model/styles/gl_tiled_image.h"

namespace vellomar::graphics {

void DrawMissingPhotoPlaceholder(mirova::gl::IDrawingHelper& helper, double width, double height) {
  const mirova::utils::mirova_ustring text =
      mirova::utils::GetString("Original Image Not Found\n", "Original Image Not Found\n") +
      mirova::utils::GetString("Right Click to Locate", "Right Click to Locate");
  // Point sizes become pixel heights at the screen's 96 dots per inch.
  auto font = [](double points) {
    TextRenderer::FontDescription description;
    description.faceName = u"Tahoma";
    // Adding 0.5 before the cast rounds to the nearest pixel: 10 points give 13.83, cut to 13, and
    // 12 points give 16.5, cut to 16.
    description.height = static_cast<int32_t>(points * 96.0 / 72.0 + 0.5);
    return description;
  };
  mirova::utils::IntRect measured;
  // The text is measured at 10 points as a reference size. A failed or empty measurement leaves
  // here, which also keeps the division below from dividing by zero.
  if (!TextRenderer::MeasureText(text, 1, font(10), measured) || measured.right <= measured.left) return;
  const double measuredWidth = measured.right - measured.left;
  // Scales the reference so that the text fills half the viewport. A text measured at 150 in a
  // viewport 600 wide gives s = 2 and a 20 point font; in one 10 wide it rounds to 0 points and
  // nothing is drawn.
  const double s = (width * 0.5) / measuredWidth;
  const int points = static_cast<int>(s * 10 + 0.5);
  if (points <= 0) return;
  CGLTiledTextImageCache cache;
  cache.Build(&helper, text, 1, font(points));
  // Runs before the cache's destructor, since it is declared after it, and while the helper that
  // built the images is still at hand.
  mirova::utils::ScopeExit releaseCache([&] { cache.Release(&helper); });

  ModelViewMatrixStateSaver modelView(&helper);
  ProjectionMatrixStateSaver projection(&helper);
  // The pushes have to come before the identity loads, or the caller's matrices would be lost.
  modelView.Push();
  projection.Push();
  helper.LoadIdentity(5888);
  helper.LoadIdentity(5889);
  helper.SetOrtho(5889, -width / 2, width / 2, -height / 2, height / 2, -1, 1);
  // The origin is the centre of the viewport, so the text moves left by half its scaled width: 150
  // units for a viewport 600 wide.
  helper.Translate(5889, -(measuredWidth * s) / 2, 0, 0);
  const bool lighting = helper.IsLightingEnabled();
  helper.SetLightingEnabled(false);
  mirova::utils::ScopeExit restoreLighting([&] { helper.SetLightingEnabled(lighting); });
  const bool depthTest = helper.IsDepthTestEnabled();
  helper.SetDepthTestEnabled(false);
  mirova::utils::ScopeExit restoreDepthTest([&] { helper.SetDepthTestEnabled(depthTest); });
  const bool depthMask = helper.GetDepthMask();
  // Without this the notice would leave depth values that could hide geometry drawn later.
  helper.SetDepthMask(false);
  mirova::utils::ScopeExit restoreDepthMask([&] { helper.SetDepthMask(depthMask); });
  const bool replace = helper.IsTextureReplaceMode();
  helper.SetTextureReplaceMode(true);
  mirova::utils::ScopeExit restoreReplace([&] { helper.SetTextureReplaceMode(replace); });
  const mirova::utils::CColor savedColor = helper.GetColor();
  helper.Color(mirova::utils::CColor(255, 0, 0, 255));
  mirova::utils::ScopeExit restoreColor([&] { helper.Color(savedColor); });
  cache.Draw(&helper);
}

mirova::utils::CColor GetPhotoVeilColor(mirova::utils::CColor background, double opacity) {
  mirova::utils::CColor veil = background;
  // Full opacity gives alpha 0 and so no veil; 0.25 gives 0.75. The floor of 1/51 keeps the veil
  // from turning fully solid: opacity 0 gives 50/51, about 0.98.
  veil.SetAlpha(1.0 - std::max(std::min(opacity, 1.0), 1.0 / 51.0));
  return veil;
}

void DrawBackgroundImage(CBackgroundImage& image, mirova::utils::CColor color, mirova::gl::IDrawingHelper& helper,
                         const CViewDefinition& view) {
  image.EnsureUploaded(&helper);
  CDib* dib = image.GetDib();
  // Without a loaded bitmap the cached size stands in, so the outline and the fill keep their
  // proportions.
  const double w = dib != nullptr ? dib->GetWidth() : image.GetCachedWidth();
  const double h = dib != nullptr ? dib->GetHeight() : image.GetCachedHeight();
  // Also guards the divisions by w and h further down.
  if (w <= 0 || h <= 0) return;
  double left = 0, right = 0, bottom = 0, top = 0;
  image.GetViewportExtents(view, left, right, bottom, top);
  const double ox = image.GetPrincipalPointDelta().x;
  const double oy = image.GetPrincipalPointDelta().y;
  // With both offsets 0, f is half the aspect ratio and the rectangle is one unit high: a photo of
  // 4000 by 3000 runs from (-0.667, -0.5) to (0.667, 0.5). With any offset the image transform
  // places the corners instead.
  const double f = ((2 * std::fabs(ox) + w / h) / (2 * std::fabs(oy) + 1)) * 0.5;
  mirova::geometry::CPoint3d low(-f, -0.5, 0), high(f, 0.5, 0);
  if (ox != 0 || oy != 0) {
    const mirova::geometry::CTransform placement = image.GetImageTransform();
    low = placement.TransformPoint(mirova::geometry::CPoint3d(0, 0, 0));
    high = placement.TransformPoint(mirova::geometry::CPoint3d(w / h, 1, 0));
  }

  ModelViewMatrixStateSaver modelView(&helper);
  ProjectionMatrixStateSaver projection(&helper);
  modelView.Push();
  projection.Push();
  helper.LoadIdentity(5888);
  helper.LoadIdentity(5889);
  helper.SetOrtho(5889, left, right, bottom, top, -1, 1);
  const bool lighting = helper.IsLightingEnabled();
  helper.SetLightingEnabled(false);
  mirova::utils::ScopeExit restoreLighting([&] { helper.SetLightingEnabled(lighting); });
  const bool blend = helper.IsBlendEnabled();
  uint32_t source = 0, destination = 0;
  helper.GetBlendFunc(&source, &destination);
  helper.SetBlendEnabled(true);
  // Enabling and the blend function are separate states, so both are saved above and put back
  // together.
  helper.SetBlendFunc(770, 771);
  mirova::utils::ScopeExit restoreBlend([&] {
    helper.SetBlendFunc(source, destination);
    helper.SetBlendEnabled(blend);
  });
  const bool depthTest = helper.IsDepthTestEnabled();
  helper.SetDepthTestEnabled(false);
  mirova::utils::ScopeExit restoreDepthTest([&] { helper.SetDepthTestEnabled(depthTest); });
  const bool depthMask = helper.GetDepthMask();
  helper.SetDepthMask(false);
  mirova::utils::ScopeExit restoreDepthMask([&] { helper.SetDepthMask(depthMask); });
  const bool replace = helper.IsTextureReplaceMode();
  helper.SetTextureReplaceMode(true);
  mirova::utils::ScopeExit restoreReplace([&] { helper.SetTextureReplaceMode(replace); });
  const mirova::utils::CColor savedColor = helper.GetColor();
  // Set up ahead of the first colour change, which happens in the block below; the line width is
  // handled the same way.
  mirova::utils::ScopeExit restoreColor([&] { helper.Color(savedColor); });
  const double widthScale = helper.GetLineWidthScale();
  mirova::utils::ScopeExit restoreWidth([&] { helper.SetLineWidthScale(widthScale); });

  {
    // One unit a photo pixel, rows running down.
    ModelViewMatrixStateSaver pixels(&helper);
    // A second push on top of the outer one, so that leaving the block drops the pixel scaling and
    // the outline can use low and high directly.
    pixels.Push();
    mirova::geometry::CMatrix4x4 toRectangle, flip, m1, m2;
    mirova::geometry::CMatrix4x4::Translation(low.x, low.y, 0)
        .Multiply(m1, mirova::geometry::CMatrix4x4::Scaling((high.x - low.x) / w, (high.y - low.y) / h, 1));
    mirova::geometry::CMatrix4x4::Translation(0, h, 0).Multiply(m2, mirova::geometry::CMatrix4x4::Scaling(1, -1, 1));
    helper.MultMatrix(5888, m1);
    // The matrix multiplied last acts on a vertex first, so y is flipped to h - y before scaling
    // and shifting. For the 4000 by 3000 photo, pixel (0, 0) becomes (0, 3000) and lands at
    // (-0.667, 0.5), the top left corner.
    helper.MultMatrix(5888, m2);
    helper.Color(color);
    const CGLTiledImage& tiles = image.GetGLImage();
    if (tiles.HasTexture()) {
      const_cast<CGLTiledImage&>(tiles).Draw(&helper);
    } else {
      // Without a texture the same area is filled with the plain colour, its corners given in
      // photo pixels as well.
      helper.Begin(6);
      helper.Vertex(0.0, 0.0);
      helper.Vertex(w, 0.0);
      helper.Vertex(w, h);
      helper.Vertex(0.0, h);
      helper.End();
    }
  }
  // The alpha of 0.5 relies on the blending that is still enabled from above.
  helper.Color(mirova::utils::CColor(1.0, 0.0, 0.0, 0.5));
  helper.SetLineWidthScale(2.0);
  helper.Begin(2);
  helper.Vertex(low.x, low.y);
  helper.Vertex(high.x, low.y);
  helper.Vertex(high.x, high.y);
  helper.Vertex(low.x, high.y);
  helper.End();
}

}  // namespace vellomar::graphics
