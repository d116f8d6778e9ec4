// Procedures fed the positions of a loop's vertices one by one: the box of a
// face, its greatest distance from a line, its extents along two axes.
#pragma once

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"

namespace mirova::geometry {
class CTransform;
}

class CPointProc {
 public:
  virtual ~CPointProc() = default;
  // Whether the walk goes on.
  virtual bool Visit(const mirova::geometry::CPoint3d& point) = 0;
};

// Adds each point, placed by the transform when one is given, to the box.
class CAccumulateExtents : public CPointProc {
 public:
  explicit CAccumulateExtents(mirova::geometry::CBoundingBox3d* box,
                              const mirova::geometry::CTransform* transform = nullptr)
      : box_(box), transform_(transform) {}
  bool Visit(const mirova::geometry::CPoint3d& point) override;

 private:
  mirova::geometry::CBoundingBox3d* box_;
  const mirova::geometry::CTransform* transform_;
};

// Adds the x and y of each point, mapped by the transform, to the 2D box;
// owns neither.
class CBoundsProc : public CPointProc {
 public:
  CBoundsProc(mirova::geometry::CBoundingBox2d* box, const mirova::geometry::CTransform* transform)
      : box_(box), transform_(transform) {}
  ~CBoundsProc() override = default;
  bool Visit(const mirova::geometry::CPoint3d& point) override;

 private:
  mirova::geometry::CBoundingBox2d* box_;
  const mirova::geometry::CTransform* transform_;
};

// The greatest distance of the points from the line.
class CDistanceFromLineProc : public CPointProc {
 public:
  explicit CDistanceFromLineProc(const mirova::geometry::CLine3d& line) : line_(line) {}
  bool Visit(const mirova::geometry::CPoint3d& point) override;
  double GetDistance() const { return distance_; }

 private:
  mirova::geometry::CLine3d line_;
  double distance_ = 0.0;
};

// The extents of the points along two axes, measured from the first point.
class CCornersProc : public CPointProc {
 public:
  CCornersProc(const mirova::geometry::CVector3d& axis1, const mirova::geometry::CVector3d& axis2)
      : axis1_(axis1), axis2_(axis2) {}
  bool Visit(const mirova::geometry::CPoint3d& point) override;
  double GetSpan1() const;
  double GetSpan2() const;
  mirova::geometry::CPoint3d GetMinCorner() const;
  mirova::geometry::CPoint3d GetMaxCorner() const;

 private:
  mirova::geometry::CVector3d axis1_;
  mirova::geometry::CVector3d axis2_;
  mirova::geometry::CPoint3d origin_;
  bool set_ = false;
  double min1_ = 0.0;
  double max1_ = 0.0;
  double min2_ = 0.0;
  double max2_ = 0.0;
};
