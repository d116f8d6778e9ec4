// A guide point, optionally with the position it was measured from.
#pragma once

#include "common/geometry/point3d.h"
#include "model/core/construction_geometry.h"

// A point guide in which the flag, not the coordinates, tells whether a from position exists: (0,
// 0, 0) is a legitimate from position as well as the default value. Code that sets one has to set
// the other.
class CConstructionPoint : public CConstructionGeometry {
  MIROVA_DECLARE_DYNCREATE(CConstructionPoint)

 public:
  CConstructionPoint() = default;
  explicit CConstructionPoint(const mirova::geometry::CPoint3d& position) : position_(position) {}
  // Sets the flag even when the two positions coincide; Pick sorts that case out by distance.
  CConstructionPoint(const mirova::geometry::CPoint3d& position, const mirova::geometry::CPoint3d& fromPosition)
      : position_(position), fromPosition_(fromPosition), hasFromPosition_(true) {}
  CConstructionPoint(const CConstructionPoint& other);
  // Copying goes through the copy constructor and Clone, and exchanging contents through Swap.
  CConstructionPoint& operator=(const CConstructionPoint&) = delete;
  ~CConstructionPoint() override = default;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The element's record of the model file. Defined with the file format.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Returns a newly allocated copy as a raw pointer, which the caller has to take charge of.
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  void Transform(const mirova::geometry::CTransform& transform) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // Succeeds for every eye line, with both outputs set to the same distance.
  bool GetDepthRange(const mirova::geometry::CLine3d& eyeLine, double& nearest, double& farthest) override;
  void ExtendBounds(const mirova::geometry::CTransform& transform, mirova::geometry::CBoundingBox3d& box) override;
  void ExtendBounds(mirova::geometry::CBoundingBox3d& box) override;
  // A distinct from position makes the pick a segment from it.
  int Pick(IPickHelper* picker, int mode) override;
  bool IntersectRay(const mirova::geometry::CRay3d& ray, IDesignView* view, mirova::geometry::CPoint3d& hit,
                    double& distance, bool skipHidden) override;
  bool CanHaveMaterial() const override { return false; }
  void SetPosition(const mirova::geometry::CPoint3d& point) override;

  const mirova::geometry::CPoint3d& GetPosition() const { return position_; }
  // Meaningful when HasFromPosition is true; otherwise it is a leftover default that Transform may
  // have moved.
  const mirova::geometry::CPoint3d& GetFromPosition() const { return fromPosition_; }
  bool HasFromPosition() const { return hasFromPosition_; }

 private:
  mirova::geometry::CPoint3d position_{0, 0, 0};
  mirova::geometry::CPoint3d fromPosition_{0, 0, 0};
  bool hasFromPosition_ = false;
};
