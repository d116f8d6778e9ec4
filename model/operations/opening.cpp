/*
 * Gathers the loops that glued cutting instances make in a face, and answers whether they fit in a
 * polygon, their area and their corner points. The enumerator's constructor does the gathering: it
 * starts from the face's relationships, or from a single one, and Collect goes down through nested
 * cutting instances, multiplying transforms on the way. Each COpeningLoop then measures its loop
 * against the host face, which it reaches through its relationship. Placements and directions are
 * fixed when the enumerator is made, so a moved instance needs a new one.
 */
#include "model/operations/opening.h"

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/core/relationship.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/perimeter_finder.h"
#include "model/topology/polygon2d.h"
#include "model/topology/vertex.h"

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CPolygon2d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

namespace {

// A definition cannot hold an instance of itself, but a damaged model might
// nest one anyway; no sound model nests cutting components this deep.
constexpr int kOpeningMaxNesting = 64;

CFace* OpeningAsFace(CEntity* entity) {
  return entity != nullptr && entity->IsKindOf(&CFace::classCFace) ? static_cast<CFace*>(entity) : nullptr;
}

CComponentInstance* OpeningAsInstance(CEntity* entity) {
  return entity != nullptr && entity->IsKindOf(&CComponentInstance::classCComponentInstance)
             ? static_cast<CComponentInstance*>(entity)
             : nullptr;
}

bool Cuts(const CComponentDefinition* definition) {
  return definition != nullptr && definition->GetBehavior() != nullptr && definition->GetBehavior()->GetCutsOpening();
}

CVector3d OpeningNormalOf(const CFace& face) {
  const auto n = face.GetNormal();
  return {n.x, n.y, n.z};
}

}  // namespace

// ---- COpening ----

bool COpening::InitFromRelationship(CRelationship* relationship, IDesignView* view) {
  if (relationship == nullptr || OpeningAsFace(relationship->GetFirst()) == nullptr) return false;
  CComponentInstance* instance = OpeningAsInstance(relationship->GetSecond());
  if (instance == nullptr || !instance->IsVisible(view) || !Cuts(instance->GetDefinition())) return false;
  // Only the pointer is kept. The getters look up both ends again at each call, and the view is
  // not remembered.
  relationship_ = relationship;
  return true;
}

CFace* COpening::GetFace() const { return relationship_ != nullptr ? OpeningAsFace(relationship_->GetFirst()) : nullptr; }

CComponentInstance* COpening::GetInstance() const {
  return relationship_ != nullptr ? OpeningAsInstance(relationship_->GetSecond()) : nullptr;
}

CComponentDefinition* COpening::GetDefinition() const {
  CComponentInstance* instance = GetInstance();
  return instance != nullptr ? instance->GetDefinition() : nullptr;
}

CPerimeterFinder* COpening::GetPerimeterFinder() const {
  CComponentDefinition* definition = GetDefinition();
  return definition != nullptr ? definition->GetPerimeterFinder() : nullptr;
}

// For a loop from a nested instance this is still the glued instance's own transform;
// COpeningLoop::GetTransform has the full placement.
CTransform COpening::GetInstanceTransform() const {
  CComponentInstance* instance = GetInstance();
  return instance != nullptr ? instance->GetTransform() : CTransform();
}

bool COpening::IsInsidePolygon(const CPolygon2d& polygon) {
  // The loops are gathered anew at each call, and each one answers through COpeningLoop's
  // override. One without a CLoop answers false and so fails the whole relationship.
  CEnumOpeningLoopFace loops(relationship_, nullptr);
  for (int i = 0; i < loops.GetCount(); ++i)
    if (!loops.GetAt(i)->IsInsidePolygon(polygon)) return false;
  return true;
}

// ---- COpeningLoop ----

COpeningLoop::COpeningLoop(CRelationship* relationship, const CTransform& transform, bool reversed, CLoop* loop)
    : transform_(transform), reversed_(reversed), loop_(loop) {
  // Assigned here because an inherited member cannot stand in the initializer list.
  relationship_ = relationship;
}

CVector3d COpeningLoop::HostNormal() const {
  CFace* face = GetFace();
  return face != nullptr ? OpeningNormalOf(*face) : CVector3d(0, 0, 1);
}

bool COpeningLoop::IsInsidePolygon(const CPolygon2d& polygon) {
  CFace* face = GetFace();
  if (loop_ == nullptr || face == nullptr) return false;
  CPolygon2d projected;
  loop_->ProjectToPolygon(face->GetPlane(), projected, &transform_);
  return polygon.Contains(projected, false);
}

double COpeningLoop::GetArea(const CTransform* after) const {
  if (loop_ == nullptr) return 0;
  // The right-hand transform acts first: the loop is placed in model space, then moved by the
  // caller's transform.
  const CTransform placed = after != nullptr ? *after * transform_ : transform_;
  const double area = loop_->ComputeSignedArea(HostNormal(), &placed);
  // The loop may run either way round about the host normal, so the sign is dropped.
  return area < 0 ? -area : area;
}

