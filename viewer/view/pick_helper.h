// Picking: the model's entities test their geometry against a pick volume
// through this helper instead of drawing it, and the helper records a hit
// with its depth range for every entity that passes. Point picks then sort
// their hits front to back (edges and points lying on a picked face first),
// cut off what the front face hides and choose the best edge, face and other
// entity.
#pragma once

#include <functional>
#include <limits>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "model/core/design_view.h"
#include "model/topology/bounded_line3d.h"

class CComponent;
class CDrawingElement;
class CEntity;
class CSelectionSet;

namespace mirova::geometry {
}

// One recorded hit: the instances from the outside in and the leaf (or the
// outermost instance alone), its depth range normalised so that the ray's
// near distance is 0 and its far distance 1, and its hit value.
struct PickHit {
  std::vector<CEntity*> path;
  double nearDepth = 0.0;
  double farDepth = 0.0;
  int value = 0;

  CEntity* GetLeaf() const { return path.empty() ? nullptr : path.back(); }
  // From the leaf's frame to the world: the product of the instances before
  // the leaf (the identity for a path of one entry).
  mirova::geometry::CTransform GetPathTransform() const;
};

class CPickHelper : public IPickHelper {
 public:
  // What a hit value means when no entity set one; section-plane hits set 4
  // to take part in the face rules, so this must differ from it.
  static constexpr int kDefaultHitValue = 0;
  static constexpr int kSectionFaceHitValue = 4;
  // Accepts or rejects a hit while sorting; none accepts every hit.
  using HitFilter = std::function<bool(const PickHit&)>;

  explicit CPickHelper(IDesignView* view);
  // A point pick at the pixel (aperture below 1: the default for the screen).
  CPickHelper(IDesignView* view, int x, int y, int aperture);
  // A window (kind 2) or crossing (otherwise) pick of two corner pixels.
  CPickHelper(IDesignView* view, int x1, int y1, int x2, int y2, int kind);
  ~CPickHelper() override;
  CPickHelper(const CPickHelper&) = delete;
  CPickHelper& operator=(const CPickHelper&) = delete;

  void SetPickPoint(int x, int y, int aperture);
  void SetPickRectangle(int x1, int y1, int x2, int y2, int kind);
  // Unprojects the pick rectangle's corners (left-bottom, right-bottom,
  // right-top, left-top) into model space.
  void SetAperture();
  void Reset();

  // --- the pick helper's operations ----------------------------------------
  int GetPickKind() override { return kind_; }
  bool IsRectanglePick() const override { return rectanglePick_; }
  mirova::geometry::CLine3d GetWorldRay() const override { return worldRay_; }
  mirova::geometry::CLine3d GetLocalRay() const override { return localRay_; }
  // A line with finite parameters at its bounded ends.
  int TestLine(const mirova::geometry::CBoundedLine3d& line) override;
  int TestSegment(const mirova::geometry::CPoint3d& start, const mirova::geometry::CPoint3d& end) override;
  int TestPoint(const mirova::geometry::CPoint3d& point) override;
  int TestBox(const mirova::geometry::CBoundingBox3d& box) override;
  bool IsPickable(CEntity* entity) override;
  IDesignView* GetView() override { return view_; }
  void PushInstance(CDrawingElement* instance, CLayer* layer, const mirova::geometry::CTransform& transform) override;
  void PopInstance() override;
  bool DescendIntoInstances() override { return true; }
  bool CollectsHits() override { return true; }
  int GetPickAllEdges() const override { return pickAllEdges_; }
  void SetPickAllEdges(int value) override { pickAllEdges_ = value; }
  // Force keeps a depth range outside the near and far depths; the value
  // flag gives the hit the helper's hit value instead of the default.
  void AddHit(CEntity* entity, bool force, bool useHitValue) override;
  void SetHitValue(int value) override { hitValue_ = value; }
  CEntity* GetHitEntity() const override { return hitEntity_; }
  void SetHitEntity(CEntity* entity) override { hitEntity_ = entity; }
  // 0.001 without a filter or such a plane.
  double DistanceToVolumePlane(const mirova::geometry::CPoint3d& point, int index) override;
  void GetApertureCorners(mirova::geometry::CPoint3d (&corners)[4]) const override;

  // --- the kernel's hooks ----------------------------------------------------
  const mirova::geometry::CTransform& GetTransform() const override;
  int PickQuad(CEntity* entity, const mirova::geometry::CPoint3d corners[4]) override;
  mirova::geometry::IGeomFilter* GetGeomFilter() override;
  CSectionClipper* GetSectionClipper() override;
  mirova::geometry::CUnitVector3d GetViewDirection() override;
  bool GetPickRay(mirova::geometry::CLine3d& ray) override;
  bool TestBounds(const mirova::geometry::CBoundingBox3d& box) override;
  void PushSectionPlane(CSectionPlane* plane) override;
  void PopSectionPlane() override;
  bool IsVisibleForPick(CDrawingElement* element) override;
  // The ray, the aperture corners and the perspective flag in the current
  // frame, for depth estimates.
  bool GetViewCorners(IModelView::ViewCorners& out) const;

