// The component record of the model body: the component's element block,
// the records of its elements by kind, and its elements in order.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "common/utils/parallel_parts.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/core/entity_handle.h"
#include "model/core/entity_type.h"
#include "model/core/ordered_set.h"
#include "model/core/relationship.h"
#include "model/file/component_entity_reader.h"
#include "model/file/component_entity_writer.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/styles/section_plane.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"

void CComponent::Write(QdxTaggedArchiveWriter& writer) {
  ComponentEntityWriter collector;
  {
    OrderedSetGuard<CDrawingElement*> walk(&entities_);
    CDrawingElement* element = nullptr;
    while (walk.Next(element))
      if (!collector.Add(element)) writer.Fail("Unknown element type in CComponent::Write");
  }
  writer.WriteTagBegin(QdxTag::Component);
  CDrawingElement::WriteTagged(writer);
  collector.WriteTaggedEntities(writer);
  if (!entities_.IsEmpty()) writer.WriteTaggedReferenceSet(QdxTag::ComponentElementPIDRefs, entities_, true);
  writer.WriteTaggedEntityReference(QdxTag::ComponentActiveSectionPlane, GetActiveSectionPlane());
  writer.WriteTagBegin(QdxTag::ComponentRelationshipMap);
  if (CRelationshipMap* map = GetRelationshipMap()) map->WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::ComponentRelationshipMap);
  writer.WriteTagEnd(QdxTag::Component);
}

template <class ReferenceParts>
bool CComponent::ListElementsInParts(const ReferenceParts& parts, bool& added) {
  if (entities_.IndexBuilt()) return false;
  // Each part places its elements from where its first id lies in the
  // list; the ones it leaves out (named elsewhere already, or components)
  // are closed up after.
  struct Part {
    size_t placed = 0;
    std::vector<CDrawingElement*> annotations;
    std::vector<CSectionPlane*> planes;
    std::vector<CCurve*> curves;
  };
  std::vector<Part> listed(parts.Count());
  const size_t base = entities_.Count();
  const uint32_t owner = HandleOfObject(static_cast<CEntity*>(this));
  // Set where only the list's order settles an element: the list is then
  // read one by one.
  std::atomic<bool> ordered{false};
  const bool definition = dynamic_cast<CComponentDefinition*>(this) != nullptr;
  // Gives back the owners claimed, for the list to be read one by one or
  // not at all.
  const auto release = [&] {
    for (size_t index = 0; index < listed.size(); ++index) {
      const size_t first = base + parts.First(index);
      for (size_t at = first; at != first + listed[index].placed; ++at)
        CEntity::SetParent(entities_.PlacedAt(at), nullptr);
    }
  };
  try {
    mirova::utils::RunParallelParts(parts.Count(), [&](size_t index) {
      Part& part = listed[index];
      const size_t first = base + parts.First(index);
      parts.ForEach(index, [&](void* object) {
        auto* entity = static_cast<CEntity*>(object);
        if (entity == nullptr || ordered.load(std::memory_order_relaxed)) return;
        // Refused in order, after the elements before it.
        if (!entity->IsDrawingElement()) {
          ordered.store(true, std::memory_order_relaxed);
          return;
        }
        auto* element = static_cast<CDrawingElement*>(entity);
        const int type = element->GetType();
        if (EntityType::IsComponent(type)) return;
        if (type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage) {
          auto* instance = dynamic_cast<CComponentInstance*>(element);
          if (instance != nullptr && instance->GetDefinition() != nullptr) {
            // Whether a definition may place one depends on what it holds so far.
            if (definition) {
              ordered.store(true, std::memory_order_relaxed);
              return;
            }
            if (!CanContainInstanceOf(instance->GetDefinition())) return;
          }
        }
        uint32_t held = 0;
        if (!element->StoreParentIfNone(owner, held)) {
          // Listed before (here or in an earlier list of this component), or
          // owned by an object gone since, which the list takes over: either
          // is the order's to tell.
          if (held == owner || ObjectOfHandle(held) == nullptr) ordered.store(true, std::memory_order_relaxed);
          return;
        }
        entities_.PlaceAbsent(first + part.placed++, element);
        if (IsAnnotationType(type)) part.annotations.push_back(element);
        if (type == EntityType::kSectionPlane) {
          if (auto* plane = dynamic_cast<CSectionPlane*>(element)) part.planes.push_back(plane);
        }
        // An edge's curve lives where the edge does; edges in a row share one.
        if (type == EntityType::kEdge && element->IsKindOf(&CEdge::classCEdge)) {
          CCurve* curve = static_cast<const CEdge*>(static_cast<CEntity*>(element))->GetCurve();
          if (curve != nullptr && (part.curves.empty() || part.curves.back() != curve)) part.curves.push_back(curve);
        }
      });
    });
  } catch (...) {
    release();
    throw;
  }
  if (ordered.load()) {
    release();
    return false;
  }
  size_t placed = 0;
  for (size_t index = 0; index < listed.size(); ++index) {
    const Part& part = listed[index];
    entities_.AppendPlaced(base + parts.First(index), part.placed);
    placed += part.placed;
    for (CDrawingElement* annotation : part.annotations) annotations_.Insert(annotation);
    for (CSectionPlane* plane : part.planes)
      if (std::find(sectionPlanes_.begin(), sectionPlanes_.end(), plane) == sectionPlanes_.end())
        sectionPlanes_.push_back(plane);
    for (CCurve* curve : part.curves) SetParent(curve, this);
  }
  added = added || placed != 0;
  return true;
}