int COpeningLoop::GetPoints(double* out, bool withNormals) const {
  if (loop_ == nullptr) return 0;
  const CVector3d normal = HostNormal();
  int written = 0;
  // The start vertices of the ring: the same walk and bound as the edge-use
  // count the caller sized the room by.
  loop_->ForEachEdgeUse([&](CEdgeUse* use) {
    const CVertex* vertex = use->GetStartVertex();
    // A use without a start vertex still writes a point, a default one transformed, so the count
    // stays at one point per use. A loop of four uses fills 12 doubles, or 24 with normals. The
    // order is the loop's own; reversed_ is not applied.
    const CPoint3d p = transform_.TransformPoint(vertex != nullptr ? vertex->GetPosition() : CPoint3d());
    *out++ = p.x, *out++ = p.y, *out++ = p.z;
    if (withNormals) *out++ = normal.x, *out++ = normal.y, *out++ = normal.z;
    ++written;
    return true;
  });
  return written;
}

// ---- CEnumOpeningLoopFace ----

CEnumOpeningLoopFace::CEnumOpeningLoopFace(CFace* face, IDesignView* view) : face_(face) {
  if (face == nullptr) return;
  std::vector<CRelationship*> relationships;
  face->CollectRelationshipsFrom(relationships);
  loops_.reserve(2 * relationships.size());
  const CVector3d normal = OpeningNormalOf(*face);
  for (CRelationship* relationship : relationships)
    Collect(view, relationship, OpeningAsInstance(relationship->GetSecond()), CTransform(), normal, 0);
}

CEnumOpeningLoopFace::CEnumOpeningLoopFace(CRelationship* relationship, IDesignView* view)
    : face_(relationship != nullptr ? OpeningAsFace(relationship->GetFirst()) : nullptr) {
  if (face_ == nullptr) return;
  loops_.reserve(2);
  Collect(view, relationship, OpeningAsInstance(relationship->GetSecond()), CTransform(), OpeningNormalOf(*face_), 0);
}

void CEnumOpeningLoopFace::Collect(IDesignView* view, CRelationship* relationship, CComponentInstance* instance,
                                   const CTransform& parent, const CVector3d& hostNormal, int depth) {
  if (instance == nullptr || depth > kOpeningMaxNesting || !instance->IsVisible(view)) return;
  // This flag counts only when there is a view; without one, IsVisible alone decides.
  if (view != nullptr && instance->IsHiddenFlagSet()) return;
  CComponentDefinition* definition = instance->GetDefinition();
  if (!Cuts(definition)) return;
  const CTransform placed = parent * instance->GetTransform();
  const bool mirrored = placed.IsMirrored();
  CPerimeterFinder* finder = definition->GetPerimeterFinder();
  for (int i = 0; i < finder->GetFaceCount(); ++i) {
    CFace* cutting = finder->GetFace(i);
    if (cutting == nullptr) continue;
    const auto m = placed.TransformPlane(cutting->GetPlane()).GetNormal();
    const bool sameWay = m.x * hostNormal.x + m.y * hostNormal.y + m.z * hostNormal.z > 0;
    // A loop whose carried normal agrees with the host's runs the same way as the face and must be
    // reversed to be a hole. Mirroring turns the ring over against that normal, so it flips the
    // answer: agreeing and mirrored gives false, opposed and mirrored gives true.
    loops_.emplace_back(relationship, placed, sameWay != mirrored, cutting->GetOuterLoop());
  }
  // Nested instances keep the relationship of the glued one, so their loops still lead to the host
  // face. The glued instance is depth 0, and depth 64 is the last one taken.
  for (int i = 0; i < finder->GetInstanceCount(); ++i)
    Collect(view, relationship, finder->GetInstance(i), placed, hostNormal, depth + 1);
}

bool CEnumOpeningLoopFace::Next(COpeningLoop*& loop) {
  if (position_ >= GetCount()) return false;
  // loops_ grows only while the constructor runs, so this address holds as long as the enumerator
  // does.
  loop = &loops_[position_++];
  return true;
}

unsigned CEnumOpeningLoopFace::GetEdgeUseCount() const {
  unsigned count = 0;
  for (const COpeningLoop& loop : loops_)
    if (loop.GetLoop() != nullptr) count += loop.GetLoop()->GetEdgeUseCount();
  return count;
}

// ---- The face's enumerators, kept beside the openings they build ----

CEnumOpeningLoop* CFace::NewOpeningLoopEnumerator(IDesignView* view) { return new CEnumOpeningLoopFace(this, view); }

// The caller owns the enumerator and can delete it through the base's virtual destructor.
CEnumOpeningLoop* CFace::NewOpeningLoopEnumeratorForRelationship(CRelationship* relationship, IDesignView* view) {
  return new CEnumOpeningLoopFace(relationship, view);
}
