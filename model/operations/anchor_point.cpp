#include "model/operations/anchor_point.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/archive.h"
#include "model/components/component_instance.h"
#include "model/core/active_model.h"
#include "model/core/back_reference_map.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;
using mirova::mfc::CArchive;

namespace {

template <class T>
T* As(CEntity* entity, int type) {
  return entity != nullptr && entity->GetType() == type ? static_cast<T*>(entity) : nullptr;
}

CTransform PathTransform(const CInstancePath& path) {
  CTransform transform;
  for (int index = 0; index < path.GetInstanceCount(); ++index)
    if (const CComponentInstance* instance = path.GetInstance(index)) transform = transform * instance->GetTransform();
  return transform;
}

// The face's frame: origin at the start of the outer loop's first edge use,
// x along that use, z the face normal; with the outer loop's extents in it.
struct FaceFrame {
  CTransform frame;
  double width = 0.0;
  double height = 0.0;
};

bool GetFaceFrame(const CFace* face, FaceFrame& out) {
  const CLoop* loop = face != nullptr ? face->GetOuterLoop() : nullptr;
  const CEdgeUse* first = loop != nullptr ? loop->GetFirstEdgeUse() : nullptr;
  const CVertex* start = first != nullptr ? first->GetStartVertex() : nullptr;
  const CVertex* end = first != nullptr ? first->GetEndVertex() : nullptr;
  if (start == nullptr || end == nullptr) return false;
  CVector3d x = end->GetPosition() - start->GetPosition();
  if (!x.Normalize()) return false;
  const CUnitVector3d n = face->GetNormal();
  const CVector3d z(n.x, n.y, n.z);
  CVector3d y = z.Cross(x);
  if (!y.Normalize()) return false;
  out.frame = CTransform(x, y, z, start->GetPosition());
  const CTransform inverse = out.frame.Inverse();
  double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30;
  loop->ForEachEdgeUse([&](CEdgeUse* use) {
    if (const CVertex* vertex = use != nullptr ? use->GetStartVertex() : nullptr) {
      const CPoint3d p = inverse.TransformPoint(vertex->GetPosition());
      xmin = std::min(xmin, p.x);
      xmax = std::max(xmax, p.x);
      ymin = std::min(ymin, p.y);
      ymax = std::max(ymax, p.y);
    }
    return true;
  });
  out.width = xmax > xmin ? xmax - xmin : 0.0;
  out.height = ymax > ymin ? ymax - ymin : 0.0;
  return true;
}

// A face too narrow to measure in gives 0, never a quotient without bound.
double Relative(double value, double extent) { return extent >= kTolerance ? value / extent : 0.0; }

void AddReferences(const CInstancePath& path, CEntity* owner, bool add) {
  auto visit = [&](CEntity* entity) {
    if (entity == nullptr) return;
    if (add)
      AddBackReference(entity, owner);
    else
      RemoveBackReference(entity, owner);
  };
  for (int index = 0; index <= path.GetInstanceCount(); ++index) visit(path.GetEntryAt(index));
}

}  // namespace

AnchorPoint::AnchorPoint(const CPoint3d& point) : kind_(kPoint), params_(point) {}

AnchorPoint::AnchorPoint(CVertex* vertex) : kind_(kVertex) { firstPath_.Push(vertex); }

AnchorPoint::AnchorPoint(CEdge* edge) : kind_(kEdgeMidpoint) { firstPath_.Push(edge); }

AnchorPoint::AnchorPoint(CEdge* edge, const CPoint3d& point) : kind_(kOnEdge) {
  firstPath_.Push(edge);
  const CVertex* start = edge != nullptr ? edge->GetStartVertex() : nullptr;
  const CVertex* end = edge != nullptr ? edge->GetEndVertex() : nullptr;
  if (start == nullptr || end == nullptr) return;
  const CVector3d along = end->GetPosition() - start->GetPosition();
  const double lengthSquared = along.x * along.x + along.y * along.y + along.z * along.z;
  if (lengthSquared < kTolerance * kTolerance) return;
  const CVector3d to = point - start->GetPosition();
  params_.x = (to.x * along.x + to.y * along.y + to.z * along.z) / lengthSquared;
}

