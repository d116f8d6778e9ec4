/*
 * Collects connected faces into shells, decides whether each is kept or erased, and orients,
 * merges or erases them. Build fills the face list and the boundary that the other methods read,
 * so it comes first. The faces' visit marks are shared between shells: Build takes neighbours with
 * mark 0, so the marks must be clear before the first shell and left alone until the last is
 * built. Orient reuses the same marks and overwrites them.
 */
#include "model/operations/face_shell.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/geometry/plane3d.h"
#include "model/operations/merge_controller.h"
#include "model/operations/shell_group.h"
#include "model/operations/solid_faces.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

void FaceShell::AddFace(CFace* face) {
  if (face == nullptr) return;
  faces.push_back(face);
  // The mark keeps Build from taking a face twice; the list itself is not searched for duplicates.
  face->SetVisitMark(1);
}

void DeleteFaceShells(std::vector<FaceShell*>& shells) {
  // Frees the shells but not their faces; other pointers to the shells dangle afterwards.
  for (FaceShell* shell : shells) delete shell;
  shells.clear();
  shells.shrink_to_fit();
}

void FaceShell::Build(CComponent* /*component*/, CFace* seed) {
  AddFace(seed);
  // By index: the list grows while it is walked.
  for (size_t i = 0; i < faces.size(); ++i) {
    std::unique_ptr<CEnumEdgeUse> uses(faces[i]->NewEdgeUseEnumerator());
    for (CEdgeUse* use = nullptr; uses->Next(use);) {
      if (use == nullptr) continue;
      CVertex* start = use->GetStartVertex();
      if (start != nullptr &&
          (topVertex == nullptr || start->GetPosition().z > topVertex->GetPosition().z))
        topVertex = start;
      CEdge* edge = use->GetEdge();
      if (edge == nullptr) continue;
      // The shell does not grow across such an edge. Each use of it by the shell's faces is
      // listed, so one edge can appear more than once.
      if (edge->GetUseCount() >= 3) {
        nonManifoldUses.push_back(use);
        continue;
      }
      std::unique_ptr<CEnumEdgeUse> ring(edge->NewEdgeUseEnumerator());
      // The edge has at most two uses and the current face is already marked, so the first
      // unmarked face is the one neighbour to take.
      for (CEdgeUse* other = nullptr; ring->Next(other);) {
        CFace* face = other != nullptr ? other->GetFace() : nullptr;
        if (face != nullptr && face->GetVisitMark() == 0) {
          AddFace(face);
          break;
        }
      }
    }
  }
}

int32_t FaceShell::Classify(bool difference) {
  workCount = ShellClass::kUndecided;
  // The first face alone is asked, so the choice of seed matters for coincident faces.
  const auto first = static_cast<int32_t>(faces.empty() ? 0 : GetSolidFaceClass(faces.front()));
  if (first == MergedFaceClass::kSameFacing || first == MergedFaceClass::kOppositeFacing) {
    // Stored without conversion, so these two face classes must have the same numbers as
    // kKeepCoincident and kEraseCoincident.
    workCount = first;
  } else if (!nonManifoldUses.empty()) {
    double x = 0.0;
    for (CEdgeUse* use : nonManifoldUses) {
      const double m = JunctionSideMeasure(use);
      // The measure of largest magnitude decides by its sign: 0.2 then -0.6 gives -0.6 and erases.
      // Beyond 1.0 either way the search stops; zero keeps.
      if (std::fabs(m) > std::fabs(x)) x = m;
      if (std::fabs(x) > 1.0) break;
    }
    workCount = x < 0 ? ShellClass::kErase : ShellClass::kKeep;
  } else {
    const double volume = SignedVolume();
    // A volume of -5 is erased with the difference flag and kept without it; zero is kept in both
    // cases.
    const bool erase = difference ? volume < 0 : volume > 0;
    workCount = erase ? ShellClass::kErase : ShellClass::kKeep;
  }
  return workCount;
}

double FaceShell::SignedVolume() const { return SolidSignedVolume(faces); }

void FaceShell::Erase(CComponent* component) {
  for (CFace* face : faces) EraseSolidFace(component, face, false);
}

