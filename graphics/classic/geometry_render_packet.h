// The packets that carry a vertex cache: the shared base, a batch of lines
// in one colour, width and stipple, and one side of a set of faces with its
// whole drawing state. Through the helper every state touched is restored on
// the way out; through a program the state goes into the GL state cache and
// the stage restores it.
#pragma once

#include <cstdint>

#include "common/utils/color.h"
#include "common/utils/gl/line_stipple_pattern.h"
#include "graphics/scene_graph/render_packet.h"

namespace mirova::gl {
class VertexCache;
}

namespace vellomar::graphics {

class GeometryRenderPacket : public RenderPacket {
 public:
  GeometryRenderPacket() = default;
  ~GeometryRenderPacket() override;

  // The packet owns the cache from now on.
  void SetGeometry(mirova::gl::VertexCache* cache);
  // The cache belongs to a builder's cache of geometries and outlives the packet.
  void SetSharedGeometry(mirova::gl::VertexCache* cache) { geometry = cache; }

  // Null draws nothing.
  mirova::gl::VertexCache* geometry = nullptr;
  bool ownsGeometry = false;
};

// The colour new lines packets start with.
mirova::utils::CColor GetDefaultLineColor();
void SetDefaultLineColor(mirova::utils::CColor color);

class LinesRenderPacket : public GeometryRenderPacket {
 public:
  static constexpr int kPoolIndex = 1;
  LinesRenderPacket();

  void Draw(mirova::gl::IDrawingHelper& helper) override;
  // The program must be the wide-line program or the one-pixel line
  // program; any other draws nothing.
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;
  // Solid lines of this very class, which one-pixel lines can stand for;
  // dashes need the wide program's window-space pattern.
  bool CanDrawThin() const;

  mirova::utils::CColor color;
  // Handed to the helper as the line-width scale.
  double width = 1.0;
  // Multiplied into the current stipple repeat factor while this packet draws.
  double stippleFactorScale = 1.0;
  mirova::gl::LineStipplePattern stipple;
  // Forces the helper's plain line program.
  bool plainLines = false;
};

// 32x32 bits, all set: faces drawn whole.
const uint8_t* GetNoPolygonStipple();

class FaceSideRenderPacket : public GeometryRenderPacket {
 public:
  static constexpr int kPoolIndex = 0;
  FaceSideRenderPacket();

  void Draw(mirova::gl::IDrawingHelper& helper) override;
  // The program must be the face program; any other draws nothing.
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;
  bool SendsNothing() const;

  bool lightingEnabled = true;
  // 0 turns culling off.
  uint32_t cullFace = 1029;
  // 2304 for mirrored instances.
  uint32_t frontFace = 2305;
  mirova::utils::CColor color;
  // 0 untextured.
  int texture = 0;
  // Model-space size of one texture repeat.
  double textureWidth = 1.0;
  double textureHeight = 1.0;
  const uint8_t* polygonStipple;
  uint32_t alphaFunc = 0;
  float alphaRef = 0.0f;
  bool depthMask = true;
  int polygonOffsetKind = 3;
  // Every triangle turns the way the back-face cull drops: with that cull
  // the state is set as for any side but the triangles are not sent.
  bool culledWhole = false;
};

}  // namespace vellomar::graphics
