// The decisions every edge and face drawer shares: whether a group is drawn,
// its colour, line style, width and stipple, the coloured-by-axis line
// arrays, and the culling of a group by frustum, size and section planes.
#pragma once

#include <vector>

#include "common/utils/color.h"
#include "common/utils/gl/line_stipple_pattern.h"
#include "graphics/scene_graph/base_drawer.h"

class CCustomLineStyle;
class CEdge;
class CRenderingOptions;

namespace mirova::geometry {
class CBoundingBox3d;
}
namespace mirova::gl {
class VertexCache;
}

namespace vellomar::graphics {

class EdgeGroup;
class InstancePathState;
class LinesRenderPacket;
class RenderPacketSink;
class SceneGraph;
struct BaseProperty;
struct EdgeProperty;
struct FaceProperty;
struct FrameParams;

// The stipples the drawers use.
namespace DrawerStipple {
inline constexpr uint16_t kSolid = 0xFFFF;
inline constexpr uint16_t kDashed = 0x0F0F;
inline constexpr uint16_t kFineDashed = 0x3333;
}  // namespace DrawerStipple

// 8-pixel cells: the look of faces drawn while hidden.
const uint8_t* GetHiddenFaceStipple();

// Whether the edge effects need the fancy edge drawer this frame.
bool NeedsFancyEdges(int32_t detailMask, const CRenderingOptions& options);

// The colour of a selected element, or 0 when it is not selected: "LockedColor"
// for locked paths while highlighting is on, else "HighlightColor".
mirova::utils::CColor GetSelectionColor(bool selected, const InstancePathState& path,
                                        const CRenderingOptions& options);

// Outside the frustum, smaller than the frame's least group size, or cut
// away by the section planes.
bool IsGroupCulled(SceneGraph& graph, const mirova::geometry::CBoundingBox3d& bounds);

// A group's hidden look: its own hidden flag, a hidden path, or a hidden tag
// on the path below the root.
bool HasHiddenLook(const BaseProperty& property, const InstancePathState& path);

bool ObjectGroupShouldDraw(const BaseProperty& property, const InstancePathState& path,
                           const CRenderingOptions& options);
bool GeometryGroupShouldDraw(const BaseProperty& property, const InstancePathState& path,
                             const CRenderingOptions& options);

// Null when the drawer is not bound or the graph has no model or options.
class DrawerContext {
 public:
  explicit DrawerContext(const BaseDrawer& drawer);
  bool IsValid() const { return options_ != nullptr; }
  SceneGraph& Graph() const { return *graph_; }
  const CRenderingOptions& Options() const { return *options_; }
  InstancePathState& Path() const;
  const FrameParams& Params() const;
  // Null while the traversal has none.
  RenderPacketSink* Sink() const;

 private:
  SceneGraph* graph_ = nullptr;
  const CRenderingOptions* options_ = nullptr;
  const BaseDrawer* drawer_;
};

class EdgeDrawerBase : public BaseDrawer {
 public:
  bool ShouldDraw(const EdgeProperty& property, bool backEdgePass) const;
  // 0 in colour-by-axis mode: the vertex arrays carry the colours.
  mirova::utils::CColor GetEdgeColor(const EdgeProperty& property) const;
  mirova::utils::CColor GetAxisColor(const CEdge* edge) const;
  const CCustomLineStyle* GetLineStyle(const EdgeProperty& property) const;
  mirova::utils::CColor GetStyleColor(const EdgeProperty& property, mirova::utils::CColor fallback) const;
  double GetLineWidth(const EdgeProperty& property, double fallback) const;
  double GetStippleFactor(const EdgeProperty& property, double fallback) const;
  mirova::gl::LineStipplePattern GetStipple(const EdgeProperty& property,
                                            const mirova::gl::LineStipplePattern& fallback) const;
  static double ClampWidthRatio(double width, bool atLeastTwo);
  // A negative style factor is relative to the width.
  static double EffectiveStippleFactor(double width, double ratio, double factor);
  // From the sink's pool, over the group's coloured-by-axis lines: shared
  // from the group's cache, or owned when the path turns to the camera.
  LinesRenderPacket* MakeLinesPacket(EdgeGroup& group, double width, double stippleFactor,
                                     const mirova::gl::LineStipplePattern& stipple, float alpha) const;
  // Colour and position per vertex, two vertices per edge.
  mirova::gl::VertexCache* BuildEdgeVertexCache(const std::vector<const CEdge*>& edges, float alpha) const;
};

class FaceDrawerBase : public BaseDrawer {
 public:
  bool ShouldDraw(const FaceProperty& property) const;
};

}  // namespace vellomar::graphics
