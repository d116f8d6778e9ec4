// Zoom extents: every visible entity hands the finder its points, and it
// keeps for each plane of the view frustum the point lying farthest outside,
// from which it fits a camera with a 5 percent margin. In its 2D mode it
// projects the points through the camera into a screen box instead.
#pragma once

#include <vector>

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "viewer/view/pick_helper.h"

class CViewExtentsFinder : public CPickHelper {
 public:
  // Planes in this order; normals point out of the frustum.
  enum Plane { kLeft = 0, kRight, kBottom, kTop, kNear, kFar, kPlaneCount };

  explicit CViewExtentsFinder(IDesignView* view);

  // Answers 1 when the point counted, 0 when 2D mode refused it.
  int AddPoint(const mirova::geometry::CPoint3d& point);
  void SetupFrustumPlanes();
  // One pass over the entities; leaves the pass counter alone when an
  // annotation (whose extent follows the camera) took part, else sets it
  // to 0.
  void CollectExtents(int& passCounter, const std::vector<CDrawingElement*>& entities);
  // Null: the active component's entities.
  void FitExtents(CDrawingElement* entity);
  // A set of entities, such as the selection.
  void FitEntities(const std::vector<CDrawingElement*>& entities);
  // The 2D box of what the camera shows; false when nothing visible was
  // traversed.
  bool ComputeScreenBounds(mirova::geometry::CBoundingBox2d& box, const std::vector<CDrawingElement*>* entities);
  // For a 2D image pan-and-zoom camera.
  bool FitScreenBounds(const std::vector<CDrawingElement*>* entities);

  // The eight corners count as points.
  void SetExtraBounds(const mirova::geometry::CBoundingBox3d& box) { extraBox_ = box; }

  const mirova::geometry::CPlane3d& GetPlane(int index) const { return planes_[index]; }
  double GetMaximum(int index) const { return maxima_[index]; }
  const mirova::geometry::CPoint3d& GetExtreme(int index) const { return extremes_[index]; }
  const mirova::geometry::CBoundingBox3d& GetBox() const { return box_; }
  int GetCount() const { return count_; }
  // How many passes the last fit ran.
  int GetPassCount() const { return passes_; }

  // --- the pick helper's answers ---------------------------------------------
  void AddHit(CEntity* /*entity*/, bool /*force*/, bool /*useHitValue*/) override {}
  bool DescendIntoInstances() override { return true; }
  bool CollectsHits() override { return false; }
  int TestSegment(const mirova::geometry::CPoint3d& start, const mirova::geometry::CPoint3d& end) override;
  int TestPoint(const mirova::geometry::CPoint3d& point) override;

 private:
  std::vector<CDrawingElement*> ActiveEntities();
  // Draw state, tag, section plane and eye around a traversal.
  void BeginTraversal(bool drawState);
  void EndTraversal(bool drawState);

  mirova::geometry::CPlane3d planes_[kPlaneCount];
  double maxima_[kPlaneCount] = {};
  mirova::geometry::CPoint3d extremes_[kPlaneCount];
  mirova::geometry::CBoundingBox3d box_;
  int count_ = 0;
  bool mode2D_ = false;
  mirova::geometry::CTransform cameraTransform_;
  double clipDistance_ = 0.0;
  mirova::geometry::CBoundingBox2d* target2D_ = nullptr;
  mirova::geometry::CBoundingBox3d extraBox_;
  CSectionPlane* pushedSection_ = nullptr;
  int passes_ = 0;
};
