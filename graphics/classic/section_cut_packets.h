// The packets of a section cut: its outline and its fill. The cut lies on
// the section plane that clips the rest of its component, so each packet
// switches that one clip plane off while it draws.
#pragma once

#include "graphics/classic/geometry_render_packet.h"
#include "graphics/scene_graph/section_clip_state.h"

namespace vellomar::graphics {

// The scope in which a section packet draws with its own clip plane off.
using ClipPlaneSwitchOff = ClipPlaneDisabler;

class SectionCutRenderPacket : public LinesRenderPacket {
 public:
  static constexpr int kPoolIndex = 11;
  SectionCutRenderPacket(int clipIndex, mirova::utils::CColor color, int width, double stippleFactorScale,
                         const mirova::gl::LineStipplePattern& stipple);

  void Draw(mirova::gl::IDrawingHelper& helper) override;
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;

  // The innermost active section plane's clip index; -1 for none.
  int clipIndex;
};

class SectionBaseRenderPacket : public FaceSideRenderPacket {
 public:
  explicit SectionBaseRenderPacket(int clipIndex) : clipIndex(clipIndex) {}

  void Draw(mirova::gl::IDrawingHelper& helper) override;
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;

  int clipIndex;
};

class SectionFillRenderPacket : public SectionBaseRenderPacket {
 public:
  static constexpr int kPoolIndex = 12;
  using SectionBaseRenderPacket::SectionBaseRenderPacket;
  ~SectionFillRenderPacket() override = default;
};

}  // namespace vellomar::graphics
