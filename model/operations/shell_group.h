// The shells of a solid operation met at junction edges, decided together:
// classified and erased shell by shell, or walked for their outer surface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

class CComponent;
class CEdgeUse;
class CFace;
class FaceShell;

// Whether the vector holds the pointer.
template <class T>
bool PointerVectorContains(const std::vector<T*>& vector, const T* pointer) {
  return std::find(vector.begin(), vector.end(), pointer) != vector.end();
}

// Removes the element at the index: the last element takes its slot, so the
// order is not kept. Nothing for an index past the end.
template <class T>
void PointerVectorRemoveAt(std::vector<T*>& vector, size_t index) {
  if (index >= vector.size()) return;
  vector[index] = vector.back();
  vector.pop_back();
}

// Removes the first element equal to the pointer, as PointerVectorRemoveAt;
// false when there is none.
template <class T>
bool PointerVectorRemove(std::vector<T*>& vector, const T* pointer) {
  const auto found = std::find(vector.begin(), vector.end(), pointer);
  if (found == vector.end()) return false;
  PointerVectorRemoveAt(vector, static_cast<size_t>(found - vector.begin()));
  return true;
}

class BoolShellGroup {
 public:
  BoolShellGroup() = default;
  BoolShellGroup(const BoolShellGroup&) = delete;
  BoolShellGroup& operator=(const BoolShellGroup&) = delete;
  ~BoolShellGroup();

  // Adds, shell by shell, the shells grown from the unmarked faces across
  // the junction edges of the group's shells.
  void CollectNeighbours(CComponent* component);
  // Classifies every shell, erases those of class 2 and 6 and frees every
  // record, leaving the group empty; the kept faces stay. Always true.
  bool ClassifyAndErase(bool difference, CComponent* component);
  // Orients every shell, finds each one's top face and chooses the shell
  // with the highest point (within the tolerance, the one with the more
  // horizontal top face), turned so that its top face's normal, as the
  // walk reads it, points up. The walk reads a face's plane normal as
  // outward for a clear flag, the negated one for a set flag: the reverse
  // of the sense SolidSignedVolume counts positive, so a walked surface
  // measures minus its volume.
  void PickTopShell();
  // From the chosen shell, crosses each junction edge onto the shell that
  // turns outward the most and merges it in; the shells never reached are
  // erased. The group is left empty; the outer surface stays.
  void WalkOuterShell(CComponent* component);

  // Owned.
  std::vector<FaceShell*> shells;
  // Set by PickTopShell.
  uint64_t chosen = 0;
};

// For a use on a junction edge: which side of the other operand its face
// lies on, by the sign (the other operand's face nearest in direction to
// this face, brought to this use's sense, decides).
double JunctionSideMeasure(CEdgeUse* use);

// Appends the seed and every face reachable from it across edges, junction
// edges included, marking each.
void FloodFillFaces(std::vector<CFace*>& faces, CFace* seed);