  // --- running a pick --------------------------------------------------------
  // Picks the component (the model's root or an open one); answers the hits
  // kept (every hit for area picks).
  int Pick(CComponent* component, const HitFilter& filter = nullptr);
  // The same over the entities given (the active component's when empty).
  int PickEntities(const std::vector<CDrawingElement*>* entities, const HitFilter& filter = nullptr);
  // Every visible, accepted and pickable entity of the component that picks
  // itself.
  void PickInto(CComponent* component, const std::function<bool(CEntity*)>& filter, std::vector<CEntity*>& out);
  void SelectAll(CSelectionSet* selection, CComponent* component, const std::function<bool(CEntity*)>& filter,
                 bool flag);
  // The nearest point along the world ray on the kept hits; false when none.
  bool PickPoint(mirova::geometry::CPoint3d& point);

  void SetFullPath(bool full) { fullPath_ = full; }
  int GetSortedCount() const { return sortedCount_; }
  int GetKeptCount() const { return keptCount_; }
  const std::vector<PickHit>& GetHits() const { return hits_; }
  double GetNearDepth() const { return near_; }
  double GetFarDepth() const { return far_; }
  int GetAperture() const { return aperture_; }
  void GetPickRectangle(double& left, double& right, double& top, double& bottom) const;
  bool HasFrontFace() const { return frontFaceFound_; }
  const mirova::geometry::CPlane3d& GetFrontFace() const { return frontFace_; }
  // The best edge, face and other entity: null when none.
  CEntity* GetBestEdge() const { return bestEdge_.entity; }
  CEntity* GetBestFace() const { return bestFace_.entity; }
  CEntity* GetBestOther() const { return bestOther_.entity; }
  int GetBestEdgeIndex() const { return bestEdge_.index; }
  int GetBestFaceIndex() const { return bestFace_.index; }

  // --- sorting ---------------------------------------------------------------
  bool CompareHits(const PickHit& a, const PickHit& b) const;
  static bool LiesOnFace(const PickHit& a, const PickHit& b);
  void SortHits(int count, const HitFilter& filter);
  void ChooseBestHits();

 protected:
  void SetPickKind(int kind) { kind_ = kind; }
  // Whether a front face hides what lies behind it (faces are drawn and the
  // hidden-geometry views are off).
  virtual bool FrontFaceHides();
  // The see-through state: hidden hits stay.
  virtual bool IsSeeThrough();

 private:
  struct Best {
    CEntity* entity = nullptr;
    int index = -1;
    double distance = std::numeric_limits<double>::infinity();
  };
  struct Frame {
    mirova::geometry::CLine3d ray;
    mirova::geometry::CPoint3d corners[4];
    double nearDepth = 0.0;
    double farDepth = 0.0;
    bool layerPushed = false;
    bool editPushed = false;
  };

  void Setup(IDesignView* view);
  void UpdateLocalFrame();
  void RunTraversal(CComponent* component, const std::vector<CDrawingElement*>* entities);
  void PickDrawingAxes();
  // The closest point of the hit's line (an edge or another linear leaf) to
  // the world ray; false when the leaf has no line.
  bool ClosestLinePoint(const PickHit& hit, mirova::geometry::CPoint3d& point) const;

  double near_ = 0.0;
  double far_ = 0.0;
  std::vector<Frame> frames_;
  IDesignView* view_ = nullptr;
  int pixelX_ = 0;
  int pixelY_ = 0;
  int aperture_ = 0;
  mirova::geometry::CLine3d worldRay_;
  mirova::geometry::CLine3d localRay_;
  mirova::geometry::CPoint3d worldCorners_[4];
  mirova::geometry::CPoint3d localCorners_[4];
  double left_ = 0.0;
  double right_ = 0.0;
  double top_ = 0.0;
  double bottom_ = 0.0;
  int kind_ = 0;
  int sortedCount_ = 0;
  int keptCount_ = 0;
  mirova::geometry::CPlane3d frontFace_;
  bool frontFaceFound_ = false;
  Best bestEdge_;
  Best bestFace_;
  Best bestOther_;
  bool fullPath_ = false;
  int pickAllEdges_ = 0;
  bool rectanglePick_ = false;
  std::vector<PickHit> hits_;
  std::vector<CDrawingElement*> instances_;
  int hitValue_ = kDefaultHitValue;
  CEntity* hitEntity_ = nullptr;
  // Instances taken over from an open edit path, whose transforms the view's
  // model context already applies.
  int editPathInstances_ = 0;
  bool filterPushed_ = false;
};

// Select-all: every entity the section planes leave is accepted.
class CSelAllPickHelper : public CPickHelper {
 public:
  explicit CSelAllPickHelper(IDesignView* view);
  int TestLine(const mirova::geometry::CBoundedLine3d& line) override;
  int TestSegment(const mirova::geometry::CPoint3d& start, const mirova::geometry::CPoint3d& end) override;
  int TestPoint(const mirova::geometry::CPoint3d& point) override;
  int TestBox(const mirova::geometry::CBoundingBox3d& box) override;
};
