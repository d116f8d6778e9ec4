/*
 * Draws a face group in one constant colour, leaving cull, offset and depth state as the caller
 * put it in the cache.
 */
#include "graphics/classic/face_highlight_render_packet.h"

#include "common/gl/face_shader_program.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/vertex_cache.h"

namespace vellomar::graphics {

void FaceHighlightRenderPacket::DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) {
  auto* face = dynamic_cast<mirova::gl::FaceShaderProgram*>(&program);
  if (face == nullptr || faces_ == nullptr || faces_->GetVertexCount() == 0) return;
  mirova::gl::FaceVertexAttribHelper* attributes = faces_->GetHelperOfFamily<mirova::gl::FaceVertexAttribHelper>();
  float rgba[4];
  attributes->color.SetConstant(color_.ToFloat4(rgba));
  // Apply and UploadUniforms follow the stipple bind and precede the draw, so that the triangles
  // are drawn with all of it.
  cache.BindPolygonStipple(*face);
  cache.Apply();
  face->UploadUniforms();
  attributes->DrawAll();
}

}  // namespace vellomar::graphics
