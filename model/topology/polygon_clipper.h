// A face held as rings of points (outer loop, holes, component openings) that
// can be clipped against planes, each point keeping the face edge that leads
// to it and a per-point normal. A short-lived value on the stack: its storage
// comes from process-wide free lists, so that clipping many faces per frame
// allocates almost nothing. User-interface thread only: the free lists are
// not guarded.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"

namespace mirova::geometry {
class CTransform;
}  // namespace mirova::geometry
class CEdge;
class CFace;
class CLoop;
struct SmoothNormalTable;

struct ClipPoint {
  mirova::geometry::CPoint3d position;
  // Carried through the clip: the face normal unless a builder gave vertex
  // normals.
  mirova::geometry::CVector3d normal;
  // The face edge of the segment that ends here; null along a clipping plane
  // and on openings.
  CEdge* edge = nullptr;
};

class PolygonClipper {
 public:
  // No rings.
  PolygonClipper();
  // SetFace. `transform` (may be null) places the openings further, after
  // their own placement into the face's frame.
  PolygonClipper(CFace* face, const mirova::geometry::CTransform* transform, bool outerOnly);
  ~PolygonClipper() { Release(); }
  PolygonClipper(const PolygonClipper&) = delete;
  PolygonClipper& operator=(const PolygonClipper&) = delete;
  PolygonClipper(PolygonClipper&& other) noexcept;
  PolygonClipper& operator=(PolygonClipper&& other) noexcept;

  // Replaces the rings by the face's: one ring per loop of at least three
  // uses (only the outer loop with `outerOnly`), its points the uses' start
  // vertices in ring order; then, unless `outerOnly`, the openings as rings
  // without edges.
  void SetFace(CFace* face, const mirova::geometry::CTransform* transform, bool outerOnly);
  // Hands the storage back to the free lists; the clipper then holds no
  // rings. The destructor does it too.
  void Release();

  // Keeps what lies on the positive side of the plane (points within 0.001
  // of it stay). Sets *changed (when given) when a segment was cut and never
  // clears it, so that one flag can follow a run of planes. False when
  // nothing is left, also when the outer ring is cut away whole; the clipper
  // then holds no rings.
  bool ClipAgainstPlane(const mirova::geometry::CPlane3d& plane, bool* changed = nullptr);
  // The outer ring against the plane: 0 wholly in front (within 1e-6), 1
  // crossed, 2 wholly behind or no points.
  int ClassifyAgainstPlane(const mirova::geometry::CPlane3d& plane) const;

  int GetRingCount() const;
  int GetRingSize(int ring) const;
  // No range check: callers stay below GetRingSize.
  const ClipPoint& GetClipPoint(int ring, int index) const;
  const mirova::geometry::CPoint3d& GetPoint(int ring, int index) const { return GetClipPoint(ring, index).position; }
  const mirova::geometry::CVector3d& GetPointNormal(int ring, int index) const {
    return GetClipPoint(ring, index).normal;
  }
  CEdge* GetEdge(int ring, int index) const { return GetClipPoint(ring, index).edge; }
  // The segment that ends at point `index` (starting at the ring's last
  // point for index 0); answers its edge.
  CEdge* GetSegment(int ring, int index, mirova::geometry::CPoint3d& start, mirova::geometry::CPoint3d& end) const;

  bool IsConvex() const { return convex_; }
  bool InterpolatesNormals() const { return interpolateNormals_; }
  void SetInterpolateNormals(bool on) { interpolateNormals_ = on; }
  const mirova::geometry::CPlane3d& GetPlane() const { return plane_; }
  const mirova::geometry::CVector3d& GetDefaultNormal() const { return defaultNormal_; }
  CFace* GetFace() const { return face_; }

  // Completes a clipper built from a face with `outerOnly`: with a table the
  // outer ring takes the table's normals and normals are interpolated from
  // then on; the holes follow (with the table's normals, else the face
  // normal), then the openings.
  void AddHolesAndOpenings(const SmoothNormalTable* table, const mirova::geometry::CTransform* transform);
  // One loop as a new ring of its start vertices, placed by the transform
  // (may be null), with the table's normals (carried through the transform)
  // or the default normal, with or without the edges, in ring order or
  // reversed. Loops of fewer than three uses give nothing; answers whether
  // a ring was added.
  bool AddLoopRing(const CLoop* loop, const mirova::geometry::CTransform* transform, const SmoothNormalTable* table,
                   bool withEdges, bool reversed);

  // Where the plane meets the face's plane inside the rings: the points of
  // the stretches, in pairs along the line, appended to `out`. False when
  // the planes are parallel or the line misses the rings.
  bool GetSectionLines(const mirova::geometry::CPlane3d& plane, std::vector<mirova::geometry::CPoint3d>& out) const;
  // The same over the face's own loops and its openings (each placed by its
  // transform, then by `transform` when given) instead of the rings.
  static bool GetFaceSectionLines(CFace* face, const mirova::geometry::CTransform* transform,
                                  const mirova::geometry::CPlane3d& plane,
                                  std::vector<mirova::geometry::CPoint3d>& out);

  // Spare vectors waiting in the free lists (for tests of the recycling).
  static size_t GetSparePointVectorCount();
  static size_t GetSpareRingEndVectorCount();

 private:
  void AppendOpenings(const mirova::geometry::CTransform* transform);
  void CloseRing();

  std::vector<ClipPoint>* points_ = nullptr;
  std::vector<int32_t>* ringEnds_ = nullptr;
  bool interpolateNormals_ = false;
  bool convex_ = true;
  mirova::geometry::CPlane3d plane_{0.0, 0.0, 1.0, 0.0};
  mirova::geometry::CVector3d defaultNormal_{0.0, 0.0, 1.0};
  CFace* face_ = nullptr;
};
