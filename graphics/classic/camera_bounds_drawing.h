// The bands that mask the parts of the viewport outside the camera's fixed
// aspect ratio, so that the view shows what the camera's image would.
#pragma once

class CRenderingOptions;
class CViewDefinition;
class CVellomarModel;

namespace mirova::gl {
class IDrawingHelper;
}

namespace vellomar::graphics {

struct FrameParams;

// Nothing below an aspect of 0.1, at the viewport's own aspect, with a
// matched photo or with the options' veto. A frame that draws a region of a
// larger image gets the bands where they fall in that image. Every state it
// touches is restored, also when drawing throws.
void DrawCameraBounds(const CVellomarModel& model, const CRenderingOptions& options, const CViewDefinition& view,
                      const FrameParams& params, mirova::gl::IDrawingHelper& helper);

}  // namespace vellomar::graphics