AnchorPoint::AnchorPoint(CFace* face, const CPoint3d& point) : kind_(kOnFace) {
  firstPath_.Push(face);
  SetFaceParams(face, point);
}

AnchorPoint::AnchorPoint(CEntity* first, CEntity* second) : kind_(kIntersection) {
  firstPath_.Push(first);
  secondPath_.Push(second);
}

void AnchorPoint::SetFaceParams(const CFace* face, const CPoint3d& point) {
  FaceFrame frame;
  if (!GetFaceFrame(face, frame)) return;
  const CPoint3d local = frame.frame.Inverse().TransformPoint(point);
  params_ = CPoint3d(Relative(local.x, frame.width), Relative(local.y, frame.height), 0.0);
}

CTransform AnchorPoint::GetPathTransform() const { return PathTransform(firstPath_); }

CPoint3d AnchorPoint::GetLocalPositionByKind() const {
  CEntity* leaf = firstPath_.GetLeaf();
  switch (kind_) {
    case kPoint:
    case kInstanceOrigin: return params_;
    case kVertex:
      if (const CVertex* vertex = As<CVertex>(leaf, EntityType::kVertex)) return vertex->GetPosition();
      break;
    case kEdgeMidpoint:
    case kOnEdge:
      if (const CEdge* edge = As<CEdge>(leaf, EntityType::kEdge)) {
        const CVertex* start = edge->GetStartVertex();
        const CVertex* end = edge->GetEndVertex();
        if (start == nullptr || end == nullptr) break;
        const double t = kind_ == kEdgeMidpoint ? 0.5 : params_.x;
        CPoint3d p;
        p.SetWeighted(1.0 - t, start->GetPosition(), t, end->GetPosition());
        return p;
      }
      break;
    case kOnFace:
      if (const CFace* face = As<CFace>(leaf, EntityType::kFace)) {
        FaceFrame frame;
        if (GetFaceFrame(face, frame))
          return frame.frame.TransformPoint(CPoint3d(params_.x * frame.width, params_.y * frame.height, 0.0));
      }
      break;
    default: break;
  }
  return CPoint3d();
}

CPoint3d AnchorPoint::GetPosition() {
  // An image keeps its last place; the other kinds the geometry has no
  // reader for here answer the origin.
  if (kind_ == kOnImage) return cachedPosition_;
  CPoint3d position = GetLocalPositionByKind();
  if (kind_ == kInstanceOrigin) {
    if (firstPath_.GetInstanceCount() > 0) position = PathTransform(firstPath_).GetOrigin();
  } else if (kind_ != kIntersection && firstPath_.GetInstanceCount() > 0) {
    position = PathTransform(firstPath_).TransformPoint(position);
  }
  cachedPosition_ = position;
  return position;
}

CPoint3d AnchorPoint::GetLocalPosition() const {
  return PathTransform(firstPath_).Inverse().TransformPoint(cachedPosition_);
}

bool AnchorPoint::HasPlane() const { return kind_ == kOnFace || kind_ == kOnImage || kind_ == kArcCenter; }

CPlane3d AnchorPoint::GetPlane() const {
  CPlane3d plane(0.0, 0.0, 1.0, 0.0);
  if (kind_ == kOnFace)
    if (const CFace* face = As<CFace>(firstPath_.GetLeaf(), EntityType::kFace)) plane = face->GetPlane();
  if (firstPath_.GetInstanceCount() > 0) plane = PathTransform(firstPath_).TransformPlane(plane);
  return plane;
}

bool AnchorPoint::References(const CEntity* entity) const {
  return entity != nullptr && (firstPath_.Contains(entity) || secondPath_.Contains(entity));
}

bool AnchorPoint::IsWithin(const CEntitySet& set) const {
  for (const CInstancePath* path : {&firstPath_, &secondPath_}) {
    CEntity* outermost = path->GetEntryAt(0);
    if (outermost != nullptr && !set.Contains(outermost)) return false;
  }
  return true;
}

