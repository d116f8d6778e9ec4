// A planar face flattened once into a 2D frame of its plane, so that many
// points, loops or other faces can be tested against it cheaply. The frame
// depends on the plane alone (canonical orientation), so a face, its reversed
// twin and every coplanar face share it and their 2D points compare directly.
//
// Point codes are those of CPoint2d::ClassifyInPolygon (FacePoint); 0 means
// there was nothing to test. The loop and overlap tests answer the codes of
// LoopPlacement and FaceOverlap.
#pragma once

#include <cstdint>
#include <memory>

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/point2d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"

namespace mirova::geometry {
class CTransform;
}
class CFace;
class CLoop;

namespace FacePoint {
inline constexpr int kNothing = 0;
inline constexpr int kInside = 1;
inline constexpr int kOnEdge = 2;
inline constexpr int kOnVertex = 4;
inline constexpr int kOutside = 8;
}  // namespace FacePoint

// Where a loop lies against a face.
namespace LoopPlacement {
inline constexpr int kUndecided = 0;
// Inside the face, enclosing none of its vertices.
inline constexpr int kInside = 2;
// Around the whole face.
inline constexpr int kEncloses = 3;
inline constexpr int kNeither = 4;
}  // namespace LoopPlacement

// How two coplanar faces lie, seen from the first.
namespace FaceOverlap {
inline constexpr int kNoFace = 0;
inline constexpr int kOtherInside = 1;
inline constexpr int kInsideOther = 2;
inline constexpr int kTouching = 3;
inline constexpr int kPartly = 4;
inline constexpr int kDisjoint = 5;
}  // namespace FaceOverlap

class FaceProjection2d {
 public:
  // Unbound: no face, no points, an empty box and the world frame.
  FaceProjection2d() = default;
  // Frame and points of the face (null gives the unbound projection).
  explicit FaceProjection2d(CFace* face);
  ~FaceProjection2d() = default;
  FaceProjection2d(const FaceProjection2d&) = delete;
  FaceProjection2d& operator=(const FaceProjection2d&) = delete;

  // Origin and axes from the face's plane.
  void ComputeFrame();
  // Each loop with k uses gets k consecutive points, outer loop first; the
  // array is kept while it is large enough.
  void ComputePoints();
  void Recompute();
  void SetFace(CFace* face);

  mirova::geometry::CPoint2d Project(const mirova::geometry::CPoint3d& point) const;
  // The first of the loop's run of points; null without a face or when the
  // loop is not the face's.
  const mirova::geometry::CPoint2d* GetLoopPoints(const CLoop* loop) const;

  // Against the whole face (holes answer outside), or with outerOnly against
  // its outer loop alone.
  int Classify2d(const mirova::geometry::CPoint2d& point, bool outerOnly) const;
  int ClassifyPoint(const mirova::geometry::CPoint3d& point) const;
  int ClassifyPointOuter(const mirova::geometry::CPoint3d& point) const;
  // A loop of another coplanar face, taken from that face's projection.
  // Points of the loop on this face's boundary decide nothing.
  int ClassifyOtherLoop(const FaceProjection2d& other, const CLoop* loop, bool outerOnly) const;
  // A loop of any face, placed by the transform when one is given. A loop
  // whose first vertex lies on the outer boundary is kNeither.
  int ClassifyLoop(const CLoop* loop, const mirova::geometry::CTransform* transform = nullptr) const;
  // Looks at vertices only: two faces crossing like a plus sign are disjoint.
  int ClassifyOverlap(const FaceProjection2d& other, bool outerOnly) const;
  int ClassifyOverlapWithFace(CFace* face) const;

  CFace* GetFace() const { return face_; }
  const mirova::geometry::CPoint2d* GetPoints() const { return points_.get(); }
  int32_t GetCount() const { return count_; }
  int32_t GetCapacity() const { return capacity_; }
  const mirova::geometry::CBoundingBox2d& GetBounds() const { return bounds2d_; }
  const mirova::geometry::CPoint3d& GetOrigin() const { return origin_; }
  const mirova::geometry::CUnitVector3d& GetXAxis() const { return xAxis_; }
  const mirova::geometry::CUnitVector3d& GetYAxis() const { return yAxis_; }

 private:
  // The points of the outer loop (none without loops).
  int32_t OuterCount() const;

  CFace* face_ = nullptr;
  std::unique_ptr<mirova::geometry::CPoint2d[]> points_;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  mirova::geometry::CBoundingBox2d bounds2d_;
  mirova::geometry::CPoint3d origin_;
  mirova::geometry::CUnitVector3d xAxis_{1, 0, 0};
  mirova::geometry::CUnitVector3d yAxis_{0, 1, 0};
};
