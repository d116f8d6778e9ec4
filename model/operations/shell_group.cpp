// Deciding the shells of a solid operation group by group.
#include "model/operations/shell_group.h"

#include <cmath>
#include <memory>

#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/geometry/xyz_math.h"
#include "model/operations/face_shell.h"
#include "model/operations/merge_controller.h"
#include "model/operations/solid_faces.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

namespace shell_group_detail {

using mirova::geometry::CVector3d;
using mirova::geometry::detail::Dot;

CVector3d ShellGroupNormal(const CFace* face) {
  const auto& n = face->GetPlane().GetNormal();
  return CVector3d(n.x, n.y, n.z);
}

// The use's own direction: from its start vertex to its end vertex.
CVector3d ShellGroupUseDirection(const CEdgeUse* use) {
  return use->GetEndVertex()->GetPosition() - use->GetStartVertex()->GetPosition();
}

// The other uses of the use's edge, in ring order from the edge's first use.
std::vector<CEdgeUse*> ShellGroupOtherUses(const CEdgeUse* use) {
  std::vector<CEdgeUse*> out;
  std::unique_ptr<CEnumEdgeUse> ring(use->GetEdge()->NewEdgeUseEnumerator());
  for (CEdgeUse* other = nullptr; ring->Next(other);)
    if (other != nullptr && other != use) out.push_back(other);
  return out;
}

}  // namespace shell_group_detail

BoolShellGroup::~BoolShellGroup() { DeleteFaceShells(shells); }

void BoolShellGroup::CollectNeighbours(CComponent* component) {
  // By index: the group grows while it is walked, and so may a shell's
  // boundary list be read while new shells are built.
  for (size_t i = 0; i < shells.size(); ++i) {
    // Appending to shells may move the vector's storage, but this loop holds the list inside the
    // shell object, which stays where it is.
    for (CEdgeUse* r : shells[i]->nonManifoldUses) {
      for (CEdgeUse* s : shell_group_detail::ShellGroupOtherUses(r)) {
        CFace* face = s->GetFace();
        // The visit mark keeps a face from starting a second shell. Nothing here sets it, so the
        // walk relies on Build marking the faces it takes in.
        if (face == nullptr || face->GetVisitMark() != 0) continue;
        auto* shell = new FaceShell;
        shell->Build(component, face);
        shells.push_back(shell);
      }
    }
  }
}

bool BoolShellGroup::ClassifyAndErase(bool difference, CComponent* component) {
  // All shells are classified before the first is erased, so none is judged against surroundings
  // that are already partly gone.
  std::vector<size_t> doomed;
  for (size_t i = 0; i < shells.size(); ++i) {
    const int32_t shellClass = shells[i]->Classify(difference);
    if (shellClass == ShellClass::kErase || shellClass == ShellClass::kEraseCoincident) doomed.push_back(i);
  }
  for (size_t index : doomed) shells[index]->Erase(component);
  // Highest first: each removal moves the last shell into the freed slot,
  // which then never holds one still to be removed.
  for (auto index = doomed.rbegin(); index != doomed.rend(); ++index) {
    delete shells[*index];
    PointerVectorRemoveAt(shells, *index);
  }
  DeleteFaceShells(shells);
  return true;
}

void BoolShellGroup::PickTopShell() {
  chosen = 0;
  for (FaceShell* shell : shells) {
    shell->Orient();
    shell->SetTopFace(nullptr);
    if (shell->topVertex == nullptr) continue;
    // Starts below zero so that a vertical face, whose normal has z = 0, can still become the top
    // face.
    double best = -1.0;
    std::unique_ptr<CEnumFace> around(shell->topVertex->NewFaceEnumerator());
    for (CFace* face = nullptr; around->Next(face);) {
      // Faces of other shells can meet at the same vertex, so only this shell's own faces count.
      if (face == nullptr || !PointerVectorContains(shell->faces, face)) continue;
      const double nz = std::fabs(face->GetPlane().GetNormal().z);
      if (nz > best) {
        best = nz;
        shell->SetTopFace(face);
      }
    }
  }
  if (shells.empty()) return;
  auto height = [](const FaceShell* shell) {
    // A shell without a top vertex loses against one that has a height. Between two such shells
    // the difference is NaN, both comparisons fail and the earlier one stays.
    return shell->topVertex != nullptr ? shell->topVertex->GetPosition().z : -HUGE_VAL;
  };
  auto normalZ = [](const FaceShell* shell) {
    return shell->GetTopFace() != nullptr ? shell->GetTopFace()->GetPlane().GetNormal().z : 0.0;
  };
  double a = height(shells[0]);
  double b = normalZ(shells[0]);
  for (size_t i = 1; i < shells.size(); ++i) {
    const double c = height(shells[i]);
    const double n = normalZ(shells[i]);
    // At equal height the flatter top face wins: normals with z = 0.2 and z = -0.9 choose the
    // second shell, since the sign does not matter until the flip below.
    const bool take = std::fabs(c - a) < mirova::geometry::kTolerance ? std::fabs(n) > std::fabs(b) : c > a;
    if (!take) continue;
    chosen = i;
    a = c;
    b = n;
  }
  FaceShell* top = shells[chosen];
  CFace* face = top->GetTopFace();
  // Clear flag with z < 0, or set flag with z >= 0, flips the shell. A set flag with z < 0 is left
  // alone, because the negated normal already points up.
  if (face != nullptr && GetSolidOrientationFlag(face) != (face->GetPlane().GetNormal().z < 0)) top->FlipFaces();
}

