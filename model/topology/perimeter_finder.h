// The outline a cutting component draws in its gluing plane (the XY plane of
// its definition's axes): faces built from private copies of the definition's
// edges in that plane, merged and trimmed until only the outermost outlines
// remain, each facing away from the axes' z direction; and the nested
// instances whose own cutting plane lies in it. The finder owns its vertices,
// edges and faces, which belong to no component; the instances are the
// model's.
#pragma once

#include <map>
#include <vector>

namespace mirova::geometry {
class CPlane3d;
class CPoint3d;
class CTransform;
}  // namespace mirova::geometry
class CComponentInstance;
class CEdge;
class CEntity;
class CFace;
class IEntityContainer;

class CPerimeterFinder {
 public:
  CPerimeterFinder() = default;
  CPerimeterFinder(const CPerimeterFinder&) = delete;
  CPerimeterFinder& operator=(const CPerimeterFinder&) = delete;
  // Clear, with undo recording suspended.
  virtual ~CPerimeterFinder();

  // Builds the outline of the container's edges on the XY plane of the axes
  // (normal = the axes' z, through their origin). The caller suspends undo
  // recording: the finder's entities must never enter the undo log.
  void Compute(IEntityContainer* container, const mirova::geometry::CTransform& axes);
  // Erases every face and edge (an edge takes the vertices it leaves bare
  // along) and empties the lists; the instances are only let go.
  void Clear();

  int GetFaceCount() const { return static_cast<int>(faces_.size()); }
  // Null out of range, in a cleared slot or for an entry that is no face.
  CFace* GetFace(int index) const;
  int GetFaceEdgeCount(int index) const;
  // The outer loop's vertex positions in loop order, each placed by the
  // transform, written one after another; answers how many were written.
  int GetFaceOuterPoints(int index, mirova::geometry::CPoint3d* out, const mirova::geometry::CTransform& transform) const;
  int GetEdgeCount() const { return static_cast<int>(edges_.size()); }
  CEdge* GetEdgeAt(int index) const;
  int GetInstanceCount() const { return static_cast<int>(instances_.size()); }
  CComponentInstance* GetInstance(int index) const;
  // First index, or -1.
  int IndexOfEdge(const CEdge* edge) const;
  int IndexOfFace(const CFace* face) const;
  // The definition's edge a finder edge was copied from; null for none.
  CEdge* GetEdgeOrigin(const CEdge* copy) const;
  // The faces here and, through each listed instance, those of its
  // definition's finder (recursively).
  int GetTotalFaceCount() const;

  // Each clears the slot it erases.
  void EraseEdge(CEdge* edge);
  // Only a listed face.
  void EraseFace(CFace* face);
  void EraseUnusedEdges();
  // Drops every face lying inside another.
  void RemoveNestedFaces();

  // The finder takes ownership.
  void AdoptEdge(CEdge* edge);
  void AdoptFace(CFace* face);
  // Not owned.
  void AddInstance(CComponentInstance* instance);

 private:
  void Collect(IEntityContainer* container, const mirova::geometry::CPlane3d& plane,
               const mirova::geometry::CTransform& axes);
  void Build(const mirova::geometry::CPlane3d& plane);
  void SortEdges();
  void PruneDanglingChains();
  void FindFaces(const mirova::geometry::CPlane3d& plane);
  void MergeAcrossSharedEdges();
  // Drops empty slots and entries of the wrong kind, keeping the order.
  void Compact();

  std::vector<CEntity*> edges_;
  std::vector<CEntity*> faces_;
  std::vector<CEntity*> instances_;
  std::map<const CEdge*, CEdge*> edgeOrigins_;
};