void FaceShell::Orient() {
  // Build left the marks at 1, which would stop the walk at the first face.
  for (CFace* face : faces) face->SetVisitMark(0);
  if (faces.empty()) return;
  // The first face is the reference, so the result is a relative agreement; FlipFaces turns the
  // whole shell without disturbing it.
  SetSolidOrientationFlag(faces.front(), false);
  faces.front()->SetVisitMark(1);
  std::vector<CFace*> queue{faces.front()};
  for (size_t i = 0; i < queue.size(); ++i) {
    CFace* face = queue[i];
    std::unique_ptr<CEnumEdge> edges(face->NewEdgeEnumerator());
    for (CEdge* edge = nullptr; edges->Next(edge);) {
      if (edge == nullptr || HasBoundaryEdge(edge)) continue;
      CEdgeUse* p = nullptr;
      CEdgeUse* q = nullptr;
      std::unique_ptr<CEnumEdgeUse> ring(edge->NewEdgeUseEnumerator());
      // p is the first use by this face and q the first by another. An edge used by this face
      // alone leaves q null and is skipped.
      for (CEdgeUse* use = nullptr; (p == nullptr || q == nullptr) && ring->Next(use);) {
        if (use == nullptr) continue;
        if (use->GetFace() == face) {
          if (p == nullptr) p = use;
        } else if (q == nullptr) {
          q = use;
        }
      }
      if (p == nullptr || q == nullptr) continue;
      CFace* neighbour = q->GetFace();
      if (neighbour == nullptr || neighbour->GetVisitMark() != 0) continue;
      // The two then run the edge in opposite effective directions.
      SetSolidOrientationFlag(neighbour, p->IsReversedOnFront() == q->IsReversed());
      neighbour->SetVisitMark(1);
      queue.push_back(neighbour);
    }
  }
}

// The other shell must be a different one and not null. It still lists its faces afterwards but
// its boundary is left empty; topVertex and the work fields here are not updated.
void FaceShell::Merge(FaceShell* other, bool flip) {
  for (CFace* face : other->faces) {
    if (flip) SetSolidOrientationFlag(face, !GetSolidOrientationFlag(face));
    faces.push_back(face);
  }
  for (auto node = nonManifoldUses.begin(); node != nonManifoldUses.end();) {
    CEdge* edge = (*node)->GetEdge();
    auto match = std::find_if(other->nonManifoldUses.begin(), other->nonManifoldUses.end(),
                              [edge](const CEdgeUse* use) { return use->GetEdge() == edge; });
    if (match == other->nonManifoldUses.end()) {
      ++node;
      continue;
    }
    // Uses cancel one for one: two on an edge here against one there leave one.
    other->nonManifoldUses.erase(match);
    node = nonManifoldUses.erase(node);
  }
  nonManifoldUses.splice(nonManifoldUses.end(), other->nonManifoldUses);
}

void FaceShell::FlipFaces() {
  for (CFace* face : faces) SetSolidOrientationFlag(face, !GetSolidOrientationFlag(face));
}

bool FaceShell::HasBoundaryUse(const CEdgeUse* use) const {
  return std::find(nonManifoldUses.begin(), nonManifoldUses.end(), use) != nonManifoldUses.end();
}

bool FaceShell::HasBoundaryEdge(const CEdge* edge) const {
  return std::any_of(nonManifoldUses.begin(), nonManifoldUses.end(),
                     [edge](const CEdgeUse* use) { return use->GetEdge() == edge; });
}

bool FaceShell::RemoveBoundaryUseOfEdge(const CEdgeUse* use) {
  if (use == nullptr) return false;
  const CEdge* edge = use->GetEdge();
  // Matches by edge, so the use passed in need not be in the list itself.
  auto found = std::find_if(nonManifoldUses.begin(), nonManifoldUses.end(),
                            [edge](const CEdgeUse* node) { return node->GetEdge() == edge; });
  if (found == nonManifoldUses.end()) return false;
  nonManifoldUses.erase(found);
  return true;
}

CEdgeUse* FaceShell::PopBoundaryUse() {
  if (nonManifoldUses.empty()) return nullptr;
  CEdgeUse* last = nonManifoldUses.back();
  nonManifoldUses.pop_back();
  return last;
}