bool CComponent::ReadRootEntitiesTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Component);
  ComponentEntityReader entities;
  reader.ClearLazyReferences();
  try {
    uint16_t child = 0;
    while (reader.NextChild(QdxTag::Component, child)) {
      switch (child) {
        case QdxTag::DrawingElement:
          CDrawingElement::ReadTagged(reader);
          break;
        case QdxTag::ComponentElementPIDRefs: {
          bool added = false;
          const auto room = [&](size_t count) {
            // The key index is made only if something looks an element up.
            entities_.DeferIndex();
            // Room for them all at once: a model lists millions, and growing
            // the set step by step moves it each time.
            entities_.Reserve(entities_.Count() + count);
            entities_.MakeRoomAhead();
          };
          const auto inParts = [&](const auto& parts) { return ListElementsInParts(parts, added); };
          reader.ReadTaggedReferencesInParts(child, room, inParts, [&](void* object) {
            auto* entity = static_cast<CEntity*>(object);
            if (entity == nullptr) return;
            // As the kernel finds its elements: a model lists millions, and
            // a search of the class tree for each shows in a load.
            auto* element = entity->IsDrawingElement() ? static_cast<CDrawingElement*>(entity) : nullptr;
            if (element == nullptr) reader.Fail("Non-drawing element entity found in component");
            const int type = element->GetType();
            // Components are never elements: one named here would end up
            // owned twice, or inside itself.
            if (element->CEntity::GetParent() != nullptr || EntityType::IsComponent(type)) return;
            // A definition placing itself would contain itself without end.
            const bool placing = type == EntityType::kComponentInstance || type == EntityType::kGroup ||
                                 type == EntityType::kImage;
            if (auto* instance = placing ? dynamic_cast<CComponentInstance*>(element) : nullptr;
                instance != nullptr && instance->GetDefinition() != nullptr &&
                !CanContainInstanceOf(instance->GetDefinition()))
              return;
            // Every element listed here has its owner set just below, so one
            // without an owner is not listed yet.
            entities_.InsertAbsent(element);
            SetParent(element, this);
            if (IsAnnotationType(type)) annotations_.Insert(element);
            if (type == EntityType::kSectionPlane) {
              if (auto* plane = dynamic_cast<CSectionPlane*>(element);
                  plane != nullptr && std::find(sectionPlanes_.begin(), sectionPlanes_.end(), plane) == sectionPlanes_.end())
                sectionPlanes_.push_back(plane);
            }
            added = true;
          });
          if (added) InvalidateBounds();
          break;
        }
        case QdxTag::ComponentActiveSectionPlane: {
          CEntity* entity = reader.ReadTaggedEntityReference(child);
          auto* plane = entity != nullptr && entity->GetType() == EntityType::kSectionPlane
                            ? dynamic_cast<CSectionPlane*>(entity)
                            : nullptr;
          if (plane == nullptr) reader.Fail("Cast attempt to wrong entity type");
          SetActiveSectionPlane(plane);
          break;
        }
        case QdxTag::ComponentRelationshipMap: {
          reader.BeginTag(QdxTag::ComponentRelationshipMap);
          int maps = 0;
          uint16_t inner = 0;
          while (reader.NextChild(QdxTag::ComponentRelationshipMap, inner)) {
            if (inner != QdxTag::RelationshipMap) continue;
            if (GetRelationshipMap() == nullptr) reader.Fail("Null object pointer on read");
            if (++maps > 1) reader.Fail("Too many tags found inside a wrapper tag");
            GetRelationshipMap()->ReadTagged(reader);
          }
          reader.EndTag(QdxTag::ComponentRelationshipMap);
          break;
        }
        default:
          entities.ReadTaggedEntities(reader, child);
          break;
      }
    }
    reader.ResolveLazyReferences();
    entities.SettleCurves(reader);
    reader.EndTag(QdxTag::Component);
  } catch (...) {
    // The waiting fields may lie in objects that go now.
    reader.ClearLazyReferences();
    entities.DiscardUnclaimed(reader);
    throw;
  }
  // A curve belongs where its edges do.
  bool arcFollowed = false;
  for (componentkinds::Kind kind : {componentkinds::kCurves, componentkinds::kArcCurves}) {
    for (CEntity* curve : entities.GetEntities(kind)) {
      if (static_cast<CCurve*>(curve)->GetEdgeCount() == 0) continue;
      SetParent(curve, this);
      arcFollowed = arcFollowed || kind == componentkinds::kArcCurves;
    }
  }
  entities.DiscardUnclaimed(reader);
  return arcFollowed;
}
