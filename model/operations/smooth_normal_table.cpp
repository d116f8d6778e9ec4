/*
 * Computes averaged normals for corners where faces meet over smooth edges, so that they can be
 * shaded as one surface. Build goes through the faces of a component; each corner still marked 0
 * starts a fan around its vertex, which CollectSmoothFan gathers and AverageFan reduces to one
 * normal. The result is kept in the mark of each edge use: a positive mark is a 1-based index into
 * normals, and -1 means the face's own normal. The lookups read these marks, so they depend on the
 * marks and the normals array coming from the same Build.
 */
#include "model/operations/smooth_normal_table.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "model/components/component.h"
#include "model/core/entity_type.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

namespace {

// A damaged ring cannot keep the walk going for ever.
constexpr int kFanStepLimit = 1000;
// In radians, like the corner angles it is compared with.
constexpr double kEqualCornerAngle = 0.001;
constexpr double kEqualNormal = 1e-6;
// A closed fan of at least this many equal triangles may be a pointed tip.
constexpr size_t kTipFaces = 6;
constexpr uint32_t kVertexNormalsBit = 0x2000;

double SmoothNormalTableDot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Unit length, or the zero vector when the squared length is below 1e-20.
CVector3d Unit(const CVector3d& v) {
  const double squared = SmoothNormalTableDot(v, v);
  // Written as a negated comparison so that a NaN length gives the zero vector too.
  if (!(squared >= 1e-20)) return {};
  return v / std::sqrt(squared);
}

CVector3d FaceNormal(const CFace* face) {
  const auto n = face->GetPlane().GetNormal();
  return {n.x, n.y, n.z};
}

// Between unit vectors.
double Angle(const CVector3d& a, const CVector3d& b) { return std::acos(std::clamp(SmoothNormalTableDot(a, b), -1.0, 1.0)); }

bool Equal(const CVector3d& a, const CVector3d& b) {
  return std::abs(a.x - b.x) <= kEqualNormal && std::abs(a.y - b.y) <= kEqualNormal &&
         std::abs(a.z - b.z) <= kEqualNormal;
}

// The walk across c's edge goes on only through a smooth edge with exactly
// two uses.
bool Crossable(const CEdgeUse* c) {
  const CEdgeUse* partner = c->GetPartner();
  // The second partner must lead back to c; in a ring of three or more uses it does not, and an
  // edge where several sheets meet ends the fan.
  if (partner == nullptr || partner == c || partner->GetPartner() != c) return false;
  return c->GetEdge() != nullptr && c->GetEdge()->IsSmooth();
}

void SetVertexNormalsBit(CFace* face) {
  if (face != nullptr) face->SetTransientBits(kVertexNormalsBit, true);
}

}  // namespace

CFace* FanEntry::GetFace() const { return use->GetFace(); }
CVertex* FanEntry::GetVertex() const { return use->GetStartVertex(); }
CEdge* FanEntry::GetEdge() const { return use->GetEdge(); }

CVector3d FanEntry::GetFaceNormal(const CTransform& transform) const {
  const auto n = transform.TransformPlane(GetFace()->GetPlane()).GetNormal();
  return {n.x, n.y, n.z};
}

CVector3d FanEntry::GetOrientedNormal(const CTransform& transform) const {
  const CVector3d n = GetFaceNormal(transform);
  return sameOrientation ? n : -n;
}

double FanEntry::GetCornerAngle(const CTransform& transform) const {
  const CEdgeUse* previous = use->GetPrevious();
  // Both vectors lead away from the corner, a along this use and b back along the previous one.
  // For a square's corner at the origin with a = (1, 0, 0) and b = (0, 1, 0) the angle about (0,
  // 0, 1) is 90 degrees.
  const CVector3d a = transform.TransformVector(use->GetEndVertex()->GetPosition() - use->GetStartVertex()->GetPosition());
  const CVector3d b =
      transform.TransformVector(previous->GetStartVertex()->GetPosition() - previous->GetEndVertex()->GetPosition());
  // About the face's own normal: about the turned one a face running the
  // other way would weigh 2 pi less its corner.
  return GetFaceNormal(transform).AngleAround(a, b);
}

void FanEntry::SetNormalIndex(int value) const { use->SetMark(value); }

int CollectSmoothFan(CEdgeUse* start, std::vector<FanEntry>& fan) {
  fan.clear();
  const CVertex* v = start->GetStartVertex();
  fan.push_back({start, true});
  int steps = 0;

  // Round the vertex one way, over the edge ending at the vertex first.
  for (;;) {
    const FanEntry last = fan.back();
    CEdgeUse* c = last.sameOrientation ? last.use->GetPrevious() : last.use;
    if (!Crossable(c)) break;
    CEdgeUse* w = c->GetPartner();
    // Every entry holds the use that starts at v. A partner that starts there itself is taken
    // directly; otherwise the use after it does. A face running the other way swaps its two edges
    // at v, which is why the way out depends on sameOrientation.
    const FanEntry next = w->GetStartVertex() == v ? FanEntry{w, true} : FanEntry{w->GetNext(), false};
    if (next.use == start && next.sameOrientation) return kFanClosed;
    fan.push_back(next);
    if (++steps >= kFanStepLimit) return kFanClosed;
  }

  // And the other way from the start.
  std::reverse(fan.begin(), fan.end());
  int kind = kFanOpen;
  for (;;) {
    const FanEntry last = fan.back();
    CEdgeUse* c = last.sameOrientation ? last.use : last.use->GetPrevious();
    if (!Crossable(c)) break;
    CEdgeUse* w = c->GetPartner();
    fan.push_back(w->GetStartVertex() == v ? FanEntry{w, false} : FanEntry{w->GetNext(), true});
    // The count runs on from the first walk, so a fan has at most 1001 entries.
    if (++steps >= kFanStepLimit) {
      kind = kFanCutOff;
      break;
    }
  }
  std::reverse(fan.begin(), fan.end());
  return kind;
}

