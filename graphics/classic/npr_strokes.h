// Sketchy edges: each edge (or curve run) becomes screen-space polylines,
// sampled against the edge item buffer for the parts that show, and every
// visible part long enough is drawn as one textured triangle strip in a
// hand-drawn stroke image of the style.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/utils/color.h"
#include "graphics/classic/item_buffer.h"
#include "graphics/classic/npr_edge_runs.h"
#include "graphics/scene_graph/recursive_traversal.h"

class CEdge;
class CRenderingOptions;
class CViewDefinition;

namespace mirova {
class NPREdge;
}
namespace mirova::gl {
class IDrawingHelper;
}

namespace vellomar::graphics {

class EdgeGroup;
class MatrixState;

// What one polyline's strokes are drawn with.
struct StrokeContext {
  const CViewDefinition* view = nullptr;
  MatrixState* matrices = nullptr;
  mirova::gl::IDrawingHelper* helper = nullptr;
  // Null: every sample counts as visible.
  const ItemBuffer* itemBuffer = nullptr;
  int32_t counter = 0;
  mirova::NPREdge* edge = nullptr;
  const CRenderingOptions* options = nullptr;
  int32_t viewportWidth = 0;
  int32_t viewportHeight = 0;
  double regionOffset[2] = {0.0, 0.0};
  bool edgeStyleFlag = true;
};

// The fixed numbers of the stroke geometry.
namespace StrokeConstant {
inline constexpr int32_t kMinimumSamples = 2;
inline constexpr double kDepthCueScale = 1.15;
inline constexpr double kDepthCueOffset = 0.1;
inline constexpr double kProfileWidthFloor = 1.25;
inline constexpr double kNearClipMargin = 0.1;
inline constexpr double kVertexDepth = 0.5;
}  // namespace StrokeConstant

// The pixels between samples: the fast spacing while the view moves
// (edgeStyleFlag), the slow one otherwise; never below 1.
int32_t StrokeSampleSpacing(bool edgeStyleFlag);

// Points in the current instance's coordinates.
void GenerateStrokes(StrokeContext& context, const std::vector<mirova::geometry::CPoint3d>& points, bool profile,
                     mirova::utils::CColor color);
// Points in window pixels (y down), one depth factor each.
void EmitStroke(StrokeContext& context, std::vector<mirova::geometry::CPoint3d> points,
                std::vector<double> depthFactors, double dropoutLength, double fadeLength, bool startsInside,
                bool endsInside, bool profile, mirova::utils::CColor color);

class EdgeDrawerNPR : public EdgeDrawerNPRBase {
 public:
  void DrawEdgeGroup(EdgeGroup& group);
  void DrawPolyline(const std::vector<const CEdge*>& edges, bool profile, mirova::utils::CColor color);
  void SetItemBuffer(const ItemBuffer* buffer) { itemBuffer_ = buffer; }
  void ResetCounter() { polylineCounter_ = kFirstItemBufferId; }
  int32_t GetPolylineCounter() const { return polylineCounter_; }

 private:
  int32_t polylineCounter_ = kFirstItemBufferId;
  const ItemBuffer* itemBuffer_ = nullptr;
};

class NPREdgesTraversal : public RecursiveTraversalImmediate {
 public:
  static constexpr uint32_t kVisitMask = 0x7C030;

  void Begin() override;
  void Visit(BaseNode* node) override;
  bool ShouldVisit(BaseNode* node) override;
  bool ShouldTestBounds() override { return false; }

  EdgeDrawerNPR& GetEdgeDrawer() { return edgeDrawer_; }

 private:
  EdgeDrawerNPR edgeDrawer_;
};

}  // namespace vellomar::graphics
