// One connected shell of faces, as the solid operations split a component's
// faces: the faces (seed first), the uses on edges bounding three or more
// faces (junction edges: the shell's boundary), the highest vertex, and
// working fields. The solid operations keep the shell's top face in the work
// pointer and its class (ShellClass) in the work count; this one record is
// their shell, with its operations below. Nothing it points to is owned.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "common/utils/ustring.h"

class CComponent;
class CComponentInstance;
class CEdge;
class CEdgeUse;
class CFace;
class CVertex;

// What the classification decided for a shell (kept in its work count).
namespace ShellClass {
inline constexpr int32_t kUndecided = 0;
inline constexpr int32_t kKeep = 1;
inline constexpr int32_t kErase = 2;
// The shell starts with what is left of two coincident faces: facing the
// same way (kept) or opposite ways (erased), whatever else it meets.
inline constexpr int32_t kKeepCoincident = 3;
inline constexpr int32_t kEraseCoincident = 6;
}  // namespace ShellClass

class FaceShell {
 public:
  FaceShell() = default;
  FaceShell(const FaceShell&) = delete;
  FaceShell& operator=(const FaceShell&) = delete;

  // Appends the face and sets its visit mark to 1.
  void AddFace(CFace* face);

  // --- the shells of a solid operation (face_shell.cpp) --------------------
  // Grows the shell from the seed across edges of fewer than three uses,
  // marking each face taken; uses on junction edges go to the boundary, the
  // highest start vertex of all uses to topVertex.
  void Build(CComponent* component, CFace* seed);
  // Decides the class (also kept in the work count): coincident faces first,
  // else the junction measure of the boundary, else the signed volume
  // (negative erased with the difference flag, positive without it).
  int32_t Classify(bool difference);
  // The signed volume of the shell's faces (SolidSignedVolume).
  double SignedVolume() const;
  // Erases the faces from the component, and with each the edges only it
  // used (their curves dissolved first).
  void Erase(CComponent* component);
  // Orientation flags agreeing with the first face (flag cleared) across
  // every edge that is not on the boundary; uses the faces' visit marks.
  void Orient();
  // Takes the other shell's faces (their flags toggled with flip) and its
  // boundary; uses of both on one edge cancel out.
  void Merge(FaceShell* other, bool flip);
  void FlipFaces();
  bool HasBoundaryUse(const CEdgeUse* use) const;
  bool HasBoundaryEdge(const CEdge* edge) const;
  // Unlinks the first boundary use on the use's edge; true when there was one.
  bool RemoveBoundaryUseOfEdge(const CEdgeUse* use);
  // Unlinks and answers the last boundary use; null when there is none.
  CEdgeUse* PopBoundaryUse();

  // --- copying into a definition of its own (shell_copy.cpp) ---------------
  // A new ordinary definition of exactly this name in the root's definition
  // list, holding new faces like the shell's (coincident points one vertex,
  // each pair of vertices one edge); its new instance goes into target.
  CComponentInstance* CopyToDefinition(const mirova::utils::mirova_ustring& name, CComponent* root,
                                       CComponent* target);

  CFace* GetTopFace() const { return static_cast<CFace*>(workPointer); }
  void SetTopFace(CFace* face) { workPointer = face; }
  int32_t GetShellClass() const { return workCount; }

  std::vector<CFace*> faces;
  // The boundary: uses of the faces on junction edges, in the order met.
  std::list<CEdgeUse*> nonManifoldUses;
  // Of the start vertices of the shell's uses, the highest (first on ties).
  CVertex* topVertex = nullptr;
  void* workPointer = nullptr;
  int32_t workCount = 0;
  std::vector<void*> workList;
};

// Deletes every shell of the list in order and leaves the list empty.
void DeleteFaceShells(std::vector<FaceShell*>& shells);
