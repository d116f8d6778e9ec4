// Tight near and far distances from what a frame would draw: a walk that
// measures the depth range of every drawn group inside the frustum.
#pragma once

#include <limits>
#include <utility>
#include <vector>

#include "common/geometry/point3d.h"
#include "graphics/classic/drawer_rules.h"
#include "graphics/classic/section_drawers.h"
#include "graphics/scene_graph/near_far_switch.h"
#include "graphics/scene_graph/recursive_traversal.h"

class CViewDefinition;

namespace mirova::geometry {
class CBoundingBox3d;
}
namespace mirova::gl {
class Frustum;
class VertexCache;
}  // namespace mirova::gl

namespace vellomar::graphics {

class MatrixState;

// The depth range found so far, in front of the eye.
struct NearFarEstimate {
  int flags = 0;
  int nearChangedBit = 1;
  int farChangedBit = 2;
  int eyeInsideBit = 4;
  double nearDistance = std::numeric_limits<double>::infinity();
  double farDistance = 0.0;
  bool eyeInside = false;
};

// The view definition's coarse fit to a box; true when far/near was limited.
bool UpdateNearFarFromBounds(const mirova::geometry::CBoundingBox3d& box, CViewDefinition& view);

namespace NearFarPlaneEstimator {

// Results of ClipPolygon.
inline constexpr int kPolygonOutside = 0;
inline constexpr int kPolygonInside = 1;
inline constexpr int kPolygonClipped = 2;

// Clips the polygon to the side of every plane where a x + b y + c z + d >= 0.
// Outside: the polygon is emptied; inside: left as it is.
int ClipPolygon(const double (*planes)[4], int planeCount, std::vector<mirova::geometry::CPoint3d>& polygon);

// The eye-plane distances of the numbered box faces (1 -x, 2 +x, 3 -y, 4 +y,
// 5 -z, 6 +z) inside the frustum's sides and in front of the eye. Only for an
// eye-plane frustum; false when nothing of the faces is visible.
bool DepthRangeOfFaces(const mirova::gl::Frustum& frustum, const mirova::geometry::CBoundingBox3d& box,
                       const std::vector<int>& faces, double& nearDistance, double& farDistance);

// Widens the estimate by the box (and, with the eye inside it, by the nearest
// of the vertices) in the current local frame; answers the estimate's flags.
int Update(NearFarEstimate& estimate, MatrixState& matrices, const mirova::gl::VertexCache* vertices,
           const mirova::geometry::CBoundingBox3d& box, int frustumClass);

// (culled, frustum class): pixel-small or outside the frustum.
std::pair<bool, int> CullTest(BaseTraversal& traversal, const mirova::geometry::CBoundingBox3d& box);

class NearFarPlaneEstimatorTraversal;

class EdgeDrawerNearFar : public EdgeDrawerBase {};
class FaceDrawerNearFar : public FaceDrawerBase {};
class SectionPlaneDrawerNearFar : public SectionPlaneDrawer {};

class NearFarPlaneEstimatorTraversal : public RecursiveTraversalBase {
 public:
  static constexpr uint32_t kVisitMask = 0xF7C0F0;

  explicit NearFarPlaneEstimatorTraversal(NearFarEstimate& estimate) : estimate_(estimate) {}

  void Begin() override;
  bool ShouldVisit(BaseNode* node) override;
  void Visit(BaseNode* node) override;

  NearFarEstimate& GetEstimate() { return estimate_; }

 private:
  EdgeDrawerNearFar edgeDrawer_;
  FaceDrawerNearFar faceDrawer_;
  SectionPlaneDrawerNearFar sectionPlaneDrawer_;
  NearFarEstimate& estimate_;
};

}  // namespace NearFarPlaneEstimator
}  // namespace vellomar::graphics
