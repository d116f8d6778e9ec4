// Where a line lying in a face's plane runs inside the face: the caller feeds
// the boundary edge by edge (every loop, holes included) and gets back
// ascending line parameters whose consecutive pairs bound the stretches of
// the line inside or on the face.
#pragma once

#include <set>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "model/operations/tolerance_set.h"

namespace mirova {

class FaceLineIntervals {
 public:
  // False, storing nothing, unless the line lies in the plane. Starts a new
  // collection otherwise.
  bool Init(const geometry::CPlane3d& plane, const geometry::CLine3d& line);

  // One boundary edge from start to end; firstOfLoop marks the first edge of
  // each loop, the edges of a loop coming in ring order.
  void AddEdge(bool firstOfLoop, const geometry::CPoint3d& start, const geometry::CPoint3d& end);

  // The results: each merges the stretches along the line once, adds the
  // parameters to out and returns whether there are any.
  bool GetParameters(std::set<double>& out);
  // Appends in ascending order.
  bool GetParameterList(std::vector<double>& out);
  // Appends the points of the parameters, in ascending order.
  bool GetPoints(std::vector<geometry::CPoint3d>& out);

 private:
  // n . (offset x direction) for offset = p - origin: the distance of p from
  // the line times the direction's length, positive to the right of the
  // direction as seen from the side the normal points to.
  double SideOf(const geometry::CVector3d& offset) const;
  double ParameterOf(const geometry::CVector3d& offset) const;
  // Joins the collected stretches along the line to the crossings.
  void Merge();

  ToleranceSet crossings;
  ToleranceSet onLine;
  geometry::CPlane3d plane;
  geometry::CPoint3d origin;
  geometry::CVector3d direction;
  geometry::CVector3d previousOffset;
  double previousSide = 0.0;
  bool merged = false;
};

}  // namespace mirova