void AnchorPoint::CollectReferenced(CEntitySet& set, bool includeOutermost) const {
  if (writeAsPoint_) return;
  for (const CInstancePath* path : {&firstPath_, &secondPath_}) {
    std::vector<CEntity*> entries;
    for (int index = 0; index <= path->GetInstanceCount(); ++index)
      if (CEntity* entity = path->GetEntryAt(index)) entries.push_back(entity);
    for (size_t index = includeOutermost ? 0 : 1; index < entries.size(); ++index) set.Insert(entries[index]);
  }
}

void AnchorPoint::AddDependant(CEntity* owner) const {
  if (owner == nullptr) return;
  AddReferences(firstPath_, owner, true);
  AddReferences(secondPath_, owner, true);
}

void AnchorPoint::RemoveDependant(CEntity* owner) const {
  if (owner == nullptr) return;
  AddReferences(firstPath_, owner, false);
  AddReferences(secondPath_, owner, false);
}

void AnchorPoint::Detach(CEntity* owner) {
  if (owner != nullptr) {
    RemoveDependant(owner);
    owner->NotifyChanged(true);
  }
  kind_ = kPoint;
  params_ = cachedPosition_;
  firstPath_ = CInstancePath();
  secondPath_ = CInstancePath();
  writeAsPoint_ = false;
}

bool AnchorPoint::OnReferenceEvent(CEntity* owner, int code, CEntity* entity, void* other) {
  if (owner == nullptr) return false;
  if (entity == nullptr && code != 8) return false;
  switch (code) {
    case 2:
      if (!References(entity)) return false;
      Detach(owner);
      return true;
    case 3: {
      auto* into = static_cast<CEntity*>(other);
      const bool first = firstPath_.GetLeaf() == entity;
      if ((!first && secondPath_.GetLeaf() != entity) || into == nullptr) return false;
      RemoveDependant(owner);
      owner->NotifyChanged(true);
      (first ? firstPath_ : secondPath_).Push(into);
      AddDependant(owner);
      if (kind_ == kOnFace)
        SetFaceParams(As<CFace>(firstPath_.GetLeaf(), EntityType::kFace), GetLocalPosition());
      return true;
    }
    case 5: return true;
    case 7:
      if (kind_ != kOnFace || firstPath_.GetLeaf() != entity) return false;
      if (const CFace* face = As<CFace>(entity, EntityType::kFace)) {
        owner->NotifyChanged(true);
        SetFaceParams(face, GetLocalPosition());
        return true;
      }
      return false;
    case 8: Detach(owner); return true;
    default: return false;
  }
}

void AnchorPoint::ReplaceEntity(CEntity* owner, CEntity* oldEntity, CEntity* newEntity) {
  if (oldEntity == nullptr) return;
  if (newEntity == nullptr) {
    Detach(owner);
    return;
  }
  if (firstPath_.GetLeaf() == oldEntity) firstPath_.Push(newEntity);
  if (secondPath_.GetLeaf() == oldEntity) {
    if (newEntity->IsDrawingElement()) secondPath_.Push(newEntity);
  }
}

void AnchorPoint::RemoveInstance(CEntity* owner, CEntity* instance, const std::map<CEntity*, CEntity*>& copies) {
  if (instance == nullptr) return;
  const bool opensFirst = firstPath_.GetInstanceCount() > 0 && firstPath_.GetEntityAt(0) == instance;
  const bool opensSecond = secondPath_.GetInstanceCount() > 0 && secondPath_.GetEntityAt(0) == instance;
  if (!opensFirst && !opensSecond) return;
  if (owner != nullptr) {
    owner->NotifyChanged(true);
    RemoveDependant(owner);
  }
  for (CInstancePath* path : {&firstPath_, &secondPath_}) {
    if (path->GetInstanceCount() == 0) continue;
    CInstancePath rebuilt;
    for (int index = 1; index < path->GetInstanceCount(); ++index) rebuilt.PushInstance(path->GetInstance(index));
    CEntity* leaf = path->GetLeaf();
    const auto copy = copies.find(leaf);
    rebuilt.Push(copy != copies.end() ? copy->second : leaf);
    *path = rebuilt;
  }
  if (owner != nullptr) AddDependant(owner);
}

