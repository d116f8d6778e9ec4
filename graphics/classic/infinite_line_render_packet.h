// Lines that may run to infinity (guide lines, axes): each is clipped on the
// processor in homogeneous coordinates, first by the clip planes in force,
// then by the frustum sides, with what lies before the near or beyond the far
// plane flattened onto it, so that a line reaches the horizon.
#pragma once

#include <array>
#include <vector>

#include "common/utils/color.h"
#include "common/utils/gl/line_stipple_pattern.h"
#include "graphics/scene_graph/render_packet.h"
#include "model/topology/bounded_line3d.h"

namespace mirova::gl {
class VertexCache;
}

namespace vellomar::graphics {

// (x, y, z, w): w 1 for a point, 0 for a direction.
using HomogeneousPoint = std::array<double, 4>;
// a x + b y + c z + d >= 0 is kept.
using ClipPlaneEquation = std::array<double, 4>;

// One plane of the clipping: false when nothing of the segment or ray is kept.
bool ClipSegmentToPlane(const ClipPlaneEquation& plane, HomogeneousPoint& a, HomogeneousPoint& b);
// Appends 0 to 4 positions of a line strip to out; clip is projection x model-view.
void ClipInfiniteLine(const double clip[16], const std::vector<ClipPlaneEquation>& planes, HomogeneousPoint a,
                      HomogeneousPoint b, mirova::gl::VertexCache& out);
// With the helper's matrices, clip planes and current state; the clip planes
// are off while the clipped strip draws and as they were afterwards.
void DrawInfiniteLine(mirova::gl::IDrawingHelper& helper, const HomogeneousPoint& a, const HomogeneousPoint& b);

class InfiniteLineRenderPacket : public RenderPacket {
 public:
  static constexpr int kPoolIndex = 15;
  struct Item {
    mirova::geometry::CBoundedLine3d line;
    mirova::gl::LineStipplePattern stipple;
    mirova::utils::CColor color;
    float widthScale = 1.0f;
  };

  explicit InfiniteLineRenderPacket(const double clip[16]);
  InfiniteLineRenderPacket(const double clip[16], std::vector<ClipPlaneEquation> planes);

  void AddLine(const mirova::geometry::CBoundedLine3d& line, const mirova::gl::LineStipplePattern& stipple,
               const mirova::utils::CColor& color, float widthScale);
  void Draw(mirova::gl::IDrawingHelper& helper) override;
  // The program must be the wide-line program; any other draws nothing.
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;

  const std::vector<Item>& GetLines() const { return lines_; }
  const std::vector<ClipPlaneEquation>& GetClipPlanes() const { return planes_; }

 private:
  double clip_[16];
  std::vector<ClipPlaneEquation> planes_;
  std::vector<Item> lines_;
};

}  // namespace vellomar::graphics
