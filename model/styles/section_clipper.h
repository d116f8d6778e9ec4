// The active section planes that a traversal carries: which points, segments,
// lines, polygons, triangles and faces survive the cut, with each plane
// followed into the coordinates of every component instance entered.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/plane3d.h"

namespace mirova::geometry {
class CBoundedLine3d;
class CLine3d;
class CPoint3d;
class CTransform;
}  // namespace mirova::geometry
class CSectionPlane;
class PolygonClipper;

class CSectionClipper {
 public:
  // One pushed section plane and its equations in the coordinates of the
  // instances entered since, innermost last.
  struct Entry {
    CSectionPlane* plane = nullptr;
    std::vector<mirova::geometry::CPlane3d> stack;

    explicit Entry(CSectionPlane* sectionPlane);
    // The top of the stack, else the section plane's own equation.
    mirova::geometry::CPlane3d CurrentPlane() const;
    bool HasNoTransform() const { return stack.empty(); }
    void PushTransformedPlane(const mirova::geometry::CTransform& inverse);
    void PopPlane();
  };

  // Masks cover this many active entries.
  static constexpr int kMaskedEntries = 6;

  CSectionClipper();

  // When disabled every test passes, nothing is clipped and every mask is 0.
  bool IsDisabled() const { return disabled_; }
  void SetDisabled(bool disabled) { disabled_ = disabled; }
  // When set, the last entry takes no part in any test or mask.
  bool GetSkipLast() const { return skipLast_; }
  void SetSkipLast(bool skip) { skipLast_ = skip; }

  int GetEntryCount() const { return static_cast<int>(entries_.size()); }
  const Entry& GetEntry(int index) const { return entries_[static_cast<size_t>(index)]; }
  // The entries the tests use: all, less the last when skip-last is set.
  int GetActiveCount() const;

  void PushSectionPlane(CSectionPlane* plane);
  // Nothing when there is no entry.
  void PopSectionPlane();
  // Every entry (skip-last aside) takes its current plane into the
  // coordinates of the instance placed by the transform.
  void PushTransform(const mirova::geometry::CTransform& placement);
  // Every entry with a transformed plane drops its top one.
  void PopTransform();

  // The kept side of a plane is where its distance is above -0.001.
  bool IsPointVisible(const mirova::geometry::CPoint3d& point) const;
  // False for a segment shorter than the model tolerance, even without
  // entries; the end points are rewritten only when something survives.
  bool ClipSegment(mirova::geometry::CPoint3d& start, mirova::geometry::CPoint3d& end) const;
  bool ClipLine(mirova::geometry::CBoundedLine3d& line) const;
  // A closed polygon; left as it was when nothing survives.
  bool ClipPolygon(std::vector<mirova::geometry::CPoint3d>& polygon) const;
  // Three points a triangle. With shrink, what lies on a plane is cut too.
  void ClipTriangles(const std::vector<mirova::geometry::CPoint3d>& triangles,
                     std::vector<mirova::geometry::CPoint3d>& out, bool shrink) const;
  // Clips the face polygon the clipper holds against each active plane in
  // turn; false as soon as nothing is left. *cut (when given) starts false
  // and is set when a plane cut the polygon.
  bool IsFaceVisible(PolygonClipper& polygon, bool* cut) const;
  // 0 wholly kept, 1 cut by some plane, 2 removed by a plane; a vertex
  // counts as kept down to -1e-6.
  int ClassifyPolygon(const std::vector<mirova::geometry::CPoint3d>& polygon) const;
  // The same for the outer ring of a face polygon.
  int ClassifyPolygon(const PolygonClipper& polygon) const;

  // Bit i for active entry i (of the first six) whose current plane...
  // ...equals the plane in either orientation.
  uint32_t GetCutPlaneMask(const mirova::geometry::CPlane3d& plane) const;
  // ...holds the point.
  uint32_t GetPlanesContainingPoint(const mirova::geometry::CPoint3d& point) const;
  // ...holds both points.
  uint32_t GetPlanesContainingSegment(const mirova::geometry::CPoint3d& p, const mirova::geometry::CPoint3d& q) const;
  // ...holds the line.
  uint32_t GetPlanesContainingLine(const mirova::geometry::CLine3d& line) const;

 private:
  template <class Test>
  uint32_t Mask(Test test) const;

  bool disabled_ = false;
  bool skipLast_ = false;
  std::vector<Entry> entries_;
};
