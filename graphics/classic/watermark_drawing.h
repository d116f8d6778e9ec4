// The model's watermarks as screen-aligned textured quads over the frame:
// stretched, tiled or placed at one of nine positions, behind the model or
// over it, and cross-faded while a scene transition runs.
#pragma once

class CRenderingOptions;
class CViewDefinition;
class CVellomarModel;
class CWatermark;

namespace mirova::gl {
class IDrawingHelper;
}

namespace vellomar::graphics {

struct FrameParams;

// The background watermarks (background true) or the foreground ones; during
// a transition those only in the old scene, those in both, those only in the
// new one, in that order.
void DrawWatermarks(const CVellomarModel& model, const CRenderingOptions& options, const CViewDefinition& view,
                    mirova::gl::IDrawingHelper& helper, double pixelScale, const FrameParams& params,
                    bool background);

// Nothing for a watermark without pixels or without a texture. Its transition
// fade is multiplied into the alpha and reset to 1. Every state it touches is
// restored, also when drawing throws.
void DrawWatermark(CWatermark& watermark, const CRenderingOptions& options, const CViewDefinition& view,
                   mirova::gl::IDrawingHelper& helper, double pixelScale, const FrameParams& params);

// A fan over the rectangle with normal +z; texture row t0 at the top.
void DrawTexturedQuad(mirova::gl::IDrawingHelper& helper, double left, double right, double bottom, double top,
                      double s0, double s1, double t1, double t0);

}  // namespace vellomar::graphics
