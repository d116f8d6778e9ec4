// What every stage of a frame is handed: the model, the drawing helper, the
// view and the frame's request.
#pragma once

#include "graphics/scene_graph/frame_params.h"

namespace mirova::gl {
class IDrawingHelper;
}
class CRenderingOptions;
class CVellomarModel;
class CViewDefinition;

namespace vellomar::graphics {

struct FrameStatistics;

struct RenderContext {
  // Never null during a frame.
  CVellomarModel* model = nullptr;
  mirova::gl::IDrawingHelper* drawingHelper = nullptr;
  const CViewDefinition* viewDefinition = nullptr;
  FrameParams params;
  bool drawModel = true;
  // Where the stages record their times; may be null.
  FrameStatistics* statistics = nullptr;

  // The model's rendering options; null without a model.
  CRenderingOptions* GetRenderingOptions() const;
  // Faces receive stencil shadows this frame: full detail asks for them, the
  // style is not wireframe or X-ray, no matched photo vetoes them, and the
  // shadow settings show shadows on all faces.
  bool WantsFaceShadows() const;
};

}  // namespace vellomar::graphics
