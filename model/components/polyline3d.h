// A chain of 3D points drawn and picked as the segments between them; it can
// be turned into ordinary edges of its component.
#pragma once

#include <cstddef>
#include <vector>

#include "common/geometry/point3d.h"
#include "model/core/drawing_element.h"

namespace mirova::geometry {
class CPlane3d;
}

class CPolyline3d : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CPolyline3d)

 public:
  CPolyline3d() = default;
  // Room for n points, none there yet.
  explicit CPolyline3d(std::size_t capacity) { points_.reserve(capacity); }
  CPolyline3d(const CPolyline3d& other) : CDrawingElement(other), points_(other.points_) {}
  CPolyline3d& operator=(const CPolyline3d&) = delete;
  ~CPolyline3d() override = default;

  // A count that is negative or larger than the stream can hold fails with
  // the archive exception before anything is allocated.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The element's record of the model file. Defined with the file format.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  void Transform(const mirova::geometry::CTransform& transform) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // The distance from the eye to the chain's point nearest the eye line;
  // false below two points.
  bool GetDepthRange(const mirova::geometry::CLine3d& eyeLine, double& nearest, double& farthest) override;
  void ExtendBounds(const mirova::geometry::CTransform& transform, mirova::geometry::CBoundingBox3d& box) override;
  void ExtendBounds(mirova::geometry::CBoundingBox3d& box) override;
  // Point picks by the segments; inside and select-all picks by the points
  // left after the section planes.
  int Pick(IPickHelper* picker, int mode) override;
  // New vertices and edges in the parent component; the polyline stays for
  // its caller to erase.
  void Explode(IDesignView* view, CEntitySet* created) override;
  bool CanExplode() const override { return true; }

  const std::vector<mirova::geometry::CPoint3d>& GetPoints() const { return points_; }
  // Each records the change.
  void AddPoint(const mirova::geometry::CPoint3d& point);
  // Replaces the last point, or appends to an empty chain.
  void SetLastPoint(const mirova::geometry::CPoint3d& point);
  void ClearPoints();
  // Keeps the part of the closed polygon the points form in front of the
  // plane (points on it included); false when nothing is left.
  bool ClipToPlane(const mirova::geometry::CPlane3d& plane);

 private:
  std::vector<mirova::geometry::CPoint3d> points_;
};
