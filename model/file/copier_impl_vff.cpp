/*
 * Copies a selection by writing it to an in-memory tagged archive and reads new entities back from
 * those bytes. Copy gathers the edges that faces, loops and curves need, puts layers, materials
 * and definitions into a shared set referred to by id, and records the written entities in order.
 * Paste maps the shared ids to the live entities, reads the bytes, and pairs what was written with
 * what was read by index to fill copyMap_. Copy must run first, and the originals and shared
 * entities must stay alive until Paste, which dereferences them.
 */
#include "model/file/copier_impl_vff.h"

#include <algorithm>
#include <memory>

#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/core/drawing_element.h"
#include "model/core/entity.h"
#include "model/core/entity_type.h"
#include "model/file/component_entity_reader.h"
#include "model/file/component_entity_writer.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"

namespace {

// Takes ownership of the enumerator, which may be null. Edges already selected land in extra too;
// Copy takes them out again with RemoveVector.
void InsertEdges(CEnumEdge* enumerator, CEntitySet& edges, CEntitySet& extra) {
  std::unique_ptr<CEnumEdge> owned(enumerator);
  CEdge* edge = nullptr;
  while (owned && owned->Next(edge)) {
    if (edge == nullptr) continue;
    edges.Insert(edge);
    extra.Insert(edge);
  }
}

}  // namespace

void CCopierImplVFF::Reset() {
  ResetCommon();
  bytes_.clear();
  written_.clear();
  originals_.clear();
  singleDefinition_ = false;
  substituteIds_.clear();
  extraEdges_.clear();
}

// Works in two passes: every curve is checked before any edge is inserted, so a false return
// leaves the sets untouched, and the first loop does not grow the set it walks. The edges set must
// hold nothing but edges, because of the unchecked cast.
bool CCopierImplVFF::CollectCurveEdges(CEntitySet& edges, CEntitySet& extra) {
  std::vector<CCurve*> curves;
  for (CEntity* entity : edges) {
    CCurve* curve = static_cast<CEdge*>(entity)->GetCurve();
    if (curve == nullptr) continue;
    if (curve->CheckValidity(1, nullptr) != 0) return false;
    // Lists a curve once however many of its edges are selected.
    if (std::find(curves.begin(), curves.end(), curve) == curves.end()) curves.push_back(curve);
  }
  for (CCurve* curve : curves) {
    std::vector<CEdge*> curveEdges;
    curve->GetEdges(curveEdges);
    for (CEdge* edge : curveEdges) {
      if (edge == nullptr || edges.Contains(edge)) continue;
      edges.Insert(edge);
      // Remembered apart from extra: Paste erases the copies of these edges, while boundary edges
      // pulled in by a face or loop stay because their copied owner needs them.
      extraEdges_.insert(edge);
      extra.Insert(edge);
    }
  }
  return true;
}

void CCopierImplVFF::CollectReferencedShared(CEntity* entity) {
  auto share = [this](CEntity* shared) {
    if (shared != nullptr) sharedSet_.Insert(shared);
  };
  if (entity->IsDrawingElement()) {
    auto* element = static_cast<CDrawingElement*>(entity);
    share(element->GetLayer());
    share(element->GetMaterial());
  }
  const int type = entity->GetType();
  if (type == EntityType::kFace) share(static_cast<CFace*>(entity)->GetBackMaterial());
  // The type code is compared exactly, so groups and images are named beside plain instances; all
  // three are cast to CComponentInstance.
  if (type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage) {
    share(static_cast<CComponentInstance*>(entity)->GetDefinition());
  }
}

