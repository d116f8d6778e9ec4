// What every stage of a frame is handed: the model, the drawing helper, the
// view and the frame's request.
#pragma once

#include "graphics/scene_graph/frame_params.h"

namespace mirova::gl {
class IDrawingHelper;
}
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
};

}  // namespace vellomar::graphics
