// The outline a cutting component draws in its gluing plane (the XY plane of
// its definition's axes): faces built from private copies of the definition's
// edges in that plane, and the nested instances whose own cutting plane lies
// in it. The finder owns its edges and faces, which belong to no component;
// the instances are the model's.
// Still to come with the face finder: Compute, which builds the outline from
// a definition, and the edge origins and editing operations it needs. Until
// then the finder holds what the Adopt and Add operations give it.
#pragma once

#include <vector>

class CComponentInstance;
class CEdge;
class CFace;

class CPerimeterFinder {
 public:
  CPerimeterFinder() = default;
  CPerimeterFinder(const CPerimeterFinder&) = delete;
  CPerimeterFinder& operator=(const CPerimeterFinder&) = delete;
  // Clear, with undo recording suspended.
  virtual ~CPerimeterFinder();

  // Erases every face and edge (an edge takes the vertices it leaves bare
  // along) and empties the lists; the instances are only let go.
  void Clear();

  int GetFaceCount() const { return static_cast<int>(faces_.size()); }
  // Null out of range or in a cleared slot.
  CFace* GetFace(int index) const;
  int GetInstanceCount() const { return static_cast<int>(instances_.size()); }
  CComponentInstance* GetInstance(int index) const;

  // The finder takes ownership.
  void AdoptEdge(CEdge* edge) { edges_.push_back(edge); }
  void AdoptFace(CFace* face) { faces_.push_back(face); }
  // Not owned.
  void AddInstance(CComponentInstance* instance) { instances_.push_back(instance); }

 private:
  std::vector<CEdge*> edges_;
  std::vector<CFace*> faces_;
  std::vector<CComponentInstance*> instances_;
};
