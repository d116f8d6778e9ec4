#include "model/operations/face_shell.h"

#include "model/topology/face.h"

void FaceShell::AddFace(CFace* face) {
  if (face == nullptr) return;
  faces.push_back(face);
  face->SetVisitMark(1);
}

void DeleteFaceShells(std::vector<FaceShell*>& shells) {
  for (FaceShell* shell : shells) delete shell;
  shells.clear();
  shells.shrink_to_fit();
}