// Weights each face normal by its corner angle, so that splitting a face into slivers does not
// shift the result. Normals (0, 0, 1) at 90 degrees and (1, 0, 0) at 45 degrees give about (0.447,
// 0, 0.894).
void SmoothNormalTable::AverageFan(const std::vector<FanEntry>& fan, int kind, const CTransform& transform) {
  const size_t m = fan.size();
  bool regular = kind == kFanClosed && m >= kTipFaces;
  std::vector<CVector3d> oriented(m);
  CVector3d sum;
  double weights = 0.0;
  double firstAngle = 0.0;
  for (size_t i = 0; i < m; ++i) {
    oriented[i] = fan[i].GetOrientedNormal(transform);
    double w = fan[i].GetCornerAngle(transform);
    if (fan[i].GetFace()->GetEdgeCount() != 3) regular = false;
    if (i == 0)
      firstAngle = w;
    else if (std::abs(firstAngle - w) >= kEqualCornerAngle)
      regular = false;
    if (kind == kFanCutOff && (i == 0 || i + 1 == m)) w *= 0.5;
    sum += oriented[i] * w;
    weights += w;
  }
  // Leaving here keeps the marks as they are; a corner still at 0 falls back to its face normal in
  // the lookup.
  if (!(weights > 0.0)) return;
  const CVector3d normal = Unit(sum / weights);
  if (!normal.IsValid()) return;

  if (regular) {
    // A tip counts as pointed only if every face leans at least 22.5 degrees away from the
    // average. Its corners then get -1 below, since one normal along the axis would suit none of
    // the faces.
    for (const CVector3d& n : oriented)
      if (Angle(n, normal) < std::numbers::pi / 8) regular = false;
  }

  // The normal is stored when the first corner needs it and shared by the rest of the fan, so a
  // flat fan adds nothing to the table.
  int entry = 0;
  for (const FanEntry& at : fan) {
    const CVector3d own = FaceNormal(at.GetFace());
    // Either sign counts as equal because the lookup turns an entry towards the face anyway.
    if (Equal(normal, own) || Equal(normal, -own)) {
      at.SetNormalIndex(-1);
      continue;
    }
    SetVertexNormalsBit(at.GetFace());
    if (regular) {
      at.SetNormalIndex(-1);
      continue;
    }
    if (entry == 0) {
      normals.push_back(normal);
      entry = static_cast<int>(normals.size());
    }
    at.SetNormalIndex(entry);
  }
}

void SmoothNormalTable::BuildForEdgeUse(CEdgeUse* use, const CTransform& transform) {
  if (use == nullptr || use->GetFace() == nullptr) return;
  std::vector<FanEntry> fan;
  const int kind = CollectSmoothFan(use, fan);
  AverageFan(fan, kind, transform);
}

void SmoothNormalTable::BuildForFace(CFace* face, const CTransform& transform) {
  if (face == nullptr) return;
  std::unique_ptr<CEnumEdgeUse> uses(face->NewEdgeUseEnumerator());
  CEdgeUse* use = nullptr;
  while (uses->Next(use))
    if (use->GetMark() == 0) BuildForEdgeUse(use, transform);
}

namespace {

bool HasSmoothEdge(const CFace* face) {
  std::unique_ptr<CEnumEdge> edges(face->NewEdgeEnumerator());
  CEdge* edge = nullptr;
  while (edges->Next(edge))
    if (edge->IsSmooth()) return true;
  return false;
}

}  // namespace

void SmoothNormalTable::Build(CComponent* component) {
  if (built || component == nullptr) return;
  normals.clear();
  if (component->ResetFaceNormalIndices()) {
    const CTransform identity;
    component->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element == nullptr || element->GetType() != EntityType::kFace) return;
      auto* face = static_cast<CFace*>(element);
      // A face without smooth edges cannot belong to a neighbour's fan either, since fans cross
      // only smooth edges, so skipping it loses nothing.
      if (HasSmoothEdge(face)) BuildForFace(face, identity);
    });
  }
  if (!rebuildAlways) built = true;
}

CVector3d SmoothNormalTable::GetNormalTowards(const CEdgeUse* use, const CVector3d& reference) const {
  const int k = use != nullptr ? use->GetMark() : 0;
  // Covers unset corners, those marked -1 and indices beyond the table.
  if (k < 1 || static_cast<size_t>(k) > normals.size()) return reference;
  const CVector3d& entry = normals[static_cast<size_t>(k - 1)];
  // The entry is oriented like the face its fan started from; a face that runs the other way needs
  // it reversed.
  return SmoothNormalTableDot(entry, reference) < 0.0 ? -entry : entry;
}

CVector3d SmoothNormalTable::GetNormal(const CEdgeUse* use) const {
  const CFace* face = use != nullptr ? use->GetFace() : nullptr;
  if (face == nullptr) return {};
  return GetNormalTowards(use, FaceNormal(face));
}
