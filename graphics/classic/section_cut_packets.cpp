/*
 * Wraps the drawing of the base packets in a scope guard for one clip plane. Each draw method
 * builds the guard from the packet's clipIndex and then hands over to the line or face base class,
 * which does the actual drawing. The helper path and the shader program path follow the same
 * pattern.
 */
#include "graphics/classic/section_cut_packets.h"

#include "common/gl/transform_clip_fog_shader.h"

namespace vellomar::graphics {

SectionCutRenderPacket::SectionCutRenderPacket(int clipIndex, mirova::utils::CColor color, int width,
                                               double stippleFactorScale, const mirova::gl::LineStipplePattern& stipple)
    : clipIndex(clipIndex) {
  this->color = color;
  this->width = width;
  this->stippleFactorScale = stippleFactorScale;
  this->stipple = stipple;
  plainLines = false;
}

void SectionCutRenderPacket::Draw(mirova::gl::IDrawingHelper& helper) {
  // The guard has to be a named local: a temporary would end before the base draw begins.
  const ClipPlaneSwitchOff off(&helper, clipIndex);
  LinesRenderPacket::Draw(helper);
}

void SectionCutRenderPacket::DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) {
  // The cast gives null for a program of another type; the base draw is called all the same.
  const ClipPlaneSwitchOff off(dynamic_cast<mirova::gl::TransformClipFogShader*>(&program), clipIndex);
  LinesRenderPacket::DrawWithProgram(cache, program);
}

void SectionBaseRenderPacket::Draw(mirova::gl::IDrawingHelper& helper) {
  const ClipPlaneSwitchOff off(&helper, clipIndex);
  FaceSideRenderPacket::Draw(helper);
}

void SectionBaseRenderPacket::DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) {
  const ClipPlaneSwitchOff off(dynamic_cast<mirova::gl::TransformClipFogShader*>(&program), clipIndex);
  FaceSideRenderPacket::DrawWithProgram(cache, program);
}

}  // namespace vellomar::graphics
