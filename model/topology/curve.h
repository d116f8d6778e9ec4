// A chain of edges that the user handles as one line or arc. Every edge of
// the chain names the curve and holds one count of it; the curve keeps only
// the two end edges and the count, and finds the rest by walking from edge to
// edge through the shared vertices.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "model/core/entity.h"
#include "model/topology/arc3d.h"

namespace mirova::geometry {
class CPlane3d;
class CPoint3d;
class CUnitVector3d;
}  // namespace mirova::geometry
class CArcCurve;
class CComponent;
class CEdge;
class COctree;
class CVertex;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

class CCurve : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CCurve)

 public:
  // No edges, count 0, not a polygon.
  CCurve() = default;
  // A holder of state for undo: the entity part and the four fields.
  CCurve(const CCurve& source);
  // Gives back the handle its edges name it by.
  ~CCurve() override;

  // By save generation (writing) and class version (reading); the ends of
  // newer files are rebuilt by the load-time registry.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The record of the model file (defined with the file format): the count,
  // the polygon flag and the two end edges, which the reader fills at the
  // end of the component record.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // A newly collected curve brings every edge of its chain.
  bool CollectForErase(CEntitySet* set) override;
  // A curve erased while a read is in progress leaves the load registry.
  void OnErase() override;
  // The vertices carry the geometry.
  void Transform(const mirova::geometry::CTransform& transform) override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  // 1 when the edge runs from its start towards the curve's end, 2 against;
  // 0 when the curve is broken.
  virtual int GetEdgeDirection(const CEdge* edge) const;
  // With test: the start and end vertex coincide. Without: only an arc curve
  // whose arc is a free full circle answers true.
  virtual bool IsClosed(bool test) const;
  virtual bool GetQuadrantPoints(mirova::geometry::CPoint3d& p1, mirova::geometry::CPoint3d& p2,
                                 mirova::geometry::CPoint3d& p3, mirova::geometry::CPoint3d& p4) const;
  virtual bool LiesInFacePlanes() const;
  virtual bool IsSpecialKind() const;
  // Refits the curve's own geometry to its vertices.
  virtual void RecomputeFromVertices(bool freeSeamIsZero, bool radiusFromStart);
  virtual void MoveMiddleTo(const mirova::geometry::CPoint3d& point);
  virtual void ResizeThrough(const mirova::geometry::CPoint3d& direction, const mirova::geometry::CPoint3d& target);
  // Reshapes an open curve after an end vertex moved from old to now: the
  // similarity about the fixed end that carries old onto now.
  virtual void EndMoved(CVertex* vertex, const mirova::geometry::CPoint3d& old, const mirova::geometry::CPoint3d& now);
  virtual double GetLength() const;
  virtual bool GetMidPoint(mirova::geometry::CPoint3d& point) const;
  virtual bool ContainsPoint(const mirova::geometry::CPoint3d& point) const;
  virtual bool IsArc() const;
  virtual mirova::geometry::CPlane3d GetPlane() const;
  virtual mirova::geometry::CUnitVector3d GetNormal() const;
  // A curve of the same kind without edges; the caller owns it.
  virtual CCurve* CreateEmptyCopy() const;

  // The chain in order from the first edge; answers the size of out.
  int GetEdges(std::vector<CEdge*>& out) const;
  // The start vertex, then the far vertex of each edge (a closed chain lists
  // its start again at the end).
  int GetVertices(std::vector<CVertex*>& out) const;
  CVertex* GetStartVertex() const;
  CVertex* GetEndVertex() const;
  // The only other edge of this curve at v; null when none or several.
  CEdge* GetOtherCurveEdgeAt(const CVertex* v, const CEdge* e) const;
  // The curve itself when it is an arc curve with a circular arc.
  CArcCurve* AsArcCurve();
  const CArcCurve* AsArcCurve() const;
  bool IsCircularArc() const { return AsArcCurve() != nullptr; }

  CEdge* GetFirstEdge() const { return firstEdge_; }
  CEdge* GetLastEdge() const { return lastEdge_; }
  void SetFirstEdge(CEdge* edge) { firstEdge_ = edge; }
  void SetLastEdge(CEdge* edge) { lastEdge_ = edge; }
  int32_t GetEdgeCount() const { return edgeCount_; }
  // Silent: for the load-time rebuild and the repairs.
  void SetEdgeCount(int32_t count) { edgeCount_ = count; }
  bool IsPolygon() const { return polygon_ != 0; }
  void SetPolygonFlag(bool polygon);

  // One more edge names the curve.
  void AddEdgeCount();
  // One edge less; the curve erases itself when that was the last.
  void Release();

  // Re-derives both ends from an edge of the chain (a closed chain is cut at
  // a vertex where a hard foreign edge meets it, else at from), then refits.
  void RecomputeEnds(CEdge* from);
  // Splits the chain at v, where its edges a and b meet: a's side moves to
  // a new curve.
  void SplitAt(CVertex* v, CEdge* a, CEdge* b);
  // Makes the curve one simple chain, moving every piece into a new plain
  // curve when it is not; true when it split. The new curves are listed.
  bool SplitDisconnected(std::vector<CCurve*>& created);
  // Every edge of the model that names the curve lets go of it; then the
  // curve erases itself.
  void Dissolve();
  // Depth-first from the vertex over this curve's edges; answers the size of
  // the set.
  int CollectReachableEdges(CVertex* from, std::set<CEdge*>& edges) const;
  // Whether a hard edge that is not of this curve meets the chain at v in a
  // way that makes the chain unsound.
  bool HasForeignEdgeAt(const CVertex* v) const;

 protected:
  // The fields after the entity part, by class version.
  template <class ReadEdge>
  void ReadFields(mirova::mfc::CArchive& archive, ReadEdge&& readEdge);
  // The shared part of the checks of both curve kinds.
  int CheckCurve(int mode, ValidityContext* context, bool& dissolved);
  // The positions of the chain's vertices in order.
  std::vector<mirova::geometry::CPoint3d> GetVertexPositions() const;

 private:
  CEdge* firstEdge_ = nullptr;
  CEdge* lastEdge_ = nullptr;
  int32_t edgeCount_ = 0;
  uint8_t polygon_ = 0;
};

