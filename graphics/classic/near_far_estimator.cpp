/*
 * Finds tight near and far distances for a view by walking the scene graph and measuring how deep
 * the drawn groups' boxes lie. Scene::EstimateNearFarPlanes opens a frame, feeds two optional
 * boxes to Update, then runs the traversal, whose Visit passes each group that survives culling to
 * the same Update. One NearFarEstimate is shared by all these calls and only ever widens. Update
 * starts from box corners and refines by clipped faces, or by vertices when the eye is inside the
 * box. Margins are added once, after the walk, before the range goes to the view.
 */
#include "graphics/classic/near_far_estimator.h"

#include <algorithm>
#include <cmath>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/transform.h"
#include "common/gl/frustum.h"
#include "common/gl/vertex_cache.h"
#include "graphics/classic/scene.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/instance_path_state.h"
#include "graphics/scene_graph/matrix_state.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/section_plane_display_data.h"
#include "graphics/scene_graph/section_plane_node.h"
#include "model/scenes/view_definition.h"

namespace vellomar::graphics {

namespace nearfardetail {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;

// Start value for minimum searches, so a result still infinite means nothing was measured.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Boxes thinner than this are measured by one face.
constexpr double kFlatExtent = 0.001;
// Corners of each numbered box face (corner bits: 1 x max, 2 y max, 4 z max).
constexpr int kFaceCorners[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};

// Signed value, 0 on the plane and positive on the kept side. It is a true distance only when the
// plane's normal has unit length.
double PlaneValue(const double* plane, const CPoint3d& p) {
  return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

// One inverted axis is enough. A flat box with min equal to max is not empty.
bool IsEmptyBox(const CBoundingBox3d& box) { return box.xmin > box.xmax || box.ymin > box.ymax || box.zmin > box.zmax; }

// Clips against one plane, walking the edges from the last point.
void ClipToPlane(const double* plane, std::vector<CPoint3d>& polygon) {
  std::vector<CPoint3d> out;
  out.reserve(polygon.size() + 1);
  // Needs a non-empty polygon. ClipPolygon ensures that by its early return and its loop
  // condition.
  CPoint3d p = polygon.back();
  double dp = PlaneValue(plane, p);
  for (const CPoint3d& q : polygon) {
    const double dq = PlaneValue(plane, q);
    if ((dp < 0) != (dq < 0)) {
      // The signs differ here, so the divisor cannot be zero. With dp = 3 and dq = -1, t is 3 / 4,
      // three quarters of the way from p to q.
      const double t = dp / (dp - dq);
      out.push_back(CPoint3d(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t));
    }
    // Points exactly on the plane are kept.
    if (dq >= 0) out.push_back(q);
    p = q;
    dp = dq;
  }
  polygon.swap(out);
}

}  // namespace nearfardetail

bool UpdateNearFarFromBounds(const mirova::geometry::CBoundingBox3d& box, CViewDefinition& view) {
  return view.FitDepthRange(box);
}

namespace NearFarPlaneEstimator {

// Gives each point a bit mask of the planes it lies behind, then decides from the AND and OR of
// the masks. Masks 01 and 11 share bit 0, so the polygon is outside; masks 01 and 10 share none,
// so both planes are clipped. One bit per plane limits planeCount to the width of unsigned.
int ClipPolygon(const double (*planes)[4], int planeCount, std::vector<mirova::geometry::CPoint3d>& polygon) {
  if (polygon.empty()) return kPolygonOutside;
  unsigned allOutside = ~0u;
  unsigned anyOutside = 0;
  for (const auto& p : polygon) {
    unsigned code = 0;
    for (int i = 0; i < planeCount; ++i)
      if (nearfardetail::PlaneValue(planes[i], p) < 0) code |= 1u << i;
    allOutside &= code;
    anyOutside |= code;
  }
  if (allOutside != 0) {
    polygon.clear();
    return kPolygonOutside;
  }
  if (anyOutside == 0) return kPolygonInside;
  // Planes with no point behind them are skipped. Clipping only adds points between existing ones,
  // so it cannot push the polygon behind a skipped plane.
  for (int i = 0; i < planeCount && !polygon.empty(); ++i)
    if ((anyOutside & (1u << i)) != 0) nearfardetail::ClipToPlane(planes[i], polygon);
  // A polygon can pass the shared-bit test and still miss the volume near a corner, which shows
  // only once clipping has emptied it.
  return polygon.empty() ? kPolygonOutside : kPolygonClipped;
}

bool DepthRangeOfFaces(const mirova::gl::Frustum& frustum, const mirova::geometry::CBoundingBox3d& box,
                       const std::vector<int>& faces, double& nearDistance, double& farDistance) {
  // Both outputs are reset before any test, so a false result leaves infinity and 0, a range that
  // widens no estimate.
  nearDistance = nearfardetail::kInfinity;
  farDistance = 0.0;
  if (frustum.farPlaneAbsent == 0) return false;
  const double* eyePlane = frustum.planes[mirova::gl::Frustum::kNear];
  bool any = false;
  std::vector<mirova::geometry::CPoint3d> polygon;
  for (const int face : faces) {
    if (face < 1 || face > 6) continue;
    polygon.clear();
    // Face 1 takes corners 0, 4, 6 and 2, which all have the x bit clear and so lie on the min x
    // side.
    for (const int corner : nearfardetail::kFaceCorners[face - 1]) polygon.push_back(box.GetCorner(corner));
    if (ClipPolygon(frustum.planes, 5, polygon) == kPolygonOutside) continue;
    any = true;
    for (const auto& p : polygon) {
      const double d = nearfardetail::PlaneValue(eyePlane, p);
      nearDistance = std::min(nearDistance, d);
      farDistance = std::max(farDistance, d);
    }
  }
  return any;
}

int Update(NearFarEstimate& estimate, MatrixState& matrices, const mirova::gl::VertexCache* vertices,
           const mirova::geometry::CBoundingBox3d& box, int frustumClass) {
  // Class -1 marks a box outside the frustum, as in CullTest.
  if (frustumClass == -1) return estimate.flags;
  const mirova::gl::Frustum& frustum = matrices.GetFrustum();
  const double* eyePlane = frustum.planes[mirova::gl::Frustum::kNear];
  double nearDistance = 0.0;
  double farDistance = 0.0;
  if (frustum.farPlaneAbsent != 0) {
    double nearest = nearfardetail::kInfinity;
    double farthest = -nearfardetail::kInfinity;
    for (int corner = 0; corner < 8; ++corner) {
      const double d = nearfardetail::PlaneValue(eyePlane, box.GetCorner(corner));
      nearest = std::min(nearest, d);
      farthest = std::max(farthest, d);
    }
    // The whole box is behind the eye plane, so it gets the range that widens nothing and the next
    // test returns.
    if (farthest <= 0) {
      nearDistance = nearfardetail::kInfinity;
      farDistance = 0.0;
    } else {
      // A box that straddles the eye plane starts at 0: corner values from -2 to 10 give 0 to 10.
      nearDistance = std::max(0.0, nearest);
      farDistance = farthest;
    }
  }
  // The corner range is the widest the box can give, so if it already fits in the estimate the
  // costlier steps are skipped. With an estimate of 5 to 100, a box at 10 to 50 returns here.
  if (farDistance < 0 || (nearDistance >= estimate.nearDistance && farDistance <= estimate.farDistance))
    return estimate.flags;

  bool eyeInBox = false;
  // The eye is the origin of eye space and is brought into the box's frame for the test.
  if (nearDistance <= 0 && box.Contains(matrices.EyeToModelPoint(mirova::geometry::CPoint3d(0, 0, 0)))) {
    eyeInBox = true;
    estimate.flags |= estimate.eyeInsideBit;
  }
  // Class 0 asks for clipping, so that parts of the box outside the frustum do not stretch the
  // range. Other classes keep the corner range.
  if (frustumClass == 0 && !nearfardetail::IsEmptyBox(box)) {
    std::vector<int> faces;
    // Opposite faces of a thin box nearly coincide, so one face is enough.
    if (box.xmax - box.xmin < nearfardetail::kFlatExtent)
      faces = {1};
    else if (box.ymax - box.ymin < nearfardetail::kFlatExtent)
      faces = {3};
    else if (box.zmax - box.zmin < nearfardetail::kFlatExtent)
      faces = {5};
    else
      faces = {1, 2, 3, 4, 5, 6};
    // The return value can be ignored, because when nothing is visible the outputs are infinity
    // and 0.
    DepthRangeOfFaces(frustum, box, faces, nearDistance, farDistance);
  }
  // With the eye inside the box, its faces say little about how close the content is, so the
  // nearest vertex inside the first five planes replaces the near distance.
  if (vertices != nullptr && eyeInBox && vertices->GetPositionOffset() >= 0) {
    const std::vector<float>& data = vertices->GetData();
    const size_t stride = vertices->GetStride();
    const size_t offset = static_cast<size_t>(vertices->GetPositionOffset());
    double nearest = nearfardetail::kInfinity;
    // Stride and offset count floats: with stride 8 and offset 0, vertex 2 reads items 16 to 18.
    // The size check stops at the last complete vertex.
    for (size_t i = 0; i < vertices->GetVertexCount() && (i + 1) * stride <= data.size(); ++i) {
      const float* v = &data[i * stride + offset];
      const mirova::geometry::CPoint3d p(v[0], v[1], v[2]);
      bool inside = true;
      for (int plane = 0; plane < 5 && inside; ++plane) inside = nearfardetail::PlaneValue(frustum.planes[plane], p) >= 0;
      if (inside) nearest = std::min(nearest, nearfardetail::PlaneValue(eyePlane, p));
    }
    if (nearest < nearfardetail::kInfinity) nearDistance = nearest;
  }
  // The bit stays set in flags, so one box around the eye marks the whole estimate.
  if ((estimate.flags & estimate.eyeInsideBit) != 0) estimate.eyeInside = true;
  if (nearDistance < 0) nearDistance = farDistance / 1000.0;
  if (nearDistance < estimate.nearDistance) {
    estimate.nearDistance = nearDistance;
    estimate.flags |= estimate.nearChangedBit;
  }
  if (farDistance > estimate.farDistance) {
    estimate.farDistance = farDistance;
    estimate.flags |= estimate.farChangedBit;
  }
  return estimate.flags;
}

// Compares the box diagonal with the model length that covers the minimum pixel count at the box's
// center. Squares avoid a root: a length of 2 against a unit cube gives 4 > 3, so it is culled. A
// minimum of 0 turns this test off.
std::pair<bool, int> CullTest(BaseTraversal& traversal, const mirova::geometry::CBoundingBox3d& box) {
  SceneGraph& graph = *traversal.GetSceneGraph();
  MatrixState& matrices = graph.GetMatrixState();
  const int32_t least = graph.GetFrameParams().minGroupPixels;
  if (least > 0) {
    const double size = matrices.PixelsToModelSize(least, box.GetCenter());
    if (size * size > box.GetDiagonalSquared()) return {true, 0};
  }
  // Without a frustum test the class is 0, so Update clips the faces.
  if (!graph.GetInstancePath().NeedsFrustumTest()) return {false, 0};
  const int frustumClass = matrices.GetFrustum().ClassifyBox(box);
  return {frustumClass == -1, frustumClass};
}

// The drawers need this traversal before Visit asks them what to draw.
void NearFarPlaneEstimatorTraversal::Begin() {
  RecursiveTraversalBase::Begin();
  edgeDrawer_.SetTraversal(this);
  faceDrawer_.SetTraversal(this);
  sectionPlaneDrawer_.SetTraversal(this);
}

// Node types are compared as bits, so one mask selects several kinds.
bool NearFarPlaneEstimatorTraversal::ShouldVisit(BaseNode* node) { return (node->GetType() & kVisitMask) != 0; }

void NearFarPlaneEstimatorTraversal::Visit(BaseNode* node) {
  if (node == nullptr) return;
  MatrixState& matrices = GetSceneGraph()->GetMatrixState();
  switch (node->GetType()) {
    // These kinds add nothing to the estimate and are not passed to the base Visit.
    case NodeKind::kEdgeGroups:
    case NodeKind::kFaceGroups:
    case NodeKind::kSectionPlaneGroup:
    case NodeKind::kSectionPlaneGroups:
      break;
    case NodeKind::kEdgeGroup: {
      auto& group = static_cast<EdgeGroup&>(*node);
      if (!edgeDrawer_.ShouldDraw(group.GetProperty(), false)) break;
      const auto& box = group.GetLines().GetBounds();
      const auto [culled, frustumClass] = CullTest(*this, box);
      if (!culled) Update(estimate_, matrices, &group.GetLines(), box, frustumClass);
      break;
    }
    case NodeKind::kFaceGroup:
    case NodeKind::kImageFaceGroup: {
      auto& group = static_cast<FaceGroup&>(*node);
      if (!faceDrawer_.ShouldDraw(group.GetProperty())) break;
      const auto& box = group.GetFrontFaces().GetBounds();
      const auto [culled, frustumClass] = CullTest(*this, box);
      // The bounds and the vertices come from the same front-face cache, so both measures describe
      // the same geometry.
      if (!culled) Update(estimate_, matrices, &group.GetFrontFaces(), box, frustumClass);
      break;
    }
    case NodeKind::kSectionPlaneNode: {
      auto& planeNode = static_cast<SectionPlaneNode&>(*node);
      const SectionPlaneDisplayData* data = planeNode.GetDisplayData();
      if (planeNode.GetPlane() == nullptr || data == nullptr ||
          !sectionPlaneDrawer_.ShouldDraw(planeNode, *planeNode.GetPlane()))
        break;
      mirova::geometry::CBoundingBox3d local = data->face.GetBounds();
      if (nearfardetail::IsEmptyBox(local)) break;
      // Leaves a margin around the face that scales with the symbol radius, about 2.83 for a
      // radius of 1.
      local.Grow(2.0 * std::sqrt(2.0) * data->symbolRadius);
      const mirova::geometry::CBoundingBox3d box = data->planeFrame.TransformBox(local);
      // Repeats the pixel and frustum tests of CullTest, so a change to either rule belongs in
      // both places.
      const int32_t least = GetSceneGraph()->GetFrameParams().minGroupPixels;
      if (least > 0) {
        const double size = matrices.PixelsToModelSize(least, box.GetCenter());
        if (size * size > box.GetDiagonalSquared()) break;
      }
      int frustumClass = 0;
      if (GetSceneGraph()->GetInstancePath().NeedsFrustumTest()) {
        frustumClass = matrices.GetFrustum().ClassifyBox(box);
        if (frustumClass == -1) break;
      }
      // No vertices are passed, so the near distance rests on the box alone.
      Update(estimate_, matrices, nullptr, box, frustumClass);
      break;
    }
    default:
      RecursiveTraversalBase::Visit(node);
      break;
  }
}

}  // namespace NearFarPlaneEstimator

void Scene::EstimateNearFarPlanes(CViewDefinition& view, const mirova::geometry::CBoundingBox3d& box1,
                                  const mirova::geometry::CBoundingBox3d& box2) {
  if (!NearFarPlaneEstimator::UseAccurateNearFarPlanes()) return;
  NearFarEstimate estimate;
  NearFarPlaneEstimator::NearFarPlaneEstimatorTraversal traversal(estimate);
  StartTraversal(traversal, nullptr);
  // The frame must be open before the first Update, which reads the frustum from the matrix state.
  BeginFrame(nullptr, &view);
  MatrixState& matrices = sceneGraph_->GetMatrixState();
  // Class 0 makes Update clip these boxes. Measuring them before the walk lets it skip groups that
  // lie within their range.
  if (box2.xmin <= box2.xmax) NearFarPlaneEstimator::Update(estimate, matrices, nullptr, box2, 0);
  if (box1.xmin <= box1.xmax) NearFarPlaneEstimator::Update(estimate, matrices, nullptr, box1, 0);
  Traverse(traversal);
  EndFrame();
  const double farDistance = estimate.farDistance;
  // Leaves 5 percent of room in front and keeps near at 0.1 or more: 20 becomes 19, and 0 becomes
  // 0.1.
  double nearDistance = std::max(0.1, 0.95 * estimate.nearDistance);
  // With the eye inside a box, near is pulled in until far / near reaches 1000. For far 500 and
  // near 10 the ratio is 50, so near becomes 0.5; this can go below 0.1.
  if (estimate.eyeInside && farDistance / nearDistance < 1000.0) nearDistance = farDistance / 1000.0;
  // If nothing was measured, near is infinite and far is 0, and the view keeps its old range.
  if (nearDistance > 0 && farDistance > nearDistance && std::isfinite(nearDistance))
    view.SetNearFar(nearDistance, farDistance, false);
}

}  // namespace vellomar::graphics