int CCopierImplVFF::Copy(std::vector<CEntity*>& entities) {
  Reset();
  count_ = static_cast<int32_t>(entities.size());
  if (count_ == 0) return 0;

  CEntitySet edges;
  CEntitySet extra;
  for (CEntity* entity : entities) {
    const int type = entity->GetType();
    if (type == EntityType::kFace) {
      InsertEdges(static_cast<CFace*>(entity)->NewEdgeEnumerator(), edges, extra);
    } else if (type == EntityType::kLoop) {
      InsertEdges(static_cast<CLoop*>(entity)->NewEdgeEnumerator(), edges, extra);
    } else if (type == EntityType::kEdge) {
      edges.Insert(entity);
    }
  }
  // What remains in extra is outside the selection, so no entity is handed to the collector twice
  // below.
  extra.RemoveVector(entities);
  if (!CollectCurveEdges(edges, extra)) {
    Reset();
    return 0;
  }

  BuildSharedSet(entities);
  originals_ = entities;

  QdxTaggedArchiveWriter writer;
  // Must precede the first write: collecting makes each entity block get written, even without id
  // or attributes, and logs the entity. Paste's pairing by index depends on that.
  writer.SetCollecting(true);
  for (CEntity* entity : entities) CollectReferencedShared(entity);
  for (CEntity* entity : extra) CollectReferencedShared(entity);

  std::set<uint64_t> taken;
  for (CEntity* shared : sharedSet_) {
    const uint64_t id = shared->GetPersistentId();
    // Records refer to shared entities by id; Paste registers the same ids against the live
    // objects, so copies keep using them.
    writer.RegisterObjectID(id);
    taken.insert(id);
  }

  // A lone definition is written as its own record without the Component wrapper, and
  // singleDefinition_ tells Paste which layout to expect. A definition selected with anything else
  // goes through the collector.
  if (count_ == 1 && entities.front()->GetType() == EntityType::kComponentDefinition) {
    static_cast<CComponentDefinition*>(entities.front())->WriteTagged(writer);
    singleDefinition_ = true;
  } else {
    ComponentEntityWriter collector;
    collector.BeginCopy(taken);
    for (CEntity* entity : entities) collector.Add(entity);
    for (CEntity* entity : extra) collector.Add(entity);
    writer.WriteTagBegin(QdxTag::Component);
    collector.WriteTaggedEntities(writer);
    writer.WriteTagEnd(QdxTag::Component);
    const auto& substitutes = collector.GetSubstituteIdEntities();
    substituteIds_.insert(substitutes.begin(), substitutes.end());
  }

  bytes_ = writer.TakeOutput();
  written_ = std::move(writer.GetCollectedEntities());
  return count_;
}

int CCopierImplVFF::Paste(std::vector<CEntity*>& out) {
  if (count_ == 0) return 0;
  QdxTaggedArchiveReader reader(std::move(bytes_));
  bytes_.clear();
  reader.SetCollecting(true);
  for (CEntity* shared : sharedSet_) reader.AddObjectID(shared->GetPersistentId(), shared);

  if (singleDefinition_) {
    auto* definition = new CComponentDefinition;
    try {
      definition->ReadTagged(reader);
    } catch (...) {
      // The half-read definition has not reached the caller yet, so it is disposed of here before
      // the error goes on.
      definition->Erase();
      throw;
    }
    out.push_back(definition);
  } else {
    ComponentEntityReader entities;
    reader.BeginTag(QdxTag::Component);
    uint16_t child = 0;
    while (reader.NextChild(QdxTag::Component, child)) entities.ReadTaggedEntities(reader, child);
    reader.EndTag(QdxTag::Component);
    // Runs after the whole component is read, when entities that records refer to ahead of their
    // own record exist.
    reader.ResolveLazyReferences();
    entities.SettleCurves(reader);
  }

  // Written and read in the same order; a shorter read list (which our own
  // bytes never give) pairs only what both have.
  const std::vector<CEntity*>& read = reader.GetCollectedEntities();
  const size_t paired = std::min(written_.size(), read.size());
  for (size_t i = 0; i < paired; ++i) {
    // With written_ holding a, b, c, the copy of b is read[1].
    copyMap_[written_[i]] = read[i];
    if (substituteIds_.count(written_[i]) != 0) read[i]->SetPersistentId(written_[i]->GetPersistentId());
  }
  // Results follow the order of the selection. The guid read back is the original's, so instances
  // get a new one here.
  for (CEntity* original : originals_) {
    const auto found = copyMap_.find(original);
    if (found == copyMap_.end()) continue;
    out.push_back(found->second);
    RenewInstanceGuid(found->second);
  }
  // Edges written only to keep a curve whole leave it and go.
  for (CEntity* edge : extraEdges_) {
    const auto found = copyMap_.find(edge);
    if (found == copyMap_.end()) continue;
    auto* copy = static_cast<CEdge*>(found->second);
    // Tested for each edge, since an earlier extra edge of the same curve may have dissolved it.
    // For a three-edge curve with one edge selected, two copies are erased here.
    if (copy->GetCurve() != nullptr) copy->DissolveCurve();
    copy->Erase();
  }
  return static_cast<int>(out.size());
}

void RegisterTaggedCopier() {
  RegisterTaggedCopierFactory([](CVellomarModel* model) -> CCopierImplBase* { return new CCopierImplVFF(model); });
}
