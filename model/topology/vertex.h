// A point of the model's topology where edges meet. A vertex knows its edges
// (in the order they were registered) and reaches faces and loops only
// through them; it belongs to no component and lives while edges use it.
#pragma once

#include <vector>

#include "common/geometry/point3d.h"
#include "common/utils/small_blocks.h"
#include "model/core/entity.h"
#include "model/topology/short_ptr_array.h"

namespace mirova::geometry {
class CPlane3d;
class CUnitVector3d;
class CVector3d;
template <class V, class E>
class Octree;
}  // namespace mirova::geometry
class CDrawingElement;
class CComponent;
class CEdge;
class CEdgeUse;
class CEnumEdge;
class CEnumFace;
class CEnumLoop;
class CFace;
class CLoop;
class IEntityIterator;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

class CVertex : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CVertex)

 public:
  // A large model holds millions: they come from the small-block pools.
  static void* operator new(size_t size) { return mirova::utils::AllocateSmallBlock(size); }
  static void operator delete(void* block, size_t size) { mirova::utils::FreeSmallBlock(block, size); }

  // At the origin, without edges.
  CVertex() = default;
  explicit CVertex(const mirova::geometry::CPoint3d& position) : position_(position) {}
  // A holder of state for undo: the same position and edge pointers.
  CVertex(const CVertex& source);

  // The position; the edge list is rebuilt by the edges as they are read.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The record of the model file (defined with the file format): id and
  // position; the edges register themselves as they are read.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // The edges still listed forget the vertex; the list itself is kept.
  void Erase() override;
  void Transform(const mirova::geometry::CTransform& transform) override;
  CEntity* Clone() override;
  // Exchanges position and edge list.
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override;
  // Its own parent, else that of the first listed edge that has one.
  CEntity* GetParent() const override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  const mirova::geometry::CPoint3d& GetPosition() const { return position_; }
  // Records and posts even when the position is the same, and resets the
  // boxes of the faces around.
  void SetPosition(const mirova::geometry::CPoint3d& position);
  void InvalidateFaceBounds();

  // Records the change and lists the edge last; answers the new count, or 0
  // (nothing listed) when the vertex holds as many edges as it can. With
  // splitCurves a curve running through the vertex is split here first.
  int AddEdge(CEdge* edge, bool splitCurves);
  // AddEdge without splitting curves, for an edge just read; `unseen` (as
  // AreEntityChangesUnseen answers) lists it without the change notice. The
  // list grows from four entries to six and eight before the usual rule.
  int AddReadEdge(CEdge* edge, bool unseen);
  // Records the change (even for an edge not listed) and unlists the first
  // occurrence of the edge. A vertex left bare is the caller's to erase.
  // With mergeArcs two arcs of one circle that continue each other here
  // become one curve when nothing else but soft edges meets them.
  void RemoveEdge(CEdge* edge, bool mergeArcs);
  // Every edge here lets go of its curve.
  void DissolveCurves();

  int GetEdgeCount() const { return edges_.GetCount(); }
  // No range check.
  CEdge* GetEdgeAt(int index) const { return static_cast<CEdge*>(edges_.GetAt(index)); }
  const ShortPtrArray& GetEdges() const { return edges_; }
  bool IsFirstEdge(const CEdge* edge) const { return HasEdges() && GetEdgeAt(0) == edge; }
  bool HasEdges() const { return !edges_.IsEmpty(); }
  bool HasEdge(const CEdge* edge) const { return edges_.Contains(edge); }
  // The first listed edge that ends at the other vertex.
  CEdge* FindEdgeTo(const CVertex* other) const;
  bool IsEndOf(const CEdge* edge) const;
  // The first listed edge other than the given one.
  CEdge* GetOtherEdge(const CEdge* edge) const;
  bool IsUsedByFace(const CFace* face) const;
  CEdgeUse* FindEdgeUseOnFace(const CFace* face) const;
  CEdgeUse* FindEdgeUseInLoop(const CLoop* loop) const;
  // Distinct faces and loops around the vertex.
  int GetFaceCount() const;
  int GetLoopCount() const;
  // The caller deletes them.
  CEnumEdge* NewEdgeEnumerator() const;
  CEnumFace* NewFaceEnumerator() const;
  CEnumLoop* NewLoopEnumerator() const;
  // True when exactly two listed edges have a curve and it is the same one;
  // the first two edges with a curve are written either way.
  bool GetCurveEdgePair(CEdge*& first, CEdge*& second) const;
  // Whether the edges that leave the vertex in the plane of the normal all
  // run along one line; that direction is written when asked.
  bool GetCollinearDirectionInPlane(const mirova::geometry::CVector3d& normal,
                                    mirova::geometry::CUnitVector3d* direction) const;

  // Moves the other vertex's edges onto the target when the two coincide;
  // the other vertex goes once its last edge has left. False when they lie
  // apart.
  static bool MergeVertex(CVertex* target, CVertex* other);
  // Snapping of open edge ends (defined with the face building from loose
  // edges). The indexed vertex nearest this one, other than itself, within
  // the box of half-size radius around it; null when there is none.
  CVertex* FindNearestIndexed(const mirova::geometry::Octree<CVertex*, CDrawingElement*>& octree,
                              double radius) const;
  // For a vertex with one edge: leaves the octree, moves onto the nearest
  // indexed vertex within the radius (not the far end of its edge) and
  // merges into it, which erases this vertex. Answers whether it snapped.
  bool SnapToNearest(mirova::geometry::Octree<CVertex*, CDrawingElement*>& octree, double radius);

  // Erases the vertex when it has no edges left (true); with two edges that
  // run on through it in a line, joins them when asked (their join's answer).
  bool RemoveIfRedundant(CComponent* component, bool mergeCollinear);

  // A triangle face with the plane over this vertex, second and third
  // (face_triangulate.cpp). The edge between each pair is the one there is,
  // or a new edge with the soft and smooth flags, appended to newEdges when
  // given. False when two of the three are one vertex; edges made before
  // that stay.
  bool MakeTriangle(CVertex* second, CVertex* third, bool soft, bool smooth, std::vector<CEdge*>* newEdges,
                    std::vector<CFace*>& newFaces, const mirova::geometry::CPlane3d& plane);

 protected:
  // Every vertex has an id; an owner of its own is rare (the first edge's
  // owner stands in).
  uint32_t* PersistentIdInPlace() const override { return const_cast<uint32_t*>(&persistentId_); }

 private:
  void MergeArcsMeetingHere();

  mirova::geometry::CPoint3d position_;
  // The id takes the end of the list's last word: a vertex fits 56 bytes.
  [[no_unique_address]] ShortPtrArray edges_;
  uint32_t persistentId_ = 0;
};

// The plane through the vertices an enumerator yields: 0 all lie on it, 1 the
// walk ended before three vertices, 2 the first three give no plane, 3 a
// later vertex lies off it. The plane of the first three is written.
int FitPlaneToVertices(IEntityIterator& vertices, mirova::geometry::CPlane3d& plane);

// An object reference of class CVertex; null allowed.
void ReadVertexRef(mirova::mfc::CArchive& archive, CVertex*& vertex);