class CArcCurve : public CCurve {
  MIROVA_DECLARE_DYNCREATE(CArcCurve)

 public:
  // No edges and the default arc.
  CArcCurve() = default;
  CArcCurve(const CArcCurve& source);
  CArcCurve(const mirova::geometry::CPoint3d& centre, const mirova::geometry::CVector3d& xAxis,
            const mirova::geometry::CUnitVector3d& normal, double start, double end);

  // The curve's fields, then the arc.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The curve record and the arc; a plane facing against the arc's axes is
  // turned round as it is read.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  void Transform(const mirova::geometry::CTransform& transform) override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  int GetEdgeDirection(const CEdge* edge) const override;
  bool IsClosed(bool test) const override;
  bool GetQuadrantPoints(mirova::geometry::CPoint3d& p1, mirova::geometry::CPoint3d& p2,
                         mirova::geometry::CPoint3d& p3, mirova::geometry::CPoint3d& p4) const override;
  bool LiesInFacePlanes() const override;
  bool IsSpecialKind() const override;
  // The arc starts at the start vertex; a closed chain ends at 0 when asked
  // and its seam holds only its two edges, else at 2pi.
  void RecomputeFromVertices(bool freeSeamIsZero, bool radiusFromStart) override;
  // Bends an open arc through the point, keeping both ends.
  void MoveMiddleTo(const mirova::geometry::CPoint3d& point) override;
  // Changes a closed arc's radius so that its chain passes through the
  // target, measured along the direction point.
  void ResizeThrough(const mirova::geometry::CPoint3d& direction, const mirova::geometry::CPoint3d& target) override;
  void EndMoved(CVertex* vertex, const mirova::geometry::CPoint3d& old, const mirova::geometry::CPoint3d& now) override;
  double GetLength() const override;
  bool GetMidPoint(mirova::geometry::CPoint3d& point) const override;
  bool ContainsPoint(const mirova::geometry::CPoint3d& point) const override;
  bool IsArc() const override;
  mirova::geometry::CPlane3d GetPlane() const override;
  mirova::geometry::CUnitVector3d GetNormal() const override;
  CCurve* CreateEmptyCopy() const override;

  const mirova::geometry::CArc3d& GetArc() const { return arc_; }
  // A plain store.
  void SetArc(const mirova::geometry::CArc3d& arc) { arc_ = arc; }

  // Where the ray from the centre towards p (projected onto the arc's plane)
  // meets the chain; false at the centre (out holds the projection) or when
  // no segment is met.
  bool ProjectToChain(const mirova::geometry::CPoint3d& p, mirova::geometry::CPoint3d& out) const;

  // A new arc curve of `count` edges over the angles a to b of this arc, its
  // vertices found or made through the octree (a local one when null), its
  // edges taking the display flags of this curve's first edge and added to
  // the component when there is one. Null when the points at a and b
  // coincide or count is below 1.
  CArcCurve* CreateSubArc(double a, double b, int count, CComponent* component, COctree* octree);

  // The bound on the rounds of the fitting edits.
  static constexpr int kMaxFitRounds = 64;

 private:
  // Places vertices count - 1 apart in angle from the start over the sweep.
  void PlaceVertices(const std::vector<CVertex*>& vertices, double sweep, size_t from, size_t to);

  mirova::geometry::CArc3d arc_;
};

// Some edge at v is neither of the curve nor soft.
bool CurveMeetsHardForeignEdge(const CVertex* v, const CCurve* curve);
