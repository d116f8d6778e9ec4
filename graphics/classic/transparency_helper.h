// The depth peel over the packet sink: each layer draws the transparent
// faces, then the queued edges and lines, from the sink's queues.
#pragma once

#include "common/gl/depth_peel_helper.h"

namespace vellomar::graphics {

class RenderPacketSink;

class SceneGraphTransparencyHelper : public mirova::gl::OITSimpleDepthPeelHelper {
 public:
  // Queue 4 with the face program, then queues 3 and 6 with the line
  // program and polygon offset off. The queues are not cleared: every layer
  // draws them again.
  void DrawTransparentGeometry(mirova::gl::GLStateCache& stateCache, mirova::gl::FaceShaderProgram& faceProgram,
                               mirova::gl::SaawShaderProgram& lineProgram) override;

  // Not owned; set by the stage before each peel.
  RenderPacketSink* sink = nullptr;
};

}  // namespace vellomar::graphics
