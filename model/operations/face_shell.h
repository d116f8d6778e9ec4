// One connected shell of faces, as the solid operations split a component's
// faces: the faces (seed first), the uses on edges bounding three or more
// faces, the highest vertex, and working fields whose meaning belongs to the
// solid operations. Nothing it points to is owned.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

class CEdgeUse;
class CFace;
class CVertex;

class FaceShell {
 public:
  FaceShell() = default;
  FaceShell(const FaceShell&) = delete;
  FaceShell& operator=(const FaceShell&) = delete;

  // Appends the face and sets its visit mark to 1.
  void AddFace(CFace* face);

  std::vector<CFace*> faces;
  std::list<CEdgeUse*> nonManifoldUses;
  // Of the start vertices of the shell's uses, the highest (first on ties).
  CVertex* topVertex = nullptr;
  void* workPointer = nullptr;
  int32_t workCount = 0;
  std::vector<void*> workList;
};

// Deletes every shell of the list in order and leaves the list empty.
void DeleteFaceShells(std::vector<FaceShell*>& shells);