void AnchorPoint::TransformStoredPoint(const CTransform& transform) {
  if (kind_ == kPoint) params_ = transform.TransformPoint(params_);
}

bool AnchorPoint::CheckValidity(CEntity* owner, bool repair) const {
  CVellomarModel* model = owner != nullptr ? owner->GetModel() : nullptr;
  CBackReferenceMap* map = model != nullptr ? model->GetBackReferenceMap() : nullptr;
  if (map == nullptr) return true;
  bool valid = true;
  for (const CInstancePath* path : {&firstPath_, &secondPath_})
    for (int index = 0; index <= path->GetInstanceCount(); ++index) {
      CEntity* entity = path->GetEntryAt(index);
      if (entity == nullptr) continue;
      const CBackReferenceMap::Entry* entry = map->FindEntry(entity);
      if (entry != nullptr && std::find(entry->referrers.begin(), entry->referrers.end(), owner) != entry->referrers.end())
        continue;
      valid = false;
      if (repair) map->AddBackReference(entity, owner);
    }
  return valid;
}

void AnchorPoint::Write(CArchive& archive) {
  const bool asPoint = writeAsPoint_;
  archive << (asPoint ? static_cast<int32_t>(kPoint) : kind_) << kFormatVersion;
  archive << (asPoint ? cachedPosition_ : params_);
  archive.WriteObject(asPoint ? nullptr : firstPath_.GetLeaf());
  archive.WriteObject(asPoint ? nullptr : secondPath_.GetLeaf());
  for (const CInstancePath* path : {&firstPath_, &secondPath_}) {
    const int32_t count = asPoint ? 0 : path->GetInstanceCount();
    archive << count;
    for (int32_t index = 0; index < count; ++index) archive.WriteObject(path->GetEntityAt(index));
  }
  writeAsPoint_ = false;
}

void AnchorPoint::Read(CArchive& archive, std::vector<CEntity*>* freshOut) {
  AnchorPoint read;
  // Objects this record brought that nobody else holds yet go with a failed read.
  std::vector<CEntity*> fresh;
  auto readEntity = [&]() -> CEntity* {
    CEntity* entity = nullptr;
    archive >> entity;
    if (entity != nullptr && !archive.LastReadWasReference()) fresh.push_back(entity);
    return entity;
  };
  auto readInstances = [&](CInstancePath& path) {
    int32_t count = 0;
    archive >> count;
    // One by one: a forged count ends at the end of the data, not in an allocation.
    for (int32_t index = 0; index < count; ++index) {
      CEntity* entity = readEntity();
      if (entity != nullptr && entity->IsKindOf(&CComponentInstance::classCComponentInstance))
        path.PushInstance(static_cast<CComponentInstance*>(entity));
    }
  };
  try {
    int32_t version = 0;
    archive >> read.kind_ >> version >> read.params_;
    read.firstPath_.Push(readEntity());
    if (version > 0) read.secondPath_.Push(readEntity());
    readInstances(read.firstPath_);
    if (version >= 4) readInstances(read.secondPath_);
    // Face anchors once kept x and y in a frame about the loop's first vertex.
    const CFace* face = As<CFace>(read.firstPath_.GetLeaf(), EntityType::kFace);
    if (version <= 2 && read.kind_ == kOnFace && face != nullptr) {
      const CLoop* loop = face->GetOuterLoop();
      const CEdgeUse* use = loop != nullptr ? loop->GetFirstEdgeUse() : nullptr;
      const CVertex* vertex = use != nullptr ? use->GetStartVertex() : nullptr;
      if (vertex != nullptr) {
        const CTransform former(vertex->GetPosition(), face->GetNormal());
        read.SetFaceParams(face, former.TransformPoint(CPoint3d(read.params_.x, read.params_.y, 0.0)));
      }
    }
  } catch (...) {
    for (CEntity* entity : fresh)
      if (entity->GetParent() == nullptr) entity->Erase();
    throw;
  }
  if (freshOut != nullptr) freshOut->insert(freshOut->end(), fresh.begin(), fresh.end());
  *this = read;
}
