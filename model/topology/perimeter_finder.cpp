#include "model/topology/perimeter_finder.h"

#include "model/core/undo_recording.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"

CPerimeterFinder::~CPerimeterFinder() {
  UndoRecordingSuspender suspender;
  Clear();
}

void CPerimeterFinder::Clear() {
  // Faces first: their loops hold uses of the edges.
  for (CFace* face : faces_)
    if (face != nullptr) face->Erase();
  for (CEdge* edge : edges_)
    if (edge != nullptr) edge->Erase();
  faces_.clear();
  edges_.clear();
  instances_.clear();
}

CFace* CPerimeterFinder::GetFace(int index) const {
  return index >= 0 && index < GetFaceCount() ? faces_[index] : nullptr;
}

CComponentInstance* CPerimeterFinder::GetInstance(int index) const {
  return index >= 0 && index < GetInstanceCount() ? instances_[index] : nullptr;
}
