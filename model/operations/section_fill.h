// The fill of a section cut: the segments where a section plane meets faces
// and edges become faces in a throw-away component, the regions that lie in
// holes of the cut are dropped by an even-odd rule over the faces'
// adjacency, and what is left is triangulated. Nothing reaches a model: undo
// recording and notices are off while it runs.
#pragma once

#include <map>
#include <vector>

#include "common/geometry/point3d.h"

namespace mirova::geometry {
class CPlane3d;
}  // namespace mirova::geometry
class CComponent;
class CFace;

// One cut segment; the cut of a hidden face is not visible.
struct CutSegment {
  mirova::geometry::CPoint3d start;
  mirova::geometry::CPoint3d end;
  bool visible = true;
};

// Lives for one slice computation of its caller, which moves the outputs out.
class SectionFillBuilder {
 public:
  // Input, in the order added.
  std::vector<CutSegment> segments;
  // Output, appended to: three points per fill triangle.
  std::vector<mirova::geometry::CPoint3d> triangles;
  // Output, appended to: the free ends of the cut's line-work, and the ends
  // where a line that bounds no fill meets a filled region.
  std::vector<mirova::geometry::CPoint3d> openEnds;

  void AddSegment(const mirova::geometry::CPoint3d& start, const mirova::geometry::CPoint3d& end);
  void AddHiddenSegment(const mirova::geometry::CPoint3d& start, const mirova::geometry::CPoint3d& end);
  // Both ends at z = 0.
  void AddSegment(double x1, double y1, double x2, double y2);
  void AddHiddenSegment(double x1, double y1, double x2, double y2);

  // Builds the fill of the segments on the plane and appends it to the
  // outputs; fewer than three segments give nothing. Always true: whatever
  // the face building and the tessellator make is delivered. Segments with
  // a coordinate that is not finite, or farther than 1e12 from the origin,
  // are left out.
  bool BuildFill(const mirova::geometry::CPlane3d& plane);

  // The level of the face in pass k over the faces' levels so far: 1 when an
  // edge of its outer loop bounds it alone (the outside of the cut), k when
  // one is shared with a face of level k - 1, else 0 (also without an outer
  // loop). Odd levels are solid, even ones holes.
  static int FaceLevel(CFace* face, const std::map<CFace*, int>& levels, int k);
};

// The faces of the component's loose edges on the plane, holes nested, with
// the hidden segments that do not join visible ones at both ends pruned: the
// kept faces are added to the component, the others erased. Vertices left
// without edges are erased too.
void BuildFacesFromLooseEdges(CComponent* component, const mirova::geometry::CPlane3d& plane);