void BoolShellGroup::WalkOuterShell(CComponent* component) {
  using mirova::geometry::CVector3d;
  using namespace shell_group_detail;
  if (shells.empty()) return;
  PickTopShell();
  // The chosen shell leaves the list at once: its record is now owned here, and the shells still
  // listed at the end have their faces erased.
  std::unique_ptr<FaceShell> outer(shells[chosen]);
  PointerVectorRemoveAt(shells, static_cast<size_t>(chosen));
  for (CEdgeUse* p = outer->PopBoundaryUse(); p != nullptr; p = outer->PopBoundaryUse()) {
    CFace* face = p->GetFace();
    CVector3d n = ShellGroupNormal(face);
    // Across the face from the edge, whichever way the face is flagged.
    CVector3d x = n.Cross(ShellGroupUseDirection(p));
    x.Normalize();
    const bool a = p->IsReversedOnFront();
    if (GetSolidOrientationFlag(face)) n = -n;
    CEdgeUse* best = nullptr;
    double bestAngle = 0.0;
    for (CEdgeUse* u : ShellGroupOtherUses(p)) {
      if (u->GetFace() == nullptr) continue;
      CVector3d nu = ShellGroupNormal(u->GetFace());
      // Brings the neighbour's normal to the same sense of the edge as n. For a surface that
      // simply runs on level, nu is therefore the opposite of n.
      if (u->IsReversed() != a) nu = -nu;
      // Measures the turn from this face to the neighbour through the side n points to. With n =
      // (0, 0, 1) and x = (-1, 0, 0), a wall rising from the edge has nu = (1, 0, 0) and gives 90
      // degrees, a level continuation 180, and a wall going down 270 after the wrap. The smallest
      // angle is the outermost face; on a tie the first in ring order stays.
      double angle = std::atan2(Dot(x, -nu), Dot(nu, n));
      if (angle < 0) angle += 6.283185307179586;
      if (best == nullptr || angle < bestAngle) {
        best = u;
        bestAngle = angle;
      }
    }
    if (best == nullptr) continue;
    const bool b = best->IsReversedOnFront();
    // When no remaining shell holds the use, nothing is merged and the walk goes on with the next
    // boundary use.
    for (size_t i = 0; i < shells.size(); ++i) {
      FaceShell* neighbour = shells[i];
      if (!neighbour->HasBoundaryUse(best)) continue;
      neighbour->RemoveBoundaryUseOfEdge(best);
      // Neighbouring faces of one consistently oriented surface run their common edge in opposite
      // senses, so equal senses tell Merge that the two shells disagree.
      outer->Merge(neighbour, a == b);
      delete neighbour;
      PointerVectorRemoveAt(shells, i);
      break;
    }
  }
  for (FaceShell* shell : shells) shell->Erase(component);
  DeleteFaceShells(shells);
}

double JunctionSideMeasure(CEdgeUse* use) {
  using mirova::geometry::CVector3d;
  using namespace shell_group_detail;
  CFace* face = use->GetFace();
  if (face == nullptr) return 0.0;
  CVector3d n = ShellGroupNormal(face);
  // Taken before n is turned by the flag, so it points from the edge into the face either way. It
  // is not normalized and grows with the edge length, so only the sign of the result carries
  // meaning.
  const CVector3d p = n.Cross(ShellGroupUseDirection(use));
  if (GetSolidOrientationFlag(face)) n = -n;
  const unsigned faceClass = GetSolidFaceClass(face);
  const bool reversed = use->IsReversedOnFront();
  double best = -1.0;
  double result = 0.0;
  for (CEdgeUse* other : ShellGroupOtherUses(use)) {
    CFace* g = other->GetFace();
    if (g == nullptr || GetSolidFaceClass(g) == faceClass) continue;
    CVector3d m = ShellGroupNormal(g);
    if (GetSolidOrientationFlag(g)) m = -m;
    bool e = other->IsReversedOnFront();
    // A face left of two opposite coincident faces stands for the one that
    // faced the other way.
    if (GetSolidFaceClass(g) == static_cast<unsigned>(MergedFaceClass::kOppositeFacing) && e != reversed) {
      m = -m;
      e = !e;
    }
    // Two versions are needed: m is turned to this use's sense to find the nearest direction,
    // while m0 keeps the normal that tells the sides apart. With p = (-1, 0, 0) and m0 = (1, 0, 0)
    // the result is -1: the face lies on the side the other normal points away from. Without a
    // face of another class it stays 0.
    const CVector3d m0 = m;
    if (e != reversed) m = -m;
    if (Dot(m, n) > best) {
      result = Dot(p, m0);
      best = Dot(m, n);
    }
  }
  return result;
}

void FloodFillFaces(std::vector<CFace*>& faces, CFace* seed) {
  if (seed == nullptr) return;
  seed->SetVisitMark(1);
  faces.push_back(seed);
  // The vector doubles as the work queue. It starts at the seed, so faces already in the vector
  // are not expanded, and it goes by index because appending may move the storage. Faces are
  // marked when queued, not when expanded, so none found across an edge is queued twice.
  for (size_t i = faces.size() - 1; i < faces.size(); ++i) {
    std::unique_ptr<CEnumEdge> edges(faces[i]->NewEdgeEnumerator());
    for (CEdge* edge = nullptr; edges->Next(edge);) {
      if (edge == nullptr) continue;
      std::unique_ptr<CEnumFace> around(edge->NewFaceEnumerator());
      for (CFace* face = nullptr; around->Next(face);) {
        if (face == nullptr || face->GetVisitMark() != 0) continue;
        face->SetVisitMark(1);
        faces.push_back(face);
      }
    }
  }
}
