// The sky, the horizon and the ground plane drawn in eye space from the
// camera and the frustum, and the packet that carries the ground quad into
// the transparent faces when transparency is sorted.
#pragma once

#include <cstdint>

#include "common/geometry/point3d.h"
#include "common/utils/color.h"
#include "graphics/classic/geometry_render_packet.h"

class CRenderingOptions;
class CViewDefinition;

namespace mirova::geometry {
class CLine3d;
}
namespace mirova::gl {
class IDrawingHelper;
class VertexCache;
}  // namespace mirova::gl

namespace vellomar::graphics {

class RenderPacketSink;
struct FrameParams;
struct RenderContext;

// A quad p0-p1-p2-p3 as triangles, colour a along p0-p1 and b along p3-p2,
// in n bands that reach b as t^3 (n < 1 leaves the cache empty).
void AddGradientStrip(mirova::gl::VertexCache& cache, mirova::utils::CColor a, mirova::utils::CColor b,
                      const mirova::geometry::CPoint3d& p0, const mirova::geometry::CPoint3d& p1,
                      const mirova::geometry::CPoint3d& p2, const mirova::geometry::CPoint3d& p3, int n);
// The rectangle (±w, ±h) at eye depth z, as a fan.
void AddScreenRect(mirova::gl::VertexCache& cache, mirova::utils::CColor color, double w, double h, double z);
// Where the corners (±w, ±h, z) lie along and across a line in that plane.
void GetLineExtents(const mirova::geometry::CLine3d& line, double w, double h, double z, double& alongMin,
                    double& alongMax, double& acrossMin, double& acrossMax);

// Made on the stack by a ground stage for one call.
struct GroundAndSkyDrawer {
  GroundAndSkyDrawer(const RenderContext& context, RenderPacketSink* packetSink);

  // The background behind everything at the far end of the view.
  void DrawSkyAndGround(bool sky, bool ground);
  // Bits of parts: 1 near strip, 2 main quad, 4 horizon strip.
  void DrawGroundPlane(bool always, int parts);

  const CViewDefinition* viewDefinition;
  const FrameParams* params;
  const CRenderingOptions* options;
  mirova::gl::IDrawingHelper* drawingHelper;
  RenderPacketSink* sink;
};

// Behind the model at the horizon: the sky colour when the sky is drawn and
// its colour is set, else the background colour.
mirova::utils::CColor GetSkyOrBackgroundColor(const CRenderingOptions& options);

// The shadow colour of ground shadows: the ground (or background) darkened
// by "Dark", or a grey where both would be nearly black.
mirova::utils::CColor GetGroundShadowColor(const CRenderingOptions& options, int32_t dark);

// The ground quad in the transparent faces, drawn with an identity model-view.
class GroundPlaneQuadRenderPacket : public FaceSideRenderPacket {
 public:
  static constexpr int kPoolIndex = 17;
  // Owns the cache.
  explicit GroundPlaneQuadRenderPacket(mirova::gl::VertexCache* cache);
  ~GroundPlaneQuadRenderPacket() override;

  void Draw(mirova::gl::IDrawingHelper& helper) override;
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;

  mirova::gl::VertexCache* quad;
};

}  // namespace vellomar::graphics
