// The highlight of selected faces: a face group's triangles filled with one
// colour through the face program. Through the drawing helper it shows
// nothing: the highlight lives only in the program path.
#pragma once

#include "common/utils/color.h"
#include "graphics/scene_graph/render_packet.h"

namespace mirova::gl {
class VertexCache;
}

namespace vellomar::graphics {

class FaceHighlightRenderPacket : public RenderPacket {
 public:
  static constexpr int kPoolIndex = 3;
  // The cache belongs to its face group and must outlive the packet.
  FaceHighlightRenderPacket(mirova::utils::CColor color, mirova::gl::VertexCache* faces)
      : color_(color), faces_(faces) {}

  void Draw(mirova::gl::IDrawingHelper& /*helper*/) override {}
  // The program must be the face program; any other draws nothing.
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;

  mirova::utils::CColor GetColor() const { return color_; }
  mirova::gl::VertexCache* GetFaces() const { return faces_; }

 private:
  mirova::utils::CColor color_;
  mirova::gl::VertexCache* faces_;
};

}  // namespace vellomar::graphics
