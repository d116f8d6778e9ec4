// The filters that decide which boxes, segments and points a pick or a
// selection sweep considers: one plane, the half-space above a plane, the
// inside of a pick volume (window), what reaches into it (crossing), the
// intersection of several filters, and everything.
#pragma once

#include <memory>
#include <vector>

#include "common/geometry/plane3d.h"

namespace mirova::geometry {

class CBoundingBox3d;
class CPoint3d;
class CTransform;

class IGeomFilter {
 public:
  virtual ~IGeomFilter() = default;
  // True when geometry inside the box can pass; inside is set when all of
  // it passes without further tests.
  virtual bool TestBox(const CBoundingBox3d& box, bool& inside) const = 0;
  // The pass result of TestBox without the inside flag.
  virtual bool TouchesBox(const CBoundingBox3d& box) const = 0;
  virtual bool TestSegment(const CPoint3d& start, const CPoint3d& end) const = 0;
  virtual bool TestPoint(const CPoint3d& point) const = 0;
  // A new filter of the same class and contents, owned by the caller.
  virtual IGeomFilter* Clone() const = 0;
  // Maps every plane through the transform (renormalised).
  virtual void Transform(const CTransform& transform) = 0;
  // One of the filter's volume planes, or null.
  virtual const CPlane3d* GetPlane(int index) const = 0;
};

// Passes what lies within the model tolerance of the plane.
class CGeomFilterPlane : public IGeomFilter {
 public:
  CGeomFilterPlane() = default;
  explicit CGeomFilterPlane(const CPlane3d& plane) : plane_(plane) {}

  bool TestBox(const CBoundingBox3d& box, bool& inside) const override;
  bool TouchesBox(const CBoundingBox3d& box) const override;
  bool TestSegment(const CPoint3d& start, const CPoint3d& end) const override;
  bool TestPoint(const CPoint3d& point) const override;
  IGeomFilter* Clone() const override;
  void Transform(const CTransform& transform) override;
  const CPlane3d* GetPlane(int index) const override;

  const CPlane3d& GetFilterPlane() const { return plane_; }

 protected:
  CPlane3d plane_;
};

// Passes what reaches the side the normal points to, less the tolerance.
class CGeomFilterAbovePlane : public CGeomFilterPlane {
 public:
  CGeomFilterAbovePlane() = default;
  explicit CGeomFilterAbovePlane(const CPlane3d& plane) : CGeomFilterPlane(plane) {}

  bool TestBox(const CBoundingBox3d& box, bool& inside) const override;
  bool TouchesBox(const CBoundingBox3d& box) const override;
  bool TestSegment(const CPoint3d& start, const CPoint3d& end) const override;
  bool TestPoint(const CPoint3d& point) const override;
  IGeomFilter* Clone() const override;
};

// Six planes with outward normals: 0 to 4 the sides and the near plane, 5
// the far plane, absent while its offset is +infinity. The inside is where
// every present plane gives a distance of at most 0, with no tolerance.
class CGeomFilterVolume : public IGeomFilter {
 public:
  static constexpr int kPlaneCount = 6;
  static constexpr int kFarPlane = 5;

  CGeomFilterVolume();
  CGeomFilterVolume(const CGeomFilterVolume& other) = default;
  explicit CGeomFilterVolume(const CPlane3d (&planes)[kPlaneCount]);
  CGeomFilterVolume& operator=(const CGeomFilterVolume&) = delete;

  bool TouchesBox(const CBoundingBox3d& box) const override;
  bool TestPoint(const CPoint3d& point) const override;
  void Transform(const CTransform& transform) override;
  const CPlane3d* GetPlane(int index) const override;

  bool HasFarPlane() const;

 protected:
  // The box against the present planes in order: false at the first that
  // has the box wholly outside; inside when every one has it wholly inside.
  bool ClassifyBoxAgainstPlanes(const CBoundingBox3d& box, bool& inside) const;
  int PresentPlaneCount() const { return HasFarPlane() ? kPlaneCount : kPlaneCount - 1; }

  CPlane3d planes_[kPlaneCount];
};

// A window selection: geometry wholly inside the volume.
class CGeomFilterInsideVolume : public CGeomFilterVolume {
 public:
  using CGeomFilterVolume::CGeomFilterVolume;

  bool TestBox(const CBoundingBox3d& box, bool& inside) const override;
  bool TestSegment(const CPoint3d& start, const CPoint3d& end) const override;
  IGeomFilter* Clone() const override;
};

// A crossing selection: geometry that reaches into the volume.
class CGeomFilterCrossingVolume : public CGeomFilterVolume {
 public:
  using CGeomFilterVolume::CGeomFilterVolume;

  bool TestBox(const CBoundingBox3d& box, bool& inside) const override;
  bool TestSegment(const CPoint3d& start, const CPoint3d& end) const override;
  IGeomFilter* Clone() const override;
};

// The intersection of its children, which it owns; none is null.
class CGeomFilterCombined : public IGeomFilter {
 public:
  CGeomFilterCombined() = default;
  // Takes both; a null one is left out.
  CGeomFilterCombined(IGeomFilter* first, IGeomFilter* second);
  CGeomFilterCombined(const CGeomFilterCombined&) = delete;
  CGeomFilterCombined& operator=(const CGeomFilterCombined&) = delete;

  // Takes the filter; a null one is left out.
  void Add(IGeomFilter* filter);
  int GetCount() const { return static_cast<int>(children_.size()); }

  bool TestBox(const CBoundingBox3d& box, bool& inside) const override;
  bool TouchesBox(const CBoundingBox3d& box) const override;
  bool TestSegment(const CPoint3d& start, const CPoint3d& end) const override;
  bool TestPoint(const CPoint3d& point) const override;
  IGeomFilter* Clone() const override;
  void Transform(const CTransform& transform) override;
  const CPlane3d* GetPlane(int index) const override;

 private:
  std::vector<std::unique_ptr<IGeomFilter>> children_;
};

// Everything passes, wholly.
class CGeomFilterSelectAll : public IGeomFilter {
 public:
  bool TestBox(const CBoundingBox3d& box, bool& inside) const override;
  bool TouchesBox(const CBoundingBox3d& box) const override;
  bool TestSegment(const CPoint3d& start, const CPoint3d& end) const override;
  bool TestPoint(const CPoint3d& point) const override;
  IGeomFilter* Clone() const override;
  void Transform(const CTransform& transform) override;
  const CPlane3d* GetPlane(int index) const override;
};

}  // namespace mirova::geometry
